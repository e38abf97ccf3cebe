// The bump: the collision response between two cars. It pushes the two apart along the line
// between them, shares the push by how fast each drives into the other, plays the crash sound
// when the player's car is involved, and above the crash speed stops or throws back both cars
// and, in a race, gives both racers a penalty. Runs after the collisions (group 1).
#pragma once

#include <cstdint>

#include "rkActionFollowPath.h"

class rkActionRaceMan;
class rkSoundMixer;

#define RKBUMP_NO_SOUND (-1000)

class rkActionBump : public rkActionCollision {
 public:
  // raceManager may be NULL (no speed caps from the lanes, no penalties). A null or empty name
  // gives "BUMP". With the manager's mixer, the crash sound is registered once under the name
  // of the sequence's actor.
  rkActionBump(rkActionSequence *sequence, float crashSpeed, int32_t bumpBack,
               rkActionRaceMan *raceManager, const char *name, float addedDistance);
  ~rkActionBump() override;

  void Execute() override;

  rkActionRaceMan *m_RaceManager;  // not owned; may be NULL
  float m_CrashSpeed;              // relative speed above which a bump is a crash
  float m_AddedDistance;           // extra push of the other car; not 0: pass-through check
  int32_t m_BumpBack;              // 1: a crash throws the cars back; 0: it stops them
  int32_t m_SoundID;               // the crash sound in the mixer, RKBUMP_NO_SOUND when none
  rkSoundMixer *m_Mixer;           // not owned; may be NULL
};
