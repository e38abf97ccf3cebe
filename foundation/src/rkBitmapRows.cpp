// Row loops of the 2-byte forms that run on whole vectors: the alpha blend of a colour over a
// row and the palette lookup of 8-bit indices into 15- or 16-bit pixels. Each has a plain form
// and, where the processor has AVX-512 (byte and word instructions), a wide one chosen once at
// run time; both give the same pixels.
#include <cstring>

#include "rkBitmapPixels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RK_WIDE_ROWS 1
#endif

namespace rkpix {

namespace {

#if RK_WIDE_ROWS
bool HasWideRows() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

// The places of the fields of 5-6-5 and 5-5-5 pixels: shifts and masks are immediates.
template <int S0, int S1, int S2, int W0, int W1, int W2>
struct FixedFields {
  static constexpr uint16_t Shift(int c) { return uint16_t(c == 0 ? S0 : c == 1 ? S1 : S2); }
  static constexpr uint16_t Width(int c) { return uint16_t(c == 0 ? W0 : c == 1 ? W1 : W2); }
  static constexpr uint16_t Widen(int c) { return uint16_t(8 - Width(c)); }
  static constexpr uint16_t Mask(int c) { return uint16_t((1u << Width(c)) - 1); }
};
typedef FixedFields<11, 5, 0, 5, 6, 5> Fields565;
typedef FixedFields<10, 5, 0, 5, 5, 5> Fields555;

// BlendRow16 on a vector (or a scalar) of 16-bit values, in place: each field widened to 8
// bits, times keep plus the colour's share, narrowed back into place. The share c8 x a is split
// in its high and low bytes: x keep + low stays below 65536 for every field value (at most
// 252 x 256 + 255), so (x keep + share) >> 8 is ((x keep + low) >> 8) + high in 16 bits.
template <typename Fields, typename V>
__attribute__((always_inline)) inline void BlendPixels(V &v, const BlendConstants &k) {
  V out = {};
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    const uint16_t shift = Fields::Shift(c), widen = Fields::Widen(c), mask = Fields::Mask(c);
    const V x = V(V((v >> shift) & mask) << widen);
    const V t = V(V(V(x * k.keep + k.channel[c].low) >> 8) + k.channel[c].high);
    out |= V(V(t >> widen) << shift);
  }
  v = out;
}

// Vectors of 8 and 32 16-bit values.
typedef uint16_t Vec8 __attribute__((vector_size(16)));
typedef uint16_t Vec32 __attribute__((vector_size(64)));

// The rows' loops over vectors of N 16-bit values, the rest one pixel at a time.
template <typename Fields, typename Vec, int N>
__attribute__((always_inline)) inline void BlendRowN(uint8_t *p, int32_t n, const BlendConstants &k) {
  int32_t i = 0;
  for (; i + N <= n; i += N) {
    Vec v;
    std::memcpy(&v, p + 2 * i, sizeof v);
    BlendPixels<Fields>(v, k);
    std::memcpy(p + 2 * i, &v, sizeof v);
  }
  for (; i < n; ++i) {
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    BlendPixels<Fields>(v, k);
    std::memcpy(p + 2 * i, &v, 2);
  }
}

// A row of vectors of N for the constants' form.
template <typename Vec, int N>
__attribute__((always_inline)) inline void BlendRowFor(uint8_t *p, int32_t n, const BlendConstants &k) {
  if (k.green6) return BlendRowN<Fields565, Vec, N>(p, n, k);
  BlendRowN<Fields555, Vec, N>(p, n, k);
}

#if RK_WIDE_ROWS
__attribute__((target("avx512f,avx512bw"))) void BlendRowWide(uint8_t *p, int32_t n, const BlendConstants &k) {
  BlendRowFor<Vec32, 32>(p, n, k);
}

// 32 indices at a time: the 256-entry table lies in eight registers; each two-register
// permutation looks up the 64 entries one pair holds (index bits 0-5), and bits 6 and 7 choose
// between the four results.
__attribute__((target("avx512f,avx512bw"))) void LookupRowWide(const uint8_t *s, uint8_t *d, int32_t n,
                                                              const uint16_t *table) {
  __m512i t[8];
  for (int k = 0; k < 8; ++k) t[k] = _mm512_loadu_si512(table + 32 * k);
  const __m512i bit6 = _mm512_set1_epi16(0x40), bit7 = _mm512_set1_epi16(0x80);
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m512i idx = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i)));
    const __m512i a = _mm512_permutex2var_epi16(t[0], idx, t[1]), b = _mm512_permutex2var_epi16(t[2], idx, t[3]);
    const __m512i c = _mm512_permutex2var_epi16(t[4], idx, t[5]), e = _mm512_permutex2var_epi16(t[6], idx, t[7]);
    const __mmask32 m6 = _mm512_test_epi16_mask(idx, bit6), m7 = _mm512_test_epi16_mask(idx, bit7);
    const __m512i low = _mm512_mask_blend_epi16(m6, a, b), high = _mm512_mask_blend_epi16(m6, c, e);
    _mm512_storeu_si512(d + 2 * i, _mm512_mask_blend_epi16(m7, low, high));
  }
  for (; i < n; ++i) std::memcpy(d + 2 * i, &table[s[i]], 2);
}
#endif

}  // namespace

BlendConstants::BlendConstants(const ChannelField field[3], uint32_t colour, uint32_t a) {
  keep = uint16_t(256 - a);
  green6 = field[1].width == 6;
  for (int k = 0; k < 3; ++k) {
    const uint32_t share = field[k].Get8(colour) * a;
    channel[k].low = uint16_t(share & 255);
    channel[k].high = uint16_t(share >> 8);
  }
}

void BlendRow16(uint8_t *p, int32_t n, const BlendConstants &k) {
#if RK_WIDE_ROWS
  if (HasWideRows()) return BlendRowWide(p, n, k);
#endif
  BlendRowFor<Vec8, 8>(p, n, k);
}

void LookupRow16(const uint8_t *s, uint8_t *d, int32_t n, const uint16_t *table) {
#if RK_WIDE_ROWS
  if (HasWideRows()) return LookupRowWide(s, d, n, table);
#endif
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint16_t v[4] = {table[s[i]], table[s[i + 1]], table[s[i + 2]], table[s[i + 3]]};
    std::memcpy(d + 2 * i, v, 8);
  }
  for (; i < n; ++i) std::memcpy(d + 2 * i, &table[s[i]], 2);
}

}  // namespace rkpix
