// The 3DS reader (Qn3dsLoader): a 3D Studio mesh file read whole, its chunk tree walked with the
// chunk table into plain records of objects, materials and lights, then built into engine
// objects. Internal to the engine library. In the records positions are already in the
// engine's axes (y and z exchanged) and faces in the engine's corner order (c, b, a); every
// name is cut to the capacity of its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct Qn3dsVec {
  float x, y, z;
};

struct Qn3dsFace {
  uint32_t smoothing = 0;   // smoothing-group mask, 0 = none
  uint16_t corner[3] = {};  // vertex indices c, b, a of the file
  uint16_t flags = 0;       // as in the file
  std::string material;     // material name without suffix, at most 49 characters
};

// Object capacities of the file's records: the field size including the terminating zero.
enum {
  QN3DS_OBJECT_NAME = 50,
  QN3DS_MATERIAL_NAME = 50,
  QN3DS_TEXTURE_NAME = 202,
  QN3DS_LIGHT_NAME = 200,
  QN3DS_CURRENT_NAME = 100,
  QN3DS_FILE_NAME = 252,
  QN3DS_NO_NODE = 65535,
};

struct Qn3dsObject {
  std::string name;                   // as in the file, at most 49 characters
  std::vector<Qn3dsVec> vertices;
  std::vector<float> u, v;            // from the mappings list, at most one per vertex read
  std::vector<Qn3dsFace> faces;
  bool madeByNode = false;
  bool camera = false;
  float frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // X axis, Y axis, Z axis, origin
  bool pivotPresent = false;
  Qn3dsVec pivot = {0, 0, 0};
  uint16_t nodeId = QN3DS_NO_NODE;
  uint16_t parentNodeId = QN3DS_NO_NODE;
};

struct Qn3dsMaterial {
  std::string name;      // the file's name followed by "_mat3DS", at most 49 characters
  bool textured = false;
  std::string texture;   // texture file name, at most 201 characters
  float diffuse[3] = {0, 0, 0};
  float specular[3] = {0, 0, 0};
  float ambient[3] = {0, 0, 0};
  float transparency = 0;
};

struct Qn3dsLight {
  std::string name;  // "x3ds_" + the object name, at most 199 characters
  Qn3dsVec position = {0, 0, 0};
};

struct Qn3dsModel {
  std::vector<Qn3dsObject> objects;
  std::vector<Qn3dsMaterial> materials;
  std::vector<Qn3dsLight> lights;
};

// The engine's mesh of one object record, made from its positions (already brought into the
// moveable's frame by the caller), faces and smoothing groups.
struct Qn3dsMeshData {
  std::vector<Qn3dsVec> positions;   // per engine vertex
  std::vector<Qn3dsVec> normals;     // per engine vertex
  std::vector<float> u, v;           // per engine vertex
  struct Face {
    int vertex[3];                   // engine-vertex indices
    int edgeFlags;
    int fileFace;                    // index of the face in the object record
  };
  std::vector<Face> faces;           // faces whose corners lie in the vertex list only
  int wrapMode = -1;                 // _QNTEXTURE_WRAPMODE, -1 to leave the mesh's own
};

// "name" + suffix cut to a field of capacity bytes (terminator included).
std::string Qn3dsFieldName(const std::string &name, const char *suffix, size_t capacity);

class QnSceneManager;
class QnMoveable;
class QnObjectArray;
class Qn3dsLoader;

// A row of the chunk table: the chunk id, its name, and its handler, called with the reader,
// the depth and the chunk's end (NULL: a container, its contents walked as sub-chunks).
typedef void (*Qn3dsChunkHandler)(Qn3dsLoader &loader, int depth, size_t end);
struct Qn3dsChunkDesc {
  uint16_t id;
  const char *name;
  Qn3dsChunkHandler handler;
};

