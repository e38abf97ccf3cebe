// The race world of the tests: the circuit's 21 lanes and its ground strip, the player's car
// and three computer cars with their path-following sequences (launched by the race status),
// and the race manager in its own sequence.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "circuit_writer.h"
#include "rkActionFollowPath.h"
#include "rkActionBump.h"
#include "rkActionRaceMan.h"
#include "rkCrashManager.h"
#include "rkPathSet.h"
#include "rkStimulus.h"
#include "world_probes.h"

struct RaceWorld : World {
  rkCrashManager *crash = nullptr;  // the manager, with collisions
  rkPathSet *lanes = nullptr;
  rkActor *cars[4] = {};
  rkActionFollowPath *paths[4] = {};
  rkActionRaceMan *race = nullptr;

  void SetUp() override {
    World::SetUp();
    delete manager;
    manager = crash = new rkCrashManager();
  }
  void TearDown() override {
    World::TearDown();
    if (lanes != nullptr) lanes->Release();
  }
  void MakeLanes() {
    ASSERT_TRUE(fixtures::WriteCircuit(""));
    lanes = new rkPathSet(fixtures::kCircuitLanes);
    lanes->Hold();
    for (int k = 0; k < fixtures::kCircuitLanes; ++k) {
      ASSERT_EQ(lanes->AddPath(fixtures::CircuitLaneName("", k).c_str()), 1);
    }
  }
  // A sequence launched by the race status stimulus.
  rkActionSequence *StatusSequence(rkActor *car, const char *name) {
    rkActionSequence *sequence = Sequence(car, name);
    sequence->LaunchList->AddRear(new rkStimulus(STIM_RACESTATUS, 0, 0));
    return sequence;
  }
  // The game's cars: the player on lane 18, the opponents on lanes 5, 13 and 19; the race
  // manager with the four racers; the player in a circuit race (game mode 4).
  void MakeRace() {
    MakeLanes();
    const char *names[4] = {"ActVoiture", "ActCourse1", "ActCourse2", "ActCourse3"};
    const char *sequences[4] = {"ASeqFollowRace", "ASeqFollowRace1", "ASeqFollowRace2",
                                "ASeqFollowRace3"};
    const uint32_t laneOf[4] = {18, 5, 13, 19};
    for (int i = 0; i < 4; ++i) {
      cars[i] = Actor(names[i], 0.0f, -3.4f, 0.0f);
      paths[i] = new rkActionFollowPath(StatusSequence(cars[i], sequences[i]), lanes, laneOf[i],
                                        i == 0 ? 0.5f : 0.3f, 0.015f, 0.0f, 2, 1, 0, 0.05f,
                                        0.01f, 0.035f, nullptr);
    }
    manager->m_PlayerActor = cars[0];
    manager->m_GameMode = 4;
    rkActor *boss = Actor("ActRaceManager");
    race = new rkActionRaceMan(Sequence(boss, "ASeqRaceManager"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(race->AddRacer(paths[i], i + 1), 1);
  }
  // The game's collision wiring of the racers: every pair bumps when touching (2 apart), and an
  // opponent chooses its lane when another car comes within 4.
  void MakeContacts() {
    for (int i = 0; i < 4; ++i) {
      const std::string n = i == 0 ? "" : std::to_string(i);
      new rkActionBump(Sequence(cars[i], ("ASeqBump" + n).c_str()), 0.3f, 1, race,
                       ("bumpAct" + n).c_str(), 0.0f);
      if (i > 0) new rkActionChoosePath(Sequence(cars[i], ("ASeqChoosePath" + n).c_str()), race);
    }
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        rkCollisionDesc *desc = new rkCollisionDesc();
        desc->m_Actor1 = cars[i];
        desc->m_Actor2 = cars[j];
        for (int k : {i, j}) {
          const std::string n = k == 0 ? "" : std::to_string(k);
          desc->AddActorSequence(cars[k], ("ASeqBump" + n).c_str(), RKCOLL_COLL, RKCOLL_LAUNCH);
          if (k > 0) {
            desc->AddActorSequence(cars[k], ("ASeqChoosePath" + n).c_str(), RKCOLL_IACT,
                                   RKCOLL_LAUNCH);
          }
        }
        crash->AddActiveCollision(desc);
        desc->m_CollisionThreshold = 4.0f;
        desc->m_InteractionThreshold = 16.0f;
        desc->m_ThresholdsValid = 1;
      }
    }
  }
  // One frame of the game: 66 ms, then the actor step.
  void Frame() {
    ActionClock::now += 66;
    manager->Step();
  }
};
