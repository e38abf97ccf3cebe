// The zone functions of the cockpit and of the modal screens: the icon functions every icon
// zone shares, the cockpit's controls, and the three question screens. Each is an rkZone2DFunc
// made with the empty name ("ZONE2DFUNC", "ZONE2DTIMEOUTFUNC" for the timed one; the trigger
// table names its module function), held by the zones and managers that use it; all act on
// the one game object g_pGame and do nothing without it.
#pragma once

#include <cstdint>

#include "rkZone2D.h"

class rkGameManager;
class rkVmd;

// Sprite slots of the game's tables used by the cockpit, the questions and the race display.
enum {
  RKSPRITE_EVENT = 6,
  RKSPRITE_EYES = 7,
  RKSPRITE_MOUTH = 8,
  RKSPRITE_HELP = 9,
  RKSPRITE_DOOR = 10,
  RKSPRITE_CAMERA = 11,
  RKSPRITE_WHEEL = 12,
  RKSPRITE_YESNO = 13,
  RKSPRITE_CIRCUIT = 14,
  RKSPRITE_RACEMAP = 17,
  RKSPRITE_RANKING = 18,
  RKSPRITE_LAPS = 19,
  RKSPRITE_YESNOTEXT = 34,
};
// Bitmap slots of the race display's plain pictures.
enum {
  RKBITMAP_CIRCUIT = 20,
  RKBITMAP_PLAYERARROW = 21,
  RKBITMAP_OTHERARROW = 22,
  RKBITMAP_BADGES = 23,   // racers 0 to 3
  RKBITMAP_NUMBERS = 26,  // number n (1 to 6) is slot 26 + n
  RKBITMAP_SLASH = 33,
};
// Cursor kinds, indices of m_Cursors.
enum {
  RKCURSOR_HAND = 0,
  RKCURSOR_FINGER = 1,
  RKCURSOR_CLICK = 2,
};
// The first user words of an icon zone.
enum { RKICON_CLIP = 0, RKICON_SPRITE = 1, RKICON_STAMP = 2, RKICON_VOICE = 3 };

// Enter and leave function of icon zones: shows the first picture of the zone's clip.
class rkIconRewindFunc : public rkZone2DFunc {
 public:
  rkIconRewindFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

// Hover function of icon zones: the zone's clip one frame on, at most every 66 ms.
class rkIconAnimateFunc : public rkZone2DFunc {
 public:
  rkIconAnimateFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

// Right-button function of every manager of the game: silences the voice and the computer.
class rkStopVoiceFunc : public rkZone2DFunc {
 public:
  rkStopVoiceFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

// The camera icons: inside to outside and back.
class rkCameraFunc : public rkZone2DFunc {
 public:
  rkCameraFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

class rkHornFunc : public rkZone2DFunc {
 public:
  rkHornFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

class rkRadioFunc : public rkZone2DFunc {
 public:
  rkRadioFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

// Idle function of the eyes: one of the eye clips after a random pause. Zone word 1 is the
// first clip slot, word 2 the icon slot, word 3 the number of clips.
class rkEyesFunc : public rkZone2DFunc {
 public:
  rkEyesFunc();
  int32_t Execute(rkZone2D *zone, void *data) override;

  int32_t m_Playing;    // 1 while a clip runs
  uint32_t m_LastTime;  // ms of the last step, or of the end of the last clip
  uint32_t m_Delay;     // ms of rest before the next clip
  rkVmd *m_Vmd;         // the clip that runs (a table entry, not owned)
};

// The computer's idle line after 45 s without a click while the car stands.
class rkIdleTalkFunc : public rkZone2DTimeoutFunc {
 public:
  rkIdleTalkFunc() : rkZone2DTimeoutFunc("", 45000) {}
  int32_t Execute(rkZone2D *zone, void *data) override;
  int32_t IsDone() override;  // 1 while a computer line plays: the manager skips it
};

// The three questions. rkModuleFunc is run by the trigger rows of the place gates with the
// cockpit's quit zone and the row's data words: word 0 the module 1..8, word 1 the cockpit
// manager. The two others are the left-click functions of the quit zones.
class rkModuleFunc : public rkZone2DFunc {
 public:
  explicit rkModuleFunc(const char *name = "") : rkZone2DFunc(name) {}
  int32_t Execute(rkZone2D *quitZone, void *data) override;
};

class rkQuitFunc : public rkZone2DFunc {
 public:
  rkQuitFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *quitZone, void *data) override;
};

class rkCircuitFunc : public rkZone2DFunc {
 public:
  rkCircuitFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *quitZone, void *data) override;
};

// The help zone of the yes/no questions: says the help line, the question stays open.
class rkYesNoHelpFunc : public rkZone2DFunc {
 public:
  rkYesNoHelpFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

// The state a screen keeps from its entry steps to its exit steps.
struct rkScreenEntry {
  int32_t m_PausedFuel = 0;  // the entry paused petrol consumption
};

// One icon zone of a screen, or a plain zone without clip (clip -1).
struct rkIconZoneDesc {
  const char *m_Name;
  int32_t m_X0, m_Y0, m_X1, m_Y1;
  int32_t m_Result;
  int32_t m_Exit;  // ends the manager's update on a left click
  int32_t m_Clip, m_Sprite;
};
