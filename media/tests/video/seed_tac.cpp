// Writes the TAC fuzzer's seeds into the folder given.
#include <cstdio>
#include <string>

#include "tac_writer.h"

// Writes four TAC tables, one claiming 40 entries over two and one empty; the trailing && ok still
// tries the later files after a failure.
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = TacWriteFile(folder + "/even.tac", {0, 1, 2, 3, 4, 5, 0, 1});
  ok = TacWriteFile(folder + "/beyond.tac", {7, 9, 0xFFFF}) && ok;
  ok = TacWriteFile(folder + "/count.tac", {1, 2}, 40) && ok;
  ok = TacWriteFile(folder + "/empty.tac", {}) && ok;
  return ok ? 0 : 1;
}
