// The actor manager: moves between the lists, lookups, broadcasts, passes that survive actors
// leaving during them, the drive keys over key combinations, the 2D table and script names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "actor_probes.h"
#include "QuonFunctions.h"
#include "rkActorManager.h"
#include "sma_writer.h"

namespace {

// Builds a fresh manager for each test and checks it from outside, by list counts, reference
// counts and the names that probe actions write into the shared log as their actors step. The
// tests hand their actors to the manager's lists, and deleting the manager in TearDown ends those
// still listed. The log is a member, so it outlives that deletion and the probes' pointer to it
// stays valid until they are gone.
struct ManagerFixture : ::testing::Test {
  ProbeLog log;
  rkActorManager *manager = nullptr;
  void SetUp() override { manager = new rkActorManager(nullptr); }
  void TearDown() override { delete manager; }
  // An actor with one running sequence whose action logs the actor's name.
  rkActor *Actor(const char *name) {
    // The new actor is in no list yet: the test chooses where it goes. The sequence is built
    // stopped and then launched, so its action is active before the first step and each step adds
    // the name to the log once.
    rkActor *actor = new rkActor(manager, nullptr, name);
    rkActionSequence *sequence = new rkActionSequence(actor, "ASeqLife", RKSEQ_STOPPED, 0, 0);
    new ProbeAction(sequence, name, &log, RKACTION_LOOP);
    sequence->Launch();
    return actor;
  }
};

TEST_F(ManagerFixture, StartsEmptyWithItsDefaultName) {
  EXPECT_STREQ(manager->m_Name, "ACTORMANAGER");
  EXPECT_STREQ(manager->ActiveActorsList->m_Name, "ActiveActorsList");
  EXPECT_STREQ(manager->SharedAfterLoad[2]->m_Name, "SharedAfterLoad");
  EXPECT_EQ(manager->GetSoundMixer(), nullptr);
  rkActorManager named("CRASHMANAGER");
  EXPECT_STREQ(named.m_Name, "CRASHMANAGER");
}

TEST_F(ManagerFixture, PassivateAndActivateMoveAndStepOnce) {
  rkActor *actor = Actor("Cow");
  ASSERT_EQ(manager->AddActiveActor(actor), 1);
  EXPECT_EQ(manager->AddActiveActor(actor), 0);  // already active
  EXPECT_EQ(manager->PassivateActor(actor), 1);
  EXPECT_EQ(log.Joined(), "Cow");  // one active step on leaving
  EXPECT_EQ(manager->ActiveActorsList->m_Count, 0u);
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
  EXPECT_EQ(manager->PassivateActor(actor), 0);  // already passive: not stepped
  EXPECT_EQ(log.Joined(), "Cow");
  // A second active actor is needed for the tail check below: with an empty list, adding at the
  // head and adding at the end would look the same.
  rkActor *other = Actor("Pig");
  manager->AddActiveActor(other);
  EXPECT_EQ(manager->ActivateActor(actor), 1);
  EXPECT_EQ(log.Joined(), "Cow Cow");
  EXPECT_EQ(manager->ActiveActorsList->m_Tail->m_Object, actor);  // at the end
  EXPECT_EQ(manager->ActivateActor(actor), 0);
  // After two moves one reference is left, that of the list the actor is now in: a move neither
  // leaks a reference nor drops one too many.
  EXPECT_EQ(actor->m_RefCount, 1u);
}

TEST_F(ManagerFixture, ActivationStepsWithTheActiveRulesBeforeTheMove) {
  rkActor *actor = Actor("Cow");
  rkActionSequence *stop = new rkActionSequence(actor, "ASeqStop", RKSEQ_RUNNING, 0, 0);
  new ProbeAction(stop, "stop", &log, RKACTION_LOOP);
  // Stimulus type 9 resets ASeqStop, so its m_Active tells which rules a step used: still running
  // after a passive step, stopped after an active one.
  AddFilter(stop->ResetList, 9);
  manager->AddPassiveActor(actor);
  Post(actor, 9);
  manager->StepPassiveActors();  // passive: the reset is ignored, and the stimulus dropped
  EXPECT_EQ(stop->m_Active, RKSEQ_RUNNING);
  // The passive step emptied the queue, so the stimulus must be posted again for the activation
  // step to find it.
  Post(actor, 9);
  manager->ActivateActor(actor);  // active rules at activation
  EXPECT_EQ(stop->m_Active, RKSEQ_STOPPED);
}

TEST_F(ManagerFixture, ActorInNeitherListIsSteppedAndAddedByBoth) {
  rkActor *actor = Actor("Loose");
  // The test's own reference keeps the actor alive while no list holds it. It is released at the
  // end, when the manager's list has its own.
  actor->Hold();
  EXPECT_EQ(manager->ActivateActor(actor), 1);
  EXPECT_EQ(manager->ActiveActorsList->m_Count, 1u);
  rkActor *other = Actor("Other");
  other->Hold();
  EXPECT_EQ(manager->PassivateActor(other), 1);
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
  EXPECT_EQ(log.Joined(), "Loose Other");
  actor->Release();
  other->Release();
}

TEST_F(ManagerFixture, LookupsPreferTheActiveListAndSkipTheKernelList) {
  rkActor *active = Actor("Twin");
  rkActor *passive = Actor("Twin");
  rkActor *kernel = Actor("Kernel");
  // The passive twin is added first, so finding the active one shows that the list decides, not
  // the order of adding.
  manager->AddPassiveActor(passive);
  manager->AddActiveActor(active);
  manager->AddKernelActor(kernel);
  EXPECT_EQ(manager->AddKernelActor(kernel), 0);
  EXPECT_EQ(manager->FindActorByName("Twin"), active);
  EXPECT_EQ(manager->FindActorByName("twin"), nullptr);
  EXPECT_EQ(manager->FindActorByName("Kernel"), nullptr);
  // The name lookup hides the passive twin behind the active one; its ID still reaches it.
  EXPECT_EQ(manager->FindActorByID(passive->m_ID), passive);
  EXPECT_EQ(manager->FindActorByID(0), nullptr);
  EXPECT_EQ(manager->PassivateActorByName("nobody"), 0);
  // The name resolves to the active twin, so the move succeeds and empties the active list. Had it
  // resolved to the passive twin, the result would be 0, as for any actor already passive.
  EXPECT_EQ(manager->PassivateActorByName("Twin"), 1);
  EXPECT_EQ(manager->ActiveActorsList->m_Count, 0u);
}

TEST_F(ManagerFixture, CreateFindsMovesOrMakesAnActor) {
  // The three calls with one name take the three paths in turn: make the actor, find it where it
  // is, then move it to the other list. The count of 1 at the end shows that finding and moving
  // add no reference.
  rkActor *made = manager->CreateActiveActor(nullptr, "Duck");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_Manager, manager);
  EXPECT_EQ(manager->CreateActiveActor(nullptr, "Duck"), made);
  EXPECT_EQ(manager->CreatePassiveActor(nullptr, "Duck"), made);  // moved, not made
  EXPECT_EQ(manager->ActiveActorsList->m_Count, 0u);
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
  EXPECT_EQ(made->m_RefCount, 1u);
}

