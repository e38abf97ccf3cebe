// Windows, the message queue, host events as messages and the key-state latch.
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../host/one_pixel_frame.h"
#include "host/clock.h"
#include "host/headless.h"
#include "ini_writer.h"
#include "temp_dir.h"
#include "win32/registry_internal.h"
#include "win32/window_internal.h"
#include "window_fixtures.h"

extern char **environ;

using namespace std::string_literals;

namespace {

TEST(Windows, ClassesAndCreation) {
  UsePrivateRuntimeDirectory();
  WNDCLASSA wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_PARENTDC | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "VelMorWindowClass";
  EXPECT_NE(RegisterClassA(&wc), 0);
  wc.lpszClassName = "VELMORWINDOWCLASS";
  EXPECT_EQ(RegisterClassA(&wc), 0) << "class names compare without case";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);

  g_Seen.clear();
  HWND w = CreateWindowExA(0, "velmorwindowclass", nullptr, WS_CAPTION | WS_SYSMENU,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(WindowProcessId(w), (long)getpid());
  EXPECT_TRUE(SawMessage(WM_NCCREATE));
  EXPECT_TRUE(SawMessage(WM_CREATE));
  EXPECT_TRUE(IsWindow(w));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_NE(WindowHostId(w), 0);
  EXPECT_EQ(WindowFromHostId(WindowHostId(w)), w);

  // The game's placement: caption removed, then placed hidden.
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) & ~WS_CAPTION);
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_TRUE(SetWindowPos(w, nullptr, 0, 0, 640, 480, SWP_HIDEWINDOW));
  RECT r;
  EXPECT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  EXPECT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_FALSE(IsWindowVisible(w));

  g_Seen.clear();
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(SawMessage(WM_SHOWWINDOW));
  EXPECT_TRUE(SawMessage(WM_SETFOCUS)) << "showing a window activates it";
  EXPECT_EQ(GetFocus(), w);
  vhost::HeadlessWindow state;
  ASSERT_TRUE(vhost::CurrentHeadless()->GetWindow(WindowHostId(w), &state));
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.width, 640);

  HWND child = CreateWindowExA(0, "VelMorWindowClass", "child", WS_CHILD, 10, 20, 50, 40, w,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), w);
  EXPECT_EQ(WindowHostId(child), WindowHostId(w)) << "a child shows through its parent";
  POINT p = {1, 2};
  EXPECT_TRUE(ClientToScreen(child, &p));
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  EXPECT_EQ(SetParent(child, nullptr), w);
  EXPECT_NE(WindowHostId(child), WindowHostId(w)) << "detached, it has a host window of its own";

  g_Seen.clear();
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(SawMessage(WM_DESTROY));
  EXPECT_TRUE(SawMessage(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_TRUE(IsWindow(child));
}

TEST(Windows, QueueFiltersAndTheQuitMessage) {
  UsePrivateRuntimeDirectory();
  HWND a = MakeWindow("QueueClass", "a");
  HWND b = MakeWindow("QueueClass", "b");
  ASSERT_TRUE(a && b);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }

  EXPECT_TRUE(PostMessageA(a, WM_USER + 1, 11, 12));
  EXPECT_TRUE(PostMessageA(b, WM_USER + 2, 21, 22));
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 3, 0, 0)) << "a thread message";
  PostQuitMessage(5);
  EXPECT_TRUE(PostMessageA(a, WM_USER + 4, 0, 0));

  // Filtered on b: b's message, then the quit message (it matches every window filter).
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 2);
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 21u);
  EXPECT_EQ(msg.lParam, 22);
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);

  // A message range leaves out the others.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 4, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 4);

  // Unfiltered: queue order, the quit message after everything else.
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, (UINT)WM_USER + 3);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(GetMessageA(&msg, a, 0, 0), 0) << "GetMessage answers 0 for the quit message";
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit message comes once";

  // Dispatch and direct sends reach the window procedure.
  g_Seen.clear();
  EXPECT_EQ(SendMessageA(a, WM_USER + 9, 1, 2), 0);
  ASSERT_EQ(g_Seen.size(), 1u);
  EXPECT_EQ(g_Seen[0].message, (UINT)WM_USER + 9);
  PostMessageA(a, WM_USER + 10, 0, 0);
  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  EXPECT_EQ(g_Seen.back().message, (UINT)WM_USER + 10);

  // A destroyed window's messages go with it; posting to it fails.
  PostMessageA(b, WM_USER + 11, 0, 0);
  DestroyWindow(b);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(b, WM_USER, 0, 0));
  EXPECT_EQ(GetMessageA(&msg, b, 0, 0), -1) << "an invalid window filter";
}

