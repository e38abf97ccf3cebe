// libFuzzer target of the sound readers: each input is read as an S8B file (FUZZ_WAV: as a WAV
// file) through the file modes the program uses, then decoded.
// The readers must answer every input with a result code, never read or write out of bounds.
#include <cstdint>

#include "fuzz_input.h"
#include "rkFile.h"
#include "rkSound.h"

namespace {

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
#ifdef FUZZ_WAV
  const char *path = FuzzInputPath(".wav", data, size);
#else
  const char *path = FuzzInputPath(".s8b", data, size);
#endif
  if (path == nullptr) return 0;
  const rkFileMode modes[] = {0x60000001, 0x40000001, 0x1};
  for (rkFileMode mode : modes) {
    rkFile file;
    if (file.Open(path, mode) != rkFile::RKFILE_OK) continue;
    rkSound sound("fuzz");
    Exercise(sound, &file);
  }
  rkSound byName("fuzz");
#ifdef FUZZ_WAV
  byName.LoadWAV(path);
#else
  byName.LoadS8B(path);
#endif
  byName.Decompress();
  return 0;
}
