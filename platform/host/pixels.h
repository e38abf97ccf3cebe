// Pixel-format conversion shared by the hosts, the frame images and GDI. Internal to platform/.
// Every conversion goes through 0x00RRGGBB words: widening repeats the high bits (5-bit 31
// becomes 255), narrowing drops the low bits, and to Indexed8 the nearest palette colour is
// taken (squared distance, the lowest index on a tie).
#pragma once

#include <cstdint>
#include <functional>

#include "host/host.h"

namespace vhost {

int BytesPerPixel(PixelFormat format);

// Converts `count` pixels; `palette` (256 words 0x00RRGGBB) is read for Indexed8 only.
typedef void (*RowToXrgbFunc)(const void *source, int count, const uint32_t *palette,
                              uint32_t *out);
typedef void (*RowFromXrgbFunc)(const uint32_t *source, int count, const uint32_t *palette,
                                void *out);
RowToXrgbFunc RowToXrgb(PixelFormat format);
RowFromXrgbFunc RowFromXrgb(PixelFormat format);

// The whole frame as width * height words, top row first. An Indexed8 frame without a palette
// reads as grey levels. Converted in bands of rows through the frame bands when they are set.
void FrameToXrgb(const Frame &frame, uint32_t *out);

// Runs run(0) .. run(count - 1) in any order, on other threads too, and returns when all have
// run.
typedef std::function<void(int count, const std::function<void(int band)> &run)> FrameBands;
// While set (NULL: none), the frames presented are converted through these bands: the display
// layer sets them around the presentation of a surface of the 3D card, whose threads are idle
// then. The thread that presents only.
class ScopedFrameBands {
 public:
  explicit ScopedFrameBands(const FrameBands *bands);
  ~ScopedFrameBands();
  ScopedFrameBands(const ScopedFrameBands &) = delete;
  ScopedFrameBands &operator=(const ScopedFrameBands &) = delete;

 private:
  const FrameBands *m_Before;
};

}  // namespace vhost