TEST(Windows, HostEventsBecomeMessagesOfTheirWindow) {
  UsePrivateRuntimeDirectory();
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  ASSERT_NE(host, nullptr);
  HWND w = MakeWindow("EventClass", "events");
  ShowWindow(w, SW_SHOW);
  int id = WindowHostId(w);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }

  vhost::Event e;
  e.window = id;
  e.type = vhost::EventType::MouseMove;
  e.x = 639;
  e.y = 479;
  host->PushEvent(e);
  e.type = vhost::EventType::MouseDown;
  e.button = 2;
  host->PushEvent(e);
  e.type = vhost::EventType::KeyUp;
  e.vk = VK_SPACE;
  host->PushEvent(e);
  e.type = vhost::EventType::Close;
  host->PushEvent(e);

  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_MOUSEMOVE);
  EXPECT_EQ(LOWORD(msg.lParam), 639);
  EXPECT_EQ(HIWORD(msg.lParam), 479);
  // The press behind a move to another place waits for the next drain: GetMessageA reaches it.
  ASSERT_EQ(GetMessageA(&msg, w, 0, 0), 1);
  EXPECT_EQ(msg.message, (UINT)WM_RBUTTONDOWN);
  EXPECT_EQ(msg.wParam & MK_RBUTTON, (WPARAM)MK_RBUTTON);
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_KEYUP);
  EXPECT_EQ(msg.wParam, (WPARAM)VK_SPACE);
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
  POINT p;
  EXPECT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 639);

  e.type = vhost::EventType::FocusLost;
  host->PushEvent(e);
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_KILLFOCUS);
  EXPECT_EQ(GetFocus(), nullptr);
  e.type = vhost::EventType::FocusGained;
  host->PushEvent(e);
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_SETFOCUS);
  EXPECT_EQ(GetFocus(), w);
}

TEST(Windows, MessageWaitWithATimeLimit) {
  HWND w = MakeWindow("WaitClass", "wait");
  ASSERT_NE(w, nullptr);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  ASSERT_TRUE(PostMessageA(w, WM_USER + 9, 0, 0));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT),
            (DWORD)WAIT_OBJECT_0);
  EXPECT_TRUE(PeekMessageA(&msg, w, WM_USER + 9, WM_USER + 9, PM_REMOVE)) << "still queued";
  HANDLE handle = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_FAILED);
  CloseHandle(handle);
  DestroyWindow(w);
}

TEST(Windows, KeyStateLatchReportsAPressOnce) {
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  ASSERT_NE(host, nullptr);
  vhost::Event e;
  EXPECT_EQ(GetAsyncKeyState('A'), 0);

  // Pressed and released between two queries: bit 1 once, never the down bit.
  e.type = vhost::EventType::KeyDown;
  e.vk = 'A';
  host->PushEvent(e);
  e.type = vhost::EventType::KeyUp;
  host->PushEvent(e);
  EXPECT_EQ(GetAsyncKeyState('A'), 1);
  EXPECT_EQ(GetAsyncKeyState('A'), 0);

  // Held: the down bit with the latch the first time, then the down bit alone.
  e.type = vhost::EventType::KeyDown;
  e.vk = VK_LEFT;
  host->PushEvent(e);
  EXPECT_EQ((unsigned short)GetAsyncKeyState(VK_LEFT), 0x8001);
  EXPECT_EQ((unsigned short)GetAsyncKeyState(VK_LEFT), 0x8000);
  host->PushEvent(e);  // the host's auto-repeat
  EXPECT_EQ((unsigned short)GetAsyncKeyState(VK_LEFT), 0x8000) << "a repeat is no new press";
  EXPECT_EQ(GetAsyncKeyState(VK_RIGHT), 0) << "the latch is per key";
  e.type = vhost::EventType::KeyUp;
  host->PushEvent(e);
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT), 0);

  // A side-specific key also counts as the generic one.
  e.type = vhost::EventType::KeyDown;
  e.vk = VK_LCONTROL;
  host->PushEvent(e);
  EXPECT_EQ((unsigned short)GetAsyncKeyState(VK_CONTROL), 0x8001);
  EXPECT_EQ((unsigned short)GetKeyState(VK_LCONTROL), 0x8000);
  e.type = vhost::EventType::FocusLost;
  host->PushEvent(e);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0) << "keys are up once the focus is gone";
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(300), 0);
}

// ---- mouse buttons, one per drain ----------------------------------------------------------

// A frame's message loop as the game has it: six passes, each peeking for a message of the
// window and, when there is one, taking it with GetMessageA and dispatching it. The messages
// taken, in order. betweenPeekAndGet, when given, runs after each peek that found a message
// (with its pass); what GetMessageA then takes must be the message peeked.
std::vector<UINT> FrameDrain(HWND window,
                             const std::function<void(int)> &betweenPeekAndGet = nullptr) {
  std::vector<UINT> taken;
  for (int pass = 0; pass < 6; ++pass) {
    MSG peeked, msg;
    if (!PeekMessageA(&peeked, window, 0, 0, PM_NOREMOVE)) continue;
    if (betweenPeekAndGet) betweenPeekAndGet(pass);
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), 1);
    EXPECT_TRUE(msg.message == peeked.message && msg.wParam == peeked.wParam &&
                msg.lParam == peeked.lParam)
        << "peeked " << peeked.message << " at " << LOWORD(peeked.lParam) << ","
        << HIWORD(peeked.lParam) << ", took " << msg.message << " at " << LOWORD(msg.lParam)
        << "," << HIWORD(msg.lParam);
    taken.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  return taken;
}

