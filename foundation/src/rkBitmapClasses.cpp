// The five bitmap classes: each operation is one instance of a loop of rkBitmapPixels.h or of the
// templates below, for the class's pixel format.
#include <cstdlib>
#include <cstring>

#include "rkBitmap.h"
#include "rkBitmapPixels.h"

namespace rkpix {
namespace {

// Both edges of the clip rectangle count as inside, so a clip of x0 = 0, x1 = 9 admits ten
// columns. The single-pixel calls rely on this test before they form an address.
bool Inside(const rkBitmap &b, int32_t x, int32_t y) {
  return x >= b.clipRect.x0 && x <= b.clipRect.x1 && y >= b.clipRect.y0 && y <= b.clipRect.y1;
}

// Does no range check: callers clip first, since a negative x would wrap to a huge offset in the
// unsigned sum. The row start comes from the line table, so the caller need not know which way up
// the rows are stored.
uint8_t *Address(const rkBitmap &b, int32_t x, int32_t y, int32_t bytes) {
  return b.lineTable[y] + size_t(x) * size_t(bytes);
}

// --- single pixels ------------------------------------------------------------------------------

template <class F>
uint8_t *PixelPtr(rkBitmap &b, int32_t x, int32_t y) {
  // Outside the clip rectangle the caller gets a null pointer and must test for it.
  if (!Inside(b, x, y)) return nullptr;
  // The pixel is marked as changed here because a write through the returned pointer can no longer
  // be noticed.
  b.AddDirtyRect(x, y, x, y);
  return Address(b, x, y, F::kBytes);
}

// Works out the transparent colour once for every true-colour depth, so that later code can
// compare or fill in its own form without converting. The colour is masked to the bitmap's own
// form first, so the other values derive from what a pixel can really hold. No palette is
// involved, hence the empty view.
template <class F>
void SetTrans(rkBitmap &b, uint32_t colour) {
  const uint32_t v = F::Mask(colour);
  const PaletteView none;
  b.transIndex = 0;
  b.trans15 = Convert<F, Fmt15>(v, none);
  b.trans16 = Convert<F, Fmt16>(v, none);
  b.trans24 = Convert<F, Fmt24>(v, none);
  b.trans32 = Convert<F, Fmt32>(v, none);
}

// The transparent colour of an 8-bit bitmap is an index, of which only the low byte counts: 0x105
// selects entry 5. The wider forms are looked up in the palette at the time of this call, so the
// palette must already be attached.
void SetTrans08(rkBitmap08 &b, uint32_t colour) {
  const uint32_t i = colour & 0xFF;
  b.transIndex = i;
  const rkPalette *p = b.palette;
  // Without palette colours the index is still kept, and the four wider forms fall back to 0.
  if (p == nullptr || p->m_RGB == nullptr) {
    b.trans15 = b.trans16 = b.trans24 = b.trans32 = 0;
    return;
  }
  b.trans15 = p->m_Pixel15[i];
  b.trans16 = p->m_Pixel16[i];
  b.trans24 = b.trans32 = p->GetRGB(i);
}

// The message is chosen by the form the caller asked for, not by the bitmap's own form: a refused
// 16-bit read reports GetPixel16 whichever class it was called on.
template <class F>
const char *GetName() {
  if constexpr (F::kDepth == kD08) return "GetPixel08 : Procedure impossible";
  else if constexpr (F::kDepth == kD15) return "GetPixel15 : Procedure impossible";
  else if constexpr (F::kDepth == kD16) return "GetPixel16 : Procedure impossible";
  else if constexpr (F::kDepth == kD24) return "GetPixel24 : Procedure impossible";
  else return "GetPixel32 : Procedure impossible";
}

// Counterpart of GetName for writes, again picked at compile time by the form of the colour passed
// in.
template <class F>
const char *SetName() {
  if constexpr (F::kDepth == kD08) return "SetPixel08 : Procedure impossible";
  else if constexpr (F::kDepth == kD15) return "SetPixel15 : Procedure impossible";
  else if constexpr (F::kDepth == kD16) return "SetPixel16 : Procedure impossible";
  else if constexpr (F::kDepth == kD24) return "SetPixel24 : Procedure impossible";
  else return "SetPixel32 : Procedure impossible";
}

// Reads pixel (x, y) of a bitmap of form S in form X.
template <class S, class X>
uint32_t GetPixelAs(rkBitmap &b, int32_t x, int32_t y) {
  // Whether a pair of forms is allowed is settled at compile time, so a refused pair compiles to
  // nothing but the error report and a result of 0, whatever the coordinates.
  if constexpr (kRefused<S, X>) {
    b.Error(GetName<X>(), 0);
    return 0;
  } else {
    // A read outside the clip rectangle raises no error. It yields the transparent colour in the
    // requested form, so the caller cannot tell it from a transparent pixel.
    if (!Inside(b, x, y)) return X::Trans(b);
    b.AddDirtyRect(x, y, x, y);
    const uint32_t p = S::Load(Address(b, x, y, S::kBytes));
    if constexpr (S::kDepth == kD08 && X::kDepth != kD08) {
      // The cast holds because the 8-bit form is instantiated for rkBitmap08 alone, at the foot of
      // the file.
      const rkPalette *pal = static_cast<rkBitmap08 &>(b).palette;
      // The same fallback as in SetTrans08: an index with no palette behind it reads as 0.
      if (pal == nullptr || pal->m_RGB == nullptr) return 0;
      if constexpr (X::kDepth == kD15) return pal->m_Pixel15[p];
      else if constexpr (X::kDepth == kD16) return pal->m_Pixel16[p];
      else return pal->GetRGB(p);
    } else {
      // The index-to-colour case has been dealt with above, so the conversion can do with an empty
      // palette view.
      const PaletteView none;
      return Convert<S, X>(p, none);
    }
  }
}

// Writes pixel (x, y) of a bitmap of form S from a colour in form X.
template <class S, class X>
void SetPixelAs(rkBitmap &b, int32_t x, int32_t y, uint32_t colour) {
  // An 8-bit bitmap takes indices only. Turning a colour into an index would need a search of the
  // palette, which is not attempted, so the call ends in an error report and no pixel changes.
  if constexpr (S::kDepth == kD08 && X::kDepth != kD08) {
    b.Error(SetName<X>(), 0);
  } else if constexpr (kRefused<X, S> || kRefused<S, X>) {
    b.Error(SetName<X>(), 0);
  } else {
    if (!Inside(b, x, y)) return;
    b.AddDirtyRect(x, y, x, y);
    const PaletteView none;
    // The mask is applied after the conversion, so no bits outside the bitmap's own form reach
    // memory.
    S::Store(Address(b, x, y, S::kBytes), S::Mask(Convert<X, S>(colour, none)));
  }
}

// For the 8-bit class this does nothing and reports nothing, unlike SetPixel24 on the same bitmap.
// For the others it goes through the 24-bit path, so a refused pair is reported under the name
// SetPixel24.
template <class F>
void SetPixelRGB(rkBitmap &b, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t bl) {
  if constexpr (F::kDepth != kD08) {
    // Red ends up in the highest of the three bytes: r = 1, g = 2, b = 3 gives 0x010203.
    const uint32_t v = (uint32_t(r) << 16) | (uint32_t(g) << 8) | bl;
    SetPixelAs<F, Fmt24>(b, x, y, v);
  } else {
    (void)b, (void)x, (void)y, (void)r, (void)g, (void)bl;
  }
}

// --- fills --------------------------------------------------------------------------------------

template <class F>
void ClearAll(rkBitmap &b, uint32_t colour) {
  // Clearing ignores the clip rectangle and covers the whole bitmap.
  const uint32_t c = F::Mask(colour);
  // A 3-byte pixel does not fit evenly into a 32-bit word, so the repeated-word method below
  // cannot be used. Rows are filled one by one and spare bytes at their ends keep their contents.
  if constexpr (F::kDepth == kD24) {
    for (int32_t y = 0; y < b.sizeY && b.lineTable != nullptr; ++y)
      FillSpan<F>(b.lineTable[y], b.sizeX, c);
  } else {
    // The whole memory, spare row bytes included, as the 32-bit word of the colour repeated
    // from the first byte, the last copy cut short where pitch x sizeY ends: one word, then
    // copies of what is written, each twice as long as the one before.
    uint32_t word = c;
    // Both halves of the word hold the same pixel, 0x1234 becoming 0x12341234, so the pattern is
    // right even for a row that starts in the middle of a word.
    if constexpr (F::kBytes == 2) word = (c << 16) | c;
    // The multiplication copies the byte into all four places: 0x05 becomes 0x05050505.
    if constexpr (F::kBytes == 1) word = c * 0x01010101u;
    if (b.data != nullptr && b.pitch > 0 && b.sizeY > 0) {
      const size_t total = size_t(b.pitch) * size_t(b.sizeY);
      uint8_t *p = b.data;
      // A bitmap smaller than one word, such as 3 x 1 pixels of 8 bits with a pitch of 3, takes
      // only the first bytes of it.
      size_t done = total < 4 ? total : 4;
      std::memcpy(p, &word, done);
      while (done < total) {
        // The copy is never longer than what is already written, so source and target do not
        // overlap, as memcpy demands. For a total of 20 bytes the steps are 4, then 4, 8 and
        // finally 4.
        const size_t n = done < total - done ? done : total - done;
        std::memcpy(p + done, p, n);
        done += n;
      }
    }
  }
  b.AddDirtyRect(0, 0, b.sizeX - 1, b.sizeY - 1);
}

// Orders, rejects and clamps a rectangle; false when it misses the clip rectangle.
bool ClampRect(const rkRect &clip, int32_t &x0, int32_t &y0, int32_t &x1, int32_t &y1) {
  // Corners may be given in any order. The references are changed even when the result is false,
  // so callers pass their own copies and stop at once in that case.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x0 > clip.x1 || y0 > clip.y1 || x1 < clip.x0 || y1 < clip.y0) return false;
  // An empty clip rectangle can pass the test above: clip columns 5 to 4 against a rectangle from
  // 0 to 9 miss neither side. Without this line the clamping would hand back a rectangle with its
  // edges crossed.
  if (clip.x1 < clip.x0 || clip.y1 < clip.y0) return false;
  if (x0 < clip.x0) x0 = clip.x0;
  if (y0 < clip.y0) y0 = clip.y0;
  if (x1 > clip.x1) x1 = clip.x1;
  if (y1 > clip.y1) y1 = clip.y1;
  return true;
}

// Expects a rectangle that is already clamped and a colour that is already masked. Both edges are
// inclusive, hence the + 1 in the width.
template <class F>
void FillRows(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
  const int32_t w = x1 - x0 + 1;
  for (int32_t y = y0; y <= y1; ++y) FillSpan<F>(Address(b, x0, y, F::kBytes), w, c);
}

template <class F>
void FillRect(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (!ClampRect(b.clipRect, x0, y0, x1, y1)) return;
  // The dirty area is recorded after clamping, so it covers just the pixels that are written.
  b.AddDirtyRect(x0, y0, x1, y1);
  FillRows<F>(b, x0, y0, x1, y1, F::Mask(colour));
}

// Each channel becomes (pixel x (256 - a) + colour x a) >> 8 on 8-bit values, packed back into
// the own form (top byte 0 for 32 bits). 2-byte forms compute it on vectors of pixels; for the
// others the result of every field value is tabled once per call, so a pixel costs three lookups.
template <class F>
void Blend(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
           uint32_t a) {
  if (!ClampRect(b.clipRect, x0, y0, x1, y1)) return;
  b.AddDirtyRect(x0, y0, x1, y1);
  ChannelField field[3];
  Fields<F>(field);
  // The vector path needs the channel fields but not the tables, so it leaves before they are
  // built.
  if constexpr (F::kBytes == 2) {
    // The same sums on whole vectors of pixels.
    const BlendConstants k(field, F::Mask(colour), a);
    for (int32_t y = y0; y <= y1; ++y) BlendRow16(Address(b, x0, y, 2), x1 - x0 + 1, k);
    return;
  }
  uint32_t table[3][256];
  // The weight a runs from 0 to 256, not 255, so that the two weights add up to 256 and the shift
  // by 8 divides exactly. A larger a would wrap keep round to a huge number.
  const uint32_t c = F::Mask(colour), keep = 256 - a;
  for (int k = 0; k < 3; ++k) {
    // The colour's share is the same for every pixel, so it is worked out once per channel. For a
    // channel of 200 blended with 100 at a = 64, the sum is 200 x 192 + 100 x 64 = 44800, and
    // shifted by 8 that gives 175.
    const uint32_t mixed = field[k].Get8(c) * a;
    // A field may be at most 8 bits wide, both for the size of the table and for the shift that
    // widens it to 8 bits.
    for (uint32_t i = 0; i < (1u << field[k].width); ++i)
      table[k][i] = field[k].Put8(((i << (8 - field[k].width)) * keep + mixed) >> 8);
  }
  const uint32_t mr = (1u << field[0].width) - 1, mg = (1u << field[1].width) - 1,
                 mb = (1u << field[2].width) - 1;
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t *p = Address(b, x0, y, F::kBytes);
    for (int32_t x = x0; x <= x1; ++x, p += F::kBytes) {
      const uint32_t v = F::Load(p);
      F::Store(p, table[0][(v >> field[0].shift) & mr] | table[1][(v >> field[1].shift) & mg] |
                      table[2][(v >> field[2].shift) & mb]);
    }
  }
}

template <class F>
void FillAlpha255(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                  uint32_t alpha) {
  // Zero alpha does not leave the area alone: it fills it with the bitmap's transparent colour.
  if (alpha == 0) return FillRect<F>(b, x0, y0, x1, y1, F::Trans(b));
  // Full alpha must not go through Blend, where a weight of 255 out of 256 falls short: 255 over 0
  // would come out as 255 x 255 >> 8 = 254.
  if (alpha >= 255) return FillRect<F>(b, x0, y0, x1, y1, colour);
  Blend<F>(b, x0, y0, x1, y1, colour, alpha);
}

template <class F>
void FillAlpha(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
               float alpha) {
  // Only an exact 0 writes the transparent colour. A tiny alpha such as 0.001 scales to 0.256, is
  // cut to weight 0 and leaves the colour channels as they were.
  if (alpha == 0.0f) return FillRect<F>(b, x0, y0, x1, y1, F::Trans(b));
  if (alpha == 1.0f) return FillRect<F>(b, x0, y0, x1, y1, colour);
  const double scaled = double(alpha) * 256.0;
  // The range is limited before the cast because converting an out-of-range double to an integer
  // is undefined. The negated comparison also sends NaN to 0. Examples: 0.5 gives 128, -1 gives 0
  // and 3.0 gives 256.
  const uint32_t a = !(scaled > 0.0) ? 0u : scaled >= 256.0 ? 256u : uint32_t(scaled);
  Blend<F>(b, x0, y0, x1, y1, colour, a);
}

// One-in-two stipple of the index, for both alpha fills of the 8-bit class.
void Stipple08(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (!ClampRect(b.clipRect, x0, y0, x1, y1)) return;
  b.AddDirtyRect(x0, y0, x1, y1);
  // Columns are rounded down to an even number so that each row gets the same count of set pixels.
  // With w = 5 the limit is 4: even rows set 0 and 2, odd rows set 1 and 3.
  const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1, columns = 2 * (w / 2);
  const uint8_t c = uint8_t(colour);
  for (int32_t j = 0; j < h; ++j) {
    uint8_t *p = Address(b, x0, y0 + j, 1);
    // The pattern starts from the clamped corner, not from the bitmap's origin, so clipping a
    // rectangle can shift which pixels are set.
    for (int32_t i = j & 1; i < columns; i += 2) p[i] = c;
  }
}

template <class F>
void FillFixed(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  // Coordinates here are in 1/2048 of a pixel, so the clamping uses the clip rectangle kept in the
  // same unit.
  if (!ClampRect(b.clipRectFixed, x0, y0, x1, y1)) return;
  b.AddDirtyRectFixed(x0, y0, x1, y1);
  // The number of rows follows from the length of the edge, not from where it ends: 2048 to 6144
  // gives (4096 + 2048) >> 11 = 3 rows, while 3000 to 5000 gives 4048 >> 11 = 1. ClampRect has
  // ordered the edges, so the difference is not negative.
  const int32_t rows = int32_t((uint32_t(y1 - y0) + 2048u) >> 11);
  const int32_t count = int32_t((uint32_t(x1 - x0) + 2048u) >> 11);
  const int32_t row = y0 >> 11, column = x0 >> 11;
  // The far edges are limited once more by the pixel clip rectangle. The near edges are not tested
  // again, so clipRectFixed must not start before the first valid pixel.
  const int32_t lastRow = row + rows - 1 < b.clipRect.y1 ? row + rows - 1 : b.clipRect.y1;
  const int32_t n = column + count - 1 <= b.clipRect.x1 ? count : b.clipRect.x1 - column + 1;
  const uint32_t c = F::Mask(colour);
  for (int32_t y = row; y <= lastRow; ++y) FillSpan<F>(Address(b, column, y, F::kBytes), n, c);
}

// --- lines --------------------------------------------------------------------------------------

template <class F>
void Line(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  // The loops below write without any further test, so they depend on end points that ClipLine has
  // accepted as lying inside the bitmap.
  if (!b.ClipLine(x0, y0, x1, y1)) return;
  const uint32_t c = F::Mask(colour);
  // Byte distance from row y to row y + 1. The loops step a pointer instead of asking the line
  // table for each row, so the sign must match the order in which the table lays out the rows.
  const ptrdiff_t down = b.invertY ? -ptrdiff_t(b.pitch) : ptrdiff_t(b.pitch);
  int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // The longer axis advances by one pixel each step and the shorter one only when the error term
  // says so, which leaves no gaps. Equal lengths are handled as a flat line.
  if (adx >= ady) {
    // Drawing always runs from left to right, so a line gives the same pixels whichever end is
    // named first.
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const ptrdiff_t ystep = y1 >= y0 ? down : -down;
    // The error term stays in integers. From (0,0) to (4,2) it starts at 0 and alternates between
    // -4 and 0, so the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
    int32_t err = 2 * ady - adx;
    uint8_t *p = Address(b, x0, y0, F::kBytes);
    for (int32_t k = 0; k <= adx; ++k) {
      F::Store(p, c);
      p += F::kBytes;
      if (err >= 0) {
        p += ystep;
        err += 2 * (ady - adx);
      } else {
        err += 2 * ady;
      }
    }
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    // For a vertical line the sign does not matter: the error starts at -ady and grows by 0, so
    // the sideways step is never taken.
    const ptrdiff_t xstep = x1 <= x0 ? -F::kBytes : F::kBytes;
    int32_t err = 2 * adx - ady;
    uint8_t *p = Address(b, x0, y0, F::kBytes);
    for (int32_t k = 0; k <= ady; ++k) {
      F::Store(p, c);
      p += down;
      if (err >= 0) {
        p += xstep;
        err += 2 * (adx - ady);
      } else {
        err += 2 * adx;
      }
    }
  }
}

// --- triangles ----------------------------------------------------------------------------------

template <class F>
void Span(rkBitmap &b, int32_t y, int64_t left, int64_t right, uint32_t c) {
  // The ends arrive in 1/2048 of a pixel and are rounded down, both inclusive: 3000 to 8191 covers
  // pixels 1 to 3. They are clipped while still 64 bits wide, so that narrowing them to 32 bits
  // afterwards loses nothing.
  const rkRect &clip = b.clipRect;
  if (y < clip.y0 || y > clip.y1) return;
  int64_t l = left >> 11, r = right >> 11;
  if (l < clip.x0) l = clip.x0;
  if (r > clip.x1) r = clip.x1;
  if (l > r) return;
  FillSpan<F>(Address(b, int32_t(l), y, F::kBytes), int32_t(r - l + 1), c);
}

// Fills one triangle in two halves that meet at the middle vertex. It relies on the vertices being
// in order of rising y, since the loops walk down from the first and up from the last.
template <class F>
void FillOne(rkBitmap &b, const int32_t *t, uint32_t c) {
  const int64_t x0 = t[0], y0 = t[1], x1 = t[2], y1 = t[3], x2 = t[4], y2 = t[5];
  // All three vertices lie on one row, so there is no height to divide by and nothing is drawn.
  if (y2 == y0) return;
  // Slopes are the change of x per row in 1/2048 of a pixel. Multiplying before dividing keeps the
  // fraction: 3 pixels over 2 rows give 3072, which is 1.5 pixels. The 64-bit type leaves room for
  // the product.
  const int64_t s02 = (x2 - x0) * 2048 / (y2 - y0);
  // A flat edge gets slope 0 merely to avoid dividing by zero; the half it would bound has no rows
  // beyond the one at its vertex.
  const int64_t s01 = y1 == y0 ? 0 : (x1 - x0) * 2048 / (y1 - y0);
  const int64_t s12 = y2 == y1 ? 0 : (x2 - x1) * 2048 / (y2 - y1);
  const bool upper = y1 > y0;
  if (upper) {
    int64_t a = x0 * 2048, e = a;
    for (int64_t y = y0; y <= y1; ++y, a += s01, e += s02) {
      // Both edges leave the same vertex, so the one with the smaller slope is the left end of the
      // span.
      if (s01 < s02) Span<F>(b, int32_t(y), a, e, c);
      else Span<F>(b, int32_t(y), e, a, c);
    }
  }
  int64_t a = x2 * 2048, e = a;
  // The upper half has already drawn row y1, so the lower half stops one row short of it. With a
  // flat top there is no upper half and row y1 belongs to this loop.
  const int64_t last = upper ? y1 + 1 : y1;
  for (int64_t y = y2; y >= last; --y, a -= s12, e -= s02) {
    // Going upwards the slopes are subtracted, so here the edge with the larger slope is on the
    // left, the reverse of the upper half.
    if (s12 > s02) Span<F>(b, int32_t(y), a, e, c);
    else Span<F>(b, int32_t(y), e, a, c);
  }
}

template <class F>
void Triangle(rkBitmap &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2, uint32_t colour) {
  // Clipping can cut a triangle into several, which replace the input in the same buffer at six
  // integers each. The buffer has room for five, so the count returned must not exceed that.
  int32_t buffer[30] = {x0, y0, x1, y1, x2, y2};
  const int32_t n = b.ClipTriangle(buffer);
  const uint32_t c = F::Mask(colour);
  for (int32_t k = 0; k < n; ++k) FillOne<F>(b, buffer + 6 * k, c);
}

}  // namespace
}  // namespace rkpix

