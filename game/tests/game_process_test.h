// The base of the tests that run the game in their own process: a fresh folder (GameDirTest),
// no quit request, no closed window and no launcher window, the headless host's clock stepped
// kStep ms at each presented frame; afterwards the game object, its main window and every
// engine object go.
// The demo world comes into the folder with WriteWorld (mkworld, MKWORLD_PATH) or CopyWorld
// (the build's, VELMOR_WORLD_DIR), whichever the test program was given.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Quon.h"
#include "game_test_dir.h"
#include "host/clock.h"
#include "rkGameMain.h"
#include "rkGameManager.h"

constexpr uint32_t kStep = 10;  // ms of the stepped clock per presented frame

class GameProcessTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    g_bQuitRequest = g_bWindowClosed = 0;
    g_hLauncherWnd = nullptr;
    vhost::ClockSetStep(kStep, 100000);
  }
  void TearDown() override {
    delete g_pGame;
    g_pGame = nullptr;
    if (g_hMainWnd) DestroyWindow(g_hMainWnd);
    g_hMainWnd = nullptr;
    QuonDeleteAllObjects();
    g_bQuitRequest = g_bWindowClosed = 0;
    vhost::ClockSetStep(0, 0);
  }
#ifdef MKWORLD_PATH
  void WriteWorld() {
    std::string command = std::string(MKWORLD_PATH) + " " + m_Dir + " > /dev/null";
    ASSERT_EQ(system(command.c_str()), 0);
  }
#endif
#ifdef VELMOR_WORLD_DIR
  void CopyWorld() {
    std::string copy = "cp -r '" VELMOR_WORLD_DIR "/.' '" + m_Dir + "/'";
    ASSERT_EQ(system(copy.c_str()), 0) << "no generated world";
  }
#endif
};
