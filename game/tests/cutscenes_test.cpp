// The on-board computer, the cockpit's event clips, punctures and petrol with their scenes, and
// the hidden pictures, in the test's process on a copy of the generated world under the
// headless host with a stepped clock. The scenes' pictures are read back from the frames the
// host writes (VELMOR_FRAMES).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game_process_test.h"
#include "world_game.h"
#include "host/clock.h"
#include "host/headless.h"
#include "host/png.h"
#include "QuonImageSearch.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkImportExport.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkVmd.h"
#include "rkZone2D.h"

namespace {

constexpr int kFrameEvery = 3;  // every third presented frame is written

bool Near(uint32_t a, uint32_t b, int tolerance = 14) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// The mouth entries of a TAC file (12-byte header, then 16-bit entries).
std::vector<uint16_t> ReadTac(const std::string &path) {
  std::vector<uint16_t> entries;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return entries;
  uint8_t header[12];
  if (fread(header, 1, 12, f) == 12) {
    uint8_t e[2];
    while (fread(e, 1, 2, f) == 2) entries.push_back(uint16_t(e[0] | e[1] << 8));
  }
  fclose(f);
  return entries;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class CutScenesTest : public GameProcessTest {
 protected:
  void SetUp() override {
    GameProcessTest::SetUp();
    CopyWorld();
    m_Frames = m_Dir + "/frames";
    // The host reads it when it is first used, below.
    setenv("VELMOR_FRAMES", (m_Frames + ":" + std::to_string(kFrameEvery)).c_str(), 1);
  }
  void TearDown() override {
    GameProcessTest::TearDown();
    unsetenv("VELMOR_FRAMES");
  }

  // The game with its window and device, the world loaded, the first session started at the
  // garage; keys of [NekCheats] written before.
  rkGameManager &LoadGame(const std::vector<std::pair<std::string, std::string>> &cheats = {}) {
    for (const auto &key : cheats)
      WritePrivateProfileStringA("NekCheats", key.first.c_str(), key.second.c_str(),
                                 ".\\Velmor.ini");
    WritePrivateProfileStringA("DEV", "Lieu", "51", ".\\shared\\VELMOR.PHO");
    rkGameManager &game = StartWorldGame();
    mkdir(m_Frames.c_str(), 0777);
    return game;
  }
  static void SetClock(uint32_t t) { vhost::ClockSetStep(kStep, t); }
  // Input events of the headless host from the next poll on, at the given offsets (ms).
  void Script(const std::vector<std::pair<uint32_t, std::string>> &events) {
    std::string text;
    uint32_t t = timeGetTime();
    for (const auto &event : events) text += std::to_string(t + event.first) + " " + event.second + "\n";
    vhost::CurrentHeadless()->SetInputScript(text);
  }
  void Frames(rkGameManager &game, int count) {
    for (int i = 0; i < count; ++i) {
      PumpMessages(0);
      ASSERT_EQ(game.Tick(), 1);
    }
  }
  // The frames written since the last call, in order.
  std::vector<Picture> NewFrames() {
    std::vector<std::string> names;
    if (DIR *folder = opendir(m_Frames.c_str())) {
      while (dirent *entry = readdir(folder))
        if (strstr(entry->d_name, ".png") != nullptr) names.push_back(entry->d_name);
      closedir(folder);
    }
    std::sort(names.begin(), names.end());
    std::vector<Picture> frames;
    for (const std::string &name : names) {
      if (name <= m_LastFrame) continue;
      Picture p;
      if (vhost::ReadPng((m_Frames + "/" + name).c_str(), &p.pixels, &p.width, &p.height))
        frames.push_back(p);
      m_LastFrame = name;
    }
    return frames;
  }
  // A pixel of a sprite slot's picture as 0xRRGGBB.
  uint32_t SpritePixel(rkGameManager &game, int slot, int x, int y) {
    QnSprite *sprite = game.m_Sprites[slot];
    rkBitmap *bitmap = game.m_SpriteBitmaps[slot];
    bitmap->SetData((uint8_t *)sprite->LockSurfacePtr(game.m_pDevice, 0));
    uint32_t value = bitmap->GetPixel24(x, y);
    sprite->ReleaseSurfacePtr(game.m_pDevice, 0);
    return value;
  }

  std::string m_Frames;
  std::string m_LastFrame;
};

// Which of the six mouth pictures the mouth sprite shows: the one with the fewest differing
// pixels.
int ShownMouth(CutScenesTest *, rkGameManager &game, std::vector<rkBitmap *> &mouths) {
  QnSprite *sprite = game.m_Sprites[8];
  rkBitmap *bitmap = game.m_SpriteBitmaps[8];
  bitmap->SetData((uint8_t *)sprite->LockSurfacePtr(game.m_pDevice, 0));
  int best = -1, fewest = 1 << 30;
  for (size_t m = 0; m < mouths.size(); ++m) {
    int differ = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        if (!Near(bitmap->GetPixel24(x, y), mouths[m]->GetPixel24(x, y))) ++differ;
    if (differ < fewest) fewest = differ, best = (int)m;
  }
  sprite->ReleaseSurfacePtr(game.m_pDevice, 0);
  return best;
}

TEST_F(CutScenesTest, AComputerLineMovesTheMouthInStepWithItsVoice) {
  rkGameManager &game = LoadGame();
  ASSERT_NE(game.m_pSynchro, nullptr);
  EXPECT_STREQ(game.m_pSynchro->m_Name, "Synchro Ordi");
  ASSERT_EQ(game.m_pSynchro->m_Images.GetCount(), 6u);
  std::vector<rkBitmap *> mouths;
  const char *files[6] = {"Map\\OrdiRien.bmp", "Map\\OrdiA.bmp", "Map\\OrdiE.bmp",
                          "Map\\OrdiI.bmp",    "Map\\OrdiO.bmp", "Map\\OrdiU.bmp"};
  for (const char *file : files) {
    rkBitmap *picture = nullptr;
    ASSERT_EQ(GetImportExport()->LoadImage(file, &picture, 1), 0) << file;
    mouths.push_back(picture);
  }
  std::vector<uint16_t> tac = ReadTac(m_Dir + "/Synchro/KORET20.TAC");
  ASSERT_GT(tac.size(), 8u);

  // Frames of the inside view while the line plays: each shows the mouth of the table's step
  // for the time the voice has played (50 ms a step), give or take the step beside it.
  game.ComputerSays("Synchro\\KORET20");
  const uint32_t start = timeGetTime();
  int exact = 0, frames = 0;
  std::vector<int> shown;
  while (timeGetTime() - start < tac.size() * 50 + 300) {
    game.Render();
    size_t step = (timeGetTime() - start - kStep) / 50;  // the mouth was drawn before the present
    int mouth = ShownMouth(this, game, mouths);
    if (step < tac.size()) {
      ++frames;
      std::set<int> near = {tac[step], tac[step ? step - 1 : 0],
                            tac[std::min(step + 1, tac.size() - 1)]};
      EXPECT_TRUE(near.count(mouth)) << "step " << step << " shows " << mouth;
      if (mouth == tac[step]) ++exact;
      if (shown.empty() || shown.back() != mouth) shown.push_back(mouth);
    }
  }
  EXPECT_GE(exact * 10, frames * 7);
  // Every mouth of the table was seen, and the mouth is closed once the line is over.
  for (uint16_t m : tac) EXPECT_NE(std::find(shown.begin(), shown.end(), m), shown.end()) << m;
  EXPECT_EQ(ShownMouth(this, game, mouths), 0);
  EXPECT_FALSE(game.ComputerSpeaks());

  // Said again after a quiet spell, the voice starts when it is said: each frame shows the step
  // of the time it was drawn at, up to the open mouth of its first word (the fourth step, 150
  // to 200 ms). Then, while the camera is outside, the mouth stands still; the next inside
  // frame closes it.
  game.ComputerSays("Synchro\\KORET20");
  const uint32_t said = timeGetTime();
  int before = -1;
  while (timeGetTime() - said < 160 + kStep) {
    const uint32_t drawn = timeGetTime() - said;
    game.Render();
    before = ShownMouth(this, game, mouths);
    EXPECT_EQ(before, tac[drawn / 50]) << drawn << " ms into the line";
  }
  ASSERT_NE(before, 0);
  game.m_CameraActor->SetViewMode(1);
  for (size_t i = 0; i < tac.size() * 50 / kStep + 10; ++i) game.Render();  // past its end
  EXPECT_EQ(ShownMouth(this, game, mouths), before);
  EXPECT_FALSE(game.ComputerSpeaks());
  game.m_CameraActor->SetViewMode(0);
  game.Render();
  EXPECT_EQ(ShownMouth(this, game, mouths), 0);

  // The right button's function silences the computer and closes its mouth at once.
  game.ComputerSays("Synchro\\KORET20");
  for (int i = 0; i < 3; ++i) game.Render();
  ASSERT_NE(ShownMouth(this, game, mouths), 0);  // the first word: open
  game.m_pStopVoiceFunc->Execute(nullptr, nullptr);
  EXPECT_FALSE(game.ComputerSpeaks());
  EXPECT_EQ(ShownMouth(this, game, mouths), 0);
  for (rkBitmap *m : mouths) delete m;
}

TEST_F(CutScenesTest, EventClipsPauseThenPlayAFrameEvery67msOnHardwareOnly) {
  rkGameManager &game = LoadGame();
  QnDriverDesc *driver = game.m_pDevice->GetDriver();
  ASSERT_NE(driver, nullptr);
  const int hardware = driver->bHardware;
  driver->bHardware = 1;
  rkVmd *clip = game.m_IconClips[9];
  ASSERT_NE(clip, nullptr);

  // Idle, then a pause of 20 to 55 s in the ordinary world; nothing drawn until it is over.
  game.StopEventVideo();
  uint32_t t = 200000;
  SetClock(t);
  game.UpdateEventVideo();
  EXPECT_EQ(game.m_EventWaiting, 1);
  EXPECT_EQ(game.m_EventPlaying, 0);
  EXPECT_EQ(game.m_EventWaitStart, t);
  EXPECT_GE(game.m_EventDelay, 20000u);
  EXPECT_LT(game.m_EventDelay, 55000u);
  SetClock(t + game.m_EventDelay - 1);
  game.UpdateEventVideo();
  EXPECT_EQ(game.m_EventPlaying, 0);
  t += game.m_EventDelay;
  SetClock(t);
  game.UpdateEventVideo();
  ASSERT_EQ(game.m_EventPlaying, 1);
  EXPECT_EQ(game.m_EventWaiting, 0);
  EXPECT_EQ(game.m_EventFrameTime, t);
  int number = 0;
  ASSERT_EQ(sscanf(clip->m_Name, "VMD\\CX-EVT%02d.VMD", &number), 1) << clip->m_Name;
  EXPECT_GE(number, 1);
  EXPECT_LE(number, 9);
  EXPECT_EQ(clip->m_FrameCount, 30u);
  EXPECT_TRUE(Near(SpritePixel(game, 6, 128, 125), 0x505050));  // the clip's road

  // One frame per 67 ms at most, then the clip ends and the window is cleared.
  SetClock(t + 66);
  game.UpdateEventVideo();
  EXPECT_EQ(clip->m_CurrentFrame, 0u);
  SetClock(t += 67);
  game.UpdateEventVideo();
  EXPECT_EQ(clip->m_CurrentFrame, 1u);
  for (int i = 0; i < 40 && clip->m_State != rkVmd::Ended; ++i) {
    SetClock(t += 67);
    game.UpdateEventVideo();
  }
  EXPECT_EQ(clip->m_State, rkVmd::Ended);
  SetClock(t += 10);
  game.UpdateEventVideo();
  EXPECT_EQ(game.m_EventPlaying, 0);
  EXPECT_EQ(game.m_EventWaiting, 0);
  EXPECT_EQ(SpritePixel(game, 6, 128, 125), 0u);

  // The ghost world: pauses of 5 to 15 s and its ten clips.
  game.m_bGhostWorld = 1;
  std::set<int> numbers;
  for (int i = 0; i < 30; ++i) {
    game.StopEventVideo();
    game.UpdateEventVideo();
    EXPECT_GE(game.m_EventDelay, 5000u);
    EXPECT_LT(game.m_EventDelay, 15000u);
    SetClock(t += game.m_EventDelay);
    game.UpdateEventVideo();
    ASSERT_EQ(game.m_EventPlaying, 1);
    ASSERT_EQ(sscanf(clip->m_Name, "VMD\\CF-EVT%02d.VMD", &number), 1) << clip->m_Name;
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 10);
    numbers.insert(number);
  }
  EXPECT_GT(numbers.size(), 3u);

  // Out and back into the car: the clip stops and a fresh pause starts.
  rkCameraFunc camera;
  camera.Execute(nullptr, nullptr);
  camera.Execute(nullptr, nullptr);
  EXPECT_EQ(game.IsCameraInside(), 1);
  EXPECT_EQ(game.m_EventPlaying, 0);
  EXPECT_EQ(game.m_EventWaiting, 0);

  // A clip that cannot be opened costs one pause.
  game.m_bGhostWorld = 0;
  for (int n = 1; n <= 9; ++n) {
    char name[64];
    snprintf(name, sizeof name, "%s/Vmd/CX-EVT%02d.VMD", m_Dir.c_str(), n);
    ASSERT_EQ(unlink(name), 0);
  }
  game.UpdateEventVideo();
  SetClock(t += game.m_EventDelay);
  game.UpdateEventVideo();
  EXPECT_EQ(game.m_EventPlaying, 0);
  EXPECT_EQ(game.m_EventWaiting, 1);
  EXPECT_EQ(game.m_EventWaitStart, t);
  EXPECT_GE(game.m_EventDelay, 20000u);

  // No clip on a software driver, nor at 320 x 240.
  for (int mode = 0; mode < 2; ++mode) {
    driver->bHardware = mode == 0 ? 0 : 1;
    if (mode == 1) game.m_Width = 320, game.m_Height = 240;
    game.StopEventVideo();
    for (int i = 0; i < 5; ++i) {
      SetClock(t += 60000);
      game.UpdateEventVideo();
    }
    EXPECT_EQ(game.m_EventWaiting, 0) << mode;
    EXPECT_EQ(game.m_EventPlaying, 0) << mode;
  }
  game.m_Width = 640, game.m_Height = 480;
  driver->bHardware = hardware;
}

// Petrol and distances without a mixer: no scene, only the bookkeeping.
TEST_F(CutScenesTest, PetrolAndPunctureDistanceFollowTheDistanceDriven) {
  g_pGame = new rkGameManager("Dozurive Tiraso");
  rkGameManager &game = *g_pGame;
  auto drive = [&](float d) {
    game.m_PrevCarPosition[0] = game.m_CarPosition[0];
    game.m_CarPosition[0] += d;
    game.UpdatePuncture();
  };
  SetClock(300000);
  game.m_FuelTickTime = 300000;
  game.m_Fuel = 5000;
  game.m_PunctureDistance = 100;
  drive(1.0f);  // 4 units a unit of distance
  EXPECT_EQ(game.m_Fuel, 4996);
  EXPECT_FLOAT_EQ(game.m_PunctureDistance, 99.0f);
  drive(0.125f);  // half a unit of petrol: taken with the next frame's
  EXPECT_EQ(game.m_Fuel, 4996);
  drive(0.125f);
  EXPECT_EQ(game.m_Fuel, 4995);
  // Standing: one unit after 90 ms, nothing before.
  SetClock(300089);
  drive(0.0f);
  EXPECT_EQ(game.m_Fuel, 4995);
  SetClock(300090);
  drive(0.0f);
  EXPECT_EQ(game.m_Fuel, 4994);
  // In the ghost world, while paused or racing: the distance grows, nothing else.
  for (int which = 0; which < 3; ++which) {
    game.m_bGhostWorld = which == 0;
    game.m_bFuelPaused[0] = game.m_bFuelPaused[1] = which == 1;
    game.m_bRacing = which == 2;
    float distance = game.m_Distance;
    SetClock(300090 + 1000 * (which + 1));
    drive(10.0f);
    drive(0.0f);
    EXPECT_EQ(game.m_Fuel, 4994) << which;
    EXPECT_FLOAT_EQ(game.m_PunctureDistance, 98.75f) << which;
    EXPECT_FLOAT_EQ(game.m_Distance, distance + 10.0f) << which;
  }
  game.m_bGhostWorld = game.m_bFuelPaused[0] = game.m_bFuelPaused[1] = game.m_bRacing = 0;
  // The puncture's distance reached (also exactly), and an empty tank: a new distance and a
  // full tank without a scene.
  drive(98.75f);
  EXPECT_GE(game.m_PunctureDistance, 1500.0f);
  EXPECT_LT(game.m_PunctureDistance, 5000.0f);
  game.m_PunctureDistance = 0;
  drive(0.0f);
  EXPECT_GE(game.m_PunctureDistance, 1500.0f);
  game.m_Fuel = 3;
  drive(1.0f);
  EXPECT_EQ(game.m_Fuel, 10000);
  // The low-petrol line needs the computer: without it only the flag is left.
  game.m_Fuel = 1251;
  drive(1.0f);
  EXPECT_EQ(game.m_bFuelWarned, 1);
}

// "Driving 1 unit costs 4 units of petrol", whatever the frame rate: the same 4 units driven
// in frames of 1, 0.25, 0.125 (a car at 0.5 units a frame-time unit at 60 frames a second) or
// 0.0625 units all cost 16 units, where taking each frame's cost whole burned nothing below a
// quarter of a unit a frame. At frames of 0.375 units each frame costs the whole 1 of its 1.5
// units, or one more.
TEST_F(CutScenesTest, PetrolUsedOverADriveDoesNotDependOnTheFrameRate) {
  g_pGame = new rkGameManager("Dozurive Tiraso");
  rkGameManager &game = *g_pGame;
  SetClock(300000);
  for (float step : {1.0f, 0.25f, 0.125f, 0.0625f}) {
    SCOPED_TRACE("frames of " + std::to_string(step));
    game.m_Fuel = 5000;
    game.m_FuelOwed = 0.0f;
    for (int frame = 0; frame < (int)(4.0f / step); ++frame) game.UpdateFuel(step);
    EXPECT_EQ(game.m_Fuel, 5000 - 16);
  }
  game.m_Fuel = 5000;
  for (int frame = 0; frame < 10; ++frame) {
    int32_t before = game.m_Fuel;
    game.UpdateFuel(0.375f);
    EXPECT_GE(before - game.m_Fuel, 1) << frame;
    EXPECT_LE(before - game.m_Fuel, 2) << frame;
  }
  EXPECT_EQ(game.m_Fuel, 5000 - 15);
}

TEST_F(CutScenesTest, ThePetrolGaugeShowsThePetrolByItsColour) {
  rkGameManager &game = LoadGame();
  rkBitmap *panel = game.m_PanelBitmaps[1];
  QnSprite *sprite = game.m_PanelSprites[1];
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->bitsPerPixel, 16);
  auto column = [&](int fuel) {
    game.m_Fuel = fuel;
    game.DrawFuelGauge();
    std::vector<uint32_t> values;
    panel->SetData((uint8_t *)sprite->LockSurfacePtr(game.m_pDevice, 0));
    for (int y = 117; y <= 179; ++y) values.push_back(panel->GetPixel16(195, y));
    EXPECT_EQ(panel->GetPixel16(190, 150), values[150 - 117]);
    EXPECT_EQ(panel->GetPixel16(199, 150), values[150 - 117]);
    sprite->ReleaseSurfacePtr(game.m_pDevice, 0);
    return values;
  };
  const uint32_t background = 0x214C;
  struct Case {
    int fuel;
    int top;         // first row of the bar, 179 for none
    uint32_t colour;  // 5-6-5
  };
  const Case cases[] = {
      {10000, 118, 0x0400},            // green (0, 128, 0)
      {5000, 148, 0x8400},             // yellow (128, 128, 0)
      {2500, 163, 0x8000 | (64 << 3)}, // red 128, green 64
      {0, 179, 0},                     // the background only
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> values = column(c.fuel);
    for (int y = 118; y <= 178; ++y)
      EXPECT_EQ(values[y - 117], y >= c.top ? c.colour : background) << c.fuel << " row " << y;
    EXPECT_NE(values[0], background);  // rows outside the gauge keep the panel
    EXPECT_NE(values.back(), background);
  }
}

