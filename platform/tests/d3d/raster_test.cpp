// The rasterizer on tiny targets: fill rule, depth switches, blend factors, colour key, texture
// addressing and filtering, flat shading and lighting of one vertex under each light type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "d3d/raster/raster.h"

namespace {

using namespace vraster;

// An 8x8 (or other) 32-bit target with an optional z-buffer.
struct Target {
  int w, h;
  std::vector<uint32_t> px;
  std::vector<uint16_t> z;
  Rasterizer r;
  Target(int width = 8, int height = 8, bool zbuffer = false) : w(width), h(height), px(size_t(w * h), 0) {
    if (zbuffer) z.assign(size_t(w * h), 0xFFFF);
    Surface s;
    s.pixels = reinterpret_cast<uint8_t *>(px.data());
    s.pitch = w * 4;
    s.width = w, s.height = h;
    s.format = PixelFormat::Argb8888;
    r.SetTarget(s, zbuffer ? z.data() : nullptr, w * 2);
  }
  uint32_t At(int x, int y) const { return px[size_t(y * w + x)]; }
};

ScreenVertex V(float x, float y, uint32_t argb = 0xFFFFFFFF, float z = 0.5f, float u = 0, float v = 0) {
  ScreenVertex s{};
  s.x = x, s.y = y, s.z = z, s.rhw = 1.0f;
  s.a = float(argb >> 24), s.r = float((argb >> 16) & 255), s.g = float((argb >> 8) & 255);
  s.b = float(argb & 255);
  s.fog = 1.0f;
  s.u = u, s.v = v;
  return s;
}

// Additive state: every coverage adds 0x10 to each channel, so a pixel drawn twice shows 0x20.
RasterState Additive() {
  RasterState st;
  st.cull = Cull::None;
  st.blendEnable = true;
  st.srcBlend = Blend::One;
  st.destBlend = Blend::One;
  return st;
}

TEST(RasterFill, SharedEdgesDrawEachPixelOnce) {
  struct Case {
    const char *name;
    float x0, y0, x1, y1;  // quad corners, split on the diagonal
  } cases[] = {
      {"integer corners", 0, 0, 8, 8},
      {"centres on the edges", 0.5f, 0.5f, 7.5f, 7.5f},
      {"fractional corners", 0.3f, 0.7f, 7.2f, 6.6f},
      {"negative start", -1.25f, -0.5f, 6.75f, 9.0f},
  };
  for (const Case &c : cases) {
    Target t;
    t.r.SetState(Additive());
    const uint32_t k = 0xFF101010;
    ScreenVertex a = V(c.x0, c.y0, k), b = V(c.x1, c.y0, k), d = V(c.x1, c.y1, k), e = V(c.x0, c.y1, k);
    t.r.DrawTriangle(a, b, d);
    t.r.DrawTriangle(a, d, e);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        float cx = x + 0.5f, cy = y + 0.5f;
        // Inside by the top-left rule: left and top edges in, right and bottom out.
        bool inside = cx >= c.x0 && cx < c.x1 && cy >= c.y0 && cy < c.y1;
        EXPECT_EQ(t.At(x, y) & 0xFFFFFF, inside ? 0x101010u : 0u) << c.name << " at " << x << "," << y;
      }
  }
}

// Slanted edges whose x at every row centre is exact, through pixel centres on every other row:
// a centre on a left edge is in, one on a right edge out. The long edge on either side, and a
// side of two short edges meeting at a row centre.
TEST(RasterFill, SlantedEdgesThroughPixelCentresFollowTheTopLeftRule) {
  struct Case {
    const char *name;
    float x[3], y[3];
    float (*left)(float yc), (*right)(float yc);  // the edges' x at a row centre
  } cases[] = {
      {"right edge slanted", {0.5f, 4.5f, 0.5f}, {0.5f, 0.5f, 8.5f},
       [](float) { return 0.5f; }, [](float yc) { return 4.5f - 0.5f * (yc - 0.5f); }},
      {"left edge slanted", {3.5f, 7.5f, 7.5f}, {0.5f, 0.5f, 8.5f},
       [](float yc) { return 3.5f + 0.5f * (yc - 0.5f); }, [](float) { return 7.5f; }},
      {"two short edges on the right", {0.5f, 6.5f, 0.5f}, {0.5f, 4.5f, 8.5f},
       [](float) { return 0.5f; },
       [](float yc) { return yc < 4.5f ? 0.5f + 1.5f * (yc - 0.5f) : 6.5f - 1.5f * (yc - 4.5f); }},
      {"two short edges on the left", {6.5f, 0.5f, 6.5f}, {0.5f, 4.5f, 8.5f},
       [](float yc) { return yc < 4.5f ? 6.5f - 1.5f * (yc - 0.5f) : 0.5f + 1.5f * (yc - 4.5f); },
       [](float) { return 6.5f; }},
  };
  for (const Case &c : cases) {
    Target t;
    t.r.SetState(Additive());
    const uint32_t k = 0xFF101010;
    t.r.DrawTriangle(V(c.x[0], c.y[0], k), V(c.x[1], c.y[1], k), V(c.x[2], c.y[2], k));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        const bool inside = cx >= c.left(cy) && cx < c.right(cy);
        EXPECT_EQ(t.At(x, y) & 0xFFFFFF, inside ? 0x101010u : 0u) << c.name << " at " << x << "," << y;
      }
  }
}

// Vertices far outside the target, beyond the range of the pixel columns' integers: the rows'
// ends are limited before they become columns, so the triangle still covers the whole target.
TEST(RasterFill, EdgesFarOutsideTheTargetStillCoverIt) {
  const float spans[] = {1e9f, 5e9f, 3e10f};
  for (float s : spans) {
    Target t;
    t.r.SetState(Additive());
    const uint32_t k = 0xFF101010;
    t.r.DrawTriangle(V(-s, -1, k), V(s, -1, k), V(4, s, k));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(t.At(x, y) & 0xFFFFFF, 0x101010u) << s << " at " << x << "," << y;
  }
}

TEST(RasterFill, FanAroundACentreCoversOnce) {
  Target t;
  t.r.SetState(Additive());
  const uint32_t k = 0xFF101010;
  ScreenVertex centre = V(3.7f, 4.2f, k);
  ScreenVertex ring[] = {V(0, 0, k), V(8, 0, k), V(8, 8, k), V(0, 8, k)};
  for (int i = 0; i < 4; ++i) t.r.DrawTriangle(centre, ring[i], ring[(i + 1) % 4]);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.At(x, y) & 0xFFFFFF, 0x101010u) << x << "," << y;
}

