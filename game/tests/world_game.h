// The game in the test's process, as WinMain and the launcher's first session make it: the
// game object, its main window (windowed), the display set-up, and on the generated world in
// the current folder the world loaded and the first session started. g_pGame holds it; the test
// deletes it, destroys g_hMainWnd and deletes every engine object.
#pragma once

#include <gtest/gtest.h>

#include "rkGameMain.h"
#include "rkGameManager.h"

// The game object of the current folder's settings with its main window, windowed (else full
// screen, on the display configuration's driver) and shown, after the display set-up; false
// when one of them failed.
inline bool OpenGameWindow(bool windowed = true) {
  g_pGame = new rkGameManager("Dozurive Tiraso");
  g_pGame->m_Windowed = windowed ? 1 : 0;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  static bool registered = RegisterMainWindowClass(instance);
  if (!registered || !CreateMainWindow(instance)) return false;
  if (g_pGame->Init3D(g_hMainWnd) != 1) return false;
  ShowWindow(g_hMainWnd, SW_SHOW);
  return true;
}

inline rkGameManager &StartWorldGame(bool windowed = true) {
  EXPECT_TRUE(OpenGameWindow(windowed));
  g_pGame->ReadModulesDesc();
  EXPECT_EQ(g_pGame->LoadWorld("models\\*.ddd"), 1);
  g_pGame->StartSession(1);
  g_pGame->StartSession(0);
  return *g_pGame;
}
