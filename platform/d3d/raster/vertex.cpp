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
        else spot = std::pow((cosA - l.cosPhi) * l.invCone, l.falloff);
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
      float pw = m.power == 0.0f                  ? 1.0f
                 : ndh == 0.0f && m.power > 0.0f ? 0.0f
                 : m.power == 1.0f               ? ndh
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
// ProcessLit in structure-of-arrays form: one SSE2 lane per vertex, vertices taken in chunks
// that go through each stage in turn (transform, then each light, then the output), so a light's
// constants stay in registers over the chunk and the calls to pow are made apart from the vector
// work. Every lane goes through the operations of ProcessLitScalar in the same order (IEEE add,
// mul, div and sqrt give the same bits in a lane as in a scalar register; the diffuse and
// specular sums still take the lights in order); its choices per vertex become lane masks.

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
  return Select(positive, F3{_mm_div_ps(v.x, l), _mm_div_ps(v.y, l), _mm_div_ps(v.z, l)}, v);
}
// std::max(v, 0.0f): 0 where v < 0, else v (-0 and NaN kept), as MAXPS does with 0 first.
inline F4 Max0(F4 v) { return _mm_max_ps(_mm_setzero_ps(), v); }
// As Clamp01 (MINPS with 1 first: 1 where v > 1, else v).
inline F4 Clamp01(F4 v) { return _mm_min_ps(Splat(1.0f), Max0(v)); }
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
constexpr int kGroups = kChunk / 4;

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

