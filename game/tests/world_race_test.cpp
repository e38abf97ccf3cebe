// The racing on the generated world, in the test's process with the game's own actors: the
// third opponent's route through the roads' junctions and the roundabout, a race of two laps on
// the circuit, and two cars that touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rkActionAutoDrive.h"
#include "rkActionBump.h"
#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkGroundWalker.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "session_fixture.h"

namespace {

const uint32_t kFrameMs = 66;  // one frame-time unit per frame

class WorldRaceTest : public SessionTest {
 protected:
  // Actor steps of the game on the stepped clock, without drawing.
  void Steps(rkGameManager &game, int count) {
    for (int i = 0; i < count; ++i) {
      game.Step();
      vhost::ClockFramePresented();
    }
  }
  void Post(rkGameManager &game, int32_t type) {
    rkStimulus *stimulus = new rkStimulus(type, 0, 0);
    stimulus->Hold();
    game.PostToKernelActors(stimulus);
    stimulus->Release();
  }
  // The race as the circuit question starts it, with the level's opponent speeds, up to the
  // end of the start sequence.
  rkActionRaceMan *StartRace(rkGameManager &game) {
    game.m_Level = 1;
    game.EnterCircuit();
    game.SetOpponentSpeeds();
    rkActionRaceMan *race = game.m_pRaceMan;
    if (race == nullptr) return nullptr;
    for (int i = 0; i < 5 && race->m_State != RKRACE_WAITING; ++i) Steps(game, 1);
    EXPECT_EQ(race->m_State, RKRACE_WAITING);
    race->SetState(RKRACE_RACING);
    return race;
  }
};

// The height of the ground face under (x, z); false when none.
bool GroundHeight(rkMeshInfo *ground, float x, float z, float *height) {
  for (uint32_t f = 0; f < ground->GetFaceCount(); ++f) {
    const rkGroundFace *face = ground->GetFace(f);
    if (!rkGroundWalker::IsOverFace(x, face->m_Vertex[0][1], z, 1000.0f, face)) continue;
    const float *n = face->m_Normal, *p = face->m_Vertex[0];
    if (n[1] == 0.0f) continue;
    *height = p[1] + (n[0] * (p[0] - x) + n[2] * (p[2] - z)) / n[1];
    return true;
  }
  return false;
}

bool OnRoad(rkMeshInfo *road, float x, float z) {
  static const int32_t kSides[4] = {1, 2, 4, 8};
  for (uint32_t q = 0; q < road->m_QuadCount; ++q)
    if (road->QuadOutside(x, z, q, kSides) == 0) return true;
  return false;
}

// The third opponent follows its route: right at JW, over the crossroads J0, right into the
// roundabout and round it anticlockwise to its north arm, up E1, along E2, down V2 and back on
// L1 and L2 to its start; on the road all the way, on the ground.
TEST_F(WorldRaceTest, TheThirdOpponentsRouteTurnsThroughTheJunctionsAndTheRoundabout) {
  rkGameManager &game = LoadGame();
  rkActor *opponent = game.m_CarActors[3];
  ASSERT_NE(opponent, nullptr);
  rkMeshInfo *road = static_cast<rkMeshInfo *>(game.m_Grounds[0]);
  ASSERT_NE(road, nullptr);
  ASSERT_GT(road->GetFaceCount(), 0u);
  Post(game, STIM_OPENWORLD);
  vhost::ClockSetStep(kFrameMs, timeGetTime());

  struct Checkpoint {
    const char *name;
    float x, z;
  };
  // Points of the right-hand lane, 2.6 from the centreline, in the order the route passes them.
  const Checkpoint checkpoints[] = {
      {"L3 south", 37.4f, 30.0f},     {"road west of JW", 20.0f, -7.4f},
      {"J0", 0.0f, -7.4f},           {"C2 west", -60.0f, -7.4f},
      {"ring north-east", -82.7f, 2.6f},
      {"E1 north", -87.4f, 100.0f},  {"JE", -87.4f, 162.0f},
      {"E2 east", 0.0f, 162.4f},     {"JV", 92.0f, 162.4f},
      {"L1 west", 80.0f, 149.6f},     {"back on L2", 51.0f, 114.0f},
  };
  size_t next = 0;
  int offRoad = 0, offGround = 0, still = 0;
  float worstHeight = 0;
  for (int frame = 0; frame < 3000 && next < sizeof checkpoints / sizeof checkpoints[0]; ++frame) {
    Steps(game, 1);
    float x, y, z;
    opponent->GetPosition(x, y, z);
    if (!OnRoad(road, x, z)) ++offRoad;
    float ground = 0;
    if (!GroundHeight(road, x, z, &ground)) ++offGround;
    else worstHeight = std::max(worstHeight, std::fabs(y - ground));
    still = opponent->m_Speed == 0.0f ? still + 1 : 0;
    ASSERT_LT(still, 20) << "the car stopped at (" << x << ", " << z << ")";
    const Checkpoint &c = checkpoints[next];
    if (std::hypot(x - c.x, z - c.z) < 4.0f) ++next;
  }
  EXPECT_EQ(next, sizeof checkpoints / sizeof checkpoints[0])
      << "the route lost its way after " << (next > 0 ? checkpoints[next - 1].name : "its start");
  EXPECT_EQ(offRoad, 0);
  EXPECT_EQ(offGround, 0);
  EXPECT_LE(worstHeight, 0.01f);
}

// Drives the player's car along a lane at a steady speed, facing its way: the test's stand-in
// for the player at the wheel.
struct LaneDriver {
  rkPathSet *lanes;
  uint32_t lane;
  float speed;
  uint32_t target = 0;
  void Drive(rkActor *car) {
    float x, y, z;
    car->GetPosition(x, y, z);
    float left = speed, dx = 0, dz = 0;
    while (left > 0.0f) {
      rkPathPoint *t = lanes->GetPoint(lane, target);
      dx = t->m_X - x;
      dz = t->m_Z - z;
      float dist = std::hypot(dx, dz);
      if (dist > left) {
        x += dx * left / dist;
        z += dz * left / dist;
        break;
      }
      x = t->m_X;
      z = t->m_Z;
      left -= dist;
      target = (target + 1) % lanes->m_PointCount;
    }
    car->SetPosition(x, y, z);
    if (dx != 0.0f || dz != 0.0f) car->m_Moveable->SetRotation(0.0f, 1.0f, 0.0f, std::atan2(-dx, dz));
    car->m_Speed = 0.0f;  // the stand-in moves it; the driving action has nothing to add
  }
};

// Every place of the ranking has at least the progress of the next one.
void ExpectRankedByProgress(rkActionRaceMan *race, const char *when) {
  const float *progress = race->m_RaceList->m_ProgressTable;
  for (uint32_t rank = 1; rank < 4; ++rank) {
    int32_t a = race->GetRankedRacer(rank), b = race->GetRankedRacer(rank + 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_GE(progress[a], progress[b]) << when << ", places " << rank << " and " << rank + 1;
  }
}

// A race of two laps (level 1) with the three computer cars and the player's car driven round:
// ranked by progress all along, finished on the frame the player has its laps, the podium due
// 3000 ms later with the ranking frozen.
TEST_F(WorldRaceTest, ARaceOfTwoLapsOnTheGeneratedCircuitRunsToItsEnd) {
  rkGameManager &game = LoadGame();
  vhost::ClockSetStep(kFrameMs, timeGetTime());
  rkActionRaceMan *race = StartRace(game);
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->m_LapsToWin, 2);
  rkActor *car = game.m_CarActors[0];
  LaneDriver player{static_cast<rkPathSet *>(game.m_Grounds[2]), 2, 0.33f};
  rkActionFollowPath *paths[4];
  for (uint32_t i = 0; i < 4; ++i) paths[i] = race->m_RaceList->Record(i)->m_PathAction;
  EXPECT_EQ(paths[0]->m_FollowMode & 16, 16) << "the player is tracked";
  float start[4][3];
  for (int i = 0; i < 4; ++i) game.m_CarActors[i]->GetPosition(start[i][0], start[i][1], start[i][2]);

  int frames = 0;
  while (race->m_State == RKRACE_RACING && frames < 3000) {
    player.Drive(car);
    Steps(game, 1);
    ++frames;
    ExpectRankedByProgress(race, "racing");
    if (HasFailure()) return;
  }
  ASSERT_EQ(race->m_State, RKRACE_FINISHING) << "after " << frames << " frames";
  EXPECT_EQ(paths[0]->m_Laps, 2);
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE("opponent " + std::to_string(i));
    EXPECT_GE(paths[i]->m_Laps, 1) << "the computer cars race too";
    float x, y, z;
    game.m_CarActors[i]->GetPosition(x, y, z);
    EXPECT_NEAR(y, -3.4f, 0.01f) << "on the track";
    EXPECT_GT(std::hypot(x - start[i][0], z - start[i][2]) + paths[i]->m_Progress, 10.0f);
  }
  std::vector<int32_t> ranking;
  for (uint32_t rank = 1; rank <= 4; ++rank) ranking.push_back(race->GetRankedRacer(rank));

