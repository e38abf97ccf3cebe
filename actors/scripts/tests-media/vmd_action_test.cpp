// The video action: a clip played into a texture of the scene at its frame rate, while the
// camera is near.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineDisplay.h"
#include "Quon.h"
#include "media_world.h"
#include "rkActionFlagWait.h"
#include "rkActionSound.h"
#include "rkBitmap.h"
#include "rkFile.h"
#include "rkVmd.h"
#include "vmd_writer.h"

namespace {

// Checks rkActionPlayVMD by what reaches an 8 by 4 texture, and ends up checking the colour action
// on the same device too. ClipFile writes a clip whose frames are flat and differ in colour, so a
// single pixel tells which frame is showing: Pixel reads it back from the texture and Shown(i)
// gives the value that frame i must have there. A playing test constructs the action, which
// already draws a picture, launches its sequence, then calls AdvanceClock before each Step,
// because a frame is due by the clock and not by the number of steps.
const uint32_t kW = 8, kH = 4;

// A 15-bit clip of `frames` flat frames; frame i is the colour Colour(i).
uint16_t Colour(uint32_t i) { return uint16_t(0x0421 * (i + 1)); }

// Each pixel takes two bytes, low byte first, so a frame is 64 bytes. The step 0x0421 adds one to
// each 5-bit channel: frames 0 to 30 get distinct colours, while frame 31 would give 0x8420 and
// spill into the top bit. A failed write is recorded, but the path is still returned.
std::string ClipFile(const char *name, uint32_t frames) {
  std::vector<VmdPicture> pictures;
  for (uint32_t i = 0; i < frames; ++i) {
    VmdPicture pic;
    pic.width = kW;
    pic.height = kH;
    pic.bytesPerPixel = 2;
    for (uint32_t p = 0; p < kW * kH; ++p) {
      pic.pixels.push_back(uint8_t(Colour(i) & 0xFF));
      pic.pixels.push_back(uint8_t(Colour(i) >> 8));
    }
    pictures.push_back(pic);
  }
  const std::string path = ::testing::TempDir() + name;
  EXPECT_TRUE(VmdWriteFile(path, VmdClipFromPictures(VMD_FLAG_15BIT, 0, 0, pictures,
                                                     VmdEncoding{})));
  return path;
}

struct VideoAction : MediaWorld {
  HWND window = nullptr;
  QnDevice *device = nullptr;
  QnSceneManager *scene = nullptr;
  QnTexture *texture = nullptr;
  rkFile *file = nullptr;

