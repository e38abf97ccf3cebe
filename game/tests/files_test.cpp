// The files the game opens, from the file table, in the generated world: each one is there and
// loads through its reader. Then the world's layout as the drivers see it: the entry points and
// the third opponent's start on the road, the road's junctions, the circuit's lanes and grid
// inside its ground strip, the road ground under the road. Last, loading without a device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>
#include <string>

#include "Quon.h"
#include "QuonImageSearch.h"
#include "ini_writer.h"
#include "game_test_dir.h"
#include "rkBitmap.h"
#include "rkDDDLoader.h"
#include "rkGameFiles.h"
#include "rkGameManager.h"
#include "rkImportExport.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"
#include "rkSound.h"
#include "rkVmd.h"

namespace {

class WorldFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(VELMOR_WORLD_DIR), 0) << "no generated world"; }
};

// A path of the table as this host names it.
std::string UnixPath(const char *path) {
  std::string out = path[0] == '.' && path[1] == '\\' ? path + 2 : path;
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}

// Whether the file loads through its reader; what failed otherwise.
std::string Load(const rkGameFile &file, QnSceneManager *scene, QnMesh *route) {
  switch (file.m_Reader) {
    case RKFILE_INI: {
      std::string text = fixtures::ReadRawFile(UnixPath(file.m_Path));
      return text.size() > 2 && text[0] == '[' ? "" : "not a profile file";
    }
    case RKFILE_DDD: {
      rkDDDLoader loader("TheDDDLOader", file.m_Path);
      if (!loader.IsLoaded()) return "not loaded";
      if (!loader.Build(scene, nullptr, nullptr)) return "not built";
      for (uint32_t i = 0; i < loader.GetTextureCount(); ++i)
        if (loader.GetTexture(i) == nullptr) return "a texture did not load";
      if (loader.GetMoveableCount() + loader.GetSprite3DCount() == 0) return "no objects";
      return "";
    }
    case RKFILE_LANE: {
      rkPathSet lanes(1);
      if (lanes.AddPath(file.m_Path) != 1) return "not read";
      return lanes.m_PointCount == 36 && lanes.m_LoopFlag == 2 ? "" : "not 36 points of a closed lane";
    }
    case RKFILE_ROADVERTICES: {
      rkMeshInfo ground(nullptr, nullptr, nullptr, nullptr, 2);
      return ground.ReadVertices(file.m_Path) == 1 && ground.m_VertexCount > 100 ? "" : "not read";
    }
    case RKFILE_ROADQUADS: {
      rkMeshInfo ground(nullptr, nullptr, nullptr, nullptr, 2);
      return ground.ReadQuads(file.m_Path) == 1 && ground.m_QuadCount > 100 ? "" : "not read";
    }
    case RKFILE_ROADSTRIP: {
      rkMeshInfo ground(nullptr, nullptr, nullptr, nullptr, 2);
      return ground.ReadStrip(file.m_Path) == 1 && ground.m_QuadCount == 36 ? "" : "not 36 quads";
    }
    case RKFILE_NEARFACES: {
      if (route == nullptr) return "no mesh Route";
      rkMeshInfo ground(route, file.m_Path, nullptr, nullptr, 2);
      if (ground.GetFaceCount() == 0) return "no faces";
      for (uint32_t f = 0; f < ground.GetFaceCount(); ++f)
        if (ground.GetNearFaces(f).m_Count == 0) return "a face without near faces";
      return "";
    }
    case RKFILE_ROUTE: {
      FILE *in = fopen(UnixPath(file.m_Path).c_str(), "r");
      if (in == nullptr) return "not found";
      int count = 0, value = 0, read = 0;
      if (fscanf(in, "%d", &count) == 1)
        while (read < count && fscanf(in, "%d", &value) == 1) ++read;
      fclose(in);
      return count > 0 && read == count ? "" : "not a route";
    }
    case RKFILE_PICTURE: {
      rkBitmap *bitmap = nullptr;
      int32_t result = GetImportExport()->LoadImage(file.m_Path, &bitmap, 1);
      delete bitmap;
      return result == 0 ? "" : "not loaded";
    }
    case RKFILE_CLIP: {
      rkVmd clip(file.m_Path, rkVmd::InMemory);
      return clip.m_State == rkVmd::Opened && clip.m_FrameCount > 0 ? "" : "not opened";
    }
    case RKFILE_SOUND: {
      rkSound sound;
      return sound.LoadS8B(file.m_Path) == 0 ? "" : "not loaded";
    }
  }
  return "no reader";
}

