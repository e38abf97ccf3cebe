// The cockpit in a real window: the SDL host under Xvfb, the pointer moved and the button
// pressed through the X server. The cursor follows the pointer and changes over a zone, and a
// click on the camera icon switches the view, also when the press and the release both reach
// the game before one frame (a quick click, a touchpad's tap); the frames see each of two such
// clicks, and the quit question's "Non" and the race start's ready click take them. Taps are
// taken within three frames also while the mouse never rests, moving every millisecond. Runs
// only where Xvfb exists; the test starts itself again on an X server of its own to be the X
// client.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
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
// The frames a tap takes once all of it is queued, counted from the first frame after it: the
// platform hands the pointer's arrival over the zone, the press and the release each to a frame
// of its own, and the zone acts on the release. A tap queued behind a backlog of pointer moves
// (six messages a frame) takes as many more frames as the backlog needs.
constexpr int kTapFrames = 3;
// Frames counted until a tap is given up as not taken (some 3 s at 60 frames a second).
constexpr int kGivenUpAfter = 200;

// The frames a tap took, as a test reports it.
std::string FramesSeen(int frames) {
  return frames > kGivenUpAfter ? "not taken in " + std::to_string(kGivenUpAfter) + " frames"
                                : "taken in " + std::to_string(frames) + " frames";
}

// A mouse that never rests: from Start to Stop, a thread moves the pointer through the X server
// every millisecond to 0 to 2 px right of and below the place aimed at, each move to another
// place than the one before (nine offsets, stepped through four at a time).
class RestlessMouse {
 public:
  ~RestlessMouse() { Stop(); }
  bool Start(int x, int y) {
    m_Place = m_Reached = x << 16 | y;
    if (!m_Mover.Open(kTitle)) return false;
    m_Thread = std::thread([this] {
      for (int k = 0; !m_Halted; k = (k + 4) % 9) {
        const int place = m_Place;
        m_Mover.MoveTo((place >> 16) + k % 3, (place & 0xFFFF) + k / 3);
        m_Reached = place;
        ++m_Moves;
        usleep(1000);
      }
      m_Mover.Close();
    });
    return true;
  }
  // From any thread. Returns once the X server has had a move around the new place: no move
  // around the one before comes after (a pointer jumping there and pressing would be dragged
  // away from it).
  void Aim(int x, int y) {
    const int place = x << 16 | y;
    m_Place = place;
    while (m_Thread.joinable() && !m_Halted && m_Reached != place) usleep(100);
  }
  void Halt() { m_Halted = true; }
  long Moves() const { return m_Moves; }
  // From the thread that started it.
  void Stop() {
    Halt();
    if (m_Thread.joinable()) m_Thread.join();
  }

 private:
  XPointerMover m_Mover;  // opened by Start, then used by the thread alone
  std::atomic<int> m_Place{0}, m_Reached{0};  // aimed at, and around the last move made
  std::atomic<bool> m_Halted{false};
  std::atomic<long> m_Moves{0};
  std::thread m_Thread;
};

// A tap made between two frames of one of the game's own loops while the mouse never rests:
// the loop is held after one of its presents while the pointer jumps, presses and releases and
// the pause after it passes (all of it comes before the next frame, as with Tap between the
// test's frames), the mouse aimed at every place the pointer goes to. `frames` counts the
// loop's frames from the next one on until `taken` holds, read after each present; more than
// kGivenUpAfter when it does not come.
struct TapBetweenFrames {
  RestlessMouse *mouse;
  std::function<bool()> taken;
  int frames = 0;
};