TEST_F(ManagerFixture, BroadcastsPostToEachActorOfTheList) {
  rkActor *a = Actor("A");
  rkActor *b = Actor("B");
  manager->AddActiveActor(a);
  manager->AddActiveActor(b);
  // A's queue gets an equal stimulus first, so the broadcast is suppressed for A and accepted for
  // B, and both queues end with one entry.
  Post(a, 10);
  rkStimulus *start = new rkStimulus(STIM_RACESTART, 0, 0);
  // Without this reference the test could not read m_RefCount once the queues have decided: a
  // stimulus that nobody holds may be freed.
  start->Hold();
  EXPECT_EQ(manager->PostToActiveActors(start), 1);
  EXPECT_EQ(start->m_RefCount, 2u);  // the poster and B's queue; A had one already
  EXPECT_EQ(a->StimuliiToComputeList->m_Count, 1u);
  EXPECT_EQ(b->StimuliiToComputeList->m_Count, 1u);
  // The result is 1 even when no actor received the stimulus, so it does not prove a delivery.
  EXPECT_EQ(manager->PostToKernelActors(start), 1);  // empty kernel list
  EXPECT_EQ(start->m_RefCount, 2u);
  start->Release();
}

TEST_F(ManagerFixture, SendStimulusDeletesASuppressedDuplicate) {
  rkActor *actor = Actor("Car");
  manager->AddActiveActor(actor);
  manager->SendStimulus(actor, STIM_DRIVEKEYS, 1, 2);
  manager->SendStimulus(actor, STIM_DRIVEKEYS, 1, 2);  // freed at once (ASan: no leak)
  ASSERT_EQ(actor->StimuliiToComputeList->m_Count, 1u);
  EXPECT_EQ(actor->StimuliiToComputeList->m_Head->m_Object->m_RefCount, 1u);
}

