// The cockpit in a real window: the SDL host under Xvfb, the pointer moved and the button
// pressed through the X server. The cursor follows the pointer and changes over a zone, and a
// click on the camera icon switches the view. Runs only where xvfb-run exists; the test starts
// itself again under xvfb-run to be the X client.
#include <unistd.h>

#include <functional>
#include <string>

#include "screens_fixture.h"
#include "temp_dir.h"
#include "x11_capture.h"
#include "xvfb_rerun.h"

namespace {

const char *const kChildVariable = "VELMOR_SCREENS_SDL_MARKER";
const char *const kTitle = "Velmor v 1.1";  // the window title of the default settings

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
  if (!XvfbMarker(kChildVariable)) {
    if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
    std::string failure;
    EXPECT_TRUE(RunSelfUnderXvfb(
        kChildVariable,
        "CockpitWindowTest.PointerMovesTheCursorAndAClickOnTheCameraIconActs", &failure))
        << failure;
    return;
  }

  // Under Xvfb, with the real clock.
  vhost::ClockSetStep(0, 0);
  Make(640, 480);
  AddCarAndCamera();
  rkGameManager &game = Game();
  ASSERT_TRUE(FramesUntil([&] { return Shot() && Near(Shown(450, 40), 0xE0C030); }))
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
  ASSERT_TRUE(FramesUntil([&] { return Shot() && Near(Shown(450, 40), 0x000000); }));

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

}  // namespace
