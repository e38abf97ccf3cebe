// The race manager: the grid and the start, the race states, the ranking by progress with its
// ties, the status stimuli with penalties, the laps to win, and a whole race of three computer
// cars and a tracked player on the circuit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "QnMoveable.h"
#include "race_world.h"

namespace {

using Race = RaceWorld;

// The status stimulus queued on the car since its last step (-1: none).
int32_t QueuedStatus(rkActor *car) {
  for (rkListNode *node = car->StimuliiToComputeList->m_Head; node != nullptr;
       node = node->m_Next) {
    rkStimulus *stimulus = static_cast<rkStimulus *>(node->m_Object);
    // The first status from the head wins, so an older one still queued hides a newer one.
    if (stimulus->m_Type == STIM_RACESTATUS) return stimulus->m_Param1;
  }
  return -1;
}

// Needed before a direct UpdateRanking call: no car steps in between to use up its queue, and
// QueuedStatus would return the earlier status.
void ClearQueue(rkActor *car) { car->StimuliiToComputeList->RemoveAll(); }

TEST_F(Race, TheFirstFrameSetsTheGridAndWaitsForTheStartSequence) {
  MakeRace();
  // Cleared first, so that the 1 expected below must come from the race's first frame.
  manager->m_KeyCommandState = 0;
  race->Start(2);
  EXPECT_EQ(race->m_LapsToWin, 2);
  Frame();
  EXPECT_EQ(race->m_State, RKRACE_WAITING);
  EXPECT_EQ(manager->m_KeyCommandState, 1) << "the player can only brake";
  EXPECT_EQ(paths[0]->m_FollowMode, 2 | 16) << "the player's lane action tracks";
  for (int i = 0; i < 4; ++i) {
    float p[3];
    Position(cars[i], p);
    EXPECT_FLOAT_EQ(p[0], g_RaceGrid[i].x) << i;
    EXPECT_FLOAT_EQ(p[1], -3.4f) << i;
    EXPECT_FLOAT_EQ(p[2], g_RaceGrid[i].z) << i;
    // Heading 238 degrees faces (-sin h, cos h) = (0.848, -0.530): the grid straight.
    float d[3];
    cars[i]->GetDirection(d[0], d[1], d[2]);
    EXPECT_NEAR(d[0], 0.848048f, 1e-4f) << i;
    EXPECT_NEAR(d[2], -0.529919f, 1e-4f) << i;
    EXPECT_EQ(cars[i]->m_Speed, 0.0f);
  }
  for (int frame = 0; frame < 20; ++frame) Frame();
  for (int i = 1; i < 4; ++i) {
    float p[3];
    Position(cars[i], p);
    EXPECT_FLOAT_EQ(p[0], g_RaceGrid[i].x) << "no status while waiting: the car stands";
    EXPECT_EQ(QueuedStatus(cars[i]), -1);
  }
  // Takes the place of the start sequence. The key state changes at once, but the cars get their
  // racing status with the next frame's ranking.
  race->SetState(RKRACE_RACING);
  EXPECT_EQ(manager->m_KeyCommandState, 0) << "free driving";
  Frame();
  EXPECT_EQ(QueuedStatus(cars[1]), RKRACE_STATUS_RACING);
}

TEST_F(Race, OutsideACircuitRaceThePlayersLaneActionDrivesItself) {
  MakeRace();
  // Set by hand so that the frame has something to clear: 2 | 16 must come back as plain 2.
  paths[0]->m_FollowMode |= RKFOLLOW_TRACKING;
  manager->m_GameMode = 0;
  race->Start(2);
  Frame();
  EXPECT_EQ(paths[0]->m_FollowMode, 2);
}

TEST_F(Race, TrackingSetLikeTheRaceManagerOnlyFollowsTheCar) {
  MakeRace();
  paths[0]->m_FollowMode |= 16;  // as the race manager sets it
  cars[0]->SetPosition(g_RaceGrid[0].x, -3.4f, g_RaceGrid[0].z);
  // Execute is called without a launching stimulus, so the launch parameter is filled in here. It
  // asks for race speed, which shows that tracking alone keeps the car standing.
  paths[0]->m_Sequence->m_LaunchParam1 = RKFOLLOW_SPEED_RACE;
  paths[0]->Execute();
  float p[3];
  Position(cars[0], p);
  EXPECT_FLOAT_EQ(p[0], g_RaceGrid[0].x) << "a tracked car is not driven";
  EXPECT_EQ(paths[0]->m_Laps, -1) << "behind the start line";
  EXPECT_EQ(paths[0]->m_Point, 0u);
}

TEST_F(Race, RankingFollowsProgressAndTiesGoToTheRacerAddedLater) {
  MakeRace();
  race->Start(3);
  Frame();
  const struct {
    float progress[4];
    int32_t ranked[4];
  } cases[] = {
      {{1.0f, 4.0f, 3.0f, 2.0f}, {1, 2, 3, 0}},
      {{5.0f, 5.0f, 1.0f, 5.0f}, {3, 1, 0, 2}},
      {{2.0f, 2.0f, 2.0f, 2.0f}, {3, 2, 1, 0}},
  };
  // Ranks count from 1 and racers from 0. In the second case racers 0, 1 and 3 tie at 5, so the
  // order is 3, 1, 0, and racer 2 with 1 comes last.
  for (const auto &c : cases) {
    for (int i = 0; i < 4; ++i) paths[i]->m_Progress = c.progress[i];
    race->m_RaceList->UpdateRanking(manager, 3, 0);
    for (uint32_t rank = 1; rank <= 4; ++rank) {
      EXPECT_EQ(race->GetRankedRacer(rank), c.ranked[rank - 1]) << rank;
    }
  }
  // Progress 10, 9, 8, 7 would put racer 0 first. With the last argument 1 the order of the
  // previous case stays, which had racer 3 first.
  for (int i = 0; i < 4; ++i) paths[i]->m_Progress = 10.0f - i;
  race->m_RaceList->UpdateRanking(manager, 3, 1);
  EXPECT_EQ(race->GetRankedRacer(1), 3) << "frozen";
  EXPECT_EQ(race->GetRankedRacer(0), -1);
  EXPECT_EQ(race->GetRankedRacer(5), -1) << "beyond the racers";
}

TEST_F(Race, StatusesTellLapsAndPenaltiesAndAnExpiredPenaltySendsItsLastFive) {
  MakeRace();
  race->Start(2);
  Frame();
  rkRaceList *list = race->m_RaceList;
  paths[0]->m_Laps = -1;  // before the start line: unsigned, so above any laps to win
  paths[1]->m_Laps = 1;
  paths[2]->m_Laps = 2;
  paths[3]->m_Laps = 0;
  // FindRacer selects the record that CurrentRecord returns, so it has to succeed first. The
  // lookup is repeated after each UpdateRanking below.
  ASSERT_TRUE(list->FindRacer(cars[3]));
  list->CurrentRecord()->m_PenaltyEnd = ActionClock::now + 100;
  for (rkActor *car : cars) ClearQueue(car);
  list->UpdateRanking(manager, 2, 0);
  // Against 2 laps to win, racer 1 with 1 lap still races and racer 2 with 2 is over. Racer 3 has
  // 0 laps, but its running penalty decides its status.
  const int32_t want[4] = {RKRACE_STATUS_OVER, RKRACE_STATUS_RACING, RKRACE_STATUS_OVER,
                           RKRACE_STATUS_PENALTY};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(QueuedStatus(cars[i]), want[i]) << i;
  EXPECT_EQ(race->IsOver(), 0) << "signed: -1 laps are not 2";

  ActionClock::now += 100;  // the end itself is not past yet
  ClearQueue(cars[3]);
  list->UpdateRanking(manager, 2, 0);
  EXPECT_EQ(QueuedStatus(cars[3]), RKRACE_STATUS_PENALTY);
  ASSERT_TRUE(list->FindRacer(cars[3]));
  EXPECT_NE(list->CurrentRecord()->m_PenaltyEnd, 0u);
  // One millisecond past the end, the update still sends the penalty but sets m_PenaltyEnd to 0,
  // which means no penalty. The update after that sends racing again.
  ActionClock::now += 1;
  ClearQueue(cars[3]);
  list->UpdateRanking(manager, 2, 0);
  EXPECT_EQ(QueuedStatus(cars[3]), RKRACE_STATUS_PENALTY) << "the frame that finds it past";
  ASSERT_TRUE(list->FindRacer(cars[3]));
  EXPECT_EQ(list->CurrentRecord()->m_PenaltyEnd, 0u);
  ClearQueue(cars[3]);
  list->UpdateRanking(manager, 2, 0);
  EXPECT_EQ(QueuedStatus(cars[3]), RKRACE_STATUS_RACING);
}

TEST_F(Race, TheRaceEndsOnTheFrameThePlayerHasItsLapsAndIsFinishedThreeSecondsLater) {
  MakeRace();
  race->Start(4);
  Frame();
  race->SetState(RKRACE_RACING);
  Frame();
  EXPECT_EQ(race->m_State, RKRACE_RACING);
  // The player stands on the grid, where tracking keeps its window and its laps.
  paths[0]->m_Laps = 3;
  Frame();
  EXPECT_EQ(race->m_State, RKRACE_RACING);
  paths[0]->m_Laps = 4;
  Frame();
  EXPECT_EQ(race->m_State, RKRACE_FINISHING);
  EXPECT_EQ(race->m_PlayerLaps, 4);
  EXPECT_EQ(manager->m_KeyCommandState, 1);
  const uint32_t finish = race->m_FinishTime;
  std::vector<int32_t> ranking;
  for (uint32_t rank = 1; rank <= 4; ++rank) ranking.push_back(race->GetRankedRacer(rank));
  // Runs as long as the next frame would still fall short of 3000 ms. That makes 45 frames, 2970
  // ms after the finish; the frame after the loop reaches 3036 ms.
  while (ActionClock::now + 66 - finish < 3000) {
    Frame();
    EXPECT_EQ(race->m_Finished, 0);
  }
  Frame();
  EXPECT_EQ(race->m_Finished, 1);
  for (uint32_t rank = 1; rank <= 4; ++rank) {
    EXPECT_EQ(race->GetRankedRacer(rank), ranking[rank - 1]) << "the ranking stays frozen";
  }
}

TEST_F(Race, StartResetAndTheRacerLimits) {
  MakeRace();
  EXPECT_EQ(race->AddRacer(paths[1], 4), -1) << "a fifth racer";
  race->Start(0);
  EXPECT_EQ(race->m_LapsToWin, 3) << "laps 0 keeps the laps to win";
  race->SetRacerSpeed(1, 0.42f);
  // A speed of 0 and a racer index of 4 are both ignored, so racer 1 keeps 0.42.
  race->SetRacerSpeed(1, 0.0f);
  race->SetRacerSpeed(4, 0.9f);
  EXPECT_FLOAT_EQ(paths[1]->m_MaxSpeed, 0.42f);
  Frame();
  // Values other than zero, so that the zeros after Reset prove it cleared them.
  paths[2]->m_Progress = 7.0f;
  paths[2]->m_SegmentLength = 3.0f;
  race->Reset();
  EXPECT_EQ(race->m_State, RKRACE_SETUP);
  EXPECT_EQ(paths[2]->m_Progress, 0.0f);
  EXPECT_EQ(paths[2]->m_SegmentLength, 0.0f);
  for (rkActor *car : cars) {
    EXPECT_EQ(car->m_Moveable->IsVisible(), 0);
    EXPECT_TRUE(manager->FindActorByName(car->m_Name) == car);
  }
  // Equal progress would rank racer 3 first, so racer 0 here shows that Reset restores the order
  // itself.
  EXPECT_EQ(race->GetRankedRacer(1), 0);
}

// Drives the player's car along a lane at a steady speed, facing its way: the test's stand-in
// for the player at the wheel.
struct LaneDriver {
  std::vector<fixtures::LanePoint> lane;
  // Index of the lane point being driven to; it wraps to 0 after the last one.
  int target = 0;
  // Distance covered per Drive call, in world units; Drive also copies it to the car's m_Speed.
  float speed;
  void Drive(rkActor *car) {
    float x, y, z;
    car->GetPosition(x, y, z);
    float left = speed;
    float dx = 0.0f, dz = 0.0f;
    // Spends the frame's distance point by point. With 0.4 to go and the next point 0.1 away, the
    // car lands on that point and drives the other 0.3 towards the following one. The lane needs
    // at least two distinct points, or the distance is never used up.
    while (left > 0.0f) {
      const fixtures::LanePoint &t = lane[target];
      dx = t.x - x;
      dz = t.z - z;
      const float dist = std::sqrt(dx * dx + dz * dz);
      // Here dist is above left and so above zero, which keeps the divisions valid. An exact hit
      // takes the path below and moves on to the next point.
      if (dist > left) {
        x += dx * left / dist;
        z += dz * left / dist;
        break;
      }
      x = t.x;
      z = t.z;
      left -= dist;
      target = (target + 1) % static_cast<int>(lane.size());
    }
    car->SetPosition(x, y, z);
    // A car at angle h faces (-sin h, cos h), hence the minus sign: driving along +x gives -90
    // degrees, which faces (1, 0). Without a direction the old heading stays.
    if (dx != 0.0f || dz != 0.0f) car->m_Moveable->SetRotation(0.0f, 1.0f, 0.0f, std::atan2(-dx, dz));
    car->m_Speed = speed;
  }
};

struct FullRace : RaceWorld {
  void RunTwoLaps();
  int laneChanges = 0;  // by the computer cars during the race
};

// Drives the player until the race leaves the racing state, comparing ranking and progress on the
// way, then waits for the finish. The caller adds MakeRace, with or without contacts, beforehand
// and judges laneChanges afterwards.
void FullRace::RunTwoLaps() {
  race->Start(2);
  Frame();
  race->SetState(RKRACE_RACING);
  LaneDriver player{fixtures::CircuitLane(3), 0, 0.4f};
  int frames = 0;
  // The frame limit turns a race that does not end into a failure at the state check below.
  while (race->m_State == RKRACE_RACING && frames < 20000) {
    uint32_t lanesBefore[4];
    for (int i = 0; i < 4; ++i) lanesBefore[i] = paths[i]->m_Lane;
    // Moved before the frame, so that tracking measures the player's new position in it.
    player.Drive(cars[0]);
    Frame();
    ++frames;
    for (int i = 1; i < 4; ++i) laneChanges += paths[i]->m_Lane != lanesBefore[i];
    if (race->m_State == RKRACE_RACING) {
      // Every ranking matches the progress measured in the same frame.
      for (uint32_t rank = 1; rank < 4; ++rank) {
        const int32_t a = race->GetRankedRacer(rank), b = race->GetRankedRacer(rank + 1);
        ASSERT_GE(race->m_RaceList->m_ProgressTable[a], race->m_RaceList->m_ProgressTable[b]);
      }
    }
  }
  ASSERT_EQ(race->m_State, RKRACE_FINISHING) << "after " << frames << " frames";
  EXPECT_EQ(paths[0]->m_Laps, 2);
  for (int i = 1; i < 4; ++i) {
    EXPECT_GE(paths[i]->m_Laps, 1) << "the computer cars race too";
    // Each computer car stays within its lane's reach of the track.
    float p[3];
    Position(cars[i], p);
    EXPECT_FLOAT_EQ(p[1], -3.4f);
  }
  // The ranking is the order of the progress table, most progress first.
  std::vector<int32_t> byProgress = {0, 1, 2, 3};
  const float *progress = race->m_RaceList->m_ProgressTable;
  // Equal values would keep the lower index first, while the ranking prefers the later racer, so
  // this comparison relies on distinct progress.
  std::stable_sort(byProgress.begin(), byProgress.end(),
                   [progress](int32_t a, int32_t b) { return progress[a] > progress[b]; });
  for (uint32_t rank = 1; rank <= 4; ++rank) {
    EXPECT_EQ(race->GetRankedRacer(rank), byProgress[rank - 1]) << rank;
  }
  // The computer cars roll out once they have their laps; the race finishes 3 s later.
  int waited = 0;
  while (!race->m_Finished && waited < 100) {
    player.Drive(cars[0]);
    Frame();
    ++waited;
  }
  EXPECT_EQ(race->m_Finished, 1);
  EXPECT_EQ(waited, 46) << "3000 ms of 66 ms frames";
}

TEST_F(FullRace, ARaceOfTwoLapsOnTheCircuitRunsToItsEndRankedByProgress) {
  MakeRace();
  RunTwoLaps();
  // MakeRace alone creates no lane choice action; MakeContacts adds those.
  EXPECT_EQ(laneChanges, 0) << "no lane choice without contacts";
}

TEST_F(FullRace, TheSameRaceWithBumpsAndLaneChoicesBetweenTheCars) {
  MakeRace();
  // Comes after MakeRace, because it wires up the cars and the race created there.
  MakeContacts();
  RunTwoLaps();
  EXPECT_GT(laneChanges, 0) << "cars near each other choose their lanes";
}

}  // namespace
