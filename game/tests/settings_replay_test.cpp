// Every setting a player or the person setting the game up can change, each played once on the
// generated world under the launcher: the detail level, the display driver, the display mode,
// the sound, the shared folder and the race level, each checked for what it changes in the
// frames, the captured sound or the shared state file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "windows.h"
#include "world_run.h"

namespace {

const uint32_t kYellowBody = 0xE0C030;  // the cockpit pictures' body colours
const uint32_t kRedBody = 0xD04030;
const uint32_t kBoard = 0xF0E0B0;       // the yes/no board
const uint32_t kWhite = 0xFFFFFF;       // the question's words

// The share of the rectangle's pixels near the colour.
double Share(const WorldFrame &f, int x0, int y0, int x1, int y1, uint32_t colour) {
  int hits = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all)
      if (Near(f.At(x, y), colour)) ++hits;
  return all > 0 ? (double)hits / all : 0;
}

// The last frame of the run that passes the test; FrameCount() when none.
template <class Test>
size_t LastFrame(const WorldRun &run, Test test) {
  for (size_t i = run.FrameCount(); i-- > 0;)
    if (test(run.Frame(i))) return i;
  return run.FrameCount();
}

bool Black(const WorldFrame &f) {
  return f.m_Width > 0 && f.Colours(0, 0, f.m_Width, f.m_Height, 2) == 1 && f.At(0, 0) == 0;
}

// A session the player ends in full screen leaves both buffers of the flip chain black: the
// run's last two frames are black, the one before is not.
void ExpectBlackEndInFullScreen(const WorldRun &run) {
  ASSERT_GT(run.FrameCount(), 3u);
  const size_t n = run.FrameCount();
  EXPECT_TRUE(Black(run.Frame(n - 1)));
  EXPECT_TRUE(Black(run.Frame(n - 2)));
  EXPECT_FALSE(Black(run.Frame(n - 3)));
}

class SettingsReplayTest : public GameDirTest {
 protected:
  // A play folder of the test's own for one case.
  void Prepare(WorldRun &run, const std::string &name) {
    ASSERT_TRUE(run.Prepare(m_Dir + "/" + name)) << "the generated world is missing";
    run.m_CaptureAudio = false;
    run.SetState("CouleurVoiture", "1");  // the yellow cockpit
  }
  // The game in full screen, which takes its display mode from the display configuration.
  static void FullScreen(WorldRun &run) { run.SetGeneral("Break", "0"); }
};

TEST_F(SettingsReplayTest, EachDetailLevelDrawsItsOwnWorld) {
  std::vector<WorldFrame> frames;
  for (int detail = 0; detail < 3; ++detail) {
    SCOPED_TRACE("detail " + std::to_string(detail));
    WorldRun run;
    Prepare(run, "detail" + std::to_string(detail));
    run.SetDisplay("Models", std::to_string(detail));
    run.Quit(1200);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_EQ(run.LastError(), "(none)");
    // The last frame before the door's question.
    frames.push_back(run.Frame(
        LastFrame(run, [](const WorldFrame &f) { return !Near(f.At(160, 200), kBoard); })));
    ASSERT_EQ(frames.back().m_Width, 640);
  }
  // The same place at the same moment, drawn from the x, l and s models with the textures of
  // TexNorm or TexLight: each level's windscreen differs from the others'.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      int differ = 0, all = 0;
      for (int y = 92; y < 282; ++y)
        for (int x = 38; x < 598; ++x, ++all)
          if (!Near(frames[a].At(x, y), frames[b].At(x, y), 8)) ++differ;
      EXPECT_GT(differ, all / 100) << "levels " << a << " and " << b;
    }
}

TEST_F(SettingsReplayTest, TheDriverChoosesWhichDisplayModeIsUsed) {
  // Driver 0 is the software driver (the HEL keys), driver 1 the 3D card (the HAL keys).
  struct Case {
    const char *card;
    int width, height;
  };
  for (const Case &c : {Case{"0", 512, 384}, Case{"1", 640, 480}}) {
    SCOPED_TRACE(std::string("3DCard ") + c.card);
    WorldRun run;
    Prepare(run, std::string("driver") + c.card);
    FullScreen(run);
    run.SetDisplay("3DCard", c.card);
    run.SetDisplay("3DHALSizeX", "640");
    run.SetDisplay("3DHALSizeY", "480");
    run.SetDisplay("3DHELSizeX", "512");
    run.SetDisplay("3DHELSizeY", "384");
    run.Quit(800, c.width / 640.0);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_EQ(run.LastError(), "(none)");
    ExpectBlackEndInFullScreen(run);
    WorldFrame f = run.Frame(LastFrame(run, [](const WorldFrame &f) { return !Black(f); }));
    ASSERT_EQ(f.m_Width, c.width);
    ASSERT_EQ(f.m_Height, c.height);
    const double s = c.width / 640.0;
    EXPECT_TRUE(Near(f.At((int)(450 * s), (int)(50 * s)), kYellowBody)) << "the cockpit's roof";
  }
}