// The frames of a scene: which of the scene's pictures each shows, in order, repeats dropped.
enum Seen { kCockpit, kIconClip, kCutScene };
std::vector<Seen> Sequence(const std::vector<Picture> &frames, uint32_t iconColour,
                           uint32_t backgroundColour, uint32_t mark, int markX, int markY) {
  std::vector<Seen> seen;
  for (const Picture &p : frames) {
    Seen s = kCockpit;
    if (Near(p.At(20, 20), backgroundColour) && Near(p.At(markX, markY), mark)) s = kCutScene;
    else if (Near(p.At(245, 135), iconColour) && Near(p.At(245, 95), iconColour)) s = kIconClip;
    if (seen.empty() || seen.back() != s) seen.push_back(s);
  }
  return seen;
}

TEST_F(CutScenesTest, APunctureAtItsDistanceTakesTheCarToTheGarage) {
  rkGameManager &game = LoadGame();
  Frames(game, 3);
  game.m_PunctureDistance = 1.5f;
  Script({{kStep, "keydown UP"}});
  float left = game.m_PunctureDistance;
  int frames = 0;
  for (; frames < 400 && game.m_PunctureDistance <= left; ++frames) {
    left = game.m_PunctureDistance;
    uint32_t before = timeGetTime();
    PumpMessages(0);
    ASSERT_EQ(game.Tick(), 1);
    if (game.m_PunctureDistance > left) {
      // The scene ran inside that frame: puncture, lines, event clip, 36 clip frames at 12 a
      // second, last line.
      EXPECT_GT(timeGetTime() - before, 36u * 83u);
    }
  }
  ASSERT_LT(frames, 400) << "no puncture";
  EXPECT_GE(game.m_PunctureDistance, 1500.0f);
  EXPECT_LT(game.m_PunctureDistance, 5000.0f);
  EXPECT_EQ(game.m_CarActors[0]->m_Speed, 0.0f);
  EXPECT_EQ(game.m_SceneManager->GetObjectByName("CutVmd"), nullptr);
  EXPECT_EQ(game.m_SceneManager->GetObjectByName("CutVmdFond"), nullptr);
  // The cockpit, the garage's clip in the event window, the garage behind the full-screen clip
  // (yellow car, the garage's yellow sign), the cockpit again.
  std::vector<Seen> seen = Sequence(NewFrames(), 0x707880, 0x808890, 0xE0C020, 320, 62);
  EXPECT_EQ(seen, (std::vector<Seen>{kCockpit, kIconClip, kCutScene, kCockpit}));
  Script({{kStep, "keyup UP"}});
  Frames(game, 2);
}