// The buttons as the game's window procedure keeps them: a left press sets 1, a right press 2,
// a release 0.
int ButtonsAfter(const std::vector<UINT> &taken, int buttons) {
  for (UINT m : taken) {
    if (m == WM_LBUTTONDOWN) buttons = 1;
    if (m == WM_RBUTTONDOWN) buttons = 2;
    if (m == WM_LBUTTONUP || m == WM_RBUTTONUP) buttons = 0;
  }
  return buttons;
}

vhost::Event Mouse(vhost::EventType type, int window, int button, int x = 5, int y = 5) {
  vhost::Event e;
  e.type = type;
  e.window = window;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

HWND FreshEventWindow(const char *title) {
  UsePrivateRuntimeDirectory();
  HWND w = MakeWindow("ButtonClass", title);
  ShowWindow(w, SW_SHOW);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  return w;
}

// Events that reach the queue before a frame's drain: the frames that follow read the buttons
// once each, and see every press and every release, in the order they came.
TEST(Windows, AFrameSeesEveryPressAndReleaseOfOneDrain) {
  using T = vhost::EventType;
  struct Case {
    const char *name;
    std::vector<std::pair<T, int>> events;  // type, button (0: a move)
    std::vector<int> seen;                  // the buttons each time the frames' reading changed
  };
  const Case cases[] = {
      {"a left click", {{T::MouseDown, 1}, {T::MouseUp, 1}}, {1, 0}},
      {"a right click", {{T::MouseDown, 2}, {T::MouseUp, 2}}, {2, 0}},
      {"two clicks", {{T::MouseDown, 1}, {T::MouseUp, 1}, {T::MouseDown, 1}, {T::MouseUp, 1}},
       {1, 0, 1, 0}},
      {"a left then a right click",
       {{T::MouseDown, 1}, {T::MouseUp, 1}, {T::MouseDown, 2}, {T::MouseUp, 2}},
       {1, 0, 2, 0}},
      {"moves around a click",
       {{T::MouseMove, 0}, {T::MouseDown, 1}, {T::MouseMove, 0}, {T::MouseUp, 1},
        {T::MouseMove, 0}},
       {1, 0}},
      {"a press alone stays down", {{T::MouseMove, 0}, {T::MouseDown, 1}}, {1}},
  };
  HWND w = FreshEventWindow("buttons");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UINT> pushed;
    for (const auto &e : c.events) {
      host->PushEvent(Mouse(e.first, WindowHostId(w), e.second));
      const int b = e.second;
      pushed.push_back(e.first == T::MouseMove   ? (UINT)WM_MOUSEMOVE
                       : e.first == T::MouseDown ? (b == 1 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN)
                                                 : (b == 1 ? WM_LBUTTONUP : WM_RBUTTONUP));
    }
    std::vector<UINT> all;
    std::vector<int> seen;
    int buttons = 0;
    for (int frame = 0; frame < 12; ++frame) {
      std::vector<UINT> taken = FrameDrain(w);
      all.insert(all.end(), taken.begin(), taken.end());
      int now = ButtonsAfter(taken, buttons);
      if (now != buttons) seen.push_back(now);
      buttons = now;
    }
    EXPECT_EQ(all, pushed) << "every message, in the order it came";
    EXPECT_EQ(seen, c.seen);
    // The next case starts with the buttons up.
    if (buttons != 0) {
      host->PushEvent(Mouse(T::MouseUp, WindowHostId(w), 1));
      for (int frame = 0; frame < 3; ++frame) FrameDrain(w);
    }
  }
}

// A release that waits for the next drain keeps its place: what came after it (of any window,
// in any message range, the quit message too) waits with it. A release that reaches the host
// after the press was taken, within the same drain, waits as well. GetMessageA, which would
// wait when it finds nothing, ends the drain and takes the release.
TEST(Windows, AWaitingReleaseKeepsItsPlaceAndGetMessageTakesIt) {
  HWND w = FreshEventWindow("order");
  HWND other = MakeWindow("ButtonClass", "other");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const int id = WindowHostId(w);
  MSG msg;

  host->PushEvent(Mouse(vhost::EventType::MouseDown, id, 1));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_LBUTTONDOWN);
  host->PushEvent(Mouse(vhost::EventType::MouseUp, id, 1, 7, 8));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the release comes later";
  ASSERT_TRUE(PostMessageA(other, WM_USER + 1, 0, 0));
  PostQuitMessage(4);
  EXPECT_FALSE(PeekMessageA(&msg, other, 0, 0, PM_REMOVE)) << "another window's, behind it";
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE))
      << "a message range, behind it";

  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, (UINT)WM_LBUTTONUP);
  EXPECT_EQ(LOWORD(msg.lParam), 7);
  EXPECT_EQ(HIWORD(msg.lParam), 8);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
  EXPECT_EQ(msg.hwnd, other);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0) << "the quit message last";
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A wait for messages ends the drain: it returns at once for a waiting release, which the next
// look takes.
TEST(Windows, WaitsForMessagesEndTheDrainOfAWaitingRelease) {
  HWND w = FreshEventWindow("waits");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const int id = WindowHostId(w);
  struct Wait {
    const char *name;
    bool (*wait)();
  };
  const Wait waits[] = {
      {"WaitMessage", [] { return WaitMessage() != FALSE; }},
      {"MsgWaitForMultipleObjects",
       [] {
         return MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0;
       }},
  };
  for (const Wait &wait : waits) {
    SCOPED_TRACE(wait.name);
    MSG msg;
    for (int look = 0; look < 6; ++look) PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE);  // a new drain
    host->PushEvent(Mouse(vhost::EventType::MouseDown, id, 2));
    host->PushEvent(Mouse(vhost::EventType::MouseUp, id, 2));
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_RBUTTONDOWN);
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_TRUE(wait.wait());
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_RBUTTONUP);
  }
}

