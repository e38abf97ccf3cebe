// The PNG reader: its own writer's files, other programs' filters and deflate codes, and
// damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/png.h"
#include "png_writer.h"
#include "temp_dir.h"

namespace {

// A picture with runs (back references) and gradients (every filter predicts differently).
std::vector<uint32_t> Picture(int width, int height) {
  // The cast makes the product size_t before the vector is sized. Each word keeps its top byte
  // zero, and the channels wrap at 256: at x = 12, y = 6 red is 270 & 255 = 14.
  std::vector<uint32_t> p((size_t)width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[(size_t)y * width + x] = x < width / 2 ? 0x204060u
                                               : (uint32_t)((x * 19 + y * 7) & 255) << 16 |
                                                     (uint32_t)((y * 31) & 255) << 8 |
                                                     (uint32_t)((x * y) & 255);
  return p;
}

// Passes the string's bytes with their explicit length, so zero bytes inside the file don't end it
// early.
bool Decode(const std::string &file, std::vector<uint32_t> *pixels, int *w, int *h) {
  return vhost::DecodePng(reinterpret_cast<const uint8_t *>(file.data()), file.size(), pixels, w,
                          h);
}

TEST(Png, ReadsEveryFilterAndCode) {
  const int width = 13, height = 7;
  std::vector<uint32_t> picture = Picture(width, height);
  // Indexed by the filter number that PNG stores in front of each row, so the order must stay.
  static const char *const kFilters[] = {"none", "sub", "up", "average", "Paeth"};
  for (int filter = 0; filter <= 4; ++filter)
    for (int alpha = 0; alpha <= 1; ++alpha)
      for (int fixed = 0; fixed <= 1; ++fixed) {
        SCOPED_TRACE(std::string(kFilters[filter]) + (alpha ? " RGBA" : " RGB") +
                     (fixed ? " fixed Huffman" : " stored"));
        fixtures::PngOptions options;
        options.filter = filter;
        options.alpha = alpha != 0;
        options.fixedHuffman = fixed != 0;
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // One picture serves RGB and RGBA alike, so the reader has to leave the top byte zero even
        // when the file carries alpha. A failed decode ends the whole test, and the trace tells
        // which combination it was.
        ASSERT_TRUE(Decode(fixtures::EncodePng(picture, width, height, options), &pixels, &w, &h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(pixels, picture);
      }
}

TEST(Png, WriterAndReaderAgree) {
  std::string dir = fixtures::MakeTempDir("png");
  const int width = 300, height = 250, pitch = 311;  // more than one stored block
  // The 11 padding words of each row stay 0xFFFFFFFF, a value no picture word takes since their
  // top bytes are zero. A writer that stepped by width instead of pitch would put them at the
  // start of the second row.
  std::vector<uint32_t> rows((size_t)pitch * height, 0xFFFFFFFF);
  std::vector<uint32_t> expected((size_t)width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      expected[(size_t)y * width + x] = rows[(size_t)y * pitch + x] =
          (uint32_t)(x & 255) << 16 | (uint32_t)(y & 255) << 8 | (uint32_t)((x ^ y) & 255);
  std::string path = dir + "/big.png";
  ASSERT_TRUE(vhost::WritePng(path.c_str(), rows.data(), width, height, pitch));
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(vhost::ReadPng(path.c_str(), &pixels, &w, &h));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(pixels, expected) << "the padding words of each row are not written";
  EXPECT_FALSE(vhost::ReadPng((dir + "/none.png").c_str(), &pixels, &w, &h));
  // The directory "no" was never made, so the file can't be created and the writer has to report
  // it.
  EXPECT_FALSE(vhost::WritePng((dir + "/no/dir.png").c_str(), rows.data(), width, height, pitch));
}

// A frame of flat panels, rows like the one above and a little noise: written a good deal
// smaller than its pixels, and read back exactly, noise included.
TEST(Png, FramesAreWrittenSmallAndReadBackExactly) {
  std::string dir = fixtures::MakeTempDir("png");
  const int width = 640, height = 480;
  std::vector<uint32_t> frame((size_t)width * height);
  // A fixed seed gives the same noise, and so the same file size, on every run.
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t &p = frame[(size_t)y * width + x];
      if (y < 50 || y >= 350) p = (x / 80) % 2 ? 0xE0C030u : 0x303030u;  // the cockpit panels
      else if (x < 320) p = (uint32_t)(y & 255) << 8 | 0x80u;                // a gradient
      else {
        // Unsigned arithmetic wraps modulo 2^32. The low eight bits, which repeat soonest in such
        // a generator, are shifted out below.
        noise = noise * 1103515245u + 12345u;                                // the world
        p = noise >> 8 & 0xFFFFFFu;
      }
    }
  std::string path = dir + "/frame.png";
  ASSERT_TRUE(vhost::WritePng(path.c_str(), frame.data(), width, height, width));
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(vhost::ReadPng(path.c_str(), &pixels, &w, &h));
  EXPECT_EQ(pixels, frame);
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  // The limit is 460800 bytes, half of the 921600 that three bytes a pixel would take. The noise
  // covers 320 x 300 pixels, 288000 bytes, which leaves 172800 for all the rest.
  long size = ftell(f);
  fclose(f);
  // A third of the frame is noise, which no coder shrinks; the rest is nearly free.
  EXPECT_LT(size, (long)width * height * 3 / 2);
}

TEST(Png, DamagedFilesAreRefused) {
  const int width = 9, height = 5;
  std::vector<uint32_t> picture = Picture(width, height);
  fixtures::PngOptions fixed;
  fixed.fixedHuffman = true;
  fixed.filter = 4;
  const std::string good = fixtures::EncodePng(picture, width, height, fixed);
  std::vector<std::pair<std::string, std::string>> cases;
  // 7 ends inside the 8-byte signature and 8 right after it; 20 falls inside the header chunk and
  // 33 just behind it, before any image data. The last two cut into the 12-byte end chunk: 13
  // takes it whole with one byte of the chunk before, 1 only its last checksum byte.
  for (size_t cut : {size_t(0), size_t(7), size_t(8), size_t(20), size_t(33), size_t(60),
                     good.size() - 13, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
  for (size_t at : {size_t(1), size_t(18), size_t(40), good.size() / 2, good.size() - 30}) {
    std::string damaged = good;
    // Flipping one bit always changes the byte. At 18, inside the big-endian width, it turns 9
    // into 4105; at 40 it alters the type of the chunk after the header.
    damaged[at] = (char)(damaged[at] ^ 0x10);
    cases.push_back({"byte " + std::to_string(at) + " changed", damaged});
  }
  // Only the declared fields change here; the picture is still encoded from its true 9 x 5 pixels,
  // so header and data disagree. In the huge case the pixel count still fits 64 bits, but three
  // bytes for each would overflow them.
  struct {
    const char *name;
    void (*change)(fixtures::PngOptions *);
  } headers[] = {
      {"16-bit samples", [](fixtures::PngOptions *o) { o->declaredBitDepth = 16; }},
      {"interlaced", [](fixtures::PngOptions *o) { o->declaredInterlace = 1; }},
      {"taller than its data", [](fixtures::PngOptions *o) { o->declaredHeight = 6; }},
      {"narrower than its data", [](fixtures::PngOptions *o) { o->declaredWidth = 8; }},
      {"too wide", [](fixtures::PngOptions *o) { o->declaredWidth = 20000; }},
      {"huge", [](fixtures::PngOptions *o) { o->declaredWidth = o->declaredHeight = 0xFFFFFFFF; }},
  };
  for (auto &hdr : headers) {
    // A fresh copy for each case, so one altered field doesn't carry over into the next.
    fixtures::PngOptions o = fixed;
    hdr.change(&o);
    cases.push_back({hdr.name, fixtures::EncodePng(picture, width, height, o)});
  }
  for (auto &c : cases) {
    SCOPED_TRACE(c.first);
    // The outputs start non-empty and non-zero, so the checks below show that a refusal clears
    // them rather than leaving them untouched.
    std::vector<uint32_t> pixels(3);
    int w = 1, h = 1;
    EXPECT_FALSE(Decode(c.second, &pixels, &w, &h));
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // Without this a reader that refused everything, or a bad base file, would pass all the cases
  // above.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(Decode(good, &pixels, &w, &h)) << "the undamaged file reads";
}

}  // namespace
