// Writes the clip fuzzer's seeds into the folder given: every method, packed or not, with and
// without the marker, at each depth, with a palette change and a skipped part.
#include <cstdio>
#include <string>
#include <vector>

#include "vmd_writer.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const VmdEncoding encodings[] = {{1, false, false}, {2, false, false}, {3, false, false},
                                   {1, true, false},  {2, true, true},   {3, true, true}};
  int n = 0;
  for (uint32_t bpp : {1u, 2u, 3u}) {
    std::vector<VmdPicture> pics(3);
    for (size_t f = 0; f < pics.size(); ++f) {
      pics[f].width = 12;
      pics[f].height = 8;
      pics[f].bytesPerPixel = bpp;
      pics[f].pixels.resize(12 * 8 * bpp);
      for (size_t i = 0; i < pics[f].pixels.size(); ++i)
        pics[f].pixels[i] = uint8_t((i / 5 + f * (i % 7 == 0)) * 37);
    }
    std::vector<VmdPaletteChange> palettes(3);
    palettes[1].first = 2;
    palettes[1].last = 4;
    palettes[1].rgb6 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const VmdEncoding &enc : encodings) {
      const uint16_t flags = bpp == 1 ? VMD_FLAG_8BIT : bpp == 2 ? VMD_FLAG_15BIT : VMD_FLAG_24BIT;
      VmdClip clip = VmdClipFromPictures(flags, 4, 2, pics, enc, palettes);
      VmdPartRecord skipped;
      skipped.type = 7;
      skipped.data = {9, 9, 9};
      clip.frames[2].insert(clip.frames[2].begin(), skipped);
      char name[32];
      snprintf(name, sizeof name, "/clip%02d.vmd", n++);
      if (!VmdWriteFile(folder + name, clip)) return 1;
    }
  }
  return 0;
}