TEST_F(CutScenesTest, AnEmptyTankPlaysThePetrolStationAndRefills) {
  rkGameManager &game = LoadGame();
  Frames(game, 3);
  NewFrames();
  // The low-petrol line once, below 1250.
  game.m_Fuel = 1250;
  Frames(game, 10);
  EXPECT_LT(game.m_Fuel, 1250);
  EXPECT_EQ(game.m_bFuelWarned, 1);
  EXPECT_TRUE(game.ComputerSpeaks());
  game.m_pSynchro->StopSynchro();
  // Standing still empties the last units: the station's scene, then a full tank.
  game.m_Fuel = 3;
  int frames = 0;
  while (game.m_Fuel < 5000 && frames++ < 100) Frames(game, 1);
  ASSERT_LT(frames, 100);
  EXPECT_GE(game.m_Fuel, 9990);
  std::vector<Seen> seen = Sequence(NewFrames(), 0x90B0D0, 0x80B0E0, 0xD03020, 530, 200);
  EXPECT_EQ(seen, (std::vector<Seen>{kCockpit, kIconClip, kCutScene, kCockpit}));
  // No second low-petrol line after the refill.
  game.m_Fuel = 1250;
  Frames(game, 10);
  EXPECT_LT(game.m_Fuel, 1250);
  EXPECT_FALSE(game.ComputerSpeaks());

  // Seen from outside: straight to the full-screen clip.
  game.m_CameraActor->SetViewMode(1);
  game.m_Fuel = 2;
  frames = 0;
  while (game.m_Fuel < 5000 && frames++ < 100) Frames(game, 1);
  seen = Sequence(NewFrames(), 0x90B0D0, 0x80B0E0, 0xD03020, 530, 200);
  EXPECT_EQ(seen, (std::vector<Seen>{kCockpit, kCutScene, kCockpit}));
}

