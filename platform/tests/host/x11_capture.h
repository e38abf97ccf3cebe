// Reads a window's pixels back from the X server (kept apart: Xlib's macros clash with C++).
#pragma once

#include <cstdint>
#include <vector>

// The top-left width x height pixels (0x00RRGGBB) of the viewable window with that title;
// false while there is no such window or it is not yet shown.
bool CaptureXWindow(const char *title, int width, int height, std::vector<uint32_t> *pixels);

// Moves the pointer to (x, y) of that window's pixels; false when there is no such window.
bool MovePointerInXWindow(const char *title, int x, int y);
// Moves the pointer in one window often: the connection to the X server is kept and the window
// found once, so that a move costs one request and its reply. An Xlib connection is not shared
// between threads: one thread only uses a mover (the functions above open their own).
class XPointerMover {
 public:
  XPointerMover() = default;
  ~XPointerMover() { Close(); }
  XPointerMover(const XPointerMover &) = delete;
  XPointerMover &operator=(const XPointerMover &) = delete;

  // Connects and finds the window with that title; false when there is no such window.
  bool Open(const char *title);
  void Close();
  // Moves the pointer to (x, y) of the window's pixels; returns once the X server has done it.
  void MoveTo(int x, int y);

 private:
  void *m_Display = nullptr;  // the Display (Xlib's header stays out of the tests)
  unsigned long m_Window = 0;
};
// Sends a left-button press (press true) or release at (x, y) of the window's pixels (by its
// X identifier, or by title); false when there is no such window.
bool ButtonInXWindowAt(unsigned long window, int x, int y, bool press);
bool ButtonInXWindow(const char *title, int x, int y, bool press);
// Sends a left-button press and release at (x, y) of that window's pixels.
bool ClickInXWindow(const char *title, int x, int y);
