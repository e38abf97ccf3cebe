// The demo world writer: each concern of the game's data (models, grounds and lanes, scripts,
// pictures, clips, sounds, INI files) is one part in a file of its own here, registered with
// MKWORLD_PART; mkworld runs every part, in the order of their ranks, into the output folder.
#pragma once

#include <string>

namespace mkworld {

// Where the parts write: root is the game's folder (the working directory the game runs in),
// with the INI directory and the shared directory that its Velmor.ini names.
struct World {
  std::string root;       // ends with '/'
  std::string iniDir;     // ends with '/'
  std::string sharedDir;  // ends with '/'
  // root + relative path written with '\\' or '/' separators, folders created as needed.
  std::string Path(const std::string &relative) const;
};

// A part writes its files; false (after printing what failed on stderr) stops mkworld.
using PartFunction = bool (*)(const World &world);

struct PartRegistrar {
  PartRegistrar(int rank, const char *name, PartFunction function);
};

// Makes the folders of path (a file's path) as needed; false when one cannot be made.
bool MakeParentFolders(const std::string &path);

}  // namespace mkworld

#define MKWORLD_CAT2(a, b) a##b
#define MKWORLD_CAT(a, b) MKWORLD_CAT2(a, b)
// MKWORLD_PART(rank, "name", function): registers a part; lower ranks run first.
#define MKWORLD_PART(rank, name, function) \
  static ::mkworld::PartRegistrar MKWORLD_CAT(mkworld_part_, __LINE__)(rank, name, function)