// Without the puncture's sound, the computer's lines and the clips, the garage's scene passes
// in a few frames: no wait on a sound that is not there.
TEST_F(CutScenesTest, AGarageSceneWithoutItsFilesEndsAtOnce) {
  for (const char *file : {"Sounds/PneuCrev.S8B", "Synchro/KORET20.S8B", "Synchro/KORET21.S8B",
                           "Synchro/KORET22.S8B", "Vmd/cx-gar01.vmd", "Vmd/Cx-gar02.vmd"})
    ASSERT_EQ(unlink((m_Dir + "/" + file).c_str()), 0) << file;
  rkGameManager &game = LoadGame();
  Frames(game, 2);
  game.m_PunctureDistance = 0;
  uint32_t before = timeGetTime();
  Frames(game, 1);
  EXPECT_GE(game.m_PunctureDistance, 1500.0f);
  EXPECT_LE(timeGetTime() - before, 10 * kStep);
  // A sound the mixer does not know is not waited for either.
  ASSERT_NE(game.m_pSoundMixer->GetState(0xFFFFFFu), 0);
  before = timeGetTime();
  game.WaitWhileSounding(0xFFFFFFu);
  EXPECT_EQ(timeGetTime(), before);
}

TEST_F(CutScenesTest, ACutSceneWithoutItsClipEndsAtOnceAndAZeroRateStepsEveryFrame) {
  rkGameManager &game = LoadGame();
  uint32_t before = timeGetTime();
  game.PlayCutScene("Vmd\\Absent.vmd", "Sounds\\Cx-gar02.S8b", "Map\\cutjpan.bmp", 12);
  EXPECT_LE(timeGetTime() - before, 3 * kStep);
  EXPECT_EQ(game.m_SceneManager->GetObjectByName("CutVmd"), nullptr);
  // At 0 frames a second each frame shows the next clip frame: 36 frames.
  before = timeGetTime();
  game.PlayCutScene("Vmd\\Cx-gar02.vmd", nullptr, nullptr, 0);
  EXPECT_GE(timeGetTime() - before, 36 * kStep);
  EXPECT_LE(timeGetTime() - before, 40 * kStep);
  // A click ends the scene at once.
  Script({{5 * kStep, "down 300 200"}, {6 * kStep, "up 300 200"}});
  before = timeGetTime();
  game.PlayCutScene("Vmd\\Cx-gar02.vmd", "Sounds\\Cx-gar02.S8b", "Map\\cutjpan.bmp", 12);
  EXPECT_LE(timeGetTime() - before, 10 * kStep);
  game.WaitForButtonsUp();
}

