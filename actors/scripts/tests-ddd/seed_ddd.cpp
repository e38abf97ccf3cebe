// Writes the seed corpus of the DDD fuzzer: the sample model, and one with every section empty,
// into the folder given as the one argument.
#include <string>

#include "ddd_writer.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = fixtures::WriteFile(dir + "/model.ddd", fixtures::WriteDdd(fixtures::SampleDddModel()));
  ok = fixtures::WriteFile(dir + "/empty.ddd", fixtures::WriteDdd(fixtures::DddModel())) && ok;
  return ok ? 0 : 1;
}
