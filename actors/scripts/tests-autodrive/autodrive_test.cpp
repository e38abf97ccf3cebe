// The automatic driver: route files and their entries, the launch parameters, road mode and
// the start of following, braking at a junction without a matching exit, one reversal per
// junction, the junction analysis of a through road and of a ring, and a car driving itself
// through a junction and round a roundabout on a written town.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "QnTriMesh.h"
#include "report_capture.h"
#include "rkActionAutoDrive.h"
#include "road_mesh.h"
#include "road_network_writer.h"
#include "route_writer.h"
#include "world_probes.h"

namespace {

using fixtures::RoadNetwork;

// Fixture with the written town, its two grounds and one driven car. MakeTown has to run before
// MakeDriver, which hands road and line to the driver, and QuadAt needs the driver because it asks
// its IsInQuad.
struct Drive : World {
  RoadNetwork town;
  QnTriMesh *mesh = nullptr;
  rkMeshInfo *road = nullptr;
  rkMeshInfo *line = nullptr;
  rkActor *car = nullptr;
  rkActionAutoDrive *drive = nullptr;

  // World's teardown runs first, while the grounds the driver refers to are still held here. The
  // null checks cover tests that make only part of the fixture.
  void TearDown() override {
    World::TearDown();
    if (line != nullptr) line->Release();
    if (road != nullptr) road->Release();
    if (mesh != nullptr) mesh->Release();
  }
  // The town's road ground (mesh Route: two faces per quad at y 0) and drive line.
  void MakeTown() {
    town = fixtures::SmallTown();
    ::mkdir("Quads", 0755);
    ASSERT_TRUE(fixtures::WriteNetwork("Quads/", town));
    mesh = RoadMesh(town, 3.4f);
    road = new rkMeshInfo(mesh, nullptr, "Quads\\Route85.vrt", "Quads\\Rvelmor.qad", 2);
    // The fixture's own reference, given back in TearDown. With the driver's it makes the count of
    // 2 that the construction test expects.
    road->Hold();
    line = new rkMeshInfo(nullptr, nullptr, "Quads\\Route65.vrt", "Quads\\Rvelmor.qad", 2);
    line->Hold();
    // Checks that the quad file reads back with as many quads as were written. A failed assertion
    // leaves only this helper, so the calling test still goes on.
    ASSERT_EQ(road->m_QuadCount, town.quads.size());
  }
  // The game's driver ("ActCourse3" in "ASeqAutoDrive3"), activated.
  void MakeDriver(float x, float z) {
    car = Actor("ActCourse3", x, 0.0f, z);
    rkActionSequence *sequence = Sequence(car, "ASeqAutoDrive3");
    // As the tests below measure, 0.3 is the top speed, 0.025 the gain in speed per frame, 0.0f
    // the height kept where there are no faces, and 0.9 the factor on a slide along the road's
    // side.
    drive = new rkActionAutoDrive(sequence, road, line, 0.3f, 0.025f, 0.1f, 0.1f, 0.02f, 1,
                                  0.0f, 0.9f, 1, 2.0f, nullptr);
    drive->Activate();
    sequence->Launch();
  }
  void Frame() {
    // The clock moves before the step, so every step sees 66 ms gone by, about 15 frames a second.
    ActionClock::now += 66;
    manager->Step();
  }
  // The quad of the road ground holding (x, z), or -1.
  int QuadAt(float x, float z) {
    // Quads are tried in index order, so a point that two neighbours both accept is given to the
    // lower index.
    for (uint32_t q = 0; q < road->m_QuadCount; ++q) {
      if (drive->IsInQuad(x, z, q)) return static_cast<int>(q);
    }
    return -1;
  }
};

TEST_F(Drive, ConstructionTakesTheGroundsAndTheQuadUnderTheCar) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  EXPECT_STREQ(drive->m_Name, "AUTODRIVE");
  EXPECT_EQ(drive->m_Road, road);
  EXPECT_EQ(drive->m_DriveLine, line);
  EXPECT_EQ(road->m_RefCount, 2u);
  // The car stands at z 2, inside the road's first quad, and the constructor has already found it
  // without a frame being run.
  EXPECT_EQ(drive->m_Quad, 0u);
  EXPECT_EQ(drive->m_OnRoad, 1);
  EXPECT_EQ(drive->m_JunctionQuad, RKROAD_NO_JUNCTION);
  EXPECT_EQ(drive->m_LastPosition, car->m_LastPosition);
  EXPECT_EQ(car->m_OnGround, 1);
  rkActionAutoDrive *alone = new rkActionAutoDrive(drive->m_Sequence, road, nullptr, 0.3f,
                                                   0.025f, 0.1f, 0.1f, 0.02f, 0, 0.0f, 0.9f, 1,
                                                   2.0f, "Seul");
  EXPECT_EQ(alone->m_DriveLine, road) << "no drive line: the road";
}

