// Sequence-control actions: name resolution by prefix, starting, pausing and resuming, random
// starts, listening and waiting for a sequence.
#include <gtest/gtest.h>

#include "report_capture.h"
#include "rkActionSeqControl.h"
#include "world_probes.h"

namespace {

using SeqControl = World;

// Runs the action once and returns a copy of its targets. Names are looked up during Execute(), so
// the list is filled only after this first run.
std::vector<rkActionSequence *> Targets(rkActionSeqList *action) {
  action->SetActive(1);
  action->Execute();
  return action->m_Targets;
}

// Targets come in the order of the names, not of the sequences. A name must be the beginning of a
// sequence's name, never the reverse, so "SeqAB" doesn't find SeqA. "SeqX" stops the search, and
// the SeqA after it is not looked up.
TEST_F(SeqControl, NamesResolveByPrefixEachFromTheFirstSequence) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  rkActionSequence *a = Sequence(actor, "SeqA", {"a"});
  rkActionSequence *b = Sequence(actor, "SeqB", {"b"});
  struct Case {
    const char *what, *names;
    std::vector<rkActionSequence *> targets;
  };
  const Case cases[] = {
      {"a later name is found by a walk from the first sequence", "SeqB,SeqA", {b, a}},
      {"a name without a match ends the list", "SeqX,SeqA", {}},
      {"a prefix takes the first sequence it begins", "Seq", {a}},
      {"an exact name", "SeqB", {b}},
      {"a name longer than every sequence name", "SeqAB", {}},
  };
  for (const Case &c : cases) {
    rkActionStartSeq *start = new rkActionStartSeq(control, c.names);
    EXPECT_EQ(Targets(start), c.targets) << c.what;
    // The names are dropped after the first run, even when nothing matched.
    EXPECT_EQ(start->m_SeqNames, nullptr) << c.what;
    EXPECT_EQ(start->m_Active, c.targets.empty() ? 1 : 0)
        << c.what << ": without targets the action stays active";
  }
  // The loop started both sequences: a through "SeqB,SeqA" and "Seq", b through "SeqB,SeqA" and
  // "SeqB".
  EXPECT_EQ(a->m_Active, RKSEQ_RUNNING);
  EXPECT_EQ(b->m_Active, RKSEQ_RUNNING);
}

TEST_F(SeqControl, SequencesBuiltAfterTheActionAreFoundAtItsFirstRun) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  // The action is built while "Late" doesn't exist; it would miss the sequence if it resolved the
  // name in its constructor.
  rkActionResetSeq *reset = new rkActionResetSeq(control, "Late");
  rkActionSequence *late = Sequence(actor, "Late", {"x", "y"});
  late->Launch();
  // Moves off the first action, so that the final m_Current of 0 can only come from the reset.
  late->SetCurrent(1);
  EXPECT_EQ(Targets(reset), std::vector<rkActionSequence *>{late});
  EXPECT_EQ(late->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(late->m_Current, 0);
}

TEST_F(SeqControl, PausedOwnSequenceResumesAfterThePausingAction) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *walker = Sequence(actor, "Walker", {"w0"});
  // An action adds itself to its sequence when constructed, so the order of these lines gives the
  // indices: w0 is 0, the pause 1 and w2 2.
  new rkActionPauseSeq(walker, "Walker");
  new RecordAction(walker, "w2", &log);
  rkActionSequence *resumer = Sequence(actor, "Resumer");
  new rkActionPlaySeq(resumer, "Walker");
  walker->Launch();
  // Steps 1 and 2 run w0, step 3 runs the pause, and steps 4 and 5 find the sequence stopped.
  // Step() doesn't call Next() on a stopped sequence, so the pause itself must leave m_Current at
  // 2; otherwise resuming would only pause again.
  for (int i = 0; i < 5; ++i) walker->Step();
  EXPECT_EQ(walker->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(walker->m_Current, 2);
  EXPECT_EQ(Log(), "w0 w0");
  resumer->Launch();
  resumer->Step();
  EXPECT_EQ(walker->m_Active, RKSEQ_RUNNING);
  walker->Step();
  EXPECT_EQ(Log(), "w0 w0 w2");
}

