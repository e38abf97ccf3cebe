// Lights, day and night, storm, sky: the lights as made and put back at each session, the
// twenty-step fades with their held last values, the background colour of the lowest detail,
// the storm's pauses, strikes, flickers and thunder with the random draws in their order, and
// the sky clips playing to the other look.
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "host/clock.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkVmd.h"
#include "s8b_writer.h"
#include "vmd_writer.h"

namespace {

// The platform's random source, replayed: the draws the game must make, in order.
class Draws {
 public:
  // Seeds the platform's generator and this copy with the same value, so both give the same
  // sequence from here on. Build it just before the first draw to be checked, and call Next once
  // for each draw the game makes; one call too many or too few shifts every later expectation.
  explicit Draws(unsigned seed) : m_State(seed) { PlatformSrand(seed); }
  // The state wraps modulo 2^32 by unsigned arithmetic, and bits 16 to 30 are returned, giving 0
  // to 32767.
  uint32_t Next() {
    m_State = m_State * 214013u + 2531011u;
    return (m_State >> 16) & 0x7FFF;
  }

 private:
  uint32_t m_State;
};

// Channels are truncated, not rounded: 0.3 gives 76.5 and so 76. Inputs must stay within 0 to 1,
// since a larger value would spill into the next channel.
uint32_t Rgb(float r, float g, float b) {
  return ((uint32_t)(int)(r * 255.0f) << 16) | ((uint32_t)(int)(g * 255.0f) << 8) |
         (uint32_t)(int)(b * 255.0f);
}

class LightsTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    vhost::ClockSetStep(1, 200000);
    m_Game.reset(new rkGameManager("x"));
    m_Scene = QuonCreateSceneManager("Velmor SceneManager Principal");
    m_Game->m_SceneManager = m_Scene;
  }
  void TearDown() override {
    // The scene manager is detached before the game is destroyed, so the game's destructor finds
    // null there; the scene's objects go afterwards, in QuonDeleteAllObjects.
    m_Game->m_SceneManager = nullptr;
    m_Game.reset();
    QuonDeleteAllObjects();
    vhost::ClockSetStep(0, 0);
  }
  // Makes the next step ms long, counted from the present time, then presents one frame to take
  // it. The game sees the new time only when one of its update methods is called afterwards.
  void Advance(uint32_t ms) {
    vhost::ClockSetStep(ms, vhost::ClockNow());
    vhost::ClockFramePresented();
  }
  // Drops the top byte so that the result compares directly with Rgb.
  uint32_t Colour(QnLight *light) { return light->GetColor() & 0xFFFFFF; }

  std::unique_ptr<rkGameManager> m_Game;
  QnSceneManager *m_Scene = nullptr;
};