// An action that passivates another actor of the list during the pass.
void PassivateUser(ProbeAction *self) {
  // Runs inside the manager's pass, from m_OnExecute, so the list changes while it is being
  // walked. m_User must hold an rkActor pointer, as the cast cannot check it.
  rkActorManager *manager = self->GetActorManager();
  manager->PassivateActor(static_cast<rkActor *>(self->m_User));
}

// An action that removes its own actor from the manager.
void RemoveSelf(ProbeAction *self) { self->GetActorManager()->RemoveActor(self->GetActor()); }

TEST_F(ManagerFixture, PassSurvivesActorsLeavingDuringIt) {
  rkActor *a = Actor("A");
  rkActor *b = Actor("B");
  rkActor *c = Actor("C");
  rkActor *d = Actor("D");
  for (rkActor *actor : {a, b, c, d}) manager->AddActiveActor(actor);
  // Action 0 of "ASeqLife" is the probe that Actor() made. It logs its name before it calls
  // m_OnExecute, which is why A comes before B in the expected log.
  ProbeAction *first = ProbeAt(a->FindSequence("ASeqLife"), 0);
  first->m_OnExecute = PassivateUser;
  first->m_User = b;
  ProbeAt(c->FindSequence("ASeqLife"), 0)->m_OnExecute = RemoveSelf;
  manager->StepActiveActors();
  // B steps once as it leaves and is not visited again; C removes (and so deletes) itself
  // during its own step; D still runs.
  EXPECT_EQ(log.Joined(), "A B C D");
  // Of four actors, B moved to the passive list and C was removed, which leaves A and D active.
  EXPECT_EQ(manager->ActiveActorsList->m_Count, 2u);
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
}

TEST_F(ManagerFixture, ActionPassivatingItsOwnActorDoesNotRecurse) {
  rkActor *a = Actor("A");
  // The second sequence shows that the step under way still finishes after its actor has changed
  // lists. Leaving normally costs one extra step, but here that step would run the same action
  // again and passivate again, so "A" must appear only once.
  rkActionSequence *second = new rkActionSequence(a, "ASeqSecond", RKSEQ_RUNNING, 0, 0);
  new ProbeAction(second, "second", &log, RKACTION_LOOP);
  manager->AddActiveActor(a);
  ProbeAction *first = ProbeAt(a->FindSequence("ASeqLife"), 0);
  first->m_OnExecute = PassivateUser;
  first->m_User = a;
  manager->StepActiveActors();
  EXPECT_EQ(log.Joined(), "A second");
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
}

TEST_F(ManagerFixture, GroupPassesMarkTheActors) {
  rkActor *a = Actor("A");
  manager->AddActiveActor(a);
  // Set beforehand, so that the 0 below proves the group 0 pass clears the mark and does not
  // merely find it clear.
  a->m_Group1Done = 1;
  manager->StepActiveActorsGroup0();
  EXPECT_EQ(a->m_Group1Done, 0);
  manager->StepActiveActorsGroup1();
  EXPECT_EQ(a->m_Group1Done, 1);
}

