// The engine's own reader of DirectX X files (text "xof 03xxtxt " and binary "xof 03xxbin "),
// into a small object model: a loader holding the top-level frames, mesh builders and
// animation sets; frames with names, transforms, children and their first visual; mesh
// builders whose CreateMesh gives face groups. No engine object is made here.
// Internal to the engine library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Results of QnXLoader::Load: 0 or one of these (all negative: a failed load).
enum {
  QNXERR_NOTXFILE = -1,     // no "xof " header, or a version the reader does not know
  QNXERR_COMPRESSED = -2,   // "tzip" / "bzip": compressed files are refused
  QNXERR_BADFILE = -3,      // a damaged or truncated data object
  QNXERR_TOODEEP = -4,      // objects nested deeper than the reader follows
  QNXERR_NOFILE = -5,       // the file cannot be opened or read
};

// Longest name kept of a frame or mesh builder (as the 500-byte name buffer holds).
const size_t QNX_NAME_CAPACITY = 500;
// Longest texture file name kept (a path buffer of 260 bytes).
const size_t QNX_PATH_CAPACITY = 260;

struct QnXMaterial {
  std::string name;
  float faceColor[4] = {1, 1, 1, 1};  // r, g, b, a
  float power = 0;
  float specular[3] = {0, 0, 0};
  float emissive[3] = {0, 0, 0};
  std::string texture;                // TextureFilename, empty when none
};

// One vertex of a face group: position, normal, texture coordinates and colour (0xAARRGGBB).
struct QnXGroupVertex {
  float position[3];
  float normal[3];
  float u, v;
  uint32_t color;
};

// A face group as CreateMesh gives it.
struct QnXGroup {
  std::vector<QnXGroupVertex> vertices;
  int vertexPerFace = 0;       // 3 or 4; 0: variable, each face a count then its indices
  int faceCount = 0;
  std::vector<unsigned> faceData;
  uint32_t color = 0xFFFFFFFF; // group colour, 0xAARRGGBB
  int material = -1;           // index into the builder's materials; -1 none
  std::string texture;         // texture file name of the group's material, empty when none
};

struct QnXMeshBuilder {
  std::string name;
  std::vector<float> positions;                // 3 per vertex
  std::vector<std::vector<unsigned>> faces;    // position indices, 3 or more per face
  std::vector<float> normals;                  // 3 per normal
  std::vector<std::vector<unsigned>> normalFaces;  // normal indices, per face (may be empty)
  std::vector<float> texCoords;                // 2 per vertex
  std::vector<uint32_t> vertexColors;          // per vertex (0xFFFFFFFF when not given)
  std::vector<unsigned> faceMaterials;         // material index per face (may be empty)
  std::vector<QnXMaterial> materials;

  // Groups by material, each with its own vertices (one per distinct position and normal used);
  // faces naming vertices or normals outside their lists are left out. False when the builder
  // has no face to give.
  bool CreateMesh(std::vector<QnXGroup> *groups) const;
};

struct QnXFrame {
  std::string name;
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // to the parent
  int parent = -1;                  // index into the loader's frames; -1 at the top
  std::vector<int> children;        // indices into the loader's frames, in file order
  std::vector<int> visuals;         // indices into the loader's mesh builders
};

struct QnXAnimationKey {
  int type;                    // 0 rotation (w, x, y, z), 1 scale, 2 position, 4 matrix
  std::vector<float> values;   // the values of the key of lowest time
};

struct QnXAnimation {
  std::string frameName;       // the frame the animation drives
  std::vector<QnXAnimationKey> keys;
};

struct QnXAnimationSet {
  std::string name;
  std::vector<QnXAnimation> animations;
};

class QnXLoader {
 public:
  // Parses a whole file held in memory; 0 or a QNXERR_ code. Never reads outside the data.
  int Load(const unsigned char *data, size_t size);
  // Reads the file and parses it.
  int LoadFile(const char *fileName);
  // Poses every frame an animation set drives at time 0.
  void SetAnimationTime0();

  std::vector<QnXFrame> frames;                 // every frame, parents before children
  std::vector<QnXMeshBuilder> meshBuilders;     // every mesh builder
  std::vector<int> topFrames;                   // the loaded (top-level) frames
  std::vector<int> topMeshBuilders;             // the loaded (top-level) mesh builders
  std::vector<QnXAnimationSet> animationSets;
};
