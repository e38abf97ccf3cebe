// Lane choice: nothing but the counter outside a circuit race, the random lane changes in the
// order of their draws, the move away from a slower car touched ahead, and actors that are no
// racers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "race_world.h"

namespace {

// The action under test belongs to cars[1], which starts on lane 5. Its sequence is launched once
// here and the tests then call Execute themselves, so the lane choice runs without the rest of the
// race moving.
struct Choose : RaceWorld {
  rkActionChoosePath *choose = nullptr;
  void SetUp() override {
    RaceWorld::SetUp();
    MakeRace();
    rkActionSequence *sequence = Sequence(cars[1], "ASeqChoosePath1");
    choose = new rkActionChoosePath(sequence, race);
    sequence->Launch();
  }
};

TEST_F(Choose, ConstructionRunsAfterTheCollisions) {
  EXPECT_STREQ(choose->m_Name, "CHOOSEPATH");
  EXPECT_EQ(choose->m_LaneWindow, 3u);
  EXPECT_EQ(choose->m_ShiftDown, 1);
  EXPECT_EQ(choose->m_Sequence->m_Group, RKSEQ_GROUP_AFTER);
  EXPECT_EQ(choose->m_CounterEnd, 2);
}

TEST_F(Choose, OutsideACircuitRaceOnlyTheCounterRuns) {
  manager->m_GameMode = 0;
  PlatformSrand(7);
  // With an end of 2 the action runs three times, at counter 0, 1 and 2. The third run passes the
  // end, which puts the counter back to 0 and clears m_Active.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(choose->m_Counter, i);
    EXPECT_EQ(choose->m_Active, 1);
    choose->Execute();
  }
  EXPECT_EQ(choose->m_Counter, 0);
  EXPECT_EQ(choose->m_Active, 0) << "past its end the counter stops: the sequence moves on";
  EXPECT_EQ(paths[1]->m_Lane, 5u);
}

TEST_F(Choose, WithoutACollisionTheLaneChangesAtRandomByOneOrTwo) {
  // The same draws replayed: r = PlatformRand() % 100 first, then n = (PlatformRand() & 1) + 1.
  PlatformSrand(12345);
  std::vector<uint32_t> want;
  // Signed, so that lane 1 minus 2 gives -1 and is clamped to 0 instead of wrapping round.
  int64_t lane = 5;
  for (int frame = 0; frame < 400; ++frame) {
    const int r = PlatformRand() % 100;
    // Drawn on each frame, even when r leaves the lane alone; skipping it would shift the later
    // draws.
    const int n = (PlatformRand() & 1) + 1;
    if (r >= 95) lane = std::max<int64_t>(0, lane - n);
    else if (r >= 90) lane = std::min<int64_t>(20, lane + n);
    want.push_back(static_cast<uint32_t>(lane));
  }
  PlatformSrand(12345);
  int changes = 0;
  for (int frame = 0; frame < 400; ++frame) {
    const uint32_t before = paths[1]->m_Lane;
    choose->Execute();
    ASSERT_EQ(paths[1]->m_Lane, want[frame]) << frame;
    changes += paths[1]->m_Lane != before;
  }
  // Ten values of r in 100 ask for a change, so about 40 are expected in 400 frames.
  EXPECT_GT(changes, 10);
  EXPECT_EQ(choose->m_Counter, 0) << "in a race the counter does not run";
}

TEST_F(Choose, ATouchedSlowerCarAheadWithinTheWindowMovesTheCarDown) {
  cars[1]->SetPosition(0.0f, 0.0f, 0.0f);  // facing +z
  cars[1]->m_Speed = 0.3f;
  const struct {
    const char *name;
    float otherZ, otherSpeed;
    uint32_t otherLane;
    int32_t shiftDown;
    uint32_t want;
  } cases[] = {
      {"slower, ahead, two lanes away", 2.0f, 0.1f, 7, 1, 4},
      {"level counts as ahead", 0.0f, 0.1f, 5, 1, 4},
      {"shift up when so set", 2.0f, 0.1f, 6, 0, 6},
      {"three lanes away: too far", 2.0f, 0.1f, 8, 1, 5},
      {"behind", -2.0f, 0.1f, 5, 1, 5},
      {"as fast", 2.0f, 0.3f, 5, 1, 5},
  };
  // The lane gap must be below m_LaneWindow, which is 3: lanes 5 and 7 differ by 2 and count, 5
  // and 8 differ by 3 and do not. The car's own lane is put back to 5 each time, as an earlier
  // case may have moved it.
  for (const auto &c : cases) {
    paths[1]->m_Lane = 5;
    paths[2]->m_Lane = c.otherLane;
    cars[2]->SetPosition(0.0f, 0.0f, c.otherZ);
    cars[2]->m_Speed = c.otherSpeed;
    choose->m_ShiftDown = c.shiftDown;
    choose->SetCollisionInfo(cars[2], 4.0f, 1.0f);
    choose->Execute();
    EXPECT_EQ(paths[1]->m_Lane, c.want) << c.name;
  }
}

TEST_F(Choose, ActorsThatAreNoRacersChangeNothing) {
  rkActor *stranger = Actor("Vache", 0.0f, 0.0f, 2.0f);
  cars[1]->m_Speed = 0.3f;
  choose->SetCollisionInfo(stranger, 4.0f, 1.0f);
  choose->Execute();
  EXPECT_EQ(paths[1]->m_Lane, 5u) << "the other actor is no racer";
  rkActionSequence *sequence = Sequence(stranger, "ASeqChoose");
  rkActionChoosePath *alone = new rkActionChoosePath(sequence, race);
  sequence->Launch();
  PlatformSrand(1);
  // A racer would change lanes about five times in 50 runs, so a lane moved by mistake would very
  // likely show below.
  for (int i = 0; i < 50; ++i) alone->Execute();  // its own actor is no racer
  rkActionChoosePath *noRace = new rkActionChoosePath(sequence, nullptr);
  noRace->Execute();
  const uint32_t lanes[4] = {18, 5, 13, 19};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(paths[i]->m_Lane, lanes[i]);
}

TEST_F(Choose, LaneChangesStopAtTheOuterLanes) {
  // The step of 2 is cut to the one lane left, and the call still returns 1. With 21 lanes the
  // upper end is 20.
  paths[1]->m_Lane = 1;
  EXPECT_EQ(paths[1]->LaneDown(2), 1);
  EXPECT_EQ(paths[1]->m_Lane, 0u);
  paths[1]->m_Lane = 19;
  EXPECT_EQ(paths[1]->LaneUp(2), 1);
  EXPECT_EQ(paths[1]->m_Lane, 20u);
}

}  // namespace
