// Stimulus queues and the actor step: duplicates, the reset > interrupt > launch priorities,
// drive keys, passive steps, the group split, nested steps and the moveable put back.
#include <gtest/gtest.h>

#include "QnMoveable.h"
#include "actor_probes.h"

namespace {

// Exercises an actor from posted stimulus to executed action, using probe actions that write their
// names into a shared log. Post fills the waiting queue, Step or StepGroup0 takes it over and
// matches it against each sequence's reset, interrupt and launch filters, and the running
// sequences then execute their current action. The tests read the outcome from sequence state,
// launch parameters, queue counts and the log. Each test holds a reference to its actor, and
// releasing it at the end also disposes of the sequences listed there.
struct ActorFixture : ::testing::Test {
  ProbeLog log;
  rkActor *actor = nullptr;
  void SetUp() override {
    actor = new rkActor(nullptr, nullptr, "Creature");
    actor->Hold();
  }
  void TearDown() override { Drop(actor); }
  rkActionSequence *Sequence(const char *name, std::vector<const char *> actions = {"a", "b"}) {
    return MakeSequence(actor, name, &log, actions);
  }
};

// Two stimuli are equal only if type and both parameters agree, so 400, 400 with a first parameter
// of 1, and 401 make three entries, and the repeated 400 returns 0.
TEST_F(ActorFixture, DuplicatesWaitingAreQueuedOnce) {
  EXPECT_EQ(Post(actor, 400), 1);
  EXPECT_EQ(Post(actor, 400), 0);   // same type and parameters: dropped at once
  EXPECT_EQ(Post(actor, 400, 1), 1);  // other parameters
  EXPECT_EQ(Post(actor, 401), 1);
  EXPECT_EQ(actor->StimuliiToComputeList->m_Count, 3u);
  // A queued stimulus is held by the queue alone.
  EXPECT_EQ(actor->StimuliiToComputeList->m_Head->m_Object->m_RefCount, 1u);
}

TEST_F(ActorFixture, StimulusEqualToOneInComputeIsQueuedForTheNextStep) {
  rkActionSequence *sequence = Sequence("ASeqHorn");
  // The lambda captures nothing, because m_OnExecute is a plain function pointer; it reaches the
  // actor through the probe itself.
  AddFilter(sequence->LaunchList, 400);
  // The sequence's first action posts the same stimulus again while the step matches it.
  ProbeAt(sequence, 0)->m_OnExecute = [](ProbeAction *self) { Post(self->GetActor(), 400); };
  Post(actor, 400);
  actor->Step(0);
  // PostStimulus compares with the waiting queue alone. The 400 being worked on has already left
  // that queue, so the equal one posted during the step is accepted and waits.
  EXPECT_EQ(actor->StimuliiInComputeList->m_Count, 1u);
  EXPECT_EQ(actor->StimuliiToComputeList->m_Count, 1u);
  actor->Step(0);
  EXPECT_EQ(actor->StimuliiInComputeList->m_Count, 1u);  // the previous ones were dropped
}

// One row gives the filters that contain the posted type, the state before the step and the state
// expected after it. The executed text is what the probes logged during that one step.
struct MatchCase {
  const char *what;
  bool inReset, inInterrupt, inLaunch;
  bool running;  // the sequence runs (on its second action) before the step
  int32_t type;
  int32_t passive;
  // After the step: sequence state, current index, launch param1.
  int32_t active, current, param1;
  const char *executed;
};

class ActorMatch : public ::testing::TestWithParam<MatchCase> {};

// The stimulus carries 7 and 8, so a launch param1 of 7 shows that the sequence took the
// parameters, and 0 that it did not. Reset takes them even though it stops the sequence; interrupt
// leaves them alone.
TEST_P(ActorMatch, AppliesTheFirstMatchingRule) {
  const MatchCase &c = GetParam();
  ProbeLog log;
  rkActor *actor = new rkActor(nullptr, nullptr, "Car");
  actor->Hold();
  rkActionSequence *sequence = MakeSequence(actor, "ASeq", &log, {"a", "b", "c"});
  if (c.inReset) AddFilter(sequence->ResetList, c.type);
  if (c.inInterrupt) AddFilter(sequence->InterruptList, c.type);
  if (c.inLaunch) AddFilter(sequence->LaunchList, c.type);
  if (c.running) {
    sequence->Launch();
    sequence->Step();
    // Each probe counts from 0 to 1 and so lasts two steps: both steps here execute a, and the
    // second moves the sequence on to b.
    sequence->Step();  // a finished, b current and active
  }
  // The preparation above has logged a twice, which must not count towards the step under test.
  log.executed.clear();
  Post(actor, c.type, 7, 8);
  actor->Step(c.passive);
  EXPECT_EQ(sequence->m_Active, c.active) << c.what;
  EXPECT_EQ(sequence->m_Current, c.current) << c.what;
  EXPECT_EQ(sequence->m_LaunchParam1, c.param1) << c.what;
  EXPECT_EQ(log.Joined(), c.executed) << c.what;
  actor->Release();
}

// Type 1 stands for the drive keys. In an active step they pass their parameters to a stopped
// sequence but do not start it; in a passive step they launch it like any other type. Passive
// steps apply launch filters only and execute nothing, so their log stays empty.
INSTANTIATE_TEST_SUITE_P(
    Rules, ActorMatch,
    ::testing::Values(
        MatchCase{"launch filter starts a stopped sequence", false, false, true, false, 400, 0,
                  1, 0, 7, "a"},
        MatchCase{"launch of a running sequence keeps its current action", false, false, true,
                  true, 400, 0, 1, 1, 7, "b"},
        MatchCase{"reset and launch restart from the first action", true, false, true, true,
                  400, 0, 1, 0, 7, "a"},
        MatchCase{"reset alone stops and rewinds", true, false, false, true, 400, 0, 0, 0, 7,
                  ""},
        MatchCase{"interrupt wins over launch", false, true, true, true, 400, 0, 0, 1, 0, ""},
        MatchCase{"reset wins over interrupt", true, true, false, true, 400, 0, 0, 0, 7, ""},
        MatchCase{"drive keys only refresh a running sequence", false, false, true, true, 1, 0,
                  1, 1, 7, "b"},
        MatchCase{"drive keys leave a stopped sequence stopped", false, false, true, false, 1,
                  0, 0, 0, 7, ""},
        MatchCase{"drive keys in reset and launch only reset", true, false, true, true, 1, 0, 0,
                  0, 7, ""},
        MatchCase{"passive launch starts without stepping", false, false, true, false, 400, 1,
                  1, 0, 7, ""},
        MatchCase{"passive launch takes drive keys too", false, false, true, false, 1, 1, 1, 0,
                  7, ""},
        MatchCase{"passive ignores reset", true, false, false, true, 400, 1, 1, 1, 0, ""},
        MatchCase{"passive ignores interrupt", false, true, false, true, 400, 1, 1, 1, 0, ""},
        MatchCase{"unmatched type leaves a running sequence going", false, false, false, true,
                  400, 0, 1, 1, 0, "b"}),
    [](const ::testing::TestParamInfo<MatchCase> &info) {
      return "case" + std::to_string(info.index);
    });

// The two 400 stimuli differ in their parameters, so both are queued and the second overwrites 1
// and 2 with 3 and 4. The second half shows that all stimuli are matched before anything is
// executed: the launch is undone by type 5 and the log stays empty.
TEST_F(ActorFixture, LaterStimulusWinsWithinOneStep) {
  rkActionSequence *sequence = Sequence("ASeq");
  AddFilter(sequence->LaunchList, 400);
  AddFilter(sequence->InterruptList, 5);
  Post(actor, 400, 1, 2);
  Post(actor, 400, 3, 4);
  actor->Step(0);
  EXPECT_EQ(sequence->m_LaunchParam1, 3);
  EXPECT_EQ(sequence->m_LaunchParam2, 4);
  // Launched, then interrupted by a later stimulus: not stepped in that step.
  sequence->Reset();
  log.executed.clear();
  Post(actor, 400);
  Post(actor, 5);
  actor->Step(0);
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(log.Joined(), "");
}

TEST_F(ActorFixture, DriveKeysEveryFrameKeepTheActionCounter) {
  rkActionSequence *sequence = Sequence("ASeqAccelWheel", {"drive"});
  // An end of 100 keeps the action from finishing within the five frames.
  ProbeAt(sequence, 0)->SetCounter(0, 100, 1, RKACTION_JUMPNEXTRESET);
  AddFilter(sequence->LaunchList, STIM_DRIVEKEYS);
  // Needed because drive keys do not start a stopped sequence in an active step.
  sequence->Launch();
  for (int frame = 0; frame < 5; ++frame) {
    Post(actor, STIM_DRIVEKEYS, frame % 3, 1);
    actor->Step(0);
  }
  // Five frames advance the counter by 5, which shows that the refresh does not rewind it. The
  // first parameter runs 0, 1, 2, 0, 1, so the last one stored is 1.
  EXPECT_EQ(ProbeAt(sequence, 0)->m_Counter, 5);
  EXPECT_EQ(sequence->m_LaunchParam1, 1);
  EXPECT_EQ(sequence->m_LaunchParam2, 1);
}

// Without a sequence the step leaves the waiting queue as it is. The first 400 therefore survives
// the step, the second having been dropped as a duplicate, and it launches the sequence added
// later.
TEST_F(ActorFixture, ActorWithoutSequencesKeepsItsQueueForALaterSequence) {
  Post(actor, 400);
  Post(actor, 400);
  actor->Step(0);
  EXPECT_EQ(actor->StimuliiToComputeList->m_Count, 1u);
  rkActionSequence *sequence = Sequence("ASeqLate");
  AddFilter(sequence->LaunchList, 400);
  actor->Step(0);
  EXPECT_EQ(sequence->m_Active, RKSEQ_RUNNING);
  EXPECT_EQ(log.Joined(), "a");
}

TEST_F(ActorFixture, DeafSequenceIgnoresEveryStimulus) {
  rkActionSequence *sequence = Sequence("ASeq");
  AddFilter(sequence->LaunchList, 400);
  // With this at 0 the matching launch filter has no effect, and the sequence stays stopped.
  sequence->m_Reacts = 0;
  Post(actor, 400);
  actor->Step(0);
  EXPECT_EQ(sequence->m_Active, RKSEQ_STOPPED);
}

// Collision info lasts for one step: the probe receives a null actor and zero distance once its
// sequence has been stepped, so an old contact is not seen again in the next frame.
TEST_F(ActorFixture, CollisionInfoIsClearedAfterEachSequenceStep) {
  rkActionSequence *stepped = Sequence("ASeqA", {"a"});
  stepped->Launch();
  ProbeAction *probe = ProbeAt(stepped, 0);
  probe->SetCollisionInfo(actor, 1.0f, 2.0f);
  actor->Step(0);
  EXPECT_EQ(probe->m_Other, nullptr);
  EXPECT_EQ(probe->m_Distance, 0.0f);
  // A passive step without stimuli touches nothing.
  probe->SetCollisionInfo(actor, 1.0f, 2.0f);
  actor->Step(1);
  EXPECT_EQ(probe->m_Other, actor);
  // With stimuli it clears after matching.
  Post(actor, 77);
  actor->Step(1);
  EXPECT_EQ(probe->m_Other, nullptr);
}

TEST_F(ActorFixture, GroupHalvesSplitMatchingAndStepping) {
  rkActionSequence *before = Sequence("ASeqBefore", {"before"});
  rkActionSequence *after = Sequence("ASeqAfter", {"after"});
  rkActionSequence *empty = Sequence("ASeqEmpty", {});
  // Set after the sequence was built, because adding its first action puts it in the before group.
  // The empty sequence has no action and so stays in no group.
  after->m_Group = RKSEQ_GROUP_AFTER;
  for (rkActionSequence *s : {before, after, empty}) AddFilter(s->LaunchList, 400);
  Post(actor, 400);
  actor->StepGroup0(0);
  EXPECT_EQ(before->m_Active, RKSEQ_RUNNING);
  EXPECT_EQ(after->m_Active, RKSEQ_STOPPED);  // group 1 never sees stimuli in the halves
  EXPECT_EQ(empty->m_Active, RKSEQ_STOPPED);  // group 2: only the full step
  EXPECT_EQ(log.Joined(), "before");
  // Launched by hand, since the second half matches no stimuli and would find the sequence
  // stopped.
  after->Launch();
  ProbeAt(after, 0)->SetCollisionInfo(actor, 1.0f, 1.0f);
  actor->StepGroup1(0);
  EXPECT_EQ(log.Joined(), "before after");
  EXPECT_EQ(ProbeAt(after, 0)->m_Other, nullptr);
  EXPECT_EQ(actor->StimuliiInComputeList->m_Count, 1u);  // the group-1 half swaps nothing
}

// The probe steps its own actor from inside Execute, before its counter advances. Without the
// guard this would recurse without end; with it the inner call does nothing, and each sequence
// executes once.
TEST_F(ActorFixture, NestedStepOfTheSameActorIsSkipped) {
  rkActionSequence *first = Sequence("ASeqSelf", {"self"});
  rkActionSequence *second = Sequence("ASeqNext", {"next"});
  first->Launch();
  second->Launch();
  ProbeAt(first, 0)->m_OnExecute = [](ProbeAction *self) { self->GetActor()->Step(0); };
  actor->Step(0);
  EXPECT_EQ(log.Joined(), "self next");
}

// The actor notes the moveable's place when it is built, here 1, 2, 3, and restores it when
// deleted. The turn about the y axis is undone too, so the direction's z is 1 again.
TEST(Actor, DeletionPutsTheMoveableBackWhereItWasFound) {
  QnMoveable *moveable = new QnMoveable("Creature");
  moveable->SetPosition(1.0f, 2.0f, 3.0f);
  rkActor *actor = new rkActor(nullptr, moveable, "Creature");
  actor->Hold();
  float x, y, z;
  actor->GetLastPosition(x, y, z);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(z, 3.0f);
  actor->SetPosition(10.0f, 0.0f, -4.0f);
  actor->RotateInWorld(0.0f, 1.0f, 0.0f, 0.5f);
  actor->GetPosition(x, y, z);
  EXPECT_EQ(x, 10.0f);
  // The last reference goes here, so the moveable has to be read after this line to see the
  // restored place.
  actor->Release();
  QnVector position;
  moveable->GetPosition(position);
  EXPECT_EQ(position.x, 1.0f);
  EXPECT_EQ(position.y, 2.0f);
  EXPECT_EQ(position.z, 3.0f);
  QnVector direction, up, right;
  moveable->GetOrientation(direction, up, right);
  EXPECT_FLOAT_EQ(direction.z, 1.0f);
  moveable->Release();
}

TEST(Actor, SequencesAreFoundByExactNameAndRemovedByIdentifier) {
  rkActor *actor = new rkActor(nullptr, nullptr, "Car");
  actor->Hold();
  rkActionSequence *horn = new rkActionSequence(actor, "ASeqKlaxon", 0, 0, 0);
  // The constructor enters the sequence in the actor's list, which owns it, so the test needs no
  // pointer to it.
  new rkActionSequence(actor, "ASeqGround", 0, 0, 0);
  EXPECT_EQ(actor->FindSequence("ASeqKlaxon"), horn);
  EXPECT_EQ(actor->FindSequence("aseqklaxon"), nullptr);
  // From here horn points to a deleted object, so the next check searches by name instead of using
  // it.
  actor->RemoveSequence(horn);  // the only reference: deleted
  EXPECT_EQ(actor->FindSequence("ASeqKlaxon"), nullptr);
  EXPECT_EQ(actor->SequencesList->m_Count, 1u);
  actor->Release();
}

}  // namespace