TEST_F(SeqControl, StartingItsOwnSequenceStartsAgainAtTheFirstAction) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *loop = Sequence(actor, "Loop", {"a"});
  rkActionStartSeq *start = new rkActionStartSeq(loop, "Loop");
  loop->Launch();
  // Two steps use up "a" and the third runs the start action.
  for (int i = 0; i < 3; ++i) loop->Step();
  EXPECT_EQ(start->m_Active, 0);
  EXPECT_EQ(loop->m_Active, RKSEQ_RUNNING);
  // Step() looks at its action again after Execute() returns and may call Next(), so this also
  // checks that the restart isn't moved on to index 1.
  EXPECT_EQ(loop->m_Current, 0);
  EXPECT_EQ(loop->GetAction(0)->m_Active, 1);
  loop->Step();
  EXPECT_EQ(Log(), "a a a");
}

// Both kinds of starter must put the target back to its beginning; the random one has a single
// name here, so its draw can't vary.
TEST_F(SeqControl, StartingAnotherSequenceResetsItFirst) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  rkActionSequence *other = Sequence(actor, "Other", {"o0", "o1"});
  std::vector<rkActionSeqList *> starters = {new rkActionStartSeq(control, "Other"),
                                             new rkActionRandStartSeq(control, "Other")};
  for (rkActionSeqList *start : starters) {
    log.clear();
    other->Launch();
    other->SetCurrent(1);  // standing at its second action
    // A counter left at 1 would cut "o0" to one run instead of two.
    other->GetAction(0)->SetCounterValue(1);
    EXPECT_EQ(Targets(start), std::vector<rkActionSequence *>{other});
    EXPECT_EQ(other->m_Active, RKSEQ_RUNNING);
    EXPECT_EQ(other->m_Current, 0);
    EXPECT_EQ(other->GetAction(0)->m_Counter, 0);
    other->Step();
    EXPECT_EQ(Log(), "o0") << "it starts again from its first action";
  }
}

TEST_F(SeqControl, RandomStartLaunchesExactlyOneTargetEachRun) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  std::vector<rkActionSequence *> targets = {Sequence(actor, "R1", {"r"}),
                                            Sequence(actor, "R2", {"r"}),
                                            Sequence(actor, "R3", {"r"})};
  rkActionRandStartSeq *random = new rkActionRandStartSeq(control, "R1,R2,R3");
  int started[3] = {0, 0, 0};
  for (int run = 0; run < 60; ++run) {
    // Stops what the previous run started, so any sequence found running below was launched by
    // this run.
    for (rkActionSequence *target : targets) target->Reset();
    random->SetActive(1);
    random->Execute();
    int running = 0;
    for (int i = 0; i < 3; ++i) {
      if (targets[i]->m_Active == RKSEQ_RUNNING) {
        ++running;
        ++started[i];
      }
    }
    EXPECT_EQ(running, 1) << "run " << run;
    EXPECT_EQ(random->m_Active, 0);
  }
  // With even draws, the chance that some target is missed in 60 runs is about 3 * (2/3)^60, less
  // than one in ten billion.
  for (int i = 0; i < 3; ++i) EXPECT_GT(started[i], 0) << "target " << i << " never drawn";
}

TEST_F(SeqControl, ListeningSwitchesTheFiltersAndMayResetFirst) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  rkActionSequence *target = Sequence(actor, "Ear", {"e", "f"});
  target->Launch();
  target->SetCurrent(1);
  // The first number switches listening and the second asks for a reset. With 0, 0 the target goes
  // deaf but keeps running at its second action.
  Targets(new rkActionListeningSeq(control, "Ear", 0, 0));
  EXPECT_EQ(target->m_Reacts, 0);
  EXPECT_EQ(target->m_Active, RKSEQ_RUNNING) << "no reset asked";
  // Listening comes back, and the reset stops the target and returns it to its first action.
  Targets(new rkActionListeningSeq(control, "Ear", 1, 1));
  EXPECT_EQ(target->m_Reacts, 1);
  EXPECT_EQ(target->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(target->m_Current, 0);
}