TEST_F(SettingsReplayTest, EachDisplayModeScalesTheCockpitAndPicksItsQuestionWords) {
  struct Case {
    int width, height;
    int wordsX, wordsY, wordsWidth;  // where the question's words are drawn, in pixels
  };
  for (const Case &c : {Case{640, 480, 224, 234, 179}, Case{512, 384, 176, 180, 151},
                        Case{320, 240, 100, 100, 111}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    WorldRun run;
    Prepare(run, "mode" + std::to_string(c.width));
    FullScreen(run);
    run.SetDisplay("3DCard", "0");
    run.SetDisplay("3DHELSizeX", std::to_string(c.width));
    run.SetDisplay("3DHELSizeY", std::to_string(c.height));
    const double s = c.width / 640.0;
    // The door, then "Non" to drive on, then the door and "Oui".
    run.Click(1000, (int)(566 * s), (int)(440 * s));
    run.Click(1600, (int)(380 * s), (int)(250 * s));
    run.Quit(2200, s);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_EQ(run.LastError(), "(none)");
    ExpectBlackEndInFullScreen(run);
    // The last frame before the black ones: the door's question.
    WorldFrame last = run.Frame(LastFrame(run, [](const WorldFrame &f) { return !Black(f); }));
    ASSERT_EQ(last.m_Width, c.width);
    ASSERT_EQ(last.m_Height, c.height);
    // The cockpit at its design places: the roof and the left pillar.
    EXPECT_TRUE(Near(last.At((int)(450 * s), (int)(50 * s)), kYellowBody));
    EXPECT_TRUE(Near(last.At((int)(10 * s), (int)(200 * s)), kYellowBody));
    // The question: the board at its scaled place, and this mode's words where it puts them.
    size_t asked = LastFrame(run, [&](const WorldFrame &f) {
      return Near(f.At((int)(160 * s), (int)(200 * s)), kBoard);
    });
    ASSERT_LT(asked, run.FrameCount()) << "the quit question is shown";
    WorldFrame q = run.Frame(asked);
    EXPECT_GT(Share(q, c.wordsX, c.wordsY, c.wordsX + c.wordsWidth, c.wordsY + 49, kWhite), 0.04)
        << "the words of the question";
    // Just under the words, the buttons show no white.
    EXPECT_LT(Share(q, c.wordsX, c.wordsY + 51, c.wordsX + c.wordsWidth, c.wordsY + 56, kWhite),
              0.01);
  }
}

TEST_F(SettingsReplayTest, SoundOffPlaysNothing) {
  struct Case {
    const char *sound;
    bool heard;
  };
  for (const Case &c : {Case{"1", true}, Case{"0", false}}) {
    SCOPED_TRACE(std::string("Sound ") + c.sound);
    WorldRun run;
    Prepare(run, std::string("sound") + c.sound);
    run.m_CaptureAudio = true;
    run.SetGeneral("Sound", c.sound);
    // The engine runs, the accelerator is held and the horn sounds.
    run.m_Input = {"600 keydown UP", "1200 key SPACE", "1600 keyup UP"};
    run.Quit(2000);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
    EXPECT_GT(run.FrameCount(), 100u) << "the game plays either way";
    int peak = 0;
    for (int16_t sample : run.Audio()) peak = std::max(peak, std::abs((int)sample));
    if (c.heard)
      EXPECT_GT(peak, 1000);
    else
      EXPECT_EQ(peak, 0);
  }
}

TEST_F(SettingsReplayTest, TheSharedFolderElsewhereIsReadAndWritten) {
  WorldRun run;
  Prepare(run, "play");
  // The folder of the world keeps a yellow car; the folder elsewhere holds a red one.
  run.SetState("CouleurVoiture", "1");
  ASSERT_EQ(mkdir((run.m_Dir + "/ailleurs").c_str(), 0777), 0);
  run.SetGeneral("SharedDir", ".\\ailleurs\\");
  run.m_SharedDir = "ailleurs";
  const std::string elsewhere = run.m_Dir + "/ailleurs/VELMOR.PHO";
  WritePrivateProfileStringA("DEV", "CouleurVoiture", "2", elsewhere.c_str());
  WritePrivateProfileStringA("DEV", "Lieu", "2", elsewhere.c_str());
  // The quit question answered yes: the session's results are written.
  run.Quit(1000);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
  size_t red = LastFrame(run, [](const WorldFrame &f) {
    return f.m_Width == 640 && Near(f.At(450, 50), kRedBody);
  });
  EXPECT_LT(red, run.FrameCount()) << "the red cockpit of the state elsewhere";
  EXPECT_EQ(LastFrame(run, [](const WorldFrame &f) {
              return f.m_Width == 640 && Near(f.At(450, 50), kYellowBody);
            }),
            run.FrameCount())
      << "never the yellow one of the world's folder";
  EXPECT_EQ(run.Read("ailleurs/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
  EXPECT_EQ(run.Read("ailleurs/VELMOR.PHO", "Dozurive", "Lieu"), "2");
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "(none)");
}

TEST_F(SettingsReplayTest, TheRaceLevelGoesThroughTheSession) {
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    WorldRun run;
    Prepare(run, "level" + std::to_string(level));
    run.SetState("Niveau", std::to_string(level));
    run.Quit(1000);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Niveau"), std::to_string(level));
    EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
  }
}

}  // namespace
