// Sequence-control actions.
#include "rkActionSeqControl.h"

#include <windows.h>

#include <cstring>

#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkScriptLookup.h"

rkActionSeqList::rkActionSeqList(rkActionSequence *sequence, const char *names,
                                 const char *name, const char *className)
    : rkAction(sequence, name, 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_SeqNames(nullptr),
      m_Actor(nullptr),
      m_Resolved(false) {
  // Without names there are no targets, and Execute then leaves the action active for good.
  if (names == nullptr || names[0] == '\0') return;
  m_Actor = sequence != nullptr ? sequence->m_Actor : nullptr;
  if (m_Actor == nullptr) {
    rkReport(this, 0, "%s : La sequence appelante n'a pas d'Actor", className);
    return;
  }
  // A private copy, needed because the names are read only at the first run. Resolve deletes it
  // afterwards.
  m_SeqNames = rkCopyText(names);
}

rkActionSeqList::~rkActionSeqList() { delete[] m_SeqNames; }

// Each name is searched from the actor's first sequence again; the first name without a match
// ends the list.
void rkActionSeqList::Resolve() {
  // Set before the search, so the names are looked up a single time whatever the outcome; a
  // sequence added to the actor later is not picked up.
  m_Resolved = true;
  const char *next = m_SeqNames;
  while (next != nullptr) {
    const char *comma = std::strchr(next, ',');
    // The names are not cut out of the text but passed as a start and a length: "run,jump" gives
    // lengths 3 and 4, the last one reaching to the end of the text.
    const uint32_t length =
        static_cast<uint32_t>(comma != nullptr ? comma - next : std::strlen(next));
    rkActionSequence *found = rkFindSequence(m_Actor, next, length, false);
    // For "run,jump,fall" without a sequence "jump", only "run" becomes a target and "fall" is not
    // tried.
    if (found == nullptr) break;
    m_Targets.push_back(found);
    next = comma != nullptr ? comma + 1 : nullptr;
  }
  delete[] m_SeqNames;
  m_SeqNames = nullptr;
}

void rkActionSeqList::Execute() {
  // Searching at the first run rather than in the constructor lets the list name sequences the
  // actor receives in between.
  if (!m_Resolved) Resolve();
  if (m_Targets.empty()) return;  // stays active: nothing to steer
  ApplyAll();
  SetActive(0);
}

void rkActionSeqList::ApplyAll() {
  for (rkActionSequence *target : m_Targets) {
    // The targets are plain pointers without a hold, so each is touched only after the actor is
    // found to have it still.
    if (rkActorHoldsSequence(m_Actor, target)) Apply(target);
  }
}

void rkActionSeqList::Restart(rkActionSequence *target) {
  target->Reset();
  // The own sequence is in the middle of running this very action, so its position is also put
  // back to -1, after the reset and before the launch.
  if (target == m_Sequence) target->SetCurrent(-1);
  target->Launch();
}

// ---------------------------------------------------------------------------------------------

rkActionStartSeq::rkActionStartSeq(rkActionSequence *sequence, const char *names,
                                   const char *name)
    : rkActionSeqList(sequence, names, name != nullptr ? name : "STARTSEQ", "rkActionStartSeq") {}

void rkActionStartSeq::Apply(rkActionSequence *target) { Restart(target); }

rkActionResetSeq::rkActionResetSeq(rkActionSequence *sequence, const char *names,
                                   const char *name)
    : rkActionSeqList(sequence, names, name != nullptr ? name : "RESETSEQ", "rkActionResetSeq") {}

void rkActionResetSeq::Apply(rkActionSequence *target) { target->Reset(); }

rkActionPauseSeq::rkActionPauseSeq(rkActionSequence *sequence, const char *names,
                                   const char *name)
    : rkActionSeqList(sequence, names, name != nullptr ? name : "PAUSESEQ", "rkActionPauseSeq") {}

// The own sequence resumes after the pausing action.
void rkActionPauseSeq::Apply(rkActionSequence *target) {
  target->Interrupt();
  // If the position is 2 after the interrupt it becomes 3; otherwise the resumed sequence would
  // meet the pausing action again.
  if (target == m_Sequence) target->SetCurrent(target->m_Current + 1);
}

rkActionPlaySeq::rkActionPlaySeq(rkActionSequence *sequence, const char *names,
                                 const char *name)
    : rkActionSeqList(sequence, names, name != nullptr ? name : "PLAYSEQ", "rkActionPlaySeq") {}

// Unlike a start, this launches without a reset before it.
void rkActionPlaySeq::Apply(rkActionSequence *target) { target->Launch(); }

rkActionRandStartSeq::rkActionRandStartSeq(rkActionSequence *sequence, const char *names,
                                           const char *name)
    : rkActionSeqList(sequence, names, name != nullptr ? name : "RANDSTARTSEQ",
                      "rkActionRandStartSeq") {}

void rkActionRandStartSeq::ApplyAll() {
  // Execute calls this only with at least one target, so the modulus is not zero. A random value
  // of 7 with three targets picks index 1. A name listed twice is stored twice and so is drawn
  // twice as often.
  rkActionSequence *target =
      m_Targets[static_cast<size_t>(PlatformRand()) % m_Targets.size()];
  // If the drawn target has left the actor nothing is started and no second draw is made.
  if (rkActorHoldsSequence(m_Actor, target)) Apply(target);
}

void rkActionRandStartSeq::Apply(rkActionSequence *target) { Restart(target); }

rkActionListeningSeq::rkActionListeningSeq(rkActionSequence *sequence, const char *names,
                                           int32_t listening, int32_t resetSeq,
                                           const char *name)
    : rkActionSeqList(sequence, names, name != nullptr ? name : "LISTENINGSEQ",
                      "rkActionListeningSeq"),
      m_Listening(listening),
      m_ResetSeq(resetSeq) {}

void rkActionListeningSeq::Apply(rkActionSequence *target) {
  // The reset comes first, so the listening value set below is the one that remains.
  if (m_ResetSeq != 0) target->Reset();
  target->m_Reacts = m_Listening;
}

// ---------------------------------------------------------------------------------------------

rkActionWaitSeq::rkActionWaitSeq(rkActionSequence *sequence, const char *seqName,
                                 int32_t waitStatus, const char *name)
    : rkAction(sequence, name != nullptr ? name : "WAITSEQ", 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_Target(nullptr),
      m_SeqName(nullptr),
      m_Actor(nullptr),
      m_WaitStatus(waitStatus) {
  // Without a name there is neither a target nor anything to look up, so the action waits without
  // end.
  if (seqName == nullptr || seqName[0] == '\0') return;
  m_Actor = sequence != nullptr ? sequence->m_Actor : nullptr;
  if (m_Actor == nullptr) {
    Error("rkActionWaitSeq : La sequence appelante n'a pas d'Actor", 0);
    return;
  }
  m_SeqName = rkCopyText(seqName);
  // A first try; if the sequence does not exist yet the name is kept and each run of Execute tries
  // again.
  Lookup();
}

rkActionWaitSeq::~rkActionWaitSeq() { delete[] m_SeqName; }

void rkActionWaitSeq::Lookup() {
  if (m_Target == nullptr && m_SeqName != nullptr) {
    m_Target = rkFindSequence(m_Actor, m_SeqName, 0, true);
    if (m_Target == nullptr) return;
    delete[] m_SeqName;
    m_SeqName = nullptr;
  }
  // Checked on every call, since the target's state can change after it was found. The conflict is
  // only reported; the wait goes on.
  if (m_Target != nullptr && m_Target->m_Active == RKSEQ_PERMANENT &&
      m_WaitStatus == RKWAITSEQ_STOP) {
    Error("rkActionWaitSeq : On ne peut pas attendre l'arret d'une séquence continuelle !!!", 0);
  }
}

void rkActionWaitSeq::Execute() {
  Lookup();
  // A target that is not found or no longer belongs to the actor keeps the action waiting; it does
  // not count as stopped.
  if (m_Target == nullptr || !rkActorHoldsSequence(m_Actor, m_Target)) return;
  // The state is compared only at the moment of the run, so one that comes and goes between two
  // runs is not noticed.
  if (m_Target->m_Active == m_WaitStatus) SetActive(0);
}
