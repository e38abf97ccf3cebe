// Rendered checks on the headless host: each scene of RenderScenes.h against its reference
// image, 1 per channel of tolerance, and chosen pixels of each against the values the scene's
// set-up gives by the projection, lighting and blending rules. A differing picture is written
// into the test's temporary folder as <scene>.actual.png.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "EngineTest.h"
#include "RenderScenes.h"
#include "tests/reference_image.h"

namespace {
using RenderCheck = EngineTest;

TEST_F(RenderCheck, ScenesMatchTheirReferenceImages) {
  for (const renderscenes::NamedScene &scene : renderscenes::kScenes) {
    std::vector<uint32_t> got;
    ASSERT_TRUE(renderscenes::Draw(scene.build, &got)) << scene.name;
    ExpectReferenceImage(QUON_REFERENCE_DIR, scene.name, got, renderscenes::kWidth,
                         renderscenes::kHeight);
  }
}

// What the pictures must show, whatever the references hold: lit faces, the translucent square
// mixing over the opaque one, and only the two-sided back face.
TEST_F(RenderCheck, PicturesShowWhatTheScenesPromise) {
  using renderscenes::kWidth;
  std::vector<uint32_t> px;
  auto at = [&](int x, int y) { return px[(size_t)(y * kWidth + x)]; };
  for (int s = 0; s < 4; ++s) {
    ASSERT_TRUE(renderscenes::Draw(renderscenes::kScenes[s].build, &px));
    EXPECT_EQ(0u, at(1, 1)) << renderscenes::kScenes[s].name;  // black background
    EXPECT_NE(0u, at(40, 30)) << renderscenes::kScenes[s].name;
  }
  ASSERT_TRUE(renderscenes::Draw(renderscenes::Translucent, &px));
  uint32_t mixed = 0, red = 0, green = 0;
  for (int x = 0; x < kWidth; ++x) {
    uint32_t c = at(x, 30);
    if ((c >> 16) > 0x60 && ((c >> 8) & 0xFF) > 0x60) ++mixed;
    if ((c >> 16) > 0xF0 && ((c >> 8) & 0xFF) < 0x10) ++red;
    if ((c >> 16) < 0x10 && ((c >> 8) & 0xFF) > 0x60) ++green;
  }
  EXPECT_GT(mixed, 0u);
  EXPECT_GT(red, 0u);
  EXPECT_GT(green, 0u);
  ASSERT_TRUE(renderscenes::Draw(renderscenes::TwoSided, &px));
  int blue = 0, yellow = 0;
  for (uint32_t c : px) {
    if ((c & 0xFF) > 0x80 && (c >> 16) < 0x80) ++blue;
    if ((c >> 16) > 0x80 && (c & 0xFF) < 0x40) ++yellow;
  }
  EXPECT_GT(blue, 0);
  EXPECT_EQ(0, yellow);
}

// ---- Chosen pixels of each scene, from its set-up ----
//
// The camera stands at the origin looking along +z with the device's default field of view
// (pi/4, h = pi/8); a point (x, y, z) lands on the pixel (W/2 + (W/2) x / (z tan h),
// H/2 - (W/2) y / (z tan h)), W = 80 and H = 60. Colours are the lighting of the materials
// (ambient light times ambient colour, plus the lights' share of the diffuse colour), blended
// source alpha over the destination for translucent materials. The back buffer may hold
// 5 or 6 bits a channel, so a channel may be off by one step of 5 bits (8).

struct Expected {
  int x, y;
  int r, g, b;
  const char *what;
};

void ExpectPixels(const char *scene, const std::vector<uint32_t> &px,
                  std::initializer_list<Expected> expected) {
  for (const Expected &e : expected) {
    const uint32_t c = px[(size_t)(e.y * renderscenes::kWidth + e.x)];
    const int got[3] = {int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255};
    const int want[3] = {e.r, e.g, e.b};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], want[k], 8) << scene << " at (" << e.x << ", " << e.y << "): " << e.what
                                      << ", channel " << "rgb"[k];
  }
}