  // The order matters: the device needs the window, the texture needs the scene, and SetAsCurrent
  // needs both the device and a created surface. A failed ASSERT here makes gtest skip the test
  // body but still run TearDown.
  void SetUp() override {
    MediaWorld::SetUp();
    window = enginetest::MakeWindow(0, 0, 64, 48);
    ASSERT_EQ(0, QuonRegisterMainWindow(window));
    device = QuonCreateDevice(0, window, 0, 0);
    ASSERT_NE(nullptr, device);
    scene = QuonCreateSceneManager("S");
    texture = QuonCreateTexture(scene, "ecran");
    ASSERT_EQ(0, texture->Create(kW, kH, 16, 0));
    ASSERT_EQ(0, texture->SetAsCurrent(device));
  }
  // The base fixture is torn down first, then the file reference goes, then the Quon objects, and
  // last the window the device was created on. The file is null in a test that never calls Open.
  void TearDown() override {
    MediaWorld::TearDown();
    if (file != nullptr) file->Release();
    QuonDeleteAllObjects();
    DestroyWindow(window);
  }
  // Hold takes the reference that TearDown gives back. There is one pointer for it, so a test
  // calls Open once; a test needing several files keeps its own.
  rkFile *Open(const std::string &path) {
    file = new rkFile(path.c_str(), rkFile::RKFILE_READ);
    file->Hold();
    return file;
  }
  // The texture's first pixel, in its own 16-bit form.
  uint16_t Pixel() {
    int pitch = 0;
    unsigned char *pixels = texture->LockSurfacePtr(device, 0, &pitch);
    // 0xDEAD marks a failed lock, so that the comparison fails instead of reading through null.
    uint16_t value = pixels != nullptr ? uint16_t(pixels[0] | (pixels[1] << 8)) : 0xDEAD;
    texture->ReleaseSurfacePtr(device, 0);
    return value;
  }
  // The colour frame i shows in a bitmap of the texture's depth.
  uint16_t Shown(uint32_t i) {
    // The texture may hold 15 or 16 bits per pixel, and the same colour has different bits in
    // each. Sending one pixel through MoveTo gives the expected value in the texture's own layout,
    // so the tests need not know which one the device chose.
    const int32_t depth = rkActionPlayVMD::TextureDepth(texture);
    rkBitmap15 source(1, 1);
    source.SetPixel15(0, 0, Colour(i));
    rkBitmap *dest = depth == 15 ? static_cast<rkBitmap *>(new rkBitmap15(1, 1))
                                 : static_cast<rkBitmap *>(new rkBitmap16(1, 1));
    source.MoveTo(dest, 0, 0, 0, 0, 0, 0);
    const uint16_t value = uint16_t(dest->data[0] | (dest->data[1] << 8));
    delete dest;
    return value;
  }
};

// The colour action runs on the same created device: it makes its material the device's
// current one, with the render states that go with it.
TEST_F(VideoAction, MaterialColoursMakeTheMaterialCurrentOnTheDevice) {
  QnMaterial *material = QuonCreateMaterial(scene, "Phare");
  material->SetTwoSided(1);
  // Culling starts as CCW so that the D3DCULL_NONE read back below can only come from the
  // material.
  ASSERT_EQ(0, device->SetState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW));
  const int32_t diffuse[4] = {0, 255, 0, 255};
  const int32_t specular[3] = {230, 230, 230};
  const int32_t emissive[3] = {0, 0, 0};
  rkActionSequence *sequence = Sequence(Actor("Feu01"), "Vert");
  rkActionSetMaterialColors *colours = new rkActionSetMaterialColors(
      sequence, material, diffuse, specular, emissive, 20.0f, &device);
  colours->SetActive(1);
  colours->Execute();
  DWORD cull = 0;
  ASSERT_EQ(0, device->GetState(D3DRENDERSTATE_CULLMODE, &cull));
  EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), cull) << "the two-sided material is current";
  EXPECT_EQ(0, colours->m_Active);
}

TEST_F(VideoAction, ShowsItsFirstPictureAtOnceThenAFrameEveryPeriod) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("five.vmd", 5)), 0,
                                              &device, texture, 0, 0, 0, 1, 18, 10, 0.0f);
  ASSERT_NE(play->m_Video, nullptr);
  EXPECT_STREQ(play->m_Name, "PLAYVMD");
  EXPECT_EQ(play->m_Video->m_FrameCount, 5u);
  EXPECT_EQ(play->m_CounterEnd, 4) << "counter end 0: the whole clip";
  // 10 frames per second gives 1000 / 10 = 100 ms.
  EXPECT_EQ(play->m_FramePeriod, 100u);
  EXPECT_EQ(play->m_Always, 1);
  ASSERT_NE(play->m_Bitmap, nullptr);
  EXPECT_EQ(play->m_Bitmap->bitsPerPixel, rkActionPlayVMD::TextureDepth(texture));
  EXPECT_EQ(Pixel(), Shown(0)) << "the construction shows the first picture";

  new RecordAction(sequence, "after", &log);
  sequence->Launch();
  std::vector<uint16_t> shown;
  // Steps of 20 ms are finer than the 100 ms period, and only a changed pixel is noted, so a
  // skipped or repeated frame would alter the list. Frame 0 is drawn again at 100 ms and frame 4
  // at 500 ms; the counter then passes 4. The limit of 60 steps stops the loop if the action never
  // ends.
  for (int i = 0; i < 60 && log.empty(); ++i) {
    AdvanceClock(20);
    sequence->Step();
    if (shown.empty() || shown.back() != Pixel()) shown.push_back(Pixel());
  }
  const std::vector<uint16_t> expected = {Shown(0), Shown(1), Shown(2), Shown(3), Shown(4)};
  EXPECT_EQ(shown, expected) << "each frame in turn";
  EXPECT_EQ(Log(), "after") << "the counter passed the end: the sequence moved on";
  EXPECT_LT(ActionClock::now - 1000, 600u + 40u);
}

