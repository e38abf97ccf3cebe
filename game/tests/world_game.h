// The game in the test's process on the generated world in the current folder, as WinMain and
// the launcher's first session make it: the game object, its main window (windowed), the
// display set-up, the world loaded and the first session started. g_pGame holds it; the test
// deletes it, destroys g_hMainWnd and deletes every engine object.
#pragma once

#include <gtest/gtest.h>

#include "rkGameMain.h"
#include "rkGameManager.h"

inline rkGameManager &StartWorldGame() {
  g_pGame = new rkGameManager("Dozurive Tiraso");
  g_pGame->ReadModulesDesc();
  g_pGame->m_Windowed = 1;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  static bool registered = RegisterMainWindowClass(instance);
  EXPECT_TRUE(registered);
  EXPECT_TRUE(CreateMainWindow(instance));
  EXPECT_EQ(g_pGame->Init3D(g_hMainWnd), 1);
  ShowWindow(g_hMainWnd, SW_SHOW);
  EXPECT_EQ(g_pGame->LoadWorld("models\\*.ddd"), 1);
  g_pGame->StartSession(1);
  g_pGame->StartSession(0);
  return *g_pGame;
}
