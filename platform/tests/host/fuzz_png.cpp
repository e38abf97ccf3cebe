// Fuzz target of the PNG reader: any bytes are refused or read, never more.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (vhost::DecodePng(data, size, &pixels, &width, &height) &&
      pixels.size() != (size_t)width * (size_t)height)
    __builtin_trap();
  return 0;
}