TEST_F(LightsTest, LightsAsMadeAndPutBackToDay) {
  rkGameManager &g = *m_Game;
  g.CreateLights(1);
  ASSERT_NE(g.m_pSun, nullptr);
  ASSERT_NE(g.m_pHeadlights, nullptr);
  ASSERT_NE(g.m_pStormLight, nullptr);
  EXPECT_STREQ(g.m_pSun->GetName(), "TheSun");
  EXPECT_STREQ(g.m_pHeadlights->GetName(), "ThePhares");
  EXPECT_STREQ(g.m_pStormLight->GetName(), "TheStorm");
  EXPECT_EQ(m_Scene->GetAmbientLight() & 0xFFFFFF, Rgb(0.3f, 0.3f, 0.3f));
  QnVector sun;
  g.m_pSun->GetPosition(sun, nullptr);
  EXPECT_FLOAT_EQ(sun.x, 50.0f);
  EXPECT_FLOAT_EQ(sun.y, 200.0f);
  EXPECT_FLOAT_EQ(sun.z, -100.0f);
  EXPECT_FLOAT_EQ(g.m_pHeadlights->GetRange(), 25.0f);
  EXPECT_FLOAT_EQ(g.m_pHeadlights->GetLinearAttenuation(), 0.9f);
  EXPECT_FLOAT_EQ(g.m_pStormLight->GetRange(), 30.0f);
  EXPECT_EQ(g.m_pStormLight->IsVisible(), 0);
  EXPECT_EQ(g.m_DayNightSteps, 20);

  // A fall to night, then a session start: full day again, the same lights.
  QnLight *first = g.m_pSun;
  g.m_DayNightStep = -1;
  // Five steps bring the sun down to t = 15/20, so a CreateLights that failed to restore it would
  // show in the colour below.
  for (int i = 0; i < 5; ++i) g.UpdateDayNight();
  g.CreateLights(0);
  EXPECT_EQ(g.m_pSun, first);
  EXPECT_EQ(g.m_DayNightStep, 0);
  EXPECT_EQ(Colour(g.m_pSun), Rgb(1.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(g.m_pHeadlights->GetRange(), 25.0f);
}

TEST_F(LightsTest, NearestTexelsOnASoftwareDriverOnly) {
  struct Case {
    int32_t hardware, first;
    int expected;  // filter mode afterwards
  };
  // Both conditions are needed for the filter to drop from 2 to 1: no hardware driver and a first
  // creation. The other two cases each break one of them.
  const Case cases[] = {{0, 1, 1}, {1, 1, 2}, {0, 0, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.hardware) + " " + std::to_string(c.first));
    QnMaterial *material = QuonCreateMaterial(m_Scene, "x3ds_mat_test");
    // Both filters start at 2 in each round, so a result of 1 can only come from the CreateLights
    // call below.
    material->SetTextureMinMode((_QNTEXTURE_FILTERMODE)2);
    material->SetTextureMagMode((_QNTEXTURE_FILTERMODE)2);
    QnDriverDesc driver = {};
    driver.bHardware = c.hardware;
    m_Game->m_pDriver = &driver;
    m_Game->CreateLights(c.first);
    EXPECT_EQ((int)material->GetTextureMinMode(), c.expected);
    EXPECT_EQ((int)material->GetTextureMagMode(), c.expected);
    // The driver description lives only for this round of the loop, so the pointer to it is
    // cleared before it goes.
    m_Game->m_pDriver = nullptr;
  }
}

TEST_F(LightsTest, FallToNightAndRiseToDayInTwentySteps) {
  rkGameManager &g = *m_Game;
  g.CreateLights(1);
  g.m_DayNightStep = -1;
  for (int frame = 1; frame <= 19; ++frame) {
    g.UpdateDayNight();
    // Frame 1 gives t = 0.95 and frame 19 gives 0.05. Red and green follow t, while blue runs from
    // 1 towards 0.3, so the night sun stays bluish.
    float t = (20.0f - frame) / 20.0f;
    ASSERT_EQ(Colour(g.m_pSun), Rgb(t, t, (1.0f - 0.3f) * t + 0.3f)) << frame;
  }
  g.UpdateDayNight();  // the twentieth frame ends the fall and holds the last values
  EXPECT_EQ(g.m_DayNightStep, 0);
  // The values are those of frame 19, t = 0.05, with blue 0.7 * 0.05 + 0.3 = 0.335. The ending
  // frame only clears the step; it does not go on to t = 0.
  EXPECT_EQ(Colour(g.m_pSun), Rgb(0.05f, 0.05f, 0.335f));
  EXPECT_FLOAT_EQ(g.m_pHeadlights->GetRange(), 10.75f);
  EXPECT_NEAR(g.m_pHeadlights->GetLinearAttenuation(), 9.45f, 1e-5);
  EXPECT_EQ(Colour(g.m_pHeadlights), Rgb(1.0f, 1.0f, 0.05f));
  g.UpdateDayNight();
  EXPECT_EQ(Colour(g.m_pSun), Rgb(0.05f, 0.05f, 0.335f));

  g.m_DayNightStep = 1;
  for (int i = 0; i < 3; ++i) g.UpdateDayNight();
  // Three calls have already moved the rise on, so the next colour must fall back to that of step
  // 1, t = 1/20, and not continue from step 4.
  g.m_DayNightStep = 1;  // a new request restarts the rise
  g.UpdateDayNight();
  EXPECT_EQ(Colour(g.m_pSun), Rgb(0.05f, 0.05f, 0.335f));
  // These are steps 2 to 19, ending at t = 0.95. The step then reads 20, and one more call is
  // needed to clear it to 0.
  for (int i = 0; i < 18; ++i) g.UpdateDayNight();
  EXPECT_EQ(Colour(g.m_pSun), Rgb(0.95f, 0.95f, 0.7f * 0.95f + 0.3f));
  EXPECT_EQ(g.m_DayNightStep, 20);
  g.UpdateDayNight();
  EXPECT_EQ(g.m_DayNightStep, 0);
}

TEST_F(LightsTest, BackgroundColourOnlyAtTheLowestDetail) {
  for (int32_t detail : {0, 1, 2}) {
    SCOPED_TRACE(detail);
    rkGameManager &g = *m_Game;
    g.m_Detail = detail;
    QnMaterial *background = m_Scene->GetBackgroundMaterial();
    ASSERT_NE(background, nullptr);
    // A grey that differs from both the day and the night colour, so an untouched background can
    // be told from a written one.
    background->SetDiffuse(0.5f, 0.5f, 0.5f, 1.0f);
    // Only the first round creates the lights; the later rounds reset the same ones, since all
    // three share one game.
    g.CreateLights(detail == 0 ? 1 : 0);
    QnColor colour;
    background->GetDiffuse(&colour);
    EXPECT_FLOAT_EQ(colour.r, detail == 2 ? 0.60784316f : 0.5f);
    g.m_DayNightStep = -19;  // the last step of a fall: t = 1/20
    g.UpdateDayNight();
    background->GetDiffuse(&colour);
    if (detail == 2) {
      // The colour runs from the day value at t = 1 to the night value at t = 0. Red rises as
      // green and blue fall: at t = 0.05 it is about 0.746.
      EXPECT_FLOAT_EQ(colour.r, (0.60784316f - 0.7529412f) * 0.05f + 0.7529412f);
      EXPECT_FLOAT_EQ(colour.g, (0.6784314f - 0.2509804f) * 0.05f + 0.2509804f);
      EXPECT_FLOAT_EQ(colour.b, (1.0f - 0.18431373f) * 0.05f + 0.18431373f);
    } else {
      EXPECT_FLOAT_EQ(colour.r, 0.5f);
    }
  }
}

TEST_F(LightsTest, StormPausesStrikesFlickersAndStops) {
  ASSERT_EQ(mkdir("Sounds", 0700), 0);
  S8BDesc thunder;
  thunder.data = S8BSamples16(std::vector<int16_t>(5 * 22050, 800));  // outlasts any pause
  ASSERT_TRUE(S8BWriteFile("Sounds/Tonerre1.S8B", thunder));
  rkGameManager &g = *m_Game;
  g.m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(0x9ABC), -1,
                                             1, nullptr, 0, 1, 0);
  g.m_pSoundMixer->Hold();
  g.CreateAmbientSounds();
  g.CreateLights(1);
  // The car stands away from the origin so that a strike placed around the origin instead of the
  // car would be caught.
  g.m_CarPosition[0] = 100.0f;
  g.m_CarPosition[2] = -40.0f;
  uint32_t id = g.m_AmbientID[2];
  auto sound = [&]() {
    // FindSound is called for its effect on the list: it leaves m_Current at the sound, which the
    // next line reads at once.
    g.m_pSoundMixer->FindSound(g.m_pSoundMixer->AvailableSoundsList, id);
    return static_cast<rkSound *>(g.m_pSoundMixer->AvailableSoundsList->m_Current->m_Object);
  };

  // Outside the ghost world nothing happens.
  g.UpdateStorm();
  EXPECT_EQ(g.m_bStormWaiting, 0);

  // Seeded after the call outside the ghost world, so the first number here belongs to the first
  // pause.
  Draws r(4242);
  g.m_bGhostWorld = 1;
  g.UpdateStorm();
  ASSERT_EQ(g.m_bStormWaiting, 1);
  EXPECT_EQ(g.m_StormPause, 1000 + r.Next() % 2000);
  // One millisecond short of the pause must not strike; the next one, with the elapsed time equal
  // to the pause, must.
  Advance(g.m_StormPause - 1);
  g.UpdateStorm();
  EXPECT_EQ(g.m_bStormFlash, 0);
  Advance(1);
  g.UpdateStorm();
  ASSERT_EQ(g.m_bStormFlash, 1);
  EXPECT_EQ(g.m_bStormWaiting, 0);
  // The start of a strike draws four numbers in this order: flicker period (0 to 199 ms), length
  // (500 to 2849 ms), x, then z.
  EXPECT_EQ(g.m_StormFlickerPeriod, r.Next() % 200);
  EXPECT_EQ(g.m_StormFlashLength, 500 + r.Next() % 2350);
  // The declarators are evaluated left to right, so x takes its draw before z. Each offset from
  // the car is -30 to +29, giving x from 70 to 129 and z from -70 to -11.
  float x = 100.0f - 30.0f + (float)(r.Next() % 60), z = -40.0f - 30.0f + (float)(r.Next() % 60);
  EXPECT_FLOAT_EQ(g.m_StormPosition[0], x);
  EXPECT_FLOAT_EQ(g.m_StormPosition[1], 10.0f);
  EXPECT_FLOAT_EQ(g.m_StormPosition[2], z);
  QnVector at;
  g.m_pStormLight->GetPosition(at, nullptr);
  EXPECT_FLOAT_EQ(at.x, x);
  EXPECT_FLOAT_EQ(at.z, z);
  float d = std::sqrt((x - 100.0f) * (x - 100.0f) + (z + 40.0f) * (z + 40.0f));
  // Full volume within 18 units, then a straight fall towards 0.8 at 43 units; for d = 30.5 it is
  // 12.5 * 0.04 * 0.2 + 0.8 = 0.9. The height of 10 takes no part in the distance.
  float volume = d < 18.0f ? 1.0f : (25.0f - std::min(d - 18.0f, 25.0f)) * 0.04f * 0.2f + 0.8f;
  EXPECT_FLOAT_EQ(sound()->m_Volume, volume);
  // A longer strike gives a higher pitch: 1675 ms gives 1.3 - 2 * 0.3 = 0.7.
  EXPECT_FLOAT_EQ(sound()->m_Pitch, 1.3f - (3350.0f / (float)g.m_StormFlashLength) * 0.3f);
  EXPECT_EQ(g.m_pSoundMixer->GetState(id), RKSOUND_PLAYING);

  // Flickers: shown for one frame when the period has run, hidden in between.
  uint32_t period = g.m_StormFlickerPeriod;
  // A period of 0 has already run out, so the light would not be hidden here.
  if (period > 0) {
    g.UpdateStorm();
    EXPECT_EQ(g.m_pStormLight->IsVisible(), 0);
  }
  // The period is below 200 ms and a strike lasts at least 500, so this step cannot end the
  // strike.
  Advance(period);
  g.UpdateStorm();
  EXPECT_EQ(g.m_pStormLight->IsVisible(), 1);
  EXPECT_EQ(g.m_StormFlickerPeriod, r.Next() % 200);
  r.Next();  // the picture, r mod 5 (no pictures here: skipped)

  // Leaving the ghost world during the strike: the lightning goes and the thunder stops.
  g.m_bGhostWorld = 0;
  g.UpdateStorm();
  EXPECT_EQ(g.m_pStormLight->IsVisible(), 0);
  EXPECT_EQ(g.m_pSoundMixer->GetState(id), RKSOUND_STOPPED);
  EXPECT_EQ(g.m_bStormFlash, 0);
  EXPECT_EQ(g.m_bStormWaiting, 0);
}

