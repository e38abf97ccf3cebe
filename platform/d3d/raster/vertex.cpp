// Vertex processing: transform to clip space, lighting, fog factors, clip codes, homogeneous
// clipping and the viewport mapping.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "d3d/raster/raster.h"

namespace vraster {

Matrix Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

Matrix Multiply(const Matrix &a, const Matrix &b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

bool Invert(const Matrix &a, Matrix *out) {
  // Gauss-Jordan with partial pivoting, in double.
  double m[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      m[i][j] = a.m[i][j];
      m[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    if (std::fabs(m[p][c]) < 1e-30) return false;
    if (p != c)
      for (int j = 0; j < 8; ++j) std::swap(m[p][j], m[c][j]);
    double inv = 1.0 / m[c][c];
    for (int j = 0; j < 8; ++j) m[c][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      double f = m[r][c];
      for (int j = 0; j < 8; ++j) m[r][j] -= f * m[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = float(m[i][j + 4]);
  return true;
}

namespace {

inline void TransformPoint(const Matrix &m, float x, float y, float z, float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
}
inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Normalize(float v[3]) {
  float l = std::sqrt(Dot(v, v));
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}
inline float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A specular power or spot falloff that is a whole number from 2 to 128 is taken by repeated
// squaring (a few multiplications instead of pow); 0 for any other exponent.
inline int WholePower(float power) {
  return power >= 2.0f && power <= 128.0f && power == float(int(power)) ? int(power) : 0;
}
// x^n (n >= 1) by squaring, lowest bit first: the one-vertex and the four-vertex paths make the
// same multiplications in the same order.
template <typename T, typename Mul>
inline T PowWhole(T x, int n, Mul mul) {
  T result = x, square = x;
  bool started = false;
  for (; n > 0; n >>= 1) {
    if (n & 1) result = started ? mul(result, square) : square, started = true;
    if (n > 1) square = mul(square, square);
  }
  return result;
}
inline float PowWhole(float x, int n) {
  return PowWhole(x, n, [](float a, float b) { return a * b; });
}

float FogFactor(const FogParams &fog, float z) {
  float f = 1.0f;
  switch (fog.mode) {
    case Fog::Linear:
      f = fog.end != fog.start ? (fog.end - z) / (fog.end - fog.start) : 1.0f;
      break;
    case Fog::Exp: f = std::exp(-fog.density * z); break;
    case Fog::Exp2: {
      float d = fog.density * z;
      f = std::exp(-d * d);
      break;
    }
    default: break;
  }
  return Clamp01(f);
}

}  // namespace

void VertexProcessor::Setup(const VertexSetup &setup) {
  m_Setup = setup;
  m_WorldView = Multiply(setup.world, setup.view);
  m_WorldViewProj = Multiply(m_WorldView, setup.projection);
  Matrix inv;
  if (Invert(setup.view, &inv)) {
    m_Eye[0] = inv.m[3][0], m_Eye[1] = inv.m[3][1], m_Eye[2] = inv.m[3][2];
  } else {
    m_Eye[0] = m_Eye[1] = m_Eye[2] = 0;
  }
  m_ObjectOrigin[0] = setup.world.m[3][0];
  m_ObjectOrigin[1] = setup.world.m[3][1];
  m_ObjectOrigin[2] = setup.world.m[3][2];
  // What every vertex would otherwise recompute: the unlit colour, and per light.
  for (int c = 0; c < 3; ++c) m_Base[c] = setup.material.emissive[c] + setup.material.ambient[c] * setup.ambient[c];
  m_Lights.clear();
  for (int i = 0; i < setup.lightCount; ++i) {
    const Light &l = setup.lights[i];
    PreparedLight p;
    p.type = l.type;
    for (int c = 0; c < 3; ++c) {
      p.position[c] = l.position[c];
      p.axis[c] = l.direction[c];
      p.diffuse[c] = setup.material.diffuse[c] * l.color[c];
      p.specularColour[c] = setup.material.specular[c] * l.color[c];
    }
    Normalize(p.axis);
    p.towards[0] = -p.axis[0], p.towards[1] = -p.axis[1], p.towards[2] = -p.axis[2];
    p.range = l.range;
    p.att[0] = l.att0, p.att[1] = l.att1, p.att[2] = l.att2;
    p.attenuated = l.att0 != 0 || l.att1 != 0 || l.att2 != 0;
    p.cosTheta = std::cos(l.theta * 0.5f);
    p.cosPhi = std::cos(l.phi * 0.5f);
    p.invCone = p.cosTheta != p.cosPhi ? 1.0f / (p.cosTheta - p.cosPhi) : 0.0f;
    p.falloff = l.falloff;
    p.specular = l.specular;
    p.fixedK = 1.0f;
    p.fixedReaches = true;
    for (int c = 0; c < 3; ++c) p.fixed[c] = p.towards[c];
    if (l.type == LightType::ParallelPoint)
      p.fixedReaches = TowardsLight(p, m_ObjectOrigin, p.fixed, &p.fixedK) && !(p.fixedK <= 0);
    m_Lights.push_back(p);
  }
  const Viewport &vp = setup.viewport;
  m_SxScale = vp.clipWidth != 0 ? float(vp.width) / vp.clipWidth : 0.0f;
  m_SyScale = vp.clipHeight != 0 ? float(vp.height) / vp.clipHeight : 0.0f;
  m_XMin = vp.clipX, m_XMax = vp.clipX + vp.clipWidth;
  m_YMax = vp.clipY, m_YMin = vp.clipY - vp.clipHeight;
}

uint32_t VertexProcessor::ClipCode(float x, float y, float z, float w) const {
  uint32_t c = 0;
  if (x < m_XMin * w) c |= kClipLeft;
  if (x > m_XMax * w) c |= kClipRight;
  if (y > m_YMax * w) c |= kClipTop;
  if (y < m_YMin * w) c |= kClipBottom;
  if (z < 0 || w <= 0) c |= kClipFront;
  if (z > w) c |= kClipBack;
  return c;
}

bool VertexProcessor::TowardsLight(const PreparedLight &l, const float from[3], float L[3],
                                   float *atten) {
  L[0] = l.position[0] - from[0], L[1] = l.position[1] - from[1], L[2] = l.position[2] - from[2];
  float dist = std::sqrt(Dot(L, L));
  if (dist > l.range) return false;
  if (dist > 0) {
    float inv = 1.0f / dist;
    L[0] *= inv, L[1] *= inv, L[2] *= inv;
  }
  *atten = 1.0f;
  if (l.attenuated) {
    float den = l.att[0] + l.att[1] * dist + l.att[2] * dist * dist;
    *atten = den > 0 ? 1.0f / den : 0.0f;
  }
  return true;
}

void VertexProcessor::LightVertex(const float p[3], const float n[3], float diffuse[4],
                                  float specular[3]) const {
  const Material &m = m_Setup.material;
  float d[3] = {m_Base[0], m_Base[1], m_Base[2]}, s[3] = {0, 0, 0};
  float view[3] = {m_Eye[0] - p[0], m_Eye[1] - p[1], m_Eye[2] - p[2]};
  Normalize(view);
  for (const PreparedLight &l : m_Lights) {
    float L[3], atten = 1.0f, spot = 1.0f;
    if (l.type == LightType::Directional) {
      L[0] = l.towards[0], L[1] = l.towards[1], L[2] = l.towards[2];
    } else {
      const float *from = l.type == LightType::ParallelPoint ? m_ObjectOrigin : p;
      if (!TowardsLight(l, from, L, &atten)) continue;
      if (l.type == LightType::Spot) {
        float cosA = -Dot(L, l.axis);
        if (cosA >= l.cosTheta) spot = 1.0f;
        else if (cosA <= l.cosPhi) spot = 0.0f;
        else {
          const float t = (cosA - l.cosPhi) * l.invCone;
          const int whole = WholePower(l.falloff);
          spot = whole ? PowWhole(t, whole) : std::pow(t, l.falloff);
        }
      }
    }
    float k = atten * spot;
    if (k <= 0) continue;
    float ndl = std::max(Dot(n, L), 0.0f) * k;
    for (int c = 0; c < 3; ++c) d[c] += l.diffuse[c] * ndl;
    if (l.specular) {
      float h[3] = {L[0] + view[0], L[1] + view[1], L[2] + view[2]};
      Normalize(h);
      float ndh = std::max(Dot(n, h), 0.0f);
      // pow is left out where its value is known: 0 at N.H = 0 for a positive power, N.H itself
      // for a power of 1.
      const int whole = WholePower(m.power);
      float pw = m.power == 0.0f                  ? 1.0f
                 : ndh == 0.0f && m.power > 0.0f ? 0.0f
                 : m.power == 1.0f               ? ndh
                 : whole                         ? PowWhole(ndh, whole)
                                                 : std::pow(ndh, m.power);
      float sp = k * pw;
      for (int c = 0; c < 3; ++c) s[c] += l.specularColour[c] * sp;
    }
  }
  for (int c = 0; c < 3; ++c) diffuse[c] = Clamp01(d[c]), specular[c] = Clamp01(s[c]);
  diffuse[3] = Clamp01(m.diffuse[3]);
}

void VertexProcessor::ProcessPositions(const void *vertices, int count, int stride,
                                       ClipVertex *out) const {
  const uint8_t *in = static_cast<const uint8_t *>(vertices);
  for (int i = 0; i < count; ++i, in += stride) {
    float p[3];
    std::memcpy(p, in, sizeof p);
    float c[4];
    TransformPoint(m_WorldViewProj, p[0], p[1], p[2], c);
    ClipVertex &o = out[i];
    std::memset(&o, 0, sizeof o);
    o.x = c[0], o.y = c[1], o.z = c[2], o.w = c[3];
    o.fog = 1.0f;
    o.clip = ClipCode(c[0], c[1], c[2], c[3]);
  }
}

void VertexProcessor::ProcessLitScalar(const void *vertices, int count, int stride,
                                       ClipVertex *out) const {
  const uint8_t *in = static_cast<const uint8_t *>(vertices);
  const Matrix &w = m_Setup.world;
  for (int i = 0; i < count; ++i, in += stride) {
    float f[8];
    std::memcpy(f, in, sizeof f);
    float c[4], wp[4], e[4];
    TransformPoint(m_WorldViewProj, f[0], f[1], f[2], c);
    TransformPoint(w, f[0], f[1], f[2], wp);
    float n[3];
    for (int j = 0; j < 3; ++j) n[j] = f[3] * w.m[0][j] + f[4] * w.m[1][j] + f[5] * w.m[2][j];
    float diffuse[4], spec[3];
    LightVertex(wp, n, diffuse, spec);
    ClipVertex &o = out[i];
    o.x = c[0], o.y = c[1], o.z = c[2], o.w = c[3];
    o.r = diffuse[0] * 255.0f, o.g = diffuse[1] * 255.0f, o.b = diffuse[2] * 255.0f;
    o.a = diffuse[3] * 255.0f;
    o.sr = spec[0] * 255.0f, o.sg = spec[1] * 255.0f, o.sb = spec[2] * 255.0f;
    if (m_Setup.fog.mode != Fog::None) {
      TransformPoint(m_WorldView, f[0], f[1], f[2], e);
      o.fog = FogFactor(m_Setup.fog, e[2]);
    } else {
      o.fog = 1.0f;
    }
    o.u = f[6], o.v = f[7];
    o.clip = ClipCode(c[0], c[1], c[2], c[3]);
  }
}

void VertexProcessor::ProcessPrelit(const void *vertices, int count, int stride, ClipVertex *out,
                                    ScreenVertex *screen) const {
  const uint8_t *in = static_cast<const uint8_t *>(vertices);
  for (int i = 0; i < count; ++i, in += stride) {
    float p[3], uv[2];
    uint32_t colour, specular;
    std::memcpy(p, in, sizeof p);
    std::memcpy(&colour, in + 16, 4);
    std::memcpy(&specular, in + 20, 4);
    std::memcpy(uv, in + 24, sizeof uv);
    float c[4], e[4];
    TransformPoint(m_WorldViewProj, p[0], p[1], p[2], c);
    ClipVertex &o = out[i];
    o.x = c[0], o.y = c[1], o.z = c[2], o.w = c[3];
    o.r = float((colour >> 16) & 255), o.g = float((colour >> 8) & 255), o.b = float(colour & 255);
    o.a = float(colour >> 24);
    o.sr = float((specular >> 16) & 255), o.sg = float((specular >> 8) & 255);
    o.sb = float(specular & 255);
    if (m_Setup.fogPrelit && m_Setup.fog.mode != Fog::None) {
      TransformPoint(m_WorldView, p[0], p[1], p[2], e);
      o.fog = FogFactor(m_Setup.fog, e[2]);
    } else {
      o.fog = float(specular >> 24) / 255.0f;
    }
    o.u = uv[0], o.v = uv[1];
    o.clip = ClipCode(c[0], c[1], c[2], c[3]);
    if (screen && o.clip == 0) screen[i] = ToScreen(o);
  }
}

ScreenVertex VertexProcessor::ToScreen(const ClipVertex &v) const {
  const Viewport &vp = m_Setup.viewport;
  ScreenVertex s;
  float rhw = v.w != 0 ? 1.0f / v.w : 0.0f;
  const float sxScale = m_SxScale, syScale = m_SyScale;
  s.x = float(vp.x) + (v.x * rhw - vp.clipX) * sxScale;
  s.y = float(vp.y) + (vp.clipY - v.y * rhw) * syScale;
  s.z = vp.minZ + v.z * rhw * (vp.maxZ - vp.minZ);
  s.rhw = rhw;
  s.r = v.r, s.g = v.g, s.b = v.b, s.a = v.a;
  s.sr = v.sr, s.sg = v.sg, s.sb = v.sb, s.fog = v.fog;
  s.u = v.u, s.v = v.v;
  return s;
}

// ---- four vertices at a time ----------------------------------------------------------------
//
// ProcessLit in structure-of-arrays form: one SSE2 lane per vertex, vertices taken in chunks.
// A chunk goes through a lighting pass (transform, every light's diffuse term and N.H), then the
// powers (repeated squaring for whole ones, else pow lane by lane), then a pass adding the
// specular terms and writing the vertices out. Spot lights take their cone's power in a pass
// before the lighting. Every lane
// goes through the operations of ProcessLitScalar in the same order (IEEE add, mul, div and
// sqrt give the same bits in a lane as in a scalar register; the diffuse and specular sums take
// the lights in order); its choices per vertex become lane masks, and what is the same for every
// vertex is worked out once per call.

#ifdef __SSE2__

namespace {

typedef __m128 F4;  // one float per vertex
struct F3 {
  F4 x, y, z;
};

inline F4 Splat(float f) { return _mm_set1_ps(f); }
inline F3 Splat3(const float v[3]) { return {Splat(v[0]), Splat(v[1]), Splat(v[2])}; }
inline F4 AllLanes() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
inline F4 Select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline F3 Select(F4 mask, const F3 &a, const F3 &b) {
  return {Select(mask, a.x, b.x), Select(mask, a.y, b.y), Select(mask, a.z, b.z)};
}
// Select where the mask is seldom false in any lane: a, without blending, where it is set in all.
template <typename T>
inline T SelectMostly(F4 mask, const T &a, const T &b) {
  return _mm_movemask_ps(mask) == 15 ? a : Select(mask, a, b);
}
inline F3 Add(const F3 &a, const F3 &b) {
  return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline F3 Sub(const F3 &a, const F3 &b) {
  return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline F3 Scale(const F3 &a, F4 k) { return {_mm_mul_ps(a.x, k), _mm_mul_ps(a.y, k), _mm_mul_ps(a.z, k)}; }
inline F4 Dot(const F3 &a, const F3 &b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
// As Normalize: divided by the length where that is > 0.
inline F3 Normalized(const F3 &v) {
  F4 l = _mm_sqrt_ps(Dot(v, v));
  F4 positive = _mm_cmpgt_ps(l, _mm_setzero_ps());
  return SelectMostly(positive, F3{_mm_div_ps(v.x, l), _mm_div_ps(v.y, l), _mm_div_ps(v.z, l)}, v);
}
// std::max(v, 0.0f): 0 where v < 0, else v (-0 and NaN kept), as MAXPS does with 0 first.
inline F4 Max0(F4 v) { return _mm_max_ps(_mm_setzero_ps(), v); }
// As Clamp01 (MINPS with 1 first: 1 where v > 1, else v).
inline F4 Clamp01(F4 v, F4 one) { return _mm_min_ps(one, Max0(v)); }
inline void Transpose(F4 v[4]) { _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]); }

// Output j of TransformPoint's sum x m0j + y m1j + z m2j (+ m3j), in that order.
struct Column {
  F4 m0, m1, m2, m3;
  Column() = default;
  Column(const Matrix &m, int j)
      : m0(Splat(m.m[0][j])), m1(Splat(m.m[1][j])), m2(Splat(m.m[2][j])), m3(Splat(m.m[3][j])) {}
  F4 Linear(const F3 &p) const {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, m0), _mm_mul_ps(p.y, m1)), _mm_mul_ps(p.z, m2));
  }
  F4 Point(const F3 &p) const { return _mm_add_ps(Linear(p), m3); }
};

constexpr int kChunk = 64;  // vertices per chunk, a multiple of 4

// One value per vertex of a chunk, read and written four lanes (a group) at a time.
struct Lanes {
  alignas(16) float v[kChunk];
  F4 operator[](int g) const { return _mm_load_ps(v + 4 * g); }
  void Set(int g, F4 x) { _mm_store_ps(v + 4 * g, x); }
};
struct Lanes3 {
  Lanes x, y, z;
  F3 operator[](int g) const { return {x[g], y[g], z[g]}; }
  void Set(int g, const F3 &a) { x.Set(g, a.x), y.Set(g, a.y), z.Set(g, a.z); }
};

// t = std::pow(t, y) in the lanes where `where` is set (for a whole y, PowWhole).
void PowWhere(Lanes &t, const Lanes &where, float y, int groups) {
  if (const int whole = WholePower(y)) {
    for (int g = 0; g < groups; ++g)
      t.Set(g, Select(where[g], PowWhole(t[g], whole, [](F4 a, F4 b) { return _mm_mul_ps(a, b); }), t[g]));
    return;
  }
  for (int g = 0; g < groups; ++g)
    for (int lanes = _mm_movemask_ps(where[g]); lanes; lanes &= lanes - 1) {
      float &v = t.v[4 * g + __builtin_ctz(unsigned(lanes))];
      v = std::pow(v, y);
    }
}

}  // namespace

struct VertexProcessor::LitBatch {
  // How the specular term raises N.H to the material's power, chosen as LightVertex chooses.
  enum class Power { One, Linear, PowUnlessZero, Pow };
  struct BatchLight {
    bool fixed, spot, attenuated, specular;
    F3 towards;  // fixed: the direction to the light at every vertex, factor k
    F4 k;
    F3 position, axis;
    F4 range, att0, att1, att2, cosTheta, cosPhi, invCone;
    float falloff;
    F3 diffuse, specularColour;
  };
  // What a light leaves per vertex of a chunk for the stages after the lighting pass: its
  // factor and the lanes it reaches, the specular power (N.H until pow is taken, where
  // powWhere), and for spot lights the cone factor (pow of cone where coneWhere, else coneBase).
  struct LightLanes {
    Lanes k, active, pw, powWhere;
    Lanes cone, coneWhere, coneBase;
  };
  // One group of four vertices after the transform.
  struct Geometry {
    F3 world, normal;
  };

  explicit LitBatch(const VertexProcessor &vp) : fog(vp.m_Setup.fog) {
    const VertexSetup &s = vp.m_Setup;
    for (int j = 0; j < 4; ++j) clip[j] = Column(vp.m_WorldViewProj, j);
    for (int j = 0; j < 3; ++j) world[j] = Column(s.world, j);
    eyeZ = Column(vp.m_WorldView, 2);
    eye = Splat3(vp.m_Eye);
    base = Splat3(vp.m_Base);
    power = s.material.power;
    powerMode = power == 0.0f    ? Power::One
                : !(power > 0)   ? Power::Pow
                : power == 1.0f  ? Power::Linear
                                 : Power::PowUnlessZero;
    for (const PreparedLight &p : vp.m_Lights) {
      BatchLight l;
      l.fixed = p.type == LightType::Directional || p.type == LightType::ParallelPoint;
      if (l.fixed && !p.fixedReaches) continue;
      l.spot = p.type == LightType::Spot;
      l.attenuated = p.attenuated;
      l.specular = p.specular;
      l.towards = Splat3(p.fixed);
      l.k = Splat(p.fixedK);
      l.position = Splat3(p.position);
      l.axis = Splat3(p.axis);
      l.range = Splat(p.range);
      l.att0 = Splat(p.att[0]), l.att1 = Splat(p.att[1]), l.att2 = Splat(p.att[2]);
      l.cosTheta = Splat(p.cosTheta), l.cosPhi = Splat(p.cosPhi), l.invCone = Splat(p.invCone);
      l.falloff = p.falloff;
      l.diffuse = Splat3(p.diffuse);
      l.specularColour = Splat3(p.specularColour);
      needView = needView || l.specular;
      anySpot = anySpot || l.spot;
      lights.push_back(l);
    }
    lanes.resize(lights.size());
    alpha255 = Splat(Clamp01(s.material.diffuse[3]) * 255.0f);
    const Viewport &v = s.viewport;
    xMin = Splat(vp.m_XMin), xMax = Splat(vp.m_XMax), yMin = Splat(vp.m_YMin), yMax = Splat(vp.m_YMax);
    screenX = Splat(float(v.x)), screenY = Splat(float(v.y));
    clipX = Splat(v.clipX), clipY = Splat(v.clipY);
    sxScale = Splat(vp.m_SxScale), syScale = Splat(vp.m_SyScale);
    minZ = Splat(v.minZ), depthZ = Splat(v.maxZ - v.minZ);
  }

  // Group g of `count` (<= kChunk) D3DVERTEX records: clip position and fog's eye z into the
  // chunk's lanes, world position and normal returned. A last group of fewer than four repeats
  // its last vertex in the spare lanes.
  Geometry Transform(const uint8_t *in, int count, int stride, int g) {
    F4 a[4], b[4];
    const uint8_t *r = in + ptrdiff_t(4 * g) * stride;
    const bool whole = 4 * g + 4 <= count;
    for (int i = 0; i < 4; ++i, r += stride) {
      const float *f = reinterpret_cast<const float *>(whole ? r : in + ptrdiff_t(std::min(4 * g + i, count - 1)) * stride);
      a[i] = _mm_loadu_ps(f), b[i] = _mm_loadu_ps(f + 4);
    }
    Transpose(a);
    Transpose(b);
    const F3 p{a[0], a[1], a[2]}, normal{a[3], b[0], b[1]};
    for (int j = 0; j < 4; ++j) clipLanes[j].Set(g, clip[j].Point(p));
    if (fog.mode != Fog::None) fogLanes.Set(g, eyeZ.Point(p));
    return {F3{world[0].Point(p), world[1].Point(p), world[2].Point(p)},
            F3{world[0].Linear(normal), world[1].Linear(normal), world[2].Linear(normal)}};
  }

  // Point and spot lights: the direction to the light, the distance and whether that is within
  // the range.
  static F3 Towards(const BatchLight &l, const F3 &wp, F4 *dist, F4 *inRange) {
    F3 L = Sub(l.position, wp);
    *dist = _mm_sqrt_ps(Dot(L, L));
    *inRange = _mm_cmpngt_ps(*dist, l.range);
    return SelectMostly(_mm_cmpgt_ps(*dist, _mm_setzero_ps()), Scale(L, _mm_div_ps(Splat(1.0f), *dist)), L);
  }

  // Spot lights: the cone's factor where it needs pow (in range, between the cones), and what it
  // is elsewhere.
  void Cone(const BatchLight &l, LightLanes &out, const F3 &wp, int g) const {
    F4 dist, inRange;
    F3 L = Towards(l, wp, &dist, &inRange);
    F4 cosA = _mm_xor_ps(Dot(L, l.axis), Splat(-0.0f));
    F4 inside = _mm_cmpge_ps(cosA, l.cosTheta), outside = _mm_cmple_ps(cosA, l.cosPhi);
    out.coneBase.Set(g, _mm_and_ps(inside, Splat(1.0f)));
    out.cone.Set(g, _mm_mul_ps(_mm_sub_ps(cosA, l.cosPhi), l.invCone));
    out.coneWhere.Set(g, _mm_andnot_ps(_mm_or_ps(inside, outside), inRange));
  }

  // Every light's diffuse term on one group, and what the specular terms need afterwards.
  F3 Diffuse(const Geometry &geo, int g) {
    const F4 zero = _mm_setzero_ps(), one = Splat(1.0f);
    const F3 n = geo.normal;
    F3 view{zero, zero, zero};
    if (needView) view = Normalized(Sub(eye, geo.world));
    F3 d = base;
    for (size_t i = 0; i < lights.size(); ++i) {
      const BatchLight &l = lights[i];
      LightLanes &out = lanes[i];
      F3 L;
      F4 k, active;
      if (l.fixed) {
        L = l.towards, k = l.k, active = AllLanes();
      } else {
        F4 dist, inRange;
        L = Towards(l, geo.world, &dist, &inRange);
        F4 atten = one, spot = one;
        if (l.attenuated) {
          F4 den = _mm_add_ps(_mm_add_ps(l.att0, _mm_mul_ps(l.att1, dist)),
                              _mm_mul_ps(_mm_mul_ps(l.att2, dist), dist));
          atten = SelectMostly(_mm_cmpgt_ps(den, zero), _mm_div_ps(one, den), zero);
        }
        if (l.spot) spot = Select(out.coneWhere[g], out.cone[g], out.coneBase[g]);
        k = _mm_mul_ps(atten, spot);
        active = _mm_andnot_ps(_mm_cmple_ps(k, zero), inRange);
      }
      F4 ndl = _mm_mul_ps(Max0(Dot(n, L)), k);
      F3 lit = Add(d, Scale(l.diffuse, ndl));
      d = l.fixed ? lit : SelectMostly(active, lit, d);
      if (!l.specular) continue;
      F4 ndh = Max0(Dot(n, Normalized(Add(L, view))));
      F4 nonZero = _mm_cmpneq_ps(ndh, zero);
      out.k.Set(g, k);
      out.active.Set(g, active);
      switch (powerMode) {
        case Power::One: out.pw.Set(g, one), out.powWhere.Set(g, AllLanes()); break;
        case Power::Linear: out.pw.Set(g, ndh), out.powWhere.Set(g, nonZero); break;
        case Power::PowUnlessZero: out.pw.Set(g, ndh), out.powWhere.Set(g, _mm_and_ps(nonZero, active)); break;
        case Power::Pow: out.pw.Set(g, ndh), out.powWhere.Set(g, active); break;
      }
    }
    return d;
  }

  // The specular sum of one group, the lights in order.
  F3 Specular(int g) const {
    const F4 zero = _mm_setzero_ps();
    F3 s{zero, zero, zero};
    for (size_t i = 0; i < lights.size(); ++i) {
      const BatchLight &l = lights[i];
      if (!l.specular) continue;
      const LightLanes &in = lanes[i];
      // pw: pow's result (or N.H, or 1) where wanted, else 0.
      F4 sp = _mm_mul_ps(in.k[g], _mm_and_ps(in.powWhere[g], in.pw[g]));
      F3 lit = Add(s, Scale(l.specularColour, sp));
      s = l.fixed ? lit : SelectMostly(in.active[g], lit, s);
    }
    return s;
  }

  // Group g's colours, clip codes and screen positions into out[0..] and, where the clip code is
  // 0, screen[0..] (the group's first vertex at index 0).
  void Output(int g, const F3 &d, const F3 &s, const uint8_t *in, int count, int stride,
              ClipVertex *out, ScreenVertex *screen) const {
    const F4 zero = _mm_setzero_ps(), one = Splat(1.0f), k255 = Splat(255.0f);
    F4 colour[4] = {_mm_mul_ps(Clamp01(d.x, one), k255), _mm_mul_ps(Clamp01(d.y, one), k255),
                    _mm_mul_ps(Clamp01(d.z, one), k255), alpha255};
    F4 specular[4] = {_mm_mul_ps(Clamp01(s.x, one), k255), _mm_mul_ps(Clamp01(s.y, one), k255),
                      _mm_mul_ps(Clamp01(s.z, one), k255),
                      fog.mode != Fog::None ? fogLanes[g] : one};
    F4 pos[4] = {clipLanes[0][g], clipLanes[1][g], clipLanes[2][g], clipLanes[3][g]};
    const F4 x = pos[0], y = pos[1], z = pos[2], w = pos[3];

    // As ClipCode.
    auto bit = [](F4 mask, uint32_t code) {
      return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(int(code)));
    };
    __m128i code = _mm_or_si128(bit(_mm_cmplt_ps(x, _mm_mul_ps(xMin, w)), kClipLeft),
                                bit(_mm_cmpgt_ps(x, _mm_mul_ps(xMax, w)), kClipRight));
    code = _mm_or_si128(code, bit(_mm_cmpgt_ps(y, _mm_mul_ps(yMax, w)), kClipTop));
    code = _mm_or_si128(code, bit(_mm_cmplt_ps(y, _mm_mul_ps(yMin, w)), kClipBottom));
    code = _mm_or_si128(code, bit(_mm_or_ps(_mm_cmplt_ps(z, zero), _mm_cmple_ps(w, zero)), kClipFront));
    code = _mm_or_si128(code, bit(_mm_cmpgt_ps(z, w), kClipBack));
    alignas(16) uint32_t codes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(codes), code);

    // As ToScreen.
    F4 onScreen[4] = {zero, zero, zero, zero};
    if (screen) {
      F4 rhw = Select(_mm_cmpneq_ps(w, zero), _mm_div_ps(one, w), zero);
      onScreen[0] = _mm_add_ps(screenX, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(x, rhw), clipX), sxScale));
      onScreen[1] = _mm_add_ps(screenY, _mm_mul_ps(_mm_sub_ps(clipY, _mm_mul_ps(y, rhw)), syScale));
      onScreen[2] = _mm_add_ps(minZ, _mm_mul_ps(_mm_mul_ps(z, rhw), depthZ));
      onScreen[3] = rhw;
      Transpose(onScreen);
    }

    Transpose(pos);
    Transpose(colour);
    Transpose(specular);
    const int lanes = std::min(4, count - 4 * g);
    const uint8_t *uv = in + 6 * sizeof(float);
    for (int i = 0; i < lanes; ++i, uv += stride) {
      ClipVertex &o = out[i];
      _mm_storeu_ps(&o.x, pos[i]);
      _mm_storeu_ps(&o.r, colour[i]);
      _mm_storeu_ps(&o.sr, specular[i]);
      std::memcpy(&o.u, uv, 2 * sizeof(float));
      o.clip = codes[i];
      if (screen && codes[i] == 0) {
        ScreenVertex &v = screen[i];
        _mm_storeu_ps(&v.x, onScreen[i]);
        _mm_storeu_ps(&v.r, colour[i]);
        _mm_storeu_ps(&v.sr, specular[i]);
        std::memcpy(&v.u, uv, 2 * sizeof(float));
      }
    }
  }

