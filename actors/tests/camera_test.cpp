// The camera actor: the four views and their offsets, view 1's damped turn, view 3's moving
// point, the aiming of views 2 and 3, the frame factor and the intro swing.
#include <gtest/gtest.h>

#include <cmath>

#include "QnMoveable.h"
#include "actor_probes.h"
#include "rkActorManager.h"
#include "rkCameraActor.h"

namespace {

// Drives a camera actor frame by frame on a fake clock and reads back where it put its moveable. A
// test builds the camera with Make, selects a view or sets fields directly, then calls Frame,
// which advances the clock before each Update. The parameterised suites share one fixture and keep
// start values and expected results in tables. The player and its car must be in the manager
// before the camera is built, since construction takes the target from them. Choosing a view
// overwrites the offset and clears the turn, so tests set those fields after it.
const float kPi = 3.1415927f;

// Reports every key as up, so the state of the real keyboard cannot steer a test.
int16_t NoKeys(int32_t) { return 0; }

::testing::AssertionResult Near(const QnVector &got, float x, float y, float z,
                                float tolerance = 1e-4f) {
  // Components are compared one by one, so the error allowed is a small box and not a sphere. A
  // NaN makes its comparison false and ends in the failure below, which prints the vector.
  if (std::fabs(got.x - x) <= tolerance && std::fabs(got.y - y) <= tolerance &&
      std::fabs(got.z - z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z
                                       << ") instead of (" << x << ", " << y << ", " << z << ")";
}

QnVector Offset(const rkCameraActor *camera) {
  return QnVector(camera->m_Offset[0], camera->m_Offset[1], camera->m_Offset[2]);
}

// The camera follows car and moves lens, so tests place the first and read the second. The fixture
// keeps its own reference to both moveables until TearDown.
struct CameraFixture : ::testing::Test {
  rkActorManager *manager = nullptr;
  QnMoveable *car = nullptr;
  QnMoveable *lens = nullptr;
  rkActor *player = nullptr;
  rkCameraActor *camera = nullptr;

  void SetUp() override {
    // The clock is static and would keep the value left by the test before. It is also installed
    // before a camera exists, because construction stores the current time in m_LastTime.
    TestClock::now = 1000;
    rkSetActionClock(TestClock::Read);
    manager = new rkActorManager();
    manager->SetKeyStateSource(NoKeys);
    car = new QnMoveable("car");
    lens = new QnMoveable("camera");
    player = new rkActor(manager, car, "Player");
    manager->AddActiveActor(player);
    // Must be set before Make: the camera finds its target through this pointer while it is being
    // constructed, and m_Target is null when the pointer is.
    manager->m_PlayerActor = player;
  }
  void TearDown() override {
    // Cleared before the camera is dropped, so the manager does not enter its destructor still
    // pointing at it. The moveables are released last, after the actors that use them.
    if (manager != nullptr) manager->m_CameraActor = nullptr;
    Drop(camera);
    delete manager;
    car->Release();
    lens->Release();
    rkSetActionClock(nullptr);
  }
  rkCameraActor *Make(int32_t view = 0) {
    camera = new rkCameraActor(view, manager, lens, "TheCamera");
    // This reference belongs to the test and is given back through Drop in TearDown.
    camera->Hold();
    return camera;
  }
  // One frame of 66 ms (a frame factor of 1 from the second frame on).
  void Frame(int frames = 1, uint32_t ms = 66) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves first, so Update sees ms as the time since the frame before.
      TestClock::now += ms;
      camera->Update();
    }
  }
  QnVector LensPosition() {
    QnVector p;
    lens->GetPosition(p, nullptr);
    return p;
  }
  void LensAxes(QnVector &dir, QnVector &up, QnVector &right) {
    lens->GetOrientation(dir, up, right, nullptr);
  }
};

TEST_F(CameraFixture, ConstructionBuildsTheTableTheSettingsAndTheIntro) {
  Make(0);
  EXPECT_EQ(camera->m_Target, car);
  EXPECT_EQ(camera->m_ViewMode, 0);
  EXPECT_EQ(camera->m_IntroRunning, 0);
  EXPECT_EQ(camera->m_ViewLocked, 0);
  EXPECT_EQ(camera->m_TimingState, RKACTION_TIMING_STARTED);
  EXPECT_EQ(camera->m_LastTime, 1000u);
  EXPECT_FLOAT_EQ(camera->m_Tilt, 0.2f);
  EXPECT_FLOAT_EQ(camera->m_TurnMax, 0.5f);
  EXPECT_FLOAT_EQ(camera->m_TurnReturn, 0.01f);
  EXPECT_FLOAT_EQ(camera->m_View3Reach, 7.0f);
  EXPECT_FLOAT_EQ(camera->m_SpeedPull, 0.4f);
  // Columns are right, up and forward, so row 1 with -6 lies behind the car and row 3 with 7 ahead
  // of it. The circuit race does not show in the table, since its changes are made when a view is
  // selected.
  const float table[4][3] = {{0, 0.7f, 0}, {0, 0.7f, -6}, {3.5f, 3.5f, 3}, {1.85f, 1.25f, 7}};
  ASSERT_EQ(camera->m_ViewOffsets.m_Rows, 4u);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(camera->m_ViewOffsets.GetRow(row).GetAt(i), table[row][i]) << row << i;
    }
  }
  rkActionSequence *intro = camera->FindSequence("ASeqIntro");
  ASSERT_NE(intro, nullptr);
  // The sequence already runs while m_IntroRunning is 0. It is the flag on the camera that lets
  // the swing begin.
  EXPECT_EQ(intro->m_Active, RKSEQ_RUNNING);
  EXPECT_EQ(intro->m_Mode, RKSEQ_NORMAL);
  rkActionCameraIntro *swing = camera->GetIntro();
  ASSERT_NE(swing, nullptr);
  EXPECT_STREQ(swing->m_Name, "FOLLOWPATH");
  EXPECT_EQ(swing->m_Active, 1);
  EXPECT_EQ(swing->m_CounterInit, 0);
  EXPECT_EQ(swing->m_CounterEnd, 2);
  EXPECT_EQ(swing->m_Step, 1);
  EXPECT_EQ(swing->GetMode(), RKACTION_JUMPNEXTRESET);
  EXPECT_EQ(swing->m_Phase, 0);
  // Half a turn and 8 units to the side: the first intro frame gives these same values to
  // m_TurnAngle and m_Offset[0].
  EXPECT_FLOAT_EQ(swing->m_TurnAccumulator, -kPi);
  EXPECT_FLOAT_EQ(swing->m_SideAccumulator, -8.0f);
  EXPECT_EQ(swing->m_Camera, camera);
}