TEST_F(VideoAction, StartsAtTheFirstPictureAndResetsToTheCounterStart) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  // The counter starts at 2 but its reset value is 0, which lets the test tell the two apart. The
  // counter end of 0 becomes 3, the last of four frames.
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("first.vmd", 4)), 0,
                                              &device, texture, 2, 0, 0, 1, 18, 10, -1.0f);
  new RecordAction(sequence, "after", &log);
  EXPECT_EQ(play->m_Counter, 2);
  EXPECT_EQ(play->m_CounterInit, 0);
  EXPECT_EQ(play->m_CounterEnd, 3);
  EXPECT_EQ(play->m_Always, 1) << "a negative distance plays at any distance";
  EXPECT_EQ(Pixel(), Shown(2));
  sequence->Launch();
  // The first step draws frame 2 again, which the constructor had already shown, and moves the
  // counter to 3. The second draws frame 3, passes the end and resets the counter to 0, not to 2.
  const uint16_t expected[] = {Shown(2), Shown(3)};
  for (uint16_t colour : expected) {
    AdvanceClock(100);
    sequence->Step();
    EXPECT_EQ(Pixel(), colour);
  }
  EXPECT_EQ(play->m_Active, 0);
  EXPECT_EQ(play->m_Counter, 0) << "Reset: back to the counter's start";
  EXPECT_EQ(sequence->m_Current, 1);
}

TEST_F(VideoAction, TheBitmapFollowsATextureMadeAgainAtAnotherSize) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("resize.vmd", 4)), 0,
                                              &device, texture, 0, 0, 0, 1, 18, 10, 0.0f);
  ASSERT_NE(play->m_Bitmap, nullptr);
  EXPECT_EQ(play->m_Bitmap->sizeX, int32_t(kW));
  sequence->Launch();
  AdvanceClock(100);
  sequence->Step();
  // The picture is made again, four times as large (the clip covers its top-left corner).
  ASSERT_EQ(0, texture->DestroySurfaces());
  ASSERT_EQ(0, texture->Create(4 * kW, 4 * kH, 16, 0));
  ASSERT_EQ(0, texture->SetAsCurrent(device));
  AdvanceClock(100);
  sequence->Step();
  ASSERT_NE(play->m_Bitmap, nullptr);
  // The bitmap is now 32 by 16, so it was replaced during the step. The counter below stands at 2
  // after two steps: the change of size neither lost a frame nor restarted the clip.
  EXPECT_EQ(play->m_Bitmap->sizeX, int32_t(4 * kW));
  EXPECT_EQ(play->m_Bitmap->sizeY, int32_t(4 * kH));
  EXPECT_EQ(play->m_Counter, 2);
}

TEST_F(VideoAction, WithoutAFrameRateAFrameComesEvery83Milliseconds) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("fps0.vmd", 4)), 0,
                                              &device, texture, 0, 0, 0, 1, 18, 0, 0.0f);
  EXPECT_EQ(play->m_FramePeriod, 83u);
  sequence->Launch();
  // The period is counted from the launch: at 82 ms nothing is due, and one more millisecond
  // completes it.
  AdvanceClock(82);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(0));
  EXPECT_EQ(play->m_Counter, 0);
  AdvanceClock(1);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(0)) << "frame 0 again, then the counter moves";
  EXPECT_EQ(play->m_Counter, 1);
  AdvanceClock(83);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(1));
}

