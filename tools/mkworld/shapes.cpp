// Shapes, textures and model files of the demo world.
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mkworld {

// Builds the demo world's geometry, textures and model files from numbers alone. The solid shapes
// pass their faces through MeshBuilder::Triangle, which turns each one to its outward side and
// gives it flat normals. ModelBuilder gathers materials, meshes, placed roots and sprites that
// refer to one another by index, so a texture must be added before its material and a mesh filled
// before its root. Writing a model also records the ground area and textures of its objects in one
// list shared by the whole program, which WrittenRoots hands out. Textures depend only on their
// arguments, seed included, so a run can be repeated exactly.
const char *const kDetailLetters[3] = {"x", "l", "s"};

Vec3 operator+(Vec3 a, Vec3 b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 operator-(Vec3 a, Vec3 b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 operator*(Vec3 a, float s) { return V3(a.x * s, a.y * s, a.z * s); }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
  return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A vector of zero length comes back unchanged, which avoids a division by zero.
Vec3 Normalised(Vec3 a) {
  float length = std::sqrt(Dot(a, a));
  return length > 0 ? a * (1.0f / length) : a;
}

namespace {
const float kPi = 3.14159265f;
}

// The caller may give the corners in either order: outward only has to lie roughly on the visible
// side, and it need not be of unit length.
void MeshBuilder::Triangle(Vec3 a, Vec3 b, Vec3 c, int material, Vec3 outward, float ua,
                           float va, float ub, float vb, float uc, float vc) {
  // A face is seen from the side where (b - a) x (c - a) points: the front is clockwise on
  // the screen, the engine culls the other side.
  Vec3 n = Cross(b - a, c - a);
  // Corners in a line or on one point give a zero cross product, which has no direction to
  // normalise or to compare with outward, so the face is dropped.
  if (Dot(n, n) == 0) return;
  if (Dot(n, outward) < 0) {
    // For corners (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1); with outward (0,0,-1) the last
    // two corners change places. Their texture coordinates must move with them, and the normal is
    // negated to match the new order. An outward at right angles to the normal leaves the order as
    // given.
    std::swap(b, c);
    std::swap(ub, uc);
    std::swap(vb, vc);
    n = n * -1.0f;
  }
  n = Normalised(n);
  // Three new vertices are added for each face, even where neighbours touch, because each vertex
  // carries its own face's normal; sharing them would lose the hard edges.
  int32_t first = (int32_t)m_Mesh.vertices.size();
  m_Mesh.vertices.push_back(fixtures::DddLitVertex(a.x, a.y, a.z, n.x, n.y, n.z, ua, va));
  m_Mesh.vertices.push_back(fixtures::DddLitVertex(b.x, b.y, b.z, n.x, n.y, n.z, ub, vb));
  m_Mesh.vertices.push_back(fixtures::DddLitVertex(c.x, c.y, c.z, n.x, n.y, n.z, uc, vc));
  fixtures::DddFace face;
  face.a = first;
  face.b = first + 1;
  face.c = first + 2;
  face.normal[0] = n.x;
  face.normal[1] = n.y;
  face.normal[2] = n.z;
  face.material = material;
  m_Mesh.faces.push_back(face);
}

// The corners must follow the outline, since the quad is split along a-c. Texture coordinates run
// from 0 at a to repU at b and to repV at d.
void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, int material, Vec3 outward, float repU,
                       float repV) {
  Triangle(a, b, c, material, outward, 0, 0, repU, 0, repU, repV);
  Triangle(a, c, d, material, outward, 0, 0, repU, repV, 0, repV);
}

// The base is the middle of the bottom face, and that face is never built, so a box seen from
// below is open. The top can be left out where something such as a roof covers it.
void MeshBuilder::Box(Vec3 base, float sx, float sy, float sz, int material, float rep,
                      bool top) {
  float x0 = base.x - sx / 2, x1 = base.x + sx / 2;
  float z0 = base.z - sz / 2, z1 = base.z + sz / 2;
  float y0 = base.y, y1 = base.y + sy;
  // One texture repeat covers about 4 units at rep 1, rounded to whole repeats so that the pattern
  // ends cleanly at the edges: a side of 10 gives 2.5, rounded to 3. The minimum of 1 keeps small
  // boxes from getting no repeat at all.
  float ru = std::fmax(1.0f, std::round(sx / 4 * rep)), rv = std::fmax(1.0f, std::round(sy / 4 * rep));
  float rw = std::fmax(1.0f, std::round(sz / 4 * rep));
  Quad(V3(x0, y0, z0), V3(x1, y0, z0), V3(x1, y1, z0), V3(x0, y1, z0), material, V3(0, 0, -1), ru, rv);
  Quad(V3(x1, y0, z1), V3(x0, y0, z1), V3(x0, y1, z1), V3(x1, y1, z1), material, V3(0, 0, 1), ru, rv);
  Quad(V3(x0, y0, z1), V3(x0, y0, z0), V3(x0, y1, z0), V3(x0, y1, z1), material, V3(-1, 0, 0), rw, rv);
  Quad(V3(x1, y0, z0), V3(x1, y0, z1), V3(x1, y1, z1), V3(x1, y1, z0), material, V3(1, 0, 0), rw, rv);
  if (top) Quad(V3(x0, y1, z0), V3(x1, y1, z0), V3(x1, y1, z1), V3(x0, y1, z1), material, V3(0, 1, 0), ru, rw);
}

// The ridge runs along x above the middle of the depth, and the roof overhangs the given size by
// 0.3 on all four sides. Two slopes and two end triangles are built, with no underside.
void MeshBuilder::GableRoof(Vec3 base, float sx, float sz, float height, int material) {
  float x0 = base.x - sx / 2 - 0.3f, x1 = base.x + sx / 2 + 0.3f;
  float z0 = base.z - sz / 2 - 0.3f, z1 = base.z + sz / 2 + 0.3f;
  float y0 = base.y, y1 = base.y + height;
  Vec3 r0 = V3(x0, y1, base.z), r1 = V3(x1, y1, base.z);
  Quad(V3(x0, y0, z0), V3(x1, y0, z0), r1, r0, material, V3(0, 1, -1), 2, 1);
  Quad(V3(x1, y0, z1), V3(x0, y0, z1), r0, r1, material, V3(0, 1, 1), 2, 1);
  Triangle(V3(x0, y0, z0), V3(x0, y0, z1), r0, material, V3(-1, 0, 0));
  Triangle(V3(x1, y0, z1), V3(x1, y0, z0), r1, material, V3(1, 0, 0));
}

// A topRadius of 0 makes a cone, for which closed has no effect. The bottom is left open in both
// cases.
void MeshBuilder::Cylinder(Vec3 base, float radius, float topRadius, float height, int sides,
                           int material, bool closed) {
  Vec3 top = base + V3(0, height, 0);
  for (int i = 0; i < sides; ++i) {
    float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
    Vec3 d0 = V3(std::cos(a0), 0, std::sin(a0)), d1 = V3(std::cos(a1), 0, std::sin(a1));
    // The middle direction between the two edges of a side points away from the axis, so it serves
    // as the outward hint for the whole side.
    Vec3 out = Normalised(d0 + d1);
    Vec3 b0 = base + d0 * radius, b1 = base + d1 * radius;
    // The texture goes round the body four times whatever the number of sides.
    float u0 = (float)i / sides * 4, u1 = (float)(i + 1) / sides * 4;
    if (topRadius > 0) {
      Vec3 t0 = top + d0 * topRadius, t1 = top + d1 * topRadius;
      Triangle(b0, b1, t1, material, out, u0, 1, u1, 1, u1, 0);
      Triangle(b0, t1, t0, material, out, u0, 1, u1, 0, u0, 0);
      if (closed) Triangle(top, t0, t1, material, V3(0, 1, 0), 0.5f, 0.5f, 0, 0, 1, 0);
    } else {
      // The upward part radius / height tilts the hint to the slope of the cone: with radius 2 and
      // height 4 it rises 0.5 for each unit outward.
      Triangle(b0, b1, top, material, out + V3(0, radius / height, 0), u0, 1, u1, 1, (u0 + u1) / 2, 0);
    }
  }
}

// Rings run from the bottom pole to the top one. At least two are needed, since a single ring
// yields no triangles; 4 rings and 6 sides give 36.
void MeshBuilder::Sphere(Vec3 centre, float radius, int rings, int sides, int material) {
  for (int r = 0; r < rings; ++r) {
    float p0 = kPi * r / rings - kPi / 2, p1 = kPi * (r + 1) / rings - kPi / 2;
    for (int s = 0; s < sides; ++s) {
      float a0 = 2 * kPi * s / sides, a1 = 2 * kPi * (s + 1) / sides;
      auto at = [&](float p, float a) {
        return V3(std::cos(p) * std::cos(a), std::sin(p), std::cos(p) * std::sin(a));
      };
      Vec3 n00 = at(p0, a0), n01 = at(p0, a1), n10 = at(p1, a0), n11 = at(p1, a1);
      Vec3 out = Normalised(n00 + n01 + n10 + n11);
      Vec3 q00 = centre + n00 * radius, q01 = centre + n01 * radius;
      Vec3 q10 = centre + n10 * radius, q11 = centre + n11 * radius;
      float u0 = (float)s / sides * 2, u1 = (float)(s + 1) / sides * 2;
      float v0 = (float)r / rings, v1 = (float)(r + 1) / rings;
      // In the first ring the two lower corners meet at the pole, and in the last ring the two
      // upper ones do, so one triangle of the pair is left out there. Rounding can keep such
      // corners slightly apart, so the zero area test in Triangle might let a sliver through.
      if (r > 0) Triangle(q00, q01, q11, material, out, u0, v0, u1, v0, u1, v1);
      if (r < rings - 1) Triangle(q00, q11, q10, material, out, u0, v0, u1, v1, u0, v1);
    }
  }
}

void MeshBuilder::Ground(float x0, float z0, float x1, float z1, float y, float tile,
                         float texel, int material) {
  // The cell count is rounded up and the cells are then shrunk to fill the area exactly: a width
  // of 25 with tile 10 gives 3 cells of about 8.33. An area smaller than a tile still gets one
  // cell.
  int nx = std::max(1, (int)std::ceil((x1 - x0) / tile));
  int nz = std::max(1, (int)std::ceil((z1 - z0) / tile));
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j) {
      float ax = x0 + (x1 - x0) * i / nx, bx = x0 + (x1 - x0) * (i + 1) / nx;
      float az = z0 + (z1 - z0) * j / nz, bz = z0 + (z1 - z0) * (j + 1) / nz;
      // Texture coordinates start again at 0 in every cell, so the pattern continues across the
      // joins only when these repeats are whole numbers.
      float ru = (bx - ax) / texel, rv = (bz - az) / texel;
      Quad(V3(ax, y, az), V3(ax, y, bz), V3(bx, y, bz), V3(bx, y, az), material, V3(0, 1, 0), ru, rv);
    }
}

// --- textures

namespace {

// Blends the three low bytes separately and leaves the top byte 0. The clamp matters because
// Planks and Leaves produce values below 0 and above 1, which would otherwise spill into the
// neighbouring channels.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float ca = (float)((a >> shift) & 0xFF), cb = (float)((b >> shift) & 0xFF);
    out |= (uint32_t)(ca + (cb - ca) * t) << shift;
  }
  return out;
}

}  // namespace