// The game's wait for a release pumps messages and presents nothing. Under the stepped clock,
// with the input script: a release due in the frame of its press ends the wait at the next
// drain; a later one is reached by the polls of the wait, which move the clock.
TEST(Windows, AReleaseWaitThatPresentsNothingEnds) {
  HWND w = FreshEventWindow("release wait");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const vhost::Frame frame = OnePixelFrame();
  struct Case {
    const char *name;
    uint32_t press, release;  // ms; the frames come at 1000, 1010, ...
    int drains;               // at most, for the wait
  };
  const Case cases[] = {
      {"at the same time", 1010, 1010, 1},
      {"both within one step", 1003, 1008, 1},
      {"five steps later", 1010, 1060, 6 * (int)vhost::kIdlePollsPerStep},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vhost::ClockSetStep(10, 1000);
    host->SetInputScript(std::to_string(c.press) + " down 5 5\n" + std::to_string(c.release) +
                         " up 5 5\n");
    int buttons = 0, frames = 0;
    while (buttons == 0 && frames < 10) {
      buttons = ButtonsAfter(FrameDrain(w), buttons);
      if (buttons == 0) vhost::Current().Present(WindowHostId(w), frame);
      ++frames;
    }
    EXPECT_EQ(buttons, 1) << "the frame of the press sees it";
    EXPECT_EQ(frames, 2);
    int drains = 0;
    while (buttons != 0 && drains < 10 * (int)vhost::kIdlePollsPerStep) {
      buttons = ButtonsAfter(FrameDrain(w), buttons);
      ++drains;
    }
    EXPECT_EQ(buttons, 0) << "the wait ended";
    EXPECT_LE(drains, c.drains);
    EXPECT_GE(timeGetTime(), c.release);
  }
  vhost::ClockSetStep(0, 0);
}

// Before a case: the pointer told at (5, 5), the buttons and the space bar up, nothing seen.
void PointerToldAtRest(HWND window) {
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  vhost::Event space = Mouse(vhost::EventType::KeyUp, WindowHostId(window), 0, 0, 0);
  space.vk = VK_SPACE;
  host->PushEvent(space);
  host->PushEvent(Mouse(vhost::EventType::MouseMove, WindowHostId(window), 0, 5, 5));
  for (int frame = 0; frame < 3; ++frame) FrameDrain(window);
  g_Seen.clear();
}

// What a frame reads, as the game's window procedure keeps it: the pointer's place from the
// last move it was handed, and the buttons.
struct FrameReading {
  int x, y, buttons;
  bool operator==(const FrameReading &o) const {
    return x == o.x && y == o.y && buttons == o.buttons;
  }
};
std::ostream &operator<<(std::ostream &out, const FrameReading &r) {
  return out << "(" << r.x << "," << r.y << " buttons " << r.buttons << ")";
}
FrameReading ReadingAfter(HWND window, FrameReading reading) {
  for (const Seen &s : g_Seen) {
    if (s.window != window) continue;
    if (s.message == WM_MOUSEMOVE) {
      reading.x = LOWORD(s.lParam);
      reading.y = HIWORD(s.lParam);
    }
    reading.buttons = ButtonsAfter({s.message}, reading.buttons);
  }
  g_Seen.clear();
  return reading;
}