TEST_F(Drive, RouteFilesGiveTheFixedFirstEntryThenTheirValuesInACircle) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  ::mkdir("Pathes", 0755);
  ASSERT_TRUE(fixtures::WriteRouteFile("Pathes/essai.dod", {3, 1, 4}));
  // The file was written with a slash and is opened with a backslash, so this also covers the path
  // form with backslashes.
  drive->ReadRoute("Pathes\\essai.dod", 51.0f, 0.0f, 114.0f, 144.0f);
  ASSERT_EQ(drive->m_RouteLoaded, 1);
  // The three values of the file and the fixed entry put in front of them.
  EXPECT_EQ(drive->m_RouteCount, 4u);
  // The last argument is in degrees and is kept in radians: 144 x pi / 180 = 2.513274.
  EXPECT_NEAR(drive->m_StartHeading, 2.513274f, 1e-6f);
  EXPECT_FLOAT_EQ(drive->m_StartPos[2], 114.0f);
  const struct {
    int32_t speed, turn;
  } want[] = {{1, 0}, {0, 1}, {1, 0}, {0, 2}, {0, 1}, {1, 0}, {0, 2}, {0, 1}};
  // The fixed entry gives speed 1 once. Then 3, 1, 4 give turn 1, speed 1, turn 2, and the circle
  // goes back to the 3, not to the fixed entry.
  for (const auto &w : want) {
    drive->NextRouteEntry();
    EXPECT_EQ(drive->m_SpeedCommand, w.speed);
    EXPECT_EQ(drive->m_TurnCommand, w.turn);
  }
  // Values past 4 and negative ones ask for turns (unsigned comparison).
  ASSERT_TRUE(fixtures::WriteRouteFile("Pathes/loin.dod", {7, -1, 2, 0}));
  drive->ReadRoute("Pathes/loin.dod", 0, 0, 0, 0);
  // After the fixed entry, a value above 2 becomes a turn of the value less 2: 7 gives 5. Compared
  // unsigned, -1 is above 2 as well and gives -3. The values 2 and 0 are speed commands.
  const int32_t turns[5] = {0, 5, -3, 0, 0};
  const int32_t speeds[5] = {1, 0, 0, 2, 0};
  for (int i = 0; i < 5; ++i) {
    drive->NextRouteEntry();
    EXPECT_EQ(drive->m_TurnCommand, turns[i]) << i;
    EXPECT_EQ(drive->m_SpeedCommand, speeds[i]) << i;
  }
}

TEST_F(Drive, RouteFilesThatCannotBeUsedLeaveTheLaunchParameters) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  ReportCapture reports;
  drive->ReadRoute(nullptr, 0, 0, 0, 0);
  EXPECT_EQ(reports.Count("Erreur de fichier data"), 1);
  drive->ReadRoute("Absente.dod", 0, 0, 0, 0);
  EXPECT_EQ(reports.Count("Impossible d'ouvrir \"Absente.dod\""), 1);
  EXPECT_EQ(drive->m_RouteLoaded, 0);
  // A count of zero, a negative one, an empty file and text that is no number: each leaves the
  // route unloaded.
  for (const char *bytes : {"0\n", "-4\n", "", "x\n"}) {
    ASSERT_TRUE(fixtures::WriteRawFile("Vide.dod", bytes));
    drive->ReadRoute("Vide.dod", 0, 0, 0, 0);
    EXPECT_EQ(drive->m_RouteLoaded, 0) << bytes;
  }
  // A count larger than the file: the values missing read 0 (no decision), nothing overruns.
  ASSERT_TRUE(fixtures::WriteRawFile("Court.dod", "2000000000\n4\n"));
  drive->ReadRoute("Court.dod", 0, 0, 0, 0);
  // The count is cut to 13, and the fixed entry makes it 14. That entry has index 0, so the file's
  // only value, 4, sits at index 1.
  ASSERT_EQ(drive->m_RouteLoaded, 1);
  EXPECT_EQ(drive->m_RouteCount, 14u) << "no more values than the file's 13 bytes";
  EXPECT_EQ(drive->m_Route[1], 4);
  EXPECT_EQ(drive->m_Route[2], 0);
}