TEST(RasterFill, CullModesFollowScreenOrientation) {
  // (0,0) (8,0) (0,8) runs clockwise on the screen (y down).
  struct Case {
    Cull cull;
    bool drawClockwise, drawCounter;
  } cases[] = {{Cull::None, true, true}, {Cull::Clockwise, false, true}, {Cull::CounterClockwise, true, false}};
  for (const Case &c : cases) {
    Target t;
    RasterState st;
    st.cull = c.cull;
    t.r.SetState(st);
    t.r.DrawTriangle(V(0, 0), V(8, 0), V(0, 8));
    EXPECT_EQ(t.At(1, 1) != 0, c.drawClockwise) << int(c.cull);
    Target u;
    u.r.SetState(st);
    u.r.DrawTriangle(V(0, 0), V(0, 8), V(8, 0));
    EXPECT_EQ(u.At(1, 1) != 0, c.drawCounter) << int(c.cull);
  }
}

TEST(RasterDepth, CompareFunctionsAndWriteSwitch) {
  // Stored depth 0x8000; incoming z is stored as round(z * 65535) (0.5 gives 0x8000).
  struct Case {
    const char *name;
    Compare func;
    float z;
    bool write;
    bool drawn;
    uint16_t stored;  // afterwards
  } cases[] = {
      {"never", Compare::Never, 0.25f, true, false, 0x8000},
      {"less, nearer", Compare::Less, 0.25f, true, true, 0x4000},
      {"less, equal", Compare::Less, 0.5f, true, false, 0x8000},
      {"equal", Compare::Equal, 0.5f, true, true, 0x8000},
      {"less-equal, equal", Compare::LessEqual, 0.5f, true, true, 0x8000},
      {"greater, farther", Compare::Greater, 0.75f, true, true, 49151},  // 0.75 * 65535
      {"greater, nearer", Compare::Greater, 0.25f, true, false, 0x8000},
      {"not equal", Compare::NotEqual, 0.5f, true, false, 0x8000},
      {"greater-equal", Compare::GreaterEqual, 0.5f, true, true, 0x8000},
      {"always", Compare::Always, 0.8f, true, true, 52428},
      {"write off keeps depth", Compare::Less, 0.25f, false, true, 0x8000},
  };
  for (const Case &c : cases) {
    Target t(8, 8, true);
    std::fill(t.z.begin(), t.z.end(), uint16_t(0x8000));
    RasterState st;
    st.cull = Cull::None;
    st.zEnable = true;
    st.zFunc = c.func;
    st.zWrite = c.write;
    t.r.SetState(st);
    t.r.DrawTriangle(V(0, 0, 0xFFFFFFFF, c.z), V(8, 0, 0xFFFFFFFF, c.z), V(0, 8, 0xFFFFFFFF, c.z));
    EXPECT_EQ(t.At(1, 1) != 0, c.drawn) << c.name;
    EXPECT_EQ(t.z[9], c.stored) << c.name;
  }
}

TEST(RasterDepth, DisabledTestNeitherTestsNorWrites) {
  Target t(8, 8, true);
  std::fill(t.z.begin(), t.z.end(), uint16_t(0));
  RasterState st;
  st.cull = Cull::None;
  st.zEnable = false;
  t.r.SetState(st);
  t.r.DrawTriangle(V(0, 0, 0xFFFFFFFF, 0.9f), V(8, 0, 0xFFFFFFFF, 0.9f), V(0, 8, 0xFFFFFFFF, 0.9f));
  EXPECT_NE(t.At(1, 1), 0u);
  EXPECT_EQ(t.z[9], 0);
}

// Reference blend of one channel, in floats.
float RefFactor(Blend b, bool alpha, float s, float d, float sa, float da) {
  switch (b) {
    case Blend::Zero: return 0;
    case Blend::One: return 1;
    case Blend::SrcColor: return s;
    case Blend::InvSrcColor: return 1 - s;
    case Blend::SrcAlpha: return sa;
    case Blend::InvSrcAlpha: return 1 - sa;
    case Blend::DestAlpha: return da;
    case Blend::InvDestAlpha: return 1 - da;
    case Blend::DestColor: return d;
    case Blend::InvDestColor: return 1 - d;
    default: return alpha ? 1 : std::min(sa, 1 - da);
  }
}

TEST(RasterBlend, EveryFactorPairOnKnownColours) {
  const uint32_t src = 0x80C04020, dst = 0x40206090;
  for (int si = 1; si <= 13; ++si)
    for (int di = 1; di <= 13; ++di) {
      Blend sb = Blend(si), db = Blend(di);
      Target t(4, 4);
      std::fill(t.px.begin(), t.px.end(), dst);
      RasterState st;
      st.cull = Cull::None;
      st.blendEnable = true;
      st.srcBlend = sb;
      st.destBlend = db;
      t.r.SetState(st);
      t.r.DrawTriangle(V(0, 0, src), V(4, 0, src), V(0, 4, src));
      Blend es = sb, ed = db;
      if (sb == Blend::BothSrcAlpha) es = Blend::SrcAlpha, ed = Blend::InvSrcAlpha;
      if (sb == Blend::BothInvSrcAlpha) es = Blend::InvSrcAlpha, ed = Blend::SrcAlpha;
      if (sb != Blend::BothSrcAlpha && sb != Blend::BothInvSrcAlpha &&
          (db == Blend::BothSrcAlpha || db == Blend::BothInvSrcAlpha))
        ed = Blend::Zero;
      uint32_t got = t.At(0, 0);
      float sa = (src >> 24) / 255.0f, da = (dst >> 24) / 255.0f;
      for (int sh = 0; sh < 32; sh += 8) {
        float s = ((src >> sh) & 255) / 255.0f, d = ((dst >> sh) & 255) / 255.0f;
        bool alpha = sh == 24;
        float want = s * RefFactor(es, alpha, s, d, sa, da) + d * RefFactor(ed, alpha, s, d, sa, da);
        int w = int(std::lround(std::min(want, 1.0f) * 255.0f));
        int g = int((got >> sh) & 255);
        EXPECT_NEAR(g, w, 1) << "src " << si << " dest " << di << " channel shift " << sh;
      }
    }
}

