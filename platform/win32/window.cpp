// Window classes, windows, the per-thread message queues, host events turned into messages, the
// keyboard state, focus and cursor.
#include <windows.h>

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/clock.h"
#include "host/host.h"
#include "win32/registry_internal.h"
#include "win32/window_internal.h"

static_assert(sizeof(void *) == 8, "window handles carry the process id in their high 32 bits");

namespace {

struct WindowClass {
  std::string name;
  WNDCLASSA wc;
};

struct Window {
  HWND handle;
  std::string className;
  std::string title;
  DWORD style;
  DWORD exStyle;
  int x, y, width, height;  // relative to the parent's client area (screen for top-level)
  HWND parent;
  WNDPROC proc;
  LONG_PTR userData;
  bool visible;
  bool enabled;
  bool paintPending;
  int hostWindow;  // 0: shown through an ancestor
  std::thread::id thread;
};

// Mouse button messages are handed out one per drain of the queue. A program's frame takes
// what is queued, then reads the buttons once; a press and its release taken by the same drain
// would leave it nothing to see (a quick click: a touchpad's tap sends both at once). So once a
// button message has been taken, the next one, and everything queued behind it (the order
// stays), waits for the next drain. The pointer's arrival gets a frame of its own in the same
// way: a button message behind a pointer move to another place taken in the drain waits for the
// next drain (a tap, a pen or scripted input move and press at once; the frame must see the
// pointer over a place before the press there), and so does a move to another place behind a
// button message taken in the drain (a drag: the frame sees the press where it was made).
// A move to the place the program was last told of holds nothing. A drain is over when the
// queue has been found empty kEmptyFindsPerDrain times since the last button message or move
// to another place was taken, or at once when the program waits for messages (GetMessageA
// finding nothing, WaitMessage, MsgWaitForMultipleObjects).
// A frame's loop looks a fixed few times: the game's six passes, the first taking the press,
// find the queue empty five times before the frame reads the buttons; a loop that pumps
// without presenting anything (waiting for the release) reaches the release at its sixth look.
constexpr unsigned kEmptyFindsPerDrain = 6;

// A queued message; a pointer move the host reported is marked, as later ones may take its
// place (see PostPointerMoveLocked), until the program has looked at it.
struct Queued : MSG {
  bool hostMove = false;
};

struct Queue {
  std::deque<Queued> messages;
  std::deque<RemoteMessage> sent;  // other processes' SendMessageA, for the window procedures
  bool quitPosted = false;
  int quitCode = 0;
  bool buttonTaken = false;  // a button message was taken in the current drain
  bool moveTaken = false;    // a move to another place was taken in the current drain
  unsigned emptyFinds = 0;   // the times the queue was found empty since the last of them
  // The last pointer move the thread's window procedures were handed (taken from the queue or
  // sent): the window and its lParam. None at first.
  HWND pointWindow = nullptr;
  LPARAM point = -1;
};

struct State {
  std::recursive_mutex lock;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::map<std::thread::id, Queue> queues;
  uint32_t nextCounter = 1;
  HWND focus = nullptr;
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  POINT mouse = {0, 0};
  DWORD mouseButtons = 0;  // MK_ flags
  uint8_t keyDown[256] = {0};
  uint8_t keyPressed[256] = {0};  // went down since the last GetAsyncKeyState of the key
};

const HCURSOR kArrowCursor = (HCURSOR)(uintptr_t)0x2001;
const HICON kIcon = (HICON)(uintptr_t)0x2002;
const HMODULE kProgramModule = (HMODULE)(uintptr_t)0x400000;

State &S() {
  static State *state = [] {
    State *s = new State();  // kept to the end: windows may be used from static destructors
    s->cursor = kArrowCursor;
    return s;
  }();
  return *state;
}

std::string Lower(const char *s) {
  std::string out(s ? s : "");
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return out;
}

Window *Find(HWND window) {
  State &s = S();
  auto it = s.windows.find(window);
  return it == s.windows.end() ? nullptr : it->second.get();
}

bool IsRemote(HWND window) {
  return window && WindowProcessId(window) != (long)getpid();
}

Queue &QueueOf(std::thread::id thread) { return S().queues[thread]; }

bool IsAncestor(HWND ancestor, HWND window) {
  for (Window *w = Find(window); w; w = Find(w->parent))
    if (w->handle == ancestor) return true;
  return false;
}

// A window has its own host window when it is not a child of another window.
bool WantsHostWindow(const Window &w) { return !(w.style & WS_CHILD) || !w.parent; }

void UpdateHostWindow(Window *w) {
  vhost::Host &host = vhost::Current();
  if (WantsHostWindow(*w) && !w->hostWindow) {
    vhost::WindowDesc desc = {w->title.c_str(), w->width, w->height, false};
    w->hostWindow = host.CreateWindow(desc);
    if (w->hostWindow) {
      host.MoveWindow(w->hostWindow, w->x, w->y, w->width, w->height);
      if (w->visible) host.ShowWindow(w->hostWindow, true);
    }
  } else if (!WantsHostWindow(*w) && w->hostWindow) {
    host.DestroyWindow(w->hostWindow);
    w->hostWindow = 0;
  }
}

void PostLocked(Window *w, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State &s = S();
  Queued msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = vhost::ClockNow();
  msg.pt = s.mouse;
  QueueOf(w ? w->thread : std::this_thread::get_id()).messages.push_back(msg);
}

WNDPROC ProcOf(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  return w ? w->proc : nullptr;
}

LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = ProcOf(window);
  return proc ? proc(window, message, wParam, lParam) : 0;
}

int GenericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

void SetKeyLocked(int vk, bool down) {
  State &s = S();
  if (vk <= 0 || vk > 255) return;
  if (down) {
    if (!s.keyDown[vk]) s.keyPressed[vk] = 1;  // auto-repeat of a held key is no new press
    s.keyDown[vk] = 1;
  } else {
    s.keyDown[vk] = 0;
  }
}

const DWORD kButtonFlags[4] = {0, MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
const int kButtonKeys[4] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
const UINT kButtonDown[4] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kButtonUp[4] = {0, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};

bool IsButtonMessage(UINT message) {
  for (int b = 1; b <= 3; ++b)
    if (message == kButtonDown[b] || message == kButtonUp[b]) return true;
  return false;
}

// Messages of the pointer and the keyboard, as the host reports them.
bool IsInputMessage(UINT message) {
  return message == WM_MOUSEMOVE || message == WM_KEYDOWN || message == WM_KEYUP ||
         IsButtonMessage(message);
}

// A pointer move the host reported. Moves never pile up: the queue holds at most one of them
// for a window between two other input messages, at the last place reported (a mouse reports
// up to a thousand moves a second; a program's frame takes a few messages). A press and a
// release keep the move before them, so the program still sees the pointer where each was made.
// A move the program has looked at without taking it stays as it was, and the next one queues
// behind it: what the program then takes is what it looked at.
void PostPointerMoveLocked(Window *w, HWND window, WPARAM wParam, LPARAM lParam) {
  std::deque<Queued> &messages = QueueOf(w->thread).messages;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (!IsInputMessage(it->message)) continue;
    if (!it->hostMove || it->hwnd != window) break;
    it->wParam = wParam;
    it->lParam = lParam;
    it->time = vhost::ClockNow();
    it->pt = S().mouse;
    return;
  }
  PostLocked(w, window, WM_MOUSEMOVE, wParam, lParam);
  messages.back().hostMove = true;
}

