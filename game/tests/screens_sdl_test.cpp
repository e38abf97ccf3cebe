// The cockpit in a real window: the SDL host under Xvfb, the pointer moved and the button
// pressed through the X server. The cursor follows the pointer and changes over a zone, and a
// click on the camera icon switches the view, also when the press and the release both reach
// the game before one frame (a quick click, a touchpad's tap); the frames see each of two such
// clicks, and the quit question's "Non" and the race start's ready click take them. Runs only
// where xvfb-run exists; the test starts itself again under xvfb-run to be the X client.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "rkActionRaceMan.h"
#include "screens_fixture.h"
#include "temp_dir.h"
#include "x11_capture.h"
#include "xvfb_rerun.h"

namespace {

const char *const kChildVariable = "VELMOR_SCREENS_SDL_MARKER";
const char *const kTitle = "Velmor v 1.1";  // the window title of the default settings
// After this long, the clicking threads send held clicks, so that a test cannot hang: long
// enough for a busy machine to reach the point where the click is asked for.
constexpr auto kHangGuard = std::chrono::seconds(60);

class CockpitWindowTest : public ScreensTest {
 protected:
  // In the first process (no Xvfb marker): runs the test again under xvfb-run and reports how
  // it went; skipped without xvfb-run.
  void RerunUnderXvfb(const char *test) {
    ExpectPassedUnderXvfb(kChildVariable, test);
  }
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
  // Under Xvfb, with the real clock: the cockpit seen in the window.
  void ShowCockpit() {
    vhost::ClockSetStep(0, 0);
    Make(640, 480);
    AddCarAndCamera();
    ASSERT_TRUE(FramesUntil([&] { return Shot() && Near(Shown(450, 40), 0xE0C030); }))
        << "the cockpit is seen in the window";
  }
  // Quick clicks at (x, y): each press and its release sent at once; then a pause, so that
  // all of them have come before the next frame takes its messages.
  void QuickClicks(int x, int y, int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(ClickInXWindow(kTitle, x, y));
    usleep(100000);
  }
  // Runs one of the game's own loops while another thread sends quick clicks at (x, y) every
  // 0.7 s (the first ones may come before the loop waits for a click); after kHangGuard it
  // sends held clicks instead. True when the loop ended while only quick clicks had been sent.
  bool WhileQuickClicking(int x, int y, const std::function<void()> &loop) {
    std::atomic<bool> ended{false}, held{false};
    std::thread clicker([&] {
      usleep(500000);
      MovePointerInXWindow(kTitle, x, y);
      const auto start = std::chrono::steady_clock::now();
      while (!ended) {
        if (std::chrono::steady_clock::now() - start > kHangGuard) {
          held = true;
          ButtonInXWindow(kTitle, x, y, true);
          usleep(300000);
          ButtonInXWindow(kTitle, x, y, false);
          usleep(300000);
        } else {
          ClickInXWindow(kTitle, x, y);
          usleep(700000);
        }
      }
    });
    loop();
    ended = true;
    clicker.join();
    return !held;
  }
  // A tap at (x, y), as a touchscreen or a pen makes it: the pointer jumps there and presses
  // at once, the release `hold` ms later; then a pause, so that all of it has come before the
  // next frame takes its messages.
  void Tap(int x, int y, int hold) {
    ASSERT_TRUE(MovePointerInXWindow(kTitle, x, y));
    ASSERT_TRUE(ButtonInXWindow(kTitle, x, y, true));
    if (hold > 0) usleep((useconds_t)hold * 1000);
    ASSERT_TRUE(ButtonInXWindow(kTitle, x, y, false));
    usleep(100000);
  }
  // Runs one of the game's own loops while another thread, once the game has said `line`, taps
  // at (x, y) held `hold` ms, from another place the frames have seen; after kHangGuard it
  // sends held clicks instead. True when the loop ended on the tap alone.
  bool WhileTappingOnceAsked(const char *line, int x, int y, int hold,
                             const std::function<void()> &loop) {
    std::atomic<bool> asked{false}, ended{false}, held{false};
    rkGameManager &game = Game();
    auto said = game.m_OnSay;
    game.m_OnSay = [&](const char *file) {
      if (file != nullptr && std::string(file) == line) asked = true;
      if (said) said(file);
    };
    std::thread tapper([&] {
      const auto start = std::chrono::steady_clock::now();
      auto late = [&] { return std::chrono::steady_clock::now() - start > kHangGuard; };
      while (!asked && !ended && !late()) usleep(10000);
      if (!ended && !late()) {
        usleep(300000);
        MovePointerInXWindow(kTitle, x - 140, y - 150);  // over no zone
        usleep(300000);
        Tap(x, y, hold);
      }
      while (!ended && !late()) usleep(10000);
      while (!ended) {
        held = true;
        ButtonInXWindow(kTitle, x, y, true);
        usleep(300000);
        ButtonInXWindow(kTitle, x, y, false);
        usleep(300000);
      }
    });
    loop();
    ended = true;
    tapper.join();
    game.m_OnSay = said;
    return !held;
  }
  bool Shot() { return CaptureXWindow(kTitle, 640, 480, &m_Shot); }
  uint32_t Shown(int x, int y) const { return m_Shot[(size_t)y * 640 + x]; }