TEST_F(WorldFiles, EveryFileOfTheTableIsThereAndLoads) {
  QuonAddImageSearchPath("Textures");
  QuonAddImageSearchPath("TexNorm");
  QnSceneManager *scene = QuonCreateSceneManager("Files");
  ASSERT_NE(scene, nullptr);
  {
    rkDDDLoader route("TheDDDLOader", "Models\\route.ddd");
    ASSERT_TRUE(route.IsLoaded());
    route.Build(scene, nullptr, nullptr);
  }
  QnMesh *mesh = rkDDDLoader::FindByName(scene->GetTriMeshArray(), "Route") != nullptr
                     ? (QnMesh *)rkDDDLoader::FindByName(scene->GetTriMeshArray(), "Route")
                     : nullptr;
  for (size_t i = 0; i < g_GameFileCount; ++i) {
    SCOPED_TRACE(g_GameFiles[i].m_Path);
    EXPECT_EQ(Load(g_GameFiles[i], scene, mesh), "");
  }
  QuonDeleteAllObjects();
}

TEST_F(WorldFiles, TheWorldModelsOfEveryDetailLevelAreInTheTable) {
  std::set<std::string> table;
  for (size_t i = 0; i < g_GameFileCount; ++i) table.insert(g_GameFiles[i].m_Path);
  for (int32_t detail = 0; detail < 3; ++detail)
    for (int32_t order = 0; order < RKGAME_WORLDMODELS; ++order)
      EXPECT_EQ(table.count(rkWorldModelFile(order, detail)), 1u) << rkWorldModelFile(order, detail);
  EXPECT_EQ(rkWorldModelFile(10, 0), "Models\\alea.ddd");
  EXPECT_EQ(rkWorldModelFile(10, 1), "Models\\lalea.ddd");
  EXPECT_EQ(rkWorldModelFile(11, 2), "Models\\route.ddd");
  EXPECT_EQ(rkWorldModelFile(0, 7), "Models\\xchateau.ddd");  // other levels load the x set
}

// --- the layout

const int32_t kSides[4] = {1, 2, 4, 8};

// The first quad of the ground holding (x, z), or -1.
int QuadAt(rkMeshInfo &ground, float x, float z) {
  for (uint32_t q = 0; q < ground.m_QuadCount; ++q)
    if (ground.QuadOutside(x, z, q, kSides) == 0) return (int)q;
  return -1;
}

TEST_F(WorldFiles, TheEntryPointsAndTheThirdOpponentStandOnTheRoad) {
  rkMeshInfo road(nullptr, nullptr, "Quads\\Route85.vrt", "Quads\\Rvelmor.qad", 2);
  ASSERT_GT(road.m_QuadCount, 0u);
  const char *places[] = {"Envi", "Ville", "Chateau", "Espace", "Labo", "Ferme", "Garage", "Circuit"};
  for (const char *place : places) {
    char text[64];
    GetPrivateProfileStringA(place, "InPosition", "", text, sizeof text, ".\\Modules.Ini");
    float x = 0, y = 1, z = 0;
    ASSERT_EQ(sscanf(text, "%f,%f,%f", &x, &y, &z), 3) << place;
    EXPECT_EQ(y, 0.0f) << place;
    EXPECT_GE(QuadAt(road, x, z), 0) << place << " at " << text;
  }
  EXPECT_GE(QuadAt(road, 51, 114), 0) << "the third opponent's start";
  EXPECT_GE(QuadAt(road, 0, 0), 0) << "the start facing north on N1";
}

// The corners of a quad.
std::set<uint32_t> Corners(rkMeshInfo &road, uint32_t q) {
  rkQuad *quad = road.GetQuad(q);
  return {quad->m_A, quad->m_B, quad->m_C, quad->m_D};
}
// The near quads of q that share an edge (two corners) with it.
uint32_t EdgeNeighbours(rkMeshInfo &road, uint32_t q) {
  std::set<uint32_t> corners = Corners(road, q);
  uint32_t count = 0;
  for (uint32_t k = 0; k < road.NearQuadCount(q); ++k) {
    int shared = 0;
    for (uint32_t v : Corners(road, road.NearQuad(q, k))) shared += (int)corners.count(v);
    if (shared == 2) ++count;
  }
  return count;
}