// A linear congruential step that relies on unsigned wraparound modulo 2^32. The low 8 bits are
// dropped because they repeat with short periods, which leaves a 24-bit result.
uint32_t Random::Next() {
  m_State = m_State * 1664525u + 1013904223u;
  return m_State >> 8;
}

// Uses 16 bits, so there are 65536 steps and the last one lies just short of hi.
float Random::Uniform(float lo, float hi) {
  return lo + (hi - lo) * (float)(Next() & 0xFFFF) / 65536.0f;
}

// Each pattern computes t per pixel, where 0 gives base and 1 gives other. The size should be at
// least 8, since several patterns divide by an eighth of it.
fixtures::Picture MakeTexture(Pattern pattern, int size, uint32_t base, uint32_t other,
                              uint32_t seed) {
  fixtures::Picture picture;
  picture.width = size;
  picture.height = size;
  picture.pixels.resize(size_t(size) * size_t(size));
  Random random(seed);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Drawn for every pixel, even by patterns that ignore it, so the random sequence does not
      // depend on the pattern.
      float noise = random.Uniform(-0.12f, 0.12f);
      float t = 0;
      int s8 = size / 8;
      switch (pattern) {
        case Pattern::Noise: t = 0.5f + noise * 3; break;
        case Pattern::Plain: t = 0.0f; break;
        case Pattern::Bricks: {
          int row = y / s8;
          // Odd rows move by half a brick. At size 64 bricks are 16 by 8 pixels, with upright
          // joints at x = 0, 16, 32 in even rows and at 8, 24, 40 in odd ones.
          int shift = (row & 1) ? s8 : 0;
          bool mortar = (y % s8) == 0 || ((x + shift) % (2 * s8)) == 0;
          t = mortar ? 1.0f : 0.15f + noise;
          break;
        }
        case Pattern::Tiles: {
          bool edge = (y % s8) < 1 || (x % (s8)) < 1;
          t = edge ? 0.9f : 0.1f + noise + 0.2f * ((y % s8) / (float)s8);
          break;
        }
        case Pattern::Planks: t = ((x / s8) & 1 ? 0.3f : 0.0f) + noise + ((x % s8) == 0 ? 0.7f : 0); break;
        case Pattern::Stripes: t = ((y / (size / 4)) & 1) ? 1.0f : 0.0f; break;
        case Pattern::Checker: t = (((x / s8) + (y / s8)) & 1) ? 1.0f : 0.0f; break;
        case Pattern::Leaves: t = 0.5f + noise * 4 + 0.3f * std::sin((float)(x * 7 + y * 3) * 0.3f); break;
        case Pattern::Windows: {
          int cx = x % (size / 4), cy = y % (size / 4);
          // At size 64 each 16-pixel cell holds a pane from 5 to 11 across and from 5 to 9 down,
          // with wall around it.
          bool window = cx > size / 16 && cx < size / 5 && cy > size / 16 && cy < size / 6;
          t = window ? 1.0f : 0.1f + noise;
          break;
        }
      }
      picture.pixels[size_t(y) * size_t(size) + size_t(x)] = Mix(base, other, t);
    }
  return picture;
}

