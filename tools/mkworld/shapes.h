// Shapes of the demo world: a model under construction (textures, materials, meshes, roots),
// simple solids added to a mesh with outward faces, procedural textures, and the world's
// detail levels. Axes: y up, x east, z north; a heading h faces (-sin h, 0, cos h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddd_writer.h"
#include "mkworld.h"

namespace mkworld {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 V3(float x, float y, float z) { return Vec3{x, y, z}; }
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float s);
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalised(Vec3 a);

// The three detail levels of the world's model files: x (0), l (1), s (2).
extern const char *const kDetailLetters[3];

// A lit triangle mesh being built: flat faces, each with its own three vertices, so that every
// face carries its own normal.
class MeshBuilder {
 public:
  explicit MeshBuilder(std::string name) : m_Mesh() { m_Mesh.name = std::move(name); m_Mesh.flags = 0x10001; }

  // A triangle whose front faces `outward` (its winding is turned when it does not).
  void Triangle(Vec3 a, Vec3 b, Vec3 c, int material, Vec3 outward, float ua = 0, float va = 0,
                float ub = 1, float vb = 0, float uc = 0, float vc = 1);
  // A quad a b c d (in order round its edge) facing `outward`, texture repeated `rep` times.
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, int material, Vec3 outward, float repU = 1,
            float repV = 1);
  // An axis-aligned box standing on its base centre; `top` false leaves the bottom and top out.
  void Box(Vec3 base, float sx, float sy, float sz, int material, float rep = 1,
           bool top = true);
  // A roof ridge along x (gable) over a box of sx x sz whose walls end at y.
  void GableRoof(Vec3 base, float sx, float sz, float height, int material);
  // A cylinder or cone (topRadius 0) standing on base, with `sides` sides, top closed.
  void Cylinder(Vec3 base, float radius, float topRadius, float height, int sides, int material,
                bool closed = true);
  // A sphere of `rings` bands and `sides` sides.
  void Sphere(Vec3 centre, float radius, int rings, int sides, int material);
  // A flat horizontal rectangle at height y over [x0, x1] x [z0, z1] facing up, in tiles of at
  // most `tile` units, the texture once per `texel` units.
  void Ground(float x0, float z0, float x1, float z1, float y, float tile, float texel,
              int material);

  bool Empty() const { return m_Mesh.faces.empty(); }
  size_t FaceCount() const { return m_Mesh.faces.size(); }
  fixtures::DddMesh &Mesh() { return m_Mesh; }

 private:
  fixtures::DddMesh m_Mesh;
};

// A procedural texture picture, written once into Textures (or TexNorm/TexLight).
enum class Pattern { Noise, Bricks, Tiles, Planks, Stripes, Checker, Leaves, Windows, Plain };
fixtures::Picture MakeTexture(Pattern pattern, int size, uint32_t base, uint32_t other,
                              uint32_t seed);
bool WriteTexture(const World &world, const std::string &folder, const std::string &name,
                  const fixtures::Picture &picture);

// A model file being built: textures by file name, materials by name, roots with meshes.
class ModelBuilder {
 public:
  // A texture record by image file name; its index.
  int Texture(const std::string &file);
  // A lit material (diffuse, with a share of its colour as emission so the world shows before
  // the scene has lights, and darker without them); texture -1 for none, else the colour only
  // tints the texture. Its index. The same name twice gives the first.
  int Material(const std::string &name, uint32_t rgb, int texture = -1, uint32_t flags = 0,
               float glow = 0.5f);
  // A root moveable placed by the matrix, carrying the mesh (nothing when it is empty: the root
  // then has no mesh).
  void Root(const std::string &name, MeshBuilder &mesh,
            const fixtures::DddMatrix &matrix = fixtures::DddIdentity());
  // A root 3D sprite of the material, at the position, scaled (sx, 1, sz).
  void Sprite(const std::string &name, int material, Vec3 position, float sx, float sz);

  fixtures::DddModel &Model() { return m_Model; }
  bool Write(const World &world, const std::string &path) const;

 private:
  fixtures::DddModel m_Model;
};

// The placement of something at (x, y, z) turned to heading h (degrees).
fixtures::DddMatrix Placement(float x, float y, float z, float headingDegrees);

// Pseudo-random numbers of the world (the same world every run).
class Random {
 public:
  explicit Random(uint32_t seed) : m_State(seed) {}
  float Uniform(float lo, float hi);  // [lo, hi)
  uint32_t Next();

 private:
  uint32_t m_State;
};

}  // namespace mkworld

namespace mkworld {

// Every root written by a model file so far, for the parts that describe the scene (view
// zones, texture bases): parts of a later rank than the model parts (60 and below) see them
// all.
struct RootEntry {
  std::string file;                   // "Models\\xenvi.ddd"
  int level;                          // 0, 1, 2; -1 for a file of every level
  std::string name;                   // the root's name
  float minX, minZ, maxX, maxZ;       // its world rectangle (its place when it has no mesh)
  std::vector<std::string> textures;  // the texture files of its mesh's faces, in file order
};
const std::vector<RootEntry> &WrittenRoots();

}  // namespace mkworld