TEST_F(CutScenesTest, HiddenPicturesShowWithTheirKeysAndTheRightClickSwitchesTheGhostWorld) {
  struct Case {
    const char *activate;
    std::vector<std::pair<std::string, std::string>> keys;
    bool shown[3];
  };
  const Case cases[] = {
      {"705318", {{"Milsek", "526413"}, {"Rova", "648359"}, {"Kestrane", "913524"}},
       {true, true, true}},
      {"705318", {{"Rova", "648359"}}, {false, true, false}},
      {"705318", {{"Milsek", "526412"}}, {false, false, false}},
      {"705317", {{"Milsek", "526413"}, {"Rova", "648359"}, {"Kestrane", "913524"}},
       {false, false, false}},
  };
  // A pixel inside each picture that the others leave black: the face's centre.
  const int points[3][2] = {{64 + 96, 2 + 75}, {120 + 68, 60 + 46}, {80 + 88, 10 + 71}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.activate) + " " + std::to_string(c.keys.size()));
    // The keys of the case, the others written as 0 over those of the case before.
    std::vector<std::pair<std::string, std::string>> cheats = {
        {"Milsek", "0"}, {"Rova", "0"}, {"Kestrane", "0"}, {"Activate", c.activate}};
    cheats.insert(cheats.end(), c.keys.begin(), c.keys.end());
    rkGameManager &game = LoadGame(cheats);
    Frames(game, 2);
    rkZone2D *eyes = nullptr;
    for (rkListNode *node = game.m_pCockpitManager->m_Zones->m_Head; node; node = node->m_Next)
      if (std::string(node->m_Object->m_Name) == "Cockpit Yeux") eyes = (rkZone2D *)node->m_Object;
    ASSERT_NE(eyes, nullptr);
    bool active = std::string(c.activate) == "705318";
    EXPECT_EQ(eyes->GetCursor(0), game.m_Cursors[active ? 1 : 0]);
    // A click on the eyes, then one more click per picture shown to go on.
    std::vector<std::pair<uint32_t, std::string>> events = {{kStep, "move 540 350"},
                                                            {2 * kStep, "down 540 350"},
                                                            {3 * kStep, "up 540 350"}};
    for (int i = 0; i < 3; ++i) {
      events.push_back({uint32_t(200 * (i + 1)) * kStep, "down 300 200"});
      events.push_back({uint32_t(200 * (i + 1) + 1) * kStep, "up 300 200"});
    }
    Script(events);
    uint32_t start = timeGetTime();
    Frames(game, 6);
    int count = 0;
    for (bool s : c.shown) count += s;
    // Each picture shown waits for its click: the clock went on until the last one.
    if (count > 0) {
      EXPECT_GE(timeGetTime() - start, uint32_t(200 * count) * kStep);
    } else {
      EXPECT_LT(timeGetTime() - start, 100 * kStep);
    }
    // The last picture shown stays in the event window.
    int last = -1;
    for (int i = 0; i < 3; ++i)
      if (c.shown[i]) last = i;
    for (int i = 0; i < 3; ++i) {
      uint32_t pixel = SpritePixel(game, 6, points[i][0], points[i][1]);
      if (i == last) {
        EXPECT_NE(pixel, 0u) << i;
      } else if (last < 0) {
        EXPECT_EQ(pixel, 0u) << i;
      }
    }
    // The right click on the eyes switches the ghost world, when active.
    Script({{kStep, "move 540 350"}, {2 * kStep, "down 540 350 right"}, {3 * kStep, "up 540 350 right"}});
    Frames(game, 6);
    EXPECT_EQ(game.m_bGhostForced, active ? 1 : 0);
    EXPECT_EQ(game.m_bGhostWorld, active ? 1 : 0);
    Script({{kStep, "move 540 350"}, {2 * kStep, "down 540 350 right"}, {3 * kStep, "up 540 350 right"}});
    Frames(game, 6);
    EXPECT_EQ(game.m_bGhostForced, 0);
    EXPECT_EQ(game.m_bGhostWorld, 0);
    if (active) {
      // Inside the ghost part of the map only the forcing changes; during a race the switch
      // back gives the circuit's ambience.
      game.m_bInGhostZone = 1;
      game.m_bGhostWorld = 1;
      game.ShowHiddenPicture(3);
      EXPECT_EQ(game.m_bGhostForced, 1);
      game.ShowHiddenPicture(3);
      EXPECT_EQ(game.m_bGhostForced, 0);
      EXPECT_EQ(game.m_bGhostWorld, 1);
      game.m_bInGhostZone = 0;
      game.m_bRacing = 1;
      game.ShowHiddenPicture(3);
      EXPECT_EQ(game.m_AmbientIndex, 1);
      game.ShowHiddenPicture(3);
      EXPECT_EQ(game.m_bGhostWorld, 0);
      EXPECT_EQ(game.m_AmbientIndex, 3);
      game.m_bRacing = 0;
    }
    delete g_pGame;
    g_pGame = nullptr;
    DestroyWindow(g_hMainWnd);
    g_hMainWnd = nullptr;
    QuonDeleteAllObjects();
  }
}

}  // namespace
