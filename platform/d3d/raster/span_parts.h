// The span pipeline's pieces, shared by the files that build it: the span job, the staged
// span stages (a short list of stage functions chosen once per state combination: depth test,
// texture coordinate, addressing and fetch, shading, blending, writing), the fused spans of the
// common combinations, and the walk of a triangle's rows. Private to the rasterizer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "d3d/raster/raster.h"

// The span code's small pieces, inlined into the routines that use them for speed. Sanitized
// builds leave inlining to the compiler: forced, it makes them take many minutes to compile,
// and it changes no result.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VRASTER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VRASTER_SANITIZED)
#define VRASTER_INLINE
#else
#define VRASTER_INLINE __attribute__((always_inline))
#endif

namespace vraster {

namespace {

constexpr int kSpan = 64;  // pixels per pipeline run; longer spans are cut into pieces

enum Attr { kZ, kQ, kUQ, kVQ, kR, kG, kB, kA, kSR, kSG, kSB, kF, kAttrCount };

inline uint32_t Mul8(uint32_t a, uint32_t b) {  // a * b / 255, rounded
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
inline int32_t FloorToInt(float v) {  // v within the int range
  int32_t i = int32_t(v);
  return i - (float(i) > v);
}
// Pixel index of a screen position: clamped far outside any target first.
inline int32_t PixelCeil(float v) {
  v = v < -1.0e8f ? -1.0e8f : v > 1.0e8f ? 1.0e8f : v;
  return -FloorToInt(-v);
}
inline int32_t PixelFloor(float v) {
  v = v < -1.0e8f ? -1.0e8f : v > 1.0e8f ? 1.0e8f : v;
  return FloorToInt(v);
}

// A colour channel of a pixel from its 16.16 value: the integer part, limited to 0..255.
inline uint32_t Chan(int32_t c) {
  int32_t v = c >> 16;
  return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
// A depth value of a pixel from its 16.16 value, limited to 0..65535.
inline uint32_t ZValue(int64_t z) {
  int64_t v = z >> 16;
  return uint32_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// Texel coordinates are floored with the conversion of the vector units: a value outside the
// int range, or NaN, gives INT_MIN (and one less, wrapping to INT_MAX, below INT_MIN). The
// scalar and the four-lane forms agree for every input.
#if defined(__SSE2__)
inline int32_t FloorCoord(float v) {
  int32_t i = _mm_cvttss_si32(_mm_set_ss(v));
  return int32_t(uint32_t(i) - uint32_t(float(i) > v));
}
inline __m128i FloorToIntx4(__m128 v) {
  __m128i i = _mm_cvttps_epi32(v);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), v)));
}
#else
inline int32_t FloorCoord(float v) {
  int32_t i = v >= -2147483648.0f && v < 2147483648.0f ? int32_t(v) : INT32_MIN;
  return int32_t(uint32_t(i) - uint32_t(float(i) > v));
}
#endif

}  // namespace

struct Rasterizer::SpanJob {
  int n = 0;
  int live = 0;  // pixels still alive after the stages run so far
  uint8_t *dst = nullptr;
  uint16_t *zrow = nullptr;
  // Ends of the span's row in the target and the z-buffer: a span may read (never write) up
  // to 8 pixels at a time as long as it stays below them.
  const uint8_t *dstEnd = nullptr;
  const uint16_t *zEnd = nullptr;
  // Interpolants at the span's first pixel (clamped to their ranges) and their steps per pixel,
  // the same for every span of a primitive. Pixel k of a span has start + k * step; the stages
  // limit each pixel's value to its range (Chan, ZValue).
  int64_t z = 0, dz = 0;  // 16.16 of 0..65535
  float q = 0, dq = 0, uq = 0, duq = 0, vq = 0, dvq = 0;
  int32_t c[8] = {}, dc[8] = {};  // r, g, b, a, sr, sg, sb, fog: 16.16 of 0..255
#if defined(__SSE2__)
  // k * dc and k * dz for the pixels k = 0..7 of an eight-pixel piece, and eight times the
  // steps (SetSteps).
  __m128i dcLane[8][2], dc8[8], dzLane[2], dz8;
  // The texel steps broadcast (SetSteps), and the texture's scales, coordinate masks
  // (size - 1), row multiplier and colour key broadcast (PrepareJob).
  __m128 dq4, duq4, dvq4, su4, sv4;
  __m128i um4, vm4, row4, key16;
#endif
  // Texture and state constants.
  const uint8_t *tex = nullptr;
  int texPitch = 0, texW = 1, texH = 1;
  const uint32_t *texPalette = nullptr;
  float texScaleU = 256.0f, texScaleV = 256.0f;  // texW * 256, texH * 256 (PrepareJob)
  // Texel rows of a 5-6-5 texture addressed by a 16-bit multiply-add: (texPitch / 2) << 16 | 1,
  // usable when texFits16 (even pitch, sizes and row length below 32768 texels).
  int32_t texRowMul = 1;
  bool texFits16 = false;
  uint32_t colorKey = 0, border = 0, fogColor = 0;
  bool keyOn = false, fogOn = false;  // the fused spans' colour key and fog switches
  // Per-pixel working arrays.
  uint8_t mask[kSpan];
  uint16_t zval[kSpan];
  int32_t tu[kSpan], tv[kSpan];
  int32_t u0[kSpan], u1[kSpan], v0[kSpan], v1[kSpan];
  uint32_t texel[kSpan], color[kSpan], dest[kSpan];
};

namespace {

typedef Rasterizer::SpanJob Job;

// ---- depth --------------------------------------------------------------------------------

template <Compare C>
inline bool ZPass(uint32_t incoming, uint32_t stored) {
  if constexpr (C == Compare::Never) return false;
  else if constexpr (C == Compare::Less) return incoming < stored;
  else if constexpr (C == Compare::Equal) return incoming == stored;
  else if constexpr (C == Compare::LessEqual) return incoming <= stored;
  else if constexpr (C == Compare::Greater) return incoming > stored;
  else if constexpr (C == Compare::NotEqual) return incoming != stored;
  else if constexpr (C == Compare::GreaterEqual) return incoming >= stored;
  else return true;
}

template <Compare C>
void StageZTest(Job &j) {
  int64_t z = j.z;
  int live = 0;
  for (int i = 0; i < j.n; ++i, z += j.dz) {
    uint32_t v = ZValue(z);
    j.zval[i] = uint16_t(v);
    bool pass = ZPass<C>(v, j.zrow[i]);
    j.mask[i] = pass;
    live += pass;
  }
  j.live = live;
}

inline void StageMaskAll(Job &j) {
  std::memset(j.mask, 1, size_t(j.n));
  j.live = j.n;
}

inline void StageZWrite(Job &j) {
  for (int i = 0; i < j.n; ++i)
    if (j.mask[i]) j.zrow[i] = j.zval[i];
}

// ---- texture coordinates and addressing ---------------------------------------------------

// Texel coordinates (24.8, scaled by the texture size, minus `bias`) of each pixel: u/w, v/w
// and 1/w at the pixel, then the division, exactly at every pixel.
#if defined(__SSE2__)
// The coordinates of the four pixels kk (offsets from the span's first pixel).
struct TexelStep {
  __m128 q, dq, uq, duq, vq, dvq, su, sv, bias;
  // q, uq and vq: the span's first pixel's, broadcast.
  TexelStep(const Rasterizer::SpanJob &j, __m128 q0, __m128 uq0, __m128 vq0, float b)
      : q(q0), dq(j.dq4), uq(uq0), duq(j.duq4), vq(vq0), dvq(j.dvq4), su(j.su4), sv(j.sv4), bias(_mm_set1_ps(b)) {}
  TexelStep(const Rasterizer::SpanJob &j, float b)
      : TexelStep(j, _mm_set1_ps(j.q), _mm_set1_ps(j.uq), _mm_set1_ps(j.vq), b) {}
  // Unbiased: the bias is 0 (x - 0 is x for every x, so leaving it out changes nothing).
  template <bool Unbiased = false>
  VRASTER_INLINE void At(__m128 kk, __m128i *x, __m128i *y) const {
    const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(q, _mm_mul_ps(dq, kk)));
    __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(uq, _mm_mul_ps(duq, kk)), w), su);
    __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(vq, _mm_mul_ps(dvq, kk)), w), sv);
    if constexpr (!Unbiased) u = _mm_sub_ps(u, bias), v = _mm_sub_ps(v, bias);
    *x = FloorToIntx4(u);
    *y = FloorToIntx4(v);
  }
};
#endif
inline void TexCoords(const Job &j, float bias, int32_t *__restrict tu, int32_t *__restrict tv) {
#if defined(__SSE2__)
  // Four pixels at a time; the arrays hold kSpan entries, so the last group may run past n.
  const TexelStep step(j, bias);
  for (int i = 0; i < j.n; i += 4) {
    __m128i x, y;
    step.At(_mm_add_ps(_mm_setr_ps(0, 1, 2, 3), _mm_set1_ps(float(i))), &x, &y);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(tu + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(tv + i), y);
  }
#else
  const float su = j.texScaleU, sv = j.texScaleV;
  for (int i = 0; i < j.n; ++i) {
    const float k = float(i), w = 1.0f / (j.q + j.dq * k);
    tu[i] = FloorCoord((j.uq + j.duq * k) * w * su - bias);
    tv[i] = FloorCoord((j.vq + j.dvq * k) * w * sv - bias);
  }
#endif
}

template <bool Bilinear>
void StageTexCoord(Job &j) {
  TexCoords(j, Bilinear ? 128.0f : 0.0f, j.tu, j.tv);
}

enum class AddrMode { Wrap, WrapPow2, Mirror, Clamp, Border };

template <AddrMode M>
inline int32_t AddressOne(int32_t x, int32_t size) {
  if constexpr (M == AddrMode::WrapPow2) return x & (size - 1);
  else if constexpr (M == AddrMode::Wrap) {
    int32_t m = x % size;
    return m < 0 ? m + size : m;
  } else if constexpr (M == AddrMode::Mirror) {
    int32_t period = size * 2;
    int32_t m = x % period;
    if (m < 0) m += period;
    return m < size ? m : period - 1 - m;
  } else if constexpr (M == AddrMode::Clamp) {
    return x < 0 ? 0 : x >= size ? size - 1 : x;
  } else {
    return (x < 0 || x >= size) ? -1 : x;
  }
}

