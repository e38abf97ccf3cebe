// Ground following: the fall onto a face, the push out along the normal, the tilt, the flat
// ground without faces, and the road: quads followed, the slide along a road side, the end of
// an open road, free driving before the road, and damaged grounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "QnTriMesh.h"
#include "ground_writer.h"
#include "rkActionAground.h"
#include "world_probes.h"

namespace {

using fixtures::LanePoint;
using fixtures::RoadQuad;

const float kDelta = 5.0f, kSpinMax = 0.05f, kSpinMin = 0.02f, kWalkScale = 0.9f;

// Two faces over the square [-50, 50] in x and z on the plane y = slope z.
QnTriMesh *MakeGround(float slope) {
  QnTriMesh *mesh = new QnTriMesh("Sol");
  mesh->SetVertexCount(4);
  const float corners[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
  for (int i = 0; i < 4; ++i) {
    QnVector p = {corners[i][0], slope * corners[i][1], corners[i][1]};
    mesh->SetVertexPosition(i, &p);
  }
  mesh->SetFaceCount(2);
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceVertexIndex(1, 1, 3, 2);
  QnVector n = {0.0f, 1.0f, -slope};
  mesh->SetFaceNormal(0, &n);
  mesh->SetFaceNormal(1, &n);
  return mesh;
}

// A straight road along +z, 4 wide (x from -2 to 2), of `quads` quads 10 long: vertex 2i on the
// left at z = 10 i, 2i + 1 on the right; quad i is (2i, 2i + 1, 2i + 2, 2i + 3) with its
// neighbours as near quads (extra near entries appended to every quad's list).
// reversedSecond lists quad 1 from its far end: (5, 4, 3, 2).
void WriteRoad(int quads, std::vector<int> extraNear = {}, bool reversedSecond = false) {
  std::vector<LanePoint> vertices;
  for (int i = 0; i <= quads; ++i) {
    vertices.push_back({-2.0f, 10.0f * i});
    vertices.push_back({2.0f, 10.0f * i});
  }
  std::vector<RoadQuad> road;
  for (int i = 0; i < quads; ++i) {
    RoadQuad q = {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3, {}};
    if (reversedSecond && i == 1) q = {5, 4, 3, 2, {}};
    if (i > 0) q.nearQuads.push_back(i - 1);
    if (i + 1 < quads) q.nearQuads.push_back(i + 1);
    for (int extra : extraNear) q.nearQuads.push_back(extra);
    road.push_back(q);
  }
  ASSERT_TRUE(fixtures::WriteVerticesFile("Route.vrt", vertices));
  ASSERT_TRUE(fixtures::WriteQuadsFile("Route.qad", road));
}

struct Ground : World {
  QnTriMesh *mesh = nullptr;
  void TearDown() override {
    World::TearDown();
    if (mesh != nullptr) mesh->Release();
  }
  // The ground of the mesh (NULL: none) and the road files (false: none).
  rkMeshInfo *MakeInfo(float slope, bool faces, bool road) {
    if (faces) mesh = MakeGround(slope);
    return new rkMeshInfo(mesh, nullptr, road ? "Route.vrt" : nullptr,
                          road ? "Route.qad" : nullptr, 2);
  }
  rkActionAground *Follow(rkActor *actor, rkMeshInfo *info, float over, int32_t smooth,
                          float spinMax = kSpinMax) {
    rkActionSequence *sequence = Sequence(actor, "ASeqGround");
    return new rkActionAground(sequence, info, over, kDelta, spinMax, kSpinMin, kWalkScale,
                               smooth, nullptr);
  }
  // One frame of 66 ms, so every step after the first has a frame factor of 1.
  static void Run(rkActionAground *action) {
    action->Execute();
    ActionClock::now += 66;
  }
  static float Yaw(rkActor *actor) {
    float dx, dy, dz;
    actor->GetDirection(dx, dy, dz);
    return std::atan2(dx, dz);
  }
};

TEST_F(Ground, ConstructionTakesTheGroundThePositionAndTheRoadQuadUnderTheCar) {
  WriteRoad(2);
  rkMeshInfo *info = MakeInfo(0.0f, true, true);
  info->Hold();  // the test's own reference
  rkActor *car = Actor("Voiture", 1.0f, 0.5f, 15.0f);
  rkActionAground *action = Follow(car, info, 0.0f, 1);
  EXPECT_STREQ(action->m_Name, "AGROUND");
  EXPECT_EQ(action->m_Mode, RKACTION_LOOP);
  EXPECT_EQ(action->m_CounterEnd, 1);
  EXPECT_EQ(action->m_TimingState, RKACTION_TIMING_STARTED);
  EXPECT_EQ(info->m_RefCount, 2u) << "the action holds one reference";
  EXPECT_FLOAT_EQ(action->m_GroundPos[2], 15.0f);
  EXPECT_EQ(action->m_SpeedRef, &car->m_Speed);
  EXPECT_EQ(action->m_Quad, 1u) << "the car stands on the second quad";
  EXPECT_EQ(action->m_OnRoad, 1);
  rkActionAground *named = new rkActionAground(Sequence(car, "Autre"), info, 0, 0, 0, 0, 0, 0, "");
  EXPECT_STREQ(named->m_Name, "AGROUND") << "an empty name is the default too";
  car->m_Manager->RemoveActor(car);
  EXPECT_EQ(info->m_RefCount, 1u) << "both actions dropped their reference";
  info->Release();
}

TEST_F(Ground, TheLaunchParameterIsTheSequencesSecondOne) {
  rkActor *car = Actor("Voiture");
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, false), 0.0f, 1);
  action->m_Sequence->m_LaunchParam2 = 2;
  action->ReadLaunchParams();
  EXPECT_EQ(action->m_LaunchParam, 2);
}