// The reader of one file, made for one load: the constructor reads the file, Load walks it
// and builds the scene.
class Qn3dsLoader {
 public:
  // Reads the whole file; without it (missing, unreadable, empty) the reader holds no data.
  explicit Qn3dsLoader(const char *file);
  // A file already in memory.
  Qn3dsLoader(const unsigned char *data, size_t size);

  // Walks the whole file, then BuildScene: 1, or 0 when no file data was read.
  int Load(QnSceneManager *scene, QnMoveable *parent, QnObjectArray *list);
  // Walks the chunks from the read position up to end. Damaged chunks end the walk of their
  // level (a length below the header's, or nesting deeper than any exporter writes); lengths
  // that reach past their parent are cut at its end. Never reads outside the file data.
  void ReadChunks(int depth, size_t end);
  // Makes the engine objects of the records: materials and textures, moveables, the
  // hierarchy, meshes, lights.
  void BuildScene(QnSceneManager *scene, QnMoveable *parent, QnObjectArray *list);

  // The chunk table's row of the id; NULL for ids the reader skips.
  static const Qn3dsChunkDesc *FindChunk(uint16_t id);
  // Smoothing groups: one engine vertex per file vertex and group that uses it, its normal the
  // normalised sum of the group's face normals there. Faces naming vertices outside the list
  // are left out. The positions are already in the moveable's frame.
  static void MakeMesh(const Qn3dsObject &object, const std::vector<Qn3dsVec> &positions,
                       Qn3dsMeshData *mesh);

  size_t GetFileSize() const { return m_Data.size(); }
  bool HasData() const { return m_HasData; }

  // Bounded readers of the chunk handlers: each read stays below end (never beyond the data).
  bool Has(size_t n, size_t end) const { return m_Pos <= end && end - m_Pos >= n; }
  uint16_t U16(size_t end) {
    if (!Has(2, end)) {
      m_Pos = end;
      return 0;
    }
    uint16_t v = (uint16_t)(m_Data[m_Pos] | (m_Data[m_Pos + 1] << 8));
    m_Pos += 2;
    return v;
  }
  uint32_t U32(size_t end) {
    if (!Has(4, end)) {
      m_Pos = end;
      return 0;
    }
    uint32_t v = (uint32_t)m_Data[m_Pos] | ((uint32_t)m_Data[m_Pos + 1] << 8) |
                 ((uint32_t)m_Data[m_Pos + 2] << 16) | ((uint32_t)m_Data[m_Pos + 3] << 24);
    m_Pos += 4;
    return v;
  }
  float F32(size_t end) {
    uint32_t v = U32(end);
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  uint8_t U8(size_t end) { return Has(1, end) ? m_Data[m_Pos++] : 0; }
  // Bytes up to and including a zero or 0xFF byte, at most 257; cut to capacity - 1 characters.
  std::string Name(size_t end, size_t capacity);
  Qn3dsVec SwappedVec(size_t end) {
    float x = F32(end), y = F32(end), z = F32(end);
    return Qn3dsVec{x, z, y};
  }
  Qn3dsObject *Object() {
    return m_CurrentObject >= 0 ? &m_Model.objects[(size_t)m_CurrentObject] : nullptr;
  }
  Qn3dsMaterial *Material() {
    return m_CurrentMaterial >= 0 ? &m_Model.materials[(size_t)m_CurrentMaterial] : nullptr;
  }
  // A new object record of that name, made the current object; its index.
  int NewObject(const std::string &name);

  Qn3dsModel m_Model;                   // the object, material and light records
  int m_CurrentObject = -1;             // index into the object records; -1 none
  int m_CurrentMaterial = -1;           // index into the material records; -1 none
  QnMoveable *m_Parent = nullptr;       // the moveable the scene is loaded under
  uint16_t m_NodeId = QN3DS_NO_NODE;    // from the last "Object number"
  bool m_NodeTracks = true;             // false after a camera track
  std::vector<unsigned char> m_Data;    // the whole file
  bool m_HasData = false;
  size_t m_Pos = 0;                     // read position
  std::string m_CurrentName;            // the last object name read
  std::string m_FileName;
};
