// Row converters between the presented pixel formats and 0x00RRGGBB words.
#include "host/pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vhost {
namespace {

// Converts rows of pixels to and from 0x00RRGGBB words, with one function per format and
// direction. RowToXrgb and RowFromXrgb hand out the matching function as a pointer, so a caller
// chooses once and then converts row after row. FrameToXrgb does this for a whole frame, either
// directly or split into bands of rows through g_FrameBands, which a ScopedFrameBands sets and
// puts back. Widening repeats the high bits in the freed low ones, so 5-bit 16 becomes 128 | 4 =
// 132 and 31 becomes 255.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

void FromIndexed8(const void *source, int count, const uint32_t *palette, uint32_t *out) {
  const uint8_t *s = static_cast<const uint8_t *>(source);
  // Without a palette the index itself is the grey level: 128 gives 0x808080.
  if (!palette) {
    for (int i = 0; i < count; ++i) out[i] = s[i] * 0x010101u;
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = palette[s[i]] & 0xFFFFFFu;
}

// 16-bit pixels with 5-bit red and blue and `GreenBits` of green above blue, widened to
// 0x00RRGGBB. Eight pixels at a time with SSE2, the rest (and builds without it) one by one; the
// source may sit at any byte address.
template <int GreenBits>
void FromRgb16(const void *source, int count, const uint32_t *, uint32_t *out) {
  // Red starts at bit 10 for 5 green bits and at bit 11 for 6, so 0x7C00 and 0xF800 respectively
  // are both full red, 0x00FF0000. With 5 green bits the masks leave bit 15 out.
  constexpr int redShift = 5 + GreenBits;
  constexpr uint32_t greenMask = (1u << GreenBits) - 1;
  const uint8_t *s = static_cast<const uint8_t *>(source);
  int i = 0;
#if defined(__SSE2__)
  const __m128i five = _mm_set1_epi16(31), green = _mm_set1_epi16((short)greenMask);
  for (; i + 8 <= count; i += 8) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 2 * i));
    __m128i r = _mm_and_si128(_mm_srli_epi16(p, redShift), five);
    __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), green);
    __m128i b = _mm_and_si128(p, five);
    r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    if (GreenBits == 6) g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    else g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
    __m128i low = _mm_or_si128(b, _mm_slli_epi16(g, 8));  // green and blue bytes
    // Each 16-bit lane of low holds green and blue, and the same lane of r holds red. Interleaving
    // puts r in the upper half of each 32-bit word, giving 0x00RRGGBB: the low unpack yields
    // pixels 0 to 3, the high one 4 to 7.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi16(low, r));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 4), _mm_unpackhi_epi16(low, r));
  }
#endif
  for (; i < count; ++i) {
    uint32_t p = s[2 * i] | (uint32_t)s[2 * i + 1] << 8;
    uint32_t g = (p >> 5) & greenMask;
    out[i] = Expand5((p >> redShift) & 31) << 16 |
             (GreenBits == 6 ? Expand6(g) : Expand5(g)) << 8 | Expand5(p & 31);
  }
}

void FromRgb888(const void *source, int count, const uint32_t *, uint32_t *out) {
  const uint8_t *s = static_cast<const uint8_t *>(source);
  // The bytes lie in memory as blue, green, red.
  for (int i = 0; i < count; ++i)
    out[i] = (uint32_t)s[3 * i + 2] << 16 | (uint32_t)s[3 * i + 1] << 8 | s[3 * i];
}

void FromXrgb8888(const void *source, int count, const uint32_t *, uint32_t *out) {
  const uint8_t *s = static_cast<const uint8_t *>(source);
  for (int i = 0; i < count; ++i) {
    uint32_t p;
    // memcpy because the source need not be aligned for a 32-bit read.
    memcpy(&p, s + 4 * i, 4);
    out[i] = p & 0xFFFFFFu;
  }
}

// Searches the whole palette for each new colour, at up to 256 steps, so the last answer is kept:
// runs of one colour cost a single search. A lastIndex of -1 means that nothing is kept yet.
void ToIndexed8(const uint32_t *source, int count, const uint32_t *palette, void *out) {
  uint8_t *d = static_cast<uint8_t *>(out);
  uint32_t lastColour = 0;
  int lastIndex = -1;
  for (int i = 0; i < count; ++i) {
    uint32_t c = source[i] & 0xFFFFFFu;
    if (lastIndex < 0 || c != lastColour) {
      int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      int best = 0;
      long bestDistance = -1;
      for (int k = 0; k < 256; ++k) {
        uint32_t p = palette ? palette[k] : k * 0x010101u;
        int dr = r - (int)((p >> 16) & 255), dg = g - (int)((p >> 8) & 255),
            db = b - (int)(p & 255);
        long distance = (long)dr * dr + (long)dg * dg + (long)db * db;
        // The strict comparison keeps the lowest index on a tie. Without a palette, 0x102030 goes
        // to grey 32, at distance 256 + 0 + 256 = 512, ahead of grey 31 at 515.
        if (bestDistance < 0 || distance < bestDistance) {
          bestDistance = distance;
          best = k;
          if (distance == 0) break;
        }
      }
      lastColour = c;
      lastIndex = best;
    }
    d[i] = (uint8_t)lastIndex;
  }
}