// Host events become queued messages of the window that owns the host window; the key and
// button state is kept for GetAsyncKeyState.
void HandleHostEventLocked(const vhost::Event &e) {
  State &s = S();
  HWND window = WindowFromHostId(e.window);
  Window *w = Find(window);
  LPARAM position = (LPARAM)(((DWORD)e.y & 0xFFFF) << 16 | ((DWORD)e.x & 0xFFFF));
  int button = e.button >= 1 && e.button <= 3 ? e.button : 0;
  switch (e.type) {
    case vhost::EventType::MouseMove:
      s.mouse.x = e.x;
      s.mouse.y = e.y;
      if (w) PostPointerMoveLocked(w, window, s.mouseButtons, position);
      break;
    case vhost::EventType::MouseDown:
    case vhost::EventType::MouseUp: {
      bool down = e.type == vhost::EventType::MouseDown;
      s.mouse.x = e.x;
      s.mouse.y = e.y;
      if (!button) break;
      SetKeyLocked(kButtonKeys[button], down);
      if (down)
        s.mouseButtons |= kButtonFlags[button];
      else
        s.mouseButtons &= ~kButtonFlags[button];
      if (w)
        PostLocked(w, window, down ? kButtonDown[button] : kButtonUp[button], s.mouseButtons,
                   position);
      break;
    }
    case vhost::EventType::KeyDown:
    case vhost::EventType::KeyUp: {
      bool down = e.type == vhost::EventType::KeyDown;
      int vk = e.vk & 255, generic = GenericKey(vk);
      bool wasDown = s.keyDown[generic] != 0;
      SetKeyLocked(vk, down);
      if (generic != vk) {
        SetKeyLocked(generic, down);
        // The generic key stays down while either side is.
        if (!down) {
          int left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
          if (s.keyDown[left] || s.keyDown[left + 1]) s.keyDown[generic] = 1;
        }
      }
      if (w) {
        LPARAM flags = down ? (wasDown ? 0x40000001 : 1) : (LPARAM)0xC0000001u;
        PostLocked(w, window, down ? WM_KEYDOWN : WM_KEYUP, (WPARAM)generic, flags);
      }
      break;
    }
    case vhost::EventType::Close:
      if (w) PostLocked(w, window, WM_CLOSE, 0, 0);
      break;
    case vhost::EventType::FocusGained:
      if (w && s.focus != window) {
        HWND old = s.focus;
        if (Find(old)) PostLocked(Find(old), old, WM_KILLFOCUS, (WPARAM)window, 0);
        s.focus = window;
        PostLocked(w, window, WM_SETFOCUS, (WPARAM)old, 0);
      }
      break;
    case vhost::EventType::FocusLost:
      // Keys released while another program has the focus are never reported.
      memset(s.keyDown, 0, sizeof(s.keyDown));
      s.mouseButtons = 0;
      if (w && (s.focus == window || IsAncestor(window, s.focus))) {
        HWND old = s.focus;
        s.focus = nullptr;
        PostLocked(Find(old), old, WM_KILLFOCUS, 0, 0);
      }
      break;
    case vhost::EventType::None: break;
  }
}

// Takes in the host's events and other processes' messages.
void PumpInputs() {
  State &s = S();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  vhost::Host &host = vhost::Current();
  vhost::Event e;
  while (host.PollEvent(&e)) HandleHostEventLocked(e);
  RemoteMessage m;
  while (RegistryReceive(&m)) {
    Window *w = Find(m.window);
    if (!w) continue;  // the window is gone
    if (m.sent)
      QueueOf(w->thread).sent.push_back(std::move(m));
    else
      PostLocked(w, m.window, m.message, m.wParam, m.lParam);
  }
}

// Other processes' SendMessageA calls reach the window procedures here, as on Windows inside
// the message functions.
void DispatchSentMessages() {
  for (;;) {
    RemoteMessage m;
    {
      std::lock_guard<std::recursive_mutex> guard(S().lock);
      Queue &q = QueueOf(std::this_thread::get_id());
      if (q.sent.empty()) return;
      m = std::move(q.sent.front());
      q.sent.pop_front();
    }
    if (m.message == WM_COPYDATA) {
      // The receiver's own structure and copy of the bytes, freed once the procedure returns.
      COPYDATASTRUCT data = {m.dwData, (DWORD)m.data.size(),
                             m.data.empty() ? nullptr : m.data.data()};
      CallProc(m.window, m.message, m.wParam, (LPARAM)&data);
    } else {
      CallProc(m.window, m.message, m.wParam, m.lParam);
    }
  }
}

