// The game played headless on the generated world: the world loads behind the loading screen
// and the frames show it from the start position at each detail level; the Debug overlay; a
// world missing some of its files still plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "game_test_dir.h"
#include "world_run.h"

namespace {

// The share of the rectangle's pixels that pass the test.
template <class Test>
double Share(const WorldFrame &f, int x0, int y0, int x1, int y1, Test test) {
  int hits = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all)
      if (test(f.At(x, y))) ++hits;
  return all > 0 ? (double)hits / all : 0;
}

const uint32_t kBoard = 0xF0E0B0;  // the yes/no board of the door's question

bool IsSky(uint32_t c) { return Blue(c) > Red(c) + 20 && Blue(c) > 120; }
bool IsGrey(uint32_t c) {
  return std::abs(Red(c) - Green(c)) < 16 && std::abs(Green(c) - Blue(c)) < 16 && Red(c) > 20;
}
// The sun of the loading picture.
bool IsLoadingPicture(const WorldFrame &f) {
  uint32_t sun = f.At(520, 80);
  return Red(sun) > 200 && Green(sun) > 180 && Blue(sun) < 120;
}

class WorldTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    ASSERT_TRUE(m_Run.Prepare(m_Dir + "/play")) << "the generated world is missing";
  }
  WorldRun m_Run;
};

TEST_F(WorldTest, TheWorldShowsFromTheStartPositionAtEachDetailLevel) {
  for (int detail = 0; detail < 3; ++detail) {
    SCOPED_TRACE("detail " + std::to_string(detail));
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + "/detail" + std::to_string(detail)));
    run.SetDisplay("Models", std::to_string(detail));
    run.Quit(400);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
    EXPECT_EQ(run.LastError(), "(none)");
    EXPECT_GT(run.AudioChannels(), 0) << "the mixer's output is captured";

    // The loading screen: its picture with the bar growing, then the world's frames.
    size_t first = run.FrameCount(), last = 0;
    for (size_t i = 0; i < run.FrameCount(); ++i)
      if (IsLoadingPicture(run.Frame(i))) first = std::min(first, i), last = i;
    ASSERT_LT(first, run.FrameCount()) << "no loading screen";
    // The first picture, the 12 steps of world loading, the 5 of the icons and the last.
    EXPECT_EQ(last - first + 1, 19u) << "the first picture, 17 steps and the last";
    auto barLit = [](const WorldFrame &f) {
      return Share(f, 160, 425, 480, 440, [](uint32_t c) { return Red(c) > 200 && Green(c) > 150; });
    };
    EXPECT_LT(barLit(run.Frame(first)), 0.2);
    EXPECT_GT(barLit(run.Frame(last)), 0.95);
    ASSERT_GT(run.FrameCount(), last + 10) << "frames of the session";

    // From the driver's seat at the garage entry, facing north along G1, in the last frame
    // before the door's question: through the windscreen (x 36 to 599, y 90 to 283 between the
    // cockpit's pieces) sky above the horizon, the road ahead below it, and a picture of many
    // colours.
    size_t driving = run.FrameCount();
    while (driving-- > last && Near(run.Frame(driving).At(160, 200), kBoard)) {
    }
    ASSERT_GT(driving, last + 10);
    WorldFrame f = run.Frame(driving);
    ASSERT_EQ(f.m_Width, 640);
    EXPECT_GT(Share(f, 36, 92, 600, 130, IsSky), 0.3);
    EXPECT_GT(Share(f, 200, 255, 440, 283, IsGrey), 0.5);
    EXPECT_GT(f.Colours(0, 50, 640, 350), 40);
    // Scenery at the horizon: neither sky nor road everywhere on it.
    EXPECT_LT(Share(f, 0, 180, 640, 240, IsSky), 0.9);
  }
}

TEST_F(WorldTest, TheDebugOverlayShowsTheStatistics) {
  m_Run.SetGeneral("Debug", "1");
  m_Run.Quit(1500);
  ASSERT_EQ(m_Run.Run(), 0) << m_Run.m_Output;
  WorldFrame f = m_Run.Frame(m_Run.FrameCount() - 1);
  ASSERT_EQ(f.m_Width, 640);
  // Yellow text on blue on the lines at y 20 and 40 (the first two), from x 0.
  auto blue = [](uint32_t c) { return Blue(c) > 200 && Red(c) < 40 && Green(c) < 40; };
  auto yellow = [](uint32_t c) { return Red(c) > 200 && Green(c) > 200 && Blue(c) < 40; };
  for (int y : {20, 40, 60}) {
    SCOPED_TRACE("line at y " + std::to_string(y));
    EXPECT_GT(Share(f, 0, y, 80, y + 12, blue), 0.3);
    EXPECT_GT(Share(f, 0, y, 80, y + 12, yellow), 0.05);
  }
}

TEST_F(WorldTest, AWorldWithoutSomeModelsStillPlays) {
  // Without the route model and the player's car: the objects looked up by name are missing.
  ASSERT_EQ(remove((m_Run.m_Dir + "/Models/route.ddd").c_str()), 0);
  ASSERT_EQ(remove((m_Run.m_Dir + "/Models/velmor.ddd").c_str()), 0);
  m_Run.Quit(400);
  ASSERT_EQ(m_Run.Run(), 0) << m_Run.m_Output;
  EXPECT_TRUE(m_Run.Says("session 1 ended")) << m_Run.m_Output;
  EXPECT_GT(m_Run.FrameCount(), 20u);
}

}  // namespace
