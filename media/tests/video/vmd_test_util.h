// Helpers of the video tests: clip files in a temporary folder, random pictures, and frame
// bitmap comparison.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image_writer.h"
#include "rkBitmap.h"
#include "vmd_writer.h"

// A folder of this test process for the files it writes, removed when the process ends.
inline std::string TestFolder() {
  static const std::string folder = [] {
    static std::string dir = testing::TempDir() + "video_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    atexit([] {
      nftw(dir.c_str(), [](const char *path, const struct stat *, int, struct FTW *) {
        return remove(path);
      }, 16, FTW_DEPTH | FTW_PHYS);
    });
    return dir + "/";
  }();
  return folder;
}

inline std::string WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
  const std::string path = TestFolder() + name;
  EXPECT_TRUE(fixtures::WriteFile(path, bytes)) << path;
  return path;
}

inline std::string WriteClip(const std::string &name, const VmdClip &clip) {
  return WriteBytes(name, VmdWrite(clip));
}

// An 8-bit picture of one index.
inline VmdPicture FlatPicture(uint32_t w, uint32_t h, uint8_t index) {
  VmdPicture pic;
  pic.width = w;
  pic.height = h;
  pic.pixels.assign(size_t(w) * h, index);
  return pic;
}

// Flat areas, word repeats and noise, changing a little from one seed to the next.
inline VmdPicture TestPicture(uint32_t w, uint32_t h, uint32_t bpp, uint32_t seed) {
  std::mt19937 rng(seed);
  VmdPicture pic;
  pic.width = w;
  pic.height = h;
  pic.bytesPerPixel = bpp;
  pic.pixels.resize(size_t(w) * h * bpp);
  for (size_t i = 0; i < pic.pixels.size(); ++i) {
    const size_t band = (i / 29 + seed) % 5;
    pic.pixels[i] = band == 0 ? 0xFF : band == 1 ? uint8_t(i & 1 ? 0x12 : 0x34)
                                : band == 2      ? uint8_t(seed * 7)
                                                 : uint8_t(rng() % 253 + 1);
  }
  return pic;
}

// A sequence in which each frame changes a band of the previous one.
inline std::vector<VmdPicture> TestSequence(uint32_t w, uint32_t h, uint32_t bpp, int frames) {
  std::vector<VmdPicture> pics;
  pics.push_back(TestPicture(w, h, bpp, 1));
  for (int f = 1; f < frames; ++f) {
    VmdPicture next = pics.back();
    const VmdPicture fresh = TestPicture(w, h, bpp, uint32_t(f + 1));
    const uint32_t y0 = uint32_t(f * 3) % h, y1 = std::min(h, y0 + 4);
    const uint32_t x0 = uint32_t(f * 5) % w, x1 = std::min(w, x0 + 7);
    for (uint32_t y = y0; y < y1; ++y)
      memcpy(next.Row(y) + x0 * bpp, fresh.Row(y) + x0 * bpp, (x1 - x0) * bpp);
    pics.push_back(next);
  }
  return pics;
}

// True when the bitmap's pixel memory equals the picture.
inline ::testing::AssertionResult SamePixels(const rkBitmap *bitmap, const VmdPicture &pic) {
  if (bitmap == nullptr) return ::testing::AssertionFailure() << "no frame bitmap";
  if (uint32_t(bitmap->sizeX) != pic.width || uint32_t(bitmap->sizeY) != pic.height ||
      uint32_t(bitmap->bytesPerPixel) != pic.bytesPerPixel)
    return ::testing::AssertionFailure() << "size or depth differs";
  for (uint32_t y = 0; y < pic.height; ++y) {
    if (memcmp(bitmap->lineTable[y], pic.Row(y), size_t(pic.width) * pic.bytesPerPixel) != 0)
      return ::testing::AssertionFailure() << "row " << y << " differs";
  }
  return ::testing::AssertionSuccess();
}