struct ViewCase {
  const char *what;
  int32_t view;
  int32_t gameMode;
  bool carVisible;
  float x, y, z;  // offset after the selection, the car at the origin
  int32_t mode;   // m_ViewMode after it
};

class CameraViews : public CameraFixture, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(CameraViews, SelectionSetsTheOffsetAndTheCarBody) {
  const ViewCase &c = GetParam();
  Make(1);
  // Set before the selection because the offset is worked out inside SetViewMode, not in a later
  // frame. The camera starts in view 1 with a turn of 0.3, so hiding the car and clearing the turn
  // must both come from that call.
  manager->m_GameMode = c.gameMode;
  camera->m_TurnAngle = 0.3f;
  camera->SetViewMode(c.view);
  EXPECT_EQ(car->IsVisible() != 0, c.carVisible) << c.what;
  EXPECT_TRUE(Near(Offset(camera), c.x, c.y, c.z)) << c.what;
  EXPECT_EQ(camera->m_ViewMode, c.mode) << c.what;
  EXPECT_EQ(camera->m_TurnAngle, 0.0f) << c.what;
}

// Game mode 4 lifts view 0 from 0.7 to 0.9 and brings view 1 from -6 to -4. A view outside 0 to 3
// borrows the offset of row 3, yet m_ViewMode keeps the number asked for, so code reading it can
// meet 9 or -1.
INSTANTIATE_TEST_SUITE_P(
    Camera, CameraViews,
    ::testing::Values(
        ViewCase{"driver's seat hides the body", 0, 0, false, 0, 0.7f, 0, 0},
        ViewCase{"driver's seat sits higher in the circuit race", 0, 4, false, 0, 0.9f, 0, 0},
        ViewCase{"behind the car", 1, 0, true, 0, 0.7f, -6, 1},
        ViewCase{"closer behind the car in the circuit race", 1, 4, true, 0, 0.7f, -4, 1},
        ViewCase{"fixed point in the world", 2, 0, true, 3.5f, 3.5f, 3, 2},
        ViewCase{"fixed point is not moved by the circuit race", 2, 4, true, 3.5f, 3.5f, 3, 2},
        ViewCase{"point ahead on the right", 3, 0, true, 1.85f, 1.25f, 7, 3},
        ViewCase{"a view above 3 uses row 3 as a world point", 9, 0, true, 1.85f, 1.25f, 7, 9},
        ViewCase{"a negative view uses row 3 as a world point", -1, 0, true, 1.85f, 1.25f, 7,
                 -1}));

