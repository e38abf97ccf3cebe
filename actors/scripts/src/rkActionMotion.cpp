// Motion and visibility actions.
#include "rkActionMotion.h"

#include <cmath>

#include "QnMoveable.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"

namespace {

// A run that climbs 0.3 spends only 0.15 of the budget, so the actor rises about twice the stored
// height. A height of 1.0 lasts seven runs, the seventh being cut off at zero, and lifts the actor
// by about 2.1.
const float kBounceRise = 0.3f;   // climb per run
const float kBounceSpend = 0.15f;  // budget spent per run

// Folds the two null cases, no actor and an actor without a body, into one result, so the actions
// below need only a single test.
QnMoveable *MoveableOf(rkAction *action) {
  rkActor *actor = action->GetActor();
  return actor != nullptr ? actor->m_Moveable : nullptr;
}

}  // namespace

rkActionActivate::rkActionActivate(rkActionSequence *sequence, const char *name)
    : rkAction(sequence, name != nullptr ? name : "ACTIVATE", 0, 1, 1, RKACTION_JUMPNEXTRESET) {}

void rkActionActivate::Execute() {
  rkActor *actor = GetActor();
  rkActorManager *manager = GetActorManager();
  if (manager != nullptr) manager->ActivateActor(actor);
  if (QnMoveable *moveable = MoveableOf(this)) moveable->Show();
  rkAction::Execute();
}

