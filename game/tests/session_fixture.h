// The generated world loaded in the test's process with a window and a device and its first
// session started, with the stepped clock; frames played with an input script; the shared
// state file's keys read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_process_test.h"
#include "host/clock.h"
#include "host/headless.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "world_game.h"


inline std::vector<std::string> Names(rkList *list) {
  std::vector<std::string> names;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next)
    names.push_back(node->m_Object->m_Name != nullptr ? node->m_Object->m_Name : "");
  return names;
}

// Keys of one section of a profile file, in file order.
inline std::vector<std::pair<std::string, std::string>> Section(const std::string &path,
                                                                const std::string &name) {
  std::vector<std::pair<std::string, std::string>> keys;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return keys;
  char line[512];
  bool inside = false;
  while (fgets(line, sizeof line, f) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty() && text[0] == '[') {
      inside = text == "[" + name + "]";
      continue;
    }
    size_t equal = text.find('=');
    if (inside && equal != std::string::npos)
      keys.emplace_back(text.substr(0, equal), text.substr(equal + 1));
  }
  fclose(f);
  return keys;
}

class SessionTest : public GameProcessTest {
 protected:
  void SetUp() override {
    GameProcessTest::SetUp();
    WriteWorld();
    m_State = m_Dir + "/shared/VELMOR.PHO";
  }

  // The game object alone, reading the generated world's settings (no window, no device).
  rkGameManager &MakeGame() {
    g_pGame = new rkGameManager("Dozurive Tiraso");
    g_pGame->ReadModulesDesc();
    return *g_pGame;
  }
  // The game with its window and device, the world loaded and the first session started.
  rkGameManager &LoadGame(const std::vector<std::pair<std::string, std::string>> &general = {}) {
    for (const auto &key : general)
      WritePrivateProfileStringA("General", key.first.c_str(), key.second.c_str(),
                                 ".\\Velmor.ini");
    return StartWorldGame();
  }
  void SetDev(const std::string &key, const std::string &value) {
    WritePrivateProfileStringA("DEV", key.c_str(), value.c_str(), m_State.c_str());
  }
  std::string Result(const std::string &key) {
    char value[64];
    GetPrivateProfileStringA("Dozurive", key.c_str(), "(none)", value, sizeof value,
                             m_State.c_str());
    return value;
  }
  // Frames of the session, with the input script's events from the next frame on.
  void Play(rkGameManager &game, int frames, const std::vector<std::string> &events = {}) {
    std::string text;
    uint32_t t = timeGetTime();
    for (const std::string &event : events) text += std::to_string(t + kStep) + " " + event + "\n";
    if (!events.empty()) vhost::CurrentHeadless()->SetInputScript(text);
    for (int i = 0; i < frames; ++i) {
      PumpMessages(0);
      ASSERT_EQ(game.Tick(), 1);
    }
  }

  std::string m_State;
};
