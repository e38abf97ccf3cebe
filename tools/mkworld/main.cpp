// mkworld OUT: writes the demo world into the folder OUT (made if missing): every file the game
// reads, in the formats, folders and letter case it opens them with.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "mkworld.h"

namespace mkworld {
namespace {

// One registered step of the run; main sorts these by rank and calls each function with the same
// World.
struct Part {
  int rank;
  const char *name;
  PartFunction function;
};

// The list is built on the first call, so registrars running during static initialisation can add
// to it whatever order the source files are initialised in.
std::vector<Part> &Parts() {
  static std::vector<Part> parts;
  return parts;
}

}  // namespace

PartRegistrar::PartRegistrar(int rank, const char *name, PartFunction function) {
  Parts().push_back(Part{rank, name, function});
}

// Makes each prefix that ends before a slash, outermost first: "out/ini/a.txt" gives "out", then
// "out/ini". The search starts at 1 to skip the leading slash of an absolute path.
bool MakeParentFolders(const std::string &path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string World::Path(const std::string &relative) const {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Runs after the separators are turned, so ".\" is dropped as well.
  if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  path = root + path;
  MakeParentFolders(path);
  return path;
}

}  // namespace mkworld

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: mkworld OUT\n");
    return 1;
  }
  mkworld::World world;
  world.root = argv[1];
  // Path joins by plain concatenation, and MakeParentFolders ignores whatever follows the last
  // slash, so the root must end with one.
  if (world.root.empty() || world.root.back() != '/') world.root += '/';
  world.iniDir = world.root + "ini/";
  world.sharedDir = world.root + "shared/";
  if (!mkworld::MakeParentFolders(world.iniDir) || !mkworld::MakeParentFolders(world.sharedDir)) {
    fprintf(stderr, "mkworld: cannot make the folders of %s\n", world.root.c_str());
    return 1;
  }
  std::vector<mkworld::Part> parts = mkworld::Parts();
  // Parts of equal rank keep their registration order.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const mkworld::Part &a, const mkworld::Part &b) { return a.rank < b.rank; });
  for (const mkworld::Part &part : parts) {
    if (!part.function(world)) {
      fprintf(stderr, "mkworld: the part \"%s\" failed\n", part.name);
      return 1;
    }
  }
  return 0;
}
