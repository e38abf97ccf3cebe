// The view-zone and texture-base files of each detail level (".\ViewZon" and ".\Texbase" with
// "x.ini", "l.ini", "s.ini") and the channel volumes "Data\Volumes.ini". The view-zone files are
// made from the top-level objects the model parts wrote: each zone hides those lying more
// than 150 units from its rectangle, and the texture-base files give every top-level object the
// textures only it uses; textures shared by several objects, and those of the ground, sky,
// mountains, roads, signs and lights, stay resident all the time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ini_writer.h"
#include "mkworld.h"
#include "shapes.h"
#include "zones.h"

namespace mkworld {
namespace {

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

// The player's car and the storm sprite, shown and hidden by the game itself: every zone lists
// them, and their textures stay resident.
bool ShownByTheGame(const std::string &name) {
  return name == "x3ds_velmor" || name == "x3ds_s-storm";
}

// Kept on the circuit (zone 60), where the zone is forced.
bool KeptOnCircuit(const std::string &name) {
  return name == "Terrain" || name == "Ciel" || name == "Montagnes" || name == "Routes" ||
         name == "Circuit";
}

float Gap(float a0, float a1, float b0, float b1) {
  return std::max(0.0f, std::max(a0 - b1, b0 - a1));
}

std::string Join(const std::vector<std::string> &names, char separator) {
  std::string text;
  for (const std::string &n : names) {
    if (!text.empty()) text += separator;
    text += n;
  }
  return text;
}

bool WriteZoneFiles(const World &world, int level) {
  // The top-level objects of the level's models and of the models every level shares; the
  // cars' ("car" in their names) are left to the game.
  std::vector<RootEntry> roots;
  for (const RootEntry &root : WrittenRoots())
    if ((root.level == level || root.level == -1) && root.name.find("car") == std::string::npos)
      roots.push_back(root);
  std::map<std::string, int> users;
  for (const RootEntry &root : roots)
    for (const std::string &t : root.textures) users[t]++;
  std::set<std::string> permanent;
  for (const RootEntry &root : roots)
    for (const std::string &t : root.textures)
      if (Permanent(root.name) || ShownByTheGame(root.name) || users[t] > 1)
        permanent.insert(t);

  std::vector<std::string> texbase = {"[Permanent]", "NbTex=" + std::to_string(permanent.size()),
                                      "TexName=" + Join({permanent.begin(), permanent.end()}, ';')};
  for (const RootEntry &root : roots) {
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
    std::vector<std::string> hide = {"x3ds_velmor", "x3ds_s-storm"};
    for (const RootEntry &root : roots) {
      if (ShownByTheGame(root.name) || Permanent(root.name)) continue;
      bool far = Gap(root.minX, root.maxX, z.x0, z.x1) > kHideDistance ||
                 Gap(root.minZ, root.maxZ, z.z0, z.z1) > kHideDistance;
      if (z.zone == 60 ? !KeptOnCircuit(root.name) : far) hide.push_back(root.name);
    }
    char section[16];
    snprintf(section, sizeof(section), "[Zone%03d]", z.zone);
    viewzones.push_back(section);
    viewzones.push_back("Hide=" + Join(hide, ','));
  }
  std::string suffix = std::string(kDetailLetters[level]) + ".ini";
  return fixtures::WriteIniFile(world.Path("Texbase" + suffix), texbase) &&
         fixtures::WriteIniFile(world.Path("ViewZon" + suffix), viewzones);
}

bool WriteViewZones(const World &world) {
  for (int level = 0; level < 3; ++level) {
    if (!WriteZoneFiles(world, level)) {
      fprintf(stderr, "mkworld: cannot write the view-zone files of detail %d\n", level);
      return false;
    }
  }
  return true;
}

// A channel's volume v plays it (1 - v) x 100 dB below its file's level. The voice at full
// level; the radio 6 dB under it, so that it stands more than 10 dB over the engine, the
// countryside and the effects together (20, 24 and 22 dB down), which are heard behind it,
// the engine the loudest of them.
bool WriteVolumes(const World &world) {
  if (!fixtures::WriteIniFile(world.Path("Data\\Volumes.ini"),
                              {"[General]", "Tiraso=1.0", "Moteur=0.8", "Klaxon=0.9", "Radio=0.94",
                               "Campagne=0.76", "MondeFantome=0.8", "Circuit=0.82",
                               "EvtSons=0.78"})) {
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