  // count (<= kChunk) vertices through every stage.
  void Run(const uint8_t *in, int count, int stride, ClipVertex *out, ScreenVertex *screen) {
    const int groups = (count + 3) / 4;
    // Spot cones take pow before the lighting pass, from a transform kept for it.
    if (anySpot) {
      for (int g = 0; g < groups; ++g) {
        Geometry geo = Transform(in, count, stride, g);
        worldLanes.Set(g, geo.world), normalLanes.Set(g, geo.normal);
        for (size_t i = 0; i < lights.size(); ++i)
          if (lights[i].spot) Cone(lights[i], lanes[i], geo.world, g);
      }
      for (size_t i = 0; i < lights.size(); ++i)
        if (lights[i].spot) PowWhere(lanes[i].cone, lanes[i].coneWhere, lights[i].falloff, groups);
    }
    for (int g = 0; g < groups; ++g) {
      Geometry geo = anySpot ? Geometry{worldLanes[g], normalLanes[g]} : Transform(in, count, stride, g);
      diffuseLanes.Set(g, Diffuse(geo, g));
    }
    if (powerMode == Power::Pow || powerMode == Power::PowUnlessZero)
      for (size_t i = 0; i < lights.size(); ++i)
        if (lights[i].specular) PowWhere(lanes[i].pw, lanes[i].powWhere, power, groups);
    if (fog.mode != Fog::None)
      for (int i = 0; i < 4 * groups; ++i) fogLanes.v[i] = FogFactor(fog, fogLanes.v[i]);
    for (int g = 0; g < groups; ++g)
      Output(g, diffuseLanes[g], Specular(g), in + ptrdiff_t(4 * g) * stride, count, stride,
             out + 4 * g, screen ? screen + 4 * g : nullptr);
  }