TEST_F(VideoAction, WaitsWhileTheCameraIsAwayAndResumesWhereItWas) {
  rkActor *screen = Actor("ecran", 0.0f, 0.0f, 0.0f);
  Camera(0.0f, 0.0f, 10.0f);
  rkActionSequence *sequence = Sequence(screen, "video");
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("near.vmd", 6)),
                                              0x80000000u, &device, texture, 0, 0, 0, 1, 4, 10,
                                              30.0f);
  EXPECT_EQ(play->m_Always, 0);
  // The distance is kept squared: 30 * 30 = 900.
  EXPECT_FLOAT_EQ(play->m_Distance2, 900.0f);
  EXPECT_NE(play->m_Video->m_Mode & rkVmd::InMemory, 0u);
  EXPECT_NE(play->m_Video->m_Mode & rkVmd::Loop, 0u);
  sequence->Launch();
  // Three periods draw frames 0, 1 and 2.
  for (int i = 0; i < 3; ++i) {
    AdvanceClock(100);
    sequence->Step();
  }
  EXPECT_EQ(play->m_Camera, camera);
  EXPECT_EQ(Pixel(), Shown(2));
  camera->SetPosition(0.0f, 18.0f, 24.0f);  // 30: still near
  // 18 * 18 + 24 * 24 = 900, exactly the limit, so the limit itself counts as near. With 18.1
  // below, the sum is 903.61 and playing stops.
  AdvanceClock(100);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(3));
  camera->SetPosition(0.0f, 18.1f, 24.0f);
  for (int i = 0; i < 5; ++i) {
    AdvanceClock(100);
    sequence->Step();
  }
  EXPECT_EQ(Pixel(), Shown(3)) << "no new frame while the camera is away";
  camera->SetPosition(0.0f, 0.0f, 5.0f);
  AdvanceClock(100);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(4)) << "resumes where it was";
  // Of six frames, these steps draw 5, then 0, then 1, so the clip has wrapped round without the
  // action being deactivated.
  for (int i = 0; i < 3; ++i) {
    AdvanceClock(100);
    sequence->Step();
  }
  EXPECT_EQ(Pixel(), Shown(1)) << "Loop: the clip starts again";
  EXPECT_EQ(play->m_Active, 1);
}

TEST_F(VideoAction, ACounterEndBeyondTheClipDeactivatesWhenTheClipEnds) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  // A counter end of 10 is kept as given, unlike 0, which becomes the last frame. The counter can
  // then never pass its end in a clip of three frames, and it is the clip running out that stops
  // the action.
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("short.vmd", 3)), 0,
                                              &device, texture, 0, 0, 10, 1, 1, 10, 0.0f);
  EXPECT_EQ(play->m_CounterEnd, 10);
  sequence->Launch();
  for (int i = 0; i < 3; ++i) {
    AdvanceClock(100);
    sequence->Step();
    EXPECT_EQ(play->m_Active, 1);
  }
  EXPECT_EQ(Pixel(), Shown(2));
  AdvanceClock(100);
  sequence->Step();
  EXPECT_EQ(play->m_Active, 0) << "frame 3 lies past the clip";
  EXPECT_EQ(play->m_Video->m_State, rkVmd::Ended);
  EXPECT_EQ(Pixel(), Shown(2)) << "the last picture stays";
}

// The clip loops for the action's Loop mode (4) alone, not for every mode that holds its bit;
// the cache flags' top bit reads the clip into memory.
TEST_F(VideoAction, OnlyTheLoopModeLoopsTheClip) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  const std::string path = ClipFile("modes.vmd", 2);
  struct Case {
    int32_t mode;
    uint32_t cacheFlags;
    uint32_t videoMode;
  };
  // Modes 5, 6, 12, 20 and 0x104 all contain bit 4 yet must not loop, which shows that the whole
  // value is compared. The cache flags 0x7FFFFFFF set every bit but the top one and must not load
  // the clip into memory.
  const Case cases[] = {
      {4, 0, rkVmd::Loop},       {4, 0x80000000u, rkVmd::Loop | rkVmd::InMemory},
      {1, 0, 0},                 {5, 0, 0},
      {6, 0x80000000u, rkVmd::InMemory}, {12, 0, 0},
      {18, 0, 0},                {20, 0, 0},
      {0x104, 0, 0},             {0, 0x7FFFFFFFu, 0},
  };
  for (const Case &c : cases) {
    rkFile *clip = new rkFile(path.c_str(), rkFile::RKFILE_READ);
    clip->Hold();
    // The sequence is never launched: both mode bits are settled by the constructor.
    rkActionPlayVMD *play = new rkActionPlayVMD(sequence, clip, c.cacheFlags, &device, texture,
                                                0, 0, 0, 1, c.mode, 10, 0.0f);
    EXPECT_EQ(play->m_Video->m_Mode & (rkVmd::Loop | rkVmd::InMemory), c.videoMode)
        << "mode " << c.mode << ", cache flags " << std::hex << c.cacheFlags;
    clip->Release();
  }
}

