// Windows as the rest of the layer sees them. Internal to platform/: DirectDraw's clippers and
// presentation find the host window of a window here.
#pragma once

#include <windows.h>

// The host window that shows this window: its own for a top-level window, its top-level
// ancestor's for a child. 0 for a window of another process or an invalid handle.
int WindowHostId(HWND window);
// The window of this process that owns the host window, NULL when none.
HWND WindowFromHostId(int hostWindow);
// Whether the handle names a live window of this process.
bool WindowIsLocal(HWND window);
// The process id a window handle carries (handles are process id << 32 | counter).
inline long WindowProcessId(HWND window) { return (long)((uintptr_t)window >> 32); }
