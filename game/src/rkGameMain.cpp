// The program entry, the message pump, the main window and the launcher protocol.
#include "rkGameMain.h"

#include <string>

#include "rkGameManager.h"
#include "rkSoundMixer.h"

rkGameManager *g_pGame = nullptr;
HWND g_hMainWnd = nullptr;
HANDLE g_hMutex = nullptr;
HWND g_hLauncherWnd = nullptr;
int g_bStartSession = 0;
int g_bQuitRequest = 0;
int g_bWorldLoaded = 0;
int g_bWindowClosed = 0;
HCURSOR g_hSavedCursor = nullptr;

namespace {

const char kClassName[] = "VelMorWindowClass";
const char kIniFile[] = ".\\Velmor.ini";
const int kIconResource = 102;

int BreakSetting() { return (int)GetPrivateProfileIntA("General", "Break", 0, kIniFile); }

bool LauncherGone() { return !IsWindow(g_hLauncherWnd); }

// How often the wait between sessions looks whether the launcher window is still there.
const DWORD kLauncherCheckMs = 250;

// The wait between sessions: PumpMessages after the next message, or false (the program ends)
// when the launcher window goes while the game waits, since no message would ever come then.
bool WaitForLauncherMessage() {
  while (MsgWaitForMultipleObjects(0, nullptr, FALSE, kLauncherCheckMs, QS_ALLINPUT) ==
         WAIT_TIMEOUT)
    if (LauncherGone()) return false;
  return PumpMessages(0);
}

void FocusLauncher() {
  SetFocus(g_hLauncherWnd);
  SetForegroundWindow(g_hLauncherWnd);
}

// End of a session while the launcher is still there: the sounds stop and give up their
// buffers, and the launcher hears that the session is over, after the results the session
// could not save, which it then says.
void EndSessionForLauncher(rkGameManager *game) {
  game->m_EffectArmed = 0;
  game->m_EffectStart = timeGetTime();
  if (game->m_pSoundMixer != nullptr) game->m_pSoundMixer->Stop(game->m_EffectsID);
  game->StopAmbient();
  game->StopRadio();
  if (game->m_pSoundMixer != nullptr) game->m_pSoundMixer->ReleaseDirectX();
  if (game->m_bResultsUnsaved) SendToLauncher(KVL_DATA_RESULTSNOTSAVED, game->m_ResultsText);
  game->m_bResultsUnsaved = 0;
  PostMessageA(g_hLauncherWnd, WM_KVL_SESSIONENDED, 0, 0);
}

// One session, from the launcher's start message to the hidden window. false when the quit
// message was taken during it (the window was closed): the session then ends where it is,
// with nothing more for the launcher, and the program ends.
bool RunSession(rkGameManager *game) {
  if (!g_bWorldLoaded) {
    ShowWindow(g_hMainWnd, SW_SHOW);
    g_bWorldLoaded = 1;
    if (!game->LoadWorld("models\\*.ddd")) {
      // No session runs on a world without its scene or device (the reason is in [General]
      // LastError): the session ends at once, and the program with it.
      g_bStartSession = 0;
      if (!LauncherGone()) PostMessageA(g_hLauncherWnd, WM_KVL_SESSIONENDED, 0, 0);
      ShowWindow(g_hMainWnd, SW_HIDE);
      FocusLauncher();
      return false;
    }
    game->StartSession(1);
  }
  if (game->m_pSoundMixer != nullptr) game->m_pSoundMixer->RestoreDirectX();
  game->StartSession(0);
  ShowWindow(g_hMainWnd, SW_SHOW);
  g_bStartSession = 0;

  // A screen of the frame may be the one that took the quit message.
  while (PumpMessages(0)) {
    if (game->Tick() == 0 || g_bWindowClosed) break;
    if (LauncherGone() || g_bQuitRequest) break;
  }
  if (!g_bWindowClosed && !LauncherGone()) EndSessionForLauncher(game);
  ShowWindow(g_hMainWnd, SW_HIDE);
  FocusLauncher();
  return !g_bWindowClosed;
}

}  // namespace

void SendToLauncher(ULONG_PTR tag, const std::string &data) {
  if (g_hLauncherWnd == nullptr || !IsWindow(g_hLauncherWnd)) return;
  COPYDATASTRUCT copy = {};
  copy.dwData = tag;
  copy.cbData = (DWORD)data.size();
  copy.lpData = (PVOID)data.data();
  SendMessageA(g_hLauncherWnd, WM_COPYDATA, (WPARAM)g_hMainWnd, (LPARAM)&copy);
}