TEST_F(Ground, ASmoothedCarFallsAtMostSixTenthsPerStep) {
  rkActor *car = Actor("Voiture", 3.0f, 1.0f, 4.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, false), 0.0f, 1);
  const struct {
    float y;
    int32_t onGround;
  } steps[] = {{0.4f, 0}, {0.0f, 0}, {0.0f, 1}};
  for (const auto &step : steps) {
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_NEAR(p[1], step.y, 1e-5f);
    EXPECT_FLOAT_EQ(p[0], 3.0f);
    EXPECT_FLOAT_EQ(p[2], 4.0f);
    EXPECT_EQ(car->m_OnGround, step.onGround) << "at height " << step.y;
  }
}

TEST_F(Ground, AHardPlacedCarIsPutOnThePlaneAtOnce) {
  rkActor *car = Actor("Voiture", 3.0f, 1.0f, 4.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.5f, true, false), 0.25f, 0);
  Run(action);
  float p[3];
  Position(car, p);
  EXPECT_NEAR(p[1], 0.5f * 4.0f + 0.25f, 1e-5f) << "plane height plus Over";
  EXPECT_EQ(car->m_OnGround, 1);
}

TEST_F(Ground, ACarBelowThePlaneIsPushedOutAlongTheNormal) {
  // Plane y = z, unit normal (0, 1, -1) / sqrt 2: the gap d = 1 moves the car by d ny n.
  rkActor *car = Actor("Voiture", 0.0f, -1.0f, 0.0f);
  rkActionAground *action = Follow(car, MakeInfo(1.0f, true, false), 0.0f, 1);
  Run(action);
  float p[3];
  Position(car, p);
  EXPECT_NEAR(p[0], 0.0f, 1e-5f);
  EXPECT_NEAR(p[1], -0.5f, 1e-5f);
  EXPECT_NEAR(p[2], -0.5f, 1e-5f);
  EXPECT_EQ(car->m_OnGround, 1);
}

TEST_F(Ground, ACarTiltsTowardsTheSlopeALittleEveryStep) {
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 0.0f);
  rkActionAground *action = Follow(car, MakeInfo(1.0f, true, false), 0.0f, 1);
  const float ny = std::sqrt(0.5f);
  float previous = 0.0f;
  for (int step = 1; step <= 5; ++step) {
    Run(action);
    float u[3];
    car->GetUp(u[0], u[1], u[2]);
    const float between = std::acos(std::fmin(1.0f, u[1] * ny - u[2] * ny));
    EXPECT_NEAR(std::acos(ny) - between, 0.01f * step, 1e-4f) << "0.01 closer at step " << step;
    EXPECT_GT(std::acos(ny) - between, previous);
    previous = std::acos(ny) - between;
  }
}

