// What the window tests share: a window class that records what its procedure was handed, and
// a runtime directory of the test's own.
#pragma once

#include <windows.h>

#include <vector>

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// What RecordingProc was handed, in order.
extern std::vector<Seen> g_Seen;

// Records each message in g_Seen; WM_CLOSE posts the quit message with code 3.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool SawMessage(UINT message);

// Each test runs in its own process (one CTest test per case), with its own runtime directory.
void UsePrivateRuntimeDirectory();

// A top-level window of class cls (registered with RecordingProc when it is new) and that title.
HWND MakeWindow(const char *cls, const char *title, DWORD style = WS_CAPTION | WS_SYSMENU);
