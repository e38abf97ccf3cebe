// Writes the seed corpus of the PNG reader's fuzz target into the folder given.
#include <cstdio>
#include <string>
#include <vector>

#include "png_writer.h"

// Encodes one 6 x 4 picture with every mix of filter 0 to 4, alpha and fixed Huffman, 20 files in
// all: filter 1 without alpha but with fixed Huffman is seed5.png. The folder must already exist,
// else the first fopen fails and 1 is returned.
int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::vector<uint32_t> picture(6 * 4);
  // Two flat rows, then changing pixels: i = 12 gives 0x3C546C.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = i < 12 ? 0x102030u : (uint32_t)(i * 0x050709u);
  int n = 0;
  for (int filter = 0; filter <= 4; ++filter)
    for (int alpha = 0; alpha <= 1; ++alpha)
      for (int fixed = 0; fixed <= 1; ++fixed) {
        fixtures::PngOptions o;
        o.filter = filter;
        o.alpha = alpha != 0;
        o.fixedHuffman = fixed != 0;
        std::string bytes = fixtures::EncodePng(picture, 6, 4, o);
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".png";
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) return 1;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
      }
  return 0;
}