TEST_F(WorldFiles, TheRoadsMeetAtTheirJunctions) {
  rkMeshInfo road(nullptr, nullptr, "Quads\\Route85.vrt", "Quads\\Rvelmor.qad", 2);
  int junctions = 0, crossroads = 0;
  for (uint32_t q = 0; q < road.m_QuadCount; ++q) {
    // Near quads are every other quad sharing a corner, in quad order.
    std::set<uint32_t> corners = Corners(road, q);
    std::vector<uint32_t> expected, listed;
    for (uint32_t o = 0; o < road.m_QuadCount; ++o) {
      if (o == q) continue;
      bool shares = false;
      for (uint32_t v : Corners(road, o)) shares = shares || corners.count(v) > 0;
      if (shares) expected.push_back(o);
    }
    for (uint32_t k = 0; k < road.NearQuadCount(q); ++k) listed.push_back(road.NearQuad(q, k));
    EXPECT_EQ(listed, expected) << "quad " << q;
    uint32_t n = EdgeNeighbours(road, q);
    EXPECT_GE(n, 1u) << "quad " << q;
    EXPECT_LE(n, 4u) << "quad " << q;
    if (n > 2) ++junctions;
    if (n == 4) ++crossroads;
    EXPECT_FALSE(corners.count(0)) << "vertex 0 is in no quad";
  }
  // Five T junctions on the loop, J0, JE, JV and the roundabout's three arms.
  EXPECT_EQ(junctions, 11);
  EXPECT_EQ(crossroads, 1);
}

TEST_F(WorldFiles, RoadQuadsAreShortAndTurnLittle) {
  rkMeshInfo road(nullptr, nullptr, "Quads\\Route85.vrt", "Quads\\Rvelmor.qad", 2);
  const float pi = 3.14159265f;
  for (uint32_t q = 0; q < road.m_QuadCount; ++q) {
    rkQuad *quad = road.GetQuad(q);
    rkQuadVertex *a = road.GetVertex(quad->m_A), *b = road.GetVertex(quad->m_B);
    rkQuadVertex *c = road.GetVertex(quad->m_C), *d = road.GetVertex(quad->m_D);
    // The roundabout's 16 quads are its own shape.
    if (std::hypot(a->m_X + 90, a->m_Z + 10) < 17 && std::hypot(c->m_X + 90, c->m_Z + 10) < 17) continue;
    float length = std::hypot((c->m_X + d->m_X - a->m_X - b->m_X) / 2, (c->m_Z + d->m_Z - a->m_Z - b->m_Z) / 2);
    // Junction quads are 6 long; a side road's first quad starts on the junction's edge.
    bool byJunction = EdgeNeighbours(road, q) > 2;
    for (uint32_t k = 0; k < road.NearQuadCount(q); ++k)
      if (EdgeNeighbours(road, road.NearQuad(q, k)) > 2) byJunction = true;
    EXPECT_LE(length, byJunction ? 6.01f : 4.01f) << "quad " << q;
    float turn = std::atan2(d->m_Z - c->m_Z, d->m_X - c->m_X) - std::atan2(b->m_Z - a->m_Z, b->m_X - a->m_X);
    while (turn > pi) turn -= 2 * pi;
    while (turn < -pi) turn += 2 * pi;
    // Side roads start on a junction's side edge, across the through road's sections.
    if (!byJunction) {
      EXPECT_LE(std::fabs(turn) * 180 / pi, 15.0f) << "quad " << q;
    }
  }
}

