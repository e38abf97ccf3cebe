// Lane following on the circuit: the base of the collision-response actions, which keeps what a
// collision descriptor hands to the sequence it launches; the lane choice of the computer cars;
// and the path-following action that drives a car along one lane of a path set (or, in tracking
// mode, only finds where a car driven by someone else is) and counts its laps and progress.
// Laps and progress are kept in the action itself; the race manager reads them from here.
#pragma once

#include <cstdint>

#include "rkAction.h"

class rkActor;
class rkPathSet;

class rkActionCollision : public rkAction {
 public:
  rkActionCollision(rkActionSequence *sequence, const char *name, int32_t counterInit,
                    int32_t counterEnd, int32_t step, int32_t mode);
  ~rkActionCollision() override;

  // Stores the other actor (not owned), the squared touching distance and the squared distance
  // at the collision; (NULL, 0, 0) clears them after each step of the sequence.
  void SetCollisionInfo(rkActor *other, float threshold, float distance) override;

  rkActor *m_OtherActor;    // not owned; NULL when there is no collision
  float m_CollisionValue;   // squared distance at which the two actors touch
  float m_CollisionFlag;    // squared distance between them at the collision
};

// True when (px, pz) lies on the non-negative side of the line from u to v.
bool SideOfLine(float px, float pz, float ux, float uz, float vx, float vz);

class rkActionRaceMan;

// Lane choice of a computer car: moves its path-following action to another lane, away from a
// slower car it touched ahead of it, or at random. Runs after the collisions (group 1).
class rkActionChoosePath : public rkActionCollision {
 public:
  rkActionChoosePath(rkActionSequence *sequence, rkActionRaceMan *raceManager);
  ~rkActionChoosePath() override;

  void Execute() override;

  uint32_t m_LaneWindow;            // lane distance (exclusive) at which a touch changes lane
  int32_t m_ShiftDown;              // 1: after a touch move to the lower lane, else the higher
  rkActionRaceMan *m_RaceManager;   // not owned
};

#define RKFOLLOW_TRACKING 16  // m_FollowMode: the car is driven by someone else

// Speed commands (launch parameter 1) and steering commands (launch parameter 2).
#define RKFOLLOW_SPEED_COAST 0
#define RKFOLLOW_SPEED_RACE 1
#define RKFOLLOW_SPEED_HALT 2
#define RKFOLLOW_SPEED_HALT2 3
#define RKFOLLOW_SPEED_KEEP 4
#define RKFOLLOW_SPEED_BRAKE 5
#define RKFOLLOW_STEER_LANE_DOWN 1
#define RKFOLLOW_STEER_LANE_UP 2

class rkActionFollowPath : public rkAction {
 public:
  // lane: a lane not below the set's lane count gives 0. referenceLength is not used; followMode
  // 2 is plain following; forward 1 runs towards increasing point indices. Takes one reference
  // on the path set (which may be NULL: the action then does nothing). The speed and steering
  // are the sequence's actor's.
  rkActionFollowPath(rkActionSequence *sequence, rkPathSet *pathSet, uint32_t lane,
                     float maxSpeed, float accel, float referenceLength, int32_t followMode,
                     int32_t forward, uint32_t startPoint, float maxWheel, float wheelStep,
                     float brake, const char *name);
  ~rkActionFollowPath() override;  // drops the reference on the path set

  void ReadLaunchParams() override;  // speed command := parameter 1, steering := parameter 2
  void Execute() override;           // one frame

  // Lane changes, clamped to the set's lanes; both return 1.
  int32_t LaneDown(uint32_t n);
  int32_t LaneUp(uint32_t n);
  // Restarts the counting (laps, points, progress) and interrupts the sequence; the race start
  // calls it.
  void Reset();

  void AdvancePoint();
  void TrackPosition(float x, float z);
  bool InSegmentBand(float x, float z, uint32_t b, uint32_t a, int32_t first);

  float m_PrevSteer;
  rkPathSet *m_PathSet;  // one reference held
  float *m_pSpeed;       // the actor's m_Speed; NULL without an actor
  float m_Brake;
  float m_WheelStep;
  float m_MaxWheel;
  float m_Wheel;
  float m_Accel;
  float m_MaxSpeed;
  int32_t m_SteerCommand;
  int32_t m_SpeedCommand;
  int32_t m_Moving;
  int32_t m_FollowMode;
  int32_t m_Forward;
  uint32_t m_Point;      // target point; in tracking mode the point ahead of the car
  uint32_t m_NextPoint;  // the point after it; in tracking mode the point behind the car
  int32_t m_Started;
  uint32_t m_Lane;
  int32_t m_Reversed;
  int32_t m_Laps;        // -1 before the start line is first crossed in tracking mode
  float m_Progress;      // laps x points per lane + point index - part of the segment to go
  float m_SegmentLength;

 private:
  void Point(uint32_t lane, uint32_t index, float &x, float &z) const;
  float Speed() const { return m_pSpeed != nullptr ? *m_pSpeed : 0.0f; }
  void SetSpeed(float v) {
    if (m_pSpeed != nullptr) *m_pSpeed = v;
  }
};
