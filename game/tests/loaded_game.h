// What the in-process tests of the whole game start from: the game object in the main window
// with its display set up, the world of the working folder loaded and the first session
// started.
#pragma once

#include <gtest/gtest.h>

#include "rkGameMain.h"
#include "rkGameManager.h"

inline void LoadGameInMainWindow(rkGameManager &game) {
  game.m_Windowed = 1;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  static bool registered = RegisterMainWindowClass(instance);
  EXPECT_TRUE(registered);
  EXPECT_TRUE(CreateMainWindow(instance));
  EXPECT_EQ(game.Init3D(g_hMainWnd), 1);
  ShowWindow(g_hMainWnd, SW_SHOW);
  EXPECT_EQ(game.LoadWorld("models\\*.ddd"), 1);
  game.StartSession(1);
  game.StartSession(0);
}