bool WriteTexture(const World &world, const std::string &folder, const std::string &name,
                  const fixtures::Picture &picture) {
  fixtures::BmpOptions options;
  options.bits = 24;
  std::string path = world.Path(folder + "\\" + name);
  if (!fixtures::WriteFile(path, fixtures::WriteBmp(picture, options))) {
    fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// --- models

int ModelBuilder::Texture(const std::string &file) {
  // A file already listed keeps its index, so indices handed out earlier stay valid. The
  // comparison is exact, letter case included.
  for (size_t i = 0; i < m_Model.textures.size(); ++i)
    if (m_Model.textures[i] == file) return (int)i;
  m_Model.textures.push_back(file);
  return (int)m_Model.textures.size() - 1;
}

int ModelBuilder::Material(const std::string &name, uint32_t rgb, int texture, uint32_t flags,
                           float glow) {
  // The name alone identifies a material: a second call with the same name returns the first one
  // and ignores the new colour, texture, flags and glow.
  for (size_t i = 0; i < m_Model.materials.size(); ++i)
    if (m_Model.materials[i].name == name) return (int)i;
  fixtures::DddMaterial material;
  material.name = name;
  material.flags = flags | (texture >= 0 ? 0x20u : 0u);
  float r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f, b = (rgb & 0xFF) / 255.0f;
  // A texture gives its own colours: the material only tints it.
  if (texture >= 0) r = 0.75f + 0.25f * r, g = 0.75f + 0.25f * g, b = 0.75f + 0.25f * b;
  // Pure red without a texture gives a diffuse of 0.6, 0, 0; with a texture the lift above makes
  // it 0.6, 0.45, 0.45. The glow multiplies the same lifted colour, before the 0.6.
  material.diffuse[0] = r * 0.6f;
  material.diffuse[1] = g * 0.6f;
  material.diffuse[2] = b * 0.6f;
  material.diffuse[3] = 1;
  material.emissive[0] = r * glow;
  material.emissive[1] = g * glow;
  material.emissive[2] = b * glow;
  material.texture = texture;
  m_Model.materials.push_back(material);
  return (int)m_Model.materials.size() - 1;
}

void ModelBuilder::Root(const std::string &name, MeshBuilder &mesh,
                        const fixtures::DddMatrix &matrix) {
  fixtures::DddPlaced root;
  root.name = name;
  root.matrix = matrix;
  // An empty mesh makes a root that only marks a place: no mesh is stored and its index keeps the
  // default value.
  if (!mesh.Empty()) {
    m_Model.meshes.push_back(mesh.Mesh());
    // Scene objects are found by name: a mesh is never named like its root.
    if (m_Model.meshes.back().name == name) m_Model.meshes.back().name = name + "Mesh";
    root.index = (int32_t)m_Model.meshes.size() - 1;
  }
  m_Model.moveables.push_back(root);
}

void ModelBuilder::Sprite(const std::string &name, int material, Vec3 position, float sx,
                          float sz) {
  fixtures::DddPlaced sprite;
  sprite.name = name;
  sprite.matrix = fixtures::DddPlace(sx, 1, sz, position.x, position.y, position.z);
  // For a sprite the index is a material number, while for a root it is a mesh number; Write
  // depends on this difference.
  sprite.index = material;
  m_Model.sprites.push_back(sprite);
}

namespace {

// A static inside the function is built on first use, so the list is ready whichever caller comes
// first.
std::vector<RootEntry> &Roots() {
  static std::vector<RootEntry> roots;
  return roots;
}

// Vertices hold their floats as raw 32-bit words; copying the bytes recovers the value without
// breaking the aliasing rules.
float Word(uint32_t word) {
  float f;
  memcpy(&f, &word, sizeof f);
  return f;
}

}  // namespace

// The list grows with each successful ModelBuilder::Write, so it is complete only after the last
// model is written, and pointers to its entries may not survive a further write.
const std::vector<RootEntry> &WrittenRoots() { return Roots(); }

// The file is written first, so a failed write adds nothing to the list of roots.
bool ModelBuilder::Write(const World &world, const std::string &path) const {
  std::string file = world.Path(path);
  if (!fixtures::WriteFile(file, fixtures::WriteDdd(m_Model))) {
    fprintf(stderr, "mkworld: cannot write %s\n", file.c_str());
    return false;
  }
  // The level of "Models\\" + letter + stem; "alea.ddd" is the highest level's, the route and
  // the cars serve every level.
  std::string stem = path.substr(path.find_last_of("\\/") + 1);
  int level = -1;
  if (stem == "alea.ddd") level = 0;
  // The letter's place in kDetailLetters is the level, so a stem beginning with l gets level 1.
  // Only the first letter counts: a new shared model whose name begins with x, l or s would be
  // taken for a level's own.
  for (int l = 0; l < 3; ++l)
    if (stem[0] == kDetailLetters[l][0] && stem != "route.ddd") level = l;
  if (stem.compare(0, 3, "car") == 0 || stem == "velmor.ddd") level = -1;
  auto add = [&](const fixtures::DddPlaced &placed, const fixtures::DddMesh *mesh) {
    RootEntry entry;
    entry.file = path;
    entry.level = level;
    entry.name = placed.name;
    const fixtures::DddMatrix &m = placed.matrix;
    // The area starts as the object's own position and only widens, so it includes that point even
    // when the mesh lies to one side. Without a mesh it stays a single point.
    entry.minX = entry.maxX = m[12];
    entry.minZ = entry.maxZ = m[14];
    if (mesh != nullptr) {
      for (const auto &v : mesh->vertices) {
        float x = Word(v[0]), y = Word(v[1]), z = Word(v[2]);
        // Vertices are row vectors multiplied by the matrix, with the position in elements 12 to
        // 14. The world height is not needed for an area on the ground.
        float wx = x * m[0] + y * m[4] + z * m[8] + m[12], wz = x * m[2] + y * m[6] + z * m[10] + m[14];
        entry.minX = std::min(entry.minX, wx), entry.maxX = std::max(entry.maxX, wx);
        entry.minZ = std::min(entry.minZ, wz), entry.maxZ = std::max(entry.maxZ, wz);
      }
      for (const fixtures::DddFace &face : mesh->faces) {
        // Faces without a material or texture add nothing, and each texture name is listed once,
        // in order of first use.
        if (face.material < 0) continue;
        int texture = m_Model.materials[(size_t)face.material].texture;
        if (texture < 0) continue;
        const std::string &name = m_Model.textures[(size_t)texture];
        if (std::find(entry.textures.begin(), entry.textures.end(), name) == entry.textures.end())
          entry.textures.push_back(name);
      }
    }
    Roots().push_back(entry);
  };
  for (const fixtures::DddPlaced &root : m_Model.moveables)
    add(root, root.index >= 0 ? &m_Model.meshes[(size_t)root.index] : nullptr);
  for (const fixtures::DddPlaced &sprite : m_Model.sprites) {
    // A sprite has no faces to search, so its texture is appended to the entry that this call has
    // just added.
    add(sprite, nullptr);
    int material = sprite.index;
    if (material >= 0 && m_Model.materials[(size_t)material].texture >= 0)
      Roots().back().textures.push_back(m_Model.textures[(size_t)m_Model.materials[(size_t)material].texture]);
  }
  return true;
}

// At heading 0 the object faces +z; at 90 degrees its ahead axis becomes (-1, 0, 0) and its right
// axis (0, 0, 1).
fixtures::DddMatrix Placement(float x, float y, float z, float headingDegrees) {
  float h = headingDegrees * kPi / 180.0f;
  float c = std::cos(h), s = std::sin(h);
  // Rows: the local x (right), y (up) and z (ahead) axes in the world, then the position.
  return fixtures::DddMatrix{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, x, y, z, 1};
}

}  // namespace mkworld