TEST_F(Ground, AHardPlacedCarTakesTheSlopeAtOnce) {
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 0.0f);
  rkActionAground *action = Follow(car, MakeInfo(1.0f, true, false), 0.0f, 0);
  Run(action);
  float u[3];
  car->GetUp(u[0], u[1], u[2]);
  EXPECT_NEAR(u[0], 0.0f, 1e-5f);
  EXPECT_NEAR(u[1], std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(u[2], -std::sqrt(0.5f), 1e-5f);
}

TEST_F(Ground, ACarAlreadyAlongTheNormalIsNotRotated) {
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 0.0f);
  car->RotateInWorld(1.0f, 0.0f, 0.0f, 0.005f);  // up.y differs from 1 by about 1.2e-5
  QnMatrix before;
  car->m_Moveable->GetWorldMatrix(before);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, false), 0.0f, 0);
  Run(action);
  QnMatrix after;
  car->m_Moveable->GetWorldMatrix(after);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(after.m[i][j], before.m[i][j]);
  }
}

TEST_F(Ground, WithoutFacesTheCarStaysAtTheHeightOver) {
  WriteRoad(2);
  rkActor *car = Actor("Voiture", 0.0f, 7.0f, 5.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, false, true), -3.4f, 1);
  for (int step = 0; step < 3; ++step) {
    car->SetPosition(0.0f, 7.0f, 5.0f + step);
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_FLOAT_EQ(p[1], -3.4f);
    EXPECT_FLOAT_EQ(p[2], 5.0f + step);
    EXPECT_EQ(car->m_OnGround, 1);
  }
}

TEST_F(Ground, TheCurrentQuadFollowsTheCarAlongTheRoad) {
  WriteRoad(3);
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
  Run(action);
  float before = 5.0f;
  const struct {
    float z;
    uint32_t quad, previous;
  } moves[] = {{15.0f, 1, 0}, {25.0f, 2, 1}, {5.0f, 0, 2}};
  for (const auto &move : moves) {
    car->SetPosition(1.0f, 0.0f, move.z);
    Run(action);
    EXPECT_EQ(action->m_Quad, move.quad) << "at z " << move.z;
    EXPECT_EQ(action->m_PrevQuad, move.previous);
    EXPECT_FLOAT_EQ(action->m_GroundPos[2], move.z) << "accepted where it stands";
    float last[3];
    car->GetLastPosition(last[0], last[1], last[2]);
    EXPECT_FLOAT_EQ(last[2], before) << "the last position is the previous ground position";
    before = move.z;
  }
}

// The car stands at (0, 0, 5) on quad 0 of a three-quad road, then is moved to (x, 0, z).
struct SlideCase {
  const char *name;
  float x, z;
  int32_t launch;
  float slideZ;      // where the slide puts it (x 0)
  int yawSign;       // sign of the spin: -1, 0 (none) or +1
  float steering;    // written to the actor (0: untouched)
  uint32_t quad;
  bool reversedSecond;
};