TEST_F(ManagerFixture, RemovalsForgetThePlayer) {
  rkActor *car = Actor("Car");
  manager->AddActiveActor(car);
  // The car is in two lists. Although lookups by name skip the kernel list, removal by name must
  // clear it there too, along with m_PlayerActor, which the next Step would otherwise use after
  // the actor is gone.
  manager->AddKernelActor(car);
  manager->m_PlayerActor = car;
  manager->RemoveActorByName("Car");
  EXPECT_EQ(manager->m_PlayerActor, nullptr);
  EXPECT_EQ(manager->KernelActorsList->m_Count, 0u);
  manager->Step();  // no player: nothing posted, nothing touched
  rkActor *again = Actor("Car");
  manager->AddActiveActor(again);
  manager->m_PlayerActor = again;
  manager->RemoveAllActors();
  EXPECT_EQ(manager->m_PlayerActor, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drive keys.

std::set<int32_t> g_Held;
int32_t g_Queries = 0;
// Stands in for the platform's key query: the high bit means the key is down, as with
// GetAsyncKeyState. Counting the calls lets a test see which keys were not asked for.
int16_t HeldKeys(int32_t key) {
  ++g_Queries;
  return g_Held.count(key) ? static_cast<int16_t>(0x8000) : 0;
}

// One row of the check: the command state and the keys held, then the two parameters expected in
// the posted drive-keys stimulus.
struct KeyCase {
  int32_t state;
  std::set<int32_t> held;
  int32_t speed, steering;
};

TEST_F(ManagerFixture, DriveKeysFollowTheCommandTable) {
  const int32_t up = 0x26, down = 0x28, left = 0x25, right = 0x27, ctrl = 0x11;
  // In state 0 Up wins over Down, Down over Ctrl, and Left over Right. The state then changes the
  // outcome: Up with Left gives 1, 1 in state 0 but 0, 0 in states 1 and 2, and Down gives 2 with
  // Ctrl in state 0 but 3 alone in state 1.
  const KeyCase cases[] = {
      {0, {}, 0, 0},
      {0, {up, left}, 1, 1},
      {0, {up, down}, 1, 0},
      {0, {down, ctrl}, 2, 0},
      {0, {ctrl}, 3, 0},
      {0, {left, right}, 0, 1},
      {0, {right}, 0, 2},
      {1, {up, left}, 0, 0},
      {1, {down}, 3, 0},
      {1, {ctrl, right}, 3, 0},
      {2, {up, left}, 0, 0},
      {7, {down, ctrl, left}, 0, 0},  // beyond the table: its last row
  };
  manager->SetKeyStateSource(HeldKeys);
  manager->InitKeyCommands("bidon");
  rkActor *car = Actor("Car");
  manager->AddActiveActor(car);
  manager->m_PlayerActor = car;
  for (const KeyCase &c : cases) {
    g_Held = c.held;
    manager->m_KeyCommandState = c.state;
    // Each case needs an empty queue. The two cases before state 2 both give 3, 0, so the second
    // would be suppressed as a duplicate, and the head would still be an older case's stimulus.
    car->StimuliiToComputeList->RemoveAll();
    manager->ReadKeyboard();
    ASSERT_EQ(car->StimuliiToComputeList->m_Count, 1u);
    const rkStimulus *keys =
        static_cast<const rkStimulus *>(car->StimuliiToComputeList->m_Head->m_Object);
    EXPECT_EQ(keys->m_Type, STIM_DRIVEKEYS);
    EXPECT_EQ(keys->m_Param1, c.speed) << "state " << c.state << ", " << c.held.size() << " keys";
    EXPECT_EQ(keys->m_Param2, c.steering) << "state " << c.state;
  }
  // Up held: Down and Ctrl are not queried (their pressed marks wait), Left wins over Right.
  g_Held = {up, left};
  g_Queries = 0;
  manager->m_KeyCommandState = 0;
  manager->ReadKeyboard();
  // The two queries are Up and Left: each settles its own group, so the remaining keys are not
  // read.
  EXPECT_EQ(g_Queries, 2);
  manager->SetKeyStateSource(nullptr);
}

TEST_F(ManagerFixture, FrameStepQueuesTheDriveKeysOncePerPair) {
  manager->SetKeyStateSource(HeldKeys);
  manager->InitKeyCommands("bidon");
  g_Held.clear();
  rkActor *car = new rkActor(manager, nullptr, "Car");  // no sequences: the queue stays
  manager->AddActiveActor(car);
  manager->m_PlayerActor = car;
  // With no key held both steps produce the pair 0, 0. The first is queued and the second is
  // suppressed as its duplicate, so the count stays at 1.
  manager->Step();
  manager->Step();
  EXPECT_EQ(car->StimuliiToComputeList->m_Count, 1u);
  manager->SetKeyStateSource(nullptr);
}

TEST_F(ManagerFixture, PlatformKeysWithNothingHeldGiveNoCommands) {
  manager->InitKeyCommands("bidon");  // the platform's key state: no key is down headless
  rkActor *car = new rkActor(manager, nullptr, "Car");
  manager->AddActiveActor(car);
  manager->m_PlayerActor = car;
  manager->ReadKeyboard();
  // An idle keyboard still posts a stimulus, with both parameters 0, rather than posting nothing.
  ASSERT_EQ(car->StimuliiToComputeList->m_Count, 1u);
  const rkStimulus *keys =
      static_cast<const rkStimulus *>(car->StimuliiToComputeList->m_Head->m_Object);
  EXPECT_EQ(keys->m_Param1, 0);
  EXPECT_EQ(keys->m_Param2, 0);
}

TEST(Table2D, AccessorsClampToTheLastRowAndElement) {
  rkTable2D<float> table;
  // The shape must be set before Allocate, which follows it: a full table gets its elements at
  // once, an open one gets only empty rows.
  table.m_Shape = RKTABLE2D_FULL;
  ASSERT_EQ(table.Allocate(4, 3), 0);
  for (uint32_t r = 0; r < 4; ++r) {
    // Each value spells its position, row in the tens and column in the units. So 31 below means
    // that row 7 was clamped to 3, and 12 that element 5 was clamped to 2.
    for (uint32_t c = 0; c < 3; ++c) table.GetRow(r).GetAt(c) = static_cast<float>(10 * r + c);
  }
  EXPECT_EQ(table.GetRow(7).GetAt(1), 31.0f);
  EXPECT_EQ(table.GetRow(1).GetAt(5), 12.0f);
  EXPECT_EQ(&table.GetRow(9), &table.GetRow(3));
  table.Clear();
  EXPECT_EQ(table.m_Rows, 0u);
  EXPECT_EQ(table.m_Cols, 0u);
  table.m_Shape = RKTABLE2D_OPEN;
  ASSERT_EQ(table.Allocate(2, 5), 0);
  EXPECT_EQ(table.GetRow(0).m_Count, 0u);
  EXPECT_EQ(table.GetRow(1).m_Elements, nullptr);
  // In an open table each row is allocated by itself. This call returns true on success, while the
  // table's Allocate returns 0. Index 4 is then clamped to element 1, which starts at zero.
  ASSERT_TRUE(table.GetRow(1).Allocate(2));
  EXPECT_EQ(table.GetRow(1).GetAt(4), 0.0f);
}

TEST(SMAFileName, AppendsTheExtensionWhenTheNameHasNone) {
  const struct {
    // In these cases a last dot followed by none, two or three characters counts as an extension,
    // and one followed by six does not. The dot in "data.dir" belongs to the folder, so the name
    // after it still gets ".SMA".
    const char *given, *opened;
  } cases[] = {
      {"life", "life.SMA"},
      {"data\\life.sma", "data\\life.sma"},
      {"life.script", "life.script.SMA"},
      {"life.", "life."},
      {"scripts\\vie", "scripts\\vie.SMA"},
      {"vie.sm", "vie.sm"},
      {"data.dir\\vie", "data.dir\\vie.SMA"},
  };
  for (const auto &c : cases) {
    char name[256];
    rkMakeSMAFileName(c.given, name);
    EXPECT_STREQ(name, c.opened) << c.given;
  }
  char longName[400];
  std::memset(longName, 'x', sizeof longName - 1);
  longName[sizeof longName - 1] = '\0';
  char name[256];
  // The 399 characters are cut to 255 plus the terminator, which fills the 256-byte buffer and
  // leaves no room for the extension.
  rkMakeSMAFileName(longName, name);
  EXPECT_EQ(std::strlen(name), 255u);
}

// LoadSMA reads the file the name rule gives, on the manager's scene.
TEST(SMAFileName, LoadSMAOpensTheFileTheRuleNames) {
  QnSceneManager *scene = QuonCreateSceneManager("Monde");
  // The scene has an object for the decoy "Leurre" as well, so its absence at the end comes from
  // its file not being opened, not from a missing object.
  for (const char *name : {"Lutin", "Ogre", "Leurre"}) QuonCreateMoveable(scene, name);
  rkActorManager *manager = new rkActorManager(nullptr);
  manager->m_SceneManager = scene;
  auto script = [](const char *actor) {
    fixtures::SmaScript s;
    s.actors.push_back({actor, actor, {}, {}});
    s.active = {actor};
    return s;
  };
  // Fails if the folder already exists, so the test must start in a directory without "scripts".
  ASSERT_EQ(0, mkdir("scripts", 0777));
  ASSERT_TRUE(fixtures::WriteSmaFile("scripts/vie.SMA", script("Lutin")));
  ASSERT_TRUE(fixtures::WriteSmaFile("vie.sm", script("Ogre")));
  // The decoy: this is the file that would be opened if ".SMA" were wrongly added to "vie.sm".
  ASSERT_TRUE(fixtures::WriteSmaFile("vie.sm.SMA", script("Leurre")));
  QnDevice *device = nullptr;
  EXPECT_EQ(0, manager->LoadSMA("scripts\\vie", &device, nullptr));
  EXPECT_EQ(0, manager->LoadSMA("vie.sm", &device, nullptr));
  EXPECT_NE(nullptr, manager->FindActorByName("Lutin"));
  EXPECT_NE(nullptr, manager->FindActorByName("Ogre"));
  EXPECT_EQ(nullptr, manager->FindActorByName("Leurre"));
  // Both loads add to the same manager: the second does not replace the actor of the first.
  EXPECT_EQ(2u, manager->ActiveActorsList->m_Count);
  // The manager goes first because it still points at the scene that the next call deletes.
  delete manager;
  QuonDeleteAllObjects();
}

}  // namespace
