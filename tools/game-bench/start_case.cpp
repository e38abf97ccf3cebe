// game-bench's start cases: the game's start on a copy of the world, from the game object's
// creation to the first session's first frame (settings, display set-up, world loading, the
// session's state), once on the world as written (start), once with its view-zone file and
// the shared state file each grown to 50 MB by damage after their own lines (start-bigini),
// and once under the launcher's start-up (start-launcher): the launcher's preparation of the
// shared folder first, on the grown view-zone file and a shared state file of 50 MB of damage
// that lost its [DEV] lines, so that the launcher writes every one of its keys. Prints
//   case=start start_ms=<n>
//   case=start-bigini start_ms=<n> ini_mb=50 target_ms=3000
//   case=start-launcher start_ms=<n> launcher_ms=<n> ini_mb=50 target_ms=1000
// (start_ms the whole start, launcher_ms its launcher's part).
#include <windows.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game_bench.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "shared_state.h"

namespace {

const size_t kDamagedSize = 50u << 20;

// Appends lines of damage up to the size: bytes of every kind but the line end, with section
// headers, keys, comments and NULs among them.
bool Damage(const std::string &file, const char *mode = "ab") {
  FILE *f = fopen(file.c_str(), mode);
  if (f == nullptr) return false;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  static const char kPieces[][8] = {"[", "]", "=", ";", " ", "\t", "\r", "Zone", "Hide", "\"", "x"};
  std::string text = "\r\n";
  while (text.size() < kDamagedSize) {
    int length = 1 + (int)(next() % 100);
    for (int i = 0; i < length; ++i) {
      uint32_t r = next();
      if (r % 4 == 0)
        text += kPieces[r / 4 % 11];
      else if (char c = (char)(r >> 3); c != '\n')
        text += c;
    }
    text += next() % 3 == 0 ? "\n" : "\r\n";
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int RunStartCase(const std::string &folder, StartCase kind) {
  const char *name = kind == StartCase::kPlain    ? "start"
                     : kind == StartCase::kBigIni ? "start-bigini"
                                                  : "start-launcher";
  bool damaged = kind == StartCase::kBigIni
                     ? Damage(folder + "/ViewZonx.ini") && Damage(folder + "/shared/VELMOR.PHO")
                 : kind == StartCase::kLauncher
                     ? Damage(folder + "/ViewZonx.ini") && Damage(folder + "/shared/VELMOR.PHO", "wb")
                     : true;
  if (!damaged) {
    printf("case=%s failed to damage the files\n", name);
    return 1;
  }
  WritePrivateProfileStringA("Config", "Models", "0", ".\\ini\\VELMOR.C3D");  // ViewZonx.ini
  // The launcher meets the damaged files as a previous run left them, not just written.
  if (kind == StartCase::kLauncher) usleep(200000);
  auto start = std::chrono::steady_clock::now();
  double launcherMs = 0;
  if (kind == StartCase::kLauncher) {
    if (!PrepareSharedDirectory(folder + "/shared")) {
      printf("case=%s the launcher could not prepare the shared folder\n", name);
      return 1;
    }
    launcherMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  g_pGame = new rkGameManager("Dozurive Tiraso");
  g_pGame->m_Windowed = 1;
  if (!RegisterMainWindowClass(instance) || !CreateMainWindow(instance) ||
      !g_pGame->Init3D(g_hMainWnd)) {
    printf("case=%s the display set-up failed\n", name);
    return 1;
  }
  ShowWindow(g_hMainWnd, SW_SHOW);
  g_pGame->ReadModulesDesc();
  if (!g_pGame->LoadWorld("models\\*.ddd")) {
    printf("case=%s the world did not load\n", name);
    return 1;
  }
  g_pGame->StartSession(1);
  g_pGame->StartSession(0);
  PumpMessages(0);
  g_pGame->Tick();
  auto elapsed = std::chrono::steady_clock::now() - start;
  double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  printf("case=%s start_ms=%.0f", name, ms);
  if (kind == StartCase::kBigIni) printf(" ini_mb=%u target_ms=3000", (unsigned)(kDamagedSize >> 20));
  if (kind == StartCase::kLauncher)
    printf(" launcher_ms=%.0f ini_mb=%u target_ms=1000", launcherMs, (unsigned)(kDamagedSize >> 20));
  printf("\n");
  fflush(stdout);
  return 0;
}