bool Matches(const MSG &msg, HWND filter, UINT filterMin, UINT filterMax) {
  if (filterMin || filterMax)
    if (msg.message < filterMin || msg.message > filterMax) return false;
  if (!filter) return true;
  if (filter == (HWND)(intptr_t)-1) return msg.hwnd == nullptr;
  return msg.hwnd == filter || IsAncestor(filter, msg.hwnd);
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  return (!filterMin && !filterMax) || (message >= filterMin && message <= filterMax);
}

// Whether a pointer move goes to a place other than the one the window procedures were last
// told of.
bool MovesElsewhere(const Queue &q, HWND window, UINT message, LPARAM lParam) {
  return message == WM_MOUSEMOVE && (window != q.pointWindow || (LPARAM)(DWORD)lParam != q.point);
}

// The first message that waits for the next drain (see kEmptyFindsPerDrain): the queue's end
// when none does. The moves before it go to the place last told of, so each is compared with it.
std::deque<Queued>::iterator HeldFrom(Queue &q) {
  if (!q.buttonTaken && !q.moveTaken) return q.messages.end();
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it)
    if (IsButtonMessage(it->message) ||
        (q.buttonTaken && MovesElsewhere(q, it->hwnd, it->message, it->lParam)))
      return it;
  return q.messages.end();
}

// The current drain is over: what waited for the next one can be taken. True when something
// waited.
bool EndDrainLocked(Queue &q) {
  bool held = HeldFrom(q) != q.messages.end();
  q.buttonTaken = false;
  q.moveTaken = false;
  q.emptyFinds = 0;
  return held;
}

// A look that found nothing for the caller counts toward the end of the drain.
void FoundEmptyLocked(Queue &q) {
  if ((q.buttonTaken || q.moveTaken) && ++q.emptyFinds >= kEmptyFindsPerDrain) EndDrainLocked(q);
}

bool EndDrain() {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  return EndDrainLocked(QueueOf(std::this_thread::get_id()));
}

// A message is handed to a window procedure of the queue's thread: a button message or a move
// to another place holds back what HeldFrom says for the rest of the drain.
void HandedLocked(Queue &q, HWND window, UINT message, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) {
    if (!MovesElsewhere(q, window, message, lParam)) return;
    q.pointWindow = window;
    q.point = (LPARAM)(DWORD)lParam;
    q.moveTaken = true;
  } else if (IsButtonMessage(message)) {
    q.buttonTaken = true;
  } else {
    return;
  }
  q.emptyFinds = 0;
}

// The queue looks empty from a message that waits for the next drain on: nothing behind it,
// not even the quit message or a paint, is found before it.
bool PeekLocked(MSG *out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  State &s = S();
  Queue &q = QueueOf(std::this_thread::get_id());
  const auto held = HeldFrom(q);
  for (auto it = q.messages.begin(); it != held; ++it) {
    if (!Matches(*it, filter, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) {
      HandedLocked(q, it->hwnd, it->message, it->lParam);
      q.messages.erase(it);
    } else {
      it->hostMove = false;
    }
    return true;
  }
  if (held != q.messages.end()) {
    FoundEmptyLocked(q);
    return false;
  }
  if (q.quitPosted && InRange(WM_QUIT, filterMin, filterMax)) {
    memset(out, 0, sizeof(*out));
    out->message = WM_QUIT;
    out->wParam = (WPARAM)q.quitCode;
    out->time = vhost::ClockNow();
    out->pt = s.mouse;
    if (remove) q.quitPosted = false;
    return true;
  }
  if (InRange(WM_PAINT, filterMin, filterMax)) {
    for (auto &entry : s.windows) {
      Window &w = *entry.second;
      if (!w.paintPending || w.thread != std::this_thread::get_id()) continue;
      if (filter && w.handle != filter && !IsAncestor(filter, w.handle)) continue;
      memset(out, 0, sizeof(*out));
      out->hwnd = w.handle;
      out->message = WM_PAINT;
      out->time = vhost::ClockNow();
      if (remove) w.paintPending = false;
      return true;
    }
  }
  FoundEmptyLocked(q);
  return false;
}

bool QueueHasMessages() {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Queue &q = QueueOf(std::this_thread::get_id());
  if (!q.messages.empty() || q.quitPosted || !q.sent.empty()) return true;
  for (auto &entry : S().windows)
    if (entry.second->paintPending && entry.second->thread == std::this_thread::get_id())
      return true;
  return false;
}

// Sleeps until a datagram of another process arrives or a few milliseconds have passed: the
// host's events are polled, not waited on.
void WaitBriefly() {
  int fd = RegistrySocket();
  if (fd >= 0) {
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 5);
  } else {
    usleep(5000);
  }
}