// A press is taken in a frame after the one that saw the pointer arrive at its place, and a
// move away after a press in a frame after the press: the frames see the pointer over a place
// before the press there, and the press where it was made. A move to the place last told of
// holds nothing. Every message comes, in the order it came.
TEST(Windows, AFrameSeesThePointerArriveBeforeThePressThere) {
  using T = vhost::EventType;
  struct Event {
    T type;
    int x, y;  // a key's event: x is the key
  };
  struct Case {
    const char *name;
    bool sentAway;  // the window procedure was sent a move to (60, 60) before the events
    std::vector<Event> events;
    std::vector<FrameReading> seen;  // each time the frames' reading changed
  };
  const Case cases[] = {
      {"a move to another place then a click",
       false,
       {{T::MouseMove, 40, 40}, {T::MouseDown, 40, 40}, {T::MouseUp, 40, 40}},
       {{40, 40, 0}, {40, 40, 1}, {40, 40, 0}}},
      {"a move to the same place then a click",
       false,
       {{T::MouseMove, 5, 5}, {T::MouseDown, 5, 5}, {T::MouseUp, 5, 5}},
       {{5, 5, 1}, {5, 5, 0}}},
      {"a move back from where the program was sent",
       true,
       {{T::MouseMove, 5, 5}, {T::MouseDown, 5, 5}, {T::MouseUp, 5, 5}},
       {{5, 5, 0}, {5, 5, 1}, {5, 5, 0}}},
      {"a press then a move away (a drag) then the release",
       false,
       {{T::MouseDown, 5, 5}, {T::MouseMove, 40, 40}, {T::MouseUp, 40, 40}},
       {{5, 5, 1}, {40, 40, 1}, {40, 40, 0}}},
      {"a press then a move to the same place then the release",
       false,
       {{T::MouseDown, 5, 5}, {T::MouseMove, 5, 5}, {T::MouseUp, 5, 5}},
       {{5, 5, 1}, {5, 5, 0}}},
      {"moves and a key queued behind a waiting press",
       false,
       {{T::MouseMove, 40, 40},
        {T::MouseDown, 40, 40},
        {T::MouseMove, 60, 60},
        {T::KeyDown, VK_SPACE, 0},
        {T::MouseMove, 70, 70},
        {T::MouseUp, 70, 70}},
       {{40, 40, 0}, {40, 40, 1}, {70, 70, 1}, {70, 70, 0}}},
  };
  HWND w = FreshEventWindow("pointer");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const int id = WindowHostId(w);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PointerToldAtRest(w);
    FrameReading reading = {5, 5, 0};
    if (c.sentAway) {
      SendMessageA(w, WM_MOUSEMOVE, 0, (LPARAM)(60 << 16 | 60));
      reading = ReadingAfter(w, reading);
    }
    std::vector<UINT> pushed;
    for (const Event &e : c.events) {
      vhost::Event event = Mouse(e.type, id, 1, e.x, e.y);
      if (e.type == T::KeyDown) {
        event.vk = e.x;
        event.x = event.y = 0;
      }
      host->PushEvent(event);
      pushed.push_back(e.type == T::MouseMove   ? (UINT)WM_MOUSEMOVE
                       : e.type == T::MouseDown ? (UINT)WM_LBUTTONDOWN
                       : e.type == T::MouseUp   ? (UINT)WM_LBUTTONUP
                                                : (UINT)WM_KEYDOWN);
    }
    std::vector<UINT> all;
    std::vector<FrameReading> seen;
    for (int frame = 0; frame < 12; ++frame) {
      std::vector<UINT> taken = FrameDrain(w);
      all.insert(all.end(), taken.begin(), taken.end());
      FrameReading now = ReadingAfter(w, reading);
      if (!(now == reading)) seen.push_back(now);
      reading = now;
    }
    EXPECT_EQ(all, pushed) << "every message, in the order it came";
    EXPECT_EQ(seen, c.seen);
  }
}

// A mouse reports up to a thousand moves a second. The moves between two other input
// messages reach the program as one move, to the last place reported; a press, a release and
// a key keep their place among them, and so the move before each. A message posted to the
// window does not split the moves. Every frame then takes what came since the one before.
TEST(Windows, PointerMovesBetweenOtherInputComeAsOne) {
  using T = vhost::EventType;
  struct Event {
    T type;  // MouseMove: `count` moves, the last to (x, y); KeyDown: x is the key; None: a post
    int count, x, y;
  };
  struct Case {
    const char *name;
    std::vector<Event> events;
    std::vector<Seen> taken;  // window aside
  };
  auto at = [](int x, int y) { return (LPARAM)(y << 16 | x); };
  const Case cases[] = {
      {"a thousand moves between two presses",
       {{T::MouseMove, 1000, 40, 40},
        {T::MouseDown, 1, 40, 40},
        {T::MouseMove, 1000, 90, 60},
        {T::MouseUp, 1, 90, 60},
        {T::MouseMove, 1000, 7, 9},
        {T::MouseDown, 1, 7, 9},
        {T::MouseUp, 1, 7, 9}},
       {{nullptr, WM_MOUSEMOVE, 0, at(40, 40)},
        {nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at(40, 40)},
        {nullptr, WM_MOUSEMOVE, MK_LBUTTON, at(90, 60)},
        {nullptr, WM_LBUTTONUP, 0, at(90, 60)},
        {nullptr, WM_MOUSEMOVE, 0, at(7, 9)},
        {nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at(7, 9)},
        {nullptr, WM_LBUTTONUP, 0, at(7, 9)}}},
      {"a key between moves",
       {{T::MouseMove, 500, 30, 31}, {T::KeyDown, 1, VK_SPACE, 0}, {T::MouseMove, 500, 32, 33}},
       {{nullptr, WM_MOUSEMOVE, 0, at(30, 31)},
        {nullptr, WM_KEYDOWN, VK_SPACE, 1},
        {nullptr, WM_MOUSEMOVE, 0, at(32, 33)}}},
      {"a posted message between moves",
       {{T::MouseMove, 500, 50, 51}, {T::None, 1, 0, 0}, {T::MouseMove, 500, 52, 53}},
       {{nullptr, WM_MOUSEMOVE, 0, at(52, 53)}, {nullptr, WM_USER + 5, 0, 0}}},
  };
  HWND w = FreshEventWindow("restless");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const int id = WindowHostId(w);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PointerToldAtRest(w);
    for (const Event &e : c.events) {
      if (e.type == T::None) {
        MSG msg;
        // The host's events so far reach the queue; the look, for another message, leaves
        // the move there unlooked at.
        PeekMessageA(&msg, w, WM_USER + 6, WM_USER + 6, PM_NOREMOVE);
        ASSERT_TRUE(PostMessageA(w, WM_USER + 5, 0, 0));
      }
      for (int i = e.count - 1; e.type != T::None && i >= 0; --i) {
        // A move wanders 0 to 2 px around the last place of its run.
        vhost::Event event = Mouse(e.type, id, 1, e.x - i % 3, e.y + i % 2);
        if (e.type == T::KeyDown) {
          event.vk = e.x;
          event.x = event.y = 0;
        }
        host->PushEvent(event);
      }
    }
    std::vector<std::string> taken, expected;
    auto text = [](UINT message, WPARAM wParam, LPARAM lParam) {
      return std::to_string(message) + " " + std::to_string(wParam) + " " +
             std::to_string(LOWORD(lParam)) + "," + std::to_string(HIWORD(lParam));
    };
    for (int frame = 0; frame < 12; ++frame) FrameDrain(w);
    for (const Seen &seen : g_Seen)
      if (seen.window == w && seen.message != WM_PAINT)
        taken.push_back(text(seen.message, seen.wParam, seen.lParam));
    for (const Seen &seen : c.taken)
      expected.push_back(text(seen.message, seen.wParam, seen.lParam));
    EXPECT_EQ(taken, expected);
    if (c.events.back().type == T::MouseDown) {
      host->PushEvent(Mouse(T::MouseUp, id, 1));
      for (int frame = 0; frame < 3; ++frame) FrameDrain(w);
    }
  }
}

