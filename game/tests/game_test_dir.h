// Every game test runs in a fresh directory of its own: the game reads ".\Velmor.ini" and
// writes [General] LastError there. Windows and the mutex live in a runtime directory inside it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir = fixtures::MakeTempDir("game");
    ASSERT_FALSE(m_Dir.empty());
    ASSERT_EQ(mkdir((m_Dir + "/run").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", (m_Dir + "/run").c_str(), 1);
    ASSERT_EQ(chdir(m_Dir.c_str()), 0);
  }

  std::string m_Dir;
};
