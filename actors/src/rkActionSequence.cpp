// Action sequences: one action at a time, the stimulus filters and the launch parameters.
#include "rkActionSequence.h"

#include "rkAction.h"
#include "rkActor.h"
#include "rkStimulus.h"

// Runs a list of actions one at a time and tells whether a stimulus should launch, reset or
// interrupt the sequence. Actions are appended through AddAction(), and Step() executes the one at
// m_Current; when it has gone inactive and its mode asks for a jump, Next() moves on and activates
// the following one. Launch(), Interrupt() and Reset() change m_Active between steps or from
// inside an action's Execute(), so Step() reads it again afterwards. A sequence built with an
// actor registers itself there.
rkActionSequence::rkActionSequence(rkActor *actor, const char *name, int32_t active,
                                   int32_t count, int32_t mode)
    : rkContainer(name),
      m_LaunchParam1(0),
      m_LaunchParam2(0),
      m_Mode(mode),
      m_Active(active),
      m_Current(0),
      m_Count(count),
      m_Actor(actor),
      m_Reacts(1),
      m_Group(RKSEQ_GROUP_NONE),
      ActionsDynArray(new rkArray("ActionsDynArray", 4)),
      ResetList(new rkList("ResetList")),
      InterruptList(new rkList("InterruptList")),
      LaunchList(new rkList("LaunchList")) {
  if (m_Actor != nullptr) m_Actor->AddSequence(this);
}

rkActionSequence::~rkActionSequence() {
  delete LaunchList;
  delete ResetList;
  delete InterruptList;
  delete ActionsDynArray;
}

void rkActionSequence::AddAction(rkAction *action) {
  if (action == nullptr) return;
  ActionsDynArray->Add(action);
  // m_Count starts at the count given to the constructor, so it equals the array's size only if
  // that was 0.
  ++m_Count;
}

rkAction *rkActionSequence::GetAction(int32_t index) const {
  // The negative test must come before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<uint32_t>(index) >= ActionsDynArray->GetCount()) return nullptr;
  return static_cast<rkAction *>(ActionsDynArray->Get(static_cast<uint32_t>(index)));
}

void rkActionSequence::Step() {
  if (m_Active == RKSEQ_STOPPED) return;
  rkAction *action = GetAction(m_Current);
  if (action == nullptr) return;
  action->Execute();
  // The action may have stopped, reset or interrupted its own sequence.
  if (m_Active != RKSEQ_STOPPED && !action->m_Active && (action->m_Mode & RKACTION_JUMPNEXT)) {
    Next();
  }
}

// After the last action, a looping sequence goes back to the first with all counters reset. Others
// also return to 0 but stop, unless permanent: with three actions, m_Current goes from 2 to 3,
// then to 0.
void rkActionSequence::Next() {
  ++m_Current;
  const int32_t actions = static_cast<int32_t>(ActionsDynArray->GetCount());
  if (m_Mode == RKSEQ_LOOP && m_Current == m_Count) {
    m_Current = 0;
    for (int32_t i = 0; i < actions; ++i) {
      rkAction *action = GetAction(i);
      if (action == nullptr) continue;
      action->ResetCounter();
      action->RestartTiming();
    }
  } else if (m_Current >= actions) {
    m_Current = 0;
    if (m_Active != RKSEQ_PERMANENT) m_Active = RKSEQ_STOPPED;
  }
  // A sequence that has just ended activates nothing; its first action waits for Launch().
  if (m_Active != RKSEQ_STOPPED) {
    rkAction *action = GetAction(m_Current);
    if (action != nullptr) action->SetActive(1);
  }
}

// Starts at m_Current, not at 0, so an interrupted sequence goes on where it stood; call Reset()
// first to begin again.
void rkActionSequence::Launch() {
  m_Active = RKSEQ_RUNNING;
  rkAction *action = GetAction(m_Current);
  if (action != nullptr) action->SetActive(1);
}

// Keeps m_Current and the counters, unlike Reset().
void rkActionSequence::Interrupt() {
  m_Active = RKSEQ_STOPPED;
  const int32_t actions = static_cast<int32_t>(ActionsDynArray->GetCount());
  for (int32_t i = 0; i < actions; ++i) {
    rkAction *action = GetAction(i);
    if (action != nullptr) action->RestartTiming();
  }
}

void rkActionSequence::Reset() {
  m_Active = RKSEQ_STOPPED;
  const int32_t actions = static_cast<int32_t>(ActionsDynArray->GetCount());
  for (int32_t i = 0; i < actions; ++i) {
    rkAction *action = GetAction(i);
    if (action == nullptr) continue;
    action->ResetCounter();
    action->RestartTiming();
    if (i == m_Current) action->SetActive(0);
  }
  // Must follow the loop, which needs the old position to deactivate the action that was current.
  m_Current = 0;
}

void rkActionSequence::SetCurrent(int32_t index) {
  // An index at or past m_Count is ignored and the position stays.
  if (index < m_Count) m_Current = index;
}

// Compares only the types, so any stimulus of a listed type matches. A sequence with m_Reacts at 0
// matches nothing, whatever its lists hold.
int32_t rkActionSequence::IsInList(const rkList *list, const rkStimulus *stimulus) const {
  if (!m_Reacts || stimulus == nullptr || list->m_Count == 0) return 0;
  for (const rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    if (static_cast<const rkStimulus *>(node->m_Object)->m_Type == stimulus->m_Type) return 1;
  }
  return 0;
}

int32_t rkActionSequence::IsInLaunchList(const rkStimulus *stimulus) const {
  return IsInList(LaunchList, stimulus);
}

int32_t rkActionSequence::IsInResetList(const rkStimulus *stimulus) const {
  return IsInList(ResetList, stimulus);
}

int32_t rkActionSequence::IsInInterruptList(const rkStimulus *stimulus) const {
  return IsInList(InterruptList, stimulus);
}