void ToRgb555(const uint32_t *source, int count, const uint32_t *, void *out) {
  uint8_t *d = static_cast<uint8_t *>(out);
  for (int i = 0; i < count; ++i) {
    uint32_t c = source[i];
    // Keeps the top five bits of each channel: 0xFF8040 gives 31, 16 and 8, packed as 0x7E08 and
    // stored low byte first.
    uint32_t p = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
    d[2 * i] = (uint8_t)p;
    d[2 * i + 1] = (uint8_t)(p >> 8);
  }
}

void ToRgb565(const uint32_t *source, int count, const uint32_t *, void *out) {
  uint8_t *d = static_cast<uint8_t *>(out);
  for (int i = 0; i < count; ++i) {
    uint32_t c = source[i];
    // Green keeps six bits here, hence the shift by 10: 0xFF8040 gives 31, 32 and 8, packed as
    // 0xFC08.
    uint32_t p = ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31);
    d[2 * i] = (uint8_t)p;
    d[2 * i + 1] = (uint8_t)(p >> 8);
  }
}

void ToRgb888(const uint32_t *source, int count, const uint32_t *, void *out) {
  uint8_t *d = static_cast<uint8_t *>(out);
  for (int i = 0; i < count; ++i) {
    uint32_t c = source[i];
    d[3 * i] = (uint8_t)c;
    d[3 * i + 1] = (uint8_t)(c >> 8);
    d[3 * i + 2] = (uint8_t)(c >> 16);
  }
}

void ToXrgb8888(const uint32_t *source, int count, const uint32_t *, void *out) {
  uint8_t *d = static_cast<uint8_t *>(out);
  for (int i = 0; i < count; ++i) {
    uint32_t c = source[i] & 0xFFFFFFu;
    memcpy(d + 4 * i, &c, 4);
  }
}

}  // namespace

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::Indexed8: return 1;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: return 2;
    case PixelFormat::Rgb888: return 3;
    case PixelFormat::Xrgb8888: return 4;
  }
  return 4;
}

RowToXrgbFunc RowToXrgb(PixelFormat format) {
  switch (format) {
    case PixelFormat::Indexed8: return FromIndexed8;
    case PixelFormat::Rgb555: return FromRgb16<5>;
    case PixelFormat::Rgb565: return FromRgb16<6>;
    case PixelFormat::Rgb888: return FromRgb888;
    case PixelFormat::Xrgb8888: return FromXrgb8888;
  }
  return FromXrgb8888;
}

RowFromXrgbFunc RowFromXrgb(PixelFormat format) {
  switch (format) {
    case PixelFormat::Indexed8: return ToIndexed8;
    case PixelFormat::Rgb555: return ToRgb555;
    case PixelFormat::Rgb565: return ToRgb565;
    case PixelFormat::Rgb888: return ToRgb888;
    case PixelFormat::Xrgb8888: return ToXrgb8888;
  }
  return ToXrgb8888;
}

namespace {
// Borrowed from whoever made the ScopedFrameBands, so the bands must outlive that scope.
const FrameBands *g_FrameBands = nullptr;
}  // namespace

// Remembers the bands set before, so that nested scopes put them back when they end in reverse
// order.
ScopedFrameBands::ScopedFrameBands(const FrameBands *bands) : m_Before(g_FrameBands) { g_FrameBands = bands; }
ScopedFrameBands::~ScopedFrameBands() { g_FrameBands = m_Before; }

void FrameToXrgb(const Frame &frame, uint32_t *out) {
  RowToXrgbFunc convert = RowToXrgb(frame.format);
  const uint8_t *pixels = static_cast<const uint8_t *>(frame.pixels);
  // Converts rows top to bottom - 1. It finds its place in source and output from the row number
  // alone and writes no other rows, so bands can run in any order and at the same time.
  auto rows = [&](int top, int bottom) {
    const uint8_t *row = pixels + (ptrdiff_t)top * frame.pitch;
    for (int y = top; y < bottom; ++y, row += frame.pitch)
      convert(row, frame.width, frame.palette, out + (size_t)y * frame.width);
  };
  constexpr int kBandRows = 32;
  // Below 64 rows there would be less than two full bands, so the frame is converted on this
  // thread. Otherwise the band count rounds up: 100 rows make 4 bands, the last covering rows 96
  // to 99.
  if (!g_FrameBands || frame.height < 2 * kBandRows) {
    rows(0, frame.height);
    return;
  }
  (*g_FrameBands)((frame.height + kBandRows - 1) / kBandRows, [&](int band) {
    rows(band * kBandRows, std::min(frame.height, (band + 1) * kBandRows));
  });
}

}  // namespace vhost
