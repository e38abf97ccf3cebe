// Vertex processing: transform to clip space, lighting, fog factors, clip codes, homogeneous
// clipping and the viewport mapping.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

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
      L[0] = l.position[0] - from[0], L[1] = l.position[1] - from[1], L[2] = l.position[2] - from[2];
      float dist = std::sqrt(Dot(L, L));
      if (dist > l.range) continue;
      if (dist > 0) {
        float inv = 1.0f / dist;
        L[0] *= inv, L[1] *= inv, L[2] *= inv;
      }
      if (l.attenuated) {
        float den = l.att[0] + l.att[1] * dist + l.att[2] * dist * dist;
        atten = den > 0 ? 1.0f / den : 0.0f;
      }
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

void VertexProcessor::ProcessLit(const void *vertices, int count, int stride, ClipVertex *out) const {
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

void VertexProcessor::ProcessPrelit(const void *vertices, int count, int stride,
                                    ClipVertex *out) const {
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
