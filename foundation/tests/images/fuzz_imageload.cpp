// Fuzz target of the image loader: the input is a whole image file, named .bmp when it starts
// with "BM" and .tga otherwise, loaded by full path; a loaded bitmap is read back row by row.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "rkBitmap.h"
#include "rkImportExport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  const char *path = FuzzInputPath(bmp ? ".bmp" : ".tga", data, size);
  if (path == nullptr) std::abort();

  static rkImportExport *loader = new rkImportExport("IMAGELOADER");
  rkBitmap *out = nullptr;
  int32_t result = loader->LoadImage(path, &out, 1);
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
