// The base of every action: the owning sequence, the active flag, a counter running from a start
// value to an end value by a step under a mode, and the frame-time measurement. The sequence
// holds the action by reference; the action's pointer back to it holds none.
#pragma once

#include <cstdint>

#include "rkContainer.h"

class rkActor;
class rkActorManager;
class rkActionSequence;

// Counter modes (bits of m_Mode), as scripts name them.
#define RKACTION_NORMAL 1         // stop at the end value; the sequence stays on the action
#define RKACTION_RESET 2          // stop and put the counter back to its start
#define RKACTION_LOOP 4           // start the counter again and go on
#define RKACTION_PINGPONG 8       // turn back at either end
#define RKACTION_JUMPNEXT 16      // stop; the sequence moves to its next action
#define RKACTION_JUMPNEXTRESET 18 // the default

// Timing states of GetTimeFactor.
#define RKACTION_TIMING_NONE 0
#define RKACTION_TIMING_STARTED 1
#define RKACTION_TIMING_RUNNING 2

// The millisecond clock of the actions: timeGetTime unless a test installs its own (NULL puts
// timeGetTime back). Returns the previous clock. Differences are unsigned 32-bit.
typedef uint32_t (*rkActionClock)();
rkActionClock rkSetActionClock(rkActionClock clock);
uint32_t rkActionTime();

class rkAction : public rkContainer {
 public:
  // Appends itself to the sequence (which takes the reference) and marks the sequence as a
  // before-collisions one (group 0). Inactive, counter at its start.
  rkAction(rkActionSequence *sequence, const char *name, int32_t counterInit, int32_t counterEnd,
           int32_t step, int32_t mode);
  ~rkAction() override;

  // Puts the counter values in front of the message.
  void Error(const char *message, int32_t style) override;
  // The other actor of a collision, the squared collision distance and the squared distance;
  // (NULL, 0, 0) clears them. The base keeps nothing.
  virtual void SetCollisionInfo(rkActor *other, float threshold, float distance);
  virtual void ReadLaunchParams();
  virtual void SetCounter(int32_t init, int32_t end, int32_t step, int32_t mode);
  virtual void Execute();                   // the base runs Step
  virtual int32_t SetActive(int32_t flag);  // returns the previous flag

  // Advances the counter by the mode rules; returns the value before the step. Does nothing on
  // an inactive action.
  int32_t Step();
  // Frame-time factor: elapsed ms / 66 since the last call, at most 1.5; 1.0 when not running.
  float GetTimeFactor();

  rkActionSequence *GetSequence() const { return m_Sequence; }
  rkActor *GetActor() const;                // NULL without a sequence
  rkActorManager *GetActorManager() const;  // NULL without an actor
  int32_t GetMode() const { return m_Mode; }
  int32_t GetCounterEnd() const { return m_CounterEnd; }
  int32_t SetCounterEnd(int32_t end);      // returns the previous end
  int32_t SetCounterValue(int32_t value);  // returns the previous value
  void ResetCounter() { m_Counter = m_CounterInit; }
  void Activate() { m_Active = 1; }
  void Stop();          // inactive; a running timing goes back to started
  void StopAndReset();  // the same, and the counter back to its start
  // A running timing goes back to started (time spent stopped is never counted).
  void RestartTiming() {
    if (m_TimingState != RKACTION_TIMING_NONE) m_TimingState = RKACTION_TIMING_STARTED;
  }

  rkActionSequence *m_Sequence;  // not a counted reference
  int32_t m_Active;
  int32_t m_CounterInit;
  int32_t m_Mode;
  int32_t m_Step;  // its sign flips in ping-pong mode
  int32_t m_CounterEnd;
  int32_t m_Counter;
  int32_t m_TimingState;
  uint32_t m_LastTime;  // rkActionTime at the last measurement
};