  std::vector<uint32_t> m_Shot;
};

TEST_F(CockpitWindowTest, PointerMovesTheCursorAndAClickOnTheCameraIconActs) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CockpitWindowTest.PointerMovesTheCursorAndAClickOnTheCameraIconActs");

  ShowCockpit();
  rkGameManager &game = Game();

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

TEST_F(CockpitWindowTest, QuickClicksAreTakenEachOne) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CockpitWindowTest.QuickClicksAreTakenEachOne");
  ShowCockpit();
  rkGameManager &game = Game();

  // One quick click on the camera icon: the view goes outside.
  ASSERT_TRUE(MovePointerInXWindow(kTitle, 30, 30));
  ASSERT_TRUE(FramesUntil([&] {
    return game.ActiveCockpitManager()->m_CurrentZone == game.m_pCamOutZone;
  }));
  QuickClicks(30, 30, 1);
  ASSERT_TRUE(FramesUntil([&] { return m_Camera->m_ViewMode == 1; }));
  EXPECT_EQ(game.ActiveCockpitManager(), game.m_pOutsideManager);
  ASSERT_TRUE(FramesUntil([&] { return game.m_MouseButtons == 0; }));

  // Two quick clicks before one frame, over no zone: the frames see the button down, up, down
  // and up.
  ASSERT_TRUE(MovePointerInXWindow(kTitle, 300, 200));
  ASSERT_TRUE(FramesUntil([&] { return game.m_MouseX == 300 && game.m_MouseY == 200; }));
  QuickClicks(300, 200, 2);
  std::vector<int> seen = {game.m_MouseButtons};
  for (int frame = 0; frame < 30; ++frame) {
    Frame();
    if (game.m_MouseButtons != seen.back()) seen.push_back(game.m_MouseButtons);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1, 0}));

  // The quit question, answered "Non" by a quick click.
  game.m_pQuitZone->m_Result = 7;
  EXPECT_TRUE(WhileQuickClicking(380, 250, [&] {
    game.m_pQuitFunc->Execute(game.m_pQuitZone, nullptr);
  })) << "only a held click answered";
  EXPECT_EQ(game.m_pQuitZone->m_Result, 0) << "Non";
  EXPECT_EQ(game.m_MouseButtons, 0) << "the question was left once the click was over";

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

