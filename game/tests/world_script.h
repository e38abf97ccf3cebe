// Pieces of input scripts for the game played on the generated world under the launcher
// (world_run.h): the places of the cockpit and of its screens in design space (the pixels of a
// 640 x 480 display), clicks with either button, held keys, a train of clicks that pushes a
// screen's lines on, and the quit question answered.
//
//   WorldRun run;
//   script::Hold(run, "UP", 1000, 4000);
//   script::Quit(run, 4500);
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "world_run.h"

namespace script {

struct Place {
  int x, y;
};

// The cockpit's icons.
constexpr Place kCameraIcon{30, 30};
constexpr Place kMapIcon{100, 450};
constexpr Place kHelpIcon{485, 440};
constexpr Place kQuitIcon{566, 440};
constexpr Place kEyes{540, 350};
constexpr Place kWindscreen{240, 250};  // no zone while driving
// The yes/no question of a place's gate and of the quit icon.
constexpr Place kYes{240, 250};
constexpr Place kNo{380, 250};
// The circuit question: back to the car is also where the quit question's "Non" is, so that a
// click there answers either question by going on driving.
constexpr Place kBackToTheCar{380, 250};
constexpr Place kBackToTheMap{315, 130};
// The map's bar, the level choice's figures.
constexpr Place kMapLevel{314, 440};
constexpr Place kMapHelp{495, 440};
constexpr Place kMapQuit{600, 440};
constexpr Place kLevel[4] = {{0, 0}, {214, 290}, {306, 219}, {410, 300}};
// The help's door.
constexpr Place kHelpDoor{566, 440};

// The move, the press one clock step later and the release the step after, so that the
// release has come when the click's function waits for it (the stepped clock only moves when a
// frame is presented). `button` is "left" or "right".
inline void Click(WorldRun &run, int at, Place p, const std::string &button = "left") {
  const std::string where = " " + std::to_string(p.x) + " " + std::to_string(p.y);
  const std::string which = button == "left" ? "" : " " + button;
  run.m_Input.push_back(std::to_string(at) + " move" + where);
  run.m_Input.push_back(std::to_string(at + run.m_StepMs) + " down" + where + which);
  run.m_Input.push_back(std::to_string(at + 2 * run.m_StepMs) + " up" + where + which);
}

// A click every `every` ms from `from` until before `to`.
inline void ClickEvery(WorldRun &run, int from, int to, int every, Place p) {
  for (int t = from; t < to; t += every) Click(run, t, p);
}

// A key (UP, DOWN, LEFT, RIGHT, SPACE, ...) held from `from` to `to`.
inline void Hold(WorldRun &run, const std::string &key, int from, int to) {
  run.m_Input.push_back(std::to_string(from) + " keydown " + key);
  run.m_Input.push_back(std::to_string(to) + " keyup " + key);
}

// The cockpit's quit icon, then "Oui" on its question half a second later: the session ends as
// left by the player.
inline void Quit(WorldRun &run, int at) {
  Click(run, at, kQuitIcon);
  Click(run, at + 500, kYes);
}

// The host plays the input script in its order: the lines put in time order (lines of the
// same time keep theirs), once every piece has been added.
inline void Sort(WorldRun &run) {
  std::stable_sort(run.m_Input.begin(), run.m_Input.end(),
                   [](const std::string &a, const std::string &b) {
                     return std::atol(a.c_str()) < std::atol(b.c_str());
                   });
}

}  // namespace script
