// Action sequences: which action runs at each step in Normal, permanent and Loop sequences,
// actions that hold the sequence, interrupt and reset, current-index edge cases and filters.
#include <gtest/gtest.h>

#include "actor_probes.h"

namespace {

// Steps the sequence n times and returns the names executed.
std::string StepTimes(rkActionSequence *sequence, ProbeLog &log, int n) {
  log.executed.clear();
  for (int i = 0; i < n; ++i) sequence->Step();
  return log.Joined();
}

struct SequenceFixture : ::testing::Test {
  ProbeLog log;
  rkActionSequence *sequence = nullptr;
  void Make(int32_t active, int32_t mode, std::vector<const char *> actions = {"a", "b", "c"}) {
    sequence = MakeSequence(nullptr, "ASeqTest", &log, actions, active, mode);
    sequence->Hold();
  }
  void TearDown() override { Drop(sequence); }
};

TEST_F(SequenceFixture, NormalSequenceRunsEachActionTwiceThenStops) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL);
  sequence->Launch();
  EXPECT_EQ(StepTimes(sequence, log, 6), "a a b b c c");
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(sequence->m_Current, 0);
  EXPECT_EQ(StepTimes(sequence, log, 2), "");
}

TEST_F(SequenceFixture, PermanentSequenceStartsOverWithoutCounterReset) {
  Make(RKSEQ_PERMANENT, RKSEQ_NORMAL);
  sequence->m_Active = RKSEQ_STOPPED;  // launched once: 1, then made permanent as the SMA does
  sequence->Launch();
  sequence->m_Active = RKSEQ_PERMANENT;
  EXPECT_EQ(StepTimes(sequence, log, 7), "a a b b c c a");
  EXPECT_EQ(sequence->m_Active, RKSEQ_PERMANENT);
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Active, 1);
}

TEST_F(SequenceFixture, LoopSequenceWrapsAndResetsCounters) {
  Make(RKSEQ_STOPPED, RKSEQ_LOOP);
  sequence->Launch();
  EXPECT_EQ(StepTimes(sequence, log, 7), "a a b b c c a");
  EXPECT_EQ(sequence->m_Active, RKSEQ_RUNNING);
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Counter, 1);  // reset at the wrap, stepped once since
}

TEST_F(SequenceFixture, ActionWithoutJumpNextHoldsTheSequence) {
  sequence = new rkActionSequence(nullptr, "ASeqHold", RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
  sequence->Hold();
  new ProbeAction(sequence, "wait", &log, RKACTION_NORMAL);
  new ProbeAction(sequence, "never", &log);
  sequence->Launch();
  EXPECT_EQ(StepTimes(sequence, log, 5), "wait wait wait wait wait");
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Active, 0);
  EXPECT_EQ(sequence->m_Current, 0);
  EXPECT_EQ(sequence->m_Active, RKSEQ_RUNNING);
}

TEST_F(SequenceFixture, SequenceBuiltRunningExecutesItsInactiveFirstAction) {
  // A running Normal sequence of one action stops after the first step.
  Make(RKSEQ_RUNNING, RKSEQ_NORMAL, {"a"});
  EXPECT_EQ(StepTimes(sequence, log, 1), "a");
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
  Drop(sequence);
  // A permanent one activates action 0 and goes on.
  Make(RKSEQ_PERMANENT, RKSEQ_NORMAL, {"a"});
  EXPECT_EQ(StepTimes(sequence, log, 3), "a a a");
  EXPECT_EQ(sequence->m_Active, RKSEQ_PERMANENT);
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Active, 1);  // finished at step 3 and made current again
}

TEST_F(SequenceFixture, InterruptThenLaunchResumes) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL);
  sequence->Launch();
  StepTimes(sequence, log, 3);  // a a b
  ProbeAt(sequence, 1)->m_TimingState = RKACTION_TIMING_RUNNING;
  sequence->Interrupt();
  EXPECT_EQ(ProbeAt(sequence, 1)->m_TimingState, RKACTION_TIMING_STARTED);
  EXPECT_EQ(StepTimes(sequence, log, 2), "");
  sequence->Launch();
  EXPECT_EQ(sequence->m_Current, 1);
  EXPECT_EQ(ProbeAt(sequence, 1)->m_Counter, 1);
  EXPECT_EQ(StepTimes(sequence, log, 2), "b c");
}

TEST_F(SequenceFixture, ResetThenLaunchRestartsFromTheFirstAction) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL);
  sequence->Launch();
  StepTimes(sequence, log, 3);  // a a b: b active with counter 1
  sequence->Reset();
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(sequence->m_Current, 0);
  EXPECT_EQ(ProbeAt(sequence, 1)->m_Active, 0);
  EXPECT_EQ(ProbeAt(sequence, 1)->m_Counter, 0);
  sequence->Launch();
  EXPECT_EQ(StepTimes(sequence, log, 3), "a a b");
}

TEST_F(SequenceFixture, SetCurrentTakesNegativeIndicesAndIgnoresTooLargeOnes) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL, {"a", "b"});
  sequence->SetCurrent(2);
  EXPECT_EQ(sequence->m_Current, 0);
  sequence->SetCurrent(-1);
  EXPECT_EQ(sequence->m_Current, -1);
  sequence->Launch();  // stands before the first action: nothing activated
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Active, 0);
  EXPECT_EQ(StepTimes(sequence, log, 1), "");
  sequence->Next();
  EXPECT_EQ(sequence->m_Current, 0);
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Active, 1);
}

TEST_F(SequenceFixture, EmptySequenceStepsAndLaunchesHarmlessly) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL, {});
  sequence->Launch();
  sequence->Step();
  sequence->Next();
  EXPECT_EQ(sequence->m_Current, 0);
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(sequence->m_Group, RKSEQ_GROUP_NONE);
}

TEST_F(SequenceFixture, FiltersMatchOnTypeOnlyAndFailWhileDeaf) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL);
  AddFilter(sequence->LaunchList, 400);
  AddFilter(sequence->ResetList, 9);
  AddFilter(sequence->InterruptList, 5);
  rkStimulus horn(400, 7, 8), end(9, 0, 0), circuit(5, 1, 1), other(6, 0, 0);
  EXPECT_EQ(sequence->IsInLaunchList(&horn), 1);
  EXPECT_EQ(sequence->IsInResetList(&end), 1);
  EXPECT_EQ(sequence->IsInInterruptList(&circuit), 1);
  EXPECT_EQ(sequence->IsInLaunchList(&other), 0);
  EXPECT_EQ(sequence->IsInResetList(&horn), 0);
  sequence->m_Reacts = 0;
  EXPECT_EQ(sequence->IsInLaunchList(&horn), 0);
  EXPECT_EQ(sequence->IsInResetList(&end), 0);
  EXPECT_EQ(sequence->IsInInterruptList(&circuit), 0);
}

// An action that resets its own sequence while it executes: the sequence does not move on.
TEST_F(SequenceFixture, ActionStoppingItsOwnSequenceIsNotFollowedByNext) {
  Make(RKSEQ_STOPPED, RKSEQ_NORMAL, {"a", "b"});
  ProbeAt(sequence, 0)->SetCounter(0, 0, 1, RKACTION_JUMPNEXTRESET);  // finishes at once
  ProbeAt(sequence, 0)->m_OnExecute = [](ProbeAction *self) { self->GetSequence()->Interrupt(); };
  sequence->Launch();
  sequence->Step();
  EXPECT_EQ(sequence->m_Current, 0);
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
}

}  // namespace
