// Bitmaps of any depth for the tests, and reading their pixels in their own form.
#pragma once

#include <memory>
#include <ostream>
#include <set>
#include <utility>

#include "rkBitmap.h"

// Builds bitmaps of a chosen depth for the tests and looks at their memory directly. Raw and
// SetRaw go through the row table, so they follow the row order but bypass the pixel methods,
// which convert colours and grow the dirty rectangle. Painted builds on Raw to list changed
// pixels, and the rkRect operators let gtest compare and print rectangles. The palette is used
// only for 8 bits, which is also what any unlisted depth gives.
inline std::unique_ptr<rkBitmap> MakeBitmap(int depth, uint32_t w, uint32_t h, uint32_t trans = 0,
                                            int32_t invert = 0, rkPalette *palette = nullptr) {
  switch (depth) {
    case 32: return std::make_unique<rkBitmap32>(w, h, invert, nullptr, trans);
    case 24: return std::make_unique<rkBitmap24>(w, h, invert, nullptr, trans);
    case 16: return std::make_unique<rkBitmap16>(w, h, invert, nullptr, trans);
    case 15: return std::make_unique<rkBitmap15>(w, h, invert, nullptr, trans);
    default: return std::make_unique<rkBitmap08>(w, h, invert, palette, nullptr, trans);
  }
}

// The pixel in the bitmap's own form, read from memory without touching the dirty rectangle.
inline uint32_t Raw(const rkBitmap &b, int32_t x, int32_t y) {
  // There is no bounds check, so x and y must lie inside the bitmap. Bytes are joined lowest
  // first: 56 34 12 in memory reads as 0x123456.
  const uint8_t *p = b.lineTable[y] + x * b.bytesPerPixel;
  switch (b.bytesPerPixel) {
    case 4: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    default: return p[0];
  }
}

inline void SetRaw(rkBitmap &b, int32_t x, int32_t y, uint32_t v) {
  uint8_t *p = b.lineTable[y] + x * b.bytesPerPixel;
  // Only the low bytes that fit the pixel are stored; 0x1ABCD in a two-byte pixel becomes CD AB.
  for (int i = 0; i < b.bytesPerPixel; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Coordinates of the pixels that differ from the given background.
inline std::set<std::pair<int, int>> Painted(const rkBitmap &b, uint32_t background) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < b.sizeY; ++y)
    for (int x = 0; x < b.sizeX; ++x)
      if (Raw(b, x, y) != background) out.insert({x, y});
  return out;
}

inline rkRect Dirty(const rkBitmap &b) {
  rkRect r;
  // The corners are inclusive, so a wholly dirty 5 by 3 bitmap gives (0, 0)-(4, 2).
  b.GetDirtyRect(&r.x0, &r.y0, &r.x1, &r.y1);
  return r;
}

inline bool operator==(const rkRect &a, const rkRect &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream &operator<<(std::ostream &o, const rkRect &r) {
  return o << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
}

const int kDepths[] = {32, 24, 16, 15, 8};
