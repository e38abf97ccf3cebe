// What the window tests share.
#include "window_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"

// Windows made by MakeWindow report to RecordingProc, which appends to one shared list that
// SawMessage searches; nothing here empties it, so a test clears it before the step it checks.
std::vector<Seen> g_Seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_Seen.push_back({window, message, wParam, lParam});
  // Returning here keeps WM_CLOSE from DefWindowProcA, which would destroy the window.
  if (message == WM_CLOSE) {
    PostQuitMessage(3);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool SawMessage(UINT message) {
  for (const Seen &s : g_Seen)
    if (s.message == message) return true;
  return false;
}

void UsePrivateRuntimeDirectory() {
  static bool done = false;
  if (done) return;
  std::string dir = fixtures::MakeTempDir("run");
  // A failure returns from this function only and leaves done false, so the next call tries again.
  ASSERT_FALSE(dir.empty());
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  done = true;
}

HWND MakeWindow(const char *cls, const char *title, DWORD style) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = cls;
  RegisterClassA(&wc);  // a second registration of the class fails, which is fine here
  // Creation messages are already in g_Seen when this returns.
  return CreateWindowExA(0, cls, title, style, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}