// Texel coordinates (24.8) -> texel indices; bilinear keeps the fraction in the low byte of
// the coordinate array.
template <AddrMode M, bool Bilinear, bool V>
void StageAddress(Job &j) {
  int32_t *t = V ? j.tv : j.tu;
  int32_t *o0 = V ? j.v0 : j.u0;
  int32_t *o1 = V ? j.v1 : j.u1;
  const int32_t size = V ? j.texH : j.texW;
  for (int i = 0; i < j.n; ++i) {
    int32_t x = t[i] >> 8;
    o0[i] = AddressOne<M>(x, size);
    if constexpr (Bilinear) o1[i] = AddressOne<M>(x + 1, size);
  }
}

// The bilinear mix of texels t (top left, top right, bottom left, bottom right) at fractions
// fu, fv (0..255 of a texel), per channel with weights out of 65536, rounded.
inline uint32_t BilinearMix(const uint32_t t[4], uint32_t fu, uint32_t fv) {
  const uint32_t w[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t acc = 32768;
    for (int k = 0; k < 4; ++k) acc += ((t[k] >> s) & 255) * w[k];
    out |= (acc >> 16) << s;
  }
  return out;
}

// The texel a colour key is tested on under bilinear filtering: the nearest of the four.
inline int NearestOfFour(uint32_t fu, uint32_t fv) { return (fu >= 128 ? 1 : 0) | (fv >= 128 ? 2 : 0); }

template <PixelFormat F, bool Bilinear, bool ColorKey>
void StageFetch(Job &j) {
  constexpr int bpp = BytesPerPixel(F);
  int live = 0;
  for (int i = 0; i < j.n; ++i) {
    if (!j.mask[i]) continue;
    if constexpr (!Bilinear) {
      int32_t x = j.u0[i], y = j.v0[i];
      if ((x | y) < 0) {
        j.texel[i] = j.border;
      } else {
        uint32_t raw = LoadRaw<F>(j.tex + y * j.texPitch + x * bpp);
        if (ColorKey && raw == j.colorKey) {
          j.mask[i] = 0;
          continue;
        }
        j.texel[i] = RawToArgb<F>(raw, j.texPalette);
      }
    } else {
      uint32_t fu = uint32_t(j.tu[i]) & 255, fv = uint32_t(j.tv[i]) & 255;
      int32_t xs[2] = {j.u0[i], j.u1[i]}, ys[2] = {j.v0[i], j.v1[i]};
      uint32_t t[4];
      uint32_t raws[4];
      for (int k = 0; k < 4; ++k) {
        int32_t x = xs[k & 1], y = ys[k >> 1];
        if ((x | y) < 0) {
          t[k] = j.border;
          raws[k] = ~j.colorKey;
        } else {
          raws[k] = LoadRaw<F>(j.tex + y * j.texPitch + x * bpp);
          t[k] = RawToArgb<F>(raws[k], j.texPalette);
        }
      }
      if constexpr (ColorKey) {
        if (raws[NearestOfFour(fu, fv)] == j.colorKey) {
          j.mask[i] = 0;
          continue;
        }
      }
      j.texel[i] = BilinearMix(t, fu, fv);
    }
    ++live;
  }
  j.live = live;
}

// ---- shading ------------------------------------------------------------------------------

enum class Shade { Vertex, Decal, ModulateTexAlpha, ModulateVertexAlpha, DecalAlpha, ModulateAlpha, Add };

// Texture stage of one pixel: vertex colour (r, g, b, a) with texel t.
template <Shade S>
inline void Combine(uint32_t &r, uint32_t &g, uint32_t &b, uint32_t &a, uint32_t t) {
  if constexpr (S != Shade::Vertex) {
    uint32_t ta = t >> 24, tr = (t >> 16) & 255, tg = (t >> 8) & 255, tb = t & 255;
    if constexpr (S == Shade::Decal) {
      r = tr, g = tg, b = tb, a = ta;
    } else if constexpr (S == Shade::ModulateTexAlpha || S == Shade::ModulateVertexAlpha ||
                         S == Shade::ModulateAlpha) {
      r = Mul8(r, tr), g = Mul8(g, tg), b = Mul8(b, tb);
      if constexpr (S == Shade::ModulateTexAlpha) a = ta;
      else if constexpr (S == Shade::ModulateAlpha) a = Mul8(a, ta);
    } else if constexpr (S == Shade::DecalAlpha) {
      r = Mul8(r, 255 - ta) + Mul8(tr, ta);
      g = Mul8(g, 255 - ta) + Mul8(tg, ta);
      b = Mul8(b, 255 - ta) + Mul8(tb, ta);
    } else {  // Add
      r = std::min(255u, r + tr), g = std::min(255u, g + tg), b = std::min(255u, b + tb);
    }
  }
}

inline void AddSpecular(uint32_t &r, uint32_t &g, uint32_t &b, const int32_t *c) {
  r = std::min(255u, r + Chan(c[4]));
  g = std::min(255u, g + Chan(c[5]));
  b = std::min(255u, b + Chan(c[6]));
}

// Fog of one pixel: colour towards the fog colour by 255 - f.
inline void ApplyFog(uint32_t &r, uint32_t &g, uint32_t &b, uint32_t f, uint32_t fogColor) {
  const uint32_t fr = (fogColor >> 16) & 255, fg = (fogColor >> 8) & 255, fb = fogColor & 255;
  r = Mul8(r, f) + Mul8(fr, 255 - f);
  g = Mul8(g, f) + Mul8(fg, 255 - f);
  b = Mul8(b, f) + Mul8(fb, 255 - f);
}

template <Shade S, bool Specular, bool FogOn>
void StageShade(Job &j) {
  // Only the channels this combination reads are stepped.
  constexpr int kChannels = FogOn ? 8 : Specular ? 7 : 4;
  int32_t c[8], dc[8];
  for (int k = 0; k < 8; ++k) c[k] = j.c[k], dc[k] = j.dc[k];
  for (int i = 0; i < j.n; ++i) {
    uint32_t r = Chan(c[0]), g = Chan(c[1]), b = Chan(c[2]), a = Chan(c[3]);
    Combine<S>(r, g, b, a, j.texel[i]);
    if constexpr (Specular) AddSpecular(r, g, b, c);
    if constexpr (FogOn) ApplyFog(r, g, b, Chan(c[7]), j.fogColor);
    j.color[i] = a << 24 | r << 16 | g << 8 | b;
    for (int k = 0; k < kChannels; ++k) c[k] += dc[k];
  }
}

// ---- blending and writing -----------------------------------------------------------------

template <PixelFormat F>
void StageReadDest(Job &j) {
  constexpr int bpp = BytesPerPixel(F);
  for (int i = 0; i < j.n; ++i)
    if (j.mask[i]) j.dest[i] = RawToArgb<F>(LoadRaw<F>(j.dst + i * bpp), nullptr);
}

// Factor for channel value pair (s, d) with source alpha sa and destination alpha da.
template <Blend B, bool Alpha>
inline uint32_t Factor(uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
  if constexpr (B == Blend::Zero) return 0;
  else if constexpr (B == Blend::One) return 255;
  else if constexpr (B == Blend::SrcColor) return s;
  else if constexpr (B == Blend::InvSrcColor) return 255 - s;
  else if constexpr (B == Blend::SrcAlpha) return sa;
  else if constexpr (B == Blend::InvSrcAlpha) return 255 - sa;
  else if constexpr (B == Blend::DestAlpha) return da;
  else if constexpr (B == Blend::InvDestAlpha) return 255 - da;
  else if constexpr (B == Blend::DestColor) return d;
  else if constexpr (B == Blend::InvDestColor) return 255 - d;
  else return Alpha ? 255 : std::min(sa, 255 - da);  // SrcAlphaSat
}

template <Blend S, Blend D>
void StageBlend(Job &j) {
  for (int i = 0; i < j.n; ++i) {
    if (!j.mask[i]) continue;
    uint32_t s = j.color[i], d = j.dest[i];
    uint32_t sa = s >> 24, da = d >> 24, out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t sc = (s >> sh) & 255, dcv = (d >> sh) & 255;
      uint32_t v;
      if (sh == 24)
        v = Mul8(sc, Factor<S, true>(sc, dcv, sa, da)) + Mul8(dcv, Factor<D, true>(sc, dcv, sa, da));
      else
        v = Mul8(sc, Factor<S, false>(sc, dcv, sa, da)) + Mul8(dcv, Factor<D, false>(sc, dcv, sa, da));
      out |= std::min(v, 255u) << sh;
    }
    j.color[i] = out;
  }
}

template <PixelFormat F>
void StageWrite(Job &j) {
  constexpr int bpp = BytesPerPixel(F);
  for (int i = 0; i < j.n; ++i)
    if (j.mask[i]) StoreRaw<F>(j.dst + i * bpp, ArgbToRaw<F>(j.color[i], nullptr));
}

// ---- fused spans for the common combinations ------------------------------------------------
// Depth test LessEqual (or none), nearest texel with wrapped power-of-two addressing (or no
// texture), DECAL/COPY or MODULATE, optional specular, no fog, no colour key; then writing with
// no blending or SRCALPHA/INVSRCALPHA. Same results as the staged pipeline.

// Where a fused front span puts its pixels: into the job's arrays for StageFastBack, or, for
// opaque drawing into 5-6-5 or 0x00RRGGBB targets, straight into the target (with or without
// the z write). kDirect*Blend*: the same with SRCALPHA/INVSRCALPHA blending.
}  // namespace

enum FastOut {
  kToArrays,
  kDirect565, kDirect565ZWrite, kDirect565Blend, kDirect565BlendZWrite,
  kDirect8888, kDirect8888ZWrite, kDirect8888Blend, kDirect8888BlendZWrite,
};
constexpr bool DirectZWrite(FastOut o) {
  return o == kDirect565ZWrite || o == kDirect565BlendZWrite || o == kDirect8888ZWrite || o == kDirect8888BlendZWrite;
}
constexpr bool DirectBlend(FastOut o) {
  return o == kDirect565Blend || o == kDirect565BlendZWrite || o == kDirect8888Blend || o == kDirect8888BlendZWrite;
}
// The target format a direct span writes (Unknown for kToArrays).
constexpr PixelFormat DirectFormat(FastOut o) {
  return o == kToArrays ? PixelFormat::Unknown : o >= kDirect8888 ? PixelFormat::Xrgb8888 : PixelFormat::Rgb565;
}