  int waited = 0;
  while (!race->m_Finished && waited < 100) {
    player.Drive(car);
    Steps(game, 1);
    ++waited;
    EXPECT_EQ(race->m_State, RKRACE_FINISHING);
  }
  EXPECT_EQ(race->m_Finished, 1);
  EXPECT_EQ(waited, 46) << "3000 ms of 66 ms frames";
  for (uint32_t rank = 1; rank <= 4; ++rank)
    EXPECT_EQ(race->GetRankedRacer(rank), ranking[rank - 1]) << "the ranking is frozen";
}

// The player's car driven into the first opponent on the grid: the two are pushed apart and
// the crash sound, one of each car, plays once for the touch.
TEST_F(WorldRaceTest, TwoCarsThatTouchArePushedApartAndTheCrashSoundPlaysOnce) {
  rkGameManager &game = LoadGame();
  ASSERT_NE(game.m_pSoundMixer, nullptr);
  vhost::ClockSetStep(kFrameMs, timeGetTime());
  rkActionRaceMan *race = StartRace(game);
  ASSERT_NE(race, nullptr);
  rkActor *car = game.m_CarActors[0], *other = game.m_CarActors[1];
  std::vector<rkActionBump *> bumps;
  for (int i = 0; i < 4; ++i) {
    rkActionSequence *sequence = game.m_CarActors[i]->FindSequence(
        i == 0 ? "ASeqBump" : ("ASeqBump" + std::to_string(i)).c_str());
    ASSERT_NE(sequence, nullptr);
    bumps.push_back(static_cast<rkActionBump *>(sequence->GetAction(0)));
    EXPECT_GE(bumps.back()->m_SoundID, 0) << "the crash sound of car " << i;
  }
  // The player's car just behind the first opponent, overlapping it.
  float x, y, z;
  other->GetPosition(x, y, z);
  float dx, dy, dz;
  other->GetDirection(dx, dy, dz);
  car->SetPosition(x - 0.5f * dx, y, z - 0.5f * dz);
  car->m_Moveable->SetRotation(0.0f, 1.0f, 0.0f, std::atan2(-dx, dz));
  car->SetLastPosition(x - 0.5f * dx, y, z - 0.5f * dz);

  int starts = 0, started = -1;
  std::vector<int32_t> playing(4, 0);
  float closest = 1e9f, last = 0;
  for (int frame = 0; frame < 10; ++frame) {
    car->m_Speed = 0.0f;
    Steps(game, 1);
    for (int i = 0; i < 4; ++i) {
      int32_t state = game.m_pSoundMixer->GetState((uint32_t)bumps[i]->m_SoundID);
      if (state == 1 && playing[i] != 1) ++starts, started = i;
      playing[i] = state;
    }
    float ax, ay, az, bx, by, bz;
    car->GetPosition(ax, ay, az);
    other->GetPosition(bx, by, bz);
    last = std::hypot(ax - bx, az - bz);
    closest = std::min(closest, last);
  }
  EXPECT_GT(last, 1.0f) << "pushed apart, from 0.5";
  EXPECT_EQ(starts, 1) << "one crash sound for one touch";
  EXPECT_EQ(started, 0) << "the player's car's";
  EXPECT_NE(race->m_RaceList->Record(0)->m_PenaltyEnd, 0u) << "a crash in a race is penalised";
}

}  // namespace
