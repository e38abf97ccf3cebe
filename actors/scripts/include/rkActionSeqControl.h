// Actions that steer other sequences of their own actor: start, reset, pause, resume, start one
// at random, switch their listening to stimuli, and wait until one runs or stops. Targets are
// found by name among the actor's sequences; the actor owns them all, so the actions keep plain
// pointers and check, before each use, that a target still belongs to the actor.
#pragma once

#include <cstdint>
#include <vector>

#include "rkAction.h"

class rkActor;
class rkActionSequence;

// The six forms that take a comma-separated list of names: each name is taken by the first
// sequence whose name begins with it, resolved once at the first run; a name that matches
// nothing ends the list there.
class rkActionSeqList : public rkAction {
 public:
  ~rkActionSeqList() override;
  void Execute() override;

  std::vector<rkActionSequence *> m_Targets;  // no references: sequences of m_Actor
  char *m_SeqNames;                            // owned; NULL once resolved (or when none)
  rkActor *m_Actor;                            // the sequence's actor at construction
  bool m_Resolved;

 protected:
  // className goes into the message for a sequence without an actor.
  rkActionSeqList(rkActionSequence *sequence, const char *names, const char *name,
                  const char *className);
  // Applies the action to the targets (all, or one chosen) and finishes the run.
  virtual void ApplyAll();
  virtual void Apply(rkActionSequence *target) = 0;
  // Reset and launch, from before the first action when the target is this action's own
  // sequence, so that it starts again at its first action once this one has finished.
  void Restart(rkActionSequence *target);

 private:
  void Resolve();
};

class rkActionStartSeq : public rkActionSeqList {
 public:
  rkActionStartSeq(rkActionSequence *sequence, const char *names, const char *name = nullptr);

 protected:
  void Apply(rkActionSequence *target) override;
};

class rkActionResetSeq : public rkActionSeqList {
 public:
  rkActionResetSeq(rkActionSequence *sequence, const char *names, const char *name = nullptr);

 protected:
  void Apply(rkActionSequence *target) override;
};

class rkActionPauseSeq : public rkActionSeqList {
 public:
  rkActionPauseSeq(rkActionSequence *sequence, const char *names, const char *name = nullptr);

 protected:
  void Apply(rkActionSequence *target) override;
};

class rkActionPlaySeq : public rkActionSeqList {
 public:
  rkActionPlaySeq(rkActionSequence *sequence, const char *names, const char *name = nullptr);

 protected:
  void Apply(rkActionSequence *target) override;
};

// Starts one of its targets, chosen by the 15-bit random source.
class rkActionRandStartSeq : public rkActionSeqList {
 public:
  rkActionRandStartSeq(rkActionSequence *sequence, const char *names,
                       const char *name = nullptr);

 protected:
  void ApplyAll() override;
  void Apply(rkActionSequence *target) override;
};

class rkActionListeningSeq : public rkActionSeqList {
 public:
  rkActionListeningSeq(rkActionSequence *sequence, const char *names, int32_t listening,
                       int32_t resetSeq, const char *name = nullptr);

  int32_t m_Listening;  // the targets' reacts-to-stimuli flag
  int32_t m_ResetSeq;   // non-zero: the targets are reset first

 protected:
  void Apply(rkActionSequence *target) override;
};

#define RKWAITSEQ_STOP 0
#define RKWAITSEQ_PLAY 1

// Stays active until the sequence of exactly that name has the awaited state.
class rkActionWaitSeq : public rkAction {
 public:
  rkActionWaitSeq(rkActionSequence *sequence, const char *seqName, int32_t waitStatus,
                  const char *name = nullptr);
  ~rkActionWaitSeq() override;
  void Execute() override;

  rkActionSequence *m_Target;  // no reference; NULL until found
  char *m_SeqName;             // owned; kept while the target is not found
  rkActor *m_Actor;
  int32_t m_WaitStatus;        // RKWAITSEQ_PLAY or RKWAITSEQ_STOP

 private:
  void Lookup();
};
