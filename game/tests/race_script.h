// Building blocks of input scripts for races played headless on the generated world (see
// world_run.h): the drive from the circuit's entry to its gate and the answer "Oui", the
// ready click of the race start, the accelerator and the steering through the stadium's turns,
// and the podium's door and its question. Times are milliseconds of the stepped clock; the
// blocks append their events and RaceScript::Lines gives them in time order, as the headless
// host delivers the lines of a script in file order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "s8b_writer.h"
#include "windows.h"
#include "world_run.h"

namespace race_script {

// Design-space points of the screens (the game at 640 x 480 draws them where they are).
struct Point {
  int x, y;
};
const Point kYes = {240, 250};        // "Oui" of a yes/no question
const Point kNo = {380, 250};         // "Non"
const Point kQuitButton = {566, 440}; // the cockpit's door
const Point kPodiumDoor = {590, 440}; // "Barico Quitter" of the podium's icon bar
const Point kWindscreen = {320, 200}; // a click on no zone: the race start's ready click
const Point kBackToTheMap = {315, 130};  // "Retour Carte" of the circuit's question

// The session starts at the circuit's entry, in the yellow car, before the gate. For a run
// prepared with WorldRun::Prepare.
inline void StartAtTheCircuit(WorldRun &run) {
  run.SetState("CouleurVoiture", "1");
  run.SetState("Lieu", "7");
}

// Only the character's voice is heard: every other channel's volume is 0, and the sounds that
// play outside the channels, the crowd in the stands (a sound of the circuit's script), the
// opponents' engines and the knock of cars that touch, are a second of silence.
inline bool OnlyTheVoice(WorldRun &run) {
  S8BDesc silence;
  silence.data.assign(22050 * 2, 0);
  for (const char *sound : {"Foule.S8B", "RaceLoop.s8b", "choc.s8b"})
    if (!S8BWriteFile(run.m_Dir + "/Sounds/" + sound, silence)) return false;
  const std::string file = run.m_Dir + "/Data/Volumes.ini";
  bool ok = WritePrivateProfileStringA("General", "Tiraso", "1.0", file.c_str()) != 0;
  for (const char *key : {"Moteur", "Klaxon", "Radio", "Campagne", "MondeFantome", "Circuit",
                          "EvtSons"})
    ok = WritePrivateProfileStringA("General", key, "0", file.c_str()) != 0 && ok;
  return ok;
}

class RaceScript {
 public:
  explicit RaceScript(int stepMs = 10) : m_Step(stepMs) {}

  void Add(int at, const std::string &event) { m_Events.push_back({at, event}); }
  // Input script lines ("TIME EVENT ARGS") at their times.
  void Add(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
      size_t space = line.find(' ');
      Add(std::stoi(line.substr(0, space)), line.substr(space + 1));
    }
  }
  void Click(int at, Point p) { Add(ClickInput(at, p.x, p.y, m_Step)); }
  // A key held from `from` to `to`.
  void Hold(const std::string &key, int from, int to) {
    Add(from, "keydown " + key);
    Add(to, "keyup " + key);
  }
  // From the circuit's entry up to its gate, which asks whether to enter, and "Oui" there;
  // the time of the answer.
  int EnterTheCircuit(int at) {
    Hold("UP", at, at + 3000);
    Click(at + 4500, kYes);
    return at + 4500;
  }
  // The race start after "Oui" (the camera flight with its lines, then the cockpit lines), or
  // after the podium's "Oui" (the cockpit lines only): the ready click once the lines are over;
  // its time.
  int ReadyClick(int answer, bool flight) {
    int ready = answer + (flight ? 19000 : 4000);
    Click(ready, kWindscreen);
    return ready;
  }
  // The first race of the session from the circuit's entry: the gate, "Oui", the flight and
  // the lines, the ready click; its time.
  int FirstRaceStart(int at) { return ReadyClick(EnterTheCircuit(at), true); }
  // The accelerator pressed while the last red light is on (the fourth countdown clip, which
  // begins about 4.2 s after the ready click) and held to `until`: the flying start.
  void FlyingStart(int ready, int until) { Hold("UP", ready + 4700, until); }
  // Two laps of the stadium from the flying start: the left arrow through the first turn from
  // the inside of the grid straight, then through the first half of each other turn, entered
  // along the outer barrier that turns the car out of the turn before.
  void TwoFastLaps(int ready) {
    Hold("LEFT", ready + 9400, ready + 13500);
    for (int turn = 0; turn < 3; ++turn)
      Hold("LEFT", ready + 21500 + 18900 * turn, ready + 23500 + 18900 * turn);
  }
  // The cockpit's door, then "Oui": the session ends as quit by the player.
  void Leave(int at) { Add(QuitInput(at, 1, m_Step)); }

  std::vector<std::string> Lines() const {
    std::vector<Event> sorted = m_Events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Event &a, const Event &b) { return a.at < b.at; });
    std::vector<std::string> lines;
    for (const Event &e : sorted) lines.push_back(std::to_string(e.at) + " " + e.text);
    return lines;
  }

 private:
  struct Event {
    int at;
    std::string text;
  };
  int m_Step;
  std::vector<Event> m_Events;
};

}  // namespace race_script
