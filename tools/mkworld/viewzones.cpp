// The view-zone and texture-base files of each detail level (".\ViewZon" and ".\Texbase" with
// "x.ini", "l.ini", "s.ini") and the channel volumes "Data\Volumes.ini". The view-zone files are
// made from the world models already written: each zone hides the top-level objects lying more
// than 150 units from its rectangle, and the texture-base files give every top-level object the
// textures only it uses; textures shared by several objects, and those of the ground, sky,
// mountains, roads, signs and lights, stay resident all the time.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ini_writer.h"
#include "mkworld.h"
#include "zones.h"

namespace mkworld {
namespace {

// --- what the view zones need of a model file: its top-level objects, where they lie and the
// textures their faces use

struct RootObject {
  std::string name;
  float x0 = FLT_MAX, x1 = -FLT_MAX, z0 = FLT_MAX, z1 = -FLT_MAX;  // extent in the world
  std::set<std::string> textures;
  void Take(float x, float z) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    z0 = std::min(z0, z);
    z1 = std::max(z1, z);
  }
};

class Reader {
 public:
  explicit Reader(const std::string &bytes) : m_Bytes(bytes) {}
  bool Seek(size_t at) {
    m_At = at;
    return at <= m_Bytes.size();
  }
  bool Word(uint32_t &w) {
    if (m_At + 4 > m_Bytes.size()) return false;
    w = 0;
    for (int i = 0; i < 4; ++i) w |= uint32_t(uint8_t(m_Bytes[m_At + i])) << (8 * i);
    m_At += 4;
    return true;
  }
  bool Float(float &f) {
    uint32_t w;
    if (!Word(w)) return false;
    memcpy(&f, &w, sizeof f);
    return true;
  }
  bool Name(std::string &name) {
    size_t end = m_Bytes.find('\0', m_At);
    if (end == std::string::npos) return false;
    name = m_Bytes.substr(m_At, end - m_At);
    m_At = end + 1;
    return true;
  }
  bool Skip(size_t n) {
    m_At += n;
    return m_At <= m_Bytes.size();
  }

 private:
  const std::string &m_Bytes;
  size_t m_At = 0;
};

struct Placed {
  std::string name;
  float m[16];
  int32_t index;
};

struct Mesh {
  std::vector<std::array<float, 3>> points;
  std::set<int32_t> materials;
};

// Reads the top-level objects of a model file; false when the file is absent or damaged.
bool ReadRoots(const std::string &path, std::vector<RootObject> &roots) {
  std::string bytes = fixtures::ReadRawFile(path);
  if (bytes.size() < 72 || bytes.compare(0, 4, "DdD ") != 0) return false;
  Reader r(bytes);
  uint32_t counts[7], offsets[7];
  for (int s = 0; s < 7; ++s) {
    r.Seek(16 + 8 * size_t(s));
    if (!r.Word(counts[s]) || !r.Word(offsets[s])) return false;
  }
  auto section = [&](int s) { return r.Seek(size_t(offsets[s]) + 4); };

  std::vector<std::string> textures;
  if (!section(0)) return false;
  for (uint32_t i = 0; i < counts[0]; ++i) {
    std::string name;
    if (!r.Name(name) || !r.Skip(8)) return false;
    textures.push_back(name);
  }
  std::vector<int32_t> materialTexture;
  if (!section(1)) return false;
  for (uint32_t i = 0; i < counts[1]; ++i) {
    std::string name;
    uint32_t texture;
    if (!r.Name(name) || !r.Skip(4 + 16 + 12 + 4 + 12 + 4) || !r.Word(texture) || !r.Skip(8))
      return false;
    materialTexture.push_back(int32_t(texture));
  }
  std::vector<Mesh> meshes;
  if (!section(2)) return false;
  for (uint32_t i = 0; i < counts[2]; ++i) {
    std::string name;
    uint32_t flags, vertices, faces;
    if (!r.Name(name) || !r.Word(flags) || !r.Word(vertices) || !r.Word(faces)) return false;
    if (uint64_t(vertices) * 32 + uint64_t(faces) * 32 > bytes.size()) return false;
    Mesh mesh;
    for (uint32_t v = 0; v < vertices; ++v) {
      std::array<float, 3> p;
      if (!r.Float(p[0]) || !r.Float(p[1]) || !r.Float(p[2]) || !r.Skip(20)) return false;
      mesh.points.push_back(p);
    }
    for (uint32_t f = 0; f < faces; ++f) {
      uint32_t material;
      if (!r.Skip(28) || !r.Word(material)) return false;
      mesh.materials.insert(int32_t(material));
    }
    if (!r.Skip(8)) return false;
    meshes.push_back(mesh);
  }
  std::vector<Placed> placed[2];
  for (int k = 0; k < 2; ++k) {
    if (!section(3 + k)) return false;
    for (uint32_t i = 0; i < counts[3 + k]; ++i) {
      Placed p;
      uint32_t index;
      if (!r.Name(p.name)) return false;
      for (float &f : p.m)
        if (!r.Float(f)) return false;
      if (!r.Word(index) || !r.Skip(8)) return false;
      p.index = int32_t(index);
      placed[k].push_back(p);
    }
  }
  // Children by parent moveable; a moveable that is nobody's child is a top-level object.
  std::map<int32_t, std::vector<std::pair<uint32_t, int32_t>>> children;
  std::set<int32_t> isChild;
  if (section(6)) {
    for (uint32_t i = 0; i < counts[6]; ++i) {
      std::string name;
      uint32_t parent, parentKind, n;
      if (!r.Name(name) || !r.Word(parent) || !r.Word(parentKind) || !r.Word(n)) break;
      if (n > bytes.size()) break;
      std::vector<uint32_t> kinds(n), indices(n);
      for (uint32_t &k : kinds) r.Word(k);
      for (uint32_t &c : indices) r.Word(c);
      r.Skip(8);
      for (uint32_t c = 0; c < n; ++c) {
        children[int32_t(parent)].push_back({kinds[c], int32_t(indices[c])});
        if (kinds[c] == 0) isChild.insert(int32_t(indices[c]));
      }
    }
  }

  // Points of a mesh placed by a matrix (row vectors, translation in the fourth row).
  auto take = [&](RootObject &root, const float *m, int32_t meshIndex) {
    if (meshIndex < 0 || size_t(meshIndex) >= meshes.size()) return;
    const Mesh &mesh = meshes[size_t(meshIndex)];
    for (const auto &p : mesh.points)
      root.Take(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
    for (int32_t material : mesh.materials) {
      if (material < 0 || size_t(material) >= materialTexture.size()) continue;
      int32_t texture = materialTexture[size_t(material)];
      if (texture >= 0 && size_t(texture) < textures.size()) root.textures.insert(textures[size_t(texture)]);
    }
  };
  auto product = [](const float *child, const float *parent, float *out) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += child[i * 4 + k] * parent[k * 4 + j];
        out[i * 4 + j] = sum;
      }
  };

