// The window of the small tool programs (play-vmd, scene-view, engine-demo): a captioned
// top-level window that Escape or closing ends. Header-only; the programs include it through
// the include folder tools/common.
#pragma once

#include "windows.h"

namespace tool_window {

inline LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Registers the class, creates the window with that client size and shows it; NULL on failure.
inline HWND Open(const char *className, const char *title, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, className, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0,
                                width, height, nullptr, nullptr, nullptr, nullptr);
  if (window != nullptr) ShowWindow(window, SW_SHOW);
  return window;
}

// Dispatches the waiting messages; false once the quit message has come.
inline bool Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

}  // namespace tool_window
