// Rendered checks on the headless host: each scene of RenderScenes.h against its reference
// image, 1 per channel of tolerance. A differing picture is written beside the reference as
// <scene>.actual.png.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "EngineTest.h"
#include "RenderScenes.h"
#include "host/png.h"

namespace {
using RenderCheck = EngineTest;

TEST_F(RenderCheck, ScenesMatchTheirReferenceImages) {
  for (const renderscenes::NamedScene &scene : renderscenes::kScenes) {
    std::string base = std::string(QUON_REFERENCE_DIR) + "/" + scene.name;
    std::vector<uint32_t> got;
    ASSERT_TRUE(renderscenes::Draw(scene.build, &got)) << scene.name;
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    bool loaded = vhost::ReadPng((base + ".png").c_str(), &want, &w, &h);
    bool same = loaded && w == renderscenes::kWidth && h == renderscenes::kHeight;
    int worst = 0;
    for (size_t i = 0; same && i < got.size(); ++i)
      for (int sh = 0; sh < 24; sh += 8)
        worst = std::max(worst, std::abs(int((got[i] >> sh) & 255) - int((want[i] >> sh) & 255)));
    if (!same || worst > 1) {
      vhost::WritePng((base + ".actual.png").c_str(), got.data(), renderscenes::kWidth,
                      renderscenes::kHeight, renderscenes::kWidth);
      ADD_FAILURE() << base << (loaded ? ".png differs by " + std::to_string(worst) : ".png is missing")
                    << "; the picture drawn is in " << base << ".actual.png";
    }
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
}  // namespace