// Blocks until a message is queued (host events and other processes' messages included), or
// until the real time limit has passed (negative: none); false when the time ran out. Its polls,
// spaced by real time, do not move the stepped clock.
bool WaitForMessages(long long limitMs = -1) {
  const auto start = std::chrono::steady_clock::now();
  vhost::ClockRealTimeWait realTime;
  EndDrain();  // whoever waits has taken all there was
  for (;;) {
    PumpInputs();
    DispatchSentMessages();
    if (QueueHasMessages()) return true;
    if (limitMs >= 0 && std::chrono::steady_clock::now() - start >=
                            std::chrono::milliseconds(limitMs))
      return false;
    WaitBriefly();
  }
}

void SendFocusChange(HWND old, HWND window) {
  if (old && Find(old)) CallProc(old, WM_KILLFOCUS, (WPARAM)window, 0);
  if (window) CallProc(window, WM_SETFOCUS, (WPARAM)old, 0);
}

void ApplyCursor() {
  State &s = S();
  vhost::Current().ShowCursor(s.cursor != nullptr && s.cursorCount >= 0);
}

}  // namespace

// ---- internal accessors --------------------------------------------------------------------

int WindowHostId(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  for (Window *w = Find(window); w; w = Find(w->parent))
    if (w->hostWindow) return w->hostWindow;
  return 0;
}

HWND WindowFromHostId(int hostWindow) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  if (!hostWindow) return nullptr;
  for (auto &entry : S().windows)
    if (entry.second->hostWindow == hostWindow) return entry.first;
  return nullptr;
}

bool WindowIsLocal(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  return Find(window) != nullptr;
}

