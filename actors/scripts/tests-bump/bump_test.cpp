// The bump: the push apart along the line between the cars, the shares by speed, the speed
// caps, the crash (stop or throw back) with its penalties, the crash sound of the player's car,
// the pass-through correction, and two cars driving into each other through the collision
// manager.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "QnMoveable.h"
#include "rkActionBump.h"
#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkCrashManager.h"
#include "rkSound.h"
#include "rkSoundMixer.h"
#include "s8b_writer.h"
#include "world_probes.h"

namespace {

// A mixer that counts the plays asked of it.
class CountingMixer : public rkSoundMixerDirectX {
 public:
  CountingMixer()
      : rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(uintptr_t(0x9ABC)), -1, 1,
                            nullptr, 0, 1, 0) {}
  using rkSoundMixerDirectX::Play;
  // Counts the request and then passes it on, so GetState still tells the real state of the sound.
  int32_t Play(uint32_t id, int32_t mode) override {
    ++m_Plays;
    return rkSoundMixerDirectX::Play(id, mode);
  }
  int m_Plays = 0;
};

// The collision manager of the game, with its mixer.
class GameLike : public rkCrashManager {
 public:
  rkSoundMixer *GetSoundMixer() override { return m_Mixer; }
  // Null until WithMixer, which lets a test build bumps without a sound. Not owned: the fixture
  // releases the mixer.
  rkSoundMixer *m_Mixer = nullptr;
};

// Drives its car along its own z axis by the car's speed every frame.
class Drive : public rkAction {
 public:
  explicit Drive(rkActionSequence *sequence) : rkAction(sequence, "DRIVE", 0, 1, 1, RKACTION_LOOP) {}
  void Execute() override {
    rkActor *car = GetActor();
    // Taken before the move, so the last position is where the car stood at the start of the
    // frame. The bump needs it to tell which side a car came from.
    car->RefreshLastPosition();
    car->m_Moveable->Translate(0.0f, 0.0f, car->m_Speed, car->m_Moveable);
  }
};

// Counts its runs.
class CountingBump : public rkActionBump {
 public:
  // A crash speed of 10 is far above the speeds used here, so these bumps push the cars apart
  // without stopping them.
  CountingBump(rkActionSequence *sequence, const char *name)
      : rkActionBump(sequence, 10.0f, 1, nullptr, name, 0.0f) {}
  void Execute() override {
    // Only runs with another car set are counted. The test comes before the base class runs, which
    // may change the field.
    if (m_OtherActor != nullptr) ++m_Runs;
    rkActionBump::Execute();
  }
  int m_Runs = 0;
};

// Fixture with a collision manager, a counting mixer and cars on flat ground. A test makes cars
// and bumps, gives a bump its collision with SetCollisionInfo, and calls Execute directly; only
// the last test lets the manager find the collisions.
struct Bump : ::testing::Test {
  GameLike *manager = nullptr;
  CountingMixer *mixer = nullptr;
  std::vector<QnMoveable *> bodies;
  rkActionClock previousClock = nullptr;