// --- the five classes ---------------------------------------------------------------------------

#define RK_DEFINE_COPY(Cls, F, op, Dest, DF, kTrans)                                            \
  void Cls::op(Dest *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx,      \
               int32_t dy) {                                                                    \
    rkpix::Copy<rkpix::F, rkpix::DF, kTrans>(*this, dest, sx0, sy0, sx1, sy1, dx, dy);          \
  }
// Same scheme as the plain copy with an angle added. The source form, destination form and
// transparency flag are all template arguments, so each generated member is a loop specialised for
// its pair.
#define RK_DEFINE_ROT(Cls, F, op, Dest, DF, kTrans)                                             \
  void Cls::op(Dest *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx,      \
               int32_t dy, int32_t angle) {                                                     \
    rkpix::CopyRotated<rkpix::F, rkpix::DF, kTrans>(*this, dest, sx0, sy0, sx1, sy1, dx, dy,    \
                                                    angle);                                     \
  }
// M is the name of one of the two macros above, expanded once per destination class. The results
// are overloads that differ in the type of dest, so the compiler picks the pixel format from the
// pointer passed in.
#define RK_DEFINE_ALL_DESTS(M, Cls, F, op, kTrans) \
  M(Cls, F, op, rkBitmap32, Fmt32, kTrans)         \
  M(Cls, F, op, rkBitmap24, Fmt24, kTrans)         \
  M(Cls, F, op, rkBitmap16, Fmt16, kTrans)         \
  M(Cls, F, op, rkBitmap15, Fmt15, kTrans)         \
  M(Cls, F, op, rkBitmap08, Fmt08, kTrans)

