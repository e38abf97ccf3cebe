// A small stand-in for the game, for the launcher's tests: it follows the game's side of the
// launcher protocol and notes each step in "fake-game.log" of its working directory.
//   (no option)   finds the launcher, sends its window handle, and ends every session at once
//   --exit N      exits with N before anything else
//   --silent      finds the launcher but never sends its window handle (waits to be ended)
//   --closed      ends its first session and exits at once, as a game whose window was closed
//   --fail TEXT   like --closed, after writing TEXT as [General] LastError of its Velmor.ini
//   --unsaved     at each session end, first sends the launcher results it could not save:
//                 "[Dozurive]\nTemps=N000\nEtatVoiture=100\nLieu=N\nQuitteVolontaire=1\n"
//                 "Distance=     12.50\n" for session N
//   --sent TEXT   sends TEXT as a reason it could not write, then exits with 255
//   --end-code N  exits with N once asked to quit (default 0)
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const UINT kStartSession = WM_USER + 666;
const UINT kSessionEnded = WM_USER + 667;
const UINT kGameWindow = WM_USER + 668;
const UINT kQuit = WM_USER + 669;
// The tags of what the game could not write, sent as WM_COPYDATA.
const ULONG_PTR kResultsNotSaved = 0x4B564C01;
const ULONG_PTR kReasonNotWritten = 0x4B564C02;

HWND g_Launcher = nullptr;
bool g_Quit = false;
bool g_Closed = false;
const char *g_Failure = nullptr;
bool g_Unsaved = false;
int g_Sessions = 0;
HWND g_Window = nullptr;

void SendData(ULONG_PTR tag, const std::string &data) {
  COPYDATASTRUCT copy = {};
  copy.dwData = tag;
  copy.cbData = (DWORD)data.size();
  copy.lpData = (PVOID)data.data();
  SendMessageA(g_Launcher, WM_COPYDATA, (WPARAM)g_Window, (LPARAM)&copy);
}

void Log(const char *text) {
  if (FILE *f = fopen("fake-game.log", "a")) {
    fprintf(f, "%s\n", text);
    fclose(f);
  }
}

LRESULT GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStartSession) {
    char line[32];
    snprintf(line, sizeof(line), "session %d", ++g_Sessions);
    Log(line);
    if (g_Unsaved) {
      const std::string n = std::to_string(g_Sessions);
      SendData(kResultsNotSaved, "[Dozurive]\nTemps=" + n + "000\nEtatVoiture=100\nLieu=" + n +
                                     "\nQuitteVolontaire=1\nDistance=     12.50\n");
    }
    PostMessageA(g_Launcher, kSessionEnded, 0, 0);
    if (g_Failure) WritePrivateProfileStringA("General", "LastError", g_Failure, ".\\Velmor.ini");
    if (g_Closed || g_Failure) exit(0);
    return 0;
  }
  if (message == kQuit) {
    g_Quit = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char **argv) {
  bool silent = false;
  const char *sent = nullptr;
  int endCode = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--exit") == 0 && i + 1 < argc) return atoi(argv[i + 1]);
    if (strcmp(argv[i], "--silent") == 0) silent = true;
    if (strcmp(argv[i], "--closed") == 0) g_Closed = true;
    if (strcmp(argv[i], "--fail") == 0 && i + 1 < argc) g_Failure = argv[++i];
    if (strcmp(argv[i], "--unsaved") == 0) g_Unsaved = true;
    if (strcmp(argv[i], "--sent") == 0 && i + 1 < argc) sent = argv[++i];
    if (strcmp(argv[i], "--end-code") == 0 && i + 1 < argc) endCode = atoi(argv[++i]);
  }
  char line[64];
  snprintf(line, sizeof(line), "started %ld", (long)getpid());
  Log(line);

  char iniDir[260];
  GetPrivateProfileStringA("General", "IniDir", "..\\..\\", iniDir, sizeof(iniDir),
                           ".\\Velmor.ini");
  std::string kvl = iniDir;
  if (kvl.empty() || kvl.back() != '\\') kvl += '\\';
  kvl += "KVL.INI";
  char title[256];
  GetPrivateProfileStringA("General", "WindowName", "Loader Windows", title, sizeof(title),
                           kvl.c_str());
  g_Launcher = FindWindowA("KVLwindowClass", title);
  if (!g_Launcher) {
    Log("no launcher");
    return 0;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = GameProc;
  wc.lpszClassName = "VelMorWindowClass";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "VelMorWindowClass", "", 0, 0, 0, 64, 48, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) return -1;
  g_Window = window;
  if (sent) {
    SendData(kReasonNotWritten, sent);
    return 255;
  }
  if (!silent) SendMessageA(g_Launcher, kGameWindow, 0, (LPARAM)window);
  while (!g_Quit) {
    WaitMessage();
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (!IsWindow(g_Launcher)) {
      Log("launcher gone");
      break;
    }
  }
  if (g_Quit) Log("quit");
  DestroyWindow(window);
  return endCode;
}
