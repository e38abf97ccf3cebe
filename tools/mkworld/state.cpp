// The shared state file the launcher keeps in the shared folder, VELMOR.PHO: its [DEV] section
// as the launcher writes it before a session (the car starts at the garage, full of petrol and
// intact, with the first horn, the yellow body and race level 1).
#include <cstdio>

#include "ini_writer.h"
#include "mkworld.h"

namespace mkworld {
namespace {

bool WriteState(const World &world) {
  const std::vector<std::string> lines = {
      "[DEV]",          "Lieu=51",          "FirstTime=0",      "Essence=10000",
      "EtatVoiture=100", "Klaxon=1",        "CouleurVoiture=1", "Niveau=1",
  };
  std::string path = world.sharedDir + "VELMOR.PHO";
  if (!fixtures::WriteIniFile(path, lines)) {
    fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(6, "shared state file", WriteState);

}  // namespace mkworld