// Holds what all five classes share. Constructors, alpha fills, SetTransColor and Error are left
// out because the 8-bit class needs its own. The four copy operations times five destinations add
// twenty members per class.
#define RK_DEFINE_BITMAP(Cls, F)                                                                 \
  uint8_t *Cls::GetPixelPtr(int32_t x, int32_t y) { return rkpix::PixelPtr<rkpix::F>(*this, x, y); } \
  uint32_t Cls::GetPixel08(int32_t x, int32_t y) {                                               \
    return rkpix::GetPixelAs<rkpix::F, rkpix::Fmt08>(*this, x, y);                               \
  }                                                                                              \
  uint32_t Cls::GetPixel15(int32_t x, int32_t y) {                                               \
    return rkpix::GetPixelAs<rkpix::F, rkpix::Fmt15>(*this, x, y);                               \
  }                                                                                              \
  uint32_t Cls::GetPixel16(int32_t x, int32_t y) {                                               \
    return rkpix::GetPixelAs<rkpix::F, rkpix::Fmt16>(*this, x, y);                               \
  }                                                                                              \
  uint32_t Cls::GetPixel24(int32_t x, int32_t y) {                                               \
    return rkpix::GetPixelAs<rkpix::F, rkpix::Fmt24>(*this, x, y);                               \
  }                                                                                              \
  uint32_t Cls::GetPixel32(int32_t x, int32_t y) {                                               \
    return rkpix::GetPixelAs<rkpix::F, rkpix::Fmt32>(*this, x, y);                               \
  }                                                                                              \
  void Cls::SetPixelRGB(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {                 \
    rkpix::SetPixelRGB<rkpix::F>(*this, x, y, r, g, b);                                          \
  }                                                                                              \
  void Cls::SetPixel08(int32_t x, int32_t y, uint32_t c) {                                       \
    rkpix::SetPixelAs<rkpix::F, rkpix::Fmt08>(*this, x, y, c);                                   \
  }                                                                                              \
  void Cls::SetPixel15(int32_t x, int32_t y, uint32_t c) {                                       \
    rkpix::SetPixelAs<rkpix::F, rkpix::Fmt15>(*this, x, y, c);                                   \
  }                                                                                              \
  void Cls::SetPixel16(int32_t x, int32_t y, uint32_t c) {                                       \
    rkpix::SetPixelAs<rkpix::F, rkpix::Fmt16>(*this, x, y, c);                                   \
  }                                                                                              \
  void Cls::SetPixel24(int32_t x, int32_t y, uint32_t c) {                                       \
    rkpix::SetPixelAs<rkpix::F, rkpix::Fmt24>(*this, x, y, c);                                   \
  }                                                                                              \
  void Cls::SetPixel32(int32_t x, int32_t y, uint32_t c) {                                       \
    rkpix::SetPixelAs<rkpix::F, rkpix::Fmt32>(*this, x, y, c);                                   \
  }                                                                                              \
  void Cls::Clear(uint32_t c) { rkpix::ClearAll<rkpix::F>(*this, c); }                           \
  void Cls::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {               \
    rkpix::FillRect<rkpix::F>(*this, x0, y0, x1, y1, c);                                         \
  }                                                                                              \
  void Cls::FillRectFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {          \
    rkpix::FillFixed<rkpix::F>(*this, x0, y0, x1, y1, c);                                        \
  }                                                                                              \
  void Cls::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {               \
    rkpix::Line<rkpix::F>(*this, x0, y0, x1, y1, c);                                             \
  }                                                                                              \
  void Cls::FillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, \
                         uint32_t c) {                                                           \
    rkpix::Triangle<rkpix::F>(*this, x0, y0, x1, y1, x2, y2, c);                                 \
  }                                                                                              \
  RK_DEFINE_ALL_DESTS(RK_DEFINE_COPY, Cls, F, MoveTrans, true)                                   \
  RK_DEFINE_ALL_DESTS(RK_DEFINE_COPY, Cls, F, Move, false)                                       \
  RK_DEFINE_ALL_DESTS(RK_DEFINE_ROT, Cls, F, MoveRotClip, false)                                 \
  RK_DEFINE_ALL_DESTS(RK_DEFINE_ROT, Cls, F, MoveRotTransClip, true)

