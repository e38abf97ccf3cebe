// Collisions: lists applied by distance, their order, the collision information handed to
// launched actions, merging descriptors, and descriptors following their actors.
#include <gtest/gtest.h>

#include "QnMoveable.h"
#include "actor_probes.h"
#if __has_include("QnMesh.h")
#include "QnMesh.h"
#define MEASURES_MESHES 1
#endif
#include "rkCrashManager.h"

namespace {

// Checks how a collision descriptor compares the distance between two actors with its thresholds
// and then interrupts, resets or launches their sequences. Desc builds a descriptor with ready
// thresholds, Sequence gives an actor a named sequence with one probe action, and tests read the
// sequence states and the probe afterwards. Some tests call Update on a descriptor directly, while
// others hand it to the manager, which moves it between its active and passive lists along with
// its actors. A test that goes on using a descriptor by itself holds a reference and releases it
// at the end.
struct CollisionFixture : ::testing::Test {
  ProbeLog log;
  rkCrashManager *manager = nullptr;
  QnMoveable *body1 = nullptr;
  QnMoveable *body2 = nullptr;
  rkActor *car = nullptr;
  rkActor *cow = nullptr;

  void SetUp() override {
    manager = new rkCrashManager("CRASHMANAGER");
    body1 = new QnMoveable("car");
    body2 = new QnMoveable("cow");
    car = new rkActor(manager, body1, "Car");
    cow = new rkActor(manager, body2, "Cow");
    manager->AddActiveActor(car);
    manager->AddActiveActor(cow);
  }
  void TearDown() override {
    delete manager;
    body1->Release();
    body2->Release();
  }
  rkActionSequence *Sequence(rkActor *actor, const char *name) {
    // The sequence and its one probe share the name, so an entry in the log tells which sequence
    // ran.
    return MakeSequence(actor, name, &log, {name});
  }
  // A descriptor with squared collision distance 4 and squared interaction distance 9.
  rkCollisionDesc *Desc(rkActor *first, rkActor *second) {
    rkCollisionDesc *desc = new rkCollisionDesc();
    desc->m_Actor1 = first;
    desc->m_Actor2 = second;
    desc->m_CollisionThreshold = 4.0f;
    desc->m_InteractionThreshold = 9.0f;
    // Marks the thresholds as measured. Otherwise Update would work them out from the bodies, and
    // these bodies have no mesh, so 4 and 9 would be replaced by 0.
    desc->m_ThresholdsValid = 1;
    return desc;
  }
};

struct DistanceCase {
  float x;
  bool collision, interaction;
};

TEST_F(CollisionFixture, DistanceChoosesCollisionOrInteractionListsNeverBoth) {
  rkActionSequence *crash = Sequence(car, "ASeqCrash");
  rkActionSequence *near = Sequence(car, "ASeqNear");
  rkCollisionDesc *desc = Desc(car, cow);
  desc->Hold();
  desc->AddActorSequence(car, "ASeqCrash", RKCOLL_COLL, RKCOLL_LAUNCH);
  desc->AddActorSequence(car, "ASeqNear", RKCOLL_IACT, RKCOLL_LAUNCH);
  // Distances are compared squared: 2.5 gives 6.25, between 4 and 9, so the interaction lists
  // apply, while 3.01 gives about 9.06 and nothing does. Both limits are inclusive.
  const DistanceCase cases[] = {
      {1.0f, true, false}, {2.0f, true, false},   // at the collision distance
      {2.5f, false, true}, {3.0f, false, true},   // at the interaction distance
      {3.01f, false, false},
  };
  for (const DistanceCase &c : cases) {
    // Both sequences are stopped first, or one launched by an earlier case would still be running
    // and count for this one.
    crash->Reset();
    near->Reset();
    cow->SetPosition(c.x, 0.0f, 0.0f);
    desc->Update();
    EXPECT_EQ(crash->m_Active == RKSEQ_RUNNING, c.collision) << c.x;
    EXPECT_EQ(near->m_Active == RKSEQ_RUNNING, c.interaction) << c.x;
  }
  desc->Release();
}

TEST_F(CollisionFixture, ListsApplyInterruptsThenResetsThenLaunches) {
  // Each sequence is put in two lists; the later kind of list decides its final state.
  rkActionSequence *resetThenLaunch = Sequence(car, "ASeqA");
  rkActionSequence *interruptThenReset = Sequence(cow, "ASeqB");
  rkActionSequence *interruptThenLaunch = Sequence(cow, "ASeqC");
  rkCollisionDesc *desc = Desc(car, cow);
  desc->Hold();
  desc->AddActorSequence(car, "ASeqA", RKCOLL_COLL, RKCOLL_LAUNCH);
  // Added straight to the list, which skips the actor check and puts the car's sequence on the
  // cow's side. The order has to hold across both sides, not just within one.
  desc->GetList(RKCOLL_COLL, 1, RKCOLL_RESET)->AddRear(resetThenLaunch);  // second side
  interruptThenReset->Launch();
  interruptThenReset->Step();  // counter 1
  desc->AddActorSequence(cow, "ASeqB", RKCOLL_COLL, RKCOLL_RESET);
  desc->GetList(RKCOLL_COLL, 0, RKCOLL_INTERRUPT)->AddRear(interruptThenReset);
  desc->AddActorSequence(cow, "ASeqC", RKCOLL_COLL, RKCOLL_INTERRUPT);
  desc->AddActorSequence(cow, "ASeqC", RKCOLL_COLL, RKCOLL_INTERRUPT);  // not twice
  desc->GetList(RKCOLL_COLL, 0, RKCOLL_LAUNCH)->AddRear(interruptThenLaunch);
  // AddActorSequence was called twice with the same sequence and stored it once.
  EXPECT_EQ(desc->GetList(RKCOLL_COLL, 1, RKCOLL_INTERRUPT)->m_Count, 1u);
  desc->Update();  // both at the origin
  EXPECT_EQ(resetThenLaunch->m_Active, RKSEQ_RUNNING);
  EXPECT_EQ(interruptThenReset->m_Active, RKSEQ_STOPPED);
  // Interrupt and reset both leave the sequence stopped, so the counter going from 1 back to 0 is
  // what shows the reset was applied.
  EXPECT_EQ(ProbeAt(interruptThenReset, 0)->m_Counter, 0);
  EXPECT_EQ(interruptThenLaunch->m_Active, RKSEQ_RUNNING);
  desc->Release();
}

TEST_F(CollisionFixture, LaunchedActionGetsTheOtherActorAndTheSquaredDistances) {
  rkActionSequence *bump = Sequence(cow, "ASeqBump");
  rkCollisionDesc *desc = Desc(car, cow);
  desc->Hold();
  desc->AddActorSequence(cow, "ASeqBump", RKCOLL_COLL, RKCOLL_LAUNCH);
  cow->SetPosition(0.0f, 1.5f, 0.0f);
  desc->Update();
  ProbeAction *probe = ProbeAt(bump, 0);
  // The action belongs to the cow, so the other actor is the car. The distance is handed over
  // squared, 1.5 x 1.5 = 2.25, to be compared directly with the threshold of 4.
  EXPECT_EQ(probe->m_Other, car);
  EXPECT_FLOAT_EQ(probe->m_Threshold, 4.0f);
  EXPECT_FLOAT_EQ(probe->m_Distance, 2.25f);
  desc->Release();
}

TEST_F(CollisionFixture, AddActorSequenceReportsBadArguments) {
  Sequence(car, "ASeqCrash");
  rkCollisionDesc *desc = Desc(car, cow);
  desc->Hold();
  // A kind or an operation out of range and a name the actor does not have all return -1; a stored
  // sequence returns 0.
  EXPECT_EQ(desc->AddActorSequence(car, "ASeqCrash", 4, RKCOLL_LAUNCH), -1);
  EXPECT_EQ(desc->AddActorSequence(car, "ASeqCrash", RKCOLL_COLL, 3), -1);
  EXPECT_EQ(desc->AddActorSequence(car, "ASeqMissing", RKCOLL_COLL, RKCOLL_LAUNCH), -1);
  EXPECT_EQ(desc->AddActorSequence(car, "ASeqCrash", RKCOLL_IFR2, RKCOLL_RESET), 0);
  EXPECT_EQ(desc->GetList(RKCOLL_IFR2, 0, RKCOLL_RESET)->m_Count, 1u);
  EXPECT_STREQ(desc->GetList(RKCOLL_IFR2, 0, RKCOLL_RESET)->m_Name, "IFR2ACT1R");
  EXPECT_STREQ(desc->m_Lists[23]->m_Name, "IACTACT2L");
  desc->Release();
}

TEST_F(CollisionFixture, MergingWithSwappedActorsLandsOnTheOtherSide) {
  rkActionSequence *carSeq = Sequence(car, "ASeqCarCrash");
  rkActionSequence *cowSeq = Sequence(cow, "ASeqCowCrash");
  rkCollisionDesc *first = Desc(car, cow);
  ASSERT_EQ(manager->AddActiveCollision(first), 1);
  rkCollisionDesc *swapped = Desc(cow, car);
  // Held because the manager merges this descriptor instead of keeping it, and its lists are read
  // afterwards.
  swapped->Hold();
  swapped->AddActorSequence(cow, "ASeqCowCrash", RKCOLL_COLL, RKCOLL_LAUNCH);
  swapped->AddActorSequence(car, "ASeqCarCrash", RKCOLL_IACT, RKCOLL_RESET);
  EXPECT_EQ(manager->AddActiveCollision(swapped), 0);  // merged
  EXPECT_EQ(manager->ActiveCollisionsList->m_Count, 1u);
  // The cow is first in the swapped descriptor but second here, so its sequence moves from side 0
  // to side 1 and the car's from 1 to 0. The merge empties the source list.
  EXPECT_EQ(first->GetList(RKCOLL_COLL, 1, RKCOLL_LAUNCH)->m_Head->m_Object, cowSeq);
  EXPECT_EQ(first->GetList(RKCOLL_IACT, 0, RKCOLL_RESET)->m_Head->m_Object, carSeq);
  EXPECT_EQ(swapped->GetList(RKCOLL_COLL, 0, RKCOLL_LAUNCH)->m_Count, 0u);
  // A straight merge keeps the sides and appends without a duplicate test.
  rkCollisionDesc *straight = Desc(car, cow);
  straight->Hold();
  straight->AddActorSequence(car, "ASeqCarCrash", RKCOLL_IACT, RKCOLL_RESET);
  first->Merge(straight);
  EXPECT_EQ(first->GetList(RKCOLL_IACT, 0, RKCOLL_RESET)->m_Count, 2u);
  swapped->Release();
  straight->Release();
}

TEST_F(CollisionFixture, DescriptorsFollowTheirActors) {
  rkActor *pig = new rkActor(manager, nullptr, "Pig");
  manager->AddActiveActor(pig);
  rkCollisionDesc *carCow = Desc(car, cow);
  rkCollisionDesc *cowPig = Desc(cow, pig);
  manager->AddActiveCollision(carCow);
  manager->AddActiveCollision(cowPig);
  // The result tells whether a descriptor moved, not how many: two go to the passive list here and
  // it is still 1.
  EXPECT_EQ(manager->PassivateActor(cow), 1);
  EXPECT_EQ(manager->ActiveCollisionsList->m_Count, 0u);
  EXPECT_EQ(manager->PassiveCollisionsList->m_Count, 2u);
  EXPECT_EQ(manager->PassivateActor(car), 0);  // the actor moves; no descriptor left to move
  EXPECT_EQ(manager->ActivateActor(cow), 1);   // only cow-pig: car is passive
  EXPECT_EQ(manager->ActiveCollisionsList->m_Head->m_Object, cowPig);
  EXPECT_EQ(manager->ActivateActor(car), 1);
  EXPECT_EQ(manager->ActiveCollisionsList->m_Count, 2u);
  EXPECT_EQ(manager->PassiveCollisionsList->m_Count, 0u);
  // Both descriptors name the cow, so both leave the active list with it.
  manager->RemoveActor(cow);
  EXPECT_EQ(manager->ActiveCollisionsList->m_Count, 0u);
  EXPECT_EQ(manager->FindActorByName("Cow"), nullptr);
}

TEST_F(CollisionFixture, AddingAPassiveActorBackBringsOneDescriptor) {
  rkCollisionDesc *desc = Desc(car, cow);
  manager->AddPassiveActor(cow);
  manager->AddPassiveCollision(desc);
  manager->AddActiveActor(cow);
  EXPECT_EQ(manager->ActiveCollisionsList->m_Count, 1u);
  EXPECT_EQ(manager->PassiveCollisionsList->m_Count, 0u);
  // Works in the other direction too: making one of its actors passive takes the descriptor out of
  // the active list.
  manager->AddPassiveActor(car);
  EXPECT_EQ(manager->PassiveCollisionsList->m_Count, 1u);
}

TEST_F(CollisionFixture, SingleActorDescriptorIsNeverTested) {
  rkActionSequence *lonely = Sequence(cow, "ASeqLonely");
  rkCollisionDesc *desc = Desc(cow, nullptr);
  // Cleared so that it can act as a trace: a test of this pair would measure the sizes and set it
  // to 1.
  desc->m_ThresholdsValid = 0;
  desc->AddActorSequence(cow, "ASeqLonely", RKCOLL_COLL, RKCOLL_LAUNCH);
  manager->AddPassiveActor(cow);
  manager->AddPassiveCollision(desc);
  manager->AddActiveActor(cow);  // brings the descriptor to the active list
  ASSERT_EQ(manager->ActiveCollisionsList->m_Count, 1u);
  manager->UpdateCollisions();
  EXPECT_EQ(lonely->m_Active, RKSEQ_STOPPED);
  EXPECT_EQ(desc->m_ThresholdsValid, 0);
}

TEST_F(CollisionFixture, MoveableWithoutMeshHasNoSize) {
  rkCollisionDesc *desc = Desc(car, cow);
  desc->Hold();
  desc->SetCollisionFactor(car, -2.0f);
  desc->SetInteractionFactor(cow, 3.0f);
  rkActor stranger(nullptr, nullptr, "Stranger");
  desc->SetCollisionFactor(&stranger, 5.0f);  // another actor: nothing stored
  EXPECT_EQ(desc->m_ThresholdsValid, 0);
  // Factors are stored with their sign; the absolute value is taken when the thresholds are
  // computed.
  EXPECT_EQ(desc->m_CollisionFactor1, -2.0f);
  EXPECT_EQ(desc->m_InteractionFactor2, 3.0f);
  EXPECT_EQ(desc->m_CollisionFactor2, 0.0f);
  desc->Update();  // plain moveables: no mesh, not 3D sprites
  EXPECT_EQ(desc->m_ThresholdsValid, 1);
  EXPECT_EQ(desc->m_CollisionThreshold, 0.0f);
  EXPECT_EQ(desc->m_InteractionThreshold, 0.0f);
  // Setting a factor makes the thresholds out of date, so the next Update measures again.
  desc->SetInteractionFactor(car, 1.0f);  // a factor set later: measured again next time
  EXPECT_EQ(desc->m_ThresholdsValid, 0);
  desc->Update();
  EXPECT_EQ(desc->m_ThresholdsValid, 1);
  desc->Release();
}

#ifdef MEASURES_MESHES
// A mesh whose box spans the two corners given.
QnMesh *BoxMesh(QnVector low, QnVector high) {
  // The caller owns the returned mesh and must release it. Two opposite corners are enough to
  // define the box.
  QnMesh *mesh = new QnMesh("box");
  mesh->SetVertexCount(2);
  mesh->SetVertexPosition(0, &low);
  mesh->SetVertexPosition(1, &high);
  return mesh;
}

TEST_F(CollisionFixture, MeshRadiiScaleByTheAbsoluteFactors) {
  // The radius is half the box diagonal: half sizes 3 and 4 give 5. The cow's box runs from 0 to
  // 2, so its radius is 1, measured from the middle of the box and not from the origin.
  QnMesh *carMesh = BoxMesh(QnVector(-3, 0, -4), QnVector(3, 0, 4));  // radius 5
  QnMesh *cowMesh = BoxMesh(QnVector(0, 0, 0), QnVector(2, 0, 0));    // radius 1
  body1->SetMesh(carMesh);
  body2->SetMesh(cowMesh);
  rkActionSequence *crash = Sequence(cow, "ASeqCrash");
  rkActionSequence *near = Sequence(cow, "ASeqNear");
  rkCollisionDesc *desc = Desc(car, cow);
  desc->Hold();
  // These setters also cancel the ready-made 4 and 9 from Desc, so Update measures the meshes.
  desc->SetCollisionFactor(car, -2.0f);
  desc->SetCollisionFactor(cow, 1.0f);
  desc->SetInteractionFactor(car, 3.0f);
  desc->SetInteractionFactor(cow, -3.0f);
  desc->AddActorSequence(cow, "ASeqCrash", RKCOLL_COLL, RKCOLL_LAUNCH);
  desc->AddActorSequence(cow, "ASeqNear", RKCOLL_IACT, RKCOLL_LAUNCH);
  const DistanceCase cases[] = {{11.0f, true, false}, {18.0f, false, true}, {18.1f, false, false}};
  for (const DistanceCase &c : cases) {
    crash->Reset();
    near->Reset();
    cow->SetPosition(c.x, 0.0f, 0.0f);
    desc->Update();
    EXPECT_FLOAT_EQ(desc->m_CollisionThreshold, 121.0f);   // (2 x 5 + 1 x 1) squared
    EXPECT_FLOAT_EQ(desc->m_InteractionThreshold, 324.0f); // (3 x 5 + 3 x 1) squared
    EXPECT_EQ(crash->m_Active == RKSEQ_RUNNING, c.collision) << c.x;
    EXPECT_EQ(near->m_Active == RKSEQ_RUNNING, c.interaction) << c.x;
  }
  desc->Release();
  body1->SetMesh(nullptr);
  body2->SetMesh(nullptr);
  carMesh->Release();
  cowMesh->Release();
}
#endif

TEST_F(CollisionFixture, FrameRunsCollisionResponsesInTheSameFrame) {
  rkActionSequence *bump = Sequence(cow, "ASeqBump");
  // This group is stepped after the collisions are tested, so a launch made by a collision runs in
  // the same frame.
  bump->m_Group = RKSEQ_GROUP_AFTER;
  // A lambda without captures can reach a local of this test only if it is static. It is cleared
  // on the next line because a static outlives the test.
  static rkActor *seen;
  seen = nullptr;
  ProbeAt(bump, 0)->SetCounter(0, 10, 1, RKACTION_JUMPNEXTRESET);
  ProbeAt(bump, 0)->m_OnExecute = [](ProbeAction *self) { seen = self->m_Other; };
  rkCollisionDesc *desc = Desc(car, cow);
  desc->AddActorSequence(cow, "ASeqBump", RKCOLL_COLL, RKCOLL_LAUNCH);
  manager->AddActiveCollision(desc);
  manager->Step();
  EXPECT_EQ(seen, car);
  // The other actor is known just while the action runs, so an action that needs it later must
  // keep it itself.
  EXPECT_EQ(ProbeAt(bump, 0)->m_Other, nullptr);  // cleared after the step
  manager->Step();
  manager->Step();
  EXPECT_EQ(ProbeAt(bump, 0)->m_CollisionsSeen, 3);  // launched again at every frame
  EXPECT_EQ(log.Joined(), "ASeqBump ASeqBump ASeqBump");
}

}  // namespace
