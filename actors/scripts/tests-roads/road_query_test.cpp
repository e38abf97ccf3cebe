// Road queries of the automatic driver: the side tests and their mask, the quad search and its
// direction, the quad across an edge in travel order, the junction memory, and grounds without
// a road or with damaged quads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground_writer.h"
#include "rkActionAutoDrive.h"
#include "world_probes.h"

namespace {

using fixtures::LanePoint;
using fixtures::RoadQuad;

// A straight road along +z, 4 wide: vertex 2i at (-2, 10 i), 2i + 1 at (2, 10 i); quad i is
// (2i, 2i + 1, 2i + 2, 2i + 3) with its neighbours as near quads.
std::vector<RoadQuad> Straight(int quads) {
  std::vector<RoadQuad> road;
  for (int i = 0; i < quads; ++i) {
    RoadQuad q = {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3, {}};
    if (i > 0) q.nearQuads.push_back(i - 1);
    if (i + 1 < quads) q.nearQuads.push_back(i + 1);
    road.push_back(q);
  }
  return road;
}

std::vector<LanePoint> StraightVertices(int quads) {
  std::vector<LanePoint> vertices;
  for (int i = 0; i <= quads; ++i) {
    vertices.push_back({-2.0f, 10.0f * i});
    vertices.push_back({2.0f, 10.0f * i});
  }
  return vertices;
}

struct Roads : World {
  rkMeshInfo *info = nullptr;
  void TearDown() override {
    World::TearDown();
    if (info != nullptr) info->Release();
  }
  // A driver on the road whose car stands off it, so that no quad is current yet.
  rkActionAutoDrive &Driver(rkMeshInfo *road) {
    rkActor *car = Actor("ActCourse3", 1000.0f, 0.0f, 1000.0f);
    rkActionSequence *sequence = Sequence(car, "ASeqAutoDrive3");
    return *new rkActionAutoDrive(sequence, road, nullptr, 0.3f, 0.025f, 0.1f, 0.1f, 0.02f, 1,
                                  0.0f, 0.9f, 1, 2.0f, nullptr);
  }
  rkMeshInfo *Road(const std::vector<LanePoint> &vertices, const std::vector<RoadQuad> &quads) {
    EXPECT_TRUE(fixtures::WriteVerticesFile("Route.vrt", vertices));
    EXPECT_TRUE(fixtures::WriteQuadsFile("Route.qad", quads));
    if (info != nullptr) info->Release();
    info = new rkMeshInfo(nullptr, nullptr, "Route.vrt", "Route.qad", 2);
    info->Hold();  // the test's own reference
    EXPECT_EQ(info->m_QuadCount, quads.size());
    return info;
  }
};

TEST_F(Roads, SideTestsGiveTheDriversMaskAndEdgesAreInside) {
  rkActionAutoDrive &drive = Driver(Road(StraightVertices(1), Straight(1)));
  struct Case {
    float x, z;
    int32_t mask;
  } cases[] = {
      {0, 5, 0},   {0, 0, 0},    {2, 10, 0},   {-2, 3, 0},  // inside, on edges and corners
      {0, 11, 1},  {0, -1, 2},   {3, 5, 4},    {-3, 5, 8},   // one side each
      {3, 11, 5},  {-3, -1, 10},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(drive.GetQuadOutside(c.x, c.z, 0), c.mask) << c.x << ", " << c.z;
    EXPECT_EQ(drive.IsInQuad(c.x, c.z, 0), c.mask == 0 ? 1 : 0) << c.x << ", " << c.z;
  }
}

TEST_F(Roads, SetQuadKeepsThePreviousQuadAndTheCorners) {
  rkActionAutoDrive &drive = Driver(Road(StraightVertices(3), Straight(3)));
  drive.SetQuad(2);  // both still 0: the quad itself becomes the previous one
  EXPECT_EQ(drive.m_OnRoad, 1);
  EXPECT_EQ(drive.m_Quad, 2u);
  EXPECT_EQ(drive.m_PrevQuad, 2u);
  EXPECT_EQ(drive.m_QuadCorners[0], 4u);
  EXPECT_EQ(drive.m_QuadCorners[3], 7u);
  drive.SetQuad(1);
  EXPECT_EQ(drive.m_Quad, 1u);
  EXPECT_EQ(drive.m_PrevQuad, 2u);
  EXPECT_EQ(drive.m_QuadCorners[0], 2u);
  EXPECT_EQ(drive.m_QuadCorners[1], 3u);
  EXPECT_EQ(drive.m_QuadCorners[2], 4u);
  EXPECT_EQ(drive.m_QuadCorners[3], 5u);
}

TEST_F(Roads, FindQuadTestsInTheDirectionOfTravel) {
  // Quads 0 and 2 cover the same square; quad 1 lies apart.
  std::vector<LanePoint> vertices = {{0, 0}, {4, 0}, {0, 4}, {4, 4},
                                     {10, 0}, {14, 0}, {10, 4}, {14, 4}};
  std::vector<RoadQuad> quads = {{0, 1, 2, 3, {}}, {4, 5, 6, 7, {}}, {0, 1, 2, 3, {}}};
  Road(vertices, quads);
  struct Case {
    uint32_t quad, prev;
    int32_t found;
    uint32_t taken;
  } cases[] = {
      {2, 1, 1, 2},  // forward from the last quad: the last one is tested first
      {1, 0, 1, 2},  // forward: 1, 2
      {1, 2, 1, 0},  // backward: 1, 0
      {0, 1, 1, 0},  // backward from 0
  };
  for (const Case &c : cases) {
    rkActionAutoDrive &drive = Driver(info);
    drive.m_Quad = c.quad;
    drive.m_PrevQuad = c.prev;
    EXPECT_EQ(drive.FindQuad(2, 2), c.found) << c.quad << " " << c.prev;
    EXPECT_EQ(drive.m_Quad, c.taken) << c.quad << " " << c.prev;
    EXPECT_EQ(drive.m_PrevQuad, c.quad) << c.quad << " " << c.prev;
  }
  // From the last quad going forward the search wraps to 0 before 1.
  rkActionAutoDrive &wrap = Driver(info);
  wrap.m_Quad = 2;
  wrap.m_PrevQuad = 0;
  EXPECT_EQ(wrap.FindQuad(12, 2), 1);
  EXPECT_EQ(wrap.m_Quad, 1u);
  // A point on no quad: 0, nothing changes.
  rkActionAutoDrive &none = Driver(info);
  none.m_Quad = 1;
  EXPECT_EQ(none.FindQuad(50, 50), 0);
  EXPECT_EQ(none.m_Quad, 1u);
  EXPECT_EQ(none.m_OnRoad, 0);
}

TEST_F(Roads, LocateQuadTriesTheCurrentQuadThenItsNearQuadsThenAll) {
  Road(StraightVertices(4), Straight(4));
  struct Case {
    uint32_t start;
    float z;
    uint32_t nearCount;
    int32_t found;
    uint32_t taken, prev;
  } cases[] = {
      {1, 15, 2, 1, 1, 0},  // in the current quad: nothing changes
      {1, 25, 2, 1, 2, 1},  // second near quad of 1
      {1, 25, 0, 1, 2, 1},  // no near quads tested: the full search finds it
      {1, 35, 2, 1, 3, 1},  // not a near quad: the full search
      {1, 55, 2, 0, 1, 0},  // off the road
  };
  for (const Case &c : cases) {
    rkActionAutoDrive &drive = Driver(info);
    drive.m_Quad = c.start;
    EXPECT_EQ(drive.LocateQuad(0, c.z, c.nearCount), c.found) << c.z;
    EXPECT_EQ(drive.m_Quad, c.taken) << c.z;
    EXPECT_EQ(drive.m_PrevQuad, c.prev) << c.z;
  }
}

TEST_F(Roads, NeighbourAcrossRunsTheSameWayAsTheAskedEdge) {
  std::vector<RoadQuad> quads = Straight(3);
  quads[2] = {7, 6, 5, 4, {1}};  // listed from its far end
  Road(StraightVertices(3), quads);
  rkActionAutoDrive &drive = Driver(info);
  struct Case {
    uint32_t p, q, quad;
    uint32_t o1, o2, neighbour, pos1, pos2;
  } cases[] = {
      {2, 3, 0, 4, 5, 1, 2, 3},  // across C-D of quad 0
      {3, 2, 0, 5, 4, 1, 3, 2},  // asked the other way: swapped with their positions
      {4, 5, 1, 6, 7, 2, 1, 0},  // neighbour listed backwards: turned to run as 4 to 5
      {5, 4, 1, 7, 6, 2, 0, 1},
      {3, 2, 1, 1, 0, 0, 1, 0},  // back across A-B of quad 1, run as 3 to 2: 1 then 0
      {0, 1, 0, 0, 0, 0, 0, 0},  // no neighbour across the road's start
      {0, 2, 0, 0, 0, 0, 0, 0},  // a road side: nothing across
  };
  for (const Case &c : cases) {
    uint32_t o1 = 99, o2 = 99, neighbour = 99, pos1 = 99, pos2 = 99;
    drive.FindNeighbourAcrossEx(c.p, c.q, c.quad, &o1, &o2, &neighbour, &pos1, &pos2);
    EXPECT_EQ(o1, c.o1) << c.p << "-" << c.q << " of " << c.quad;
    EXPECT_EQ(o2, c.o2) << c.p << "-" << c.q << " of " << c.quad;
    EXPECT_EQ(neighbour, c.neighbour) << c.p << "-" << c.q << " of " << c.quad;
    EXPECT_EQ(pos1, c.pos1) << c.p << "-" << c.q << " of " << c.quad;
    EXPECT_EQ(pos2, c.pos2) << c.p << "-" << c.q << " of " << c.quad;
    uint32_t e1 = 99, e2 = 99, n = 99;
    drive.FindNeighbourAcross(c.p, c.q, c.quad, &e1, &e2, &n);
    EXPECT_EQ(e1, c.o1);
    EXPECT_EQ(e2, c.o2);
    EXPECT_EQ(n, c.neighbour);
    drive.FindEdgeAcross(c.p, c.q, c.quad, &e1, &e2);
    EXPECT_EQ(e1, c.o1);
    EXPECT_EQ(e2, c.o2);
  }
}

TEST_F(Roads, JunctionIsRememberedNearItsQuadAndForgottenFartherAway) {
  std::vector<RoadQuad> quads = Straight(5);
  quads[4].nearQuads.clear();  // a quad without near quads
  Road(StraightVertices(5), quads);
  rkActionAutoDrive &drive = Driver(info);
  EXPECT_EQ(drive.IsAtJunction(), 0);  // none analysed
  drive.m_JunctionQuad = 1;
  const uint32_t path[] = {1, 0, 2, 1};
  for (uint32_t quad : path) {
    drive.m_Quad = quad;
    EXPECT_EQ(drive.IsAtJunction(), 1) << quad;
  }
  drive.m_Quad = 3;
  EXPECT_EQ(drive.IsAtJunction(), 0);
  EXPECT_EQ(drive.m_JunctionQuad, RKROAD_NO_JUNCTION);
  drive.m_Quad = 1;
  EXPECT_EQ(drive.IsAtJunction(), 0);  // forgotten
  drive.m_JunctionQuad = 3;
  drive.m_Quad = 4;
  EXPECT_EQ(drive.IsAtJunction(), 0);
  EXPECT_EQ(drive.m_JunctionQuad, RKROAD_NO_JUNCTION);
}

TEST_F(Roads, GroundsWithoutARoadOrWithDamagedQuadsAnswerSafely) {
  rkActionAutoDrive &bare = Driver(nullptr);
  uint32_t o1 = 9, o2 = 9, n = 9;
  EXPECT_EQ(bare.GetQuadOutside(0, 0, 0), 15);
  EXPECT_EQ(bare.FindQuad(0, 0), 0);
  EXPECT_EQ(bare.LocateQuad(0, 0, 3), 0);
  bare.FindNeighbourAcross(0, 1, 0, &o1, &o2, &n);
  EXPECT_EQ(o1, 0u);
  EXPECT_EQ(o2, 0u);
  bare.m_JunctionQuad = 0;
  EXPECT_EQ(bare.IsAtJunction(), 1);  // the junction quad is the current one
  bare.m_Quad = 2;
  EXPECT_EQ(bare.IsAtJunction(), 0);
  bare.SetQuad(3);
  EXPECT_EQ(bare.m_Quad, 3u);

  // Quad 1 names vertices past the end (clamped to the last) and near quads that do not exist.
  std::vector<RoadQuad> quads = {{0, 1, 2, 3, {1, 40}}, {2, 3, 90, 91, {0, 77}}};
  Road(StraightVertices(2), quads);
  rkActionAutoDrive &drive = Driver(info);
  // C and D both (2, 20): the quad is the triangle A, B, D.
  EXPECT_EQ(drive.GetQuadOutside(-1, 12, 1), 0);
  EXPECT_EQ(drive.GetQuadOutside(-1, 18, 1), 8);
  EXPECT_EQ(drive.LocateQuad(-1, 18, 5), 0);
  drive.FindNeighbourAcross(2, 3, 0, &o1, &o2, &n);
  EXPECT_EQ(o1, 90u);
  EXPECT_EQ(o2, 91u);
  EXPECT_EQ(n, 1u);
  drive.m_Quad = 7;  // past the end: clamped to the last quad
  EXPECT_EQ(drive.IsInQuad(0, 5, 7), 0);
  EXPECT_EQ(drive.FindQuad(0, 5), 1);
  EXPECT_EQ(drive.m_Quad, 0u);
}

TEST(NormalizeVector, UnitLengthOrZero) {
  struct Case {
    float v[3], out[3];
  } cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {0, -1, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    float out[3] = {9, 9, 9};
    NormalizeVector(out, c.v);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]);
  }
}

}  // namespace