TEST_F(Drive, SpeedCommandTwoHeldFromTheLaunchParametersActsOncePerPress) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  // The last speed parameter is static, so it outlives a driver and may hold a value from an
  // earlier test. Without this reset the first 2 could pass for one still held.
  rkActionAutoDrive::s_LastSpeedParam = 0;
  drive->m_Sequence->m_LaunchParam1 = 2;
  drive->m_Sequence->m_LaunchParam2 = 1;
  drive->ReadLaunchParams();
  EXPECT_EQ(drive->m_SpeedCommand, 2);
  EXPECT_EQ(drive->m_TurnCommand, 1);
  drive->ReadLaunchParams();
  EXPECT_EQ(drive->m_SpeedCommand, 0) << "held";
  // Reading a 1 in between replaces the remembered 2, so the next 2 counts as a new press.
  drive->m_Sequence->m_LaunchParam1 = 1;
  drive->ReadLaunchParams();
  drive->m_Sequence->m_LaunchParam1 = 2;
  drive->ReadLaunchParams();
  EXPECT_EQ(drive->m_SpeedCommand, 2) << "pressed again";
}

TEST_F(Drive, OnTheRoadTheCarStartsFollowingAndReachesItsTopSpeed) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  rkActionAutoDrive::s_LastSpeedParam = 0;
  // Speed parameter 1 sets the car going; the parameter stays at 1 for all the frames below.
  drive->m_Sequence->m_LaunchParam1 = 1;
  Frame();
  EXPECT_EQ(drive->m_Driving, 1);
  EXPECT_EQ(drive->m_TowardsCD, 1) << "heading north, towards the C-D sections";
  EXPECT_EQ(drive->m_Following, 1);
  EXPECT_EQ(drive->m_Target, town.quads[0].d) << "lane 1 towards C-D: corner D";
  EXPECT_EQ(drive->m_LookAhead, town.quads[1].d);
  EXPECT_FLOAT_EQ(car->m_Speed, 0.025f);
  int frames = 0;
  // The tolerance absorbs the rounding of repeated float additions, and the limit of 50 frames
  // ends the loop if the car never gets to its top speed.
  while (car->m_Speed < 0.3f - 1e-6f && frames < 50) {
    Frame();
    ++frames;
  }
  // The first frame already gave 0.025, and 11 more gains of 0.025 make 0.3.
  EXPECT_EQ(frames, 11) << "0.025 a frame from the first frame's 0.025";
  float p[3];
  Position(car, p);
  EXPECT_NEAR(p[1], 0.0f, 0.01f);
}

TEST_F(Drive, WithoutAMatchingExitTheCarBrakesByTheBrakeEveryFrame) {
  MakeTown();
  MakeDriver(0.0f, 18.0f);
  drive->m_Sequence->m_LaunchParam1 = 1;
  Frame();
  ASSERT_EQ(drive->m_Driving, 1);
  // Sets the quad by hand to the one just before the junction, so the next frame has to choose an
  // exit without the car driving up to it.
  drive->m_Quad = static_cast<uint32_t>(town.beforeJunction);
  // No speed command from here on, so the loss of speed comes from the missing exit alone.
  drive->m_Sequence->m_LaunchParam1 = 0;
  drive->m_Sequence->m_LaunchParam2 = 1;  // turn 1: the junction has no exit to the west
  car->m_Speed = 0.3f;
  // 0.1 is lost each frame from 0.3. The fourth value checks that the speed stays at 0 and does
  // not turn negative.
  const float want[4] = {0.2f, 0.1f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    Frame();
    EXPECT_EQ(drive->m_Following, 0);
    EXPECT_NEAR(car->m_Speed, want[i], 1e-6f) << i;
  }
  // The exits found stay readable while the car waits: ahead, turn 2 and back are there, and only
  // the turn asked for is missing.
  EXPECT_EQ(drive->m_Exits & (RKEXIT_AHEAD | RKEXIT_TURN2 | RKEXIT_BACK),
            RKEXIT_AHEAD | RKEXIT_TURN2 | RKEXIT_BACK);
  EXPECT_EQ(drive->m_Exits & RKEXIT_TURN1, 0);
  // The car has come to a halt, yet a turn that matches an exit lets it follow again in the very
  // next frame.
  drive->m_Sequence->m_LaunchParam2 = 2;  // turn 2: the side road east
  Frame();
  EXPECT_EQ(drive->m_Following, 1);
  EXPECT_EQ(drive->m_Turning, 1);
  EXPECT_EQ(drive->m_TurnSide, 1u);
  // Once an exit is taken, the mask of exits gives way to the single following value.
  EXPECT_EQ(drive->m_Exits, RKEXIT_FOLLOWING);
}