  for (size_t i = 0; i < placed[0].size(); ++i) {
    if (isChild.count(int32_t(i))) continue;
    const Placed &p = placed[0][i];
    RootObject root;
    root.name = p.name;
    root.Take(p.m[12], p.m[14]);
    take(root, p.m, p.index);
    for (const auto &child : children[int32_t(i)]) {
      if (child.first != 0 || child.second < 0 || size_t(child.second) >= placed[0].size())
        continue;
      float world[16];
      product(placed[0][size_t(child.second)].m, p.m, world);
      take(root, world, placed[0][size_t(child.second)].index);
    }
    roots.push_back(root);
  }
  // 3D sprites without a parent are top-level objects too; their material's texture is theirs.
  std::set<int32_t> childSprites;
  for (const auto &entry : children)
    for (const auto &child : entry.second)
      if (child.first == 0x2000000u) childSprites.insert(child.second);
  for (size_t i = 0; i < placed[1].size(); ++i) {
    if (childSprites.count(int32_t(i))) continue;
    RootObject root;
    root.name = placed[1][i].name;
    root.Take(placed[1][i].m[12], placed[1][i].m[14]);
    int32_t material = placed[1][i].index;
    if (material >= 0 && size_t(material) < materialTexture.size()) {
      int32_t texture = materialTexture[size_t(material)];
      if (texture >= 0 && size_t(texture) < textures.size()) root.textures.insert(textures[size_t(texture)]);
    }
    roots.push_back(root);
  }
  return true;
}

// --- the zones


const float kHideDistance = 150.0f;

// The objects that are always drawn and whose textures always stay resident.
bool Permanent(const std::string &name) {
  static const char *const kNames[] = {"Terrain", "Ciel",  "Montagnes", "Routes",
                                       "Panneaux", "Feu01", "Feu02",     "Feu03"};
  for (const char *n : kNames)
    if (name == n) return true;
  return false;
}

// Kept on the circuit (zone 60), where the zone is forced.
bool KeptOnCircuit(const std::string &name) {
  return name == "Terrain" || name == "Ciel" || name == "Montagnes" || name == "Routes" ||
         name == "Circuit";
}