namespace {

#if defined(__SSE2__)
// Spans into 5-6-5 targets from 5-6-5 textures (or untextured), four or eight pixels at a time
// with SSE2, x86-64's baseline. Every lane does the scalar loop's integer and float operations in the
// same order, so the pixels and depths are the same; lanes past the span's end are computed and
// dropped. Texel rows are addressed by a 16-bit multiply-add, which needs sizes and the row
// length below 32768 texels (texFits16).

// The depth lanes hold 32 bits: the span's depths must stay within 0..2^32 (they leave it only
// where a primitive's plane runs past the near or far limit; the scalar loop takes those).
inline bool Span565DepthInRange(int64_t z, int64_t dz, int n) {
  const int64_t last = z + int64_t(n - 1) * dz;
  return last >= 0 && last <= int64_t(0xFFFFFFFF);
}

// A span as the vector spans see it: where it is, and its start values (the primitive's steps
// stay in the job).
struct Span565 {
  int n;
  uint8_t *dst;
  uint16_t *zrow;
  const uint8_t *dstEnd;
  const uint16_t *zEnd;
  int64_t z;
  __m128i c[2];      // r, g, b, a and sr, sg, sb, fog (16.16)
  __m128 q, uq, vq;  // broadcast
  bool key;          // the colour key applies (FusedKey)
};
// Channel k of the start values in every lane.
template <int K>
inline __m128i ChannelStart(const Span565 &s) {
  return _mm_shuffle_epi32(s.c[K >> 2], (K & 3) * 0x55);
}
template <int K>
using Ch = std::integral_constant<int, K>;

// Copies m < 8 16-bit values.
VRASTER_INLINE inline void CopyShort(uint8_t *d, const uint8_t *s, int m) {
  if (m & 4) std::memcpy(d, s, 8), d += 8, s += 8;
  if (m & 2) std::memcpy(d, s, 4), d += 4, s += 4;
  if (m & 1) std::memcpy(d, s, 2);
}
// Stores lanes 0..m-1 (0 < m < 8) of eight 16-bit lanes with two overlapping stores.
VRASTER_INLINE inline void StoreShort(uint8_t *d, __m128i v, int m) {
  alignas(16) uint16_t b[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(b), v);
  if (m >= 4) {
    std::memcpy(d, b, 8);
    std::memcpy(d + (m - 4) * 2, b + (m - 4), 8);
  } else if (m >= 2) {
    std::memcpy(d, b, 4);
    std::memcpy(d + (m - 2) * 2, b + (m - 2), 4);
  } else {
    std::memcpy(d, b, 2);
  }
}
// Eight 16-bit lanes at p: read whole where the memory allows, else the m < 8 values there.
VRASTER_INLINE inline __m128i LoadPiece(const uint8_t *p, int m, bool wide) {
  if (m == 8 || wide) return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  alignas(16) uint16_t b[8] = {};
  CopyShort(reinterpret_cast<uint8_t *>(b), p, m);
  return _mm_load_si128(reinterpret_cast<const __m128i *>(b));
}

// Mul8 on eight 16-bit lanes of 0..255.
VRASTER_INLINE inline __m128i Mul8x8(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// Chan of two four-lane 16.16 vectors, as eight 16-bit lanes.
VRASTER_INLINE inline __m128i Chan16x8(__m128i c0, __m128i c1) {
  const __m128i v = _mm_packs_epi32(_mm_srai_epi32(c0, 16), _mm_srai_epi32(c1, 16));
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// 5-6-5 channels (Expand5 / Expand6) of eight raw values. A field v at the top of a 16-bit
// lane times 0x0108 (5 bits) or at bit 5 times 0x2080 (6 bits), high half, is v * 8.25 or
// v * 4.0625 rounded down: (v << 3) | (v >> 2) and (v << 2) | (v >> 4).
// Channel C (0 red, 1 green, 2 blue).
template <int C>
VRASTER_INLINE inline __m128i Channel565x8(__m128i t) {
  if constexpr (C == 0) return _mm_mulhi_epu16(_mm_and_si128(t, _mm_set1_epi16(int16_t(0xF800))), _mm_set1_epi16(0x0108));
  else if constexpr (C == 1) return _mm_mulhi_epu16(_mm_and_si128(t, _mm_set1_epi16(0x07E0)), _mm_set1_epi16(0x2080));
  else return _mm_mulhi_epu16(_mm_slli_epi16(t, 11), _mm_set1_epi16(0x0108));
}
VRASTER_INLINE inline void Expand565x8(__m128i t, __m128i *r, __m128i *g, __m128i *b) {
  *r = Channel565x8<0>(t), *g = Channel565x8<1>(t), *b = Channel565x8<2>(t);
}

// k * d in lanes k = 0..3 and 4..7.
inline void LaneSteps(__m128i d, __m128i out[2]) {
  const __m128i rest = _mm_setr_epi32(0, -1, -1, -1);
  out[0] = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(d, rest), _mm_slli_si128(d, 8)), _mm_slli_si128(d, 12));
  out[1] = _mm_add_epi32(out[0], _mm_slli_epi32(d, 2));
}
// The same for the four channels of d at once (lanes[c] for channel c), with eight times each
// step in d8[c].
inline void LaneSteps4(__m128i d, __m128i (*lanes)[2], __m128i *d8) {
  const __m128i zero = _mm_setzero_si128(), d2 = _mm_add_epi32(d, d), d3 = _mm_add_epi32(d2, d);
  const __m128i t0 = _mm_unpacklo_epi32(zero, d), t1 = _mm_unpacklo_epi32(d2, d3);
  const __m128i t2 = _mm_unpackhi_epi32(zero, d), t3 = _mm_unpackhi_epi32(d2, d3);
  const __m128i d4 = _mm_slli_epi32(d, 2), e8 = _mm_slli_epi32(d, 3);
  lanes[0][0] = _mm_unpacklo_epi64(t0, t1), lanes[1][0] = _mm_unpackhi_epi64(t0, t1);
  lanes[2][0] = _mm_unpacklo_epi64(t2, t3), lanes[3][0] = _mm_unpackhi_epi64(t2, t3);
  lanes[0][1] = _mm_add_epi32(lanes[0][0], _mm_shuffle_epi32(d4, 0x00));
  lanes[1][1] = _mm_add_epi32(lanes[1][0], _mm_shuffle_epi32(d4, 0x55));
  lanes[2][1] = _mm_add_epi32(lanes[2][0], _mm_shuffle_epi32(d4, 0xAA));
  lanes[3][1] = _mm_add_epi32(lanes[3][0], _mm_shuffle_epi32(d4, 0xFF));
  d8[0] = _mm_shuffle_epi32(e8, 0x00), d8[1] = _mm_shuffle_epi32(e8, 0x55);
  d8[2] = _mm_shuffle_epi32(e8, 0xAA), d8[3] = _mm_shuffle_epi32(e8, 0xFF);
}

// t with the 5-6-5 texels of numbers ix[0..3] in lanes H..H+3.
template <int H>
VRASTER_INLINE inline __m128i InsertTexels(__m128i t, const uint8_t *tex, const int32_t ix[4]) {
  t = _mm_insert_epi16(t, int(LoadRaw<PixelFormat::Rgb565>(tex + std::ptrdiff_t(ix[0]) * 2)), H);
  t = _mm_insert_epi16(t, int(LoadRaw<PixelFormat::Rgb565>(tex + std::ptrdiff_t(ix[1]) * 2)), H + 1);
  t = _mm_insert_epi16(t, int(LoadRaw<PixelFormat::Rgb565>(tex + std::ptrdiff_t(ix[2]) * 2)), H + 2);
  return _mm_insert_epi16(t, int(LoadRaw<PixelFormat::Rgb565>(tex + std::ptrdiff_t(ix[3]) * 2)), H + 3);
}
// Four 32-bit values at tex + 2 * ix[k] (two neighbouring texels each).
VRASTER_INLINE inline __m128i LoadPairs(const uint8_t *tex, const int32_t ix[4]) {
  auto one = [tex](int32_t i) {
    uint32_t v;
    std::memcpy(&v, tex + std::ptrdiff_t(i) * 2, 4);
    return _mm_cvtsi32_si128(int(v));
  };
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(one(ix[0]), one(ix[1])), _mm_unpacklo_epi32(one(ix[2]), one(ix[3])));
}
// The first (low) and second texels of four pairs as the low and high halves of one vector.
VRASTER_INLINE inline __m128i SplitPairs(__m128i p) {
  p = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xD8), 0xD8);
  return _mm_shuffle_epi32(p, 0xD8);
}

// The 5-6-5 texels of a span's pixels kk (four offsets from its first pixel), wrapped to the
// power-of-two texture, into lanes H..H+3 of t.
template <int H>
VRASTER_INLINE inline __m128i FetchTexels565(const Job &j, const TexelStep &step, __m128 kk, __m128i t) {
  __m128i x, y;
  step.At<true>(kk, &x, &y);
  x = _mm_and_si128(_mm_srai_epi32(x, 8), j.um4);
  y = _mm_and_si128(_mm_srai_epi32(y, 8), j.vm4);
  alignas(16) int32_t ix[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(ix), _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)), j.row4));
  return InsertTexels<H>(t, j.tex, ix);
}