TEST_F(Drive, TheJunctionAnalysisOfAThroughRoadAndOfARing) {
  MakeTown();
  MakeDriver(0.0f, 18.0f);
  const fixtures::RoadQuad &before = town.quads[town.beforeJunction];
  const fixtures::RoadQuad &junction = town.quads[town.junction];
  const fixtures::RoadQuad &east = town.quads[town.junction + 1];  // the side road's first
  // No frame runs in this test, so the direction and the lane the analysis works from are set by
  // hand.
  drive->m_TowardsCD = 1;
  drive->m_Lane = 1;
  int32_t mask = drive->AnalyseJunction(static_cast<uint32_t>(town.beforeJunction));
  EXPECT_EQ(drive->m_JunctionQuad, static_cast<uint32_t>(town.junction));
  EXPECT_EQ(mask, RKEXIT_AHEAD | RKEXIT_BACK | RKEXIT_TURN2);
  // Towards C-D, lane 1 keeps to corner D and lane 0 to corner C. Each exit has a target to reach
  // first and a look-ahead corner after it; going ahead these are the D corners of this quad and
  // of the junction.
  EXPECT_EQ(drive->m_ExitTarget[RKEXIT_INDEX_AHEAD], static_cast<uint32_t>(before.d));
  EXPECT_EQ(drive->m_ExitLookAhead[RKEXIT_INDEX_AHEAD], static_cast<uint32_t>(junction.d));
  EXPECT_EQ(drive->m_ExitTowardsCD[RKEXIT_INDEX_AHEAD], 1);
  // Going back heads for the A-B section, so the target is corner A and the direction flag drops
  // to 0.
  EXPECT_EQ(drive->m_ExitTarget[RKEXIT_INDEX_BACK], static_cast<uint32_t>(before.a));
  EXPECT_EQ(drive->m_ExitTowardsCD[RKEXIT_INDEX_BACK], 0);
  // A turn still aims first at the car's own corner D; only the look-ahead point lies on the side
  // road.
  EXPECT_EQ(drive->m_ExitTarget[RKEXIT_INDEX_TURN2], static_cast<uint32_t>(before.d));
  EXPECT_EQ(drive->m_ExitLookAhead[RKEXIT_INDEX_TURN2], static_cast<uint32_t>(east.d))
      << "the side road's right edge";
  EXPECT_EQ(drive->m_ExitTowardsCD[RKEXIT_INDEX_TURN2], 1);
  // m_ExitQuad has an entry for each turn: index 1 belongs to turn 2 and index 0 to turn 1, as the
  // ring shows below.
  EXPECT_EQ(drive->m_ExitQuad[1], static_cast<uint32_t>(town.junction + 1));
  // The same junction from the other lane: the target and look-ahead corners change from D to C.
  drive->m_Lane = 0;
  mask = drive->AnalyseJunction(static_cast<uint32_t>(town.beforeJunction));
  EXPECT_EQ(drive->m_ExitTarget[RKEXIT_INDEX_AHEAD], static_cast<uint32_t>(before.c));
  EXPECT_EQ(drive->m_ExitLookAhead[RKEXIT_INDEX_TURN2], static_cast<uint32_t>(east.c));

  // The main road meets the ring on its side: ahead is the island, the turns run round.
  const fixtures::RoadQuad &arm = town.quads[town.armEnd];
  const fixtures::RoadQuad &ring1 = town.quads[town.ringFirst + 1];
  // The ring has 16 quads, so numbers 1 and 15 are the two neighbours of quad 0, where the main
  // road arrives.
  const fixtures::RoadQuad &ring15 = town.quads[town.ringFirst + 15];
  drive->m_Lane = 1;
  mask = drive->AnalyseJunction(static_cast<uint32_t>(town.armEnd));
  EXPECT_EQ(drive->m_JunctionQuad, static_cast<uint32_t>(town.ringFirst));
  EXPECT_EQ(mask, RKEXIT_BACK | RKEXIT_TURN1 | RKEXIT_TURN2) << "no way ahead into a ring";
  EXPECT_EQ(drive->m_ExitTarget[RKEXIT_INDEX_TURN2], static_cast<uint32_t>(arm.d));
  EXPECT_EQ(drive->m_ExitQuad[1], static_cast<uint32_t>(town.ringFirst + 1));
  EXPECT_EQ(drive->m_ExitLookAhead[RKEXIT_INDEX_TURN2], static_cast<uint32_t>(ring1.d))
      << "anticlockwise on the outer edge";
  EXPECT_EQ(drive->m_ExitTowardsCD[RKEXIT_INDEX_TURN2], 1);
  EXPECT_EQ(drive->m_ExitQuad[0], static_cast<uint32_t>(town.ringFirst + 15));
  // Quad 15 is entered through its C-D section and crossed towards A-B, against the order of the
  // ring's quads, hence 0.
  EXPECT_EQ(drive->m_ExitTowardsCD[RKEXIT_INDEX_TURN1], 0) << "clockwise";
  EXPECT_EQ(drive->m_ExitLookAhead[RKEXIT_INDEX_TURN1], static_cast<uint32_t>(ring15.a))
      << "its A-B section, the second result in lane 1";
}

