// The world's scripts: the creatures, the traffic lights, the race and random scripts with
// their collision files, and the sounds they name.
#include <cstdio>

#include "ini_writer.h"
#include "mkworld.h"
#include "world_scripts.h"

namespace {

bool WriteScripts(const mkworld::World &world) {
  for (const fixtures::WorldScriptFile &file : fixtures::WorldScriptFiles()) {
    if (!fixtures::WriteRawFile(world.Path(file.path), file.text)) {
      std::fprintf(stderr, "mkworld: cannot write %s\n", file.path.c_str());
      return false;
    }
  }
  const std::vector<std::string> sounds = fixtures::WorldScriptSounds();
  for (size_t i = 0; i < sounds.size(); ++i) {
    if (!fixtures::WriteWorldScriptSound(world.Path(sounds[i]), static_cast<int>(i))) {
      std::fprintf(stderr, "mkworld: cannot write %s\n", sounds[i].c_str());
      return false;
    }
  }
  return true;
}

MKWORLD_PART(60, "scripts", WriteScripts);

}  // namespace