// True-colour classes: alpha blends, own transparent form, plain dump.
#define RK_DEFINE_TRUE_COLOUR(Cls, F)                                                          \
  Cls::Cls(uint32_t width, uint32_t height, int32_t invert, const char *name,                  \
           uint32_t transparent)                                                               \
      : rkBitmap(width, height, rkpix::F::kDepth == rkpix::kD15 ? 15 : rkpix::F::kBytes * 8,   \
                 rkpix::F::kBytes, name) {                                                     \
    Cls::SetTransColor(transparent);                                                           \
    Allocate(invert, rkpix::F::Trans(*this));                                                  \
  }                                                                                            \
  Cls::~Cls() {}                                                                               \
  void Cls::SetTransColor(uint32_t c) { rkpix::SetTrans<rkpix::F>(*this, c); }                 \
  void Cls::FillRectAlpha(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,          \
                          float alpha) {                                                       \
    rkpix::FillAlpha<rkpix::F>(*this, x0, y0, x1, y1, c, alpha);                               \
  }                                                                                            \
  void Cls::FillRectAlpha255(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,       \
                             uint32_t alpha) {                                                 \
    rkpix::FillAlpha255<rkpix::F>(*this, x0, y0, x1, y1, c, alpha);                            \
  }                                                                                            \
  void Cls::Error(const char *message, int32_t style) {                                        \
    Dump(rkpix::F::kName, nullptr, message, style);                                            \
  }                                                                                            \
  RK_DEFINE_BITMAP(Cls, F)