TEST_F(Ground, ACarLeavingByARoadSideSlidesAlongItAndTurns) {
  const float across = 3.0f / std::sqrt(10.0f);  // sine of the move's angle to the side
  const SlideCase cases[] = {
      {"right side: positive spin", 3.0f, 6.0f, 0, 5.9f, +1, across, 0, false},
      {"left side: negative spin", -3.0f, 6.0f, 0, 5.9f, -1, -across, 0, false},
      {"right side, right held: no spin", 3.0f, 6.0f, 2, 5.9f, 0, 0.0f, 0, false},
      {"left side, left held: no spin", -3.0f, 6.0f, 1, 5.9f, 0, 0.0f, 0, false},
      {"left side, right held: negative spin still", -3.0f, 6.0f, 2, 5.9f, -1, -across, 0, false},
      {"right side backwards: negative spin", 3.0f, 4.0f, 0, 4.1f, -1, -across, 0, false},
      {"right side past the far end: neighbour side followed", 3.0f, 11.0f, 0, 10.4f, +1,
       3.0f / std::sqrt(45.0f), 1, false},
      {"the same with the neighbour listed from its far end", 3.0f, 11.0f, 0, 10.4f, +1,
       3.0f / std::sqrt(45.0f), 1, true},
      {"left side past the far end", -3.0f, 11.0f, 0, 10.4f, -1, -3.0f / std::sqrt(45.0f), 1,
       false},
  };
  for (const SlideCase &c : cases) {
    SCOPED_TRACE(c.name);
    WriteRoad(3, {}, c.reversedSecond);
    rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
    rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
    Run(action);
    const float yaw = Yaw(car);
    car->SetPosition(c.x, 0.0f, c.z);
    action->m_Sequence->m_LaunchParam2 = c.launch;
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[2], c.slideZ, 1e-5f);
    EXPECT_NEAR(action->m_GroundPos[2], c.slideZ, 1e-5f);
    EXPECT_EQ(action->m_Quad, c.quad);
    const float turned = Yaw(car) - yaw;
    const float spin = std::fmax(kSpinMin, std::fabs(c.steering) * kSpinMax);
    if (c.yawSign == 0) {
      EXPECT_NEAR(turned, 0.0f, 1e-6f);
    } else {
      EXPECT_NEAR(std::fabs(turned), spin, 1e-4f);
      EXPECT_GE(std::fabs(turned), kSpinMin - 1e-6f) << "at least SpinMin";
      EXPECT_LT(turned * c.yawSign, 0.0f) << "a positive spin turns +z towards -x";
    }
    EXPECT_NEAR(car->m_Steering, c.steering, 1e-5f);
    car->m_Manager->RemoveActor(car);
    mesh->Release();
    mesh = nullptr;
  }
}

TEST_F(Ground, PastTheFarEndBesideANarrowingNeighbourTheCarFollowsItsSide) {
  // Quad 1 narrows to x in [-1, 1] at z = 20: (1.95, 11) is past the end of quad 0 only, and
  // outside quad 1's right side, which the slide follows.
  ASSERT_TRUE(fixtures::WriteVerticesFile(
      "Route.vrt", {{-2.0f, 0.0f}, {2.0f, 0.0f}, {-2.0f, 10.0f}, {2.0f, 10.0f}, {-1.0f, 20.0f},
                    {1.0f, 20.0f}}));
  ASSERT_TRUE(fixtures::WriteQuadsFile("Route.qad", {{0, 1, 2, 3, {1}}, {2, 3, 4, 5, {0}}}));
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
  Run(action);
  car->SetPosition(1.95f, 0.0f, 11.0f);
  Run(action);
  const float ux = -1.0f / std::sqrt(101.0f), uz = 10.0f / std::sqrt(101.0f);  // (-1, 10)
  const float dx = 1.95f, dz = 6.0f, move = std::sqrt(dx * dx + dz * dz);
  const float step = (ux * dx + uz * dz) * kWalkScale;
  float p[3];
  Position(car, p);
  EXPECT_NEAR(p[0], ux * step, 1e-4f);
  EXPECT_NEAR(p[2], 5.0f + uz * step, 1e-4f);
  EXPECT_EQ(action->m_Quad, 1u);
  const float across = std::fabs(uz * dx - ux * dz) / move;
  EXPECT_NEAR(car->m_Steering, across, 1e-4f) << "a positive spin";
}

