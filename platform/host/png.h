// PNG frame images: the writer behind VELMOR_FRAMES and a reader for tests that compare frames
// with reference images. Internal to platform/, reachable for the layer's tests (include
// "host/png.h" with platform/ on the include path); exported from libvplatform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vhost {

// Writes 0x00RRGGBB words (top row first, rows `pitch` words apart) as an 8-bit RGB PNG with
// uncompressed (stored) deflate blocks. Returns false when the file cannot be written.
bool WritePng(const char *path, const uint32_t *pixels, int width, int height, int pitch);

// Reads an 8-bit RGB or RGBA, non-interlaced PNG (any deflate blocks, any row filters) into
// width * height words 0x00RRGGBB, top row first; alpha is dropped. Returns false, leaving the
// outputs empty, for a missing, damaged or unsupported file; images above 16384 pixels a side
// are refused.
bool ReadPng(const char *path, std::vector<uint32_t> *pixels, int *width, int *height);
// The same from the bytes of a PNG file in memory.
bool DecodePng(const uint8_t *data, size_t size, std::vector<uint32_t> *pixels, int *width,
               int *height);

}  // namespace vhost
