// velmor-setup DIR [--fullscreen]: makes DIR a place to play in: the game's Velmor.ini, the
// launcher's KVL.INI and a display configuration the platform's drivers accept. Then:
//   launcher --game build/bin/velmor --ini-dir DIR --game-dir DIR
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "game_start_files.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--fullscreen") != 0)) {
    fprintf(stderr, "usage: velmor-setup DIR [--fullscreen]\n");
    return 1;
  }
  std::string dir = argv[1];
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "velmor-setup: cannot make %s\n", dir.c_str());
    return 1;
  }
  if (!fixtures::WriteGameDirectory(dir, "Loader Windows", argc == 2)) {
    fprintf(stderr, "velmor-setup: cannot write the files in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