// ---- classes -------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA *wndClass) {
  if (!wndClass || !wndClass->lpszClassName || !*wndClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State &s = S();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  std::string key = Lower(wndClass->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass &c = s.classes[key];
  c.name = wndClass->lpszClassName;
  c.wc = *wndClass;
  c.wc.lpszClassName = nullptr;
  c.wc.lpszMenuName = nullptr;
  return (ATOM)(0xC000 + s.classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  State &s = S();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  std::string key = Lower(className);
  for (auto &entry : s.windows)
    if (Lower(entry.second->className.c_str()) == key) return FALSE;
  if (!s.classes.erase(key)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

// ---- windows -------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE instance,
                     LPVOID param) {
  State &s = S();
  HWND handle;
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    auto cls = s.classes.find(Lower(className));
    if (cls == s.classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    if (parent && !Find(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    handle = (HWND)(((uintptr_t)(uint32_t)getpid() << 32) | s.nextCounter++);
    w->handle = handle;
    w->className = cls->second.name;
    w->title = windowName ? windowName : "";
    w->style = style;
    w->exStyle = exStyle;
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    w->x = x;
    w->y = y;
    w->width = width > 0 ? width : 0;
    w->height = height > 0 ? height : 0;
    w->parent = parent;
    w->proc = cls->second.wc.lpfnWndProc;
    w->userData = 0;
    w->visible = false;
    w->enabled = !(style & WS_DISABLED);
    w->paintPending = false;
    w->hostWindow = 0;
    w->thread = std::this_thread::get_id();
    Window *raw = w.get();
    s.windows[handle] = std::move(w);
    UpdateHostWindow(raw);
    if (!(style & WS_CHILD)) RegistryAdd(handle, raw->className.c_str(), raw->title.c_str());
  }
  CREATESTRUCTA create;
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = nullptr;
  create.hwndParent = parent;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  create.style = (LONG)style;
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  WNDPROC proc = ProcOf(handle);
  if ((proc && !proc(handle, WM_NCCREATE, 0, (LPARAM)&create)) ||
      CallProc(handle, WM_CREATE, 0, (LPARAM)&create) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND window) {
  State &s = S();
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!Find(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    for (auto &entry : s.windows)
      if (entry.second->parent == window && (entry.second->style & WS_CHILD))
        children.push_back(entry.first);
  }
  CallProc(window, WM_DESTROY, 0, 0);
  for (HWND child : children) DestroyWindow(child);
  CallProc(window, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  Window *w = Find(window);
  if (!w) return TRUE;  // destroyed from its own WM_DESTROY
  if (w->hostWindow) vhost::Current().DestroyWindow(w->hostWindow);
  if (!(w->style & WS_CHILD)) RegistryRemove(window);
  for (auto &entry : s.queues) {
    auto &m = entry.second.messages;
    for (auto it = m.begin(); it != m.end();) it = it->hwnd == window ? m.erase(it) : it + 1;
  }
  for (auto &entry : s.windows)
    if (entry.second->parent == window) entry.second->parent = nullptr;
  if (s.focus == window) s.focus = nullptr;
  s.windows.erase(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  if (IsRemote(window)) return RegistryAlive(window) ? TRUE : FALSE;
  return WindowIsLocal(window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  for (Window *w = Find(window); w; w = Find(w->parent)) {
    if (!w->visible) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return Find(window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND) { return FALSE; }

BOOL ShowWindow(HWND window, int command) {
  bool wasVisible, visible = command != SW_HIDE;
  bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE ||
                  command == SW_SHOWMAXIMIZED;
  HWND oldFocus = nullptr;
  bool focusLost = false, topLevel;
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Window *w = Find(window);
    if (!w) return FALSE;
    wasVisible = w->visible;
    w->visible = visible;
    if (visible) w->style |= WS_VISIBLE; else w->style &= ~(DWORD)WS_VISIBLE;
    if (w->hostWindow && wasVisible != visible) vhost::Current().ShowWindow(w->hostWindow, visible);
    topLevel = !(w->style & WS_CHILD);
    oldFocus = S().focus;
    if (!visible && (oldFocus == window || IsAncestor(window, oldFocus))) {
      S().focus = nullptr;
      focusLost = true;
    }
  }
  if (wasVisible != visible) CallProc(window, WM_SHOWWINDOW, visible ? 1 : 0, 0);
  if (focusLost) SendFocusChange(oldFocus, nullptr);
  if (visible && activate && topLevel && oldFocus != window && !IsAncestor(window, oldFocus))
    SetFocus(window);
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  bool paint;
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Window *w = Find(window);
    if (!w) return FALSE;
    paint = w->paintPending;
    w->paintPending = false;
  }
  if (paint) CallProc(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT *, BOOL) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (!w) return FALSE;
  w->paintPending = true;
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool was;
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Window *w = Find(window);
    if (!w) return FALSE;
    was = w->enabled;
    w->enabled = enable != FALSE;
    if (enable) w->style &= ~(DWORD)WS_DISABLED; else w->style |= WS_DISABLED;
  }
  if (was != (enable != FALSE)) CallProc(window, WM_ENABLE, enable ? 1 : 0, 0);
  return was ? FALSE : TRUE;  // nonzero when the window was disabled
}

BOOL IsWindowEnabled(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  bool moved = false, sized = false;
  int nx, ny, nw, nh;
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Window *w = Find(window);
    if (!w) return FALSE;
    nx = (flags & SWP_NOMOVE) ? w->x : x;
    ny = (flags & SWP_NOMOVE) ? w->y : y;
    nw = (flags & SWP_NOSIZE) ? w->width : (width > 0 ? width : 0);
    nh = (flags & SWP_NOSIZE) ? w->height : (height > 0 ? height : 0);
    moved = nx != w->x || ny != w->y;
    sized = nw != w->width || nh != w->height;
    w->x = nx;
    w->y = ny;
    w->width = nw;
    w->height = nh;
    if (w->hostWindow && (moved || sized)) vhost::Current().MoveWindow(w->hostWindow, nx, ny, nw, nh);
  }
  if (moved) CallProc(window, WM_MOVE, 0, (LPARAM)(((DWORD)ny & 0xFFFF) << 16 | ((DWORD)nx & 0xFFFF)));
  if (sized) CallProc(window, WM_SIZE, 0, (LPARAM)(((DWORD)nh & 0xFFFF) << 16 | ((DWORD)nw & 0xFFFF)));
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// The screen position of the window's client area.
bool ScreenOrigin(HWND window, POINT *origin) {
  Window *w = Find(window);
  if (!w) return false;
  origin->x = origin->y = 0;
  for (; w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
    origin->x += w->x;
    origin->y += w->y;
  }
  return true;
}
}  // namespace

BOOL GetWindowRect(HWND window, LPRECT rect) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  POINT origin;
  Window *w = Find(window);
  if (!w || !rect || !ScreenOrigin(window, &origin)) return FALSE;
  rect->left = origin.x;
  rect->top = origin.y;
  rect->right = origin.x + w->width;
  rect->bottom = origin.y + w->height;
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (!w || !rect) return FALSE;
  rect->left = rect->top = 0;
  rect->right = w->width;
  rect->bottom = w->height;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  POINT origin;
  if (!point || !ScreenOrigin(window, &origin)) return FALSE;
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  POINT origin;
  if (!point || !ScreenOrigin(window, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Window *w = Find(window);
    if (!w) return FALSE;
    w->title = text ? text : "";
    if (w->hostWindow) vhost::Current().SetWindowTitle(w->hostWindow, w->title.c_str());
    if (!(w->style & WS_CHILD)) RegistrySetTitle(window, w->title.c_str());
  }
  CallProc(window, WM_SETTEXT, 0, (LPARAM)text);
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (!text || size <= 0) return 0;
  text[0] = 0;
  if (!w) return 0;
  size_t n = w->title.size() < (size_t)size - 1 ? w->title.size() : (size_t)size - 1;
  memcpy(text, w->title.data(), n);
  text[n] = 0;
  return (int)n;
}

HWND SetParent(HWND window, HWND parent) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (!w || (parent && (!Find(parent) || IsAncestor(window, parent)))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = w->parent;
  w->parent = parent;
  UpdateHostWindow(w);
  return old;
}

HWND GetParent(HWND window) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  return w ? w->parent : nullptr;
}

HWND GetDesktopWindow() { return nullptr; }

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(window, index);
  switch (index) {
    case GWL_STYLE:
      w->style = (DWORD)value;
      UpdateHostWindow(w);
      break;
    case GWL_EXSTYLE: w->exStyle = (DWORD)value; break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_WNDPROC: w->proc = (WNDPROC)value; break;
    default: return 0;
  }
  return old;
}

LONG GetWindowLongA(HWND window, int index) { return (LONG)GetWindowLongPtrA(window, index); }
LONG SetWindowLongA(HWND window, int index, LONG value) {
  // A procedure does not fit in 32 bits: use SetWindowLongPtrA for GWLP_WNDPROC.
  if (index == GWLP_WNDPROC) return 0;
  return (LONG)SetWindowLongPtrA(window, index, (LONG_PTR)value);
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  return RegistryFind(className, windowName);
}

// ---- focus and cursor ----------------------------------------------------------------------

HWND SetFocus(HWND window) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    old = S().focus;
    if (window && !Find(window)) return old;  // another process's window, or none
    if (old == window) return old;
    S().focus = window;
  }
  SendFocusChange(old, window);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  return S().focus;
}

BOOL SetForegroundWindow(HWND window) { return IsWindow(window); }

HWND GetForegroundWindow() {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  HWND w = S().focus;
  while (Find(w) && (Find(w)->style & WS_CHILD) && Find(w)->parent) w = Find(w)->parent;
  return w;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  HCURSOR old = S().cursor;
  S().cursor = cursor;
  ApplyCursor();
  return old;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return kArrowCursor; }
HICON LoadIconA(HINSTANCE, LPCSTR) { return kIcon; }

int ShowCursor(BOOL show) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  S().cursorCount += show ? 1 : -1;
  ApplyCursor();
  return S().cursorCount;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  *point = S().mouse;
  return TRUE;
}

int GetSystemMetrics(int index) {
  int width = 0, height = 0, bits = 0;
  vhost::Current().DesktopSize(&width, &height, &bits);
  switch (index) {
    case SM_CXSCREEN: return width;
    case SM_CYSCREEN: return height;
    case SM_CXICON:
    case SM_CYICON: return 32;
    default: return 0;
  }
}

HMODULE GetModuleHandleA(LPCSTR name) { return name ? nullptr : kProgramModule; }

// ---- messages ------------------------------------------------------------------------------

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  PumpInputs();
  DispatchSentMessages();
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  return PeekLocked(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (window && window != (HWND)(intptr_t)-1 && !WindowIsLocal(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE))
      return msg->message == WM_QUIT ? 0 : 1;
    if (window && window != (HWND)(intptr_t)-1 && !WindowIsLocal(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // destroyed while we waited
      return -1;
    }
    // Finding nothing, GetMessageA would wait: the drain is over, and a message that waited
    // for the next one is taken now.
    if (EndDrain()) continue;
    WaitBriefly();
  }
}

BOOL WaitMessage() {
  WaitForMessages();
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL, DWORD milliseconds,
                                DWORD) {
  if (count != 0 || handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The wait follows the real clock; a stepped test clock stands still during it.
  return WaitForMessages(milliseconds == INFINITE ? -1 : (long long)milliseconds) ? WAIT_OBJECT_0
                                                                                   : WAIT_TIMEOUT;
}

BOOL TranslateMessage(const MSG *msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  int vk = (int)msg->wParam;
  char c = 0;
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  if (vk >= 'A' && vk <= 'Z') {
    bool shift = S().keyDown[VK_SHIFT] != 0;
    c = (char)(shift ? vk : vk - 'A' + 'a');
  } else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) {
    c = (char)vk;
  } else if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
    c = (char)vk;
  }
  if (!c) return FALSE;
  Window *w = Find(msg->hwnd);
  if (!w) return FALSE;
  PostLocked(w, msg->hwnd, WM_CHAR, (WPARAM)(unsigned char)c, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg || !msg->hwnd) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {  // its data lives only as long as a sent message's call
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (IsRemote(window)) {
    RemoteMessage m = {window, message, wParam, lParam, false, 0, {}};
    if (RegistrySend(m)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Window *w = Find(window);
  if (window && !w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PostLocked(w, window, message, wParam, lParam);
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsRemote(window)) {
    RemoteMessage m = {window, message, wParam, lParam, true, 0, {}};
    if (message == WM_COPYDATA) {
      // The bytes go in the datagram; the receiver gets a structure and a copy of its own.
      const COPYDATASTRUCT *data = (const COPYDATASTRUCT *)lParam;
      if (!data || data->cbData > kCopyDataLimit || (data->cbData && !data->lpData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      const unsigned char *bytes = (const unsigned char *)data->lpData;
      m.lParam = 0;
      m.dwData = data->dwData;
      if (data->cbData) m.data.assign(bytes, bytes + data->cbData);
    }
    if (!RegistrySend(m)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(S().lock);
    Window *w = Find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    HandedLocked(QueueOf(w->thread), window, message, lParam);  // a move sent tells a place too
  }
  return CallProc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  Queue &q = QueueOf(std::this_thread::get_id());
  q.quitPosted = true;
  q.quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      std::lock_guard<std::recursive_mutex> guard(S().lock);
      if (Window *w = Find(window)) w->paintPending = false;
      return 0;
    }
    default: return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// ---- keyboard ------------------------------------------------------------------------------

SHORT GetAsyncKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  PumpInputs();
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  State &s = S();
  SHORT result = (SHORT)((s.keyDown[vk] ? 0x8000 : 0) | (s.keyPressed[vk] ? 1 : 0));
  s.keyPressed[vk] = 0;
  return result;
}

SHORT GetKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  std::lock_guard<std::recursive_mutex> guard(S().lock);
  return (SHORT)(S().keyDown[vk] ? 0x8000 : 0);
}
