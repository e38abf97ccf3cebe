// The 3DS reader's first stage: the chunk walk of a 3D Studio mesh file into plain records of
// objects, materials and lights, without any engine object. Internal to the engine library.
// Positions are already in the engine's axes (y and z exchanged) and faces in the engine's
// corner order (c, b, a); every name is cut to the capacity of its field.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Walks the chunks of a whole file held in memory. Damaged chunks end the walk of their level
// (a length below the header's, or nesting deeper than any exporter writes); lengths that
// reach past their parent are cut at its end. Never reads outside data[0..size).
void Qn3dsParse(const unsigned char *data, size_t size, Qn3dsModel *model);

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

// Smoothing groups: one engine vertex per file vertex and group that uses it, its normal the
// normalised sum of the group's face normals there. Faces naming vertices outside the list
// are left out.
void Qn3dsMakeMesh(const Qn3dsObject &object, const std::vector<Qn3dsVec> &positions,
                   Qn3dsMeshData *mesh);

// "name" + suffix cut to a field of capacity bytes (terminator included).
std::string Qn3dsFieldName(const std::string &name, const char *suffix, size_t capacity);