// A press that reaches the host after a move to another place was taken, within the same
// drain, waits for the next one too; GetMessageA, finding nothing, takes it.
TEST(Windows, APressArrivingInTheDrainOfAMoveWaits) {
  HWND w = FreshEventWindow("late press");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const int id = WindowHostId(w);
  MSG msg;
  host->PushEvent(Mouse(vhost::EventType::MouseMove, id, 0, 30, 20));
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_MOUSEMOVE);
  host->PushEvent(Mouse(vhost::EventType::MouseDown, id, 1, 30, 20));
  EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_NOREMOVE)) << "the press comes later";
  EXPECT_EQ(GetMessageA(&msg, w, 0, 0), 1);
  EXPECT_EQ(msg.message, (UINT)WM_LBUTTONDOWN);
}

// The messages handed to the window since the last look, as text: moves and buttons with their
// place, keys with their key, posted messages with their number.
std::string Described(const Seen &s) {
  const std::string place = std::to_string(LOWORD(s.lParam)) + "," + std::to_string(HIWORD(s.lParam));
  switch (s.message) {
    case WM_MOUSEMOVE: return "move " + place;
    case WM_LBUTTONDOWN: return "left down " + place;
    case WM_LBUTTONUP: return "left up " + place;
    case WM_RBUTTONDOWN: return "right down " + place;
    case WM_RBUTTONUP: return "right up " + place;
    case WM_KEYDOWN: return "key down " + std::to_string(s.wParam);
    case WM_KEYUP: return "key up " + std::to_string(s.wParam);
    default: return "message " + std::to_string(s.message) + " " + std::to_string(s.wParam);
  }
}
std::vector<std::string> TakenSinceLastLook(HWND window) {
  std::vector<std::string> taken;
  for (const Seen &s : g_Seen)
    if (s.window == window && s.message != WM_PAINT) taken.push_back(Described(s));
  g_Seen.clear();
  return taken;
}

// A move the frame has looked at stays as it was: a move that reaches the host between the
// frame's peek and its GetMessageA queues behind it. After a press, the frame takes the move
// to the press's own place that it looked at (a mouse at rest reports its place), and sees the
// pointer leave in the next frame.
TEST(Windows, AMoveAFrameLookedAtStaysAsItWas) {
  using T = vhost::EventType;
  HWND w = FreshEventWindow("peeked move");
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const int id = WindowHostId(w);
  PointerToldAtRest(w);
  host->PushEvent(Mouse(T::MouseMove, id, 0, 11, 10));
  FrameDrain(w);
  FrameDrain(w);
  g_Seen.clear();
  host->PushEvent(Mouse(T::MouseDown, id, 1, 11, 10));
  host->PushEvent(Mouse(T::MouseMove, id, 0, 11, 10));
  std::vector<std::vector<std::string>> frames;
  FrameDrain(w, [&](int pass) {
    if (pass == 1) host->PushEvent(Mouse(T::MouseMove, id, 0, 12, 10));
  });
  frames.push_back(TakenSinceLastLook(w));
  host->PushEvent(Mouse(T::MouseUp, id, 1, 12, 10));
  for (int frame = 0; frame < 4; ++frame) {
    FrameDrain(w);
    frames.push_back(TakenSinceLastLook(w));
  }
  const std::vector<std::vector<std::string>> expected = {
      {"left down 11,10", "move 11,10"}, {"move 12,10"}, {"left up 12,10"}, {}, {}};
  EXPECT_EQ(frames, expected);
}

