// Motion and visibility of an actor: a straight move to a point (timed or stepped, looking
// where it goes), hops of falling height, and moving the actor between the manager's active
// and passive lists with its object shown or hidden. The script reader fills the members.
#pragma once

#include <cstdint>

#include "rkAction.h"

// Makes the actor active and shows it.
class rkActionActivate : public rkAction {
 public:
  explicit rkActionActivate(rkActionSequence *sequence, const char *name = nullptr);
  void Execute() override;
};

// Makes the actor passive and shows or hides it.
class rkActionPassivate : public rkAction {
 public:
  rkActionPassivate(rkActionSequence *sequence, int32_t show, const char *name = nullptr);
  void Execute() override;

  int32_t m_Show;  // 1 show, 0 hide
};

// Hop k climbs 0.3 per run while its height budget m_BaseHeight / k lasts (0.15 spent per run);
// the ground-following action brings the actor down and marks it on the ground.
class rkActionBounce : public rkAction {
 public:
  // Counters 0, 2, 1 and JumpNextReset; one hop of budget 1.0 until the reader sets more.
  explicit rkActionBounce(rkActionSequence *sequence, const char *name = nullptr);
  void Execute() override;
  // A launch param1 p > 0 gives p hops, the first of budget m_Grade x p.
  void ReadLaunchParams() override;

  int32_t m_BounceCount;  // current hop, from 1
  float m_Height;         // budget left for the current hop
  float m_Grade;          // height per unit of the launch parameter
  int32_t m_MaxBounces;
  float m_BaseHeight;     // budget of the first hop
};

// m_GotoFlags bits.
#define RKGOTO_ABSOLUTE 1  // from the fixed m_Start
#define RKGOTO_RELATIVE 2  // from where the actor stands
#define RKGOTO_TIMED 4     // in m_Delay ms
#define RKGOTO_STEPPED 8   // m_Step3D per run (not scaled by the frame time)

// Three phases: start pending (the next run takes the start point), not started (the next run
// puts the actor on it and starts the clock), running. Finishing puts the actor on m_End; in
// PingPong mode the next runs go back, with JumpNext the sequence moves on.
class rkActionGoto : public rkAction {
 public:
  // mode is the script's counter mode; the name defaults by the absolute bit.
  rkActionGoto(rkActionSequence *sequence, int32_t gotoFlags, int32_t mode,
               const char *name = nullptr);
  void Execute() override;
  int32_t SetActive(int32_t flag) override;  // 0 also sends the move back to start pending
  virtual void Begin();

  int32_t m_StartPending;
  int32_t m_GotoFlags;
  float m_Remaining;       // stepped: distance left at the last run
  float m_TotalDistance;   // set when the move starts
  uint32_t m_StartTime;    // 0 while not started; timed: rkActionTime at the start; stepped: 1
  uint32_t m_Delay;        // timed: ms
  float m_Step3D;          // stepped: distance per run
  float m_Start[3];        // world coordinates
  float m_End[3];

 private:
  void Finish();
};