TEST_F(Ground, PastTheNearEndBesideANarrowingNeighbourEachSideKeepsItsOwnRule) {
  // Quad 0 narrows to x in [-1, 1] at z = 0; the car in quad 1 backs out past its near end and
  // one side at once. Side B-D (x > 2) follows the neighbour's side B to (1, 0); side C-A
  // follows the neighbour's side A to (-1, 0): each the edge its own row of the slide table
  // gives, which the other row would not.
  ASSERT_TRUE(fixtures::WriteVerticesFile(
      "Route.vrt", {{-1.0f, 0.0f}, {1.0f, 0.0f}, {-2.0f, 10.0f}, {2.0f, 10.0f}, {-2.0f, 20.0f},
                    {2.0f, 20.0f}}));
  ASSERT_TRUE(fixtures::WriteQuadsFile("Route.qad", {{0, 1, 2, 3, {1}}, {2, 3, 4, 5, {0}}}));
  const struct {
    const char *name;
    float x;            // where the car is put, at z = 9
    float ex;           // edge followed: (ex, -10)
    float steeringSign;
  } cases[] = {
      {"side B-D", 2.5f, -1.0f, -1.0f},
      {"side C-A", -2.5f, 1.0f, 1.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    rkActor *car = Actor("Voiture", 0.0f, 0.0f, 15.0f);
    rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
    Run(action);
    ASSERT_EQ(action->m_Quad, 1u);
    car->SetPosition(c.x, 0.0f, 9.0f);
    Run(action);
    const float length = std::sqrt(101.0f), ux = c.ex / length, uz = -10.0f / length;
    const float step = std::fabs(ux * c.x + uz * -6.0f) * kWalkScale;
    float p[3];
    Position(car, p);
    EXPECT_NEAR(p[0], ux * step, 1e-4f);
    EXPECT_NEAR(p[2], 15.0f + uz * step, 1e-4f);
    EXPECT_EQ(action->m_Quad, 0u);
    EXPECT_GT(car->m_Steering * c.steeringSign, 0.0f);
    car->m_Manager->RemoveActor(car);
    mesh->Release();
    mesh = nullptr;
  }
}

TEST_F(Ground, WithNoFaceUnderTheCarTheSlidePlacesOnTheFaceCurrentAtTheStart) {
  // Faces only under the road: square 0 at y = 0 over z in [-10, 10], square 1 at y = 2 over
  // z in [10, 40], x in [-2.5, 2.5]. Road quads 20 long.
  mesh = new QnTriMesh("Sol");
  const float rows[4][2] = {{-10, 0}, {10, 0}, {10, 2}, {40, 2}};  // z, y
  mesh->SetVertexCount(8);
  for (int r = 0; r < 4; ++r) {
    QnVector left = {-2.5f, rows[r][1], rows[r][0]}, right = {2.5f, rows[r][1], rows[r][0]};
    mesh->SetVertexPosition(2 * r, &left);
    mesh->SetVertexPosition(2 * r + 1, &right);
  }
  mesh->SetFaceCount(4);
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceVertexIndex(1, 1, 3, 2);
  mesh->SetFaceVertexIndex(2, 4, 5, 6);
  mesh->SetFaceVertexIndex(3, 5, 7, 6);
  QnVector n = {0.0f, 1.0f, 0.0f};
  for (int f = 0; f < 4; ++f) mesh->SetFaceNormal(f, &n);
  ASSERT_TRUE(fixtures::WriteVerticesFile(
      "Route.vrt", {{-2.0f, 0.0f}, {2.0f, 0.0f}, {-2.0f, 20.0f}, {2.0f, 20.0f}, {-2.0f, 40.0f},
                    {2.0f, 40.0f}}));
  ASSERT_TRUE(fixtures::WriteQuadsFile("Route.qad", {{0, 1, 2, 3, {1}}, {2, 3, 4, 5, {0}}}));
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 2.0f);
  rkActionAground *action = Follow(
      car, new rkMeshInfo(mesh, nullptr, "Route.vrt", "Route.qad", 2), 0.0f, 0);
  Run(action);
  ASSERT_LE(action->m_Face, 1u);
  // Off the faces and past side B-D: the slide along +z by 16 x 0.9 ends over square 1.
  car->SetPosition(3.0f, 0.0f, 18.0f);
  Run(action);
  float p[3];
  Position(car, p);
  EXPECT_NEAR(p[2], 2.0f + 16.0f * kWalkScale, 1e-4f);
  EXPECT_GE(action->m_Face, 2u) << "the slide's face test found square 1";
  EXPECT_FLOAT_EQ(p[1], 0.0f) << "placed on the plane of square 0, the step's reference face";
}

// Faces 1 and 3 lie over the same ground at heights 1 and 2; faces 0 and 2 far from it and from
// each other. No face shares a corner, so only the full scan moves between them.
QnTriMesh *MakeOverlaps() {
  QnTriMesh *mesh = new QnTriMesh("Sol");
  const float faces[4][2] = {{-100, 0}, {0, 1}, {100, 0}, {0, 2}};  // centre z, y
  mesh->SetVertexCount(12);
  mesh->SetFaceCount(4);
  QnVector n = {0.0f, 1.0f, 0.0f};
  for (int f = 0; f < 4; ++f) {
    const float z = faces[f][0], y = faces[f][1];
    QnVector corners[3] = {{-10, y, z - 10}, {10, y, z - 10}, {0, y, z + 10}};
    for (int k = 0; k < 3; ++k) mesh->SetVertexPosition(3 * f + k, &corners[k]);
    mesh->SetFaceVertexIndex(f, 3 * f, 3 * f + 1, 3 * f + 2);
    mesh->SetFaceNormal(f, &n);
  }
  return mesh;
}

