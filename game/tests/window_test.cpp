// The main window: its class and placement, the window procedure's handling of the mouse, the
// close requests and the launcher's messages, and the message pump's end at the quit message.
#include <string>

#include "game_ini_writer.h"
#include "game_test_dir.h"
#include "rkGameMain.h"
#include "rkGameManager.h"

namespace {

// Fixture for the one global game object and main window. Tests either call the window procedure
// directly through Send() or post messages and run the pump.
class MainWindowTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    // These globals outlive a test, so a request set by one would otherwise be seen by the next.
    g_bStartSession = g_bQuitRequest = g_bWindowClosed = 0;
  }
  void TearDown() override {
    // The window goes first: DestroyWindow sends messages to the window procedure, which works on
    // g_pGame. The check covers a test that ended before its window was made.
    if (g_hMainWnd) DestroyWindow(g_hMainWnd);
    g_hMainWnd = nullptr;
    delete g_pGame;
    g_pGame = nullptr;
  }
  // The game object and its main window as WinMain makes them, with the [General] lines.
  void Make(const std::vector<std::string> &general) {
    // The settings must be on disk before the game object and the window are made, as the window's
    // size and style come from them.
    ASSERT_TRUE(fixtures::WriteGameIni(".", general));
    g_pGame = new rkGameManager("Dozurive Tiraso");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Static, because a window class can be registered only once per process under the same name;
    // a second attempt would fail.
    static bool registered = RegisterMainWindowClass(instance);
    ASSERT_TRUE(registered);
    ASSERT_TRUE(CreateMainWindow(instance));
  }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return MainWindowProc(g_hMainWnd, message, wParam, lParam);
  }
  // Packs a position as mouse messages carry it, x in the low word and y in the high one: At(5, 5)
  // is 5 x 65536 + 5 = 327685.
  static LPARAM At(int x, int y) { return (LPARAM)(x | (y << 16)); }
};

TEST_F(MainWindowTest, FullScreenWindowAtTheOriginWithoutCaption) {
  Make({"Width=800", "Height=600"});
  RECT rect;
  GetWindowRect(g_hMainWnd, &rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 800);
  EXPECT_EQ(rect.bottom, 600);
  EXPECT_EQ(GetWindowLongA(g_hMainWnd, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_FALSE(IsWindowVisible(g_hMainWnd));
}

TEST_F(MainWindowTest, WindowedWindowCentredWithCaption) {
  Make({"Break=1", "Width=321", "Height=201"});
  HDC screen = GetDC(nullptr);
  int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  RECT rect;
  GetWindowRect(g_hMainWnd, &rect);
  // Integer division drops the half pixel: on a screen 1024 wide, (1024 - 321) / 2 gives 351.
  EXPECT_EQ(rect.left, (width - 321) / 2);
  EXPECT_EQ(rect.top, (height - 201) / 2);
  EXPECT_EQ(rect.right - rect.left, 321);
  EXPECT_EQ(rect.bottom - rect.top, 201);
  // WS_CAPTION consists of two style bits, so the masked value is compared whole; a nonzero test
  // would accept a mere border.
  EXPECT_EQ(GetWindowLongA(g_hMainWnd, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU),
            WS_CAPTION | WS_SYSMENU);
  EXPECT_FALSE(IsWindowVisible(g_hMainWnd));
}

TEST_F(MainWindowTest, MouseMovesAreKeptWithinTheDisplayModeInFullScreen) {
  struct Case {
    const char *name;
    int windowed, x, y, storedX, storedY;
  };
  // The last pixel of the 640 x 480 mode is 639, 479, so 640 is already outside. In a window
  // nothing is limited, and 65535 is stored as it is, not as -1.
  const Case cases[] = {
      {"inside", 0, 12, 34, 12, 34},
      {"beyond the mode in full screen", 0, 700, 65535, 639, 479},
      {"on the edge in full screen", 0, 640, 480, 639, 479},
      {"beyond the mode in a window", 1, 700, 65535, 700, 65535},
  };
  Make({});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_pGame->m_Windowed = c.windowed;
    EXPECT_EQ(Send(WM_MOUSEMOVE, 0, At(c.x, c.y)), 0);
    EXPECT_EQ(g_pGame->m_MouseX, c.storedX);
    EXPECT_EQ(g_pGame->m_MouseY, c.storedY);
  }
}

TEST_F(MainWindowTest, TheLastButtonEventWins) {
  Make({});
  // The state is replaced, not combined: right pressed while left is down gives 2 rather than 3,
  // and releasing left then gives 0 although right was never released.
  const struct {
    UINT message;
    int32_t buttons;
  } steps[] = {{WM_LBUTTONDOWN, 1},
               {WM_RBUTTONDOWN, 2},
               {WM_LBUTTONUP, 0},
               {WM_RBUTTONDOWN, 2},
               {WM_RBUTTONUP, 0}};
  for (const auto &step : steps) {
    EXPECT_EQ(Send(step.message, 0, At(5, 5)), 0);
    EXPECT_EQ(g_pGame->m_MouseButtons, step.buttons) << std::hex << step.message;
  }
}

TEST_F(MainWindowTest, LauncherMessagesOnlySetFlags) {
  Make({});
  EXPECT_EQ(Send(WM_KVL_STARTSESSION), 0);
  EXPECT_EQ(g_bStartSession, 1);
  EXPECT_EQ(g_bQuitRequest, 0);
  EXPECT_EQ(Send(WM_KVL_QUIT), 0);
  EXPECT_EQ(g_bQuitRequest, 1);
}

TEST_F(MainWindowTest, AltF4DoesNothingAndCloseEndsThePump) {
  Make({});
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0);
  EXPECT_TRUE(IsWindow(g_hMainWnd));
  EXPECT_TRUE(PumpMessages(0));  // nothing was posted

  PostMessageA(g_hMainWnd, WM_KVL_STARTSESSION, 0, 0);
  // Posting only queues the request; nothing is handled until the pump runs.
  EXPECT_EQ(g_bWindowClosed, 0);
  PostMessageA(g_hMainWnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(PumpMessages(1));  // the close request posts the quit message
  EXPECT_EQ(g_bStartSession, 1);  // dispatched before it
  EXPECT_EQ(g_bWindowClosed, 1);  // kept, for the loops around the one that took it
  // Closing ends the pump but leaves the window in place; TearDown() destroys it.
  EXPECT_TRUE(IsWindow(g_hMainWnd));
}

TEST_F(MainWindowTest, PumpTakesAtMostSixMessagesAPass) {
  Make({});
  // The x values 0 to 6 number the messages: the first pass stops after the sixth, x = 5, and the
  // second takes the one left over.
  for (int i = 0; i < 7; ++i) PostMessageA(g_hMainWnd, WM_MOUSEMOVE, 0, At(i, 0));
  EXPECT_TRUE(PumpMessages(0));
  EXPECT_EQ(g_pGame->m_MouseX, 5);
  EXPECT_TRUE(PumpMessages(0));
  EXPECT_EQ(g_pGame->m_MouseX, 6);
}

}  // namespace