TEST_F(Drive, ARouteBackTurnsTheCarRoundOnceAfterItsJunction) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  ::mkdir("Pathes", 0755);
  // After the fixed first entry the circle holds only the 2, so the car is asked to go back at
  // every junction.
  ASSERT_TRUE(fixtures::WriteRouteFile("Pathes/demi.dod", {2}));
  drive->ReadRoute("Pathes/demi.dod", 0.0f, 0.0f, 2.0f, 0.0f);
  // Each junction: the exit back turns the car (1), and once past the junction it turns round
  // once more (2); then it meets the junction again.
  std::vector<int> turnsPerJunction;
  // Counts the changes of direction since the last analysis of a junction.
  int turns = 0;
  int32_t towards = -1;
  uint32_t junction = RKROAD_NO_JUNCTION;
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    // Frames before the car drives say nothing about its direction and are left out.
    if (drive->m_Driving != 1) continue;
    // A new analysis shows as a change from no junction to some junction. The comparison needs the
    // value of the frame before, so junction is updated only afterwards.
    if (junction == RKROAD_NO_JUNCTION && drive->m_JunctionQuad != RKROAD_NO_JUNCTION) {
      turnsPerJunction.push_back(turns);  // a junction analysed again
      turns = 0;
    }
    junction = drive->m_JunctionQuad;
    // The first frame sampled has no earlier direction to compare with, hence the -1.
    if (towards != -1 && drive->m_TowardsCD != towards) ++turns;
    towards = drive->m_TowardsCD;
  }
  ASSERT_GE(turnsPerJunction.size(), 3u);
  // Entry 0 counts the time before the first junction, where no turn back was asked for, so the
  // check starts at 1. At least three entries leave two full rounds to compare.
  for (size_t i = 1; i < turnsPerJunction.size(); ++i) {
    EXPECT_EQ(turnsPerJunction[i], 2) << "junction " << i;
  }
  float p[3];
  Position(car, p);
  EXPECT_LT(p[2], 26.0f) << "it never got past the junction";
}

TEST_F(Drive, TheGroundStepSlidesAlongTheRoadWithoutTheFrameFactor) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  // A first step at the start makes (0, 0, 2) the last position, from which the slide below is
  // measured.
  drive->FollowGround();
  ActionClock::now += 500;  // a frame factor of 1.5 would lengthen a scaled slide
  // 7 is a marker that the step does not write itself, so it shows whether m_OnGround was touched.
  car->m_OnGround = 7;
  car->SetPosition(4.0f, 0.3f, 5.0f);  // past the east side of quad 1
  drive->FollowGround();
  float p[3];
  Position(car, p);
  EXPECT_NEAR(p[0], 0.0f, 1e-5f);
  // The move from (0, 2) to (4, 5) keeps only its part along the side, 3 in z, and 3 x 0.9 takes
  // the car to 4.7. The sideways 4 is dropped.
  EXPECT_NEAR(p[2], 2.0f + 3.0f * 0.9f, 1e-5f) << "the move along the side x WalkScale";
  EXPECT_NEAR(p[1], 0.0f, 1e-5f) << "placed on the face";
  EXPECT_FLOAT_EQ(car->m_LastPosition[2], p[2]);
  EXPECT_EQ(car->m_OnGround, 1);
  EXPECT_EQ(drive->m_Quad, 1u);
  // On a face and in a quad the step ends before the slide: m_OnGround is not written.
  car->m_OnGround = 7;
  car->SetPosition(0.0f, 0.0f, 6.0f);
  drive->FollowGround();
  EXPECT_EQ(car->m_OnGround, 7);
  // Behind the road's start: back to the last position, stopped.
  car->m_Speed = 0.3f;
  drive->FollowGround();
  // Starts the step from the road's first quad, so that z -1 lies behind the road's beginning and
  // not past one of its sides.
  drive->m_Quad = 0;
  car->SetPosition(0.0f, 0.0f, -1.0f);
  drive->FollowGround();
  Position(car, p);
  // 6 is the z of the last place accepted, on the face at (0, 0, 6).
  EXPECT_FLOAT_EQ(p[2], 6.0f);
  EXPECT_EQ(car->m_Speed, 0.0f);
  EXPECT_EQ(car->m_OnGround, 7);
}