// t = std::pow(t, y) in the lanes where `where` is set.
void PowWhere(Lanes &t, const Lanes &where, float y, int groups) {
  for (int g = 0; g < groups; ++g)
    for (int lanes = _mm_movemask_ps(where[g]), i = 0; lanes; lanes >>= 1, ++i)
      if (lanes & 1) t.v[4 * g + i] = std::pow(t.v[4 * g + i], y);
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
  // A chunk on its way through the stages.
  struct Work {
    Lanes clip[4];  // x, y, z, w
    Lanes3 world, normal, view, diffuse, specular;
    Lanes fog;
    // Of the light at hand: direction, factor, the lanes it reaches, pow's argument and result
    // and where pow is wanted, and the spot factor outside the cone's edge.
    Lanes3 L;
    Lanes k, active, t, powWhere, spot;
  };

  explicit LitBatch(const VertexProcessor &vp) : vp(vp), fog(vp.m_Setup.fog) {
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
      lights.push_back(l);
    }
    alpha255 = Splat(Clamp01(s.material.diffuse[3]) * 255.0f);
    const Viewport &v = s.viewport;
    xMin = Splat(vp.m_XMin), xMax = Splat(vp.m_XMax), yMin = Splat(vp.m_YMin), yMax = Splat(vp.m_YMax);
    screenX = Splat(float(v.x)), screenY = Splat(float(v.y));
    clipX = Splat(v.clipX), clipY = Splat(v.clipY);
    sxScale = Splat(vp.m_SxScale), syScale = Splat(vp.m_SyScale);
    minZ = Splat(v.minZ), depthZ = Splat(v.maxZ - v.minZ);
  }

  // Positions and normals of `count` (<= kChunk) D3DVERTEX records into lanes; a last group of
  // fewer than four repeats its last vertex in the spare lanes.
  void Transform(const uint8_t *in, int count, int stride, Work &w) const {
    // Stores of __m128 may alias anything: constants are read into locals once.
    const Column c0 = clip[0], c1 = clip[1], c2 = clip[2], c3 = clip[3];
    const Column w0 = world[0], w1 = world[1], w2 = world[2], ez = eyeZ;
    const bool fogged = fog.mode != Fog::None;
    for (int g = 0; 4 * g < count; ++g) {
      F4 a[4], b[4];
      for (int i = 0; i < 4; ++i) {
        const float *r = reinterpret_cast<const float *>(in + ptrdiff_t(std::min(4 * g + i, count - 1)) * stride);
        a[i] = _mm_loadu_ps(r), b[i] = _mm_loadu_ps(r + 4);
      }
      Transpose(a);
      Transpose(b);
      const F3 p{a[0], a[1], a[2]}, normal{a[3], b[0], b[1]};
      w.clip[0].Set(g, c0.Point(p)), w.clip[1].Set(g, c1.Point(p));
      w.clip[2].Set(g, c2.Point(p)), w.clip[3].Set(g, c3.Point(p));
      w.world.Set(g, F3{w0.Point(p), w1.Point(p), w2.Point(p)});
      w.normal.Set(g, F3{w0.Linear(normal), w1.Linear(normal), w2.Linear(normal)});
      if (fogged) w.fog.Set(g, ez.Point(p));
    }
    const int groups = (count + 3) / 4;
    if (fogged)
      for (int i = 0; i < 4 * groups; ++i) w.fog.v[i] = FogFactor(fog, w.fog.v[i]);
    else
      for (int g = 0; g < groups; ++g) w.fog.Set(g, Splat(1.0f));
  }

  // The diffuse and specular sums of the lights (before clamping), as LightVertex adds them.
  void Light(Work &w, int groups) const {
    const F3 e = eye, b = base;
    const F4 zero = _mm_setzero_ps();
    const bool view = needView;
    for (int g = 0; g < groups; ++g) {
      if (view) w.view.Set(g, Normalized(Sub(e, w.world[g])));
      w.diffuse.Set(g, b);
      w.specular.Set(g, F3{zero, zero, zero});
    }
    for (const BatchLight &l : lights) {
      if (l.fixed) {
        AddLight<true>(l, w, groups);
      } else {
        Towards(l, w, groups);
        AddLight<false>(l, w, groups);
      }
    }
  }

  // Point and spot lights: direction, factor and the lanes the light reaches.
  void Towards(const BatchLight &light, Work &w, int groups) const {
    const BatchLight l = light;
    const F4 zero = _mm_setzero_ps(), one = Splat(1.0f);
    for (int g = 0; g < groups; ++g) {
      F3 L = Sub(l.position, w.world[g]);
      F4 dist = _mm_sqrt_ps(Dot(L, L));
      F4 inRange = _mm_cmpngt_ps(dist, l.range);
      L = Select(_mm_cmpgt_ps(dist, zero), Scale(L, _mm_div_ps(one, dist)), L);
      F4 atten = one;
      if (l.attenuated) {
        F4 den = _mm_add_ps(_mm_add_ps(l.att0, _mm_mul_ps(l.att1, dist)),
                            _mm_mul_ps(_mm_mul_ps(l.att2, dist), dist));
        atten = Select(_mm_cmpgt_ps(den, zero), _mm_div_ps(one, den), zero);
      }
      w.L.Set(g, L);
      w.k.Set(g, atten);
      w.active.Set(g, inRange);
      if (l.spot) {
        F4 cosA = _mm_xor_ps(Dot(L, l.axis), Splat(-0.0f));
        F4 inside = _mm_cmpge_ps(cosA, l.cosTheta), outside = _mm_cmple_ps(cosA, l.cosPhi);
        w.spot.Set(g, _mm_and_ps(inside, one));
        w.t.Set(g, _mm_mul_ps(_mm_sub_ps(cosA, l.cosPhi), l.invCone));
        w.powWhere.Set(g, _mm_andnot_ps(_mm_or_ps(inside, outside), inRange));
      }
    }
    if (l.spot) PowWhere(w.t, w.powWhere, l.falloff, groups);
    for (int g = 0; g < groups; ++g) {
      F4 spot = l.spot ? Select(w.powWhere[g], w.t[g], w.spot[g]) : one;
      F4 k = _mm_mul_ps(w.k[g], spot);
      w.k.Set(g, k);
      w.active.Set(g, _mm_andnot_ps(_mm_cmple_ps(k, zero), w.active[g]));
    }
  }

  // One light's diffuse and specular terms added where it reaches. Fixed: the light's direction
  // and factor are the same at every vertex and it reaches them all; else they are in w.
  template <bool kFixed>
  void AddLight(const BatchLight &l, Work &w, int groups) const {
    const F4 zero = _mm_setzero_ps(), one = Splat(1.0f);
    const F3 towards = l.towards, diffuse = l.diffuse, specularColour = l.specularColour;
    const F4 fixedK = l.k;
    const bool specular = l.specular;
    const Power mode = powerMode;
    const bool pow = specular && (mode == Power::Pow || mode == Power::PowUnlessZero);
    for (int g = 0; g < groups; ++g) {
      const F3 L = kFixed ? towards : w.L[g], n = w.normal[g];
      const F4 k = kFixed ? fixedK : w.k[g], active = kFixed ? AllLanes() : w.active[g];
      F4 ndl = _mm_mul_ps(Max0(Dot(n, L)), k);
      const F3 d = w.diffuse[g], add = Scale(diffuse, ndl);
      w.diffuse.Set(g, kFixed ? Add(d, add) : Select(active, Add(d, add), d));
      if (!specular) continue;
      F4 ndh = Max0(Dot(n, Normalized(Add(L, w.view[g]))));
      if (pow) {
        w.t.Set(g, ndh);
        w.powWhere.Set(g, mode == Power::Pow ? active : _mm_andnot_ps(_mm_cmpeq_ps(ndh, zero), active));
        continue;
      }
      F4 pw = mode == Power::One ? one : _mm_andnot_ps(_mm_cmpeq_ps(ndh, zero), ndh);
      AddSpecular<kFixed>(specularColour, k, active, pw, w, g);
    }
    if (!pow) return;
    PowWhere(w.t, w.powWhere, power, groups);
    for (int g = 0; g < groups; ++g)
      AddSpecular<kFixed>(specularColour, kFixed ? fixedK : w.k[g], kFixed ? AllLanes() : w.active[g],
                          _mm_and_ps(w.powWhere[g], w.t[g]), w, g);
  }
  template <bool kFixed>
  static void AddSpecular(const F3 &colour, F4 k, F4 active, F4 pw, Work &w, int g) {
    const F3 s = w.specular[g], add = Scale(colour, _mm_mul_ps(k, pw));
    w.specular.Set(g, kFixed ? Add(s, add) : Select(active, Add(s, add), s));
  }

  // Colours, clip codes and screen positions into out[0..count-1] and, where the clip code is 0,
  // screen[0..count-1].
  void Output(const Work &w, const uint8_t *in, int count, int stride, ClipVertex *out,
              ScreenVertex *screen) const {
    const F4 zero = _mm_setzero_ps(), k255 = Splat(255.0f), alpha = alpha255;
    const F4 xLo = xMin, xHi = xMax, yLo = yMin, yHi = yMax;
    const F4 sx0 = screenX, sy0 = screenY, cx = clipX, cy = clipY, sxk = sxScale, syk = syScale;
    const F4 z0 = minZ, zk = depthZ;
    for (int g = 0; 4 * g < count; ++g) {
      const F3 d = w.diffuse[g], s = w.specular[g];
      F4 colour[4] = {_mm_mul_ps(Clamp01(d.x), k255), _mm_mul_ps(Clamp01(d.y), k255),
                      _mm_mul_ps(Clamp01(d.z), k255), alpha};
      F4 specular[4] = {_mm_mul_ps(Clamp01(s.x), k255), _mm_mul_ps(Clamp01(s.y), k255),
                        _mm_mul_ps(Clamp01(s.z), k255), w.fog[g]};
      F4 pos[4] = {w.clip[0][g], w.clip[1][g], w.clip[2][g], w.clip[3][g]};
      const F4 x = pos[0], y = pos[1], z = pos[2], wc = pos[3];

      // As ClipCode.
      auto bit = [](F4 mask, uint32_t code) {
        return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(int(code)));
      };
      __m128i code = _mm_or_si128(bit(_mm_cmplt_ps(x, _mm_mul_ps(xLo, wc)), kClipLeft),
                                  bit(_mm_cmpgt_ps(x, _mm_mul_ps(xHi, wc)), kClipRight));
      code = _mm_or_si128(code, bit(_mm_cmpgt_ps(y, _mm_mul_ps(yHi, wc)), kClipTop));
      code = _mm_or_si128(code, bit(_mm_cmplt_ps(y, _mm_mul_ps(yLo, wc)), kClipBottom));
      code = _mm_or_si128(code, bit(_mm_or_ps(_mm_cmplt_ps(z, zero), _mm_cmple_ps(wc, zero)), kClipFront));
      code = _mm_or_si128(code, bit(_mm_cmpgt_ps(z, wc), kClipBack));
      alignas(16) uint32_t codes[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(codes), code);

      // As ToScreen.
      F4 onScreen[4] = {zero, zero, zero, zero};
      if (screen) {
        F4 rhw = Select(_mm_cmpneq_ps(wc, zero), _mm_div_ps(Splat(1.0f), wc), zero);
        onScreen[0] = _mm_add_ps(sx0, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(x, rhw), cx), sxk));
        onScreen[1] = _mm_add_ps(sy0, _mm_mul_ps(_mm_sub_ps(cy, _mm_mul_ps(y, rhw)), syk));
        onScreen[2] = _mm_add_ps(z0, _mm_mul_ps(_mm_mul_ps(z, rhw), zk));
        onScreen[3] = rhw;
        Transpose(onScreen);
      }

      Transpose(pos);
      Transpose(colour);
      Transpose(specular);
      for (int i = 0; i < 4 && 4 * g + i < count; ++i) {
        const int at = 4 * g + i;
        const uint8_t *uv = in + ptrdiff_t(at) * stride + 6 * sizeof(float);
        ClipVertex &o = out[at];
        _mm_storeu_ps(&o.x, pos[i]);
        _mm_storeu_ps(&o.r, colour[i]);
        _mm_storeu_ps(&o.sr, specular[i]);
        std::memcpy(&o.u, uv, 2 * sizeof(float));
        o.clip = codes[i];
        if (screen && codes[i] == 0) {
          ScreenVertex &v = screen[at];
          _mm_storeu_ps(&v.x, onScreen[i]);
          _mm_storeu_ps(&v.r, colour[i]);
          _mm_storeu_ps(&v.sr, specular[i]);
          std::memcpy(&v.u, uv, 2 * sizeof(float));
        }
      }
    }
  }

  // count (<= kChunk) vertices through every stage.
  void Run(const uint8_t *in, int count, int stride, ClipVertex *out, ScreenVertex *screen) const {
    Work w;
    Transform(in, count, stride, w);
    Light(w, (count + 3) / 4);
    Output(w, in, count, stride, out, screen);
  }

  const VertexProcessor &vp;
  const FogParams &fog;
  Column clip[4], world[3], eyeZ;
  F3 eye, base;
  float power;
  Power powerMode;
  bool needView = false;
  std::vector<BatchLight> lights;
  F4 alpha255;
  F4 xMin, xMax, yMin, yMax;
  F4 screenX, screenY, clipX, clipY, sxScale, syScale, minZ, depthZ;
};

#endif  // __SSE2__

void VertexProcessor::ProcessLit(const void *vertices, int count, int stride, ClipVertex *out,
                                 ScreenVertex *screen) const {
#ifdef __SSE2__
  const LitBatch batch(*this);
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