TEST_F(RenderCheck, ChosenPixelsHaveTheColoursTheScenesGive) {
  std::vector<uint32_t> px;
  // Translucent: the red square (x -1.5 to 0.5, y -1 to 1, z 6) covers pixels 15.9 to 48.0
  // across and 13.9 to 46.1 down; the green one (x -0.5 to 1.5, z 5) 30.3 to 69.0 across and
  // 10.7 to 49.3 down. Full ambient light: red (255, 0, 0); green at alpha 0.5 over it gives
  // half of each, over the black background half green.
  ASSERT_TRUE(renderscenes::Draw(renderscenes::Translucent, &px));
  ExpectPixels("translucent", px,
               {{20, 30, 255, 0, 0, "the red square alone"},
                {40, 30, 128, 128, 0, "green at alpha 0.5 over red"},
                {60, 30, 0, 128, 0, "green at alpha 0.5 over the background"},
                {40, 12, 0, 128, 0, "the green square above the red one"},
                {75, 30, 0, 0, 0, "right of both squares"},
                {40, 5, 0, 0, 0, "above both squares"}});
  // Two-sided: both squares (half size 0.8 at z 5) show their backs; the left one (x -1.8 to
  // -0.2: pixels 5.2 to 36.1, rows 14.5 to 45.5) is two-sided and lit by the full ambient light
  // alone, (0.2, 0.4, 1.0); the right one is culled.
  ASSERT_TRUE(renderscenes::Draw(renderscenes::TwoSided, &px));
  ExpectPixels("twosided", px,
               {{20, 30, 51, 102, 255, "the two-sided square's back"},
                {8, 16, 51, 102, 255, "near its corner"},
                {60, 30, 0, 0, 0, "the one-sided square's back, culled"},
                {20, 10, 0, 0, 0, "above the squares"}});
  // The sprite is drawn over the picture at (4, 4), 24 by 12: its 8 by 8 checker of 2-texel
  // cells stretched 3 times across and 1.5 times down. The slot's DIB section stands bottom-up,
  // so picture row j is memory row 7 - j, and cell (i + (7 - j) / 2) odd is green, even black:
  // the transparent colour, which leaves the picture beneath (the black background there).
  ASSERT_TRUE(renderscenes::Draw(renderscenes::TexturedWithSprite, &px));
  ExpectPixels("textured-sprite", px,
               {{5, 5, 0, 255, 0, "texel (0, 0), green"},
                {11, 5, 0, 0, 0, "texel (2, 0), transparent"},
                {17, 5, 0, 255, 0, "texel (4, 0), green"},
                {5, 8, 0, 0, 0, "texel (0, 2), transparent"},
                {29, 5, 0, 0, 0, "right of the sprite"}});
  // The lit cubes: half size 1 at z 5, so no corner of the picture meets them; the centre
  // shows a face lit at least by the ambient light (40 of 255 times (0.9, 0.6, 0.3)) and, the
  // lights being white, its red above its green above its blue.
  for (int s = 0; s < 4; ++s) {
    const char *name = renderscenes::kScenes[s].name;
    ASSERT_TRUE(renderscenes::Draw(renderscenes::kScenes[s].build, &px));
    ExpectPixels(name, px,
                 {{0, 0, 0, 0, 0, "corner"},
                  {79, 0, 0, 0, 0, "corner"},
                  {0, 59, 0, 0, 0, "corner"},
                  {79, 59, 0, 0, 0, "corner"}});
    const uint32_t c = px[(size_t)(30 * renderscenes::kWidth + 40)];
    const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
    EXPECT_GE(r, 36 - 8) << name;
    EXPECT_GE(g, 24 - 8) << name;
    EXPECT_GE(b, 12 - 8) << name;
    EXPECT_GE(r, g) << name;
    EXPECT_GE(g, b) << name;
  }
}

// The cube under the directional light: faces are flat (each face's vertices carry its normal),
// lit by 40 of 255 of ambient light plus the diffuse share max(0, -n . d) of the white light,
// both times (0.9, 0.6, 0.3). The cube is turned by 0.7 about (1, 1, 0) (the rows of the
// axis-angle matrix), the light looks from (-2, 2, 1) at (0, 0, 5): d = (2, -2, 4) / sqrt 24.
// The face turned from -z, n = (0.456, -0.456, -0.765), meets the centre ray (-n . d = 0.253);
// the faces turned from +y and -x show their centres at (42, 11) and (21, 32) (-n . d = 0.684).
TEST_F(RenderCheck, DirectionalLightGivesEachFaceItsShare) {
  const float ax = 0.70710678f, ay = 0.70710678f, c = std::cos(0.7f), s = std::sin(0.7f);
  const float t = 1 - c;
  // Rows (t x^2 + c, t x y - s z, t x z + s y), (t x y + s z, t y^2 + c, t y z - s x),
  // (t x z - s y, t y z + s x, t z^2 + c) with z = 0.
  const float rotation[3][3] = {{t * ax * ax + c, t * ax * ay, s * ay},
                                {t * ax * ay, t * ay * ay + c, -s * ax},
                                {-s * ay, s * ax, c}};
  const float d[3] = {2 / std::sqrt(24.0f), -2 / std::sqrt(24.0f), 4 / std::sqrt(24.0f)};
  // The colour of the face whose unturned normal is n: n times the rows, then the lighting.
  auto lit = [&](int x, int y, float nx, float ny, float nz, const char *what) -> Expected {
    const float n[3] = {nx, ny, nz};
    float share = 0;
    for (int k = 0; k < 3; ++k)
      share -= (n[0] * rotation[0][k] + n[1] * rotation[1][k] + n[2] * rotation[2][k]) * d[k];
    const float light = 40.0f / 255 + std::max(0.0f, share);
    return {x, y, int(std::lround(std::min(255.0f, 255 * 0.9f * light))),
            int(std::lround(std::min(255.0f, 255 * 0.6f * light))),
            int(std::lround(std::min(255.0f, 255 * 0.3f * light))), what};
  };
  std::vector<uint32_t> px;
  ASSERT_TRUE(renderscenes::Draw(renderscenes::LitCube<D3DLIGHT_DIRECTIONAL>, &px));
  ExpectPixels("cube-directional", px,
               {lit(40, 30, 0, 0, -1, "the face turned from -z"),
                lit(42, 11, 0, 1, 0, "the face turned from +y"),
                lit(21, 32, -1, 0, 0, "the face turned from -x")});
}

}  // namespace
