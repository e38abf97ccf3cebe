// Pieces of input scripts for the game played on the generated world under the launcher
// (world_run.h): the places of the cockpit and of its screens in design space (the pixels of a
// 640 x 480 display), clicks with either button, held keys, a train of clicks that pushes a
// screen's lines on, the quit question answered, and the pieces of a race on the circuit (its
// gate, the race start's ready click, a flying start, two fast laps, the podium's door). Times
// are milliseconds of the stepped clock.
//
//   WorldRun run;
//   script::Hold(run, "UP", 1000, 4000);
//   script::Quit(run, 4500);
//   script::Sort(run);
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "s8b_writer.h"
#include "windows.h"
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
constexpr Place kWindscreen{320, 200};  // no zone: the race start's ready click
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
// "Barico Quitter" of the podium's icon bar.
constexpr Place kPodiumDoor{590, 440};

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

// --- races on the circuit

// The session starts at the circuit's entry, in the yellow car, before the gate. For a run
// prepared with WorldRun::Prepare.
inline void StartAtTheCircuit(WorldRun &run) {
  run.SetState("CouleurVoiture", "1");
  run.SetState("Lieu", "7");
}

// A sound file of the play folder ("Sounds/Foule.S8B") replaced by a second of silence.
inline bool Silent(WorldRun &run, const std::string &file) {
  S8BDesc silence;
  silence.data.assign(22050 * 2, 0);
  return S8BWriteFile(run.m_Dir + "/" + file, silence);
}

// Only the character's voice is heard: every other channel's volume is 0, and the sounds that
// play outside the channels, the crowd in the stands (a sound of the circuit's script), the
// opponents' engines and the knock of cars that touch, are a second of silence.
inline bool OnlyTheVoice(WorldRun &run) {
  for (const char *sound : {"Sounds/Foule.S8B", "Sounds/RaceLoop.s8b", "Sounds/choc.s8b"})
    if (!Silent(run, sound)) return false;
  const std::string file = run.m_Dir + "/Data/Volumes.ini";
  bool ok = WritePrivateProfileStringA("General", "Tiraso", "1.0", file.c_str()) != 0;
  for (const char *key : {"Moteur", "Klaxon", "Radio", "Campagne", "MondeFantome", "Circuit",
                          "EvtSons"})
    ok = WritePrivateProfileStringA("General", key, "0", file.c_str()) != 0 && ok;
  return ok;
}

// From the circuit's entry up to its gate, which asks whether to enter, and "Oui" there;
// the time of the answer.
inline int EnterTheCircuit(WorldRun &run, int at) {
  Hold(run, "UP", at, at + 3000);
  Click(run, at + 4500, kYes);
  return at + 4500;
}

// The race start after "Oui" (the camera flight with its lines, then the cockpit lines), or
// after the podium's "Oui" (the cockpit lines only): the ready click once the lines are over;
// its time.
inline int ReadyClick(WorldRun &run, int answer, bool flight) {
  const int ready = answer + (flight ? 19000 : 4000);
  Click(run, ready, kWindscreen);
  return ready;
}

// The first race of the session from the circuit's entry: the gate, "Oui", the flight and
// the lines, the ready click; its time.
inline int FirstRaceStart(WorldRun &run, int at) {
  return ReadyClick(run, EnterTheCircuit(run, at), true);
}

// The accelerator pressed while the last red light is on (the fourth countdown clip, which
// begins about 4.2 s after the ready click) and held to `until`: the flying start.
inline void FlyingStart(WorldRun &run, int ready, int until) {
  Hold(run, "UP", ready + 4700, until);
}

// Two laps of the stadium from the flying start: the left arrow through the first turn from
// the inside of the grid straight, then through the first half of each other turn, entered
// along the outer barrier that turns the car out of the turn before.
inline void TwoFastLaps(WorldRun &run, int ready) {
  Hold(run, "LEFT", ready + 9400, ready + 13500);
  for (int turn = 0; turn < 3; ++turn)
    Hold(run, "LEFT", ready + 21500 + 18900 * turn, ready + 23500 + 18900 * turn);
}

// The podium's door at `at`, "Oui" to its question 1.5 s later, and a click every 1.5 s from
// then on that pushes the race start's lines on and gives the ready click: the next race runs
// 12 s after the door.
inline void RaceAgain(WorldRun &run, int at) {
  Click(run, at, kPodiumDoor);
  Click(run, at + 1500, kYes);
  ClickEvery(run, at + 3000, at + 10500, 1500, kYes);
}

}  // namespace script
