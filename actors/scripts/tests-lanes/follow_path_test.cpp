// Lane following: construction, the first frame, points reached within a frame, laps on closed
// and open lanes, the speed commands, the turn towards the lane, lane changes, tracking of a car
// driven by someone else, and a collision response's stored collision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "path_writer.h"
#include "rkActionFollowPath.h"
#include "rkPathSet.h"
#include "world_probes.h"

namespace {

using fixtures::LanePoint;

// Drives a car along lanes read from path files and checks the follow action's fields after each
// frame. The fixture writes the lane files, loads them into a path set and builds an action on
// that set; a test then puts a command into the launch parameters of the action's sequence, calls
// Execute and reads position, speed, points and laps. Without the tracking mode the action moves
// the car itself. With it the car is placed by the test and the action only works out where it is.
// The set is shared by reference count, so it outlives the actions that use it.
const float kAccel = 0.015f, kMaxWheel = 0.05f, kWheelStep = 0.01f, kBrake = 0.035f;

struct Lanes : World {
  rkPathSet *set = nullptr;
  // The world goes first because its actors own the actions, and each action on a set holds a
  // reference to it. The test's own reference is dropped last; it is null in a test that builds no
  // set or has already released it.
  void TearDown() override {
    World::TearDown();
    if (set != nullptr) set->Release();
  }
  // Lanes running along +z at the given x offsets, points at z = 0, 10, 20, ...; trailer 1 makes
  // them closed.
  void MakeSet(std::vector<float> xs, int points, int trailer) {
    // The pointer is overwritten without a release, so a test that builds several sets has to
    // release the previous one itself, as the looping tests do.
    set = new rkPathSet(static_cast<uint32_t>(xs.size()));
    set->Hold();  // the test's own reference
    for (size_t i = 0; i < xs.size(); ++i) {
      std::vector<LanePoint> lane;
      for (int p = 0; p < points; ++p) lane.push_back({xs[i], 10.0f * p});
      const std::string name = "Lane" + std::to_string(i) + ".pth";
      // A fatal assertion leaves only this helper, not the calling test, so after a failed write
      // the test carries on with fewer lanes than it asked for.
      ASSERT_TRUE(fixtures::WritePathFile(name, lane, trailer));
      ASSERT_EQ(1, set->AddPath(name.c_str()));
    }
  }
  // A closed square circuit of `lanes` lanes, 4 points each: lane i is the square of half size
  // h = 10 + 5 i about the origin, from point 0 at (h, -h) along +z to (h, h), then to (-h, h)
  // and (-h, -h); higher lanes lie outside, as on the straight lanes (towards +x along +z).
  void MakeSquare(int lanes) {
    // Lane 0 has h = 10, so its sides are 20 units and one round is 80; lane 1 has h = 15 and a
    // round of 120. The gap between the two is 5 units wide on each side, and the tracking tests
    // place their cars in it.
    set = new rkPathSet(static_cast<uint32_t>(lanes));
    set->Hold();
    for (int i = 0; i < lanes; ++i) {
      const float h = 10.0f + 5.0f * i;
      std::vector<LanePoint> lane = {{h, -h}, {h, h}, {-h, h}, {-h, -h}};
      const std::string name = "Square" + std::to_string(i) + ".pth";
      ASSERT_TRUE(fixtures::WritePathFile(name, lane, 1));
      ASSERT_EQ(1, set->AddPath(name.c_str()));
    }
  }
  // Each call makes a new sequence on the actor, so two calls for one car give two independent
  // actions. The null name at the end selects the default one, FOLLOWPATH. The caller does not
  // delete the action: it goes with its actor.
  rkActionFollowPath *Follow(rkActor *actor, uint32_t lane, float maxSpeed = 0.3f,
                             float accel = kAccel) {
    rkActionSequence *sequence = Sequence(actor, "ASeqFollowRace");
    return new rkActionFollowPath(sequence, set, lane, maxSpeed, accel, 0.0f, 2, 1, 0, kMaxWheel,
                                  kWheelStep, kBrake, nullptr);
  }
  // The action reads its orders from the launch parameters of its sequence. They stay in place
  // after a frame, so one call holds for the following frames until another call replaces it.
  static void Command(rkActionFollowPath *action, int32_t speed, int32_t steer = 0) {
    action->m_Sequence->m_LaunchParam1 = speed;
    action->m_Sequence->m_LaunchParam2 = steer;
  }
  // The next frame, 66 ms after the previous one (a frame factor of 1).
  static void Frame(rkActionFollowPath *action) {
    // The clock moves before Execute, so that this call already sees the 66 ms as elapsed.
    ActionClock::now += 66;
    action->Execute();
  }
};

TEST_F(Lanes, ConstructionTakesTheLaneTheSpeedAndAReferenceOnTheSet) {
  MakeSet({0.0f, 5.0f}, 4, 0);
  rkActor *car = Actor("Car");
  car->m_Steering = 0.5f;
  rkActionFollowPath *action = Follow(car, 7);
  EXPECT_STREQ("FOLLOWPATH", action->m_Name);
  EXPECT_EQ(0u, action->m_Lane) << "a lane beyond the set gives lane 0";
  EXPECT_EQ(2u, set->m_RefCount) << "the test's reference and the action's";
  EXPECT_EQ(&car->m_Speed, action->m_pSpeed);
  // The wheel angle starts from the car's present steering, scaled by the largest angle: 0.5 *
  // 0.05 = 0.025.
  EXPECT_FLOAT_EQ(0.5f * kMaxWheel, action->m_Wheel);
  EXPECT_EQ(0u, action->m_Point);
  EXPECT_EQ(1u, action->m_NextPoint);
  EXPECT_EQ(2, action->GetCounterEnd());
  // This second action raises the set's count to 3; removing the car below destroys both actions
  // and brings it back to 1.
  EXPECT_EQ(1u, Follow(car, 1)->m_Lane);
  manager->RemoveActor(car);
  EXPECT_EQ(1u, set->m_RefCount) << "the actions' references are dropped with them";
}

TEST_F(Lanes, TheFirstFrameStartsCountingAtPointOne) {
  MakeSet({0.0f}, 4, 1);
  rkActionFollowPath *action = Follow(Actor("Car"), 0);
  // A stale pair, as if heading from the last point to the first. The first Execute must replace
  // it by 1 and 2 without taking the passage of point 0 for a lap.
  action->m_Point = 3;
  action->m_NextPoint = 0;
  Command(action, RKFOLLOW_SPEED_COAST);
  action->Execute();
  EXPECT_EQ(0, action->m_Laps);
  EXPECT_EQ(1u, action->m_Point);
  EXPECT_EQ(2u, action->m_NextPoint);
  EXPECT_EQ(1, action->m_Started);
  EXPECT_EQ(RKACTION_TIMING_RUNNING, action->m_TimingState);
}

TEST_F(Lanes, APointReachedWithinAFrameIsPassedAndTheRestSpentTowardsTheNext) {
  MakeSet({0.0f}, 4, 0);
  rkActor *car = Actor("Car", 0.0f, 0.0f, 9.0f);
  // The speed already equals the maximum and the acceleration is 0, so the race command leaves the
  // step at exactly 2 units.
  car->m_Speed = 2.0f;
  rkActionFollowPath *action = Follow(car, 0, 2.0f, 0.0f);
  Command(action, RKFOLLOW_SPEED_RACE);
  action->Execute();  // frame factor 1: a step of 2, the target 1 unit away
  float p[3];
  Position(car, p);
  EXPECT_NEAR(0.0f, p[0], 1e-4f);
  EXPECT_NEAR(11.0f, p[2], 1e-4f) << "on the point, then the remaining unit along the lane";
  EXPECT_EQ(2u, action->m_Point);
  EXPECT_EQ(3u, action->m_NextPoint);
  EXPECT_FLOAT_EQ(10.0f, action->m_SegmentLength);
  EXPECT_FLOAT_EQ(1.0f, action->m_Progress) << "point 2 less the whole new segment to go";
  Frame(action);
  Position(car, p);
  EXPECT_NEAR(13.0f, p[2], 1e-4f);
  // The frame began at z = 11, 9 units short of point 2 on a segment of 10, which gives 2 - 9 / 10
  // = 1.1, although the car now stands at 13.
  EXPECT_NEAR(1.1f, action->m_Progress, 1e-5f) << "measured from before the frame's move";
}

// m_Point is the point the car is heading for and m_NextPoint the one after it. On a closed lane
// the lap is counted when point 0 is reached and the pair moves from 0, 1 to 1, 2, not when point
// 0 becomes the target. On an open lane the pair 3, 3 marks the last stretch; passing it stops the
// action and puts the pair back to 0, 1.
TEST_F(Lanes, PointsAdvanceAndLapsCountOnClosedAndOpenLanes) {
  struct Case {
    const char *what;
    int trailer;
    uint32_t point, next;
    int32_t laps;
    uint32_t wantPoint, wantNext;
    int32_t wantLaps, wantMoving, wantActive;
  } cases[] = {
      {"mid-lane", 0, 1, 2, 0, 2, 3, 0, 1, 1},
      {"open lane: heading for the last point", 0, 2, 3, 0, 3, 3, 0, 1, 1},
      {"open lane: the last point reached stops the action", 0, 3, 3, 0, 0, 1, 0, 0, 0},
      {"closed lane: after the last point comes point 0", 1, 2, 3, 0, 3, 0, 0, 1, 1},
      {"closed lane: from the last point to point 0", 1, 3, 0, 0, 0, 1, 0, 1, 1},
      {"closed lane: reaching point 0 counts a lap", 1, 0, 1, 2, 1, 2, 3, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only the test's reference is dropped here. The action of the previous case still holds its
    // own, so that set lives on until the world is torn down.
    if (set != nullptr) set->Release();
    MakeSet({0.0f}, 4, c.trailer);
    rkActionFollowPath *action = Follow(Actor("Car"), 0);
    // The action has to be active and moving beforehand, or the open-lane row that expects both to
    // be cleared would prove nothing.
    action->Activate();
    action->m_Moving = 1;
    action->m_Point = c.point;
    action->m_NextPoint = c.next;
    action->m_Laps = c.laps;
    action->AdvancePoint();
    EXPECT_EQ(c.wantPoint, action->m_Point);
    EXPECT_EQ(c.wantNext, action->m_NextPoint);
    EXPECT_EQ(c.wantLaps, action->m_Laps);
    EXPECT_EQ(c.wantMoving, action->m_Moving);
    EXPECT_EQ(c.wantActive, action->m_Active);
  }
}

// The car is at z = 29 and the lane ends at z = 30. One unit of the step of 2 reaches the last
// point and the other is dropped, because by then the points are back at 0 and 1 and following
// them would turn the car round.
TEST_F(Lanes, ACarReachingTheEndOfAnOpenLaneStopsOnItsLastPoint) {
  MakeSet({0.0f}, 4, 0);
  rkActor *car = Actor("Car", 0.0f, 0.0f, 29.0f);
  car->m_Speed = 2.0f;
  rkActionFollowPath *action = Follow(car, 0, 2.0f, 0.0f);
  Command(action, RKFOLLOW_SPEED_RACE);
  action->Activate();
  // Marks the first frame as done; otherwise Execute would begin the count again and replace the
  // points set below by 1 and 2.
  action->m_Started = 1;
  action->m_Point = 3;  // heading for the last point, 1 unit away, with a step of 2
  action->m_NextPoint = 3;
  action->Execute();
  float p[3];
  Position(car, p);
  EXPECT_NEAR(30.0f, p[2], 1e-4f) << "the rest of the step is not spent driving back";
  EXPECT_EQ(0, action->m_Moving);
  EXPECT_EQ(0, action->m_Active);
  EXPECT_EQ(0u, action->m_Point);
  EXPECT_EQ(1u, action->m_NextPoint);
}

TEST_F(Lanes, ACarDrivenRoundAClosedLaneCountsOneLapPerRound) {
  MakeSquare(1);
  rkActor *car = Actor("Car", 10.0f, 0.0f, -10.0f);
  // An acceleration equal to the maximum speed of 1 brings the car to full speed in its first
  // frame, so frames and units travelled roughly agree.
  rkActionFollowPath *action = Follow(car, 0, 1.0f, 1.0f);
  Command(action, RKFOLLOW_SPEED_RACE);
  action->Execute();
  EXPECT_EQ(0, action->m_Laps);
  // One round is 80 units; at one unit per frame.
  for (int i = 0; i < 85; ++i) Frame(action);
  EXPECT_EQ(1, action->m_Laps);
  // Progress is counted in points and carries on across laps. Some 86 units over sides of 20 make
  // roughly 4.3, of which 4 belong to the finished round.
  EXPECT_GT(action->m_Progress, 4.0f);
  EXPECT_LT(action->m_Progress, 6.0f);
  float p[3];
  Position(car, p);
  EXPECT_NEAR(10.0f, p[0], 0.5f) << "back on the first side, past the start";
}

TEST_F(Lanes, SpeedCommands) {
  // Each row is one frame from a given speed. Limits are applied after the change: 0.295 + 0.015
  // passes the maximum and becomes 0.3, and 0.02 - 0.035 falls below zero and becomes 0. A car
  // rolling backwards under command 1 is slowed by the brake value, not by the smaller
  // acceleration: -0.1 + 0.035 = -0.065.
  struct Case {
    const char *what;
    int32_t command;
    float speed;
    float want;
    int32_t moving;  // -1: unchanged from 1
  } cases[] = {
      {"0 coasts down by the acceleration", 0, 0.1f, 0.1f - kAccel, 1},
      {"0 stops at 0", 0, 0.01f, 0.0f, 1},
      {"0 from reverse stops at 0", 0, -0.01f, 0.0f, 1},
      {"1 accelerates", 1, 0.1f, 0.1f + kAccel, 1},
      {"1 stops at the cruising speed", 1, 0.295f, 0.3f, 1},
      {"1 brakes a car going backwards", 1, -0.1f, -0.1f + kBrake, 1},
      {"2 halts the advance and brakes", 2, 0.1f, 0.1f - kBrake, 0},
      {"3 halts the advance and brakes", 3, 0.1f, 0.1f - kBrake, 0},
      {"4 keeps the speed", 4, 0.1f, 0.1f, 1},
      {"5 brakes and still advances", 5, 0.1f, 0.1f - kBrake, 1},
      {"5 stops at 0", 5, 0.02f, 0.0f, 1},
      {"another command keeps the speed", 9, 0.1f, 0.1f, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rkActor *car = Actor("Car", 0.0f, 0.0f, 1.0f);
    MakeSet({0.0f}, 4, 0);
    rkActionFollowPath *action = Follow(car, 0);
    // Set beforehand so that commands 2 and 3 can be seen to clear it and the others to leave it
    // alone.
    action->m_Moving = 1;
    car->m_Speed = c.speed;
    Command(action, c.command);
    action->Execute();
    EXPECT_NEAR(c.want, car->m_Speed, 1e-6f);
    EXPECT_EQ(c.moving, action->m_Moving);
    // The pointer is cleared after the release, since TearDown would otherwise release the last
    // set a second time.
    set->Release();
    set = nullptr;
  }
}

TEST_F(Lanes, AHaltedCarDoesNotAdvance) {
  MakeSet({0.0f}, 4, 0);
  rkActor *car = Actor("Car", 0.0f, 0.0f, 1.0f);
  car->m_Speed = 0.3f;
  rkActionFollowPath *action = Follow(car, 0);
  // The halt takes effect in the same frame, before the car is moved: the speed is still 0.3 -
  // 0.035 = 0.265 afterwards, yet z has not changed.
  Command(action, RKFOLLOW_SPEED_HALT);
  action->Execute();
  float p[3];
  Position(car, p);
  EXPECT_FLOAT_EQ(1.0f, p[2]);
  EXPECT_GT(car->m_Speed, 0.0f) << "the speed only runs down";
}

TEST_F(Lanes, TheCarTurnsTowardsItsLaneWithinTheWheelLimits) {
  MakeSet({20.0f}, 4, 0);
  rkActor *car = Actor("Car");
  rkActionFollowPath *action = Follow(car, 0);
  // Keeping the speed leaves the car to turn on the spot, so the direction to the lane's points
  // stays the same through the frames below.
  Command(action, RKFOLLOW_SPEED_KEEP);
  action->Execute();
  EXPECT_FLOAT_EQ(-kWheelStep, action->m_Wheel)
      << "the lane lies to +x: a negative angle, one wheel step per frame";
  float first[3];
  car->GetDirection(first[0], first[1], first[2]);
  EXPECT_GT(first[0], 0.0f) << "and the engine turns the car from +z towards +x by it";
  // The new value is averaged with the previous one: the wheel gives -0.01 / 0.05 = -0.2, and with
  // the initial 0 that makes -0.1.
  EXPECT_FLOAT_EQ(0.5f * action->m_Wheel / kMaxWheel, car->m_Steering)
      << "the steering value is smoothed with the previous frame's";
  float bestCos = -1.0f;
  for (int i = 0; i < 60; ++i) {
    Frame(action);
    // The small allowance covers float rounding once the wheel is held at its limit.
    EXPECT_LE(std::fabs(action->m_Wheel), kMaxWheel + 1e-7f);
  }
  float d[3];
  car->GetDirection(d[0], d[1], d[2]);
  // Heading for point 2 at (20, 20) from the origin.
  bestCos = (d[0] * 20.0f + d[2] * 20.0f) / std::sqrt(800.0f);
  // A cosine of 0.99 allows about 8 degrees. Facing point 1 at (20, 10) would be some 18 degrees
  // off and fail, so the bound also tells which point is aimed at.
  EXPECT_GT(bestCos, 0.99f) << "the car faces its lane";
}

// One action serves for the whole table because each row sets m_Lane first. The lane is unsigned,
// so 1 - 2 would wrap to a huge number instead of dropping below 0; the row "down past lane 0"
// guards against that.
TEST_F(Lanes, LaneChangesStayWithinTheSet) {
  MakeSet({0.0f, 5.0f, 10.0f, 15.0f}, 4, 0);
  rkActionFollowPath *action = Follow(Actor("Car"), 0);
  struct Case {
    const char *what;
    uint32_t lane;
    bool up;
    uint32_t n;
    uint32_t want;
  } cases[] = {
      {"up one", 1, true, 1, 2},   {"up two", 1, true, 2, 3},
      {"up past the last", 2, true, 2, 3}, {"up on the last", 3, true, 1, 3},
      {"down one", 2, false, 1, 1}, {"down past lane 0", 1, false, 2, 0},
      {"down on lane 0", 0, false, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    action->m_Lane = c.lane;
    // The result is 1 even where the lane was already at the edge and did not change, so it cannot
    // be used to tell whether the car moved over.
    EXPECT_EQ(1, c.up ? action->LaneUp(c.n) : action->LaneDown(c.n));
    EXPECT_EQ(c.want, action->m_Lane);
  }
}

TEST_F(Lanes, SteeringCommandsMoveOneLane) {
  MakeSet({0.0f, 5.0f, 10.0f}, 4, 0);
  rkActionFollowPath *action = Follow(Actor("Car"), 1);
  // The orders act once per frame for as long as they stand: two frames of "down" take lane 2 to
  // 0, and a third leaves it there. At the upper edge the second "up" leaves lane 2 as it is.
  const struct {
    int32_t steer;
    uint32_t want;
  } frames[] = {{RKFOLLOW_STEER_LANE_UP, 2}, {RKFOLLOW_STEER_LANE_UP, 2},
                {0, 2},                      {RKFOLLOW_STEER_LANE_DOWN, 1},
                {RKFOLLOW_STEER_LANE_DOWN, 0}, {RKFOLLOW_STEER_LANE_DOWN, 0}};
  for (const auto &f : frames) {
    Command(action, RKFOLLOW_SPEED_KEEP, f.steer);
    Frame(action);
    EXPECT_EQ(f.want, action->m_Lane);
  }
}

TEST_F(Lanes, ResetRestartsTheCountingAndInterruptsTheSequence) {
  MakeSet({0.0f}, 4, 1);
  rkActionFollowPath *action = Follow(Actor("Car"), 0);
  // Without the launch the sequence would already be stopped, and the last check could not show
  // that Reset interrupts it.
  action->m_Sequence->Launch();
  action->m_Moving = 1;
  action->m_Started = 1;
  action->m_Point = 3;
  action->m_Counter = 1;
  action->m_Laps = 2;
  action->m_Reversed = 1;
  action->m_Progress = 9.5f;
  action->m_SegmentLength = 4.0f;
  action->Reset();
  EXPECT_EQ(0.0f, action->m_Progress);
  EXPECT_EQ(0.0f, action->m_SegmentLength);
  EXPECT_EQ(0, action->m_Moving);
  EXPECT_EQ(0, action->m_Started);
  EXPECT_EQ(0u, action->m_Point);
  EXPECT_EQ(0, action->m_Counter);
  EXPECT_EQ(0, action->m_Laps);
  EXPECT_EQ(0, action->m_Reversed);
  EXPECT_EQ(RKSEQ_STOPPED, action->m_Sequence->m_Active);
}

// In tracking mode m_Point is the point ahead and m_NextPoint the one behind, unlike in driving.
// The lane is the higher of the two on either side of the car, not the nearest: x = 3 gives lane
// 1, and x = 7 gives lane 2 although lane 1 at x = 5 is closer. The first progress is 2 - 5.385 /
// 10, about 1.46.
TEST_F(Lanes, TrackingFindsTheSegmentTheLaneAndTheDirection) {
  MakeSet({0.0f, 5.0f, 10.0f}, 4, 1);
  rkActor *car = Actor("Car", 3.0f, 0.0f, 15.0f);
  rkActionFollowPath *action = Follow(car, 0);
  action->m_FollowMode |= RKFOLLOW_TRACKING;
  action->Execute();
  EXPECT_EQ(2u, action->m_Point) << "the point ahead";
  EXPECT_EQ(1u, action->m_NextPoint) << "the point behind";
  EXPECT_EQ(0, action->m_Laps) << "the start line crossed once in the search";
  EXPECT_EQ(1u, action->m_Lane);
  EXPECT_EQ(0, action->m_Reversed);
  // Measured to the point ahead on the lane found, (5, 20).
  EXPECT_FLOAT_EQ(2.0f - std::sqrt(29.0f) / 10.0f, action->m_Progress);

  // Turned round, then driven forwards into the first segment.
  car->Rotate(0.0f, 1.0f, 0.0f, 3.1415927f);
  Frame(action);
  EXPECT_EQ(1, action->m_Reversed);
  // The speed is positive but the car faces -z, so it runs towards lower points; the search
  // direction depends on both the heading and the sign of the speed.
  car->m_Speed = 0.2f;
  car->SetPosition(7.0f, 0.0f, 5.0f);
  Frame(action);
  EXPECT_EQ(1u, action->m_Point) << "a reversed car moving forwards is searched backwards";
  EXPECT_EQ(0u, action->m_NextPoint);
  EXPECT_EQ(0, action->m_Laps);
  EXPECT_EQ(2u, action->m_Lane);
  EXPECT_FLOAT_EQ(1.0f - std::sqrt(34.0f) / 10.0f, action->m_Progress);
  EXPECT_FLOAT_EQ(0.2f, car->m_Speed) << "tracking leaves the speed to the driver";
}

// A search that has gone once round without a match must leave the points as they were and take
// back the lap it counted when passing the start line. Otherwise a car off the lanes would gain or
// lose a lap per frame.
TEST_F(Lanes, ATrackingSearchThatFindsNothingCountsNoLap) {
  MakeSet({0.0f, 5.0f, 10.0f}, 4, 1);
  rkActor *car = Actor("Car", 3.0f, 0.0f, 15.0f);
  rkActionFollowPath *action = Follow(car, 0);
  action->m_FollowMode |= 16;
  action->Execute();
  ASSERT_EQ(0, action->m_Laps);
  ASSERT_EQ(2u, action->m_Point);
  // Past the last point, in no band: the window goes once round, over the start line.
  car->SetPosition(3.0f, 0.0f, 35.0f);
  Frame(action);
  EXPECT_EQ(0, action->m_Laps);
  EXPECT_EQ(2u, action->m_Point);
  EXPECT_EQ(1u, action->m_NextPoint);
  car->m_Speed = -0.1f;  // the same searching backwards
  Frame(action);
  EXPECT_EQ(0, action->m_Laps);
}

// Crossing the line backwards takes one lap off and crossing it forwards gives it back, so rocking
// to and fro over the start gains nothing. The positions lie between the two squares, at x = 12 on
// the first side and z = -12 on the last.
TEST_F(Lanes, ATrackedCarThatBacksOverTheStartLineLosesALap) {
  MakeSquare(2);
  rkActor *car = Actor("Car", 12.0f, 0.0f, -5.0f);  // on the first side, heading +z
  rkActionFollowPath *action = Follow(car, 0);
  action->m_FollowMode |= RKFOLLOW_TRACKING;
  action->Execute();
  EXPECT_EQ(0, action->m_Laps);
  EXPECT_EQ(1u, action->m_Point);
  EXPECT_EQ(0u, action->m_NextPoint);
  car->m_Speed = -0.2f;
  car->SetPosition(5.0f, 0.0f, -12.0f);  // back across the start, onto the last side
  Frame(action);
  EXPECT_EQ(-1, action->m_Laps);
  EXPECT_EQ(0u, action->m_Point);
  EXPECT_EQ(3u, action->m_NextPoint);
  car->m_Speed = 0.2f;
  car->SetPosition(12.0f, 0.0f, -5.0f);  // forwards over it again
  Frame(action);
  EXPECT_EQ(0, action->m_Laps);
  EXPECT_EQ(1u, action->m_Point);
}

// A car waiting before the line starts at -1, so that its first crossing brings the count to 0 and
// only a full round after that makes 1.
TEST_F(Lanes, TrackingAfterAResetDoesNotCountALapForACarBehindTheLine) {
  MakeSquare(2);
  rkActor *car = Actor("Car", 5.0f, 0.0f, -12.0f);  // on the last side, before the line
  rkActionFollowPath *action = Follow(car, 0);
  action->m_FollowMode |= RKFOLLOW_TRACKING;
  action->m_NextPoint = 1;  // left over from an earlier race
  // Resetting makes the next Execute a first frame again, which starts the count anew whatever
  // m_NextPoint held.
  action->Reset();
  action->Execute();
  EXPECT_EQ(-1, action->m_Laps);
  EXPECT_EQ(0u, action->m_Point);
  EXPECT_EQ(3u, action->m_NextPoint) << "the point behind follows the window found";
  Frame(action);
  Frame(action);
  EXPECT_EQ(-1, action->m_Laps) << "standing still counts nothing";
}

// This command is the exception to tracking leaving the speed alone, and only for a negative
// speed. From -0.1 one frame gives -0.065; from -0.01 the sum would be 0.025, so it is cut to 0
// rather than pushing the car forwards.
TEST_F(Lanes, TrackingBrakesACarGoingBackwardsUnderThePenaltyCommand) {
  MakeSet({0.0f, 10.0f}, 4, 1);
  rkActor *car = Actor("Car", 3.0f, 0.0f, 15.0f);
  rkActionFollowPath *action = Follow(car, 0);
  action->m_FollowMode |= RKFOLLOW_TRACKING;
  Command(action, RKFOLLOW_SPEED_BRAKE);
  car->m_Speed = -0.1f;
  action->Execute();
  EXPECT_NEAR(-0.1f + kBrake, car->m_Speed, 1e-6f);
  car->m_Speed = -0.01f;
  Frame(action);
  EXPECT_FLOAT_EQ(0.0f, car->m_Speed);
  car->m_Speed = 0.2f;
  Frame(action);
  EXPECT_FLOAT_EQ(0.2f, car->m_Speed) << "forwards is left alone";
}

// The set has room for four lanes but none were added. Driving and tracking must both return
// before they look up a point, leaving the car and the lane as they were.
TEST_F(Lanes, AnActionWithoutLanesDoesNothing) {
  set = new rkPathSet(4);
  set->Hold();
  rkActor *car = Actor("Car", 1.0f, 0.0f, 2.0f);
  rkActionFollowPath *action = Follow(car, 0);
  Command(action, RKFOLLOW_SPEED_RACE);
  action->Execute();
  action->m_FollowMode |= RKFOLLOW_TRACKING;
  action->Execute();
  float p[3];
  Position(car, p);
  EXPECT_FLOAT_EQ(1.0f, p[0]);
  EXPECT_FLOAT_EQ(2.0f, p[2]);
  EXPECT_EQ(0u, action->m_Lane);
  // The same with no set at all, where lane 3 cannot be checked against a lane count.
  // TrackPosition and InSegmentBand are called directly as well, since they have to cope without
  // Execute in front of them.
  rkActionFollowPath *none = new rkActionFollowPath(action->m_Sequence, nullptr, 3, 0.3f, kAccel,
                                                    0, 2, 1, 0, kMaxWheel, kWheelStep, kBrake,
                                                    "Libre");
  none->Execute();
  none->TrackPosition(1.0f, 2.0f);
  EXPECT_FALSE(none->InSegmentBand(1.0f, 2.0f, 0, 1, 1));
  action->TrackPosition(1.0f, 2.0f);
  EXPECT_EQ(0u, action->m_Lane);
  EXPECT_STREQ("Libre", none->m_Name);
}

// Fixes the base constructor's other arguments, so that a test needs only a sequence to make a
// response.
class Response : public rkActionCollision {
 public:
  explicit Response(rkActionSequence *sequence)
      : rkActionCollision(sequence, "RESPONSE", 0, 1, 1, RKACTION_JUMPNEXTRESET) {}
};

TEST_F(Lanes, ACollisionResponseKeepsTheCollisionUntilCleared) {
  rkActor *car = Actor("Car");
  rkActor *other = Actor("Other", 1.0f);
  Response *response = new Response(Sequence(car, "ASeqBump"));
  EXPECT_EQ(nullptr, response->m_OtherActor);
  response->SetCollisionInfo(other, 4.0f, 1.0f);
  EXPECT_EQ(other, response->m_OtherActor);
  EXPECT_FLOAT_EQ(4.0f, response->m_CollisionValue);
  EXPECT_FLOAT_EQ(1.0f, response->m_CollisionFlag);
  // Clearing has no method of its own: the same setter is called with a null actor and zeros.
  response->SetCollisionInfo(nullptr, 0.0f, 0.0f);
  EXPECT_EQ(nullptr, response->m_OtherActor);
  EXPECT_FLOAT_EQ(0.0f, response->m_CollisionValue);
}

// Only the second argument differs between the three calls. The value 0 puts the point exactly on
// the line, and that counts as true, so the line itself belongs to the same side as 1 and not to
// that of -1.
TEST(SideOfLine, LeftOfTheDirectionAndOnTheLineCount) {
  EXPECT_TRUE(SideOfLine(0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(SideOfLine(0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_FALSE(SideOfLine(0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f));
}

}  // namespace
