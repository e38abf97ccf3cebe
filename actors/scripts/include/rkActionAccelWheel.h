// The player's car in the open world: turns the drive keys (the sequence's launch parameters,
// refreshed by STIM_DRIVEKEYS every frame) into a speed and a turning rate, and moves and turns
// the car's moveable in its own frame every frame. Owned by its sequence; the actor, its
// moveable and the camera actor are not owned.
#pragma once

#include <cstdint>

#include "rkAction.h"

class rkActor;

// Speed commands (launch parameter 1).
#define RKDRIVE_SPEED_NONE 0
#define RKDRIVE_SPEED_ACCEL 1
#define RKDRIVE_SPEED_BRAKE 2
#define RKDRIVE_SPEED_BRAKE_CTRL 3
#define RKDRIVE_SPEED_ACCEL_NOMOVE 4  // accelerates like 1; the car is not moved that frame

// Steering commands (launch parameter 2) and steering states.
#define RKDRIVE_STEER_NONE 0
#define RKDRIVE_STEER_FIRST 1   // left key: positive turning rate
#define RKDRIVE_STEER_SECOND 2  // right key: negative turning rate

class rkActionAccelWheel : public rkAction {
 public:
  // The six car handling values come from the builder (the game's "Data\\Reglages.ini"
  // [General] VoitureUtil, or an SMA script's AccelWheel keys), in this order. Speeds are scene
  // units per frame-time unit (66 ms), turning rates radians per frame-time unit. A null or
  // empty name gives "ACCEL&WHEEL". The action drives the sequence's actor as it is now.
  rkActionAccelWheel(rkActionSequence *sequence, const char *name, float maxWheel,
                     float incWheel, float maxSpeed, float incSpeed, float decMotor,
                     float decBrake);
  ~rkActionAccelWheel() override;

  // Speed command := launch parameter 1 (4 is taken as 1 and skips the next move), steering
  // command := launch parameter 2.
  void ReadLaunchParams() override;
  // One frame; never advances the counter. Without an actor it only reads the commands.
  void Execute() override;

  rkActor *m_Actor;          // not owned; NULL when the sequence had no actor
  int32_t m_SteerCommand;    // RKDRIVE_STEER_...
  int32_t m_SteerState;      // 0 idle, 1 or 2 turning that way
  float m_IncWheel;
  float m_WheelSnap;         // IncWheel / 4
  float m_WheelBoost;        // halved (times the frame factor) every frame of a held turn
  float m_DecWheel;          // 2 x IncWheel
  float m_MaxWheel;
  float m_Wheel;             // current turning rate; positive for the first direction
  int32_t m_SkipMove;        // 1: the next Execute does not translate the car
  int32_t m_SpeedCommand;    // RKDRIVE_SPEED_...
  float m_IncSpeed;
  float m_DecBrake;
  float m_DecMotor;
  float m_DecMotorReverse;   // 2 x DecMotor
  float m_MaxSpeed;
  float *m_pSpeed;           // the actor's m_Speed; NULL without an actor
};
