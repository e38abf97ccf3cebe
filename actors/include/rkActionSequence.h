// An ordered list of actions belonging to one actor, run one action at a time, with the three
// stimulus filters (launch, reset, interrupt) and the parameters of the last matching stimulus.
// The actor's SequencesList holds the sequence; the sequence owns its array and filter lists.
#pragma once

#include <cstdint>

#include "rkArray.h"
#include "rkContainer.h"
#include "rkList.h"

class rkAction;
class rkActor;
class rkStimulus;

#define RKSEQ_NORMAL 0
#define RKSEQ_LOOP 1

#define RKSEQ_STOPPED 0
#define RKSEQ_RUNNING 1
#define RKSEQ_PERMANENT 2  // running, and not stopped by reaching the end

#define RKSEQ_GROUP_BEFORE 0  // steps before the collision test
#define RKSEQ_GROUP_AFTER 1   // collision responses, stepped after it
#define RKSEQ_GROUP_NONE 2    // no action yet

class rkActionSequence : public rkContainer {
 public:
  // Registers itself with the actor (which takes the reference); actor may be NULL.
  rkActionSequence(rkActor *actor, const char *name, int32_t active, int32_t count, int32_t mode);
  ~rkActionSequence() override;

  void AddAction(rkAction *action);     // appends (the array takes a reference); m_Count + 1
  rkAction *GetAction(int32_t index) const;  // NULL outside the actions
  rkAction *GetCurrentAction() const { return GetAction(m_Current); }

  void Step();       // executes the current action; moves on when it finished with JumpNext
  void Next();
  void Launch();
  void Interrupt();  // actions keep their flags and counters: a later Launch resumes
  void Reset();      // counters back to their starts, current action 0
  void SetCurrent(int32_t index);  // taken when index < m_Count (signed), so -1 is allowed

  // 1 when the sequence reacts and the list holds a stimulus of that type.
  int32_t IsInLaunchList(const rkStimulus *stimulus) const;
  int32_t IsInResetList(const rkStimulus *stimulus) const;
  int32_t IsInInterruptList(const rkStimulus *stimulus) const;

  int32_t m_LaunchParam1;
  int32_t m_LaunchParam2;
  int32_t m_Mode;     // RKSEQ_NORMAL or RKSEQ_LOOP
  int32_t m_Active;   // RKSEQ_STOPPED, RKSEQ_RUNNING or RKSEQ_PERMANENT
  int32_t m_Current;  // index of the current action
  int32_t m_Count;    // actions added plus the constructor's count
  rkActor *m_Actor;   // not owned
  int32_t m_Reacts;   // while 0 every filter test fails
  int32_t m_Group;    // RKSEQ_GROUP_...
  rkArray *ActionsDynArray;  // owned
  rkList *ResetList;         // owned; stimuli whose type alone counts
  rkList *InterruptList;     // owned
  rkList *LaunchList;        // owned

 private:
  int32_t IsInList(const rkList *list, const rkStimulus *stimulus) const;
};