TEST_F(Drive, WithoutFacesTheGroundStepKeepsTheCarAtOver) {
  MakeTown();
  car = Actor("ActCourse3", 0.0f, 0.0f, 2.0f);
  // The drive line stands in as the road here: it was made without a mesh, so there are no faces
  // to take a height from and -3.4 is used.
  drive = new rkActionAutoDrive(Sequence(car, "ASeqAutoDrive3"), line, nullptr, 0.3f, 0.025f,
                                0.1f, 0.1f, 0.02f, 1, -3.4f, 0.9f, 1, 2.0f, nullptr);
  drive->FollowGround();
  float p[3];
  Position(car, p);
  EXPECT_FLOAT_EQ(p[1], -3.4f);
  car->SetPosition(3.0f, 0.0f, 5.0f);  // past the side at 2.6
  drive->FollowGround();
  Position(car, p);
  EXPECT_FLOAT_EQ(p[1], -3.4f);
  // The same slide as on the road with faces, from 2 to 4.7; only the height comes from elsewhere.
  EXPECT_NEAR(p[2], 2.0f + 3.0f * 0.9f, 1e-5f);
  EXPECT_NEAR(p[0], 0.0f, 1e-5f);
}

TEST_F(Drive, ACarWithARouteDrivesThroughAJunctionAndRoundTheRingOnTheRoad) {
  MakeTown();
  MakeDriver(0.0f, 2.0f);
  ::mkdir("Pathes", 0755);
  // Ahead at the junction, right into the ring, right out of it to the north.
  ASSERT_TRUE(fixtures::WriteRouteFile("Pathes/nekzy.dod",
                                       {fixtures::kRouteAhead, fixtures::kRouteTurn2,
                                        fixtures::kRouteTurn2}));
  drive->ReadRoute("Pathes\\nekzy.dod", 0.0f, 0.0f, 2.0f, 0.0f);
  ASSERT_EQ(drive->m_RouteLoaded, 1);
  std::set<int> visited;
  int offRoad = 0, frames = 0;
  float worstHeight = 0.0f;
  // Ends when the car stands still in the last quad of the exit road; the limit of 2000 frames,
  // about two minutes of game time, stops a car that never gets there.
  for (; frames < 2000; ++frames) {
    Frame();
    float p[3];
    Position(car, p);
    // The road lies at y 0, so the size of y is itself the error in height.
    worstHeight = std::fmax(worstHeight, std::fabs(p[1]));
    const int quad = QuadAt(p[0], p[2]);
    if (quad < 0) ++offRoad;
    // Holds each quad once however many frames the car spends in it, so the counts below are of
    // quads and not of frames.
    visited.insert(quad);
    if (quad == town.exitLast && car->m_Speed == 0.0f) break;
  }
  EXPECT_EQ(offRoad, 0);
  EXPECT_LE(worstHeight, 0.01f) << "the height follows the ground";
  EXPECT_TRUE(visited.count(town.junction)) << "through the junction";
  EXPECT_FALSE(visited.count(town.junction + 1)) << "not into the side road";
  int ring = 0;
  for (int k = 0; k < 16; ++k) ring += static_cast<int>(visited.count(town.ringFirst + k));
  // Quad 0, where the car comes in, and quad 8, where it leaves, both count, so half of the 16
  // quads gives 9.
  EXPECT_EQ(ring, 9) << "quads 0 to 8 of the ring, anticlockwise";
  EXPECT_TRUE(visited.count(town.exitLast)) << "out of the ring to the north";
  float p[3];
  Position(car, p);
  EXPECT_GT(p[2], 78.0f);
}

}  // namespace