TEST_F(LightsTest, StrikeEndsIntoANewPause) {
  rkGameManager &g = *m_Game;
  g.CreateLights(1);
  g.m_bGhostWorld = 1;
  Draws r(77);
  g.UpdateStorm();
  r.Next();
  Advance(g.m_StormPause);
  g.UpdateStorm();
  // Skips the four draws of the strike's start, keeping the copy level with the game.
  for (int i = 0; i < 4; ++i) r.Next();
  ASSERT_EQ(g.m_bStormFlash, 1);
  Advance(g.m_StormFlashLength);
  g.UpdateStorm();
  EXPECT_EQ(g.m_bStormFlash, 0);
  EXPECT_EQ(g.m_bStormWaiting, 1);
  // The end of a strike draws pause, length, x and z, without a flicker period. The next start
  // draws length and place again, so the order here differs from that of a start.
  EXPECT_EQ(g.m_StormPause, 1000 + r.Next() % 2000);
  EXPECT_EQ(g.m_StormFlashLength, 500 + r.Next() % 2350);
  EXPECT_FLOAT_EQ(g.m_StormPosition[0], -30.0f + (float)(r.Next() % 60));
  EXPECT_FLOAT_EQ(g.m_StormPosition[2], -30.0f + (float)(r.Next() % 60));
  EXPECT_EQ(g.m_pStormLight->IsVisible(), 0);
}

