// libFuzzer target of the sound readers: each input is written to a file and read as an S8B
// file (FUZZ_WAV: as a WAV file) through the file modes the program uses, then decoded.
// The readers must answer every input with a result code, never read or write out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "rkFile.h"
#include "rkSound.h"

namespace {

const std::string &InputPath() {
  static const std::string path = "/tmp/velmor-fuzz-sound-" + std::to_string(getpid());
  return path;
}

void Exercise(rkSound &sound, rkFile *file) {
#ifdef FUZZ_WAV
  sound.LoadWAV(file);
#else
  sound.LoadS8B(file);
#endif
  sound.Decompress();
  sound.Decompress();  // a second decode starts afresh
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = std::fopen(InputPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const rkFileMode modes[] = {0x60000001, 0x40000001, 0x1};
  for (rkFileMode mode : modes) {
    rkFile file;
    if (file.Open(InputPath().c_str(), mode) != rkFile::RKFILE_OK) continue;
    rkSound sound("fuzz");
    Exercise(sound, &file);
  }
  rkSound byName("fuzz");
#ifdef FUZZ_WAV
  byName.LoadWAV(InputPath().c_str());
#else
  byName.LoadS8B(InputPath().c_str());
#endif
  byName.Decompress();
  return 0;
}