  const FogParams &fog;
  Column clip[4], world[3], eyeZ;
  F3 eye, base;
  float power;
  Power powerMode;
  bool needView = false, anySpot = false;
  std::vector<BatchLight> lights;
  std::vector<LightLanes> lanes;  // one per light
  F4 alpha255;
  F4 xMin, xMax, yMin, yMax;
  F4 screenX, screenY, clipX, clipY, sxScale, syScale, minZ, depthZ;
  // The chunk at hand.
  Lanes clipLanes[4], fogLanes;
  Lanes3 worldLanes, normalLanes, diffuseLanes;
};

#endif  // __SSE2__

void VertexProcessor::ProcessLit(const void *vertices, int count, int stride, ClipVertex *out,
                                 ScreenVertex *screen) const {
#ifdef __SSE2__
  LitBatch batch(*this);
  const uint8_t *in = static_cast<const uint8_t *>(vertices);
  for (int i = 0; i < count; i += kChunk)
    batch.Run(in + ptrdiff_t(i) * stride, std::min(kChunk, count - i), stride, out + i,
              screen ? screen + i : nullptr);
#else
  ProcessLitScalar(vertices, count, stride, out);
  if (screen)
    for (int i = 0; i < count; ++i)
      if (out[i].clip == 0) screen[i] = ToScreen(out[i]);
#endif
}