TEST_F(CameraFixture, ConstructedInTheDriversSeatHidesTheCar) {
  Make(0);
  EXPECT_EQ(car->IsVisible(), 0);
  camera->SetViewMode(1);
  EXPECT_NE(car->IsVisible(), 0);
}

TEST_F(CameraFixture, FixedPointIsTheOffsetTakenIntoTheCarsPlace) {
  car->Rotate(0.0f, 1.0f, 0.0f, kPi / 2, nullptr);  // right (x) turned to +z, forward to -x
  car->SetPosition(10.0f, 0.0f, 20.0f, nullptr);
  Make(0);
  camera->SetViewMode(2);
  // The offset is 3.5 right, 3.5 up and 3 forward. With right along +z and forward along -x, the 3
  // comes off x and the 3.5 goes on z, giving (7, 3.5, 23.5).
  EXPECT_TRUE(Near(Offset(camera), 10.0f - 3.0f, 3.5f, 20.0f + 3.5f));
  car->SetPosition(-50.0f, 0.0f, 0.0f, nullptr);  // the point stays where it was chosen
  Frame();
  EXPECT_TRUE(Near(LensPosition(), 7.0f, 3.5f, 23.5f));
}

// The side changes even when view 3 was already selected, so selecting it again is not neutral: it
// moves the camera across the car.
TEST_F(CameraFixture, SuccessiveSelectionsOfTheSidePointAlternateSides) {
  Make(0);
  const float sides[] = {1.85f, -1.85f, 1.85f, -1.85f};
  for (float x : sides) {
    camera->SetViewMode(3);
    EXPECT_FLOAT_EQ(camera->m_Offset[0], x);
  }
}