// The four 5-6-5 texels around each of the pixels kk (four offsets), for bilinear filtering
// (the step's coordinates are less half a texel): into lanes H..H+3 of raw[0..3] (top left, top
// right, bottom left, bottom right), with the fractions as 32-bit lanes in *fu and *fv.
template <int H>
VRASTER_INLINE inline void FetchQuads565(const Job &j, const TexelStep &step, __m128 kk, __m128i raw[4], __m128i *fu, __m128i *fv) {
  __m128i x, y;
  step.At(kk, &x, &y);
  const __m128i low = _mm_set1_epi32(255), one = _mm_set1_epi32(1);
  const __m128i um = j.um4, vm = j.vm4, row = j.row4;
  *fu = _mm_and_si128(x, low), *fv = _mm_and_si128(y, low);
  x = _mm_srai_epi32(x, 8), y = _mm_srai_epi32(y, 8);
  const __m128i x0 = _mm_and_si128(x, um), ym = _mm_and_si128(y, vm), y0 = _mm_slli_epi32(ym, 16);
  const uint8_t *tex = j.tex;
  alignas(16) int32_t ix[4][4];
  _mm_store_si128(reinterpret_cast<__m128i *>(ix[0]), _mm_madd_epi16(_mm_or_si128(x0, y0), row));
  if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(x0, um), _mm_cmpeq_epi32(ym, vm))) == 0) {
    // No texel on the last column or row: each row's two texels are neighbours in memory, and
    // the second row follows the first.
    const __m128i top = SplitPairs(LoadPairs(tex, ix[0])), bottom = SplitPairs(LoadPairs(tex + j.texPitch, ix[0]));
    if constexpr (H == 0) {
      raw[0] = top, raw[1] = _mm_unpackhi_epi64(top, top);
      raw[2] = bottom, raw[3] = _mm_unpackhi_epi64(bottom, bottom);
    } else {
      auto high = [](__m128i low, __m128i high) {  // low's low half, high's high half
        return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(high), _mm_castsi128_pd(low)));
      };
      raw[0] = _mm_unpacklo_epi64(raw[0], top), raw[1] = high(raw[1], top);
      raw[2] = _mm_unpacklo_epi64(raw[2], bottom), raw[3] = high(raw[3], bottom);
    }
    return;
  }
  const __m128i x1 = _mm_and_si128(_mm_add_epi32(x, one), um);
  const __m128i y1 = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(y, one), vm), 16);
  _mm_store_si128(reinterpret_cast<__m128i *>(ix[1]), _mm_madd_epi16(_mm_or_si128(x1, y0), row));
  _mm_store_si128(reinterpret_cast<__m128i *>(ix[2]), _mm_madd_epi16(_mm_or_si128(x0, y1), row));
  _mm_store_si128(reinterpret_cast<__m128i *>(ix[3]), _mm_madd_epi16(_mm_or_si128(x1, y1), row));
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) raw[q] = InsertTexels<H>(raw[q], tex, ix[q]);
}

// iw * c0 + w * c1 on eight 16-bit lanes whose true values stay below 65536.
VRASTER_INLINE inline __m128i Lerp16x8(__m128i c0, __m128i c1, __m128i w, __m128i iw) {
  return _mm_add_epi16(_mm_mullo_epi16(c0, iw), _mm_mullo_epi16(c1, w));
}
// BilinearMix of one channel on eight 16-bit lanes, from h0, h1, the rows' mixes (below 65536):
// (256 - fv) h0 + fv h1 = 256 A + B where A mixes their high bytes and B their low bytes, and
// (256 A + B + 32768) >> 16 is (A + (B >> 8) + 128) >> 8: every step fits 16 bits.
VRASTER_INLINE inline __m128i MixRows16x8(__m128i h0, __m128i h1, __m128i fv, __m128i ifv) {
  const __m128i low = _mm_set1_epi16(255);
  const __m128i a = Lerp16x8(_mm_srli_epi16(h0, 8), _mm_srli_epi16(h1, 8), fv, ifv);
  const __m128i b = Lerp16x8(_mm_and_si128(h0, low), _mm_and_si128(h1, low), fv, ifv);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, _mm_srli_epi16(b, 8)), _mm_set1_epi16(128)), 8);
}
VRASTER_INLINE inline __m128i BilinearMix16x8(__m128i c0, __m128i c1, __m128i c2, __m128i c3, __m128i fu, __m128i ifu,
                                                             __m128i fv, __m128i ifv) {
  return MixRows16x8(Lerp16x8(c0, c1, fu, ifu), Lerp16x8(c2, c3, fu, ifu), fv, ifv);
}
// The row mixes of four pixels from a row's texels t (left ones in the low half, right ones in
// the high half) with the weights w (256 - fu low, fu high): red and green in the halves of *rg,
// blue in both halves of *b.
VRASTER_INLINE inline void MixRow565x4(__m128i t, __m128i w, __m128i *rg, __m128i *b) {
  const __m128i pr = _mm_mullo_epi16(Channel565x8<0>(t), w), pg = _mm_mullo_epi16(Channel565x8<1>(t), w);
  const __m128i pb = _mm_mullo_epi16(Channel565x8<2>(t), w);
  *rg = _mm_add_epi16(_mm_unpacklo_epi64(pr, pg), _mm_unpackhi_epi64(pr, pg));
  *b = _mm_add_epi16(pb, _mm_shuffle_epi32(pb, 0x4E));
}

// BilinearMix16x8 of channel C of the four raw 5-6-5 texels.
template <int C>
VRASTER_INLINE inline __m128i BilinearChannel(const __m128i raw[4], __m128i fu, __m128i ifu, __m128i fv,
                                                              __m128i ifv) {
  return BilinearMix16x8(Channel565x8<C>(raw[0]), Channel565x8<C>(raw[1]), Channel565x8<C>(raw[2]),
                         Channel565x8<C>(raw[3]), fu, ifu, fv, ifv);
}

// Whether a texel can be the colour key (a key wider than a 5-6-5 texel never matches one).
template <PixelFormat TexF>
inline bool FusedKey(const Job &j) {
  return j.keyOn && (TexF != PixelFormat::Rgb565 || j.colorKey <= 0xFFFF);
}

// Channel C (0 red, 1 green, 2 blue) of eight 0x..RRGGBB values (four in t0, four in t1) as
// 16-bit lanes.
template <int C>
VRASTER_INLINE inline __m128i Channel8888x8(__m128i t0, __m128i t1) {
  constexpr int kShift = 16 - 8 * C;
  const __m128i low = _mm_set1_epi32(255);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, kShift), low), _mm_and_si128(_mm_srli_epi32(t1, kShift), low));
}
// The four 32-bit texels at columns x, rows y (wrapped) of a texture whose rows are addressed by
// the 16-bit multiply-add (2x fits: the width is at most 16384, VectorFits).
VRASTER_INLINE inline __m128i Gather8888(const Job &j, __m128i x, __m128i y) {
  alignas(16) int32_t ix[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(ix),
                  _mm_madd_epi16(_mm_or_si128(_mm_slli_epi32(x, 1), _mm_slli_epi32(y, 16)), j.row4));
  auto one = [&j](int32_t i) { return _mm_cvtsi32_si128(int(LoadRaw<PixelFormat::Xrgb8888>(j.tex + std::ptrdiff_t(i) * 2))); };
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(one(ix[0]), one(ix[1])), _mm_unpacklo_epi32(one(ix[2]), one(ix[3])));
}
// Four lanes of a or b as sel picks (all ones: b).
VRASTER_INLINE inline __m128i Pick(__m128i sel, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(sel, b), _mm_andnot_si128(sel, a));
}

