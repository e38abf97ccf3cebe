// The car driving action: construction from the handling values, the launch parameters, the
// speed by command, the turning rate by command, the move and turn of the car in its own frame,
// the camera's turn input and the steering value, and the drive keys through the manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <limits>

#include "QnMoveable.h"
#include "actor_probes.h"
#include "rkActionAccelWheel.h"
#include "rkActorManager.h"
#include "rkCameraActor.h"

namespace {

// VoitureUtil's defaults: maxWheel, incWheel, maxSpeed, incSpeed, decMotor, decBrake.
const float kMaxWheel = 0.05f, kIncWheel = 0.0035f, kMaxSpeed = 0.5f, kIncSpeed = 0.025f,
            kDecMotor = 0.005f, kDecBrake = 0.4f;

// Reports every key as up, so the real keyboard can't steer a test.
int16_t NoKeys(int32_t) { return 0; }

// Drives one action by hand. Make builds a stopped sequence with the action in it, and Frame puts
// the two commands into the sequence's launch parameters, calls Execute and moves the test clock
// on. The manager isn't stepped except in the last test, so nothing else touches the speed and
// turning rate between frames.
struct DriveFixture : ::testing::Test {
  rkActorManager *manager = nullptr;
  QnMoveable *car = nullptr;
  rkActor *player = nullptr;
  rkActionSequence *sequence = nullptr;
  rkActionAccelWheel *drive = nullptr;