TEST_F(CameraFixture, TableAndOffsetAdditionsAreClamped) {
  Make(0);
  // Row 9 is held to 3 and row -2 to 0. The old value is read from the clamped row to show where
  // the addition landed: row 3 goes from 1.25 to 2.25.
  struct {
    int32_t row;
    uint32_t changed;
  } rows[] = {{9, 3}, {-2, 0}, {1, 1}};
  for (const auto &r : rows) {
    const float before = camera->m_ViewOffsets.GetRow(r.changed).GetAt(1);
    camera->AddToViewOffset(r.row, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(camera->m_ViewOffsets.GetRow(r.changed).GetAt(1), before + 1.0f) << r.row;
  }
  // Component 5 is held to 2 and -1 to 0. From the view 0 offset (0, 0.7, 0) the three additions
  // leave (2, 2.7, 2).
  struct {
    int32_t index;
    int changed;
  } components[] = {{5, 2}, {-1, 0}, {1, 1}};
  for (const auto &c : components) {
    const float before = camera->m_Offset[c.changed];
    camera->AddToOffset(c.index, 2.0f);
    EXPECT_FLOAT_EQ(camera->m_Offset[c.changed], before + 2.0f) << c.index;
  }
}

TEST_F(CameraFixture, FrameFactorIsElapsedTimeOverSixtySixWithoutCap) {
  Make(0);
  // The order matters, as a call measures from the call before it: 132 / 66 = 2, 660 / 66 = 10, 33
  // / 66 = 0.5. The opening 500 ms give 1 because the timing has just started and there is no
  // earlier frame to measure from.
  struct {
    uint32_t ms;
    float factor;
  } steps[] = {{500, 1.0f}, {66, 1.0f}, {132, 2.0f}, {660, 10.0f}, {0, 0.0f}, {33, 0.5f}};
  for (const auto &s : steps) {
    TestClock::now += s.ms;
    EXPECT_NEAR(camera->GetFrameFactor(), s.factor, 1e-5f) << s.ms;
  }
  EXPECT_EQ(camera->m_TimingState, RKACTION_TIMING_RUNNING);
  // In this state elapsed time is not used: 660 ms would give 10 when running, but the result is
  // 1.
  camera->m_TimingState = RKACTION_TIMING_NONE;
  TestClock::now += 660;
  EXPECT_EQ(camera->GetFrameFactor(), 1.0f);
}

TEST_F(CameraFixture, DriversSeatTakesTheCarsPlaceRaisedByTheOffset) {
  car->Rotate(0.0f, 1.0f, 0.0f, kPi / 2, nullptr);
  car->SetPosition(5.0f, 0.0f, 5.0f, nullptr);
  Make(0);
  Frame();
  EXPECT_TRUE(Near(LensPosition(), 5.0f, 0.7f, 5.0f));
  QnVector dir, up, right, carDir, carUp, carRight;
  LensAxes(dir, up, right);
  // Comparing with the car's own axes instead of fixed numbers keeps the check independent of
  // which way a positive angle turns.
  car->GetOrientation(carDir, carUp, carRight, nullptr);
  EXPECT_TRUE(Near(dir, carDir.x, carDir.y, carDir.z));
  EXPECT_TRUE(Near(up, carUp.x, carUp.y, carUp.z));
}

TEST_F(CameraFixture, BehindTheCarTiltsDownAndTranslatesInItsOwnFrame) {
  Make(1);
  Frame();
  const float s = std::sin(0.2f), c = std::cos(0.2f);
  QnVector dir, up, right;
  LensAxes(dir, up, right);
  EXPECT_TRUE(Near(dir, 0.0f, -s, c));  // looking down at the car
  EXPECT_TRUE(Near(up, 0.0f, c, s));
  // The tilt comes before the move, so 0.7 up and 6 back are measured along the tilted axes. That
  // gives about (0, 1.88, -5.74); moving first would leave the lens at (0, 0.7, -6).
  EXPECT_TRUE(Near(LensPosition(), 0.0f, 0.7f * c + 6.0f * s, 0.7f * s - 6.0f * c));
}

struct TurnCase {
  const char *what;
  float start, input;
  int frames;
  uint32_t ms;  // per frame (the first frame counts 1 whatever it lasts)
  bool locked;
  float expected;
};

class CameraTurn : public CameraFixture, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CameraTurn, BehindTheCarTheTurnIsDampedAndLimited) {
  const TurnCase &c = GetParam();
  Make(1);
  camera->m_TurnAngle = c.start;
  // Written once and not used up by Update, so the same input counts again in the next frame.
  camera->m_TurnInput = c.input;
  camera->m_ViewLocked = c.locked ? 1 : 0;
  Frame(c.frames, c.ms);
  EXPECT_NEAR(camera->m_TurnAngle, c.expected, 1e-5f) << c.what;
  // The camera is turned by the angle about the car's up axis.
  QnVector dir, up, right;
  LensAxes(dir, up, right);
  // The downward tilt is about the right axis and leaves that vector level, so right is (cos a, 0,
  // sin a) and its angle is the turn alone.
  EXPECT_NEAR(std::atan2(right.z, right.x), c.expected, 1e-4f) << c.what;
}

// Only the return follows the frame time. Two frames of 132 ms count 1 and then 2, so 0.3 goes to
// 0.29 and 0.27, while an input of 0.2 gives 0.4 after two frames even at 660 ms. Three such
// inputs would make 0.6 and are held to 0.5. While there is input the return does not act.
INSTANTIATE_TEST_SUITE_P(
    Camera, CameraTurn,
    ::testing::Values(
        TurnCase{"returns by 0.01 a frame", 0.3f, 0.0f, 1, 66, false, 0.29f},
        TurnCase{"returns by 0.01 per frame-time unit", 0.3f, 0.0f, 2, 132, false, 0.27f},
        TurnCase{"stops at 0 from the right", 0.3f, 0.0f, 40, 66, false, 0.0f},
        TurnCase{"stops at 0 from the left", -0.3f, 0.0f, 40, 66, false, 0.0f},
        TurnCase{"never crosses 0", 0.005f, 0.0f, 1, 66, false, 0.0f},
        TurnCase{"input adds unscaled", 0.0f, 0.2f, 2, 660, false, 0.4f},
        TurnCase{"input reaches the limit in three frames", 0.0f, 0.2f, 3, 66, false, 0.5f},
        TurnCase{"the limit holds on the left", 0.0f, -0.2f, 3, 66, false, -0.5f},
        TurnCase{"a locked view keeps its turn", 0.3f, 0.0f, 5, 66, true, 0.3f},
        TurnCase{"a locked view ignores the input", 0.1f, 0.2f, 5, 66, true, 0.1f}));

struct PullCase {
  const char *what;
  float speed;
  float zAfterOne;
};

class CameraPull : public CameraFixture, public ::testing::WithParamInterface<PullCase> {};