// Texels565x8 for 0x00RRGGBB textures (the raw 32-bit value is what a colour key is tested on).
template <bool Bilinear>
VRASTER_INLINE inline void Texels8888x8(const Job &j, const TexelStep &step, __m128 k0, bool second, bool key,
                                        __m128i *mask, __m128i *r, __m128i *g, __m128i *b) {
  const __m128 kk[2] = {k0, _mm_add_ps(k0, _mm_set1_ps(4.0f))};
  const __m128i key32 = _mm_set1_epi32(int32_t(j.colorKey));
  __m128i hit[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  if constexpr (!Bilinear) {
    __m128i t[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (int h = 0; h < (second ? 2 : 1); ++h) {
      __m128i x, y;
      step.At<true>(kk[h], &x, &y);
      t[h] = Gather8888(j, _mm_and_si128(_mm_srai_epi32(x, 8), j.um4), _mm_and_si128(_mm_srai_epi32(y, 8), j.vm4));
      if (key) hit[h] = _mm_cmpeq_epi32(t[h], key32);
    }
    *r = Channel8888x8<0>(t[0], t[1]), *g = Channel8888x8<1>(t[0], t[1]), *b = Channel8888x8<2>(t[0], t[1]);
  } else {
    // raw[q][h]: texel q (top left, top right, bottom left, bottom right) of the pixels of half h.
    __m128i raw[4][2], fu32[2], fv32[2];
    for (auto &q : raw) q[0] = q[1] = _mm_setzero_si128();
    fu32[1] = fv32[1] = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi32(255), one = _mm_set1_epi32(1), half = _mm_set1_epi32(127);
    for (int h = 0; h < (second ? 2 : 1); ++h) {
      __m128i x, y;
      step.At(kk[h], &x, &y);
      fu32[h] = _mm_and_si128(x, low), fv32[h] = _mm_and_si128(y, low);
      x = _mm_srai_epi32(x, 8), y = _mm_srai_epi32(y, 8);
      const __m128i x0 = _mm_and_si128(x, j.um4), x1 = _mm_and_si128(_mm_add_epi32(x, one), j.um4);
      const __m128i y0 = _mm_and_si128(y, j.vm4), y1 = _mm_and_si128(_mm_add_epi32(y, one), j.vm4);
      raw[0][h] = Gather8888(j, x0, y0), raw[1][h] = Gather8888(j, x1, y0);
      raw[2][h] = Gather8888(j, x0, y1), raw[3][h] = Gather8888(j, x1, y1);
      if (key) {
        const __m128i right = _mm_cmpgt_epi32(fu32[h], half), lower = _mm_cmpgt_epi32(fv32[h], half);
        const __m128i nearest = Pick(lower, Pick(right, raw[0][h], raw[1][h]), Pick(right, raw[2][h], raw[3][h]));
        hit[h] = _mm_cmpeq_epi32(nearest, key32);
      }
    }
    const __m128i fu = _mm_packs_epi32(fu32[0], fu32[1]), fv = _mm_packs_epi32(fv32[0], fv32[1]);
    const __m128i full = _mm_set1_epi16(256), ifu = _mm_sub_epi16(full, fu), ifv = _mm_sub_epi16(full, fv);
    auto channel = [&](auto kc) {
      constexpr int c = decltype(kc)::value;
      return BilinearMix16x8(Channel8888x8<c>(raw[0][0], raw[0][1]), Channel8888x8<c>(raw[1][0], raw[1][1]),
                             Channel8888x8<c>(raw[2][0], raw[2][1]), Channel8888x8<c>(raw[3][0], raw[3][1]), fu, ifu,
                             fv, ifv);
    };
    *r = channel(Ch<0>{}), *g = channel(Ch<1>{}), *b = channel(Ch<2>{});
  }
  if (key) *mask = _mm_andnot_si128(_mm_packs_epi32(hit[0], hit[1]), *mask);
}

// Eight 32-bit pixels at p (four in out[0], four in out[1]): read whole where the memory
// allows, else the m < 8 pixels there.
VRASTER_INLINE inline void LoadPiece8888(const uint8_t *p, int m, bool wide, __m128i out[2]) {
  if (m == 8 || wide) {
    out[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    out[1] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    return;
  }
  alignas(16) uint32_t b[8] = {};
  std::memcpy(b, p, size_t(m) * 4);
  out[0] = _mm_load_si128(reinterpret_cast<const __m128i *>(b));
  out[1] = _mm_load_si128(reinterpret_cast<const __m128i *>(b + 4));
}
// Stores the first m pixels of eight (four in v0, four in v1).
VRASTER_INLINE inline void StorePiece8888(uint8_t *p, __m128i v0, __m128i v1, int m) {
  if (m == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16), v1);
    return;
  }
  alignas(16) uint32_t b[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(b), v0);
  _mm_store_si128(reinterpret_cast<__m128i *>(b + 4), v1);
  std::memcpy(p, b, size_t(m) * 4);
}

// The nearest of each pixel's four texels raw (the one a colour key is tested on).
VRASTER_INLINE inline __m128i NearestTexel(const __m128i raw[4], __m128i fu, __m128i fv) {
  const __m128i half = _mm_set1_epi16(127);
  const __m128i right = _mm_cmpgt_epi16(fu, half), lower = _mm_cmpgt_epi16(fv, half);
  return Pick(lower, Pick(right, raw[0], raw[1]), Pick(right, raw[2], raw[3]));
}

// The texels of up to eight pixels (k0 the offset of the first; the second four only when
// `second`) as 8-bit channels in 16-bit lanes; with the colour key on, the lanes whose texel
// (the nearest of the four when filtering) is the key are cleared from *mask.
template <bool Bilinear>
VRASTER_INLINE inline void Texels565x8(const Job &j, const TexelStep &step, __m128 k0, bool second, bool key, __m128i *mask,
                        __m128i *r, __m128i *g, __m128i *b) {
  const __m128 k1 = _mm_add_ps(k0, _mm_set1_ps(4.0f));
  __m128i nearest;
  if constexpr (!Bilinear) {
    nearest = FetchTexels565<0>(j, step, k0, _mm_setzero_si128());
    if (second) nearest = FetchTexels565<4>(j, step, k1, nearest);
    Expand565x8(nearest, r, g, b);
  } else {
    __m128i raw[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    __m128i fu0, fv0, fu1 = _mm_setzero_si128(), fv1 = _mm_setzero_si128();
    FetchQuads565<0>(j, step, k0, raw, &fu0, &fv0);
    if (second) FetchQuads565<4>(j, step, k1, raw, &fu1, &fv1);
    const __m128i fu = _mm_packs_epi32(fu0, fu1), fv = _mm_packs_epi32(fv0, fv1);
    const __m128i full = _mm_set1_epi16(256), ifu = _mm_sub_epi16(full, fu), ifv = _mm_sub_epi16(full, fv);
    // One channel at a time, from the raw texels (fewer values live at once).
    *r = BilinearChannel<0>(raw, fu, ifu, fv, ifv);
    *g = BilinearChannel<1>(raw, fu, ifu, fv, ifv);
    *b = BilinearChannel<2>(raw, fu, ifu, fv, ifv);
    if (key) nearest = NearestTexel(raw, fu, fv);
  }
  if (key) *mask = _mm_andnot_si128(_mm_cmpeq_epi16(nearest, j.key16), *mask);
}

// The same for a span of up to four pixels (Span565x4): red and green in the low and high halves
// of *rg, blue in the low half of *b. Bilinear filtering mixes two channels per vector.
template <bool Bilinear>
VRASTER_INLINE inline void Texels565x4(const Job &j, const TexelStep &step, bool key, __m128i *mask,
                                                       __m128i *rg, __m128i *b) {
  const __m128 k0 = _mm_setr_ps(0, 1, 2, 3);
  if constexpr (!Bilinear) {
    __m128i r, g;
    Texels565x8<false>(j, step, k0, false, key, mask, &r, &g, b);
    *rg = _mm_unpacklo_epi64(r, g);
  } else {
    __m128i raw[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    __m128i fu32, fv32;
    FetchQuads565<0>(j, step, k0, raw, &fu32, &fv32);
    const __m128i fu = _mm_packs_epi32(fu32, fu32), fv = _mm_packs_epi32(fv32, fv32), full = _mm_set1_epi16(256);
    const __m128i w = _mm_unpacklo_epi64(_mm_sub_epi16(full, fu), fu), ifv = _mm_sub_epi16(full, fv);
    __m128i rg0, b0, rg1, b1;
    MixRow565x4(_mm_unpacklo_epi64(raw[0], raw[1]), w, &rg0, &b0);
    MixRow565x4(_mm_unpacklo_epi64(raw[2], raw[3]), w, &rg1, &b1);
    *rg = MixRows16x8(rg0, rg1, fv, ifv);
    *b = MixRows16x8(b0, b1, fv, ifv);
    if (key) *mask = _mm_andnot_si128(_mm_cmpeq_epi16(NearestTexel(raw, fu, fv), j.key16), *mask);
  }
}

// A span of at most four pixels in one pass of half-filled vectors: the channels go in pairs of
// four pixels each, (r, g), (b, alpha) and (sr, sg), (sb, sb). BlendOn as in Span565x8.
template <bool ZTest, Shade S, bool Specular, bool ZWrite, bool BlendOn, bool Bilinear>
VRASTER_INLINE inline void Span565x4(const Job &j, const Span565 &s) {
  static_assert(S == Shade::Vertex || S == Shade::Decal || S == Shade::ModulateVertexAlpha, "5-6-5 texels");
  constexpr bool kTextured = S != Shade::Vertex;
  constexpr bool kVertexAlpha = BlendOn && S != Shade::Decal;
  const int n = s.n;
  uint8_t *__restrict pd = s.dst;
  uint16_t *__restrict zrow = s.zrow;
  const bool wide = s.dst + 8 <= s.dstEnd && (!ZTest || s.zrow + 4 <= s.zEnd);
  auto load4 = [&](const void *p) {
    if (wide) return _mm_loadl_epi64(static_cast<const __m128i *>(p));
    alignas(16) uint16_t b[8] = {};
    CopyShort(reinterpret_cast<uint8_t *>(b), static_cast<const uint8_t *>(p), n);
    return _mm_load_si128(reinterpret_cast<const __m128i *>(b));
  };
  auto chan4 = [&](auto k) {
    return _mm_srai_epi32(_mm_add_epi32(ChannelStart<decltype(k)::value>(s), j.dcLane[decltype(k)::value][0]), 16);
  };
  auto pair = [&](__m128i a, __m128i b) {
    return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128()), _mm_set1_epi16(255));
  };
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i top = _mm_set1_epi16(255);
  __m128i mask = _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(n)), lane);
  const __m128i zl = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(_mm_set1_epi32(int32_t(uint32_t(s.z))), j.dzLane[0]), 16),
                                   _mm_set1_epi32(32768));
  const __m128i zs = _mm_packs_epi32(zl, _mm_setzero_si128());
  __m128i stored = _mm_setzero_si128();
  if constexpr (ZTest) {
    stored = load4(zrow);
    mask = _mm_andnot_si128(_mm_cmpgt_epi16(zs, _mm_xor_si128(stored, flip)), mask);
  }
  if (_mm_movemask_epi8(mask) == 0) return;
  const __m128i c2 = chan4(Ch<2>{});
  __m128i rg = pair(chan4(Ch<0>{}), chan4(Ch<1>{}));
  __m128i ba = pair(c2, kVertexAlpha ? chan4(Ch<3>{}) : c2);
  const __m128i sa = kVertexAlpha ? _mm_srli_si128(ba, 8) : top;  // alpha in lanes 0..3
  if constexpr (kTextured) {
    __m128i trg, tb;
    Texels565x4<Bilinear>(j, TexelStep(j, s.q, s.uq, s.vq, Bilinear ? 128.0f : 0.0f), s.key, &mask, &trg, &tb);
    if constexpr (S == Shade::Decal) {
      rg = trg, ba = tb;
    } else {
      rg = Mul8x8(rg, trg), ba = Mul8x8(ba, tb);
    }
  }
  // From here the b lanes 4..7 are not used.
  if constexpr (Specular) {
    const __m128i c6 = chan4(Ch<6>{});
    rg = _mm_min_epi16(_mm_add_epi16(rg, pair(chan4(Ch<4>{}), chan4(Ch<5>{}))), top);
    ba = _mm_min_epi16(_mm_add_epi16(ba, pair(c6, c6)), top);
  }
  const __m128i old = load4(pd);
  if constexpr (BlendOn) {
    const __m128i sa2 = _mm_unpacklo_epi64(sa, sa), ia2 = _mm_sub_epi16(top, sa2);
    __m128i dr, dg, db;
    Expand565x8(old, &dr, &dg, &db);
    rg = _mm_min_epi16(_mm_add_epi16(Mul8x8(rg, sa2), Mul8x8(_mm_unpacklo_epi64(dr, dg), ia2)), top);
    ba = _mm_min_epi16(_mm_add_epi16(Mul8x8(ba, sa2), Mul8x8(db, ia2)), top);
  }
  const __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(rg, 3), 11),
                                               _mm_srli_si128(_mm_slli_epi16(_mm_srli_epi16(rg, 2), 5), 8)),
                                  _mm_srli_epi16(ba, 3));
  const __m128i out = _mm_or_si128(_mm_and_si128(mask, px), _mm_andnot_si128(mask, old));
  if (n == 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(pd), out);
  } else {
    StoreShort(pd, out, n);
  }
  if constexpr (ZWrite) {
    const __m128i zout = _mm_or_si128(_mm_and_si128(mask, _mm_xor_si128(zs, flip)), _mm_andnot_si128(mask, stored));
    if (n == 4) _mm_storel_epi64(reinterpret_cast<__m128i *>(zrow), zout);
    else StoreShort(reinterpret_cast<uint8_t *>(zrow), zout, n);
  }
}