// In each of these constructors SetTransColor runs before Allocate, because the value passed to
// Allocate is the transparent colour just set. The 15-bit class states its depth as 15 although
// its pixels take two bytes like the 16-bit ones.
RK_DEFINE_TRUE_COLOUR(rkBitmap32, Fmt32)
RK_DEFINE_TRUE_COLOUR(rkBitmap24, Fmt24)
RK_DEFINE_TRUE_COLOUR(rkBitmap16, Fmt16)
RK_DEFINE_TRUE_COLOUR(rkBitmap15, Fmt15)
RK_DEFINE_BITMAP(rkBitmap08, Fmt08)

rkBitmap08::rkBitmap08(uint32_t width, uint32_t height, int32_t invert, rkPalette *pal,
                       const char *name, uint32_t transparent)
    : rkBitmap(width, height, 8, 1, name), palette(pal) {
  // A bitmap created without a palette makes its own, so the member is filled in whichever way it
  // was constructed.
  if (palette == nullptr) {
    palette = new rkPalette(0, 255, nullptr);
    ++palette->m_RefCount;
    // Ownership is claimed only for a palette made here and only if nobody holds it yet. A palette
    // passed in by the caller is merely counted and keeps its owner.
    if (palette->m_Owner == nullptr) palette->m_Owner = this;
  } else {
    ++palette->m_RefCount;
  }
  // The palette must be in place by now, since the wider transparent colours are read from it. The
  // call in turn sets transIndex, which the next line needs.
  rkBitmap08::SetTransColor(transparent);
  Allocate(invert, transIndex);
}

rkBitmap08::~rkBitmap08() {
  if (palette != nullptr) {
    rkPalette *p = palette;
    palette = nullptr;
    // Other holders may keep the palette alive after this bitmap is gone, so a back pointer to it
    // must be cleared before the reference is given up.
    if (p->m_Owner == this) p->m_Owner = nullptr;
    // Gives back the one reference taken in the constructor, in either of its branches.
    p->Release();
  }
}

void rkBitmap08::SetTransColor(uint32_t c) { rkpix::SetTrans08(*this, c); }

// The alpha value has no effect: an index cannot be mixed, so even 0 or 1 gives the same
// half-covered pattern, unlike the true-colour classes, which fill solidly at those values.
void rkBitmap08::FillRectAlpha(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                               float) {
  rkpix::Stipple08(*this, x0, y0, x1, y1, c);
}

void rkBitmap08::FillRectAlpha255(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                                  uint32_t) {
  rkpix::Stipple08(*this, x0, y0, x1, y1, c);
}

void rkBitmap08::Error(const char *message, int32_t style) {
  // The palette goes along because indices mean nothing without it; the true-colour classes pass a
  // null pointer here.
  Dump(rkpix::Fmt08::kName, palette, message, style);
}
