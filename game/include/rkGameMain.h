// The program: entry, message pump, main window and the window protocol with the launcher.
// The game stays resident while its launcher runs and plays one session each time the launcher
// asks. Everything runs on the thread of WinMain; the launcher's messages only set flags.
#pragma once

#include <string>

#include "windows.h"

class rkActor;
class rkGameManager;

// The launcher's window messages.
#define WM_KVL_STARTSESSION (WM_USER + 666)  // launcher to game: start a session
#define WM_KVL_SESSIONENDED (WM_USER + 667)  // game to launcher, posted after each session
#define WM_KVL_GAMEWINDOW (WM_USER + 668)    // game to launcher, sent once: lParam = game window
#define WM_KVL_QUIT (WM_USER + 669)          // launcher to game: end the program
// What the game could not write where it belongs goes to the launcher instead, sent as
// WM_COPYDATA (wParam the game window) with one of these tags in dwData.
// The results of a session ended in the game: "[Dozurive]\n", then "KEY=VALUE\n" for each key
// in the order written; sent before that session's WM_KVL_SESSIONENDED.
#define KVL_DATA_RESULTSNOTSAVED 0x4B564C01
// The reason of a failure, as [General] LastError would have held it.
#define KVL_DATA_REASONNOTWRITTEN 0x4B564C02

extern rkGameManager *g_pGame;  // owned; the one game object
extern HWND g_hMainWnd;
extern HANDLE g_hMutex;  // "VelMorMutex"
extern HWND g_hLauncherWnd;
extern int g_bStartSession;  // set by WM_KVL_STARTSESSION, cleared once the session started
extern int g_bQuitRequest;   // set by WM_KVL_QUIT, never cleared
extern int g_bWorldLoaded;
extern int g_bWindowClosed;  // set when a pump took the quit message: the window was closed
extern HCURSOR g_hSavedCursor;  // the cursor of start-up, put back at exit
extern rkActor *g_pCarActor;    // the player's car actor, once the actors are built

// 0 on a normal exit, without an instance handle and without the launcher; -1 when another
// instance runs, when the window cannot be made and when 3D set-up fails.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
// With wait set, first waits for a message. Then six passes, each dispatching one message of
// the main window when there is one. false as soon as the quit message is taken, which also
// sets g_bWindowClosed.
bool PumpMessages(int wait);
bool RegisterMainWindowClass(HINSTANCE instance);
bool CreateMainWindow(HINSTANCE instance);
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends the launcher window, when the game knows it, the bytes of data as WM_COPYDATA with that
// tag; nothing otherwise.
void SendToLauncher(ULONG_PTR tag, const std::string &data);