// ---- clipping -------------------------------------------------------------------------------

namespace {

float PlaneDistance(const ClipVertex &v, uint32_t plane, const Viewport &vp) {
  switch (plane) {
    case kClipLeft: return v.x - vp.clipX * v.w;
    case kClipRight: return (vp.clipX + vp.clipWidth) * v.w - v.x;
    case kClipTop: return vp.clipY * v.w - v.y;
    case kClipBottom: return v.y - (vp.clipY - vp.clipHeight) * v.w;
    case kClipFront: return v.z;
    default: return v.w - v.z;
  }
}

ClipVertex LerpVertex(const ClipVertex &a, const ClipVertex &b, float t) {
  ClipVertex r;
  const float *fa = &a.x, *fb = &b.x;
  float *fr = &r.x;
  constexpr int kFloats = int(offsetof(ClipVertex, clip) / sizeof(float));
  for (int k = 0; k < kFloats; ++k) fr[k] = fa[k] + (fb[k] - fa[k]) * t;
  r.clip = 0;
  return r;
}

}  // namespace

int ClipPolygon(const ClipVertex *in, int n, uint32_t planes, const Viewport &vp, ClipVertex *out) {
  ClipVertex bufA[kMaxClipVertices], bufB[kMaxClipVertices];
  int count = std::min(n, kMaxClipVertices);
  std::copy(in, in + count, bufA);
  ClipVertex *src = bufA, *dst = bufB;
  for (uint32_t plane = 1; plane <= kClipBack; plane <<= 1) {
    if (!(planes & plane)) continue;
    int m = 0;
    for (int i = 0; i < count; ++i) {
      const ClipVertex &a = src[i], &b = src[(i + 1) % count];
      float da = PlaneDistance(a, plane, vp), db = PlaneDistance(b, plane, vp);
      if (da >= 0) {
        if (m < kMaxClipVertices) dst[m++] = a;
      }
      if ((da >= 0) != (db >= 0)) {
        float t = da / (da - db);
        if (m < kMaxClipVertices) dst[m++] = LerpVertex(a, b, t);
      }
    }
    count = m;
    std::swap(src, dst);
    if (count < 3) return 0;
  }
  std::copy(src, src + count, out);
  return count;
}

bool ClipLine(const ClipVertex &a, const ClipVertex &b, uint32_t planes, const Viewport &vp,
              ClipVertex *outA, ClipVertex *outB) {
  float t0 = 0, t1 = 1;
  for (uint32_t plane = 1; plane <= kClipBack; plane <<= 1) {
    if (!(planes & plane)) continue;
    float da = PlaneDistance(a, plane, vp), db = PlaneDistance(b, plane, vp);
    if (da < 0 && db < 0) return false;
    if (da < 0) t0 = std::max(t0, da / (da - db));
    else if (db < 0) t1 = std::min(t1, da / (da - db));
  }
  if (t0 > t1) return false;
  *outA = LerpVertex(a, b, t0);
  *outB = LerpVertex(a, b, t1);
  return true;
}

}  // namespace vraster