// Taps on the camera icon, the pointer jumping there from the windscreen and pressing at
// once, released at once or 5 or 10 ms later, all before one frame: each switches the view.
TEST_F(CockpitWindowTest, TapsOnTheCameraIconAreTaken) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CockpitWindowTest.TapsOnTheCameraIconAreTaken");
  ShowCockpit();
  rkGameManager &game = Game();
  int view = m_Camera->m_ViewMode;
  for (int hold : {0, 5, 10}) {
    SCOPED_TRACE("held " + std::to_string(hold) + " ms");
    ASSERT_TRUE(MovePointerInXWindow(kTitle, 300, 200));
    ASSERT_TRUE(FramesUntil([&] { return game.m_MouseX == 300 && game.m_MouseY == 200; }));
    Tap(30, 30, hold);
    ASSERT_TRUE(FramesUntil([&] { return m_Camera->m_ViewMode != view; }));
    view = m_Camera->m_ViewMode;
    ASSERT_TRUE(FramesUntil([&] { return game.m_MouseButtons == 0; }));
  }
  EXPECT_EQ(view, 1) << "outside after three taps";

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

// The door tapped and, once its question is asked, its "Oui": the cockpit's frame is told that
// the player leaves.
TEST_F(CockpitWindowTest, TapsOnTheDoorAndOuiLeave) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CockpitWindowTest.TapsOnTheDoorAndOuiLeave");
  ShowCockpit();
  rkGameManager &game = Game();
  rkZone2DManager *cockpit = game.m_pCockpitManager;
  for (int hold : {0, 5, 10}) {
    SCOPED_TRACE("held " + std::to_string(hold) + " ms");
    cockpit->m_Done = cockpit->m_Result = 0;
    ASSERT_TRUE(MovePointerInXWindow(kTitle, 300, 200));
    ASSERT_TRUE(FramesUntil([&] { return game.m_MouseX == 300 && game.m_MouseY == 200; }));
    EXPECT_TRUE(WhileTappingOnceAsked("Sounds\\KTRQU01.S8B", 240, 250, hold, [&] {
      Tap(566, 440, hold);
      FramesUntil([&] { return cockpit->m_Done != 0; });
    })) << "only a held click answered";
    EXPECT_EQ(cockpit->m_Done, 1) << "the door was taken";
    EXPECT_EQ(cockpit->m_Result, 1) << "Oui";
  }

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

// The race start's ready click given by a tap once the child is asked, held 0, 5 or 10 ms.
TEST_F(CockpitWindowTest, AReadyTapStartsTheRace) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CockpitWindowTest.AReadyTapStartsTheRace");
  vhost::ClockSetStep(0, 0);
  rkGameManager &game = StartWorldGame();
  SetWindowTextA(g_hMainWnd, kTitle);
  ASSERT_TRUE(FramesUntil([&] { return Shot(); })) << "the window is shown";
  for (int hold : {0, 5, 10}) {
    SCOPED_TRACE("held " + std::to_string(hold) + " ms");
    game.EnterCircuit();
    game.m_bRaceIntro = 0;
    EXPECT_TRUE(WhileTappingOnceAsked("Sounds\\KTRNX41.S8B", 320, 200, hold,
                                      [&] { game.RaceStartSequence(); }))
        << "only a held click started the race";
    EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
  }

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

// The race start in the window, on the generated world: quick clicks push the cockpit's lines
// on and give the ready click; the countdown follows and the race runs.
TEST_F(CockpitWindowTest, AQuickReadyClickStartsTheRace) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CockpitWindowTest.AQuickReadyClickStartsTheRace");
  vhost::ClockSetStep(0, 0);
  rkGameManager &game = StartWorldGame();
  SetWindowTextA(g_hMainWnd, kTitle);
  ASSERT_TRUE(FramesUntil([&] { return Shot(); })) << "the window is shown";
  game.EnterCircuit();
  game.m_bRaceIntro = 0;
  EXPECT_TRUE(WhileQuickClicking(320, 200, [&] { game.RaceStartSequence(); }))
      << "only a held click started the race";
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

}  // namespace