TEST_P(CameraPull, SidePointIsPulledBackByTheCarsForwardSpeed) {
  const PullCase &c = GetParam();
  Make(0);
  camera->SetViewMode(3);
  // The pull is the speed times m_SpeedPull: 1.0 x 0.4 takes the forward offset from 7 to 6.6. A
  // negative speed gives no pull, so reversing does not push the point further ahead.
  player->m_Speed = c.speed;
  Frame(1, 660);  // not scaled by the frame time
  EXPECT_NEAR(camera->m_Offset[2], c.zAfterOne, 1e-5f) << c.what;
  // The lens already stands at the reduced offset, so the pull is applied before the camera is
  // placed in the frame.
  EXPECT_TRUE(Near(LensPosition(), 1.85f, 1.25f, c.zAfterOne)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraPull,
                         ::testing::Values(PullCase{"forward", 1.0f, 6.6f},
                                           PullCase{"standing", 0.0f, 7.0f},
                                           PullCase{"reversing leaves it", -1.0f, 7.0f}));

TEST_F(CameraFixture, SidePointPassedByTheCarJumpsAheadOnTheOtherSide) {
  car->Rotate(0.0f, 1.0f, 0.0f, kPi / 2, nullptr);
  car->SetPosition(100.0f, 0.0f, -40.0f, nullptr);
  Make(0);
  camera->SetViewMode(3);
  player->m_Speed = 1.25f;  // pulls of exactly 0.5
  int frames = 0;
  // From 7.0 in steps of 0.5, 28 frames reach -7.0 and the 29th reaches -7.5, which ends the loop.
  // The limit of 100 stops it if the point never moves.
  while (camera->m_Offset[2] >= -7.0f && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 29);  // at 28 frames the point is exactly 7.0 behind: not yet passed
  EXPECT_FLOAT_EQ(camera->m_Offset[0], 1.85f);
  Frame();
  EXPECT_FLOAT_EQ(camera->m_Offset[0], -1.85f);
  // The jump and the pull happen in one frame: the point goes to 7 ahead on the other side and
  // loses 0.5 at once.
  EXPECT_FLOAT_EQ(camera->m_Offset[2], 6.5f);
  // The point is in the car's frame: right is +z, forward is -x.
  EXPECT_TRUE(Near(LensPosition(), 100.0f - 6.5f, 1.25f, -40.0f - 1.85f));
}

struct AimCase {
  const char *what;
  float camera[3];  // world position of view 2
  float car[3];
  bool levelAtOnce;  // a level direction: the horizon is levelled in one frame
};

class CameraAim : public CameraFixture, public ::testing::WithParamInterface<AimCase> {};

TEST_P(CameraAim, FixedPointLooksAtTheCarWithALevelHorizon) {
  const AimCase &c = GetParam();
  car->SetPosition(c.car[0], c.car[1], c.car[2], nullptr);
  Make(0);
  camera->SetViewMode(2);
  // In view 2 the offset is a world position. It is written after SetViewMode, which would replace
  // it.
  for (int i = 0; i < 3; ++i) camera->m_Offset[i] = c.camera[i];
  Frame();
  // The aim is 0.7 above the car's position, not at the position itself, so a camera at height 0.7
  // looks level at a car standing at 0.
  QnVector wanted(c.car[0] - c.camera[0], c.car[1] + 0.7f - c.camera[1], c.car[2] - c.camera[2]);
  const float length = std::sqrt(wanted.SquareMagnitude());
  QnVector dir, up, right;
  LensAxes(dir, up, right);
  EXPECT_TRUE(Near(dir, wanted.x / length, wanted.y / length, wanted.z / length)) << c.what;
  if (c.levelAtOnce) {
    EXPECT_NEAR(right.y, 0.0f, 1e-4f) << c.what;
  }
  EXPECT_GT(up.y, 0.0f) << c.what;
  // A turn, never a mirror: right = up x direction in this engine's frames.
  EXPECT_TRUE(Near(right, up.y * dir.z - up.z * dir.y, up.z * dir.x - up.x * dir.z,
                   up.x * dir.y - up.y * dir.x))
      << c.what;
  EXPECT_TRUE(Near(LensPosition(), c.camera[0], c.camera[1], c.camera[2])) << c.what;
}

// The lens starts looking along +z. For the point exactly ahead the wanted direction is the
// opposite one, where a cross product of the two gives no axis to turn about. The point 0.2 aside
// at distance 10 is about 0.02 radians off and must still be corrected.
INSTANTIATE_TEST_SUITE_P(
    Camera, CameraAim,
    ::testing::Values(AimCase{"ahead and above: turned more than a right angle", {3.5f, 3.5f, 3},
                              {0, 0, 0}, false},
                      AimCase{"to the side", {10, 0.7f, 0}, {0, 0, 0}, true},
                      AimCase{"slightly to the side", {0.2f, 0.7f, -10}, {0, 0, 0}, true},
                      AimCase{"exactly ahead: half a turn", {0, 0.7f, 5}, {0, 0, 0}, true},
                      AimCase{"far below the car", {20, -30, 20}, {5, 2, -7}, false}));

struct LevelCase {
  const char *what;
  int32_t view;
};

class CameraLevel : public CameraFixture, public ::testing::WithParamInterface<LevelCase> {};

// Looking up or down, each frame's levelling takes most of the roll away; while the car moves
// the camera keeps turning and the horizon becomes level.
TEST_P(CameraLevel, HorizonBecomesLevelWhileTheCarMoves) {
  const LevelCase &c = GetParam();
  Make(0);
  camera->SetViewMode(c.view);
  // This feeds the pull of view 3; the car itself is moved by Translate. Over 40 frames the pull
  // is 40 x 0.05 x 0.4 = 0.8, so the point stays ahead at 6.2 and does not change sides.
  player->m_Speed = 0.05f;
  for (int i = 0; i < 40; ++i) {
    car->Translate(0.0f, 0.0f, 0.1f, nullptr);
    Frame();
  }
  QnVector car3, lens3, dir, up, right;
  car->GetPosition(car3, nullptr);
  lens->GetPosition(lens3, nullptr);
  QnVector wanted(car3.x - lens3.x, car3.y + 0.7f - lens3.y, car3.z - lens3.z);
  const float length = std::sqrt(wanted.SquareMagnitude());
  LensAxes(dir, up, right);
  EXPECT_TRUE(Near(dir, wanted.x / length, wanted.y / length, wanted.z / length, 1e-2f))
      << c.what;
  EXPECT_NEAR(right.y, 0.0f, 1e-2f) << c.what;  // under half a degree of roll
  EXPECT_GT(up.y, 0.0f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraLevel,
                         ::testing::Values(LevelCase{"fixed point above the car", 2},
                                           LevelCase{"side point above the car", 3}));

// A camera rolled about its direction by a known angle, then turned a little about the
// vertical to a level direction: the levelling turns it back by exactly that roll in one frame,
// the right way round (asin of the right vector's height, and pi minus that when the camera is
// upside down), so the horizon is level and the camera upright.
class CameraRoll : public CameraFixture, public ::testing::WithParamInterface<float> {};

TEST_P(CameraRoll, LevellingTurnsBackTheRollTheRightWayInOneFrame) {
  const float roll = GetParam();
  Make(0);
  camera->SetViewMode(2);
  // The sideways 0.5 makes the aim about 0.05 radians off. Without it the camera would count as
  // already aimed, and then no levelling takes place.
  const float at[3] = {0.5f, 0.7f, -10.0f};  // level with the aimed point, a little aside
  for (int i = 0; i < 3; ++i) camera->m_Offset[i] = at[i];
  lens->Rotate(0.0f, 0.0f, 1.0f, roll, nullptr);  // rolled, looking along +z
  QnVector dir, up, right;
  LensAxes(dir, up, right);
  // Fixes the sign of the starting roll, so a pass cannot come from a lens that was never rolled
  // or was rolled the other way.
  ASSERT_NEAR(right.y, -std::sin(roll), 1e-3f) << "the roll the frame must take away";
  Frame();
  LensAxes(dir, up, right);
  const float length = std::sqrt(0.25f + 100.0f);
  EXPECT_TRUE(Near(dir, -0.5f / length, 0.0f, 10.0f / length));
  EXPECT_NEAR(right.y, 0.0f, 1e-4f);
  // A level right vector also fits an upside-down camera. Rolls of 2.5 and pi - 2.5 give the same
  // right.y, about -0.6, so the up vector has to tell them apart.
  EXPECT_NEAR(up.y, 1.0f, 1e-4f) << "upright, not upside down";
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraRoll,
                         ::testing::Values(0.3f, -0.3f, 1.2f, -1.2f, 2.5f, -2.5f, 3.0f));

TEST_F(CameraFixture, SidePointAimsAtTheCar) {
  Make(0);
  camera->SetViewMode(3);
  Frame();
  QnVector dir, up, right;
  LensAxes(dir, up, right);
  // From (1.85, 1.25, 7) to the aimed point (0, 0.7, 0) is (-1.85, -0.55, -7), about 7.26 long.
  // The player stands still, so no pull changes the 7.
  const float wx = -1.85f, wy = 0.7f - 1.25f, wz = -7.0f;
  const float length = std::sqrt(wx * wx + wy * wy + wz * wz);
  EXPECT_TRUE(Near(dir, wx / length, wy / length, wz / length));
  EXPECT_GT(up.y, 0.0f);
}

struct StillCase {
  const char *what;
  float camera[3];
};

class CameraStill : public CameraFixture, public ::testing::WithParamInterface<StillCase> {};

TEST_P(CameraStill, AlreadyAimedOrOnThePointMakesNoTurnAndNoLevelling) {
  const StillCase &c = GetParam();
  Make(0);
  camera->SetViewMode(2);
  for (int i = 0; i < 3; ++i) camera->m_Offset[i] = c.camera[i];
  // The roll of 0.3 is the evidence: if the camera levelled itself here, the axes would change.
  lens->Rotate(0.0f, 0.0f, 1.0f, 0.3f, nullptr);  // rolled, looking along +z
  QnMatrix before, after;
  lens->GetWorldMatrix(before);
  Frame(2);
  lens->GetWorldMatrix(after);
  // Just the three axes are compared, since Update does move the lens to the chosen point.
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(after.m[r][k], before.m[r][k]) << c.what << " " << r << k;
    }
  }
}