class CockpitWindowTest : public ScreensTest {
 protected:
  // In the first process (no Xvfb marker): runs the test again on an X server of its own and
  // reports how it went; skipped without Xvfb.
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
  // The frames (Frame) until the condition holds, counted from the next one; more than
  // kGivenUpAfter when it does not hold after that many.
  int FramesTaken(const std::function<bool()> &condition) {
    for (int frames = 1; frames <= kGivenUpAfter; ++frames) {
      Frame();
      if (condition()) return frames;
    }
    return kGivenUpAfter + 1;
  }
  // Frames for that long.
  void FramesFor(std::chrono::steady_clock::duration duration) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < duration) Frame();
  }
  // Frames until the game's pointer is at (x, y) as the restless mouse puts it, 0 to 2 px off.
  bool FramesUntilPointerNear(int x, int y) {
    rkGameManager &game = Game();
    return FramesUntil([&] {
      return game.m_MouseX >= x && game.m_MouseX <= x + 2 && game.m_MouseY >= y &&
             game.m_MouseY <= y + 2;
    });
  }
  // Under Xvfb, the cockpit seen in the window, and the mouse never resting from 3 s before
  // the first tap on: moves queued and not taken by the frames since would have piled up.
  void ShowCockpitUnderRestlessMouse(RestlessMouse *mouse) {
    ShowCockpit();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(mouse->Start(300, 200));
    FramesFor(std::chrono::seconds(3));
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
  // at (x, y) held `hold` ms, from another place the frames have seen; made as `between` says
  // when given. After kHangGuard (or once `between` gave up) it sends held clicks instead, the
  // mouse halted. True when the loop ended on the tap alone.
  bool WhileTappingOnceAsked(const char *line, int x, int y, int hold,
                             const std::function<void()> &loop,
                             TapBetweenFrames *between = nullptr) {
    std::atomic<bool> asked{false}, ended{false}, held{false};
    rkGameManager &game = Game();
    auto said = game.m_OnSay;
    game.m_OnSay = [&](const char *file) {
      if (file != nullptr && std::string(file) == line) asked = true;
      if (said) said(file);
    };
    // The loop's presents: counted, and held while the tap between two of them is made.
    std::mutex lock;
    std::condition_variable changed;
    bool holdFrames = false, framesHeld = false, counting = false;
    std::atomic<bool> givenUp{false};
    if (between) {
      game.m_OnPresent = [&] {
        std::unique_lock<std::mutex> guard(lock);
        if (counting && between->taken()) counting = false;
        if (counting && ++between->frames > kGivenUpAfter) {
          counting = false;
          givenUp = true;
        }
        if (!holdFrames) return;
        framesHeld = true;
        changed.notify_all();
        changed.wait(guard, [&] { return !holdFrames; });
        framesHeld = false;
      };
    }
    auto pointAt = [&](int px, int py) {
      if (between) between->mouse->Aim(px, py);
      MovePointerInXWindow(kTitle, px, py);
    };
    std::thread tapper([&] {
      const auto start = std::chrono::steady_clock::now();
      auto late = [&] {
        return givenUp || std::chrono::steady_clock::now() - start > kHangGuard;
      };
      while (!asked && !ended && !late()) usleep(10000);
      if (!ended && !late()) {
        usleep(300000);
        pointAt(x - 140, y - 150);  // over no zone
        usleep(300000);
        if (between) {
          std::unique_lock<std::mutex> guard(lock);
          holdFrames = true;
          while (!framesHeld && !ended && !late())
            changed.wait_for(guard, std::chrono::milliseconds(10));
          if (framesHeld) {
            between->mouse->Aim(x, y);
            Tap(x, y, hold);
            counting = true;
          }
          holdFrames = false;
          changed.notify_all();
        } else {
          Tap(x, y, hold);
        }
      }
      while (!ended && !late()) usleep(10000);
      if (!ended && between) between->mouse->Halt();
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
    game.m_OnPresent = nullptr;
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

// Taps on the camera icon while the mouse never rests (and had moved for 3 s before), held 0, 5
// and 10 ms, the pointer jumping there from the windscreen: each switches the view within
// kTapFrames frames of the tap.
TEST_F(CockpitWindowTest, TapsOnTheCameraIconAreTakenAtOnceWhileTheMouseNeverRests) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb(
        "CockpitWindowTest.TapsOnTheCameraIconAreTakenAtOnceWhileTheMouseNeverRests");
  RestlessMouse mouse;
  ShowCockpitUnderRestlessMouse(&mouse);
  ASSERT_FALSE(HasFatalFailure());
  rkGameManager &game = Game();
  int view = m_Camera->m_ViewMode;
  for (int hold : {0, 5, 10}) {
    SCOPED_TRACE("held " + std::to_string(hold) + " ms");
    mouse.Aim(300, 200);
    ASSERT_TRUE(FramesUntilPointerNear(300, 200));
    mouse.Aim(30, 30);
    Tap(30, 30, hold);
    const int frames = FramesTaken([&] { return m_Camera->m_ViewMode != view; });
    std::printf("camera icon held %d ms: %s, %ld pointer moves made\n", hold,
                FramesSeen(frames).c_str(), mouse.Moves());
    ASSERT_LE(frames, kTapFrames) << "frames until the view switched";
    view = m_Camera->m_ViewMode;
    ASSERT_TRUE(FramesUntil([&] { return game.m_MouseButtons == 0; }));
  }
  EXPECT_EQ(view, 1) << "outside after three taps";

  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

// The door tapped and, once its question is asked, its "Oui", while the mouse never rests (and
// had moved for 3 s before), held 0, 5 and 10 ms: the question's loop comes within kTapFrames
// frames of the door's tap, and ends on the "Oui" within kTapFrames of its own frames.
TEST_F(CockpitWindowTest, TapsOnTheDoorAndOuiAreTakenAtOnceWhileTheMouseNeverRests) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb(
        "CockpitWindowTest.TapsOnTheDoorAndOuiAreTakenAtOnceWhileTheMouseNeverRests");
  RestlessMouse mouse;
  ShowCockpitUnderRestlessMouse(&mouse);
  ASSERT_FALSE(HasFatalFailure());
  rkGameManager &game = Game();
  rkZone2DManager *cockpit = game.m_pCockpitManager;
  for (int hold : {0, 5, 10}) {
    SCOPED_TRACE("held " + std::to_string(hold) + " ms");
    cockpit->m_Done = cockpit->m_Result = 0;
    game.m_pQuitZone->m_Result = 0;
    mouse.Aim(300, 200);
    ASSERT_TRUE(FramesUntilPointerNear(300, 200));
    // The question is answered once the door's zone has its result: the first frame after the
    // question's loop is the cockpit's again.
    TapBetweenFrames oui{&mouse, [&] { return game.m_pQuitZone->m_Result != 0; }};
    int doorFrames = 0;
    EXPECT_TRUE(WhileTappingOnceAsked("Sounds\\KTRQU01.S8B", 240, 250, hold, [&] {
      mouse.Aim(566, 440);
      Tap(566, 440, hold);
      // The frame that takes the door runs the question's loop to its answer.
      doorFrames = FramesTaken([&] { return cockpit->m_Done != 0; });
    }, &oui)) << "only a held click answered";
    std::printf("door held %d ms: %s, %ld pointer moves made\n", hold,
                FramesSeen(doorFrames).c_str(), mouse.Moves());
    ASSERT_LE(doorFrames, kTapFrames) << "frames until the door's question was asked";
    std::printf("Oui held %d ms: %s of the question's loop\n", hold,
                FramesSeen(oui.frames).c_str());
    EXPECT_LE(oui.frames, kTapFrames) << "the question's frames until the Oui was taken";
    EXPECT_EQ(cockpit->m_Done, 1) << "the door was taken";
    EXPECT_EQ(cockpit->m_Result, 1) << "Oui";
    if (HasFailure()) break;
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
