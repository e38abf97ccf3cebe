// The action base: counter, modes and the frame-time factor.
#include "rkAction.h"

#include <windows.h>

#include <cstdio>

#include "rkActionSequence.h"
#include "rkActor.h"

namespace {

// timeGetTime() counts milliseconds and has the Windows calling convention; this wrapper gives it
// the plain signature that rkActionClock needs.
uint32_t PlatformClock() { return timeGetTime(); }

rkActionClock g_ActionClock = PlatformClock;

const float kFramePeriodInverse = 0.015151516f;  // 1 / 66 ms
// Reached at 99 ms between two calls; a longer frame counts no more than that.
const float kMaxTimeFactor = 1.5f;

}  // namespace

// Null brings the platform clock back, so g_ActionClock is never null and is called without a
// check. The caller gets the clock it replaced and can restore it later.
rkActionClock rkSetActionClock(rkActionClock clock) {
  rkActionClock previous = g_ActionClock;
  g_ActionClock = clock != nullptr ? clock : PlatformClock;
  return previous;
}

uint32_t rkActionTime() { return g_ActionClock(); }

// ---------------------------------------------------------------------------------------------

rkAction::rkAction(rkActionSequence *sequence, const char *name, int32_t counterInit,
                   int32_t counterEnd, int32_t step, int32_t mode)
    : rkContainer(name),
      m_Sequence(sequence),
      m_Active(0),
      m_CounterInit(0),
      m_Mode(0),
      m_Step(0),
      m_CounterEnd(0),
      m_Counter(0),
      m_TimingState(RKACTION_TIMING_NONE),
      m_LastTime(0) {
  // The place in the sequence is the order of construction. An action without a sequence is
  // allowed and simply has no actor.
  if (m_Sequence != nullptr) {
    m_Sequence->AddAction(this);
    m_Sequence->m_Group = RKSEQ_GROUP_BEFORE;
  }
  // Runs after the fields are zeroed, because Error() prints the step and mode, which SetCounter()
  // stores only after its check.
  SetCounter(counterInit, counterEnd, step, mode);
}

rkAction::~rkAction() {}

void rkAction::Error(const char *message, int32_t style) {
  char text[2048];
  std::snprintf(text, sizeof text,
                "Type de Container : rkAction\nm_CounterInit, m_CounterEnd : %d, %d\n"
                "m_Counter : %d\nm_Step : %d\nm_Mode : 0x%X\n%s",
                m_CounterInit, m_CounterEnd, m_Counter, m_Step, static_cast<unsigned>(m_Mode),
                message != nullptr ? message : "");
  rkContainer::Error(text, style);
}

void rkAction::SetCollisionInfo(rkActor *, float, float) {}

void rkAction::ReadLaunchParams() {}

void rkAction::SetCounter(int32_t init, int32_t end, int32_t step, int32_t mode) {
  m_CounterInit = init;
  m_Counter = init;
  m_CounterEnd = end;
  // The bounds are reported but kept.
  if (end < init) Error("m_CounterEnd est inférieur à m_CounterInit", 0);
  m_Step = step;
  m_Mode = mode;
}

void rkAction::Execute() { Step(); }

int32_t rkAction::SetActive(int32_t flag) {
  int32_t previous = m_Active;
  m_Active = flag;
  return previous;
}

// Returns the counter from before the step. The end value is inclusive: from 0 to 1 by 1, the
// first call leaves 1 and the second reaches 2, which is past the end, so the action runs twice.
int32_t rkAction::Step() {
  if (!m_Active) return m_Counter;
  const int32_t before = m_Counter;
  m_Counter += m_Step;
  if (m_Counter > m_CounterEnd) {
    // Reset wins over loop when both bits are set, and it stops the action even without the modes
    // tested below.
    if (m_Mode & RKACTION_RESET) {
      StopAndReset();
    } else if (m_Mode & RKACTION_LOOP) {
      m_Counter = m_CounterInit;
    } else {
      m_Counter = m_CounterEnd;
    }
    if (m_Mode & (RKACTION_NORMAL | RKACTION_JUMPNEXT)) Stop();
  } else if (m_Mode & RKACTION_PINGPONG) {
    // Turning back steps away from the bound at once: from 0 to 3 by 1, a counter of 2 reaches 3,
    // the step becomes -1 and the counter is left at 2.
    if (m_Counter >= m_CounterEnd && m_Step > 0) {
      m_Step = -m_Step;
      m_Counter = m_CounterEnd + m_Step;
    } else if (m_Counter <= m_CounterInit && m_Step < 0) {
      m_Step = -m_Step;
      m_Counter = m_CounterInit + m_Step;
    }
  }
  return before;
}

// Scales movement to the real frame time: 33 ms since the last call gives 0.5, and 200 ms gives
// 3.03, cut to 1.5. The first call after a start only notes the time and returns 1. The unsigned
// difference stays right when the clock wraps past zero.
float rkAction::GetTimeFactor() {
  if (m_TimingState == RKACTION_TIMING_RUNNING) {
    const uint32_t now = rkActionTime();
    const float factor = static_cast<float>(now - m_LastTime) * kFramePeriodInverse;
    m_LastTime = now;
    return factor > kMaxTimeFactor ? kMaxTimeFactor : factor;
  }
  if (m_TimingState == RKACTION_TIMING_STARTED) {
    m_LastTime = rkActionTime();
    m_TimingState = RKACTION_TIMING_RUNNING;
  }
  return 1.0f;
}

rkActor *rkAction::GetActor() const {
  return m_Sequence != nullptr ? m_Sequence->m_Actor : nullptr;
}

rkActorManager *rkAction::GetActorManager() const {
  rkActor *actor = GetActor();
  return actor != nullptr ? actor->m_Manager : nullptr;
}

int32_t rkAction::SetCounterEnd(int32_t end) {
  int32_t previous = m_CounterEnd;
  m_CounterEnd = end;
  return previous;
}

// The value isn't checked against the bounds; one past the end is dealt with at the next active
// Step().
int32_t rkAction::SetCounterValue(int32_t value) {
  int32_t previous = m_Counter;
  m_Counter = value;
  return previous;
}

void rkAction::Stop() {
  m_Active = 0;
  // Going back to the started state makes the next GetTimeFactor() take a new time, so the pause
  // isn't counted as one long frame.
  if (m_TimingState == RKACTION_TIMING_RUNNING) m_TimingState = RKACTION_TIMING_STARTED;
}

void rkAction::StopAndReset() {
  Stop();
  m_Counter = m_CounterInit;
}