  void SetUp() override {
    TestClock::now = 5000;
    // From here on the actions take their time from TestClock::now, so each frame's factor depends
    // only on what the test adds to it.
    rkSetActionClock(TestClock::Read);
    manager = new rkActorManager();
    manager->SetKeyStateSource(NoKeys);
    car = new QnMoveable("car");
    player = new rkActor(manager, car, "Player");
    manager->AddActiveActor(player);
    manager->m_PlayerActor = player;
  }
  void TearDown() override {
    delete manager;
    // The test's own reference to the car, given up only after the manager is gone.
    car->Release();
    // Takes the test's clock out again, so it doesn't stay in force for other tests.
    rkSetActionClock(nullptr);
  }
  // Each call replaces sequence and drive with new objects on the same actor. Set the actor's
  // m_Steering before calling it, as the constructor derives the starting turning rate from it.
  rkActionAccelWheel *Make(float maxWheel = kMaxWheel, float incWheel = kIncWheel,
                           const char *name = "ACCEL&WHEEL") {
    sequence = new rkActionSequence(player, "ASeqAccelWheel", RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
    // The action adds itself to the sequence it is given, so no further call is needed to attach
    // it.
    drive = new rkActionAccelWheel(sequence, name, maxWheel, incWheel, kMaxSpeed, kIncSpeed,
                                   kDecMotor, kDecBrake);
    return drive;
  }
  // One frame with these commands, 66 ms after the previous one (factor 1 from the first on).
  void Frame(int32_t speed, int32_t steer, uint32_t ms = 66) {
    sequence->m_LaunchParam1 = speed;
    sequence->m_LaunchParam2 = steer;
    drive->Execute();
    // The clock moves after Execute, so ms sets the factor of the next frame, not of this one:
    // Frame(1, 0, 33) followed by another frame gives that second one 33 / 66 = 0.5.
    TestClock::now += ms;
  }
  QnVector Position() {
    QnVector p;
    car->GetPosition(p, nullptr);
    return p;
  }
  // GetOrientation hands back all three axes; the tests need only the first.
  QnVector Direction() {
    QnVector d, u, r;
    car->GetOrientation(d, u, r, nullptr);
    return d;
  }
};

TEST_F(DriveFixture, ConstructionTakesTheHandlingValuesAndTheActorsSteering) {
  player->m_Steering = -0.5f;
  Make();
  EXPECT_STREQ(drive->m_Name, "ACCEL&WHEEL");
  EXPECT_EQ(drive->m_Actor, player);
  // The action works on the actor's own speed through a pointer, so setting player->m_Speed in a
  // test takes effect in the next frame.
  EXPECT_EQ(drive->m_pSpeed, &player->m_Speed);
  EXPECT_FLOAT_EQ(drive->m_MaxWheel, kMaxWheel);
  EXPECT_FLOAT_EQ(drive->m_IncWheel, kIncWheel);
  // The thresholds and rates derived from the handling values: 0.0035 x 0.25 = 0.000875 for the
  // snap to zero, 0.0035 x 2 = 0.007 for the turning-rate decrease and, further down, 0.005 x 2 =
  // 0.01 for slowing down backward.
  EXPECT_FLOAT_EQ(drive->m_WheelSnap, kIncWheel * 0.25f);
  EXPECT_FLOAT_EQ(drive->m_DecWheel, kIncWheel * 2.0f);
  EXPECT_FLOAT_EQ(drive->m_MaxSpeed, kMaxSpeed);
  EXPECT_FLOAT_EQ(drive->m_IncSpeed, kIncSpeed);
  EXPECT_FLOAT_EQ(drive->m_DecMotor, kDecMotor);
  EXPECT_FLOAT_EQ(drive->m_DecMotorReverse, kDecMotor * 2.0f);
  EXPECT_FLOAT_EQ(drive->m_DecBrake, kDecBrake);
  // The steering value runs from -1 to 1, so it is scaled by the largest rate: -0.5 x 0.05 =
  // -0.025.
  EXPECT_FLOAT_EQ(drive->m_Wheel, -0.5f * kMaxWheel);
  EXPECT_EQ(drive->m_SteerCommand, 0);
  EXPECT_EQ(drive->m_SteerState, 0);
  EXPECT_EQ(drive->m_SpeedCommand, 0);
  EXPECT_EQ(drive->m_SkipMove, 0);
  EXPECT_FLOAT_EQ(drive->m_WheelBoost, 0.0f);
  EXPECT_EQ(drive->m_TimingState, RKACTION_TIMING_STARTED);
  EXPECT_EQ(drive->m_CounterInit, 0);
  EXPECT_EQ(drive->m_CounterEnd, 1);
  EXPECT_EQ(drive->m_Step, 1);
  EXPECT_EQ(drive->GetMode(), RKACTION_JUMPNEXTRESET);
  EXPECT_EQ(sequence->GetAction(0), drive);
}

TEST_F(DriveFixture, EmptyOrMissingNameGivesTheDefault) {
  const char *names[] = {nullptr, ""};
  for (const char *name : names) {
    Make(kMaxWheel, kIncWheel, name);
    EXPECT_STREQ(drive->m_Name, "ACCEL&WHEEL");
  }
  Make(kMaxWheel, kIncWheel, "MyCar");
  EXPECT_STREQ(drive->m_Name, "MyCar");
}

// The parameters pass through unchanged, even unknown ones such as 7 and 9. The exception is 4 for
// the speed, which becomes command 1 with the skip flag set.
TEST_F(DriveFixture, LaunchParametersGiveTheCommandsAndFourSkipsTheMove) {
  Make();
  struct Case { int32_t p1, p2, speed, steer, skip; } cases[] = {
      {0, 0, 0, 0, 0}, {1, 2, 1, 2, 0}, {3, 1, 3, 1, 0}, {4, 0, 1, 0, 1}, {7, 9, 7, 9, 0}};
  for (const Case &c : cases) {
    // Cleared by hand, so the row after the 4 can't inherit its flag.
    drive->m_SkipMove = 0;
    sequence->m_LaunchParam1 = c.p1;
    sequence->m_LaunchParam2 = c.p2;
    drive->ReadLaunchParams();
    EXPECT_EQ(drive->m_SpeedCommand, c.speed) << c.p1;
    EXPECT_EQ(drive->m_SteerCommand, c.steer) << c.p2;
    EXPECT_EQ(drive->m_SkipMove, c.skip) << c.p1;
  }
}

// One frame at factor 1 from a given speed.
struct SpeedCase {
  const char *what;
  int32_t command;
  float before;
  float after;
  int32_t commandAfter;
  // The turning rate is zeroed only in the frame that brings a moving car to a stop. A car already
  // at rest keeps its rate.
  bool wheelZeroed;
};

TEST_F(DriveFixture, OneFrameOfSpeedByCommand) {
  // Worked from the handling values. Coasting forward takes off 0.005, so 0.012 becomes 0.007,
  // which is below 0.01 and stops the car. Coasting backward takes off 0.01. Up adds 0.025 and is
  // cut at 0.5, while a speed already above that falls by 0.025. Against the direction of travel
  // the brake step is 0.4, so Up takes -0.1 to 0.3 without being held at zero, but Down and Ctrl
  // stop at zero.
  const SpeedCase cases[] = {
      {"no key coasts down", 0, 0.3f, 0.295f, 0, false},
      {"no key stops below 0.01", 0, 0.012f, 0.0f, 0, true},
      {"no key backward slows twice as fast", 0, -0.3f, -0.29f, 0, false},
      {"no key backward stops above -0.01", 0, -0.015f, 0.0f, 0, true},
      {"no key at rest stays", 0, 0.0f, 0.0f, 0, false},
      {"up accelerates", 1, 0.1f, 0.125f, 1, false},
      {"up stops at top speed", 1, 0.49f, 0.5f, 1, false},
      {"up at top speed stays", 1, 0.5f, 0.5f, 1, false},
      {"up above top speed falls", 1, 0.6f, 0.575f, 1, false},
      {"up backward brakes without clamp", 1, -0.1f, 0.3f, 1, false},
      {"down brakes", 2, 0.45f, 0.05f, 2, false},
      {"down stops and clears the command", 2, 0.3f, 0.0f, 0, true},
      {"ctrl stops and clears the command", 3, 0.05f, 0.0f, 0, true},
      {"down backward stops", 2, -0.2f, 0.0f, 0, true},
      {"down at rest keeps the command", 2, 0.0f, 0.0f, 2, false},
      {"ctrl at rest keeps the command", 3, 0.0f, 0.0f, 3, false},
      {"unknown command changes nothing", 9, 0.2f, 0.2f, 9, false},
  };
  Make();
  for (const SpeedCase &c : cases) {
    player->m_Speed = c.before;
    // A rate other than zero, so that a frame which clears it can be told from one that leaves it
    // alone.
    drive->m_Wheel = 0.02f;
    drive->m_SteerState = 1;
    // Makes Execute treat this as a first frame, so the factor is 1 whatever the clock says.
    drive->m_TimingState = RKACTION_TIMING_STARTED;  // factor 1
    // Steering command 5 leaves the turning rate alone.
    Frame(c.command, 5);
    EXPECT_NEAR(player->m_Speed, c.after, 1e-6f) << c.what;
    if (c.after == 0.0f) {
      // Stopping must give exactly zero, which the tolerance above wouldn't prove; a tiny
      // remaining speed would let the car creep.
      EXPECT_EQ(player->m_Speed, 0.0f) << c.what;
    }
    EXPECT_EQ(drive->m_SpeedCommand, c.commandAfter) << c.what;
    EXPECT_EQ(drive->m_Wheel, c.wheelZeroed ? 0.0f : 0.02f) << c.what;
  }
}

TEST_F(DriveFixture, CoastingFromThreeTenthsStopsExactlyWithTheWheel) {
  Make();
  player->m_Speed = 0.3f;
  int frames = 0;
  float previous = player->m_Speed;
  while (player->m_Speed > 0.0f && frames < 100) {
    // Set again before every frame, so the zero found after the loop must come from the frame that
    // stopped the car.
    drive->m_Wheel = 0.01f;
    Frame(0, 5);
    ++frames;
    if (player->m_Speed > 0.0f) {
      EXPECT_NEAR(previous - player->m_Speed, kDecMotor, 1e-6f) << frames;
      EXPECT_FLOAT_EQ(drive->m_Wheel, 0.01f);
    }
    previous = player->m_Speed;
  }
  EXPECT_EQ(player->m_Speed, 0.0f);
  EXPECT_EQ(drive->m_Wheel, 0.0f);
  EXPECT_EQ(frames, 59);  // 0.3 - 58 x 0.005 = 0.01 is not below 0.01; the next frame is
}

TEST_F(DriveFixture, FrameFactorScalesTheStepsAndIsCapped) {
  Make();
  // The first frame has no earlier time to measure from. The 33 ms given here make the second
  // frame's factor 33 / 66 = 0.5, which adds 0.0125.
  Frame(1, 0, 33);  // first frame: factor 1
  EXPECT_NEAR(player->m_Speed, 0.025f, 1e-6f);
  Frame(1, 0, 500);  // half a frame-time unit
  EXPECT_NEAR(player->m_Speed, 0.0375f, 1e-6f);
  Frame(1, 0);  // 500 ms: capped at 1.5
  // 500 / 66 is about 7.6. Cut to 1.5 it adds 0.0375, so a long pause can't make the car leap.
  EXPECT_NEAR(player->m_Speed, 0.075f, 1e-6f);
}

TEST_F(DriveFixture, HoldingLeftFromRestGrowsWithAHalvingBoostToFullLock) {
  Make();
  player->m_Speed = 0.2f;
  const float dec = 2.0f * kIncWheel;
  Frame(1, 1);
  // A turn from rest starts with an extra push: 0.007 + 0.0035 = 0.0105. Half of the push, 0.0035,
  // is left as the boost for the next frame.
  EXPECT_FLOAT_EQ(drive->m_Wheel, dec + kIncWheel);
  EXPECT_FLOAT_EQ(drive->m_WheelBoost, 0.5f * dec);
  EXPECT_EQ(drive->m_SteerState, 1);
  float w = drive->m_Wheel, b = drive->m_WheelBoost;
  int frames = 1;
  while (w < kMaxWheel && frames < 100) {
    Frame(1, 1);
    ++frames;
    // The boost is added before it is halved: the second frame gives 0.0105 + 0.0035 + 0.0035 =
    // 0.0175 and leaves 0.00175, the third gives 0.02275. At full lock the rate is held and the
    // boost cleared.
    w = w + (b + kIncWheel);
    b = 0.5f * b;
    if (w >= kMaxWheel) {
      w = kMaxWheel;
      b = 0.0f;
    }
    EXPECT_FLOAT_EQ(drive->m_Wheel, w) << frames;
    EXPECT_FLOAT_EQ(drive->m_WheelBoost, b) << frames;
  }
  EXPECT_EQ(drive->m_Wheel, kMaxWheel);
  EXPECT_EQ(player->m_Steering, 1.0f);
  Frame(1, 1);
  EXPECT_EQ(drive->m_Wheel, kMaxWheel);
}

TEST_F(DriveFixture, HoldingRightMirrorsToFullLockAtMinusOne) {
  Make();
  Frame(0, 2);
  EXPECT_FLOAT_EQ(drive->m_Wheel, -(2.0f * kIncWheel + kIncWheel));
  // The boost is kept as a positive amount for both directions; only the rate takes the sign.
  EXPECT_FLOAT_EQ(drive->m_WheelBoost, kIncWheel);
  EXPECT_EQ(drive->m_SteerState, 2);
  // More than enough to reach the lock: each frame adds at least 0.0035, so 0.05 takes at most 15.
  for (int i = 0; i < 30; ++i) Frame(0, 2);
  EXPECT_EQ(drive->m_Wheel, -kMaxWheel);
  EXPECT_EQ(drive->m_WheelBoost, 0.0f);
  EXPECT_EQ(player->m_Steering, -1.0f);
}

TEST_F(DriveFixture, StartBoostIsScaledByTheFactorOnlyForTheFirstDirection) {
  Make();
  Frame(0, 0, 33);       // starts the clock
  Frame(0, 1, 33);       // factor 0.5
  const float f = 0.5f, dec = 2.0f * kIncWheel;
  // The start push is scaled once on its own and again with the whole step: (0.5 x 0.007 + 0.0035)
  // x 0.5 = 0.0035.
  EXPECT_FLOAT_EQ(drive->m_Wheel, (f * dec + kIncWheel) * f);
  EXPECT_FLOAT_EQ(drive->m_WheelBoost, 0.5f * f * dec);
  Frame(0, 0, 33);
  Frame(0, 0, 33);
  // The rate must be back at exactly zero, or the right key below would be reversing a turn
  // instead of starting one.
  ASSERT_EQ(drive->m_Wheel, 0.0f);
  Frame(0, 2, 33);
  EXPECT_FLOAT_EQ(drive->m_Wheel, -(f * dec + kIncWheel) * f);
  // Turning right, the first step is the mirror image, but the boost left over isn't scaled by the
  // factor: 0.0035 here against 0.00175 for the left.
  EXPECT_FLOAT_EQ(drive->m_WheelBoost, 0.5f * dec);
}

TEST_F(DriveFixture, ReleasingTheKeyReturnsTheRateToExactlyZero) {
  struct Case { const char *what; float wheel; } cases[] = {
      {"from the left", 0.05f}, {"from the right", -0.05f}, {"from a small left", 0.001f}};
  Make();
  for (const Case &c : cases) {
    drive->m_Wheel = c.wheel;
    // The state must agree with the sign of the rate, as it would after real key presses: 1 for
    // left and positive, 2 for right and negative.
    drive->m_SteerState = c.wheel > 0 ? 1 : 2;
    int frames = 0;
    while (drive->m_Wheel != 0.0f && frames < 50) {
      const float before = drive->m_Wheel;
      Frame(0, 0);
      ++frames;
      // A product below zero would mean the rate had jumped to the other side, and the car would
      // twitch the other way when the key is let go.
      EXPECT_GE(drive->m_Wheel * before, 0.0f) << c.what << " overshoots";
      EXPECT_EQ(drive->m_SteerState, 0) << c.what;
    }
    EXPECT_EQ(drive->m_Wheel, 0.0f) << c.what;
    EXPECT_EQ(player->m_Steering, 0.0f) << c.what;
  }
}

TEST_F(DriveFixture, ReversingTheKeyShrinksTheRateAndSnapsToZero) {
  Make();
  // Left against a right turn: w = w x 2/3 + inc until it reaches the snap threshold.
  drive->m_Wheel = -0.05f;
  drive->m_SteerState = 2;
  float w = -0.05f;
  for (int i = 0; i < 40; ++i) {
    Frame(0, 1);
    if (w < 0.0f) {
      // A third is taken off and one step added: -0.05 goes to about -0.0298, -0.0164, -0.0074 and
      // -0.0015, and the fifth frame reaches 0.0025. That is above 0.000875, so the rate is set to
      // zero instead.
      w = (w - w * 0.33333334f) + kIncWheel;
      if (w >= drive->m_WheelSnap) {
        EXPECT_EQ(drive->m_Wheel, 0.0f) << i;
        EXPECT_EQ(drive->m_SteerState, 0) << i;
        break;
      }
      EXPECT_FLOAT_EQ(drive->m_Wheel, w) << i;
      EXPECT_EQ(drive->m_SteerState, 1) << i;
    } else {
      break;  // going on from a small positive rate
    }
  }
  // The next left frame starts a fresh turn.
  if (drive->m_SteerState == 0) {
    Frame(0, 1);
    // 0.007 + 0.0035: the push of a start from rest, which shows that the snap left no trace of
    // the old turn.
    EXPECT_FLOAT_EQ(drive->m_Wheel, 3.0f * kIncWheel);
  }
  // Right against a left turn snaps once the rate is no more than the threshold.
  drive->m_Wheel = 0.05f;
  drive->m_SteerState = 1;
  w = 0.05f;
  for (int i = 0; i < 40; ++i) {
    Frame(0, 2);
    w = (w - w * 0.33333334f) - kIncWheel;
    // The threshold stays positive in this direction too. From 0.05 the rate falls to about
    // 0.0015, still above 0.000875, and the fifth frame would give -0.0025, so it snaps.
    if (w <= drive->m_WheelSnap) {
      EXPECT_EQ(drive->m_Wheel, 0.0f) << i;
      EXPECT_EQ(drive->m_SteerState, 0) << i;
      break;
    }
    EXPECT_FLOAT_EQ(drive->m_Wheel, w) << i;
    EXPECT_EQ(drive->m_SteerState, 2) << i;
  }
}

TEST_F(DriveFixture, CarMovesAlongItsOwnAxisAndTurnsAboutItsOwnUp) {
  Make();
  car->SetPosition(10.0f, 2.0f, -4.0f);
  car->SetRotation(0.0f, 1.0f, 0.0f, 1.5707964f);  // facing along world x
  const QnVector heading = Direction();
  // Either sign will do; the checks below multiply by the heading the car really has.
  ASSERT_NEAR(std::fabs(heading.x), 1.0f, 1e-5f);
  player->m_Speed = 0.5f;
  // At top speed Up leaves 0.5 as it is, so with factor 1 the car moves 0.5 along its heading.
  Frame(1, 5);  // top speed, no turn
  QnVector p = Position();
  EXPECT_NEAR(p.x, 10.0f + 0.5f * heading.x, 1e-4f);
  EXPECT_NEAR(p.y, 2.0f, 1e-4f);
  EXPECT_NEAR(p.z, -4.0f, 1e-4f);
  // A turning rate turns the car by f x w about its up axis.
  const QnVector before = Direction();
  // Already at the limit, so holding left can't change it in this frame, and the expected angle is
  // 1 x 0.05.
  drive->m_Wheel = kMaxWheel;
  drive->m_SteerState = 1;
  Frame(1, 1);
  const QnVector after = Direction();
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives no number;
  // hence the clamp.
  const float turned = std::acos(std::fmax(-1.0f, std::fmin(1.0f, before.x * after.x +
                                                                      before.y * after.y +
                                                                      before.z * after.z)));
  EXPECT_NEAR(turned, kMaxWheel, 1e-4f);
  EXPECT_NEAR(after.y, 0.0f, 1e-5f);
}

TEST_F(DriveFixture, SpeedCommandFourAcceleratesWithoutMovingThatFrame) {
  Make();
  car->SetPosition(0.0f, 0.0f, 0.0f);
  player->m_Speed = 0.2f;
  Frame(4, 0);
  EXPECT_NEAR(player->m_Speed, 0.225f, 1e-6f);
  EXPECT_EQ(drive->m_SpeedCommand, 1);
  // The flag lasts for one frame only, so the next one moves the car again.
  EXPECT_EQ(drive->m_SkipMove, 0);
  EXPECT_NEAR(Position().z, 0.0f, 1e-6f);
  Frame(1, 0);
  // The speed is raised before the move: 0.225 + 0.025 = 0.25 is covered in this same frame.
  EXPECT_NEAR(Position().z, 0.25f, 1e-5f);
}

TEST_F(DriveFixture, CameraGetsMinusTheTurnAndTheActorTheSteeringValue) {
  QnMoveable *lens = new QnMoveable("camera");
  rkCameraActor *camera = new rkCameraActor(1, manager, lens, "TheCamera");
  // The test keeps its own reference to the camera, given back by the Release below.
  camera->Hold();
  manager->m_CameraActor = camera;
  Make();
  drive->m_Wheel = -0.025f;
  drive->m_SteerState = 2;
  Frame(1, 5);
  // The turn is the factor times the rate, 1 x -0.025, and the camera gets it with the sign
  // reversed. The steering value is the rate over the largest one, -0.025 / 0.05.
  EXPECT_FLOAT_EQ(camera->m_TurnInput, 0.025f);
  EXPECT_FLOAT_EQ(player->m_Steering, -0.5f);
  // The manager must not be left pointing at the camera once it has been released.
  manager->m_CameraActor = nullptr;
  camera->Release();
  lens->Release();
}

// A zero, negative or tiny largest turning rate (from a script) must not give a steering value
// outside -1 .. 1 or not a number: the cockpit draws its wheel from it.
TEST_F(DriveFixture, SteeringValueStaysWithinMinusOneAndOne) {
  // 0 would divide by zero, -0.05 turns the limits round, and 0.001 is smaller than one step of
  // 0.0035, so the first step already goes past it.
  const float maxWheels[] = {0.0f, -0.05f, 0.001f};
  for (float maxWheel : maxWheels) {
    Make(maxWheel, kIncWheel);
    // Covers growing, reversing and letting go, since each takes its own way through the turning
    // code.
    for (int32_t steer : {1, 1, 1, 2, 2, 2, 0}) {
      Frame(1, steer, 100);
      const float s = player->m_Steering;
      EXPECT_FALSE(std::isnan(s)) << maxWheel;
      EXPECT_LE(s, 1.0f) << maxWheel;
      EXPECT_GE(s, -1.0f) << maxWheel;
    }
    if (maxWheel == 0.0f) {
      EXPECT_EQ(player->m_Steering, 0.0f);
    }
  }
}

// Two cases: a sequence with no actor, where there is no speed to work on, and an actor with no
// moveable, where speed and steering are still worked out but nothing can be moved.
TEST_F(DriveFixture, WithoutActorOrBodyNothingBreaks) {
  rkActionSequence *orphan = new rkActionSequence(nullptr, "ASeq", RKSEQ_STOPPED, 0, 0);
  orphan->Hold();
  rkActionAccelWheel *lone =
      new rkActionAccelWheel(orphan, nullptr, kMaxWheel, kIncWheel, kMaxSpeed, kIncSpeed,
                             kDecMotor, kDecBrake);
  EXPECT_EQ(lone->m_Actor, nullptr);
  EXPECT_EQ(lone->m_pSpeed, nullptr);
  orphan->m_LaunchParam1 = 1;
  orphan->m_LaunchParam2 = 1;
  lone->Execute();
  // The launch parameters are still read, even though there is no actor to act on.
  EXPECT_EQ(lone->m_SpeedCommand, 1);
  orphan->Release();

  rkActor *ghost = new rkActor(manager, nullptr, "Ghost");
  manager->AddActiveActor(ghost);
  // Set into the fixture's own fields, because Frame works on those.
  sequence = new rkActionSequence(ghost, "ASeqAccelWheel", RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
  drive = new rkActionAccelWheel(sequence, "", kMaxWheel, kIncWheel, kMaxSpeed, kIncSpeed,
                                 kDecMotor, kDecBrake);
  Frame(1, 2);
  EXPECT_NEAR(ghost->m_Speed, kIncSpeed, 1e-6f);
  EXPECT_LT(ghost->m_Steering, 0.0f);
}

// The drive keys through the manager: Up and Left held for a few frames.
TEST_F(DriveFixture, DriveKeysFromTheManagerDriveTheCar) {
  // The lambda captures nothing, so it converts to the plain function pointer the manager takes. 1
  // stands for a key that is down.
  static int16_t (*const upLeft)(int32_t) = [](int32_t key) -> int16_t {
    return (key == VK_UP || key == VK_LEFT) ? 1 : 0;
  };
  manager->InitKeyCommands(nullptr);
  manager->SetKeyStateSource(upLeft);
  Make();
  // The sequence must accept the drive-key stimulus before it is launched, or the held keys would
  // not reach the action as commands.
  AddFilter(sequence->LaunchList, STIM_DRIVEKEYS);
  sequence->Launch();
  car->SetPosition(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 4; ++i) {
    manager->Step();
    TestClock::now += 66;
  }
  EXPECT_EQ(drive->m_SpeedCommand, 1);
  EXPECT_EQ(drive->m_SteerCommand, 1);
  // Four frames at factor 1 add 0.025 each, giving 0.1.
  EXPECT_NEAR(player->m_Speed, 4 * kIncSpeed, 1e-5f);
  EXPECT_GT(drive->m_Wheel, 0.0f);
  EXPECT_GT(player->m_Steering, 0.0f);
  QnVector p = Position();
  // The four moves are 0.025, 0.05, 0.075 and 0.1, together 0.25. The left turn bends the path a
  // little, so the straight distance is only asked to exceed 0.2.
  EXPECT_GT(std::sqrt(p.x * p.x + p.z * p.z), 0.2f);
  EXPECT_EQ(sequence->m_Active, RKSEQ_RUNNING);
  // The counter is still at its start value and not at the end value 1, so the action goes on for
  // as long as the sequence runs.
  EXPECT_EQ(drive->m_Counter, 0);
}

}  // namespace