// BlendOn: SRCALPHA/INVSRCALPHA over the target's pixels (alpha 255 for a 5-6-5 or 0x00RRGGBB
// target). DF: the target's format (5-6-5 or 0x00RRGGBB); TexF: the texture's (5-6-5, or
// 0x00RRGGBB into 0x00RRGGBB targets).
template <PixelFormat DF, PixelFormat TexF, bool ZTest, Shade S, bool Specular, bool ZWrite, bool BlendOn, bool Bilinear>
VRASTER_INLINE inline void Span565x8(const Job &j, const Span565 &s) {
  static_assert(S == Shade::Vertex || S == Shade::Decal || S == Shade::ModulateVertexAlpha, "opaque texels");
  constexpr bool k32 = DF == PixelFormat::Xrgb8888;
  constexpr int kBpp = BytesPerPixel(DF);
  constexpr bool kTextured = S != Shade::Vertex;
  // The vertex alpha is read when blending with it (a 5-6-5 texel's alpha is 255).
  constexpr bool kVertexAlpha = BlendOn && S != Shade::Decal;
  const int n = s.n;
  uint8_t *__restrict dst = s.dst;
  uint16_t *__restrict zrow = s.zrow;
  const int n8 = (n + 7) & ~7;
  const bool wide = s.dst + n8 * kBpp <= s.dstEnd && (!ZTest || s.zrow + n8 <= s.zEnd);

  __m128i c[7][2];
  // Applies f to each stepped channel, unrolled.
  auto channels = [](auto f) {
    f(Ch<0>{}), f(Ch<1>{}), f(Ch<2>{});
    if constexpr (kVertexAlpha) f(Ch<3>{});
    if constexpr (Specular) f(Ch<4>{}), f(Ch<5>{}), f(Ch<6>{});
  };
  channels([&](auto kc) {
    constexpr int k = decltype(kc)::value;
    const __m128i base = ChannelStart<k>(s);
    c[k][0] = _mm_add_epi32(base, j.dcLane[k][0]);
    c[k][1] = _mm_add_epi32(base, j.dcLane[k][1]);
  });
  // Depth lanes (within 0..2^32 for the whole span, so 32-bit lanes wrap exactly).
  __m128i z[2];
  {
    const __m128i base = _mm_set1_epi32(int32_t(uint32_t(s.z)));
    z[0] = _mm_add_epi32(base, j.dzLane[0]);
    z[1] = _mm_add_epi32(base, j.dzLane[1]);
  }
  const TexelStep step(j, s.q, s.uq, s.vq, Bilinear ? 128.0f : 0.0f);
  const bool key = s.key;
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i bias = _mm_set1_epi32(32768), flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i top = _mm_set1_epi16(255);

  for (int i = 0; i < n; i += 8) {
    const int m = std::min(8, n - i);
    uint8_t *pd = dst + i * kBpp;
    __m128i mask = _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(m)), lane);
    // 16-bit depth values minus 32768 (signed order = unsigned order of the values).
    const __m128i zs = _mm_packs_epi32(_mm_sub_epi32(_mm_srli_epi32(z[0], 16), bias),
                                       _mm_sub_epi32(_mm_srli_epi32(z[1], 16), bias));
    __m128i stored = _mm_setzero_si128();
    if constexpr (ZTest) {
      stored = LoadPiece(reinterpret_cast<const uint8_t *>(zrow + i), m, wide);
      mask = _mm_andnot_si128(_mm_cmpgt_epi16(zs, _mm_xor_si128(stored, flip)), mask);
    }
    if (_mm_movemask_epi8(mask) != 0) {
      __m128i r = Chan16x8(c[0][0], c[0][1]), g = Chan16x8(c[1][0], c[1][1]), b = Chan16x8(c[2][0], c[2][1]);
      if constexpr (kTextured) {
        const __m128 k0 = _mm_add_ps(_mm_setr_ps(0, 1, 2, 3), _mm_set1_ps(float(i)));
        // Lanes 4..7 of a piece of up to 4 pixels are dropped.
        __m128i tr, tg, tb;
        if constexpr (TexF == PixelFormat::Rgb565) Texels565x8<Bilinear>(j, step, k0, m > 4, key, &mask, &tr, &tg, &tb);
        else Texels8888x8<Bilinear>(j, step, k0, m > 4, key, &mask, &tr, &tg, &tb);
        if constexpr (S == Shade::Decal) {
          r = tr, g = tg, b = tb;
        } else {
          r = Mul8x8(r, tr), g = Mul8x8(g, tg), b = Mul8x8(b, tb);
        }
      }
      if constexpr (Specular) {
        r = _mm_min_epi16(_mm_add_epi16(r, Chan16x8(c[4][0], c[4][1])), top);
        g = _mm_min_epi16(_mm_add_epi16(g, Chan16x8(c[5][0], c[5][1])), top);
        b = _mm_min_epi16(_mm_add_epi16(b, Chan16x8(c[6][0], c[6][1])), top);
      }
      __m128i old, old32[2];
      if constexpr (k32) LoadPiece8888(pd, m, wide, old32);
      else old = LoadPiece(pd, m, wide);
      if constexpr (BlendOn) {
        const __m128i sa = kVertexAlpha ? Chan16x8(c[3][0], c[3][1]) : top, ia = _mm_sub_epi16(top, sa);
        __m128i dr, dg, db;
        if constexpr (k32) {
          dr = Channel8888x8<0>(old32[0], old32[1]), dg = Channel8888x8<1>(old32[0], old32[1]);
          db = Channel8888x8<2>(old32[0], old32[1]);
        } else {
          Expand565x8(old, &dr, &dg, &db);
        }
        r = _mm_min_epi16(_mm_add_epi16(Mul8x8(r, sa), Mul8x8(dr, ia)), top);
        g = _mm_min_epi16(_mm_add_epi16(Mul8x8(g, sa), Mul8x8(dg, ia)), top);
        b = _mm_min_epi16(_mm_add_epi16(Mul8x8(b, sa), Mul8x8(db, ia)), top);
      }
      __m128i zout = _mm_setzero_si128();
      if constexpr (ZWrite) zout = _mm_or_si128(_mm_and_si128(mask, _mm_xor_si128(zs, flip)), _mm_andnot_si128(mask, stored));
      if constexpr (k32) {
        // 0x00RRGGBB: blue and green in the low half of each pixel, red in the high half.
        const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        const __m128i out0 = Pick(_mm_unpacklo_epi16(mask, mask), old32[0], _mm_unpacklo_epi16(bg, r));
        const __m128i out1 = Pick(_mm_unpackhi_epi16(mask, mask), old32[1], _mm_unpackhi_epi16(bg, r));
        StorePiece8888(pd, out0, out1, m);
      } else {
        const __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11),
                                                     _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                                        _mm_srli_epi16(b, 3));
        // Pixels that failed keep their old values: lanes below m are all this span's own.
        const __m128i out = _mm_or_si128(_mm_and_si128(mask, px), _mm_andnot_si128(mask, old));
        if (m == 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(pd), out);
        else StoreShort(pd, out, m);
      }
      if constexpr (ZWrite) {
        if (m == 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(zrow + i), zout);
        else StoreShort(reinterpret_cast<uint8_t *>(zrow + i), zout, m);
      }
    }
    if (m < 8) break;
    z[0] = _mm_add_epi32(z[0], j.dz8), z[1] = _mm_add_epi32(z[1], j.dz8);
    channels([&](auto kc) {
      constexpr int k = decltype(kc)::value;
      c[k][0] = _mm_add_epi32(c[k][0], j.dc8[k]), c[k][1] = _mm_add_epi32(c[k][1], j.dc8[k]);
    });
  }
}
#endif

// SRCALPHA/INVSRCALPHA of colour s over the target's pixel at p.
template <PixelFormat F>
inline uint32_t BlendOver(uint32_t s, const uint8_t *p) {
  uint32_t d = RawToArgb<F>(LoadRaw<F>(p), nullptr);
  uint32_t sa = s >> 24, out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= std::min(Mul8((s >> sh) & 255, sa) + Mul8((d >> sh) & 255, 255 - sa), 255u) << sh;
  return out;
}

// The texel of a fused span at coordinates x, y (24.8; for bilinear filtering less half a
// texel) in a power-of-two texture; false where a colour key discards the pixel.
template <PixelFormat TexF, bool Bilinear>
inline bool FusedTexel(const Job &j, int32_t x, int32_t y, bool key, uint32_t *out) {
  constexpr int tbpp = BytesPerPixel(TexF);
  const int32_t um = j.texW - 1, vm = j.texH - 1;
  const uint8_t *__restrict tex = j.tex;
  if constexpr (!Bilinear) {
    const uint32_t raw = LoadRaw<TexF>(tex + ((y >> 8) & vm) * j.texPitch + ((x >> 8) & um) * tbpp);
    if (key && raw == j.colorKey) return false;
    *out = RawToArgb<TexF>(raw, j.texPalette);
  } else {
    const uint32_t fu = uint32_t(x) & 255, fv = uint32_t(y) & 255;
    const int32_t x0 = (x >> 8) & um, x1 = ((x >> 8) + 1) & um;
    const uint8_t *r0 = tex + ((y >> 8) & vm) * j.texPitch, *r1 = tex + (((y >> 8) + 1) & vm) * j.texPitch;
    const uint32_t raws[4] = {LoadRaw<TexF>(r0 + x0 * tbpp), LoadRaw<TexF>(r0 + x1 * tbpp),
                              LoadRaw<TexF>(r1 + x0 * tbpp), LoadRaw<TexF>(r1 + x1 * tbpp)};
    if (key && raws[NearestOfFour(fu, fv)] == j.colorKey) return false;
    uint32_t t[4];
    for (int k = 0; k < 4; ++k) t[k] = RawToArgb<TexF>(raws[k], j.texPalette);
    *out = BilinearMix(t, fu, fv);
  }
  return true;
}

