// Measures the hot 2D paths on 640 x 480 16-bit bitmaps and prints one line per case:
//   case=<name> mpixels_per_s=<n>
// the ratio of the opaque 16->16 copy to memcpy of the same bytes, and FillRectAlpha and
// Move8to16 as fractions of the memcpy speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "rkBitmap.h"

namespace {

const int kWidth = 640, kHeight = 480;

// Runs the operation repeatedly for about a third of a second; returns pixels per second.
double Rate(const std::function<void()> &operation, double pixelsPerCall) {
  using Clock = std::chrono::steady_clock;
  operation();  // warm the caches
  long calls = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    for (int i = 0; i < 10; ++i) operation();
    calls += 10;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.35);
  return pixelsPerCall * double(calls) / seconds;
}

volatile uint8_t g_Sink;

}  // namespace

int main() {
  setenv("VELMOR_PACE", "0", 0);  // drawing is measured, not the pace of presents
  rkBitmap16 src(kWidth, kHeight, 0, "SRC", 0xF81F), dst(kWidth, kHeight, 0, "DST");
  rkBitmap08 indexed(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      src.SetPixel16(x, y, (x * 31 + y * 7) % 5 == 0 ? 0xF81F : uint32_t(x * 97 + y * 13));
      indexed.SetPixel08(x, y, uint32_t(x + y));
    }
  const double pixels = double(kWidth) * kHeight;
  uint32_t colour = 0x1234;
  struct Result {
    const char *name;
    double rate;
  };
  std::vector<Result> results;
  results.push_back({"Clear", Rate([&] { dst.Clear(++colour); }, pixels)});
  results.push_back(
      {"FillRect", Rate([&] { dst.FillRect(0, 0, kWidth - 1, kHeight - 1, ++colour); }, pixels)});
  results.push_back({"FillRectAlpha", Rate([&] {
                       dst.FillRectAlpha(0, 0, kWidth - 1, kHeight - 1, 0xFFFF, 0.5f);
                     }, pixels)});
  const double move = Rate([&] { src.Move(&dst, 0, 0, kWidth - 1, kHeight - 1, 0, 0); }, pixels);
  results.push_back({"Move16to16", move});
  results.push_back({"MoveTrans16to16",
                     Rate([&] { src.MoveTrans(&dst, 0, 0, kWidth - 1, kHeight - 1, 0, 0); }, pixels)});
  results.push_back({"Move8to16",
                     Rate([&] { indexed.Move(&dst, 0, 0, kWidth - 1, kHeight - 1, 0, 0); }, pixels)});

  // memcpy of the same bytes, row by row as the copy does.
  std::vector<uint8_t> from(size_t(src.pitch) * kHeight, 1), to(from.size());
  const double copy = Rate([&] {
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(to.data() + size_t(y) * src.pitch, from.data() + size_t(y) * src.pitch,
                  size_t(kWidth) * 2);
    g_Sink = to[size_t(kWidth)];
  }, pixels);
  results.push_back({"memcpy", copy});

  for (const Result &r : results) std::printf("case=%s mpixels_per_s=%.1f\n", r.name, r.rate / 1e6);
  std::printf("memcpy_over_move16to16=%.2f\n", copy / move);
  // The blends against the copy of the same bytes, as fractions of its speed.
  for (const Result &r : results)
    if (!std::strcmp(r.name, "FillRectAlpha") || !std::strcmp(r.name, "Move8to16"))
      std::printf("%s_over_memcpy=%.2f\n", r.name, r.rate / copy);
  return 0;
}