// An offset of 0.02 at distance 10 is about 0.002 radians and is left alone. On the aimed point
// itself the direction has length 0 and cannot be normalised.
INSTANTIATE_TEST_SUITE_P(
    Camera, CameraStill,
    ::testing::Values(StillCase{"looking straight at the car", {0, 0.7f, -10}},
                      StillCase{"within the tolerance", {0.02f, 0.7f, -10}},
                      StillCase{"standing on the aimed point", {0, 0.7f, 0}}));

TEST_F(CameraFixture, IntroSlidesInThenSwingsRoundAndEndsInView1) {
  // Starting in view 2 shows that the intro itself switches to view 1.
  Make(2);
  rkActionCameraIntro *swing = camera->GetIntro();
  ASSERT_NE(swing, nullptr);
  camera->m_IntroRunning = 1;
  Frame();
  // Phase 0: view 1, locked, the start distance to the side and turned by -pi.
  EXPECT_EQ(camera->m_ViewMode, 1);
  EXPECT_EQ(camera->m_ViewLocked, 1);
  EXPECT_EQ(swing->m_Phase, 1);
  EXPECT_FLOAT_EQ(camera->m_Offset[0], -8.0f);
  // Half a turn is far beyond the 0.5 limit of view 1. It survives because a locked view is
  // neither limited nor returned towards 0.
  EXPECT_FLOAT_EQ(camera->m_TurnAngle, -kPi);
  const float s = std::sin(0.2f), c = std::cos(0.2f);
  // Turned by -pi, right points along -x, so -8 to the side becomes +8 in x and 6 behind becomes
  // about 5.74 in front of the car.
  EXPECT_TRUE(Near(LensPosition(), 8.0f, 0.7f * c + 6.0f * s, 6.0f * c - 0.7f * s));

  // Selections from elsewhere are ignored while it runs.
  camera->SetViewMode(3);
  EXPECT_EQ(camera->m_ViewMode, 1);
  EXPECT_FLOAT_EQ(camera->m_Offset[0], -8.0f);

  int calls = 1;
  while (swing->m_Phase == 1 && calls < 500) {
    Frame();
    ++calls;
  }
  // The first call sets the start and 54 more carry the offset from -8 to 0.1, which is 8.1 / 54 =
  // 0.15 a frame at factor 1.
  EXPECT_EQ(calls, 1 + 54);
  EXPECT_NEAR(camera->m_Offset[0], 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(camera->m_TurnAngle, -kPi);
  while (camera->m_IntroRunning == 1 && calls < 500) {
    Frame();
    ++calls;
  }
  // The swing covers pi in 53 frames, a little under 0.06 radians a frame on average.
  EXPECT_EQ(calls, 1 + 54 + 53);
  EXPECT_EQ(swing->m_Phase, 0);
  EXPECT_EQ(camera->m_ViewLocked, 0);
  EXPECT_EQ(camera->m_ViewMode, 1);
  EXPECT_EQ(camera->m_TurnAngle, 0.0f);
  // The leftover 0.1 to the side is gone: the end of the intro restores the plain view 1 offset.
  EXPECT_TRUE(Near(Offset(camera), 0.0f, 0.7f, -6.0f));
  EXPECT_TRUE(Near(LensPosition(), 0.0f, 0.7f * c + 6.0f * s, 0.7f * s - 6.0f * c));

  // Stopped: further frames leave the swing alone; set again, it replays from the start.
  Frame(3);
  EXPECT_EQ(swing->m_Phase, 0);
  camera->SetViewMode(3);
  EXPECT_EQ(camera->m_ViewMode, 3);
  camera->m_IntroRunning = 1;
  Frame();
  EXPECT_EQ(camera->m_ViewMode, 1);
  EXPECT_FLOAT_EQ(camera->m_Offset[0], -8.0f);
  EXPECT_EQ(swing->m_Phase, 1);
}

TEST_F(CameraFixture, IntroSwingPassesHalfWayRoundTheCar) {
  Make(1);
  rkActionCameraIntro *swing = camera->GetIntro();
  camera->m_IntroRunning = 1;
  Frame(1 + 54);
  ASSERT_EQ(swing->m_Phase, 2);
  // Half-way through the swing the camera looks across the car from its left side.
  while (camera->m_TurnAngle < -kPi / 2 && camera->m_IntroRunning == 1) Frame();
  EXPECT_NEAR(camera->m_TurnAngle, -kPi / 2, 0.06f);
  QnVector p = LensPosition();
  EXPECT_LT(p.x, -5.0f);
  EXPECT_NEAR(p.z, 0.0f, 0.5f);
  QnVector dir, up, right;
  LensAxes(dir, up, right);
  EXPECT_GT(dir.x, 0.9f);
}

TEST_F(CameraFixture, ManagersFrameStepPlacesTheCamera) {
  car->SetPosition(3.0f, 0.0f, 4.0f, nullptr);
  Make(0);
  manager->m_CameraActor = camera;
  // The manager updates the camera through m_CameraActor, without its being added as an active
  // actor. The two half steps further down must place it as the full step does.
  manager->Step();
  EXPECT_TRUE(Near(LensPosition(), 3.0f, 0.7f, 4.0f));
  car->SetPosition(3.0f, 0.0f, 9.0f, nullptr);
  manager->StepBeforeCollisions();
  manager->StepAfterCollisions();
  EXPECT_TRUE(Near(LensPosition(), 3.0f, 0.7f, 9.0f));
}

struct LoneCase {
  const char *what;
  bool withManager;
  bool withPlayer;
  bool playerBody;
};

class CameraAlone : public CameraFixture, public ::testing::WithParamInterface<LoneCase> {};

TEST_P(CameraAlone, WithoutACarTheCameraStaysWhereItIs) {
  const LoneCase &c = GetParam();
  rkActor *bodiless = new rkActor(manager, nullptr, "Ghost");
  bodiless->Hold();
  // Replaces the player set in SetUp before the camera is built, so the constructor finds no body
  // to follow in any of the three cases.
  manager->m_PlayerActor = c.withPlayer ? (c.playerBody ? player : bodiless) : nullptr;
  lens->SetPosition(1.0f, 2.0f, 3.0f, nullptr);
  camera = new rkCameraActor(0, c.withManager ? manager : nullptr, lens, "TheCamera");
  camera->Hold();
  EXPECT_EQ(camera->m_Target, nullptr) << c.what;
  const int32_t views[] = {0, 1, 2, 3, 7};
  for (int32_t view : views) {
    camera->SetViewMode(view);
    Frame(2);
    EXPECT_TRUE(Near(LensPosition(), 1.0f, 2.0f, 3.0f)) << c.what << " view " << view;
  }
  // Without a car the intro must still run out, or the camera would go on ignoring view
  // selections. With a car it takes 108 frames of 66 ms, so 200 are enough.
  camera->m_IntroRunning = 1;
  Frame(200);
  EXPECT_EQ(camera->m_IntroRunning, 0) << c.what;
  EXPECT_TRUE(Near(LensPosition(), 1.0f, 2.0f, 3.0f)) << c.what;
  Drop(camera);
  bodiless->Release();
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraAlone,
                         ::testing::Values(LoneCase{"no manager", false, false, false},
                                           LoneCase{"no player", true, false, false},
                                           LoneCase{"a player without a body", true, true,
                                                    false}));

}  // namespace