// Whether the vector spans serve a combination (untextured or with a 5-6-5 texture, straight
// into a 5-6-5 or 0x00RRGGBB target, or with a 0x00RRGGBB texture into a 0x00RRGGBB target),
// and a primitive (no fog, texture rows addressed in 16 bits).
template <PixelFormat TexF, Shade S, FastOut Out>
constexpr bool kVector565 = Out != kToArrays && S != Shade::ModulateTexAlpha &&
                            (S == Shade::Vertex || TexF == PixelFormat::Rgb565 ||
                             (TexF == PixelFormat::Xrgb8888 && DirectFormat(Out) == PixelFormat::Xrgb8888));
template <PixelFormat TexF, Shade S>
inline bool VectorFits(const Job &j) {
  return !j.fogOn && (S == Shade::Vertex || (j.texFits16 && (TexF != PixelFormat::Xrgb8888 || j.texW <= 16384)));
}

#if defined(__SSE2__)
template <PixelFormat TexF, bool ZTest, Shade S, bool Specular, FastOut Out, bool Bilinear>
VRASTER_INLINE inline void RunSpan565(const Job &j, const Span565 &s) {
  constexpr PixelFormat DF = DirectFormat(Out);
  if constexpr (DF == PixelFormat::Rgb565) {
    if (s.n <= 4) return Span565x4<ZTest, S, Specular, DirectZWrite(Out), DirectBlend(Out), Bilinear>(j, s);
  }
  Span565x8<DF, TexF, ZTest, S, Specular, DirectZWrite(Out), DirectBlend(Out), Bilinear>(j, s);
}
#endif

// The loops work on local copies and restrict pointers: the job's byte arrays would otherwise
// alias every field of it and force reloads at each pixel. The colour key and fog are switched
// per span (j.keyOn, j.fogOn): a branch that goes the same way at every pixel.
template <PixelFormat TexF, bool ZTest, Shade S, bool Specular, FastOut Out, bool Bilinear>
void StageFastFront(Job &j) {
#if defined(__SSE2__)
  if constexpr (kVector565<TexF, S, Out>) {
    if (VectorFits<TexF, S>(j) && (!ZTest || Span565DepthInRange(j.z, j.dz, j.n))) {
      const Span565 s = {j.n, j.dst, j.zrow, j.dstEnd, j.zEnd, j.z,
                         {_mm_loadu_si128(reinterpret_cast<const __m128i *>(j.c)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(j.c + 4))},
                         _mm_set1_ps(j.q), _mm_set1_ps(j.uq), _mm_set1_ps(j.vq), FusedKey<TexF>(j)};
      RunSpan565<TexF, ZTest, S, Specular, Out, Bilinear>(j, s);
      j.live = 0;
      return;
    }
  }
#endif
  const bool key = j.keyOn, fog = j.fogOn;
  const int kChannels = fog ? 8 : Specular ? 7 : 4;
  const int n = j.n;
  int64_t z = j.z;
  const int64_t dz = j.dz;
  int32_t c[8], dc[8];
  for (int k = 0; k < 8; ++k) c[k] = j.c[k], dc[k] = j.dc[k];
  if constexpr (S != Shade::Vertex) TexCoords(j, Bilinear ? 128.0f : 0.0f, j.tu, j.tv);
  const int32_t *__restrict tu = j.tu, *__restrict tv = j.tv;
  const uint16_t *__restrict zrow = j.zrow;
  uint16_t *__restrict zval = j.zval;
  uint16_t *__restrict zout = j.zrow;
  uint8_t *__restrict mask = j.mask;
  uint32_t *__restrict color = j.color;
  uint8_t *__restrict dst = j.dst;
  constexpr PixelFormat DF = DirectFormat(Out);
  constexpr int kBpp = BytesPerPixel(DF);
  int live = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t zv = ZValue(z);
    bool pass = !ZTest || zv <= zrow[i];
    uint32_t r = Chan(c[0]), g = Chan(c[1]), b = Chan(c[2]), a = Chan(c[3]);
    if constexpr (S != Shade::Vertex) {
      uint32_t t = 0;
      if (pass) pass = FusedTexel<TexF, Bilinear>(j, tu[i], tv[i], key, &t);
      Combine<S>(r, g, b, a, t);
    }
    if constexpr (Out == kToArrays) {
      zval[i] = uint16_t(zv);
      mask[i] = pass;
    }
    if (pass) {
      ++live;
      if constexpr (Specular) AddSpecular(r, g, b, c);
      if (fog) ApplyFog(r, g, b, Chan(c[7]), j.fogColor);
      uint32_t argb = a << 24 | r << 16 | g << 8 | b;
      if constexpr (Out == kToArrays) {
        color[i] = argb;
      } else {
        if constexpr (DirectBlend(Out)) argb = BlendOver<DF>(argb, dst + i * kBpp);
        StoreRaw<DF>(dst + i * kBpp, ArgbToRaw<DF>(argb, nullptr));
        if constexpr (DirectZWrite(Out)) zout[i] = uint16_t(zv);
      }
    }
    z += dz;
    for (int k = 0; k < kChannels; ++k) c[k] += dc[k];
  }
  j.live = Out == kToArrays ? live : 0;  // a direct span is finished
}

template <PixelFormat F, bool BlendOn, bool ZWrite>
void StageFastBack(Job &j) {
  constexpr int bpp = BytesPerPixel(F);
  const int n = j.n;
  uint8_t *__restrict dst = j.dst;
  const uint8_t *__restrict mask = j.mask;
  const uint32_t *__restrict color = j.color;
  const uint16_t *__restrict zval = j.zval;
  uint16_t *__restrict zrow = j.zrow;
  for (int i = 0; i < n; ++i) {
    if (!mask[i]) continue;
    uint32_t s = color[i];
    if constexpr (BlendOn) s = BlendOver<F>(s, dst + i * bpp);
    StoreRaw<F>(dst + i * bpp, ArgbToRaw<F>(s, nullptr));
    if constexpr (ZWrite) zrow[i] = zval[i];
  }
}

// ---- rows of a triangle ------------------------------------------------------------------

}  // namespace

// A triangle as its rows are walked: its plane (the attributes at v0 and their gradients), its
// edges, the rows and columns it may cover, and the target.
struct Rasterizer::Rows {
  // x of an edge (top -> bottom) at the scanline centre yc; the same expression for every
  // triangle sharing the edge, so shared edges split pixels exactly.
  struct Edge {
    float x, y, slope;
    Edge() = default;
    Edge(const ScreenVertex &top, const ScreenVertex &bottom)
        : x(top.x), y(top.y), slope(bottom.y > top.y ? (bottom.x - top.x) / (bottom.y - top.y) : 0.0f) {}
    float At(float yc) const { return x + (yc - y) * slope; }
  };
  float a0[kAttrCount], ddx[kAttrCount], ddy[kAttrCount];
  float x0, y0, y1;  // v0's position, v1's y (where the short edges meet)
  Edge longEdge, upper, lower;
  bool longLeft;  // the long edge v0 -> v2 is on the left
  int yStart, yEnd, xMin, xMax;  // rows yStart..yEnd-1, columns xMin..xMax-1
  uint8_t *pixels;
  int pitch, width;
  uint16_t *z;  // NULL without a z-buffer
  int zPitch;
};

namespace {

// Where a span of row y starts at pixel x, with the ends of that row in the target and the
// z-buffer: the spans' reads stay inside the row, which belongs to one band when bands are
// drawn in parallel.
struct SpanPlace {
  uint8_t *dst;
  uint16_t *zrow;
  const uint8_t *dstEnd;
  const uint16_t *zEnd;
};
inline SpanPlace PlaceOf(uint8_t *pixels, int pitch, int width, int bpp, uint16_t *zs, int zPitch, int x, int y) {
  uint8_t *row = pixels + std::ptrdiff_t(y) * pitch;
  SpanPlace p = {row + std::ptrdiff_t(x) * bpp, nullptr, row + std::ptrdiff_t(width) * bpp, nullptr};
  if (zs) {
    uint16_t *z = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(zs) + std::ptrdiff_t(y) * zPitch);
    p.zrow = z + x, p.zEnd = z + width;
  }
  return p;
}
inline void Place(Job &j, const SpanPlace &p) { j.dst = p.dst, j.zrow = p.zrow, j.dstEnd = p.dstEnd, j.zEnd = p.zEnd; }

// The interpolants at a span's first pixel: depth and colours clamped to their ranges (a pixel
// centre inside the primitive can land a rounding error outside them). The depth in 16.16:
inline int64_t DepthStart(float z) {
  const double start = double(z) * 65535.0 * 65536.0 + 32768.0;
  return int64_t(!(start >= 0.0) ? 0.0 : start > 4294967295.0 ? 4294967295.0 : start);
}
#if defined(__SSE2__)
// The colours in 16.16 from at[kR..kF]: r, g, b, a in c[0], sr, sg, sb, fog in c[1].
VRASTER_INLINE inline void ChannelStarts(const float *at, __m128i c[2]) {
  constexpr float kTop = 255.0f * 65536.0f + 65535.0f;
  // max then min with these operand orders turn a NaN into 0.
  const __m128 scale = _mm_set1_ps(65536.0f), half = _mm_set1_ps(32768.0f);
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const __m128 start = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(at + kR + 4 * h), scale), half);
    c[h] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(start, _mm_setzero_ps()), _mm_set1_ps(kTop)));
  }
}
#endif
// All of them into the job.
// Inlined: its caller has just written `at`, and a separate call would reload it through
// memory with wide loads that cannot take the narrow stores forwarded.
VRASTER_INLINE inline void LoadSpan(Rasterizer::SpanJob &job, const float *at) {
  job.z = DepthStart(at[kZ]);
  job.q = at[kQ], job.uq = at[kUQ], job.vq = at[kVQ];
#if defined(__SSE2__)
  __m128i c[2];
  ChannelStarts(at, c);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(job.c), c[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(job.c + 4), c[1]);
#else
  constexpr float kTop = 255.0f * 65536.0f + 65535.0f;
  for (int k = 0; k < 8; ++k) {
    const float start = at[kR + k] * 65536.0f + 32768.0f;
    job.c[k] = int32_t(!(start >= 0.0f) ? 0.0f : start > kTop ? kTop : start);
  }
#endif
}