TEST_F(WorldFiles, TheRoadGroundLiesUnderTheRoad) {
  QnSceneManager *scene = QuonCreateSceneManager("Ground");
  rkDDDLoader loader("TheDDDLOader", "Models\\route.ddd");
  loader.Build(scene, nullptr, nullptr);
  QnMesh *mesh = (QnMesh *)rkDDDLoader::FindByName(scene->GetTriMeshArray(), "Route");
  ASSERT_NE(mesh, nullptr);
  rkMeshInfo ground(mesh, "Ground\\Road.nfa", "Quads\\Route85.vrt", "Quads\\Rvelmor.qad", 2);
  ASSERT_EQ(ground.GetFaceCount(), 2 * ground.m_QuadCount);
  // Each quad's middle lies in one of its two faces, on y 0, facing up.
  for (uint32_t q = 0; q < ground.m_QuadCount; ++q) {
    rkQuad *quad = ground.GetQuad(q);
    float x = 0, z = 0;
    for (uint32_t v : {quad->m_A, quad->m_B, quad->m_C, quad->m_D})
      x += ground.GetVertex(v)->m_X / 4, z += ground.GetVertex(v)->m_Z / 4;
    bool under = false;
    for (uint32_t f : {2 * q, 2 * q + 1}) {
      rkGroundFace *face = ground.GetFace(f);
      EXPECT_EQ(face->m_Normal[1], 1.0f);
      float s[3];
      for (int i = 0; i < 3; ++i) {
        const float *a = face->m_Vertex[i], *b = face->m_Vertex[(i + 1) % 3];
        EXPECT_EQ(a[1], 0.0f);
        s[i] = (b[0] - a[0]) * (z - a[2]) - (b[2] - a[2]) * (x - a[0]);
      }
      if ((s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0)) under = true;
    }
    EXPECT_TRUE(under) << "quad " << q;
  }
  QuonDeleteAllObjects();
}

TEST_F(WorldFiles, TheLanesAndTheGridLieOnTheCircuitGround) {
  rkMeshInfo strip(nullptr, nullptr, "Pathes\\Circuit90.dph", nullptr, 2);
  ASSERT_EQ(strip.m_QuadCount, 36u);
  rkPathSet lanes(21);
  for (int k = 0; k <= 100; k += 5) ASSERT_EQ(lanes.AddPath(("Pathes\\Circuit" + std::to_string(k) + ".pth").c_str()), 1);
  // Lanes 1 and 19 are the strip's edges (5 % and 95 % of the width): the lanes between lie
  // inside it.
  for (uint32_t lane = 2; lane < 19; ++lane)
    for (uint32_t i = 0; i < lanes.m_PointCount; ++i) {
      rkPathPoint *p = lanes.GetPoint(lane, i);
      EXPECT_GE(QuadAt(strip, p->m_X, p->m_Z), 0) << "lane " << lane << " point " << i;
    }
  // The grid: s = -46.1 along the grid heading, t from 24.3 to 32.5 to its left.
  for (float t : {24.3f, 27.03f, 29.77f, 32.5f}) {
    float s = -46.1f;
    float x = 0.848048f * s + 0.529919f * t, z = -0.529919f * s + 0.848048f * t;
    EXPECT_GE(QuadAt(strip, x, z), 0) << "grid place at t " << t;
  }
  EXPECT_GE(QuadAt(strip, -20.5f, 50), 0) << "the arrival point";
  // Lane 0 is the inner (left) edge: point 0 of lane 0 is left of lane 20's when driving on.
  rkPathPoint *inner = lanes.GetPoint(0, 0), *outer = lanes.GetPoint(20, 0), *next = lanes.GetPoint(0, 1);
  float ax = next->m_X - inner->m_X, az = next->m_Z - inner->m_Z;
  float bx = outer->m_X - inner->m_X, bz = outer->m_Z - inner->m_Z;
  EXPECT_LT(ax * bz - az * bx, 0) << "lane 20 lies to the right of lane 0";
}

// --- loading without a device

class WorldLoading : public GameDirTest {};

TEST_F(WorldLoading, WithoutADeviceTheWorldIsNotLoadedAndTheReasonIsWritten) {
  ASSERT_TRUE(fixtures::WriteIniFile(m_Dir + "/Velmor.ini", {"[General]", "IniDir=.\\", "Sound=0"}));
  rkGameManager game("Dozurive Tiraso");
  EXPECT_EQ(game.LoadWorld(nullptr), 0);
  // No window: the device cannot be made.
  EXPECT_EQ(game.LoadWorld("models\\*.ddd"), 0);
  EXPECT_EQ(game.m_pDevice, nullptr);
  char value[64];
  GetPrivateProfileStringA("General", "LastError", "", value, sizeof value, ".\\Velmor.ini");
  EXPECT_STREQ(value, "No 3D Device");
  QuonDeleteAllObjects();
}

}  // namespace
