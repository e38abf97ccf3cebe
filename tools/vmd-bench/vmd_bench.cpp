// vmd-bench: decodes 640x480 clips of each coding method and prints, one line per case,
//   case=<method> frames_per_s=<n> mpixels_per_s=<n>
// Frames are stepped with NextFrame on a looping clip held in memory, as the game's screens
// play them; every frame repaints most of the picture.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rkVmd.h"
#include "vmd_writer.h"

namespace {

const uint32_t kWidth = 640, kHeight = 480;
const int kFrames = 24;

// Moving rings over a slow gradient, with flat bands: changes everywhere, long runs in places.
std::vector<VmdPicture> Pictures(uint32_t bpp) {
  std::vector<VmdPicture> pics(kFrames);
  for (int f = 0; f < kFrames; ++f) {
    VmdPicture &p = pics[size_t(f)];
    p.width = kWidth;
    p.height = kHeight;
    p.bytesPerPixel = bpp;
    p.pixels.resize(size_t(kWidth) * kHeight * bpp);
    const double cx = 320 + 200 * std::cos(f * 0.3), cy = 240 + 150 * std::sin(f * 0.4);
    for (uint32_t y = 0; y < kHeight; ++y) {
      uint8_t *row = p.Row(y);
      for (uint32_t x = 0; x < kWidth; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        const uint32_t v = (y / 40) % 3 == 0 ? 200 : uint32_t(d / 6 + x / 64 + f) & 0xFF;
        for (uint32_t b = 0; b < bpp; ++b) row[x * bpp + b] = uint8_t(v + 40 * b);
      }
    }
  }
  return pics;
}

struct Case {
  const char *name;
  VmdEncoding enc;
};

}  // namespace

int main() {
  setenv("VELMOR_PACE", "0", 0);  // drawing is measured, not the pace of presents
  const Case cases[] = {
      {"method1", {1, false, false}},      {"method2", {2, false, false}},
      {"method3", {3, false, false}},      {"method1_lzss", {1, true, false}},
      {"method2_lzss", {2, true, false}},  {"method3_lzss", {3, true, false}},
      {"method1_lzss_marker", {1, true, true}}, {"method2_lzss_marker", {2, true, true}},
      {"method3_lzss_marker", {3, true, true}},
  };
  const std::vector<VmdPicture> pics = Pictures(1);
  const std::string path = "/tmp/vmd-bench-" + std::to_string(getpid()) + ".vmd";
  for (const Case &c : cases) {
    VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 0, 0, pics, c.enc);
    if (!VmdWriteFile(path, clip)) {
      fprintf(stderr, "vmd-bench: cannot write %s\n", path.c_str());
      return 1;
    }
    rkVmd vmd(path.c_str(), rkVmd::InMemory | rkVmd::Loop);
    if (vmd.m_State != rkVmd::Opened) {
      fprintf(stderr, "vmd-bench: %s does not open\n", c.name);
      return 1;
    }
    // Step for about half a second, at least two rounds of the clip.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long frames = 0;
    double seconds = 0;
    while (frames < 2 * kFrames || seconds < 0.5) {
      for (int i = 0; i < kFrames; ++i) vmd.NextFrame();
      frames += kFrames;
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double fps = frames / seconds;
    printf("case=%s frames_per_s=%.0f mpixels_per_s=%.1f\n", c.name, fps,
           fps * kWidth * kHeight / 1e6);
  }
  unlink(path.c_str());
  return 0;
}