#if defined(__SSE2__)
// The first and the end column of a row between two edges (the long edge and a short one),
// both at once: the lanes do Edge::At and PixelCeil's operations in the same order, so the
// columns are the same.
struct RowEnds {
  __m128 x, y, slope;
  RowEnds(const Rasterizer::Rows &w, const Rasterizer::Rows::Edge &shortEdge) {
    const Rasterizer::Rows::Edge &l = w.longLeft ? w.longEdge : shortEdge, &r = w.longLeft ? shortEdge : w.longEdge;
    x = _mm_setr_ps(l.x, r.x, 0, 0), y = _mm_setr_ps(l.y, r.y, 0, 0), slope = _mm_setr_ps(l.slope, r.slope, 0, 0);
  }
  VRASTER_INLINE void At(float yc, int *x0, int *x1) const {
    const __m128 e = _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(yc), y), slope));
    // PixelCeil(e - 0.5): min and max with these operand orders keep a NaN, as the scalar
    // clamp does.
    __m128 v = _mm_sub_ps(e, _mm_set1_ps(0.5f));
    v = _mm_max_ps(_mm_set1_ps(-1.0e8f), _mm_min_ps(_mm_set1_ps(1.0e8f), v));
    const __m128i ends = _mm_sub_epi32(_mm_setzero_si128(), FloorToIntx4(_mm_xor_ps(v, _mm_set1_ps(-0.0f))));
    *x0 = _mm_cvtsi128_si32(ends), *x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(ends, 0x55));
  }
};
#endif

// Calls span(at, x, y, n) for each span of the triangle, top to bottom: n pixels (at most
// kSpan) from x on row y, with the interpolants at the first pixel's centre in at.
template <typename Span>
VRASTER_INLINE inline void WalkRows(const Rasterizer::Rows &w, Span &&span) {
  float at[kAttrCount];
#if defined(__SSE2__)
  // The left and right edges of the rows above v1 and of those below it, as lanes 0 and 1.
  const RowEnds above(w, w.upper), below(w, w.lower);
#endif
  for (int y = w.yStart; y < w.yEnd; ++y) {
    float yc = float(y) + 0.5f;
#if defined(__SSE2__)
    int x0, x1;
    (yc < w.y1 ? above : below).At(yc, &x0, &x1);
    x0 = std::max(x0, w.xMin), x1 = std::min(x1, w.xMax);
#else
    float xl = w.longEdge.At(yc);
    float xs = yc < w.y1 ? w.upper.At(yc) : w.lower.At(yc);
    float xLeft = w.longLeft ? xl : xs, xRight = w.longLeft ? xs : xl;
    int x0 = std::max(PixelCeil(xLeft - 0.5f), w.xMin);
    int x1 = std::min(PixelCeil(xRight - 0.5f), w.xMax);
#endif
    for (int x = x0; x < x1; x += kSpan) {
      int n = std::min(kSpan, x1 - x);
      float px = float(x) + 0.5f - w.x0, py = yc - w.y0;
#if defined(__SSE2__)
      {
        const __m128 vx = _mm_set1_ps(px), vy = _mm_set1_ps(py);
#pragma GCC unroll 3
        for (int k = 0; k < kAttrCount; k += 4)
          _mm_storeu_ps(at + k, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(w.a0 + k), _mm_mul_ps(_mm_loadu_ps(w.ddx + k), vx)),
                                           _mm_mul_ps(_mm_loadu_ps(w.ddy + k), vy)));
      }
#else
      for (int k = 0; k < kAttrCount; ++k) at[k] = w.a0[k] + w.ddx[k] * px + w.ddy[k] * py;
#endif
      span(at, x, y, n);
    }
  }
}

// A span through the job into stage, as the staged spans take it.
inline void SpanThrough(Rasterizer::Stage stage, Job &j, const float *at, int n, const SpanPlace &p) {
  LoadSpan(j, at);
  j.n = n;
  j.live = n;
  Place(j, p);
  stage(j);
}

// A whole triangle of a vector span combination: the spans straight from the row walk, the
// primitive's steps and constants set up once in the job.
template <PixelFormat TexF, bool ZTest, Shade S, bool Specular, FastOut Out, bool Bilinear>
void RowsFast(Job &j, const Rasterizer::Rows &w) {
  constexpr Rasterizer::Stage kStage = &StageFastFront<TexF, ZTest, S, Specular, Out, Bilinear>;
  auto place = [&w](int x, int y) {
    return PlaceOf(w.pixels, w.pitch, w.width, BytesPerPixel(DirectFormat(Out)), w.z, w.zPitch, x, y);
  };
#if defined(__SSE2__)
  if (VectorFits<TexF, S>(j)) {
    // With and without the colour key: a walk of its own for each.
    auto walk = [&](auto key) {
      WalkRows(w, [&](const float *at, int x, int y, int n) VRASTER_INLINE {
        const SpanPlace p = place(x, y);
        const int64_t z = DepthStart(at[kZ]);
        if (ZTest && !Span565DepthInRange(z, j.dz, n)) return SpanThrough(kStage, j, at, n, p);
        const __m128 head = _mm_loadu_ps(at);  // z, q, u/w, v/w
        Span565 s = {n, p.dst, p.zrow, p.dstEnd, p.zEnd, z, {}, _mm_shuffle_ps(head, head, 0x55),
                     _mm_shuffle_ps(head, head, 0xAA), _mm_shuffle_ps(head, head, 0xFF), decltype(key)::value};
        ChannelStarts(at, s.c);
        RunSpan565<TexF, ZTest, S, Specular, Out, Bilinear>(j, s);
      });
    };
    if (S != Shade::Vertex && FusedKey<TexF>(j)) walk(std::true_type{});
    else walk(std::false_type{});
    return;
  }
#endif
  WalkRows(w, [&](const float *at, int x, int y, int n) { SpanThrough(kStage, j, at, n, place(x, y)); });
}

// A fused combination's span stage, and its whole-triangle routine where the vector spans
// serve it (else NULL).
}  // namespace

struct FastRoutines {
  Rasterizer::Stage span;
  Rasterizer::RowsFill rows;
};

namespace {
template <PixelFormat F, bool ZTest, Shade S, bool Specular, FastOut Out, bool Bilinear>
FastRoutines FastRoutinesOf() {
  if constexpr (kVector565<F, S, Out>)
    return {&StageFastFront<F, ZTest, S, Specular, Out, Bilinear>, &RowsFast<F, ZTest, S, Specular, Out, Bilinear>};
  else if constexpr (DirectFormat(Out) == PixelFormat::Xrgb8888)
    return {nullptr, nullptr};  // the other textures into 32-bit targets go through the arrays
  else return {&StageFastFront<F, ZTest, S, Specular, Out, Bilinear>, nullptr};
}

template <bool ZTest, Shade S, bool Specular, FastOut Out>
FastRoutines FastFrontFor(PixelFormat tf, bool bilinear) {
  if constexpr (S == Shade::Vertex) {
    (void)tf, (void)bilinear;  // no texture: one routine serves
    return FastRoutinesOf<PixelFormat::Rgb565, ZTest, S, Specular, Out, false>();
  } else {
    return DispatchFormat(tf, [bilinear](auto tag) -> FastRoutines {
      constexpr PixelFormat F = decltype(tag)::value;
      return bilinear ? FastRoutinesOf<F, ZTest, S, Specular, Out, true>() : FastRoutinesOf<F, ZTest, S, Specular, Out, false>();
    });
  }
}

template <Shade S, FastOut Out>
FastRoutines FastFrontForOut(PixelFormat tf, bool bilinear, bool zTest, bool specular) {
  if (zTest)
    return specular ? FastFrontFor<true, S, true, Out>(tf, bilinear) : FastFrontFor<true, S, false, Out>(tf, bilinear);
  if constexpr (DirectZWrite(Out)) return {nullptr, nullptr};  // no z write without the z test
  else return specular ? FastFrontFor<false, S, true, Out>(tf, bilinear) : FastFrontFor<false, S, false, Out>(tf, bilinear);
}

template <Shade S>
FastRoutines FastFrontStage(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  switch (out) {
    case kDirect565: return FastFrontForOut<S, kDirect565>(tf, bilinear, zTest, specular);
    case kDirect565ZWrite: return FastFrontForOut<S, kDirect565ZWrite>(tf, bilinear, zTest, specular);
    case kDirect565Blend: return FastFrontForOut<S, kDirect565Blend>(tf, bilinear, zTest, specular);
    case kDirect565BlendZWrite: return FastFrontForOut<S, kDirect565BlendZWrite>(tf, bilinear, zTest, specular);
    default: return FastFrontForOut<S, kToArrays>(tf, bilinear, zTest, specular);
  }
}
// The same for the outputs into 0x00RRGGBB targets.
template <Shade S>
FastRoutines FastFrontStage32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  switch (out) {
    case kDirect8888ZWrite: return FastFrontForOut<S, kDirect8888ZWrite>(tf, bilinear, zTest, specular);
    case kDirect8888Blend: return FastFrontForOut<S, kDirect8888Blend>(tf, bilinear, zTest, specular);
    case kDirect8888BlendZWrite: return FastFrontForOut<S, kDirect8888BlendZWrite>(tf, bilinear, zTest, specular);
    default: return FastFrontForOut<S, kDirect8888>(tf, bilinear, zTest, specular);
  }
}

}  // namespace

// The fused front routines of each shading, built in files of their own to keep each file's
// compile short (fused_decal.cpp, fused_modulate.cpp, and for the outputs into 0x00RRGGBB
// targets fused_decal32.cpp, fused_modulate32.cpp). NULL members where the combination has no
// such routine. MODULATE with the texture's alpha has no direct 32-bit output.
FastRoutines FastFrontVertex(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);
FastRoutines FastFrontDecal(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);
FastRoutines FastFrontModulateTexAlpha(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);
FastRoutines FastFrontModulateVertexAlpha(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);
FastRoutines FastFrontVertex32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);
FastRoutines FastFrontDecal32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);
FastRoutines FastFrontModulateVertexAlpha32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out);

}  // namespace vraster
