// game-bench's start cases: the game's start on a copy of the world, from the game object's
// creation to the first session's first frame (settings, display set-up, world loading, the
// session's state), once on the world as written (start) and once with its view-zone file and
// the shared state file each grown to 50 MB by damage after their own lines (start-bigini).
// Prints
//   case=start start_ms=<n>
//   case=start-bigini start_ms=<n> ini_mb=50 target_ms=3000
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game_bench.h"
#include "rkGameMain.h"
#include "rkGameManager.h"

namespace {

const size_t kDamagedSize = 50u << 20;

// Appends lines of damage up to the size: bytes of every kind but the line end, with section
// headers, keys, comments and NULs among them.
bool Damage(const std::string &file) {
  FILE *f = fopen(file.c_str(), "ab");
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

int RunStartCase(const std::string &folder, bool bigIni) {
  const char *name = bigIni ? "start-bigini" : "start";
  if (bigIni && !(Damage(folder + "/ViewZonx.ini") && Damage(folder + "/shared/VELMOR.PHO"))) {
    printf("case=%s failed to damage the files\n", name);
    return 1;
  }
  WritePrivateProfileStringA("Config", "Models", "0", ".\\ini\\VELMOR.C3D");  // ViewZonx.ini
  auto start = std::chrono::steady_clock::now();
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
  if (bigIni) printf(" ini_mb=%u target_ms=3000", (unsigned)(kDamagedSize >> 20));
  printf("\n");
  fflush(stdout);
  return 0;
}