TEST_F(SeqControl, WaitingEndsWhenTheSequenceHasTheAwaitedState) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  rkActionSequence *running = Sequence(actor, "Running", {"r"});
  running->Launch();
  rkActionWaitSeq *play = new rkActionWaitSeq(control, "Running", RKWAITSEQ_PLAY);
  // The sequence already exists, so the target is known before the first run.
  EXPECT_EQ(play->m_Target, running);
  play->SetActive(1);
  play->Execute();
  EXPECT_EQ(play->m_Active, 0) << "already running: ends at its first run";

  rkActionWaitSeq *stop = new rkActionWaitSeq(control, "Later", RKWAITSEQ_STOP);
  stop->SetActive(1);
  stop->Execute();
  // An unknown sequence is not taken for a stopped one: the action goes on waiting and looks the
  // name up again at its next run.
  EXPECT_EQ(stop->m_Active, 1) << "no sequence of that name yet";
  rkActionSequence *later = Sequence(actor, "Later", {"l"});
  later->Launch();
  stop->Execute();
  EXPECT_EQ(stop->m_Target, later);
  // The target is found now, but it is running, so the wait for its stop goes on.
  EXPECT_EQ(stop->m_Active, 1);
  later->Interrupt();
  stop->Execute();
  EXPECT_EQ(stop->m_Active, 0);
}

TEST_F(SeqControl, WaitingForAPermanentSequenceToStopIsReportedAtEveryRun) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  Sequence(actor, "Forever", {"f"}, RKSEQ_PERMANENT);
  // The capture must exist before the action is built, so that a report made during construction
  // is counted too; that is how two runs can give 3.
  ReportCapture reports;
  rkActionWaitSeq *wait = new rkActionWaitSeq(control, "Forever", RKWAITSEQ_STOP);
  wait->SetActive(1);
  wait->Execute();
  wait->Execute();
  EXPECT_EQ(reports.Count("On ne peut pas attendre l'arret d'une séquence continuelle"), 3);
  // A permanent sequence doesn't stop at its end, so the wait never completes by itself.
  EXPECT_EQ(wait->m_Active, 1);
}

TEST_F(SeqControl, ASequenceWithoutActorIsReportedAndSteersNothing) {
  rkActionSequence *orphan = new rkActionSequence(nullptr, "Orphan", RKSEQ_STOPPED, 0, 0);
  // No actor holds this sequence, so the test takes a reference of its own and drops it at the
  // end.
  orphan->Hold();
  ReportCapture reports;
  rkActionPauseSeq *pause = new rkActionPauseSeq(orphan, "Orphan");
  rkActionWaitSeq *wait = new rkActionWaitSeq(orphan, "Orphan", RKWAITSEQ_PLAY);
  EXPECT_EQ(reports.Count("rkActionPauseSeq : La sequence appelante n'a pas d'Actor"), 1);
  EXPECT_EQ(reports.Count("rkActionWaitSeq : La sequence appelante n'a pas d'Actor"), 1);
  // Names are searched among the actor's sequences, so without an actor nothing is found.
  EXPECT_TRUE(Targets(pause).empty());
  wait->SetActive(1);
  wait->Execute();
  EXPECT_EQ(wait->m_Active, 1);
  orphan->Release();
}

// The action resolved its target earlier and won't look the name up again, so it has to notice at
// its next run that the sequence is no longer there. It still ends, unlike an action that never
// found a target.
TEST_F(SeqControl, ATargetRemovedFromItsActorIsLeftAlone) {
  rkActor *actor = Actor("Owner");
  rkActionSequence *control = Sequence(actor, "Control");
  rkActionSequence *gone = Sequence(actor, "Gone", {"g"});
  rkActionPlaySeq *play = new rkActionPlaySeq(control, "Gone");
  EXPECT_EQ(Targets(play), std::vector<rkActionSequence *>{gone});
  gone->Interrupt();
  actor->RemoveSequence(gone);  // the sequence is deleted here
  play->SetActive(1);
  play->Execute();  // must not touch it
  EXPECT_EQ(play->m_Active, 0);
}

}  // namespace