TEST_F(Ground, TheFullFaceScanRunsInTheDirectionOfTheLastFaceChange) {
  mesh = MakeOverlaps();
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 100.0f);
  rkActionAground *action = Follow(car, new rkMeshInfo(mesh, nullptr, nullptr, nullptr, 2),
                                   0.0f, 0);
  const struct {
    const char *name;
    float z;
    uint32_t face;
  } moves[] = {
      {"from 0 forwards to face 2", 100.0f, 2},
      {"forwards from 2: face 3 before face 1", 0.0f, 3},
      {"forwards from 3 round to face 0", -100.0f, 0},
      {"backwards from 0: face 3 before face 1", 0.0f, 3},
  };
  for (const auto &move : moves) {
    car->SetPosition(0.0f, 1.5f, move.z);
    Run(action);
    EXPECT_EQ(action->m_Face, move.face) << move.name;
    float p[3];
    Position(car, p);
    EXPECT_FLOAT_EQ(p[1], move.face == 3 ? 2.0f : 0.0f) << move.name;
  }
}

TEST_F(Ground, TurnsOnOppositeSidesGoOppositeWays) {
  float turns[2];
  const float xs[2] = {3.0f, -3.0f};
  for (int i = 0; i < 2; ++i) {
    WriteRoad(3);
    rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
    rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
    Run(action);
    const float yaw = Yaw(car);
    car->SetPosition(xs[i], 0.0f, 6.0f);
    Run(action);
    turns[i] = Yaw(car) - yaw;
    // A positive spin about the car's vertical axis turns +z towards -x.
    EXPECT_EQ(turns[i] < 0.0f, car->m_Steering > 0.0f) << "the steering says the turn";
    car->m_Manager->RemoveActor(car);
    mesh->Release();
    mesh = nullptr;
  }
  EXPECT_LT(turns[0], 0.0f) << "past the right side (+x) the car turns back left";
  EXPECT_GT(turns[1], 0.0f) << "past the left side the car turns back right";
}

TEST_F(Ground, ACarPastTheEndOfAnOpenRoadGoesBackAndStops) {
  WriteRoad(2);
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 15.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
  Run(action);
  car->m_Speed = 3.0f;
  car->m_OnGround = 7;
  car->SetPosition(0.5f, 0.0f, 21.0f);
  Run(action);
  float p[3];
  Position(car, p);
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(p[2], 15.0f);
  EXPECT_EQ(car->m_Speed, 0.0f);
  EXPECT_EQ(car->m_OnGround, 7) << "the step ends at once";
  // Back across two quads in one move: the slide follows the road into quad 0 ...
  car->SetPosition(0.0f, 0.0f, -1.0f);
  Run(action);
  Position(car, p);
  EXPECT_NEAR(p[2], 15.0f - 16.0f * kWalkScale, 1e-5f);
  EXPECT_EQ(action->m_Quad, 0u);
  // ... and nothing lies behind quad 0.
  car->m_Speed = -2.0f;
  car->SetPosition(0.0f, 0.0f, -1.0f);
  Run(action);
  float q[3];
  Position(car, q);
  EXPECT_FLOAT_EQ(q[2], p[2]);
  EXPECT_EQ(car->m_Speed, 0.0f);
}