// A 4x1 texture of four distinct 32-bit texels.
struct Strip {
  uint32_t texels[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  Texture tex;
  Strip() {
    tex.image.pixels = reinterpret_cast<uint8_t *>(texels);
    tex.image.pitch = 16;
    tex.image.width = 4, tex.image.height = 1;
    tex.image.format = PixelFormat::Argb8888;
  }
};

TEST(RasterTexture, AddressModesAcrossThreeRepeats) {
  // 12 pixels cover u from -1 to 2: pixel i samples u = (i + 0.5) / 4 - 1, texel floor(4u).
  struct Case {
    const char *name;
    Address mode;
    uint32_t want[12];  // low byte of the texel, 0 for the border colour
  } cases[] = {
      {"wrap", Address::Wrap, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}},
      {"mirror", Address::Mirror, {4, 3, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1}},
      {"clamp", Address::Clamp, {1, 1, 1, 1, 1, 2, 3, 4, 4, 4, 4, 4}},
      {"border", Address::Border, {0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    Strip s;
    Target t(12, 1);
    RasterState st;
    st.cull = Cull::None;
    st.texture = &s.tex;
    st.texBlend = TexBlend::Decal;
    st.addressU = c.mode;
    st.borderColor = 0xFF000000;
    t.r.SetState(st);
    t.r.DrawTriangle(V(0, 0, 0xFFFFFFFF, 0.5f, -1, 0), V(12, 0, 0xFFFFFFFF, 0.5f, 2, 0),
                     V(0, 4, 0xFFFFFFFF, 0.5f, -1, 1));
    t.r.DrawTriangle(V(12, 0, 0xFFFFFFFF, 0.5f, 2, 0), V(12, 4, 0xFFFFFFFF, 0.5f, 2, 1),
                     V(0, 4, 0xFFFFFFFF, 0.5f, -1, 1));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(t.At(i, 0) & 0xFF, c.want[i]) << c.name << " pixel " << i;
  }
}

TEST(RasterTexture, ColourKeyDiscardsTheKeyedTexelOnly) {
  Strip s;
  s.tex.hasColorKey = true;
  s.tex.colorKey = 0xFF000002;
  for (bool enable : {false, true}) {
    Target t(4, 1);
    std::fill(t.px.begin(), t.px.end(), 0xFF777777u);
    RasterState st;
    st.cull = Cull::None;
    st.texture = &s.tex;
    st.texBlend = TexBlend::Decal;
    st.colorKeyEnable = enable;
    t.r.SetState(st);
    t.r.DrawTriangle(V(0, 0, ~0u, 0.5f, 0, 0), V(8, 0, ~0u, 0.5f, 2, 0), V(0, 8, ~0u, 0.5f, 0, 2));
    EXPECT_EQ(t.At(0, 0), 0xFF000001u);
    EXPECT_EQ(t.At(1, 0), enable ? 0xFF777777u : 0xFF000002u) << enable;
    EXPECT_EQ(t.At(2, 0), 0xFF000003u);
  }
}

TEST(RasterTexture, BilinearBlendsNeighboursAndModulateUsesVertexColour) {
  uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
  Texture tex;
  tex.image.pixels = reinterpret_cast<uint8_t *>(texels);
  tex.image.pitch = 8, tex.image.width = 2, tex.image.height = 1;
  tex.image.format = PixelFormat::Xrgb8888;
  Target t(4, 1);
  RasterState st;
  st.cull = Cull::None;
  st.texture = &tex;
  st.bilinear = true;
  st.addressU = Address::Clamp;
  st.texBlend = TexBlend::Modulate;
  t.r.SetState(st);
  // Pixel i samples u = (i + 0.5) / 4: texel space 0.25, 0.75, 1.25, 1.75 -> 0, 0.25, 0.75, 1.
  const uint32_t grey = 0xFF808080;
  t.r.DrawTriangle(V(0, 0, grey, 0.5f, 0, 0), V(8, 0, grey, 0.5f, 2, 0), V(0, 8, grey, 0.5f, 0, 2));
  int want[4] = {0, 32, 96, 128};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(int(t.At(i, 0) & 0xFF), want[i], 1) << i;
}

TEST(RasterShade, FlatTakesTheSourceVertexAndGouraudInterpolates) {
  Target flat(8, 1), smooth(8, 1);
  RasterState st;
  st.cull = Cull::None;
  ScreenVertex a = V(0, 0, 0xFF000000), b = V(16, 0, 0xFFFF0000), c = V(0, 16, 0xFF000000);
  smooth.r.SetState(st);
  smooth.r.DrawTriangle(a, b, c);
  st.gouraud = false;
  flat.r.SetState(st);
  flat.r.DrawTriangleFlat(a, b, c, b);
  EXPECT_EQ(flat.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(flat.At(7, 0), 0xFFFF0000u);
  // Red at pixel centre 0.5: 255 * 0.5 / 16, and at 7.5: 255 * 7.5 / 16.
  EXPECT_NEAR(int((smooth.At(0, 0) >> 16) & 255), 8, 1);
  EXPECT_NEAR(int((smooth.At(7, 0) >> 16) & 255), 120, 1);
}

TEST(RasterTarget, SixteenAndTwentyFourBitTargetsStoreTheirFormat) {
  struct Case {
    PixelFormat format;
    int bpp;
    uint32_t want;  // raw value of colour 0xFF8040C0
  } cases[] = {{PixelFormat::Rgb565, 2, 0x8218}, {PixelFormat::Rgb555, 2, 0x4118}, {PixelFormat::Rgb888, 3, 0x8040C0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> mem(size_t(4 * 4 * c.bpp), 0);
    Surface s;
    s.pixels = mem.data(), s.pitch = 4 * c.bpp, s.width = 4, s.height = 4, s.format = c.format;
    Rasterizer r;
    r.SetTarget(s, nullptr, 0);
    RasterState st;
    st.cull = Cull::None;
    r.SetState(st);
    r.DrawTriangle(V(0, 0, 0xFF8040C0), V(4, 0, 0xFF8040C0), V(0, 4, 0xFF8040C0));
    uint32_t raw = 0;
    for (int k = 0; k < c.bpp; ++k) raw |= uint32_t(mem[size_t(k)]) << (8 * k);
    EXPECT_EQ(raw, c.want) << int(c.format);
  }
}

// ---- lighting -----------------------------------------------------------------------------

struct LitCase {
  const char *name;
  Light light;
  float want[3];
};

TEST(RasterLighting, OneVertexUnderEachLightType) {
  // Vertex at the origin, normal +z, camera at (0, 0, 10). Material: diffuse (1, 0.5, 0.25),
  // ambient 0.5 under an ambient state of 0.2, emissive 0.1, no specular.
  auto make = [](LightType type) {
    Light l;
    l.type = type;
    l.color[0] = l.color[1] = l.color[2] = 1.0f;
    return l;
  };
  std::vector<LitCase> cases;
  {
    LitCase c{"point straight above, attenuation 1/(1 + 0.5 d)", make(LightType::Point), {}};
    c.light.position[2] = 2.0f;
    c.light.att0 = 1, c.light.att1 = 0.5f;  // d = 2 -> 1/2
    float k = 0.5f;
    c.want[0] = k, c.want[1] = 0.5f * k, c.want[2] = 0.25f * k;
    cases.push_back(c);
  }
  {
    LitCase c{"point beyond its range", make(LightType::Point), {0, 0, 0}};
    c.light.position[2] = 2.0f;
    c.light.range = 1.5f;
    cases.push_back(c);
  }
  {
    LitCase c{"directional at 60 degrees", make(LightType::Directional), {}};
    c.light.direction[0] = -std::sin(1.0471976f), c.light.direction[2] = -std::cos(1.0471976f);
    float k = 0.5f;  // N.L = cos 60
    c.want[0] = k, c.want[1] = 0.5f * k, c.want[2] = 0.25f * k;
    cases.push_back(c);
  }
  {
    // Spot from (0, 0, 4) pointing down -z; the vertex lies on the axis: inside the hot spot.
    LitCase c{"spot on its axis", make(LightType::Spot), {}};
    c.light.position[2] = 4.0f;
    c.light.direction[2] = -1.0f;
    c.light.theta = 0.5f, c.light.phi = 1.0f;
    c.want[0] = 1.0f, c.want[1] = 0.5f, c.want[2] = 0.25f;
    cases.push_back(c);
  }
  {
    // Spot at (0, 0, 4) turned so the vertex is at angle a between the cones: with
    // theta/2 = 0.2, phi/2 = 0.6 and a = 0.4, spot = ((cos a - cos .6)/(cos .2 - cos .6))^2.
    LitCase c{"spot between its cones", make(LightType::Spot), {}};
    c.light.position[2] = 4.0f;
    c.light.direction[0] = std::sin(0.4f), c.light.direction[2] = -std::cos(0.4f);
    c.light.theta = 0.4f, c.light.phi = 1.2f, c.light.falloff = 2.0f;
    float s = (std::cos(0.4f) - std::cos(0.6f)) / (std::cos(0.2f) - std::cos(0.6f));
    s *= s;
    c.want[0] = s, c.want[1] = 0.5f * s, c.want[2] = 0.25f * s;  // L is the normal
    cases.push_back(c);
  }
  {
    LitCase c{"spot outside its cone", make(LightType::Spot), {0, 0, 0}};
    c.light.position[0] = 4.0f, c.light.position[2] = 0.1f;
    c.light.direction[2] = -1.0f;
    c.light.theta = 0.2f, c.light.phi = 0.4f;
    cases.push_back(c);
  }
  {
    // Parallel point: the direction comes from the object's origin (3, 0, 0), not the vertex.
    LitCase c{"parallel point from the object origin", make(LightType::ParallelPoint), {}};
    c.light.position[0] = 3.0f, c.light.position[2] = 3.0f;  // from (3,0,0): straight up
    c.want[0] = 1.0f, c.want[1] = 0.5f, c.want[2] = 0.25f;
    cases.push_back(c);
  }
  for (const LitCase &c : cases) {
    VertexSetup s;
    s.world = Identity();
    s.world.m[3][0] = c.light.type == LightType::ParallelPoint ? 3.0f : 0.0f;
    s.view = Identity();
    s.view.m[3][2] = -10.0f;  // camera at z = +10
    s.projection = Identity();
    s.lights = &c.light;
    s.lightCount = 1;
    s.material.diffuse[0] = 1, s.material.diffuse[1] = 0.5f, s.material.diffuse[2] = 0.25f;
    s.material.diffuse[3] = 0.75f;
    s.material.ambient[0] = s.material.ambient[1] = s.material.ambient[2] = 0.5f;
    s.material.emissive[0] = 0.1f;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.2f;
    VertexProcessor vp;
    vp.Setup(s);
    // The vertex lies 1 to the side of the parallel-point object's origin, so only the origin
    // gives the direction there.
    float p[3] = {c.light.type == LightType::ParallelPoint ? 4.0f : 0.0f, 0, 0}, n[3] = {0, 0, 1};
    float d[4], sp[3];
    vp.LightVertex(p, n, d, sp);
    // Emissive (0.1, 0, 0) plus material ambient 0.5 times the ambient state 0.2.
    float want[3] = {c.want[0] + 0.2f, c.want[1] + 0.1f, c.want[2] + 0.1f};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], std::min(want[k], 1.0f), 1e-4) << c.name << " channel " << k;
    EXPECT_NEAR(d[3], 0.75f, 1e-6) << c.name;
  }
}

TEST(RasterLighting, SpecularUsesTheHalfVectorAndTheNoSpecularFlag) {
  Light l;
  l.type = LightType::Directional;
  l.direction[2] = -1;  // light from +z, camera on +z: H = N
  VertexSetup s;
  s.world = s.view = s.projection = Identity();
  s.view.m[3][2] = -10.0f;
  s.lights = &l;
  s.lightCount = 1;
  s.material.specular[0] = s.material.specular[1] = s.material.specular[2] = 0.5f;
  s.material.power = 8;
  VertexProcessor vp;
  vp.Setup(s);
  float p[3] = {0, 0, 0}, n[3] = {0, 0, 1}, d[4], sp[3];
  vp.LightVertex(p, n, d, sp);
  EXPECT_NEAR(sp[0], 0.5f, 1e-5);
  // Normal tilted by 0.3 rad: N.H = cos 0.3 (and N is not renormalised).
  float tn[3] = {std::sin(0.3f), 0, std::cos(0.3f)};
  vp.LightVertex(p, tn, d, sp);
  EXPECT_NEAR(sp[1], 0.5f * std::pow(std::cos(0.3f), 8.0f), 1e-5);
  l.specular = false;
  vp.Setup(s);
  vp.LightVertex(p, n, d, sp);
  EXPECT_EQ(sp[2], 0.0f);
}

// ---- clipping -------------------------------------------------------------------------------

TEST(RasterClip, PolygonAgainstEachPlane) {
  Viewport vp;  // clip volume x, y in [-1, 1]
  auto cv = [](float x, float y, float z, float w) {
    ClipVertex v{};
    v.x = x, v.y = y, v.z = z, v.w = w;
    return v;
  };
  struct Case {
    const char *name;
    uint32_t plane;
    ClipVertex tri[3];
    int count;
    float check;  // every output vertex's distance to the plane must be >= -1e-5
  } cases[] = {
      {"near", kClipFront, {cv(0, 0, -1, 1), cv(0.5f, 0, 1, 2), cv(0, 0.5f, 1, 2)}, 4, 0},
      {"far", kClipBack, {cv(0, 0, 3, 2), cv(0.5f, 0, 0.5f, 1), cv(0, 0.5f, 0.5f, 1)}, 4, 0},
      {"left", kClipLeft, {cv(-3, 0, 0.5f, 1), cv(0.5f, -0.5f, 0.5f, 1), cv(0.5f, 0.5f, 0.5f, 1)}, 4, 0},
      {"right", kClipRight, {cv(3, 0, 0.5f, 1), cv(-0.5f, -0.5f, 0.5f, 1), cv(-0.5f, 0.5f, 0.5f, 1)}, 4, 0},
      {"top", kClipTop, {cv(0, 3, 0.5f, 1), cv(-0.5f, -0.5f, 0.5f, 1), cv(0.5f, -0.5f, 0.5f, 1)}, 4, 0},
      {"bottom", kClipBottom, {cv(0, -3, 0.5f, 1), cv(-0.5f, 0.5f, 0.5f, 1), cv(0.5f, 0.5f, 0.5f, 1)}, 4, 0},
      {"wholly outside", kClipLeft, {cv(-3, 0, 0.5f, 1), cv(-2, 1, 0.5f, 1), cv(-2, -1, 0.5f, 1)}, 0, 0},
  };
  for (const Case &c : cases) {
    ClipVertex out[kMaxClipVertices];
    int n = ClipPolygon(c.tri, 3, c.plane, vp, out);
    EXPECT_EQ(n, c.count) << c.name;
    for (int i = 0; i < n; ++i) {
      const ClipVertex &v = out[i];
      float d = c.plane == kClipFront ? v.z : c.plane == kClipBack ? v.w - v.z
              : c.plane == kClipLeft  ? v.x + v.w : c.plane == kClipRight ? v.w - v.x
              : c.plane == kClipTop   ? v.w - v.y : v.y + v.w;
      EXPECT_GE(d, -1e-5f) << c.name << " vertex " << i;
    }
  }
}

}  // namespace

namespace {

// Draws `count` triangles from `triangle` (called with the mode, the triangle's number and its
// three vertices to fill) into a 24x20 target of every format, with every texture and 128 state
// combinations (depth test and write, modulate, specular, blending, bilinear filtering, colour
// key, fog), once through the fused spans and once through the staged pipeline, and requires the
// same pixels and depths, and that something was drawn. With a scissor, nothing outside it may
// change. Returns the number of combinations compared.
template <typename MakeTriangle>
int CompareFusedWithStaged(MakeTriangle triangle, int count = 6, const Rect *scissor = nullptr) {
  static uint16_t tex565[16 * 16];
  static uint32_t tex8888[16 * 16];
  // 32x8 texels in rows of 40: its width, height and pitch all differ.
  static uint16_t texWide[40 * 8];
  // 0x00RRGGBB texels, 16x32 in rows of 20, whose unused top bytes are not all 0: the colour key
  // is compared with the whole stored value, the colours ignore the top byte.
  static uint32_t texX[20 * 32];
  for (int i = 0; i < 256; ++i) {
    tex565[i] = uint16_t(i * 2654435761u >> 16);
    tex8888[i] = i * 2654435761u;
  }
  for (int i = 0; i < 40 * 8; ++i) texWide[i] = uint16_t((i + 1000) * 2654435761u >> 16);
  for (int i = 0; i < 20 * 32; ++i) texX[i] = (i + 3000) * 2654435761u & (i % 3 ? 0x00FFFFFFu : 0xFFFFFFFFu);
  Texture t565, t8888, tWide, tX;
  t565.image = {reinterpret_cast<uint8_t *>(tex565), 32, 16, 16, PixelFormat::Rgb565, nullptr};
  t8888.image = {reinterpret_cast<uint8_t *>(tex8888), 64, 16, 16, PixelFormat::Argb8888, nullptr};
  tWide.image = {reinterpret_cast<uint8_t *>(texWide), 80, 32, 8, PixelFormat::Rgb565, nullptr};
  tX.image = {reinterpret_cast<uint8_t *>(texX), 80, 16, 32, PixelFormat::Xrgb8888, nullptr};
  // Keys that a few texels carry: where the key is on, some pixels are left out. The texel at
  // 400 has the key's colours with another top byte: it is not the key.
  for (int i : {5, 77, 130, 200}) tex565[i] = tex565[5], tex8888[i] = tex8888[5];
  for (int i : {41, 117, 230, 300}) texWide[i] = texWide[41];
  for (int i : {22, 95, 260, 333, 501}) texX[i] = texX[22] | 0x01000000u;
  texX[400] = texX[22] & 0x00FFFFFFu;
  t565.hasColorKey = t8888.hasColorKey = tWide.hasColorKey = tX.hasColorKey = true;
  t565.colorKey = tex565[5], t8888.colorKey = tex8888[5], tWide.colorKey = texWide[41], tX.colorKey = texX[22];
  const Texture *textures[] = {nullptr, &t565, &t8888, &tWide, &tX};
  const PixelFormat targets[] = {PixelFormat::Rgb565, PixelFormat::Xrgb8888, PixelFormat::Argb8888, PixelFormat::Rgb888};
  int combos = 0;
  for (PixelFormat target : targets)
    for (const Texture *tex : textures)
      for (int mode = 0; mode < 128; ++mode) {
        RasterState st;
        st.cull = Cull::None;
        st.texture = tex;
        st.zEnable = mode & 1;
        st.zWrite = mode & 2;
        st.specular = mode & 4;
        st.blendEnable = mode & 8;
        st.srcBlend = Blend::SrcAlpha, st.destBlend = Blend::InvSrcAlpha;
        st.texBlend = (mode & 2) ? TexBlend::Modulate : TexBlend::Decal;
        st.bilinear = mode & 16;
        st.colorKeyEnable = mode & 32;
        st.fogEnable = mode & 64;
        st.fogColor = 0x3060A0;
        std::vector<uint8_t> out[2];
        std::vector<uint16_t> zs[2];
        for (int path = 0; path < 2; ++path) {
          const int w = 24, h = 20, bpp = BytesPerPixel(target);
          out[path].assign(size_t(w * h * bpp), 0x55);
          zs[path].assign(size_t(w * h), 0x9000);
          Surface s{out[path].data(), w * bpp, w, h, target, nullptr};
          Rasterizer r;
          r.SetTarget(s, zs[path].data(), w * 2);
          if (scissor) r.SetScissor(*scissor);
          st.referencePath = path == 1;
          r.SetState(st);
          for (int k = 0; k < count; ++k) {
            ScreenVertex v[3];
            triangle(mode, k, v);
            r.DrawTriangle(v[0], v[1], v[2]);
          }
        }
        size_t drawn = 0;
        for (uint8_t b : out[0]) drawn += b != 0x55;
        EXPECT_GT(drawn, 0u) << "mode " << mode << ": neither path drew anything";
        EXPECT_EQ(out[0], out[1]) << "target " << int(target) << " texture " << (tex ? int(tex->image.format) : -1)
                                  << " mode " << mode;
        EXPECT_EQ(zs[0], zs[1]) << "mode " << mode;
        if (scissor) {
          const int bpp = BytesPerPixel(target);
          size_t outside = 0;
          for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x) {
              if (x >= scissor->left && x < scissor->right && y >= scissor->top && y < scissor->bottom) continue;
              outside += zs[0][size_t(y * 24 + x)] != 0x9000;
              for (int b = 0; b < bpp; ++b) outside += out[0][size_t((y * 24 + x) * bpp + b)] != 0x55;
            }
          EXPECT_EQ(outside, 0u) << "mode " << mode << ": drawn outside the scissor";
        }
        ++combos;
      }
  return combos;
}

// The fused spans and the staged pipeline must draw the same pixels for every combination the
// fused ones cover.
TEST(RasterPaths, FusedSpansMatchTheStagedPipeline) {
  unsigned seed = 7;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  const int combos = CompareFusedWithStaged([&](int mode, int k, ScreenVertex *v) {
    if (k == 0) seed = 7 + unsigned(mode);  // both paths draw the same triangles
    for (int i = 0; i < 3; ++i) {
      ScreenVertex &p = v[i];
      // Every other triangle's plane runs past the near and far depth limits.
      const float zLo = k & 1 ? -0.3f : 0.2f, zHi = k & 1 ? 1.3f : 0.8f;
      p = V(rnd(-4, 28), rnd(-4, 24), 0xFFFFFFFF, rnd(zLo, zHi), rnd(-2, 3), rnd(-2, 3));
      p.rhw = rnd(0.3f, 2.0f);
      p.r = rnd(0, 255), p.g = rnd(0, 255), p.b = rnd(0, 255), p.a = rnd(0, 255);
      p.sr = rnd(0, 128), p.sg = rnd(0, 128), p.sb = rnd(0, 128);
      p.fog = rnd(0, 1);
    }
  });
  EXPECT_EQ(combos, 4 * 5 * 128);
}

// Triangles of one to a few pixels (spans of one to three pixels from odd columns), cut by a
// scissor whose edges fall on odd columns and rows.
TEST(RasterPaths, TinyAndScissoredTrianglesMatchTheStagedPipeline) {
  unsigned seed = 3;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  const Rect scissor = {3, 1, 21, 17};
  CompareFusedWithStaged(
      [&](int mode, int k, ScreenVertex *v) {
        if (k == 0) seed = 3 + unsigned(mode);
        // Half the triangles straddle the scissor's edges.
        const float cx = k & 1 ? (k & 2 ? 3.0f : 21.0f) + rnd(-1.5f, 1.5f) : rnd(0, 24);
        const float cy = k & 1 ? (k & 4 ? 1.0f : 17.0f) + rnd(-1.5f, 1.5f) : rnd(0, 20);
        const float size = rnd(0.7f, 3.5f);
        for (int i = 0; i < 3; ++i) {
          ScreenVertex &p = v[i];
          p = V(cx + rnd(-size, size), cy + rnd(-size, size), 0xFFFFFFFF, rnd(0.2f, 0.5f), rnd(-2, 3), rnd(-2, 3));
          p.rhw = rnd(0.3f, 2.0f);
          p.r = rnd(0, 255), p.g = rnd(0, 255), p.b = rnd(0, 255), p.a = rnd(64, 255);
          p.sr = rnd(0, 128), p.sg = rnd(0, 128), p.sb = rnd(0, 128);
          p.fog = rnd(0, 1);
        }
      },
      60, &scissor);
}

// Attributes far outside their ranges, infinite or not numbers (positions stay finite): the
// spans clamp them and both paths still agree, without reading or writing outside the target.
TEST(RasterPaths, OutOfRangeAttributesAreClampedAlikeInBothPaths) {
  const float kOdd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 300.0f, -40.0f, 0.0f};
  unsigned seed = 11;
  auto pick = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % unsigned(n));
  };
  CompareFusedWithStaged([&](int mode, int k, ScreenVertex *v) {
    if (k == 0) seed = 11 + unsigned(mode);
    const float corners[3][2] = {{-3.0f + float(k), 1.0f}, {27.0f, 4.0f + float(k)}, {5.0f, 22.0f}};
    for (int i = 0; i < 3; ++i) {
      ScreenVertex &p = v[i];
      p = V(corners[i][0], corners[i][1], 0xFF808080, 0.5f, 0.25f, 0.75f);
      float *attrs[] = {&p.z, &p.rhw, &p.r, &p.g, &p.b, &p.a, &p.sr, &p.sg, &p.sb, &p.fog, &p.u, &p.v};
      for (float *a : attrs)
        if (pick(3) == 0) *a = kOdd[pick(8)];
    }
  });
}