rkActionPassivate::rkActionPassivate(rkActionSequence *sequence, int32_t show, const char *name)
    : rkAction(sequence, name != nullptr ? name : "PASSIVATE", 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_Show(show) {}

void rkActionPassivate::Execute() {
  rkActor *actor = GetActor();
  rkActorManager *manager = GetActorManager();
  if (manager != nullptr) manager->PassivateActor(actor);
  if (QnMoveable *moveable = MoveableOf(this)) {
    // Visibility is separate from passivation: a nonzero m_Show leaves the passivated actor on
    // screen.
    if (m_Show == 0) {
      moveable->Hide();
    } else {
      moveable->Show();
    }
  }
  rkAction::Execute();
}

// ---------------------------------------------------------------------------------------------

rkActionBounce::rkActionBounce(rkActionSequence *sequence, const char *name)
    : rkAction(sequence, name != nullptr ? name : "BOUNCE", 0, 2, 1, RKACTION_JUMPNEXTRESET),
      m_BounceCount(1),
      m_Height(1.0f),
      m_Grade(1.0f),
      m_MaxBounces(1),
      m_BaseHeight(1.0f) {}

// One launch parameter sets both the height and the number of bounces: with a grade of 1.0, a
// parameter of 3 gives a base height of 3 and three bounces. A parameter of 0 keeps the values of
// the constructor or of an earlier launch.
void rkActionBounce::ReadLaunchParams() {
  const uint32_t p =
      m_Sequence != nullptr ? static_cast<uint32_t>(m_Sequence->m_LaunchParam1) : 0u;
  if (p > 0) {
    m_BaseHeight = m_Grade * static_cast<float>(p);
    m_MaxBounces = static_cast<int32_t>(p);
  }
  m_Height = m_BaseHeight;
  m_BounceCount = 1;
}

void rkActionBounce::Execute() {
  // Counter 0 marks the first run. Setting it to 1 keeps later runs from refilling the height and
  // restarting the bounce count.
  if (m_Counter == 0) {
    ReadLaunchParams();
    m_Counter = 1;
  }
  rkActor *actor = GetActor();
  const bool onGround = actor != nullptr && actor->m_OnGround > 0;
  if (m_Height > 0.0f) {
    QnMoveable *moveable = MoveableOf(this);
    if (moveable != nullptr) moveable->Translate(0.0f, kBounceRise, 0.0f, moveable);
    m_Height -= kBounceSpend;
    if (m_Height < 0.0f) m_Height = 0.0f;
  } else if (onGround) {
    // The climb is spent and the actor is down again, so the next bounce begins, lower than the
    // last. With a base height and a maximum of 3 the heights are 3, 1.5 and 1; the third landing
    // raises the count to 4 and no height is given.
    ++m_BounceCount;
    if (m_BounceCount <= m_MaxBounces) {
      m_Height = m_BaseHeight / static_cast<float>(m_BounceCount);
    }
  }
  // The base action runs only once the count has passed the maximum and the actor stands on the
  // ground, so the action does not end in mid-air.
  if (m_BounceCount > m_MaxBounces && onGround) rkAction::Execute();
}

// ---------------------------------------------------------------------------------------------

rkActionGoto::rkActionGoto(rkActionSequence *sequence, int32_t gotoFlags, int32_t mode,
                           const char *name)
    : rkAction(sequence,
               name != nullptr ? name : ((gotoFlags & RKGOTO_ABSOLUTE) ? "GOTOABS" : "GOTOREL"),
               0, 3, 1, mode),
      m_StartPending(1),
      m_GotoFlags(gotoFlags),
      m_Remaining(0.0f),
      m_TotalDistance(0.0f),
      m_StartTime(0),
      m_Delay(0),
      m_Step3D(0.0f),
      m_Start{0.0f, 0.0f, 0.0f},
      m_End{0.0f, 0.0f, 0.0f} {}

// Deactivation rearms the start, so a move that was cut short begins anew through Begin instead of
// resuming with an old clock.
int32_t rkActionGoto::SetActive(int32_t flag) {
  const int32_t previous = rkAction::SetActive(flag);
  if (flag == 0) {
    m_StartPending = 1;
    m_StartTime = 0;
  }
  return previous;
}

// The start takes two runs of Execute. The first records the start point of a relative move; the
// second puts the actor there, starts the clock and measures the way. The actor travels from the
// third run on.
void rkActionGoto::Begin() {
  rkActor *actor = GetActor();
  if (m_StartPending) {
    if ((m_GotoFlags & RKGOTO_RELATIVE) && actor != nullptr) {
      actor->GetPosition(m_Start[0], m_Start[1], m_Start[2]);
    }
    m_StartPending = 0;
    m_StartTime = 0;
    return;
  }
  if (m_StartTime != 0) return;
  if (actor != nullptr && actor->m_Moveable != nullptr) {
    actor->m_Moveable->SetPosition(m_Start[0], m_Start[1], m_Start[2]);
    // The last position is moved along with the body, so the jump to the start point is not left
    // behind as a distance travelled.
    actor->SetLastPosition(m_Start[0], m_Start[1], m_Start[2]);
  }
  if (m_GotoFlags & RKGOTO_TIMED) {
    m_StartTime = rkActionTime();
    if (m_StartTime == 0) m_StartTime = 1;  // 0 means not started
  } else {
    // Without a clock the value is only a mark that the move has started.
    m_StartTime = 1;
  }
  const float dx = m_End[0] - m_Start[0];
  const float dy = m_End[1] - m_Start[1];
  const float dz = m_End[2] - m_Start[2];
  m_TotalDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

void rkActionGoto::Finish() {
  // Sets the exact target, which removes any rest left by the last step or by the timing.
  if (QnMoveable *moveable = MoveableOf(this)) moveable->SetPosition(m_End[0], m_End[1], m_End[2]);
  m_Remaining = 0.0f;
  m_StartTime = 0;
  m_StartPending = 1;
  // The way back starts where this one ended: the end points are swapped and the pending mark is
  // cleared, so Begin skips recording a start point. Ping-pong is tested before the jump flag, so
  // with both set the move goes on back and forth.
  if (m_Mode & RKACTION_PINGPONG) {
    for (int i = 0; i < 3; ++i) {
      const float start = m_Start[i];
      m_Start[i] = m_End[i];
      m_End[i] = start;
    }
    m_StartPending = 0;
  } else if (m_Mode & RKACTION_JUMPNEXT) {
    StopAndReset();
  }
}

void rkActionGoto::Execute() {
  if (m_StartPending || m_StartTime == 0) {
    Begin();
    return;
  }
  rkActor *actor = GetActor();
  QnMoveable *moveable = MoveableOf(this);
  if (actor == nullptr || moveable == nullptr) return;
  actor->RefreshLastPosition();
  float p[3];
  actor->GetPosition(p[0], p[1], p[2]);
  const float v[3] = {m_End[0] - p[0], m_End[1] - p[1], m_End[2] - p[2]};
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (m_GotoFlags & RKGOTO_TIMED) {
    const uint32_t elapsed = rkActionTime() - m_StartTime;
    // This also catches a delay of 0, which would otherwise be a divisor below. The unsigned
    // difference stays right when the clock wraps round.
    if (elapsed >= m_Delay) {
      Finish();
      return;
    }
    // The distance still to go at this time, measured back from the target.
    const float left = m_TotalDistance / static_cast<float>(m_Delay) *
                       static_cast<float>(m_Delay - elapsed);
    // Over a distance of 10 with a delay of 2000, 500 elapsed leaves 7.5, so the actor is put 7.5
    // short of the target on the line from where it is now. The place follows from the time, not
    // from the number of runs.
    if (length != 0.0f) {
      moveable->SetPosition(m_End[0] - v[0] / length * left, m_End[1] - v[1] / length * left,
                            m_End[2] - v[2] / length * left);
    }
  } else if (m_GotoFlags & RKGOTO_STEPPED) {
    m_Remaining = length;
    // A step of 0 or less would never arrive (or walk away): the move ends at once.
    if (length <= m_Step3D || m_Step3D <= 0.0f) {
      Finish();
      return;
    }
    // Here the length is greater than a positive step, so it can be divided by. A length of 10
    // with a step of 3 leaves 7, 4 and 1; the next run finds 1 within the step and finishes.
    moveable->Translate(v[0] / length * m_Step3D, v[1] / length * m_Step3D,
                        v[2] / length * m_Step3D);
  }
  // Standing on the target gives no direction to look in: the actor keeps its heading.
  float q[3];
  // The position is read again because p still holds the place before the move.
  actor->GetPosition(q[0], q[1], q[2]);
  if (q[0] == m_End[0] && q[1] == m_End[1] && q[2] == m_End[2]) return;
  const QnVector target = {m_End[0], m_End[1], m_End[2]};
  moveable->LookAt(&target, 0.0f);
}