TEST_F(Ground, ACarStartingOffTheRoadDrivesFreelyUntilItEntersIt) {
  WriteRoad(2);
  rkActor *car = Actor("Voiture", 6.0f, 0.0f, 5.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
  EXPECT_EQ(action->m_OnRoad, 0);
  Run(action);
  car->SetPosition(8.0f, 0.0f, 7.0f);
  Run(action);
  float p[3];
  Position(car, p);
  EXPECT_FLOAT_EQ(p[0], 8.0f) << "free over the faces";
  EXPECT_EQ(action->m_OnRoad, 0);
  car->SetPosition(1.0f, 0.0f, 7.0f);
  Run(action);
  EXPECT_EQ(action->m_OnRoad, 1);
  car->SetPosition(8.0f, 0.0f, 8.0f);
  Run(action);
  Position(car, p);
  EXPECT_FLOAT_EQ(p[0], 1.0f) << "now held on the road";
  EXPECT_NEAR(p[2], 7.9f, 1e-5f);
}

TEST_F(Ground, DamagedGroundsKeepTheCarSafe) {
  // A near-quad list naming a quad that does not exist, no quads at all, no ground at all.
  WriteRoad(2, {99});
  {
    rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
    rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1);
    Run(action);
    car->SetPosition(0.0f, 0.0f, 25.0f);
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_FLOAT_EQ(p[2], 5.0f) << "the road ends, the damaged entry is no neighbour";
    car->m_Manager->RemoveActor(car);
    mesh->Release();
    mesh = nullptr;
  }
  {
    rkActor *car = Actor("Voiture", 0.0f, 2.0f, 5.0f);
    rkActionAground *action = Follow(car, MakeInfo(0.0f, true, false), 0.0f, 0);
    Run(action);
    car->SetPosition(30.0f, 2.0f, 30.0f);
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_FLOAT_EQ(p[0], 30.0f) << "without quads the faces alone apply";
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    car->m_Manager->RemoveActor(car);
  }
  {
    rkActor *car = Actor("Voiture", 1.0f, 2.0f, 3.0f);
    rkActionAground *action = Follow(car, nullptr, 0.5f, 1);
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_FLOAT_EQ(p[1], 0.5f) << "no ground: flat at Over";
  }
}

TEST_F(Ground, AZeroSpinMaxSteersFullyWithoutDividingByZero) {
  WriteRoad(2);
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, true, true), 0.0f, 1, 0.0f);
  Run(action);
  car->SetPosition(3.0f, 0.0f, 6.0f);
  Run(action);
  EXPECT_FLOAT_EQ(car->m_Steering, 1.0f);
}

TEST_F(Ground, TheNeighbourAcrossAnEdgeGivesItsOtherVerticesInItsOwnOrder) {
  WriteRoad(3, {}, true);
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, 5.0f);
  rkActionAground *action = Follow(car, MakeInfo(0.0f, false, true), 0.0f, 1);
  uint32_t quad = 9, v1 = 9, v2 = 9;
  EXPECT_EQ(action->FindNeighbourQuad(2, 3, 0, &quad, &v1, &v2), 1);
  EXPECT_EQ(quad, 1u);
  EXPECT_EQ(v1, 5u);
  EXPECT_EQ(v2, 4u);
  EXPECT_EQ(action->FindNeighbourQuad(0, 1, 0, &quad, &v1, &v2), 0) << "nothing before quad 0";
  EXPECT_EQ(v1, 0u);
  EXPECT_EQ(v2, 0u);
}

// Square 0 (faces 0, 1) over z in [-10, 10] and square 1 (faces 2, 3) over z in [10, 30] at
// y = 0, sharing the corners at z = 10 (near faces); square 2 (faces 4, 5) at y = 3 far away,
// over z in [100, 120], with corners of its own.
QnTriMesh *MakeSquares() {
  QnTriMesh *mesh = new QnTriMesh("Sol");
  const float rows[][2] = {{-10, 0}, {10, 0}, {30, 0}, {100, 3}, {120, 3}};  // z, y
  mesh->SetVertexCount(10);
  for (int r = 0; r < 5; ++r) {
    QnVector left = {-10.0f, rows[r][1], rows[r][0]}, right = {10.0f, rows[r][1], rows[r][0]};
    mesh->SetVertexPosition(2 * r, &left);
    mesh->SetVertexPosition(2 * r + 1, &right);
  }
  mesh->SetFaceCount(6);
  const int firstRow[3] = {0, 1, 3};
  for (int square = 0; square < 3; ++square) {
    const int v = 2 * firstRow[square];
    mesh->SetFaceVertexIndex(2 * square, v, v + 1, v + 2);
    mesh->SetFaceVertexIndex(2 * square + 1, v + 1, v + 3, v + 2);
  }
  QnVector n = {0.0f, 1.0f, 0.0f};
  for (int f = 0; f < 6; ++f) mesh->SetFaceNormal(f, &n);
  return mesh;
}