// One rasterizer taken through a sequence of states (textures of other sizes and contents,
// colour key, fog and filtering switched on and off, no texture between) draws each state as a
// rasterizer given only that state does; so does a copy of it.
TEST(RasterPaths, StateChangesDrawAsAFreshRasterizer) {
  static uint16_t texA[16 * 16], texB[32 * 8];
  for (int i = 0; i < 256; ++i) texA[i] = uint16_t(i * 2654435761u >> 16), texB[i] = uint16_t((i + 77) * 40503u);
  texA[9] = texA[3], texB[50] = texB[4];
  Texture a, b;
  a.image = {reinterpret_cast<uint8_t *>(texA), 32, 16, 16, PixelFormat::Rgb565, nullptr};
  b.image = {reinterpret_cast<uint8_t *>(texB), 64, 32, 8, PixelFormat::Rgb565, nullptr};
  a.hasColorKey = b.hasColorKey = true;
  a.colorKey = texA[3], b.colorKey = texB[4];
  struct Step {
    const Texture *tex;
    bool bilinear, key, fog, modulate;
  } steps[] = {
      {&a, true, true, false, true}, {&b, false, false, false, false}, {nullptr, false, false, true, false},
      {&b, true, true, true, true},  {&a, false, true, false, false},  {&b, true, false, false, true},
  };
  const int w = 24, h = 20;
  std::vector<uint16_t> keptPx(size_t(w * h), 0x1234), keptZ(size_t(w * h), 0xFFFF);
  Rasterizer kept;
  kept.SetTarget({reinterpret_cast<uint8_t *>(keptPx.data()), w * 2, w, h, PixelFormat::Rgb565, nullptr}, keptZ.data(),
                 w * 2);
  auto draw = [](Rasterizer &r, int step) {
    for (int k = 0; k < 8; ++k) {
      const float x = float(3 * k + step % 3), y = float(2 * k + step);
      r.DrawTriangle(V(x, y, 0xC0A08060, 0.4f, 0.1f, 0.2f), V(x + 9.3f, y + 1.7f, 0x80FFFFFF, 0.3f, 1.9f, 0.4f),
                     V(x + 2.2f, y + 7.6f, 0xFF406080, 0.2f, 0.3f, 1.7f));
    }
  };
  auto stateOf = [](const Step &s) {
    RasterState st;
    st.cull = Cull::None;
    st.texture = s.tex;
    st.bilinear = s.bilinear;
    st.colorKeyEnable = s.key;
    st.fogEnable = s.fog;
    st.fogColor = 0x30A060;
    st.texBlend = s.modulate ? TexBlend::Modulate : TexBlend::Decal;
    return st;
  };
  for (int i = 0; i < int(sizeof steps / sizeof steps[0]); ++i) {
    std::vector<uint16_t> freshPx = keptPx, freshZ = keptZ;
    Rasterizer fresh;
    fresh.SetTarget({reinterpret_cast<uint8_t *>(freshPx.data()), w * 2, w, h, PixelFormat::Rgb565, nullptr},
                    freshZ.data(), w * 2);
    fresh.SetState(stateOf(steps[i]));
    kept.SetState(stateOf(steps[i]));
    draw(fresh, i);
    draw(kept, i);
    EXPECT_EQ(keptPx, freshPx) << "step " << i;
    EXPECT_EQ(keptZ, freshZ) << "step " << i;
    // Depth cleared so that the next step draws over the same pixels.
    std::fill(keptZ.begin(), keptZ.end(), uint16_t(0xFFFF));
  }
  // A copy draws into the same target as the one it was copied from, after its state.
  std::vector<uint16_t> before = keptPx;
  Rasterizer copy = kept;
  draw(copy, 1);
  std::vector<uint16_t> byCopy = keptPx;
  keptPx = before;
  std::fill(keptZ.begin(), keptZ.end(), uint16_t(0xFFFF));
  draw(kept, 1);
  EXPECT_EQ(keptPx, byCopy);
  EXPECT_NE(keptPx, before);
}

}  // namespace

