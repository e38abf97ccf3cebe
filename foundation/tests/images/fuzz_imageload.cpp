// Fuzz target of the image loader: the input is a whole image file, named .bmp when it starts
// with "BM" and .tga otherwise, loaded by full path; a loaded bitmap is read back row by row.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rkBitmap.h"
#include "rkImportExport.h"

namespace {

std::string ScratchFile(const char *extension) {
  static std::string directory;
  if (directory.empty()) {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    directory = std::string(base) + "/velmor-fuzz-imageload-" + std::to_string(getpid());
    if (mkdir(directory.c_str(), 0700) != 0 && access(directory.c_str(), W_OK) != 0) std::abort();
  }
  return directory + "/input" + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  std::string path = ScratchFile(bmp ? ".bmp" : ".tga");
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  static rkImportExport *loader = new rkImportExport("IMAGELOADER");
  rkBitmap *out = nullptr;
  int32_t result = loader->LoadImage(path.c_str(), &out, 1);
  if (result == RK_OK) {
    if (out == nullptr) std::abort();
    // Every byte of every row must be there.
    volatile uint32_t sum = 0;
    const size_t rowBytes = size_t(out->sizeX) * size_t(out->bytesPerPixel);
    for (int32_t y = 0; y < out->sizeY; ++y)
      for (size_t i = 0; i < rowBytes; ++i) sum = sum + out->lineTable[y][i];
    delete out;
  } else if (result == RK_BADFORMAT && out != nullptr) {
    std::abort();
  }
  return 0;
}