// ---- random input --------------------------------------------------------------------------

// A run of random input reported by the host (moves, most of them to a few nearby places or to
// where the pointer is; presses and releases of two buttons where the pointer is; two keys) and
// messages posted to the window, numbered. It knows what the program must be handed: every
// press, release and key once and in order, and the posted messages in order.
class RandomInput {
 public:
  RandomInput(HWND window, unsigned seed)
      : m_Window(window), m_Id(WindowHostId(window)), m_Random(seed),
        m_Left(20 + (int)(m_Random() % 40)) {}

  bool Done() const { return m_Left == 0; }
  unsigned Below(unsigned n) { return (unsigned)(m_Random() % n); }

  // One event of the run (a move when asked); at the run's end the buttons and keys still
  // down are let up.
  void Send(bool move = false) {
    if (m_Left == 0) return;
    if (--m_Left == 0) {
      for (int b = 1; b <= 2; ++b)
        if (m_Down[b]) Button(b);
      for (int k = 0; k < 2; ++k)
        if (m_KeyDown[k]) Key(k);
      return;
    }
    const unsigned kind = move ? 0 : Below(100);
    if (kind < 50) {
      if (Below(3) != 0) {
        m_X = 20 + (int)Below(4);
        m_Y = 10 + (int)Below(4);
      }
      vhost::HeadlessHost *host = vhost::CurrentHeadless();
      host->PushEvent(Mouse(vhost::EventType::MouseMove, m_Id, 0, m_X, m_Y));
    } else if (kind < 65) {
      Button(1 + (int)Below(2));
    } else if (kind < 85) {
      Key((int)Below(2));
    } else {
      EXPECT_TRUE(PostMessageA(m_Window, WM_USER + 1, m_Posts++, 0));
    }
  }

  const std::vector<std::string> &Input() const { return m_Input; }
  WPARAM Posts() const { return m_Posts; }
  POINT Pointer() const { return {m_X, m_Y}; }

 private:
  void Button(int b) {
    m_Down[b] = !m_Down[b];
    vhost::EventType type = m_Down[b] ? vhost::EventType::MouseDown : vhost::EventType::MouseUp;
    vhost::CurrentHeadless()->PushEvent(Mouse(type, m_Id, b, m_X, m_Y));
    m_Input.push_back(std::string(b == 1 ? "left" : "right") + (m_Down[b] ? " down " : " up ") +
                      std::to_string(m_X) + "," + std::to_string(m_Y));
  }
  void Key(int k) {
    const int vk = k == 0 ? VK_SPACE : VK_LEFT;
    m_KeyDown[k] = !m_KeyDown[k];
    vhost::Event e = Mouse(m_KeyDown[k] ? vhost::EventType::KeyDown : vhost::EventType::KeyUp,
                           m_Id, 0, 0, 0);
    e.vk = vk;
    vhost::CurrentHeadless()->PushEvent(e);
    m_Input.push_back(std::string(m_KeyDown[k] ? "key down " : "key up ") + std::to_string(vk));
  }

  HWND m_Window;
  int m_Id;
  std::mt19937 m_Random;
  int m_Left;
  int m_X = 5, m_Y = 5;  // where the pointer was told to be before the run
  bool m_Down[3] = {false, false, false};
  bool m_KeyDown[2] = {false, false};
  WPARAM m_Posts = 0;
  std::vector<std::string> m_Input;
};

// What the program was handed of a run, looked at frame by frame: the first fault, if any.
class HandedInput {
 public:
  explicit HandedInput(HWND window) : m_Window(window) {}

  // The messages handed since the last look, as one frame's (frameRules: a frame sees at most
  // one button message, none after a move elsewhere and no move elsewhere after one).
  void Look(const RandomInput &run, bool frameRules) {
    bool button = false, elsewhere = false;
    for (const Seen &s : g_Seen) {
      if (s.window != m_Window || !m_Fault.empty()) continue;
      const DWORD place = (DWORD)s.lParam;
      if (s.message == WM_MOUSEMOVE) {
        const bool away = place != m_Told;
        if (frameRules && away && button) m_Fault = "a move elsewhere after a button: ";
        elsewhere = elsewhere || away;
        m_Told = place;
      } else if (IsButton(s.message) || s.message == WM_KEYDOWN || s.message == WM_KEYUP) {
        if (IsButton(s.message)) {
          if (frameRules && (button || elsewhere))
            m_Fault = button ? "two buttons in a frame: " : "a button after a move elsewhere: ";
          if (place != m_Told) m_Fault = "a button not after a move to its place: ";
          button = true;
        }
        if (m_Input >= run.Input().size() || run.Input()[m_Input] != Described(s))
          m_Fault = "not the input expected next (" +
                    (m_Input < run.Input().size() ? run.Input()[m_Input] : "none") + "): ";
        ++m_Input;
      } else if (s.message == WM_USER + 1) {
        if (s.wParam != m_Posts) m_Fault = "not the posted message expected next: ";
        ++m_Posts;
      }
      if (!m_Fault.empty()) m_Fault += Described(s);
    }
    g_Seen.clear();
  }