TEST_F(Ground, TheFaceSearchFollowsTheCarByNearFacesThenByAFullScan) {
  mesh = MakeSquares();
  rkActor *car = Actor("Voiture", 0.0f, 0.0f, -5.0f);
  rkActionAground *action = Follow(car, new rkMeshInfo(mesh, nullptr, nullptr, nullptr, 2),
                                   0.0f, 0);
  const struct {
    const char *name;
    float z, y;  // where the car is put, the height it gets
    float height;
    uint32_t firstFace, lastFace;
  } moves[] = {
      {"on square 0", -5.0f, 0.0f, 0.0f, 0, 1},
      {"onto the next square", 20.0f, 1.0f, 0.0f, 2, 3},
      {"far away: full scan", 110.0f, 1.0f, 3.0f, 4, 5},
      {"nowhere: not placed", 500.0f, 7.0f, 7.0f, 4, 5},
  };
  rkTable2DRow<uint32_t> &nearFaces = action->m_Ground->GetNearFaces(1);
  EXPECT_NE(std::find(nearFaces.m_Elements, nearFaces.m_Elements + nearFaces.m_Count, 2u),
            nearFaces.m_Elements + nearFaces.m_Count) << "squares 0 and 1 are near";
  for (const auto &move : moves) {
    car->SetPosition(0.0f, move.y, move.z);
    Run(action);
    float p[3];
    Position(car, p);
    EXPECT_FLOAT_EQ(p[1], move.height) << move.name;
    EXPECT_GE(action->m_Face, move.firstFace) << move.name;
    EXPECT_LE(action->m_Face, move.lastFace) << move.name;
  }
}

TEST_F(Ground, AFaceStandingOnItsEdgeLeavesTheCarWhereItIs) {
  // All corners at z = 0: the point at x = -1 counts one crossing, but the face has no height.
  mesh = new QnTriMesh("Mur");
  mesh->SetVertexCount(3);
  QnVector corners[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  for (int i = 0; i < 3; ++i) mesh->SetVertexPosition(i, &corners[i]);
  mesh->SetFaceCount(1);
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  QnVector n = {0.0f, 0.0f, 1.0f};
  mesh->SetFaceNormal(0, &n);
  rkActor *car = Actor("Voiture", -1.0f, 1.0f, 0.0f);
  rkActionAground *action = Follow(car, new rkMeshInfo(mesh, nullptr, nullptr, nullptr, 2),
                                   0.0f, 1);
  EXPECT_EQ(rkActionAground::IsOverFace(-1.0f, 1.0f, 0.0f, kDelta, action->m_Ground->GetFace(0)),
            1);
  Run(action);
  float p[3];
  Position(car, p);
  EXPECT_FLOAT_EQ(p[0], -1.0f);
  EXPECT_FLOAT_EQ(p[1], 1.0f);
  EXPECT_FLOAT_EQ(p[2], 0.0f);
  float u[3];
  car->GetUp(u[0], u[1], u[2]);
  EXPECT_TRUE(std::isfinite(u[0]) && std::isfinite(u[1]) && std::isfinite(u[2]));
}

TEST(AgroundFaceTest, PointsOverAFace) {
  rkGroundFace face = {{{0, 0, 0}, {4, 1, 0}, {0, 2, 4}}, {0, 1, 0}};
  const struct {
    const char *name;
    float x, y, z, margin;
    int32_t over;
  } cases[] = {
      {"inside", 1, 1, 1, 0, 1},
      {"outside beyond the slanted edge", 3.5f, 1, 3, 0, 0},
      {"outside to the left", -1, 1, 1, 0, 0},
      {"outside behind", 1, 1, -1, 0, 0},
      {"above the highest corner by less than the margin", 1, 2.5f, 1, 1, 1},
      {"above the highest corner by more than the margin", 1, 3.5f, 1, 1, 0},
      {"below the lowest corner by more than the margin", 1, -1.5f, 1, 1, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(rkActionAground::IsOverFace(c.x, c.y, c.z, c.margin, &face), c.over) << c.name;
  }
  EXPECT_EQ(rkActionAground::IsOverFace(0, 0, 0, 0, nullptr), 0);
  // An edge along x at the point's own z divides 0 by 0: no crossing, no crash.
  rkGroundFace flat = {{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, {0, 1, 0}};
  EXPECT_EQ(rkActionAground::IsOverFace(1, 0, 1, 0, &flat), 1);
}

}  // namespace
