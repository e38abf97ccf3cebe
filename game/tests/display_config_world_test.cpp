// The display configuration of the generated world removed, as a parent then follows the
// launcher's words: the configuration tool run in the game's folder saves what it proposes, and
// the game starts under the launcher in a window and full screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game_test_dir.h"
#include "ini_writer.h"
#include "world_run.h"

namespace {

class DisplayConfigWorldTest : public GameDirTest {};

bool Black(const WorldFrame &f) {
  return f.m_Width > 0 && f.Colours(0, 0, f.m_Width, f.m_Height, 2) == 1 && f.At(0, 0) == 0;
}

// Without the file the game refuses and the launcher names the file and the tool. The tool's
// Save on what it proposes (the 3D card, at 640 x 480) writes the card's keys and the software
// driver's, which the game uses in a window: both ways the session starts, shows the world at
// 640 x 480 and is ended by the player at the door.
TEST_F(DisplayConfigWorldTest, TheToolsSaveOnWhatItProposesStartsTheGameInAWindowAndFullScreen) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play")) << "the generated world is missing";
  run.m_CaptureAudio = false;
  run.m_FrameEvery = 10;
  run.Quit(1000);
  const std::string config = run.m_Dir + "/ini/VELMOR.C3D";
  ASSERT_EQ(unlink(config.c_str()), 0);
  EXPECT_EQ(run.Run(), 255) << run.m_Output;  // the game's -1
  EXPECT_TRUE(run.Says("launcher: the game's display configuration " + config +
                       " is missing: the configuration tool cvelmor, run in the game's folder, "
                       "writes it\n"))
      << run.m_Output;

  const std::string tool = "cd '" + run.m_Dir + "' && VELMOR_HOST=headless '" CVELMOR_SAVE_PATH
                           "' > tool.out 2>&1";
  ASSERT_EQ(system(tool.c_str()), 0) << fixtures::ReadRawFile(run.m_Dir + "/tool.out");
  EXPECT_EQ(run.Read("ini/VELMOR.C3D", "Config", "3DCard"), "1")
      << fixtures::ReadRawFile(run.m_Dir + "/tool.out");
  EXPECT_EQ(run.Read("ini/VELMOR.C3D", "Config", "3DHALSizeX"), "640");
  EXPECT_EQ(run.Read("ini/VELMOR.C3D", "Config", "3DHELSizeX"), "640");

  for (const char *brk : {"1", "0"}) {
    SCOPED_TRACE(std::string("Break=") + brk);
    run.SetGeneral("Break", brk);
    ASSERT_EQ(system(("rm -f '" + run.m_Dir + "/frames/'*.png").c_str()), 0);
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_TRUE(run.Says("launcher: session 1 started\n")) << run.m_Output;
    EXPECT_TRUE(run.Says("launcher: session 1 ended\n")) << run.m_Output;
    EXPECT_FALSE(run.Says("last error")) << run.m_Output;
    ASSERT_GT(run.StateVersionCount(), 0u);
    EXPECT_EQ(run.Read(WorldRun::StateVersion(run.StateVersionCount() - 1), "Dozurive",
                       "QuitteVolontaire"),
              "1")
        << "left by the player";
    // A frame of the session's second half, before the blackness of its end in full screen.
    size_t shown =
        run.FirstFrame(run.FrameCount() / 2, [](const WorldFrame &f) { return !Black(f); });
    ASSERT_LT(shown, run.FrameCount());
    EXPECT_EQ(run.Frame(shown).m_Width, 640);
    EXPECT_EQ(run.Frame(shown).m_Height, 480);
  }
}

}  // namespace
