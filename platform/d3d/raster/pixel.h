// Pixel formats of surfaces and textures, and the conversions between them and 0xAARRGGBB.
// Shared by the rasterizer's spans and DirectDraw's blits; everything here is inline so each
// loop is specialised per format at compile time.
#pragma once

#include <cstdint>
#include <cstring>

namespace vraster {

enum class PixelFormat : uint8_t {
  Rgb565,
  Rgb555,    // 16-bit storage, top bit unused
  Argb1555,
  Argb4444,
  Rgb888,    // 3 bytes: blue, green, red
  Xrgb8888,  // 0x00RRGGBB, top byte unused
  Argb8888,
  Pal8,      // index into a palette of 0x00RRGGBB (or 0xAARRGGBB) words
  Unknown,
};

constexpr int BytesPerPixel(PixelFormat f) {
  return f == PixelFormat::Pal8                                        ? 1
         : f == PixelFormat::Rgb888                                    ? 3
         : (f == PixelFormat::Xrgb8888 || f == PixelFormat::Argb8888) ? 4
                                                                       : 2;
}
constexpr bool HasAlpha(PixelFormat f) {
  return f == PixelFormat::Argb1555 || f == PixelFormat::Argb4444 || f == PixelFormat::Argb8888;
}

// The format whose masks these are (bit count 8 means palettised); Unknown otherwise.
inline PixelFormat FormatFromMasks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (bits == 8) return PixelFormat::Pal8;
  if (bits == 16) {
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0) return PixelFormat::Rgb565;
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0) return PixelFormat::Rgb555;
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0x8000) return PixelFormat::Argb1555;
    if (r == 0x0F00 && g == 0x00F0 && b == 0x000F && a == 0xF000) return PixelFormat::Argb4444;
  }
  if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return PixelFormat::Rgb888;
  if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
    return a == 0xFF000000u ? PixelFormat::Argb8888 : a == 0 ? PixelFormat::Xrgb8888
                                                              : PixelFormat::Unknown;
  return PixelFormat::Unknown;
}

struct FormatMasks {
  uint32_t bits, r, g, b, a;
};
inline FormatMasks MasksOf(PixelFormat f) {
  switch (f) {
    case PixelFormat::Rgb565: return {16, 0xF800, 0x07E0, 0x001F, 0};
    case PixelFormat::Rgb555: return {16, 0x7C00, 0x03E0, 0x001F, 0};
    case PixelFormat::Argb1555: return {16, 0x7C00, 0x03E0, 0x001F, 0x8000};
    case PixelFormat::Argb4444: return {16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    case PixelFormat::Rgb888: return {24, 0xFF0000, 0xFF00, 0xFF, 0};
    case PixelFormat::Xrgb8888: return {32, 0xFF0000, 0xFF00, 0xFF, 0};
    case PixelFormat::Argb8888: return {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    default: return {8, 0, 0, 0, 0};
  }
}

// Expansion of n-bit channels to 8 bits replicates the top bits (31 -> 255, 0 -> 0).
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return v * 17; }

// Raw pixel value at p (little-endian storage).
template <PixelFormat F>
inline uint32_t LoadRaw(const uint8_t *p) {
  if constexpr (BytesPerPixel(F) == 1) return p[0];
  else if constexpr (BytesPerPixel(F) == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (BytesPerPixel(F) == 3) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <PixelFormat F>
inline void StoreRaw(uint8_t *p, uint32_t v) {
  if constexpr (BytesPerPixel(F) == 1) p[0] = uint8_t(v);
  else if constexpr (BytesPerPixel(F) == 2) {
    uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (BytesPerPixel(F) == 3) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// Raw value -> 0xAARRGGBB; formats without alpha read alpha 255. Pal8 needs the palette.
template <PixelFormat F>
inline uint32_t RawToArgb(uint32_t v, const uint32_t *palette) {
  if constexpr (F == PixelFormat::Rgb565) {
    return 0xFF000000u | Expand5(v >> 11) << 16 | Expand6((v >> 5) & 63) << 8 | Expand5(v & 31);
  } else if constexpr (F == PixelFormat::Rgb555 || F == PixelFormat::Argb1555) {
    uint32_t a = (F == PixelFormat::Rgb555 || (v & 0x8000)) ? 0xFF000000u : 0;
    return a | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
  } else if constexpr (F == PixelFormat::Argb4444) {
    return Expand4(v >> 12) << 24 | Expand4((v >> 8) & 15) << 16 | Expand4((v >> 4) & 15) << 8 |
           Expand4(v & 15);
  } else if constexpr (F == PixelFormat::Rgb888 || F == PixelFormat::Xrgb8888) {
    return 0xFF000000u | (v & 0xFFFFFF);
  } else if constexpr (F == PixelFormat::Argb8888) {
    return v;
  } else {
    return palette ? (palette[v & 255] | 0xFF000000u) : 0xFF000000u;
  }
}

// 0xAARRGGBB -> raw value (truncating channels). Pal8 takes the nearest palette entry.
template <PixelFormat F>
inline uint32_t ArgbToRaw(uint32_t c, const uint32_t *palette) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  if constexpr (F == PixelFormat::Rgb565) {
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
  } else if constexpr (F == PixelFormat::Rgb555) {
    return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  } else if constexpr (F == PixelFormat::Argb1555) {
    return (a >= 128 ? 0x8000u : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  } else if constexpr (F == PixelFormat::Argb4444) {
    return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
  } else if constexpr (F == PixelFormat::Rgb888 || F == PixelFormat::Xrgb8888) {
    return c & 0xFFFFFF;
  } else if constexpr (F == PixelFormat::Argb8888) {
    return c;
  } else {
    if (!palette) return 0;
    uint32_t best = 0, bestD = ~0u;
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t p = palette[i];
      int dr = int((p >> 16) & 255) - int(r), dg = int((p >> 8) & 255) - int(g),
          db = int(p & 255) - int(b);
      uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
      if (d < bestD) bestD = d, best = i;
      if (d == 0) break;
    }
    return best;
  }
}

// 0xAARRGGBB -> raw value of a format known only at run time (one switch per call).
uint32_t PackArgb(PixelFormat f, uint32_t argb, const uint32_t *palette);

// Calls fn(std::integral_constant-like tag) with F as a compile-time value: the one switch
// that turns a runtime format into a template argument.
template <PixelFormat F>
struct FormatTag {
  static constexpr PixelFormat value = F;
};
template <typename Fn>
inline decltype(auto) DispatchFormat(PixelFormat f, Fn &&fn) {
  switch (f) {
    case PixelFormat::Rgb565: return fn(FormatTag<PixelFormat::Rgb565>{});
    case PixelFormat::Rgb555: return fn(FormatTag<PixelFormat::Rgb555>{});
    case PixelFormat::Argb1555: return fn(FormatTag<PixelFormat::Argb1555>{});
    case PixelFormat::Argb4444: return fn(FormatTag<PixelFormat::Argb4444>{});
    case PixelFormat::Rgb888: return fn(FormatTag<PixelFormat::Rgb888>{});
    case PixelFormat::Xrgb8888: return fn(FormatTag<PixelFormat::Xrgb8888>{});
    case PixelFormat::Argb8888: return fn(FormatTag<PixelFormat::Argb8888>{});
    default: return fn(FormatTag<PixelFormat::Pal8>{});
  }
}

}  // namespace vraster