bool PumpMessages(int wait) {
  if (wait) WaitMessage();
  for (int pass = 0; pass < 6; ++pass) {
    MSG msg;
    if (!PeekMessageA(&msg, g_hMainWnd, 0, 0, PM_NOREMOVE)) continue;
    if (!GetMessageA(&msg, g_hMainWnd, 0, 0)) {
      g_bWindowClosed = 1;
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_PARENTDC | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = MainWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
  wc.hCursor = nullptr;
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  return RegisterClassA(&wc) != 0;
}

bool CreateMainWindow(HINSTANCE instance) {
  HDC screen = GetDC(nullptr);
  int screenWidth = GetDeviceCaps(screen, HORZRES);
  int screenHeight = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);

  int windowed = BreakSetting();
  g_hMainWnd = CreateWindowExA(0, kClassName, "", windowed ? WS_CAPTION | WS_SYSMENU : 0,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                               nullptr, instance, nullptr);
  if (g_hMainWnd == nullptr) return false;

  int width = (int)GetPrivateProfileIntA("General", "Width", 640, kIniFile);
  int height = (int)GetPrivateProfileIntA("General", "Height", 480, kIniFile);
  if (!windowed) {
    SetWindowLongA(g_hMainWnd, GWL_STYLE, GetWindowLongA(g_hMainWnd, GWL_STYLE) & ~WS_CAPTION);
    SetWindowPos(g_hMainWnd, nullptr, 0, 0, width, height, SWP_HIDEWINDOW);
  } else {
    SetWindowPos(g_hMainWnd, nullptr, (screenWidth - width) / 2, (screenHeight - height) / 2, width,
                 height, SWP_HIDEWINDOW);
  }
  return true;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  rkGameManager *game = g_pGame;
  switch (message) {
    case WM_DESTROY:
    case WM_QUIT: return 0;
    case WM_SETFOCUS:
      if (game != nullptr) game->RestoreDevice();
      break;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && game != nullptr) game->Horn();
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
      break;
    case WM_MOUSEMOVE:
      if (game != nullptr) {
        int x = (int)(lParam & 0xFFFF);
        int y = (int)((lParam >> 16) & 0xFFFF);
        if (!game->m_Windowed) {
          if (x > game->m_Width - 1) x = game->m_Width - 1;
          if (y > game->m_Height - 1) y = game->m_Height - 1;
        }
        game->m_MouseX = x;
        game->m_MouseY = y;
      }
      SetCursor(nullptr);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (game != nullptr)
        game->m_MouseButtons = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 0;
      return 0;
    case WM_KVL_STARTSESSION: g_bStartSession = 1; return 0;
    case WM_KVL_QUIT: g_bQuitRequest = 1; return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
            int /*showCommand*/) {
  if (instance == nullptr) return 0;

  g_hMutex = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  if (g_hMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) return -1;

  std::string kvl = rkReadProfileString("General", "IniDir", "..\\..\\", kIniFile);
  rkAppendBackslash(kvl);
  kvl += "KVL.INI";
  std::string title = rkReadProfileString("General", "WindowName", "Loader Windows", kvl, 256);

  g_hLauncherWnd = FindWindowA("KVLwindowClass", title.c_str());
  if (g_hLauncherWnd == nullptr) return 0;

  g_pGame = new rkGameManager("Dozurive Tiraso");
  if (!RegisterMainWindowClass(instance) || !CreateMainWindow(instance)) {
    delete g_pGame;
    g_pGame = nullptr;
    return -1;
  }
  if (BreakSetting()) g_pGame->m_Windowed = 1;
  g_hSavedCursor = SetCursor(nullptr);

  if (!g_pGame->Init3D(g_hMainWnd)) {
    DestroyWindow(g_hMainWnd);
    g_hMainWnd = nullptr;
    SetCursor(g_hSavedCursor);
    ReleaseMutex(g_hMutex);
    delete g_pGame;
    g_pGame = nullptr;
    return -1;
  }

  FocusLauncher();
  SendMessageA(g_hLauncherWnd, WM_KVL_GAMEWINDOW, 0, (LPARAM)g_hMainWnd);

  bool running = WaitForLauncherMessage();
  while (running) {
    if (g_bStartSession && !RunSession(g_pGame)) break;
    if (LauncherGone() || g_bQuitRequest) break;
    running = WaitForLauncherMessage();
  }

  delete g_pGame;
  g_pGame = nullptr;
  if (g_bWorldLoaded) QuonDeleteAllObjects();
  DestroyWindow(g_hMainWnd);
  g_hMainWnd = nullptr;
  SetCursor(g_hSavedCursor);
  ReleaseMutex(g_hMutex);
  return 0;
}
