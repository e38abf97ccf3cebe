// The bitmaps' pixel formats and the loops that draw and copy with them, one instance per format
// (or per pair of formats), chosen once per call. Only the bitmap sources include this header.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <utility>

#include "rkBitmap.h"

namespace rkpix {

enum Depth { kD32, kD24, kD16, kD15, kD08 };

struct Fmt32 {
  static constexpr Depth kDepth = kD32;
  static constexpr int32_t kBytes = 4;
  static constexpr const char *kName = "rkBitmap32";
  static constexpr const char *kMoveTransName = "MoveTrans";
  static uint32_t Mask(uint32_t c) { return c; }
  static uint32_t Trans(const rkBitmap &b) { return b.trans32; }
  static uint32_t Load(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Store(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
};

struct Fmt24 {
  static constexpr Depth kDepth = kD24;
  static constexpr int32_t kBytes = 3;
  static constexpr const char *kName = "rkBitmap24";
  static constexpr const char *kMoveTransName = "MoveTrans";
  static uint32_t Mask(uint32_t c) { return c & 0xFFFFFF; }
  static uint32_t Trans(const rkBitmap &b) { return b.trans24; }
  static uint32_t Load(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }
  static void Store(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  }
};

struct Fmt16Bits {
  static constexpr int32_t kBytes = 2;
  static uint32_t Mask(uint32_t c) { return c & 0xFFFF; }
  static uint32_t Load(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static void Store(uint8_t *p, uint32_t v) {
    uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  }
};

struct Fmt16 : Fmt16Bits {
  static constexpr Depth kDepth = kD16;
  static constexpr const char *kName = "rkBitmap16";
  static constexpr const char *kMoveTransName = "Movetrans";
  static uint32_t Trans(const rkBitmap &b) { return b.trans16; }
};

struct Fmt15 : Fmt16Bits {
  static constexpr Depth kDepth = kD15;
  static constexpr const char *kName = "rkBitmap15";
  static constexpr const char *kMoveTransName = "MoveTrans";
  static uint32_t Trans(const rkBitmap &b) { return b.trans15; }
};

struct Fmt08 {
  static constexpr Depth kDepth = kD08;
  static constexpr int32_t kBytes = 1;
  static constexpr const char *kName = "rkBitmap08";
  static constexpr const char *kMoveTransName = "MoveTrans";
  static uint32_t Mask(uint32_t c) { return c & 0xFF; }
  static uint32_t Trans(const rkBitmap &b) { return b.transIndex; }
  static uint32_t Load(const uint8_t *p) { return *p; }
  static void Store(uint8_t *p, uint32_t v) { *p = uint8_t(v); }
};

// The source palette's tables, for conversions from the index form.
struct PaletteView {
  const uint16_t *p15 = nullptr;
  const uint16_t *p16 = nullptr;
  const uint32_t *rgb = nullptr;  // 256 words 0x00RRGGBB, set only when needed
};

template <class S, class D>
constexpr bool kRefused = D::kDepth == kD08 && S::kDepth != kD08;

// One pixel value of form S as form D (the fixed conversions).
template <class S, class D>
inline uint32_t Convert(uint32_t v, const PaletteView &pal) {
  (void)pal;
  if constexpr (S::kDepth == D::kDepth) {
    return v;
  } else if constexpr (D::kDepth == kD32 || D::kDepth == kD24) {
    if constexpr (S::kDepth == kD32 || S::kDepth == kD24) return v & 0xFFFFFF;
    else if constexpr (S::kDepth == kD16) return rk16To24(v);
    else if constexpr (S::kDepth == kD15) return rk15To24(v);
    else return pal.rgb[v & 0xFF];
  } else if constexpr (D::kDepth == kD16) {
    if constexpr (S::kDepth == kD32 || S::kDepth == kD24) return rk24To16(v & 0xFFFFFF);
    else if constexpr (S::kDepth == kD15) return rk15To16(v);
    else return pal.p16[v & 0xFF];
  } else if constexpr (D::kDepth == kD15) {
    if constexpr (S::kDepth == kD32 || S::kDepth == kD24) return rk24To15(v & 0xFFFFFF);
    else if constexpr (S::kDepth == kD16) return rk16To15(v);
    else return pal.p15[v & 0xFF];
  } else {
    return v;  // true colour to index is refused before any pixel is read
  }
}

// Fills the view from an 8-bit source's palette when the destination form needs it.
// table: room for 256 words, filled with the palette colours when the destination needs them.
template <class S, class D>
inline void PreparePalette(rkBitmap &src, PaletteView *pal, uint32_t *table) {
  if constexpr (S::kDepth == kD08) {
    const rkPalette *p = static_cast<rkBitmap08 &>(src).palette;
    static const uint16_t kZero[256] = {};
    const bool usable = p != nullptr && p->m_RGB && p->m_Pixel15 && p->m_Pixel16;
    pal->p15 = usable ? p->m_Pixel15 : kZero;
    pal->p16 = usable ? p->m_Pixel16 : kZero;
    if constexpr (D::kDepth == kD32 || D::kDepth == kD24) {
      for (uint32_t i = 0; i < 256; ++i) table[i] = usable ? p->GetRGB(i) : 0;
      pal->rgb = table;
    }
  } else {
    (void)src;
    (void)pal;
    (void)table;
  }
}

// --- spans --------------------------------------------------------------------------------------

template <class F>
inline void FillSpan(uint8_t *p, int32_t count, uint32_t colour) {
  if (count <= 0) return;
  if constexpr (F::kDepth == kD08) {
    std::memset(p, int(colour & 0xFF), size_t(count));
  } else if constexpr (F::kBytes == 2) {
    if ((reinterpret_cast<uintptr_t>(p) & 1) == 0) {
      // Two pixels per 32-bit word once aligned, single pixels at the ends.
      uint16_t *q = reinterpret_cast<uint16_t *>(p);
      const uint16_t w = uint16_t(colour);
      int32_t i = 0;
      if ((reinterpret_cast<uintptr_t>(q) & 2) != 0) q[i++] = w;
      uint32_t *words = reinterpret_cast<uint32_t *>(q + i);
      const uint32_t pair = (uint32_t(w) << 16) | w;
      const int32_t pairs = (count - i) / 2;
      for (int32_t k = 0; k < pairs; ++k) words[k] = pair;
      for (i += 2 * pairs; i < count; ++i) q[i] = w;
    } else {
      for (int32_t i = 0; i < count; ++i) F::Store(p + 2 * i, colour);
    }
  } else if constexpr (F::kBytes == 4) {
    if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
      uint32_t *q = reinterpret_cast<uint32_t *>(p);
      for (int32_t i = 0; i < count; ++i) q[i] = colour;
    } else {
      for (int32_t i = 0; i < count; ++i) F::Store(p + 4 * i, colour);
    }
  } else {
    const uint8_t b = uint8_t(colour), g = uint8_t(colour >> 8), r = uint8_t(colour >> 16);
    for (int32_t i = 0; i < count; ++i, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

// Where red, green and blue lie in the own form: shift and width of each field. A field widens
// to an 8-bit channel with its low bits zero and narrows back by keeping the top bits.
struct ChannelField {
  uint32_t shift, width;
  uint32_t Get8(uint32_t v) const { return ((v >> shift) & ((1u << width) - 1)) << (8 - width); }
  uint32_t Put8(uint32_t c8) const { return (c8 >> (8 - width)) << shift; }
};

template <class F>
inline void Fields(ChannelField f[3]) {
  if constexpr (F::kDepth == kD16) {
    f[0] = {11, 5}, f[1] = {5, 6}, f[2] = {0, 5};
  } else if constexpr (F::kDepth == kD15) {
    f[0] = {10, 5}, f[1] = {5, 5}, f[2] = {0, 5};
  } else {
    f[0] = {16, 8}, f[1] = {8, 8}, f[2] = {0, 8};
  }
}

// The constants of an alpha blend of `colour` (own form) by a (0..256) over pixels of a 2-byte
// form (5-6-5 or 5-5-5), per field: (field value widened to 8 bits) x (256 - a) + colour
// channel x a, >> 8.
struct BlendConstants {
  struct Channel {
    uint16_t low, high;  // bytes of colour channel x a
  } channel[3];
  uint16_t keep;  // 256 - a
  bool green6;    // 5-6-5 (else 5-5-5)
  BlendConstants(const ChannelField field[3], uint32_t colour, uint32_t a);
};
// Blends n 2-byte pixels at p in place.
void BlendRow16(uint8_t *p, int32_t n, const BlendConstants &k);
// n 2-byte pixels at d from the 8-bit indices at s through a 256-entry table.
void LookupRow16(const uint8_t *s, uint8_t *d, int32_t n, const uint16_t *table);

// --- clipping of copies -------------------------------------------------------------------------

// A copy after clipping: source rectangle (sx0, sy0)-(sx1, sy1), destination top-left (dx, dy).
struct CopyArea {
  int32_t sx0, sy0, sx1, sy1, dx, dy;
  int32_t Width() const { return sx1 - sx0 + 1; }
  int32_t Height() const { return sy1 - sy0 + 1; }
};

// Orders and cuts the source rectangle to the source's clip rectangle and the destination
// rectangle to dest's, moving each with the other; grows dest's dirty rectangle by what remains.
// False when nothing remains.
bool ClipCopy(const rkBitmap &src, rkBitmap &dst, int32_t sx0, int32_t sy0, int32_t sx1,
              int32_t sy1, int32_t dx, int32_t dy, CopyArea *area);

void ReportRefused(rkBitmap &src, const char *className, const char *operation,
                   const char *suffix);

// --- copies -------------------------------------------------------------------------------------

// What every copy shares: the refusal of a true-colour source onto indices (reported under the
// operation's name), the null destination, the clipping and the source palette. body(area,
// palette, transparent) then writes the pixels.
template <class S, class D, class Body>
void CopyFrame(rkBitmap &src, rkBitmap *dst, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
               int32_t dx, int32_t dy, const char *operation, const char *suffix, Body body) {
  if constexpr (kRefused<S, D>) {
    (void)dst, (void)sx0, (void)sy0, (void)sx1, (void)sy1, (void)dx, (void)dy, (void)body;
    ReportRefused(src, S::kName, operation, suffix);
  } else {
    if (dst == nullptr) return;
    CopyArea a;
    if (!ClipCopy(src, *dst, sx0, sy0, sx1, sy1, dx, dy, &a)) return;
    PaletteView pal;
    uint32_t table[256];
    PreparePalette<S, D>(src, &pal, table);
    body(a, pal, S::Trans(src));
  }
}

template <class S, class D, bool kTrans>
void Copy(rkBitmap &src, rkBitmap *dst, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
          int32_t dx, int32_t dy) {
  CopyFrame<S, D>(src, dst, sx0, sy0, sx1, sy1, dx, dy, kTrans ? S::kMoveTransName : "Move", "",
                  [&](const CopyArea &a, const PaletteView &pal, uint32_t trans) {
    const int32_t w = a.Width(), h = a.Height();
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t *s = src.lineTable[a.sy0 + r] + size_t(a.sx0) * S::kBytes;
      uint8_t *d = dst->lineTable[a.dy + r] + size_t(a.dx) * D::kBytes;
      if constexpr (S::kDepth == D::kDepth && !kTrans) {
        std::memmove(d, s, size_t(w) * S::kBytes);
      } else if constexpr (S::kDepth == D::kDepth) {
        // Same form: every destination pixel takes the source pixel or keeps its own value,
        // without a branch per pixel, so the row loop runs on whole vectors.
        for (int32_t c = 0; c < w; ++c) {
          const uint32_t v = S::Load(s + size_t(c) * S::kBytes);
          const uint32_t old = S::Load(d + size_t(c) * S::kBytes);
          S::Store(d + size_t(c) * S::kBytes, v == trans ? old : v);
        }
      } else if constexpr (S::kDepth == kD08 && D::kBytes == 2 && !kTrans) {
        LookupRow16(s, d, w, D::kDepth == kD16 ? pal.p16 : pal.p15);
      } else {
        for (int32_t c = 0; c < w; ++c, s += S::kBytes, d += D::kBytes) {
          const uint32_t v = S::Load(s);
          if (kTrans && v == trans) continue;
          D::Store(d, Convert<S, D>(v, pal));
        }
      }
    }
  });
}

// Sine and cosine of 4096 steps of a turn, scaled by 4096.
const int32_t *SineTable();
const int32_t *CosineTable();

template <class S, class D, bool kTrans>
void CopyRotated(rkBitmap &src, rkBitmap *dst, int32_t sx0, int32_t sy0, int32_t sx1,
                 int32_t sy1, int32_t dx, int32_t dy, int32_t angle) {
  CopyFrame<S, D>(src, dst, sx0, sy0, sx1, sy1, dx, dy,
                  kTrans ? "MoveRotTransClip" : "MoveRotClip", " !",
                  [&](const CopyArea &a, const PaletteView &pal, uint32_t trans) {
    const int32_t index = int32_t((int64_t(angle) * 4096) / 360) & 4095;
    const int64_t sn = SineTable()[index], cs = CosineTable()[index];
    const int32_t w = a.Width(), h = a.Height();
    const int32_t hx = w / 2, hy = h / 2;
    // The turn is about the middle of the source rectangle.
    const int64_t cx = int64_t(a.sx0) + hx, cy = int64_t(a.sy0) + hy;
    const rkRect &clip = src.clipRect;
    for (int32_t j = 0; j < h; ++j) {
      const int64_t v = int64_t(j) - hy;
      int64_t fx = -int64_t(hx) * cs - v * sn;  // u x C - v x S at u = -hx
      int64_t fy = -int64_t(hx) * sn + v * cs;  // u x S + v x C
      uint8_t *d = dst->lineTable[a.dy + j] + size_t(a.dx) * D::kBytes;
      for (int32_t i = 0; i < w; ++i, fx += cs, fy += sn, d += D::kBytes) {
        const int64_t x = (fx >> 12) + cx, y = (fy >> 12) + cy;
        if (x <= clip.x0 || x >= clip.x1 || y <= clip.y0 || y >= clip.y1) continue;
        const uint32_t p = S::Load(src.lineTable[y] + size_t(x) * S::kBytes);
        if (kTrans && p == trans) continue;
        D::Store(d, Convert<S, D>(p, pal));
      }
    }
  });
}

}  // namespace rkpix
