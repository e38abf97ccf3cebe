// The cockpit in a real window: the SDL host under Xvfb, the pointer moved and the button
// pressed through the X server. The cursor follows the pointer and changes over a zone, and a
// click on the camera icon switches the view. Runs only where xvfb-run exists; the test starts
// itself again under xvfb-run to be the X client.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "screens_fixture.h"
#include "temp_dir.h"
#include "x11_capture.h"

namespace {

const char *const kChildVariable = "VELMOR_SCREENS_SDL_MARKER";
const char *const kTitle = "Velmor v 1.1";  // the window title of the default settings

bool HaveXvfbRun() {
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t pos = 0; pos <= dirs.size();) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(pos, end - pos) + "/xvfb-run").c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

class CockpitWindowTest : public ScreensTest {
 protected:
  // One frame as the game's frame makes it for the 2D layer: pump, the active manager's update,
  // the cockpit over a cleared picture, the cursor, present.
  void Frame() {
    rkGameManager &game = Game();
    PumpMessages(0);
    game.ActiveCockpitManager()->Update(game.m_MouseX & ~1, game.m_MouseY, game.m_MouseButtons,
                                        0, nullptr);
    game.m_pDevice->Clear(1, 1);
    game.DrawCockpit(1);
    game.DrawCursor(-1, game.m_MouseX & ~1, game.m_MouseY);
    game.Present();
  }
  // Frames until the condition holds (at most about 4 s).
  bool FramesUntil(const std::function<bool()> &condition) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      Frame();
      if (condition()) return true;
      usleep(20000);
    }
    return false;
  }
  bool Shot() { return CaptureXWindow(kTitle, 640, 480, &m_Shot); }
  uint32_t Shown(int x, int y) const { return m_Shot[(size_t)y * 640 + x]; }

  std::vector<uint32_t> m_Shot;
};

TEST_F(CockpitWindowTest, PointerMovesTheCursorAndAClickOnTheCameraIconActs) {
  const char *marker = getenv(kChildVariable);
  if (!marker) {
    if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
    std::string dir = fixtures::MakeTempDir("screens-sdl");
    ASSERT_FALSE(dir.empty());
    std::string markerPath = dir + "/passed";
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv(kChildVariable, markerPath.c_str(), 1);
      std::string suppressions = dir + "/lsan.supp";
      if (FILE *f = fopen(suppressions.c_str(), "w")) {
        fputs("leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n", f);
        fclose(f);
      }
      setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
      setenv("VELMOR_HOST", "sdl", 1);
      setenv("SDL_RENDER_DRIVER", "software", 1);
      unsetenv("SDL_AUDIODRIVER");
      execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
             "--gtest_filter=CockpitWindowTest.PointerMovesTheCursorAndAClickOnTheCameraIconActs",
             (char *)nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat st;
    EXPECT_EQ(stat(markerPath.c_str(), &st), 0) << "the test ran under Xvfb and passed";
    return;
  }

  // Under Xvfb, with the real clock.
  vhost::ClockSetStep(0, 0);
  Make(640, 480);
  AddCarAndCamera();
  rkGameManager &game = Game();
  ASSERT_TRUE(FramesUntil([&] { return Shot() && Near(Shown(150, 40), 0xE0C030); }))
      << "the cockpit is seen in the window";

  // The pointer over the windscreen: the hand is drawn there (its white edge at (2, 10)).
  ASSERT_TRUE(MovePointerInXWindow(kTitle, 300, 200));
  ASSERT_TRUE(FramesUntil([&] { return game.m_MouseX == 300 && game.m_MouseY == 200; }));
  ASSERT_TRUE(FramesUntil([&] { return Shot() && Near(Shown(302, 210), 0xF0F0F0); }));
  EXPECT_TRUE(Near(Shown(302, 150), 0x000000));

  // Over the camera icon the cursor is the finger (its skin at (12, 5)).
  ASSERT_TRUE(MovePointerInXWindow(kTitle, 30, 30));
  ASSERT_TRUE(FramesUntil([&] {
    return game.m_pCockpitManager->m_CurrentZone == game.m_pCamOutZone && Shot() &&
           Near(Shown(42, 35), 0xF0C8A0);
  }));

  // A press and a release there: the view goes outside.
  ASSERT_TRUE(ButtonInXWindow(kTitle, 30, 30, true));
  ASSERT_TRUE(FramesUntil([&] { return game.m_pCockpitManager->m_ClickPending == 1; }));
  ASSERT_TRUE(ButtonInXWindow(kTitle, 30, 30, false));
  ASSERT_TRUE(FramesUntil([&] { return m_Camera->m_ViewMode == 1; }));
  EXPECT_EQ(game.ActiveCockpitManager(), game.m_pOutsideManager);
  // Outside, only the camera and door icons are drawn: the roof is gone.
  ASSERT_TRUE(FramesUntil([&] { return Shot() && Near(Shown(150, 40), 0x000000); }));

  if (!HasFailure()) {
    FILE *f = fopen(marker, "w");
    if (f) fclose(f);
  }
}

}  // namespace