  void SetUp() override {
    ActionClock::now = 5000;
    // The clock is shared by the whole program, so the one in use before is kept and put back in
    // TearDown.
    previousClock = rkSetActionClock(&ActionClock::Read);
    manager = new GameLike();
    mixer = new CountingMixer();
    ::mkdir("sounds", 0755);
    S8BDesc d;
    d.data = S8BSamples16(std::vector<int16_t>(22050, 1000));  // one second
    ASSERT_TRUE(S8BWriteFile("sounds/choc.s8b", d));
  }
  void TearDown() override {
    // The manager goes first, while the mixer it may point to and the bodies its actors use still
    // exist.
    delete manager;
    mixer->Release();
    for (QnMoveable *body : bodies) body->Release();
    rkSetActionClock(previousClock);
  }
  // A car at (x, 0, z) turned by heading (radians) about y; heading 0 faces +z.
  rkActor *Car(const char *name, float x, float z, float heading = 0.0f) {
    QnMoveable *body = new QnMoveable(name);
    body->SetPosition(x, 0.0f, z);
    body->SetRotation(0.0f, 1.0f, 0.0f, heading);
    bodies.push_back(body);
    rkActor *actor = new rkActor(manager, body, name);
    manager->AddActiveActor(actor);
    // Makes the last position the starting place, so a car counts as having passed through another
    // only where a test sets a different last position.
    actor->RefreshLastPosition();
    return actor;
  }
  // race null means no race and so no penalties. added is an extra push that goes to the other car
  // only. A second bump on the same car takes another sequence name.
  rkActionBump *BumpOf(rkActor *car, float crashSpeed, int32_t bumpBack,
                       rkActionRaceMan *race = nullptr, float added = 0.0f,
                       const char *sequence = "ASeqBump") {
    rkActionSequence *seq = new rkActionSequence(car, sequence, RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
    rkActionBump *bump = new rkActionBump(seq, crashSpeed, bumpBack, race, nullptr, added);
    seq->Launch();
    return bump;
  }
  void WithMixer() { manager->m_Mixer = mixer; }
  static void Position(rkActor *car, float p[3]) { car->GetPosition(p[0], p[1], p[2]); }
};

TEST_F(Bump, ConstructionRegistersTheCrashSoundOncePerActor) {
  WithMixer();
  rkActor *car = Car("ActVoiture", 0, 0);
  rkActionBump *first = BumpOf(car, 0.3f, 1);
  rkActionBump *second = BumpOf(car, 0.3f, 1, nullptr, 0.0f, "ASeqBumpBis");
  EXPECT_STREQ(first->m_Name, "BUMP");
  EXPECT_EQ(first->m_Sequence->m_Group, RKSEQ_GROUP_AFTER);
  ASSERT_NE(first->m_SoundID, RKBUMP_NO_SOUND);
  EXPECT_EQ(second->m_SoundID, first->m_SoundID) << "the same sound";
  int named = 0;
  // Walks the mixer's list through its nodes and counts the sounds that carry the actor's name;
  // two bumps must leave just one.
  for (rkListNode *n = mixer->AvailableSoundsList->m_Head; n != nullptr; n = n->m_Next) {
    named += std::string(n->m_Object->m_Name) == "ActVoiture";
  }
  EXPECT_EQ(named, 1);
  // Without a mixer a bump can still be built, and it carries the no-sound value.
  manager->m_Mixer = nullptr;
  EXPECT_EQ(BumpOf(Car("Autre", 5, 5), 0.3f, 1)->m_SoundID, RKBUMP_NO_SOUND);
}

TEST_F(Bump, TwoStandingCarsTouchingArePushedApartEvenly) {
  // r = 1.5, R = 2: overlap 0.5, rel raised to 1, shares 0.5, caps 0.5 each.
  rkActor *a = Car("A", 0.0f, 0.0f);
  rkActor *b = Car("B", 0.0f, 1.5f);
  rkActionBump *bump = BumpOf(a, 0.9f, 0, nullptr, 0.25f);
  // Both numbers are squared distances: 4 stands for touching at 2, and 2.25 for the 1.5 between
  // the cars.
  bump->SetCollisionInfo(b, 4.0f, 2.25f);
  a->m_Speed = b->m_Speed = 0.0f;
  bump->Execute();
  float pa[3], pb[3];
  Position(a, pa);
  Position(b, pb);
  // Half the overlap, 0.25, and the cap of 0.5 give 0.75 backwards. The other car moves as far the
  // other way, plus the added 0.25.
  EXPECT_NEAR(pa[2], -0.75f, 1e-6f);
  EXPECT_NEAR(pb[2], 1.5f + 0.75f + 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(pa[0], 0.0f);
  EXPECT_EQ(bump->m_Active, 0) << "the action ends: the sequence moves on";
}

TEST_F(Bump, CrashesStopOrThrowBackAndGivePenaltiesInARace) {
  const struct {
    const char *name;
    float crashSpeed;
    int32_t bumpBack;
    float va, vb;
    float wantA, wantB;
  } cases[] = {
      // A drives at 0.5 head-on into B standing: pA = 0.5, pB = 0, rel 0.5.
      {"thrown back", 0.4f, 1, 0.5f, 0.0f, -0.5f, 0.0f},
      {"stopped", 0.4f, 0, 0.5f, 0.0f, 0.0f, 0.0f},
      {"rel equal to the crash speed: no crash", 0.5f, 0, 0.5f, 0.0f, 0.5f, 0.0f},
      {"backing A and B into each other", 0.1f, 1, -0.2f, 0.3f, -0.2f, -0.3f},
  };
  // A crash needs rel above the crash speed: 0.5 against 0.4 crashes, 0.5 against 0.5 does not.
  // After a crash bumpBack turns A's 0.5 into -0.5, and without it the speed becomes 0.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the cars of the case before, since every case makes its own A and B at the same
    // places.
    manager->RemoveAllActors();
    rkActor *a = Car("A", 0.0f, 0.0f);
    rkActor *b = Car("B", 0.0f, 1.5f, 3.1415927f);  // facing A
    rkActionBump *bump = BumpOf(a, c.crashSpeed, c.bumpBack);
    a->m_Speed = c.va;
    b->m_Speed = c.vb;
    bump->SetCollisionInfo(b, 4.0f, 2.25f);
    bump->Execute();
    EXPECT_NEAR(a->m_Speed, c.wantA, 1e-6f);
    EXPECT_NEAR(b->m_Speed, c.wantB, 1e-6f);
  }
}

TEST_F(Bump, InARaceACrashGivesBothRacersThreeSecondsOfPenaltyAndCapsThePushByTheirLanes) {
  rkActor *boss = Car("ActRaceManager", 100, 100);
  rkActionRaceMan *race =
      new rkActionRaceMan(new rkActionSequence(boss, "ASeqRaceManager", 0, 0, RKSEQ_NORMAL));
  rkActor *a = Car("ActVoiture", 0.0f, 0.0f);
  rkActor *b = Car("ActCourse1", 0.0f, 1.5f);
  rkActor *c = Car("Vache", 50.0f, 50.0f);
  // The fourth argument, 0.1 here and 0.2 for the other car, is the lane value that caps each
  // car's push below.
  rkActionFollowPath *pa = new rkActionFollowPath(
      new rkActionSequence(a, "ASeqFollowRace", 0, 0, 0), nullptr, 0, 0.1f, 0.015f, 0, 2, 1, 0,
      0.05f, 0.01f, 0.035f, nullptr);
  rkActionFollowPath *pb = new rkActionFollowPath(
      new rkActionSequence(b, "ASeqFollowRace1", 0, 0, 0), nullptr, 0, 0.2f, 0.015f, 0, 2, 1,
      0, 0.05f, 0.01f, 0.035f, nullptr);
  // Both cars have to be racers before the bump runs, as the penalties and the lane caps depend on
  // it.
  race->AddRacer(pa, 1);
  race->AddRacer(pb, 2);
  rkActionBump *bump = BumpOf(a, 0.3f, 0, race);
  bump->SetCollisionInfo(b, 4.0f, 2.25f);
  bump->Execute();  // standing: rel 1, a crash
  float p[3];
  Position(a, p);
  // Half of the overlap, 0.25, and then 0.1 in place of the 0.5 that a car outside the race gets.
  EXPECT_NEAR(p[2], -(0.25f + 0.1f), 1e-6f) << "the push capped by the lane's 0.1";
  Position(b, p);
  EXPECT_NEAR(p[2], 1.5f + 0.25f + 0.2f, 1e-6f);
  for (rkActor *car : {a, b}) {
    // FindRacer also makes the racer found the current record, so it has to come before
    // CurrentRecord is read.
    ASSERT_TRUE(race->m_RaceList->FindRacer(car));
    EXPECT_EQ(race->m_RaceList->CurrentRecord()->m_PenaltyEnd, ActionClock::now + 3000);
  }
  // A bump with an actor that is no racer: no penalty, the push capped by the speed alone.
  rkActionBump *other = BumpOf(c, 0.3f, 0, race, 0.0f, "ASeqBumpC");
  rkActor *d = Car("Mouton", 50.0f, 51.5f);
  other->SetCollisionInfo(d, 4.0f, 2.25f);
  other->Execute();
  Position(c, p);
  EXPECT_NEAR(p[2], 50.0f - 0.75f, 1e-6f);
}

TEST_F(Bump, ThePlayersCarRestartsTheStoppedCrashSoundOtherCarsStopIt) {
  WithMixer();
  rkActor *player = Car("ActVoiture", 0.0f, 0.0f);
  rkActor *other = Car("ActCourse1", 0.0f, 1.5f);
  rkActor *third = Car("ActCourse2", 20.0f, 0.0f);
  manager->m_PlayerActor = player;
  // The bump belongs to the other car and its crash speed of 10 rules out a crash. Touching the
  // player's car is enough for the sound.
  rkActionBump *bump = BumpOf(other, 10.0f, 0);
  bump->SetCollisionInfo(player, 4.0f, 2.25f);
  bump->Execute();
  EXPECT_EQ(mixer->m_Plays, 1);
  EXPECT_NE(mixer->GetState(static_cast<uint32_t>(bump->m_SoundID)), 0);
  // Execute ended the action, so the sequence is launched again and the collision set again before
  // the second run.
  bump->m_Sequence->Launch();
  bump->SetCollisionInfo(player, 4.0f, 2.25f);
  bump->Execute();
  EXPECT_EQ(mixer->m_Plays, 1) << "still playing: not restarted";
  rkActionBump *far = BumpOf(third, 10.0f, 0, nullptr, 0.0f, "ASeqBump2");
  far->SetCollisionInfo(other, 4.0f, 2.25f);
  far->Execute();
  EXPECT_EQ(mixer->m_Plays, 1) << "neither car is the player's";
  // The third car's sound exists but was left stopped, because neither car in this bump is the
  // player's.
  EXPECT_EQ(mixer->GetState(static_cast<uint32_t>(far->m_SoundID)), 0);
}

TEST_F(Bump, CarsAtOnePointSeparateAlongTheFirstCarsDirection) {
  rkActor *a = Car("A", 3.0f, 3.0f, 1.5707964f);  // facing -x
  rkActor *b = Car("B", 3.0f, 3.0f);
  rkActionBump *bump = BumpOf(a, 10.0f, 0);
  // At distance 0 there is no line between the cars to push along, so A's heading gives one. The
  // overlap is the whole touching distance of 2.
  bump->SetCollisionInfo(b, 4.0f, 0.0f);
  bump->Execute();
  float p[3];
  Position(a, p);
  EXPECT_NEAR(p[0], 3.0f - 1.5f, 1e-5f) << "overlap 2 shared, plus the cap 0.5";
  EXPECT_NEAR(p[2], 3.0f, 1e-5f);
  Position(b, p);
  EXPECT_NEAR(p[0], 3.0f + 1.5f, 1e-5f);
}

TEST_F(Bump, ACarThatDroveThroughTheOtherIsPutBackAndThePairHandledOnce) {
  rkActor *a = Car("A", 0.0f, 0.0f);
  rkActor *b = Car("B", 0.0f, 0.5f);  // facing +z, now beyond A
  // B was at z -1 and is now at 0.5, with A at 0 between the two places, so it went through A
  // within one move.
  b->SetLastPosition(0.0f, 0.0f, -1.0f);  // it came from behind A
  rkActionBump *bump = BumpOf(a, 10.0f, 0, nullptr, 0.5f);
  // The overlap comes from the distance given here, 2 - 0.5 = 1.5, and not from the place B is put
  // back to, which would give 1.
  bump->SetCollisionInfo(b, 4.0f, 0.25f);
  bump->Execute();
  // B goes back to where it came from, then the push along the line from B's old place to A
  // (overlap 1.5 shared, caps 0.5, added 0.5) carries it 1.75 forwards, A 1.25 backwards.
  float p[3];
  Position(b, p);
  EXPECT_NEAR(p[2], -1.0f + 1.75f, 1e-6f);
  Position(a, p);
  EXPECT_NEAR(p[2], -1.25f, 1e-6f);
  // The pair once: B's own second pass already ran.
  rkActionBump *again = BumpOf(a, 10.0f, 0, nullptr, 0.5f, "ASeqBumpBis");
  // Marks B's pass as already run, so this second bump must move nothing, yet its action still has
  // to end.
  b->m_Group1Done = 1;
  again->SetCollisionInfo(b, 4.0f, 0.25f);
  float before[3];
  Position(a, before);
  again->Execute();
  Position(a, p);
  EXPECT_FLOAT_EQ(p[2], before[2]);
  EXPECT_EQ(again->m_Active, 0);
}

TEST_F(Bump, TwoCarsDrivingIntoEachOtherArePushedApartAndTheCrashSoundPlaysOnce) {
  WithMixer();
  rkActor *player = Car("ActVoiture", 0.0f, 0.0f);
  rkActor *other = Car("ActCourse1", 0.0f, 6.0f, 3.1415927f);
  manager->m_PlayerActor = player;
  for (rkActor *car : {player, other}) {
    rkActionSequence *drive = new rkActionSequence(car, "ASeqDrive", RKSEQ_PERMANENT, 0, 0);
    new Drive(drive);
    drive->Launch();
    car->m_Speed = 0.2f;
  }
  rkActionSequence *seqA = new rkActionSequence(player, "ASeqBump", 0, 0, RKSEQ_NORMAL);
  CountingBump *bumpA = new CountingBump(seqA, "bumpActVoiture");
  rkActionSequence *seqB = new rkActionSequence(other, "ASeqBump1", 0, 0, RKSEQ_NORMAL);
  CountingBump *bumpB = new CountingBump(seqB, "bumpActCourse1");
  rkCollisionDesc *desc = new rkCollisionDesc();
  desc->m_Actor1 = player;
  desc->m_Actor2 = other;
  // AddActorSequence returns 0 when the sequence is taken. Each car gets its own bump sequence,
  // launched when the two collide.
  ASSERT_EQ(desc->AddActorSequence(player, "ASeqBump", RKCOLL_COLL, RKCOLL_LAUNCH), 0);
  ASSERT_EQ(desc->AddActorSequence(other, "ASeqBump1", RKCOLL_COLL, RKCOLL_LAUNCH), 0);
  manager->AddActiveCollision(desc);
  desc->m_CollisionThreshold = 4.0f;  // touching at 2
  desc->m_InteractionThreshold = 4.0f;
  desc->m_ThresholdsValid = 1;
  float closest = 100.0f;
  // The cars start 6 apart and close by 0.4 a frame, so they meet after about ten of the 40
  // frames.
  for (int frame = 0; frame < 40; ++frame) {
    ActionClock::now += 66;
    manager->Step();
    float pa[3], pb[3];
    Position(player, pa);
    Position(other, pb);
    // Measured after the whole step, so it includes any push of that frame. It would turn negative
    // if the cars changed sides.
    const float gap = pb[2] - pa[2];
    closest = std::fmin(closest, gap);
  }
  // The runs of both cars are added up, because either bump may be the one that handles the pair.
  EXPECT_GT(bumpA->m_Runs + bumpB->m_Runs, 3) << "the cars kept driving into each other";
  EXPECT_GT(bumpA->m_Runs, 0);
  // From just over 2 a single frame can bring the gap down to about 1.6, so 1.5 leaves a small
  // margin.
  EXPECT_GE(closest, 1.5f) << "pushed apart every time they met";
  EXPECT_EQ(mixer->m_Plays, 1) << "the crash sound once";
}

}  // namespace
