// Sprites: the blit onto the back buffer at its own size or stretched, cut at every edge of the
// screen (the source cut in proportion to a stretch), the out-of-screen tests, the colour key,
// z-buffer sprites and removal notices.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineTest.h"
#include "image_writer.h"

namespace {
// An 8 x 4 picture: red left half, blue right half, a black pixel at (0, 0).
std::string WritePicture() {
  std::vector<uint32_t> px(32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) px[(size_t)(y * 8 + x)] = x < 4 ? 0xFF0000 : 0x0000FF;
  px[0] = 0;
  fixtures::Bytes bytes = fixtures::WriteBmp(fixtures::Picture(8, 4, px), fixtures::BmpOptions());
  const char *dir = getenv("TEST_TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp/") + "sprite.bmp";
  FILE *f = fopen(path.c_str(), "wb");
  if (f != nullptr) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

class SpriteTest : public EngineDrawTest {
 protected:
  void SetUp() override {
    EngineDrawTest::SetUp();
    sprite = QuonCreateSprite(scene, "sprite");
    ASSERT_NE(nullptr, sprite);
    ASSERT_EQ(0, sprite->Load(WritePicture().c_str(), 0));
  }
  uint32_t At(int x, int y) { return enginetest::ReadPixel(device->GetBackBuffer(), x, y); }
  void Wipe() { ASSERT_EQ(0, device->Clear(1, 1)); }
  QnSprite *sprite = nullptr;
};
const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
}  // namespace

TEST_F(SpriteTest, DrawsAtItsOwnSizeOrStretched) {
  EXPECT_EQ(QNCID_SPRITE, sprite->GetClassID());
  EXPECT_EQ(1, scene->GetSpriteArray()->IsHere(sprite));
  EXPECT_EQ(QNERR_NODEVICE, sprite->Draw(nullptr, 0, 0, 0, 0));
  for (int size : {0, -5}) {
    Wipe();
    ASSERT_EQ(0, sprite->Draw(device, 10, 10, size, size));
    EXPECT_EQ(8, sprite->GetWidth());
    EXPECT_EQ(4, sprite->GetHeight());
    EXPECT_EQ(kRed, At(11, 10));
    EXPECT_EQ(kBlue, At(17, 13));
    EXPECT_EQ(0u, At(18, 10));
    EXPECT_EQ(0u, At(10, 14));
  }
  Wipe();
  ASSERT_EQ(0, sprite->Draw(device, 0, 0, 16, 8));
  EXPECT_EQ(kRed, At(7, 7));
  EXPECT_EQ(kBlue, At(15, 7));
  EXPECT_EQ(0u, At(16, 0));
  EXPECT_EQ(0u, At(0, 8));
}

TEST_F(SpriteTest, EdgesCutTheSourceAndFarPlacesAreOutOfScreen) {
  struct Case {
    int x, y, width, height;
    long result;
    int probeX, probeY;
    uint32_t colour;
  } cases[] = {
      {-4, 0, 0, 0, 0, 0, 1, kBlue},        // half off the left: the right half shows
      {60, 0, 0, 0, 0, 63, 1, kRed},        // cut at the right edge
      {0, -2, 0, 0, 0, 2, 1, kRed},         // cut at the top
      {0, 46, 0, 0, 0, 2, 47, kRed},        // cut at the bottom
      {-8, 0, 16, 8, 0, 0, 7, kBlue},       // stretched and cut: the source in proportion
      {-8, 0, 16, 8, 0, 7, 7, kBlue},
      {65, 0, 0, 0, QNERR_SPRITE_OUTOFSCREEN, 0, 0, 0u},
      {0, 49, 0, 0, QNERR_SPRITE_OUTOFSCREEN, 0, 0, 0u},
      {-9, 0, 0, 0, QNERR_SPRITE_OUTOFSCREEN, 0, 0, 0u},
      {0, -5, 0, 0, QNERR_SPRITE_OUTOFSCREEN, 0, 0, 0u},
      {64, 0, 0, 0, 0, 63, 0, 0u},          // at the right edge: not out of screen, nothing shows
  };
  for (const Case &c : cases) {
    Wipe();
    EXPECT_EQ(c.result, sprite->Draw(device, c.x, c.y, c.width, c.height)) << c.x << "," << c.y;
    EXPECT_EQ(c.colour, At(c.probeX, c.probeY)) << c.x << "," << c.y;
  }
}

TEST_F(SpriteTest, ColourKeyZBufferSpritesAndNotices) {
  // Black is the key: the back buffer keeps its colour under the black pixel.
  // Making it current makes its surface; a sprite has no Direct3D texture to show.
  EXPECT_EQ(QNERR_TEXTURE_NOSURFACE, sprite->SetAsCurrent(device));
  EXPECT_NE(nullptr, sprite->GetTextureSlot(0)->surfaces[0]);
  sprite->SetTransparency(1);
  sprite->SetTransparentColor(0);
  scene->GetBackgroundMaterial()->SetDiffuse(0.0f, 1.0f, 0.0f, 1.0f);
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  ASSERT_EQ(0, device->RenderHierarchies(scene));
  ASSERT_EQ(0, sprite->Draw(device, 0, 0, 0, 0));
  EXPECT_EQ(0x00FF00u, At(0, 0));
  EXPECT_EQ(kRed, At(1, 0));
  sprite->SetTransparency(0);
  ASSERT_EQ(0, sprite->Draw(device, 0, 0, 0, 0));
  EXPECT_EQ(0u, At(0, 0));

  // A z-buffer sprite leaves the back buffer as it was.
  Wipe();
  uint32_t before = At(21, 20);
  sprite->SetType(QNTEXTURE_ZBUFFER);
  EXPECT_EQ(0, sprite->Draw(device, 20, 20, 0, 0));
  EXPECT_EQ(before, At(21, 20));

  EXPECT_EQ(QNERR_NOTIMPLEMENTED, sprite->FromZSurface(device, 0));
  EXPECT_EQ(0, sprite->FromRenderSurface(device, 1));
  EXPECT_NE(nullptr, sprite->GetTextureSlot(1)->surfaces[0]);
  ASSERT_EQ(0, QuonDeleteObject(QuonCreateMaterial(scene, "m")));
  EXPECT_EQ(QNERR_OBJECTTYPE_NOTUSED, QuonGetLastWarning());
  QnObject *copy = nullptr;
  ASSERT_EQ(0, sprite->CreateCopy(&copy, "copy", scene));
  EXPECT_EQ(QNCID_SPRITE, copy->GetClassID());
  ASSERT_EQ(0, QuonDeleteObject(scene));
}
