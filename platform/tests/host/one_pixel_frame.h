// A frame of one black pixel, for tests that present frames without looking at them.
#pragma once

#include <cstdint>

#include "host/host.h"

inline vhost::Frame OnePixelFrame() {
  static const uint32_t kPixel = 0;
  return {&kPixel, vhost::PixelFormat::Xrgb8888, 4, 1, 1, nullptr};
}
