// Writes the seed corpus of the image fuzz target: one small file of every layout the loader
// reads, into the directory given as the only argument.
#include <cstdio>
#include <string>

#include "image_writer.h"

using fixtures::BmpOptions;
using fixtures::Picture;
using fixtures::TgaOptions;

namespace {

// Columns 0 to 2 of a row all hold the row number, which gives the run-length writers a run; from
// column 3 the value changes with each pixel. The mask keeps it within the depth or palette: x =
// 4, y = 1 gives 148 + 11 = 159, and with mask 15 that is 15.
Picture Mixed(int32_t w, int32_t h, uint32_t mask) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      p.pixels.push_back((x < 3 ? uint32_t(y) : uint32_t(x * 37 + y * 11)) & mask);
  return p;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0, failed = 0;
  // A failed write is only counted, so the remaining seeds are still tried and the exit status
  // becomes 1 at the end.
  auto put = [&](const std::string &name, const fixtures::Bytes &bytes) {
    if (fixtures::WriteFile(dir + "/" + name, bytes)) ++written; else ++failed;
  };

  struct Bmp {
    const char *name;
    uint16_t bits;
    uint32_t compression;
    bool topDown;
    uint32_t masks[3];
  };
  // Compression 1 and 2 are BMP's 8-bit and 4-bit run-length codings; 3 takes its channel layout
  // from the masks, which stay zero in the other rows.
  const Bmp bmps[] = {
      {"bmp01", 1, 0, false, {}},  {"bmp04", 4, 0, true, {}},    {"bmp04rle", 4, 2, false, {}},
      {"bmp08", 8, 0, false, {}},  {"bmp08rle", 8, 1, true, {}}, {"bmp16", 16, 0, false, {}},
      {"bmp16_555", 16, 3, false, {0x7C00, 0x03E0, 0x001F}},
      {"bmp16_565", 16, 3, true, {0xF800, 0x07E0, 0x001F}},
      {"bmp24", 24, 0, false, {}}, {"bmp32", 32, 0, true, {}},
  };
  for (const Bmp &b : bmps) {
    BmpOptions o;
    o.bits = b.bits;
    o.compression = b.compression;
    o.topDown = b.topDown;
    for (int i = 0; i < 3; ++i) o.masks[i] = b.masks[i];
    if (b.bits <= 8) {
      o.coloursUsed = b.bits == 8 ? 16 : 0;
      // Grey ramp: entry 15 is 0xE1E1E1. One bit gets 2 entries, 4 and 8 bits get 16.
      for (uint32_t i = 0; i < (b.bits == 8 ? 16u : 1u << b.bits); ++i) o.colours.push_back(i * 0x0F0F0Fu);
    }
    // 32 bits is handled apart because shifting a 32-bit value by 32 is undefined. The 8-bit mask
    // is 15, not 255, so that no index passes the 16 palette entries.
    uint32_t mask = b.bits >= 32 ? 0xFFFFFFFFu : b.bits == 8 ? 15u : (1u << b.bits) - 1;
    // Six pixels at 24 bits take 18 bytes, which BMP pads to 20, so row padding is covered too.
    put(std::string(b.name) + ".bmp", fixtures::WriteBmp(Mixed(6, 3, mask), o));
  }

  struct Tga {
    const char *name;
    uint8_t depth;
    bool rle, topDown, mirrored;
  };
  const Tga tgas[] = {
      {"tga08", 8, false, false, false},  {"tga08rle", 8, true, true, false},
      {"tga16", 16, false, false, true},  {"tga15rle", 15, true, false, false},
      {"tga24", 24, false, true, false},  {"tga24rle", 24, true, false, true},
      {"tga32", 32, false, false, false}, {"tga32rle", 32, true, true, true},
  };
  for (const Tga &t : tgas) {
    TgaOptions o;
    o.depth = t.depth;
    o.rle = t.rle;
    o.topDown = t.topDown;
    o.mirrored = t.mirrored;
    if (t.depth == 8) {
      o.id = "seed";
      for (uint32_t i = 0; i < 8; ++i) o.colours.push_back(i * 0x201008u);
    }
    // Mask 7 matches the 8 palette entries above; depth 15 gives 0x7FFF.
    uint32_t mask = t.depth == 8 ? 7u : t.depth == 32 ? 0xFFFFFFFFu : (1u << t.depth) - 1;
    put(std::string(t.name) + ".tga", fixtures::WriteTga(Mixed(5, 3, mask), o));
  }
  std::printf("%d seed files written\n", written);
  return failed == 0 ? 0 : 1;
}