float Gap(float a0, float a1, float b0, float b1) {
  return std::max(0.0f, std::max(a0 - b1, b0 - a1));
}

// The model files of a detail letter, in world loading's order.
std::vector<std::string> ModelFiles(char letter) {
  static const char *const kStems[] = {"chateau", "circuit", "envi",  "espace", "ferme",
                                       "garage",  "sapin",   "troute0", "verger", "ville"};
  std::vector<std::string> files;
  for (const char *stem : kStems) files.push_back(std::string("Models\\") + letter + stem + ".ddd");
  files.push_back(letter == 'x' ? "Models\\alea.ddd" : std::string("Models\\") + letter + "alea.ddd");
  files.push_back("Models\\route.ddd");
  return files;
}

std::string Join(const std::vector<std::string> &names, char separator) {
  std::string text;
  for (const std::string &n : names) {
    if (!text.empty()) text += separator;
    text += n;
  }
  return text;
}

bool WriteZoneFiles(const World &world, char letter) {
  std::vector<RootObject> roots;
  for (const std::string &file : ModelFiles(letter)) ReadRoots(world.Path(file), roots);
  // Roots of the same name (none are planned) would share one texture-base section.
  std::map<std::string, int> users;
  for (const RootObject &root : roots)
    for (const std::string &t : root.textures) users[t]++;
  std::set<std::string> permanent;
  for (const RootObject &root : roots)
    for (const std::string &t : root.textures)
      if (Permanent(root.name) || root.name == "x3ds_s-storm" || users[t] > 1)
        permanent.insert(t);

  std::vector<std::string> texbase = {"[Permanent]", "NbTex=" + std::to_string(permanent.size()),
                                      "TexName=" + Join({permanent.begin(), permanent.end()}, ';')};
  for (const RootObject &root : roots) {
    std::vector<std::string> local;
    for (const std::string &t : root.textures)
      if (!permanent.count(t)) local.push_back(t);
    if (local.empty()) continue;
    texbase.push_back("[" + root.name + "]");
    texbase.push_back("NbLocalTex=" + std::to_string(local.size()));
    texbase.push_back("LocalTex=" + Join(local, ';'));
  }

  std::vector<std::string> viewzones;
  std::set<int> done;
  for (const ZoneRect &z : kZoneRects) {
    if (!done.insert(z.zone).second) continue;
    // The player's car and the storm sprite are shown and hidden by the game itself.
    std::vector<std::string> hide = {"x3ds_velmor", "x3ds_s-storm"};
    for (const RootObject &root : roots) {
      if (root.name == "x3ds_velmor" || root.name == "x3ds_s-storm" || Permanent(root.name))
        continue;
      bool far = Gap(root.x0, root.x1, z.x0, z.x1) > kHideDistance ||
                 Gap(root.z0, root.z1, z.z0, z.z1) > kHideDistance;
      if (z.zone == 60 ? !KeptOnCircuit(root.name) : far) hide.push_back(root.name);
    }
    char section[16];
    snprintf(section, sizeof(section), "[Zone%03d]", z.zone);
    viewzones.push_back(section);
    viewzones.push_back("Hide=" + Join(hide, ','));
  }
  std::string suffix = std::string(1, letter) + ".ini";
  return fixtures::WriteIniFile(world.Path("Texbase" + suffix), texbase) &&
         fixtures::WriteIniFile(world.Path("ViewZon" + suffix), viewzones);
}

bool WriteViewZones(const World &world) {
  for (char letter : {'x', 'l', 's'}) {
    if (!WriteZoneFiles(world, letter)) {
      fprintf(stderr, "mkworld: cannot write the view-zone files of detail %c\n", letter);
      return false;
    }
  }
  return true;
}

bool WriteVolumes(const World &world) {
  if (!fixtures::WriteIniFile(world.Path("Data\\Volumes.ini"),
                              {"[General]", "Tiraso=1.0", "Moteur=0.6", "Klaxon=0.9", "Radio=0.5",
                               "Campagne=0.4", "MondeFantome=0.5", "Circuit=0.5",
                               "EvtSons=0.7"})) {
    fprintf(stderr, "mkworld: cannot write Data\\Volumes.ini\n");
    return false;
  }
  return true;
}

}  // namespace
}  // namespace mkworld

// After every model is written.
MKWORLD_PART(80, "view zones and texture bases", mkworld::WriteViewZones);
MKWORLD_PART(6, "channel volumes", mkworld::WriteVolumes);