// Each new picture sets the texture's transparent colour on its surface again while the
// transparency is on (a surface that lost its colour key gets it back), and leaves the key
// alone while it is off.
TEST_F(VideoAction, ANewPictureSetsTheTransparentColourAgain) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  rkActionPlayVMD *play = new rkActionPlayVMD(sequence, Open(ClipFile("keyed.vmd", 6)), 0,
                                              &device, texture, 0, 0, 0, 1, 4, 10, 0.0f);
  ASSERT_NE(play->m_Bitmap, nullptr);
  IDirectDrawSurface3 *surface = texture->GetTextureSlot(0)->surfaces[device->GetDriverIndex()];
  ASSERT_NE(surface, nullptr);
  auto key = [&] {
    // Filled beforehand so that a failed GetColorKey shows up as 0xDEAD.
    DDCOLORKEY k = {0xDEAD, 0xDEAD};
    surface->GetColorKey(DDCKEY_SRCBLT, &k);
    return k.dwColorSpaceLowValue;
  };
  DDCOLORKEY lost = {0x0007, 0x0007};
  texture->SetTransparency(1);
  texture->SetTransparentColor(0x0421);
  ASSERT_EQ(key(), 0x0421u);
  sequence->Launch();
  // The key is overwritten on the surface itself, behind the texture's back, so only the drawing
  // of a picture can restore it. Even frame 0, which is already showing, counts as a new picture.
  surface->SetColorKey(DDCKEY_SRCBLT, &lost);
  AdvanceClock(100);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(0)) << "the counter's first picture, drawn again";
  EXPECT_EQ(key(), 0x0421u) << "the new picture brings the transparent colour back";

  texture->SetTransparency(0);
  surface->SetColorKey(DDCKEY_SRCBLT, &lost);
  AdvanceClock(100);
  sequence->Step();
  EXPECT_EQ(Pixel(), Shown(1));
  EXPECT_EQ(key(), 0x0007u) << "no transparency, no colour key set";
}

TEST_F(VideoAction, NoPictureWithoutADeviceOrOnAClipThatDoesNotOpen) {
  rkActor *screen = Actor("ecran");
  rkActionSequence *sequence = Sequence(screen, "video");
  QnDevice *none = nullptr;
  rkActionPlayVMD *blind = new rkActionPlayVMD(sequence, Open(ClipFile("blind.vmd", 3)), 0,
                                               &none, texture, 0, 0, 0, 1, 18, 10, 0.0f);
  EXPECT_EQ(blind->m_Bitmap, nullptr);
  // Activate and Execute are called directly, without the sequence, so the result depends on this
  // action alone.
  blind->Activate();
  AdvanceClock(100);
  blind->Execute();
  EXPECT_EQ(blind->m_Counter, 0) << "nothing drawn, nothing counted";

  const std::string bad = ::testing::TempDir() + "bad.vmd";
  FILE *f = fopen(bad.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The file is just these four bytes, so there are no frames to read. The action is in the
  // looping mode 4, and it must still end instead of looping over an empty clip.
  fputs("2DMV", f);
  fclose(f);
  rkFile badFile(bad.c_str(), rkFile::RKFILE_READ);
  badFile.Hold();
  rkActionPlayVMD *broken = new rkActionPlayVMD(sequence, &badFile, 0, &device, texture, 0, 0,
                                                0, 1, 4, 10, 0.0f);
  EXPECT_EQ(broken->m_Video->m_FrameCount, 0u);
  broken->Activate();
  AdvanceClock(100);
  broken->Execute();
  EXPECT_EQ(broken->m_Active, 0) << "a clip without frames ends at once";
}

}  // namespace
