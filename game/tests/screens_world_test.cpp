// The cockpit and its screens played headless on the generated world under the launcher: the
// cockpit over the 3D picture at two display sizes with the cursor changing over the zones,
// and the quit button's question ending the session or letting it go on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "windows.h"
#include "world_run.h"

namespace {

const uint32_t kRoof = 0xE0C030;     // the yellow cockpit's body (car colour 1)
const uint32_t kBoard = 0xF0E0B0;    // the yes/no board
const uint32_t kFinger = 0xF0C8A0;   // the finger cursor's skin

class ScreensWorldTest : public GameDirTest {};

TEST_F(ScreensWorldTest, CockpitOverTheWorldWithTheCursorChangingOverZones) {
  struct Case {
    int width, height;
  };
  for (const Case &c : {Case{640, 480}, Case{320, 240}}) {
    SCOPED_TRACE(std::to_string(c.width));
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + "/play" + std::to_string(c.width)));
    run.SetGeneral("Width", std::to_string(c.width));
    run.SetGeneral("Height", std::to_string(c.height));
    run.SetDisplay("3DHELSizeX", std::to_string(c.width));
    run.SetDisplay("3DHELSizeY", std::to_string(c.height));
    run.m_CaptureAudio = false;
    run.SetState("CouleurVoiture", "1");  // the yellow cockpit
    const float s = c.width / 640.0f;
    auto at = [s](int v) { return std::to_string((int)(v * s)); };
    // Over the roof (no zone), then over the horn, then out through the door.
    run.m_Input = {"1000 move " + at(150) + " " + at(20), "1500 move " + at(300) + " " + at(400)};
    run.Quit(2000, s);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    ASSERT_GT(run.FrameCount(), 100u);
    // A frame with the hand over the roof (the white edge of its arrow at (2, 10), at (0, 6)
    // in the small cursor of 320 x 240), and one with the finger over the horn (its skin at
    // (12, 5), (6, 2) in the small one).
    const bool small = c.width == 320;
    // The cursor is drawn at the mouse x with its lowest bit cleared.
    int hx = ((int)(150 * s) & ~1) + (small ? 0 : 2), hy = (int)(20 * s) + (small ? 6 : 10);
    int fx = ((int)(300 * s) & ~1) + (small ? 6 : 12), fy = (int)(400 * s) + (small ? 2 : 5);
    size_t hand = run.FirstFrame(0, [&](const WorldFrame &f) {
      return f.m_Width == c.width && Near(f.At(hx, hy), 0xF0F0F0) &&
             Near(f.At((int)(450 * s), (int)(50 * s)), kRoof);
    });
    ASSERT_LT(hand, run.FrameCount()) << "the hand over the roof";
    WorldFrame f = run.Frame(hand);
    EXPECT_TRUE(Near(f.At((int)(10 * s), (int)(200 * s)), kRoof));   // the left pillar
    EXPECT_GT(f.Colours((int)(40 * s), (int)(95 * s), (int)(590 * s), (int)(280 * s)), 20)
        << "the world between the cockpit's panels";
    EXPECT_FALSE(Near(f.At(hx, hy), kFinger));
    size_t finger = run.FirstFrame(hand, [&](const WorldFrame &f) {
      return Near(f.At(fx, fy), kFinger);
    });
    EXPECT_LT(finger, run.FrameCount()) << "the finger over the horn";
  }
}

TEST_F(ScreensWorldTest, QuitButtonAsksAndTheAnswerDecides) {
  struct Case {
    const char *name;
    int answerX;
    bool ends;
  };
  for (const Case &c : {Case{"Oui", 240, true}, Case{"Non", 380, false}}) {
    SCOPED_TRACE(c.name);
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + "/play" + c.name));
    run.m_CaptureAudio = false;
    run.SetState("CouleurVoiture", "1");
    run.Click(1000, 566, 440);
    run.Click(1500, c.answerX, 250);
    if (!c.ends) {
      // Driving on: Escape is no key of the game's; the door and "Oui" end the session.
      run.m_Input.push_back("1700 key ESCAPE");
      run.Quit(2000);
    }
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
    size_t asked = run.FirstFrame(0, [](const WorldFrame &f) { return Near(f.At(160, 200), kBoard); });
    ASSERT_LT(asked, run.FrameCount()) << "the question is shown";
    size_t after = run.FirstFrame(asked, [](const WorldFrame &f) { return !Near(f.At(160, 200), kBoard); });
    EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
    if (c.ends) {
      EXPECT_EQ(after, run.FrameCount()) << "yes ends the session with the question shown last";
    } else {
      ASSERT_LT(after, run.FrameCount()) << "no goes back to driving";
      EXPECT_TRUE(Near(run.Frame(after).At(450, 40), kRoof));
      EXPECT_LT(run.FirstFrame(after, [](const WorldFrame &f) { return Near(f.At(160, 200), kBoard); }),
                run.FrameCount())
          << "the door asks again";
    }
  }
}

TEST_F(ScreensWorldTest, CameraIconSwitchesToTheOutsideViewAndBack) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.SetState("CouleurVoiture", "1");
  run.Click(1000, 30, 30);
  run.Click(1500, 30, 30);
  run.Quit(2000);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  auto inside = [](const WorldFrame &f) { return Near(f.At(450, 50), kRoof); };
  size_t first = run.FirstFrame(0, inside);
  ASSERT_LT(first, run.FrameCount());
  // Outside: no panels (the roof and the pillars show the world), the door icon at (542, 416).
  size_t outside = run.FirstFrame(first, [](const WorldFrame &f) {
    return !Near(f.At(450, 50), kRoof) && !Near(f.At(10, 200), kRoof) &&
           Near(f.At(565, 470), 0xD04040);
  });
  ASSERT_LT(outside, run.FrameCount()) << "the view from outside the car";
  EXPECT_LT(run.FirstFrame(outside, inside), run.FrameCount()) << "and back inside";
}

TEST_F(ScreensWorldTest, ArrivingAtTheGarageAsksAndYesEndsTheSessionThere) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.SetState("CouleurVoiture", "1");
  // The session starts at the garage, its entry moved onto the garage's gate (z -42 to -36):
  // the first frames find the car on the gate and ask. Then "Oui".
  run.SetState("Lieu", "51");
  ASSERT_TRUE(WritePrivateProfileStringA("Garage", "InPosition", "0,0,-39",
                                         (run.m_Dir + "/Modules.Ini").c_str()));
  for (int t = 1000; t < 4000; t += 500) run.Click(t, 240, 250);
  run.m_TimeoutSeconds = 60;
  run.Run();
  EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
  size_t asked =
      run.FirstFrame(0, [](const WorldFrame &f) { return Near(f.At(160, 200), kBoard); });
  EXPECT_LT(asked, run.FrameCount()) << "the question is shown";
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Lieu"), "51");
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "0");
}

}  // namespace