// A looping clip of `frames` 4 x 4 frames.
void WriteClip(const std::string &path, int frames) {
  std::vector<VmdPicture> pictures;
  for (int f = 0; f < frames; ++f) {
    VmdPicture p;
    p.width = p.height = 4;
    p.bytesPerPixel = 3;
    // Each frame is filled with one byte value, f * 5, which stays distinct up to 51 frames; the
    // longest clip here has 40.
    p.pixels.assign(4 * 4 * 3, (uint8_t)(f * 5));
    pictures.push_back(p);
  }
  VmdWriteFile(path, VmdClipFromPictures(VMD_FLAG_24BIT, 0, 0, pictures, VmdEncoding()));
}

TEST_F(LightsTest, SkyPlaysToTheOtherLookAndBack) {
  ASSERT_EQ(mkdir("Vmd", 0700), 0);
  // With 40 frames each look is half a clip away from the other: one rests at frame 0, the other
  // at frame 20.
  WriteClip("Vmd/Ciel.vmd", 40);
  WriteClip("Vmd/Montagn.vmd", 16);
  rkGameManager &g = *m_Game;
  g.CreateSky(1);
  ASSERT_NE(g.m_pSkyClip, nullptr);
  ASSERT_EQ(g.m_pSkyClip->m_FrameCount, 40u);
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 0u);

  // A change requested: the frames the sky clip plays until the change ends.
  auto change = [&]() {
    std::vector<uint32_t> played;
    g.m_bSkyChange = 1;
    // The bound of 60 turns a request that is never cleared into a failed size check instead of an
    // endless loop.
    for (int i = 0; i < 60 && g.m_bSkyChange; ++i) {
      g.UpdateSky();
      played.push_back(g.m_pSkyClip->m_CurrentFrame);
    }
    return played;
  };
  std::vector<uint32_t> played = change();
  ASSERT_EQ(played.size(), 20u);
  EXPECT_EQ(played.front(), 1u);
  EXPECT_EQ(played.back(), 20u);
  g.UpdateSky();  // no request: nothing moves
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 20u);

  played = change();
  ASSERT_EQ(played.size(), 20u);
  EXPECT_EQ(played.front(), 21u);
  // The way back uses the second half of the clip, played forwards: 21 to 39, then the wrap to
  // frame 0 as the twentieth step.
  EXPECT_EQ(played[18], 39u);
  EXPECT_EQ(played.back(), 0u);

  // A session start in the middle of a change: day look, request cleared.
  g.m_bSkyChange = 1;
  g.UpdateSky();
  g.UpdateSky();
  g.CreateSky(0);
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 0u);
  EXPECT_EQ(g.m_bSkyChange, 0);
}

TEST_F(LightsTest, NoSkyAtTheLowestDetailOrWithoutClips) {
  rkGameManager &g = *m_Game;
  g.m_Detail = 2;
  g.CreateSky(1);
  EXPECT_EQ(g.m_pSkyClip, nullptr);
  g.m_bSkyChange = 1;
  g.UpdateSky();
  // Without a clip UpdateSky returns the request untouched, unlike the case below, where a clip
  // object exists but has no file behind it.
  EXPECT_EQ(g.m_bSkyChange, 1);

  // Missing clip files: a change ends at once.
  g.m_Detail = 1;
  g.CreateSky(1);
  ASSERT_NE(g.m_pSkyClip, nullptr);
  g.m_bSkyChange = 1;
  g.UpdateSky();
  EXPECT_EQ(g.m_bSkyChange, 0);
}

}  // namespace