namespace {

// ---- vertex processing: the batch path against the one-vertex path -------------------------

Matrix Translation(float x, float y, float z) {
  Matrix m = Identity();
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// ProcessLit must give ProcessLitScalar's clip vertices (and ToScreen's screen vertices, where
// the clip code is 0) to the bit, under every light type and combination, material power and fog
// mode, with counts that leave a part group and cross the batch's chunks.
TEST(RasterVertexBatch, LitVerticesMatchTheOneVertexPathToTheBit) {
  auto light = [](LightType type, std::initializer_list<float> pos, std::initializer_list<float> dir) {
    Light l;
    l.type = type;
    std::copy(pos.begin(), pos.end(), l.position);
    std::copy(dir.begin(), dir.end(), l.direction);
    l.color[0] = 0.9f, l.color[1] = 0.7f, l.color[2] = 0.4f;
    return l;
  };
  struct Scene {
    const char *name;
    std::vector<Light> lights;
  };
  std::vector<Scene> scenes;
  scenes.push_back({"no light", {}});
  scenes.push_back({"directional", {light(LightType::Directional, {}, {0.3f, -0.5f, 1})}});
  {
    Light a = light(LightType::Point, {1, 2, 1}, {}), b = a, c = a, d = a;
    a.range = 2.5f, a.att0 = 0.5f, a.att1 = 0.3f, a.att2 = 0.2f;  // cuts off part of the cloud
    b.att0 = b.att1 = b.att2 = 0;                                  // no attenuation
    c.att0 = -1, c.att1 = 0.4f;                                    // a denominator <= 0 near it
    d.position[0] = 0, d.position[1] = 0, d.position[2] = 0;       // on a vertex: distance 0
    scenes.push_back({"point: range, attenuation", {a}});
    scenes.push_back({"point: unattenuated", {b}});
    scenes.push_back({"point: non-positive attenuation", {c}});
    scenes.push_back({"point at a vertex", {d}});
  }
  {
    // From (0, 0, -3) along +z over a cloud around the origin: inside, between and outside.
    Light a = light(LightType::Spot, {0, 0, -3}, {0, 0, 1}), b = a, c = a;
    a.theta = 0.3f, a.phi = 0.9f, a.falloff = 1;
    b.theta = 0.2f, b.phi = 1.4f, b.falloff = 0.5f, b.range = 3.5f, b.att1 = 0.2f;
    c.theta = c.phi = 0.6f;  // no band between the cones
    scenes.push_back({"spot: falloff 1", {a}});
    scenes.push_back({"spot: falloff 0.5, range", {b}});
    scenes.push_back({"spot: equal cones", {c}});
  }
  {
    Light a = light(LightType::ParallelPoint, {2, 1, -2}, {}), b = a;
    a.att0 = 1, a.att2 = 0.1f;
    b.range = 0.5f;  // the object's origin lies beyond it
    scenes.push_back({"parallel point", {a}});
    scenes.push_back({"parallel point out of range", {b}});
  }
  {
    Light dir = light(LightType::Directional, {}, {-0.2f, 0.1f, 0.6f});
    Light point = light(LightType::Point, {-1, 1, -1}, {});
    point.range = 3, point.att1 = 0.5f;
    Light spot = light(LightType::Spot, {0.5f, 0, -3}, {0, 0.1f, 1});
    spot.theta = 0.4f, spot.phi = 1.0f, spot.falloff = 2;
    Light parallel = light(LightType::ParallelPoint, {3, 3, 3}, {});
    Light unlit = point;
    unlit.specular = false, unlit.position[0] = 1;
    scenes.push_back({"every type, one without specular", {dir, point, spot, parallel, unlit}});
    dir.specular = point.specular = spot.specular = false;
    scenes.push_back({"several without specular", {point, dir, spot}});
  }
  const float powers[] = {10, 0, 1, 0.5f, -2};
  const Fog fogs[] = {Fog::None, Fog::Linear, Fog::Exp, Fog::Exp2};
  const int counts[] = {1, 3, 4, 5, 63, 64, 130, 259};

  unsigned seed = 99;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  int combination = 0;
  for (const Scene &scene : scenes)
    for (float power : powers)
      for (Fog fog : fogs) {
        VertexSetup s;
        // Rotated, scaled and moved; the camera at (0, 0, -6) in world space.
        s.world = Identity();
        float c = std::cos(0.5f), sn = std::sin(0.5f);
        s.world.m[0][0] = 1.2f * c, s.world.m[0][2] = -1.2f * sn;
        s.world.m[2][0] = 0.9f * sn, s.world.m[2][2] = 0.9f * c;
        s.world.m[3][0] = 0.25f, s.world.m[3][1] = -0.1f;
        s.view = Translation(0, 0, 6);
        s.projection = Identity();
        s.projection.m[2][3] = 1, s.projection.m[3][3] = 0, s.projection.m[3][2] = -1;
        s.viewport.x = 10, s.viewport.y = 5, s.viewport.width = 320, s.viewport.height = 200;
        s.viewport.minZ = 0.25f, s.viewport.maxZ = 0.75f;
        s.lights = scene.lights.data();
        s.lightCount = int(scene.lights.size());
        for (int k = 0; k < 3; ++k) {
          s.material.diffuse[k] = rnd(0.2f, 1.2f), s.material.ambient[k] = rnd(0, 1);
          s.material.specular[k] = rnd(0.2f, 1), s.material.emissive[k] = rnd(0, 0.2f);
          s.ambient[k] = rnd(0, 0.5f);
        }
        s.material.diffuse[3] = rnd(0, 1.5f);
        s.material.power = power;
        s.fog.mode = fog;
        s.fog.start = 4, s.fog.end = combination % 8 == 1 ? 4 : 9, s.fog.density = 0.2f;
        VertexProcessor vp;
        vp.Setup(s);

        // A cloud around the origin reaching out of the clip volume, with some set vertices: near
        // the camera, with no normal (N.H = 0), at the origin, with a NaN in the normal.
        const int count = counts[combination % 8];
        const int stride = combination % 3 == 0 ? 40 : 32;
        std::vector<float> in(size_t(count) * size_t(stride) / 4, 0.0f);
        for (int i = 0; i < count; ++i) {
          float *f = &in[size_t(i) * size_t(stride) / 4];
          for (int k = 0; k < 3; ++k) f[k] = rnd(-3, 3), f[3 + k] = rnd(-1.2f, 1.2f);
          f[6] = rnd(-2, 2), f[7] = rnd(-2, 2);
          if (i % 17 == 5) f[0] = -0.25f / 1.2f * c, f[1] = 0.1f, f[2] = -6.0f;  // roughly the eye
          if (i % 13 == 7) f[3] = f[4] = f[5] = 0;
          if (i % 19 == 3) f[0] = f[1] = f[2] = 0;
          if (i % 23 == 11) f[4] = std::nanf("");
        }
        const size_t n = static_cast<size_t>(count);
        std::vector<ClipVertex> got(n), want(n);
        std::vector<ScreenVertex> screen(n);
        std::memset(screen.data(), 0xA5, screen.size() * sizeof(ScreenVertex));
        std::memset(got.data(), 0x5A, got.size() * sizeof(ClipVertex));
        vp.ProcessLit(in.data(), count, stride, got.data(), screen.data());
        vp.ProcessLitScalar(in.data(), count, stride, want.data());
        int onScreen = 0;
        for (int i = 0; i < count; ++i) {
          SCOPED_TRACE(std::string(scene.name) + ", power " + std::to_string(power) + ", fog " +
                       std::to_string(int(fog)) + ", vertex " + std::to_string(i) + " of " +
                       std::to_string(count));
          ASSERT_EQ(std::memcmp(&got[size_t(i)], &want[size_t(i)], sizeof(ClipVertex)), 0)
              << "colour " << got[size_t(i)].r << " want " << want[size_t(i)].r << ", specular "
              << got[size_t(i)].sr << " want " << want[size_t(i)].sr;
          ScreenVertex expected;
          if (want[size_t(i)].clip == 0) {
            expected = vp.ToScreen(want[size_t(i)]);
            ++onScreen;
          } else {
            std::memset(&expected, 0xA5, sizeof expected);  // left as it was
          }
          ASSERT_EQ(std::memcmp(&screen[size_t(i)], &expected, sizeof expected), 0);
        }
        if (count >= 64) {  // the cloud lies partly inside the clip volume
          EXPECT_GT(onScreen, 0) << scene.name;
          EXPECT_LT(onScreen, count) << scene.name;
        }
        ++combination;
      }
}

}  // namespace