  // Whether the run's inputs and posted messages were all handed, and the pointer's last place.
  bool AllHanded(const RandomInput &run) const {
    const POINT p = run.Pointer();
    return m_Input == run.Input().size() && m_Posts == run.Posts() &&
           m_Told == (DWORD)(p.y << 16 | p.x);
  }
  // The fault, or, for a run that is over, what was never handed.
  std::string Fault(const RandomInput &run) const {
    if (!m_Fault.empty()) return m_Fault;
    if (!AllHanded(run))
      return "handed " + std::to_string(m_Input) + " of " + std::to_string(run.Input().size()) +
             " inputs and " + std::to_string(m_Posts) + " of " + std::to_string(run.Posts()) +
             " posted messages; the pointer told at " + std::to_string(LOWORD(m_Told)) + "," +
             std::to_string(HIWORD(m_Told));
    return "";
  }

 private:
  static bool IsButton(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_RBUTTONDOWN || m == WM_RBUTTONUP;
  }
  HWND m_Window;
  DWORD m_Told = 5 << 16 | 5;
  size_t m_Input = 0;
  WPARAM m_Posts = 0;
  std::string m_Fault;
};

// Takes and dispatches with GetMessageA every message queued, up to a message posted behind
// them; afterEach, when given, runs after each message dispatched. False when it cannot post.
bool TakeAllQueued(HWND window, const std::function<void()> &afterEach = nullptr) {
  MSG msg;
  if (!PostMessageA(window, WM_USER + 2, 0, 0)) return false;
  while (GetMessageA(&msg, window, 0, 0) == 1 && msg.message != WM_USER + 2) {
    DispatchMessageA(&msg);
    if (afterEach) afterEach();
  }
  return true;
}

// Takes everything queued, then puts the pointer at rest at (5, 5).
void Settle(HWND window) {
  ASSERT_TRUE(TakeAllQueued(window));
  PointerToldAtRest(window);
}

enum class Reading { Game, PeekRemove, GetMessage };

// One run read one way: the game's frames (a peek then GetMessageA, six passes, with events
// arriving between a peek and its get, most of them moves, and between frames); frames of six
// PeekMessageA(PM_REMOVE) passes, with events between the passes; or GetMessageA, until a
// message posted after the events so far, with events between the gets. The first fault.
std::string ReadRun(HWND window, unsigned seed, Reading reading) {
  RandomInput run(window, seed);
  HandedInput handed(window);
  for (int frame = 0; frame < 400 && !(run.Done() && handed.AllHanded(run)); ++frame) {
    for (unsigned n = run.Below(4); n > 0; --n) run.Send();
    if (reading == Reading::Game) {
      FrameDrain(window, [&](int) {
        if (run.Below(2) == 0) run.Send(run.Below(4) != 0);
      });
    } else if (reading == Reading::PeekRemove) {
      for (int pass = 0; pass < 6; ++pass) {
        MSG msg;
        if (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (run.Below(3) == 0) run.Send(run.Below(2) != 0);
      }
    } else if (!TakeAllQueued(window, [&] {
                 if (run.Below(3) == 0) run.Send(run.Below(2) != 0);
               })) {
      return "cannot post";
    }
    handed.Look(run, reading != Reading::GetMessage);
  }
  std::string fault = handed.Fault(run);
  Settle(window);
  return fault;
}

// Random runs of moves, presses, releases, keys and posted messages, read the game's way, by
// PeekMessageA(PM_REMOVE) and by GetMessageA: every press, release and key is handed once and
// in order, each after a move to its own place, and every posted message in order; in a frame,
// no button comes after a move elsewhere and no move elsewhere after a button. The runs'
// seeds are fixed; VELMOR_RANDOM_INPUT_RUNS sets how many runs each reading gets.
TEST(Windows, RandomInputIsHandedOnceAndInOrder) {
  HWND w = FreshEventWindow("random input");
  const char *runsText = getenv("VELMOR_RANDOM_INPUT_RUNS");
  const unsigned runs = runsText && atoi(runsText) > 0 ? (unsigned)atoi(runsText) : 2000;
  const struct {
    const char *name;
    Reading reading;
  } readings[] = {{"the game's frames", Reading::Game},
                  {"PeekMessageA(PM_REMOVE)", Reading::PeekRemove},
                  {"GetMessageA", Reading::GetMessage}};
  PointerToldAtRest(w);
  for (const auto &r : readings) {
    SCOPED_TRACE(r.name);
    unsigned faulty = 0;
    for (unsigned seed = 1; seed <= runs; ++seed) {
      const std::string fault = ReadRun(w, seed, r.reading);
      if (fault.empty()) continue;
      if (++faulty <= 5) ADD_FAILURE() << "seed " << seed << ": " << fault;
    }
    EXPECT_EQ(faulty, 0u) << "of " << runs << " runs";
    printf("%s: %u runs, %u faulty\n", r.name, runs, faulty);
  }
}

}  // namespace
