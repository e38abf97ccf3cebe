// The world around the car on the whole generated world: loaded as the first session loads it,
// the car moved along a road frame after frame through the game's own frame, and the pictures
// and the scenery watched as the view zones and the ghost world change.
#include <cmath>
#include <memory>
#include <string>

#include "game_test_dir.h"
#include "host/clock.h"
#include "mkworld_run.h"
#include "rkActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkSoundMixer.h"
#include "rkVmd.h"

namespace {

class AroundWorldTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    ASSERT_TRUE(RunMkworld("world"));
    ASSERT_EQ(chdir("world"), 0);
    vhost::ClockSetStep(20, 1000);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AroundWorldTestWindow";
    RegisterClassA(&wc);
    m_Window = CreateWindowExA(0, "AroundWorldTestWindow", "", 0, 0, 0, 640, 480, nullptr, nullptr,
                               nullptr, nullptr);
    m_Game.reset(new rkGameManager("x"));
    g_pGame = m_Game.get();
    rkGameManager &g = *m_Game;
    g.m_Windowed = 1;
    ASSERT_EQ(g.Init3D(m_Window), 1);
    ASSERT_EQ(g.LoadWorld("models\\*.ddd"), 1);
    ASSERT_NE(g.m_CarModels[0], nullptr);
    m_Car = new rkActor(&g, g.m_CarModels[0], "ActVoiture");
    m_Car->Hold();
    g.m_CarActors[0] = m_Car;
    g.m_PlayerActor = m_Car;
    g.m_bWorldChanged = 1;
  }
  void TearDown() override {
    if (m_Game) {
      m_Game->m_CarActors[0] = nullptr;
      m_Game->m_PlayerActor = nullptr;
      m_Car->Release();
      m_Game.reset();
      QuonDeleteAllObjects();
    }
    g_pGame = nullptr;
    vhost::ClockSetStep(0, 0);
  }
  // One frame of the game with the car at (x, z) facing north.
  void Frame(float x, float z, float speed) {
    m_Car->m_Speed = speed;
    m_Game->m_CarModels[0]->SetPosition(x, 0.0f, z, nullptr);
    ASSERT_EQ(m_Game->Tick(), 1);
  }
  void Drive(float x, float z0, float z1, float speed) {
    int steps = (int)(std::fabs(z1 - z0) / speed);
    for (int i = 0; i <= steps; ++i) Frame(x, z0 + (z1 - z0) * i / steps, speed);
  }
  // The mean colour of the windscreen's top rows in the last picture (the sky ahead, below the
  // cockpit's upper panel and between its pillars), as 0xRRGGBB.
  uint32_t SkyColour() {
    IDirectDrawSurface3 *back = m_Game->m_pDevice->GetBackBuffer();
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    if (back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
    uint64_t r = 0, gr = 0, b = 0, n = 0;
    int bytes = (int)desc.ddpfPixelFormat.dwRGBBitCount / 8;
    for (int y = 92; y < 122; ++y)
      for (int x = 40; x < 596 && x < (int)desc.dwWidth; x += 4) {
        const uint8_t *p = (const uint8_t *)desc.lpSurface + y * desc.lPitch + x * bytes;
        uint32_t v = bytes == 2 ? (uint32_t)(p[0] | p[1] << 8) : (uint32_t)(p[0] | p[1] << 8 | p[2] << 16);
        if (bytes == 2) {  // 5-6-5
          r += (v >> 11) << 3, gr += ((v >> 5) & 63) << 2, b += (v & 31) << 3;
        } else {
          r += (v >> 16) & 255, gr += (v >> 8) & 255, b += v & 255;
        }
        ++n;
      }
    back->Unlock(nullptr);
    return n ? (uint32_t)((r / n) << 16 | (gr / n) << 8 | (b / n)) : 0;
  }
  HWND m_Window = nullptr;
  std::unique_ptr<rkGameManager> m_Game;
  rkActor *m_Car = nullptr;
};

TEST_F(AroundWorldTest, CrossingIntoTheGhostZoneChangesTheWorldAroundTheCar) {
  rkGameManager &g = *m_Game;
  ASSERT_NE(g.m_pZoneMap, nullptr);
  ASSERT_NE(g.m_pTriggerMap, nullptr);
  ASSERT_GT(g.m_ViewObjectCount, 10);
  // The lights are not scenery: they stay on whatever the zone.
  for (int32_t i = 0; i < g.m_ViewObjectCount; ++i) {
    EXPECT_NE(g.m_ViewObjects[i].m_Object, g.m_pSun);
    EXPECT_NE(g.m_ViewObjects[i].m_Object, g.m_pHeadlights);
  }
  QnMoveable *garage = (QnMoveable *)m_Game->m_SceneManager->GetObjectByName("Garage");
  ASSERT_NE(garage, nullptr);

  // E1 northbound towards the crossing at z 120.
  Drive(-90, 100, 118, 0.5f);
  EXPECT_EQ(g.m_Zone, 41);
  EXPECT_EQ(g.m_bGhostWorld, 0);
  EXPECT_EQ(garage->IsVisible(), 1);  // within 150 units of zone 41
  EXPECT_EQ(g.m_AmbientIndex, 0);
  EXPECT_EQ(g.m_pSoundMixer->GetState(g.m_AmbientID[0]), RKSOUND_PLAYING);
  uint32_t daySky = SkyColour();
  uint32_t daySun = g.m_pSun->GetColor();

  Drive(-90, 118, 140, 0.5f);
  EXPECT_EQ(g.m_Zone, 42);
  EXPECT_EQ(g.m_bGhostWorld, 1);
  EXPECT_EQ(garage->IsVisible(), 0);  // more than 150 units from zone 42
  EXPECT_EQ(g.m_AmbientIndex, 1);
  EXPECT_EQ(g.m_pSoundMixer->GetState(g.m_AmbientID[1]), RKSOUND_PLAYING);
  EXPECT_NE(g.m_pSun->GetColor(), daySun);
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, g.m_pSkyClip->m_FrameCount / 2);
  uint32_t ghostSky = SkyColour();
  EXPECT_NE(ghostSky, daySky);
  // The ghost look is darker and redder than the day's blue.
  EXPECT_LT((ghostSky & 0xFF), (daySky & 0xFF)) << std::hex << daySky << " " << ghostSky;

  // The storm: within a few seconds a strike flashes its light and lightning near the car.
  ASSERT_NE(g.m_pStormSprite, nullptr);
  int shown = 0, strikes = 0;
  for (int i = 0; i < 250; ++i) {
    Frame(-90, 140, 0.0f);
    shown += g.m_pStormSprite->IsVisible();
    strikes += g.m_bStormFlash;
  }
  EXPECT_GT(strikes, 0);
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, strikes);  // shown for one frame at each flicker, hidden in between
  float dx = g.m_StormPosition[0] + 90.0f, dz = g.m_StormPosition[2] - 140.0f;
  EXPECT_LE(std::fabs(dx), 30.0f);
  EXPECT_LE(std::fabs(dz), 30.0f);

  // Back south: the day again.
  Drive(-90, 140, 105, 0.5f);
  EXPECT_EQ(g.m_bGhostWorld, 0);
  EXPECT_EQ(g.m_Zone, 41);
  EXPECT_EQ(garage->IsVisible(), 1);
  EXPECT_EQ(g.m_AmbientIndex, 0);
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 0u);
}

}  // namespace
