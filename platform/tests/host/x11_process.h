// What a window manager and the player do to another process's window on the X server: find
// it, send it the close request, move the pointer over it, press its buttons and keys (kept
// apart: Xlib's macros clash with C++).
#pragma once

#include <sys/types.h>

// The viewable window that process `pid` made (its _NET_WM_PID), 0 when there is
// none; its size in *width and *height when found.
unsigned long XWindowOfProcess(pid_t pid, int *width = nullptr, int *height = nullptr);

// Whether a connection to the display opens.
bool DisplayOpens();

// Whether a window manager runs on the display (it announces itself on the root window).
bool WindowManagerRuns();

// Sends the window the window manager's close request (a WM_PROTOCOLS client message with
// WM_DELETE_WINDOW), as a click on its close box does; false when the window is not there.
bool CloseXWindow(unsigned long window);

// Moves the pointer to (x, y) of the window's pixels; false when the window is not there. (The
// buttons: ButtonInXWindowAt, x11_capture.h.)
bool MovePointerInXWindowAt(unsigned long window, int x, int y);

// Presses (press true) or releases the key of the X key symbol name ("Up", "space") in the
// window; false when the window or the key is not there.
bool KeyInXWindow(unsigned long window, const char *key, bool press);

// Gives the keyboard focus to the window, as a window manager does when it shows or raises
// it; 0 takes it away from every window (another program has it).
bool FocusXWindow(unsigned long window);

// The window's pixels (0x00RRGGBB, top row first) and its size; false when it is not shown.
#include <cstdint>
#include <vector>
bool CaptureXWindowPixels(unsigned long window, int *width, int *height,
                          std::vector<uint32_t> *pixels);
