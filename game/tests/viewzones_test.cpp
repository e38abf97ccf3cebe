// View zones: the rows built from the scene's roots and the texture-base file, the hide lists of
// the view-zone file, the zone map under the car with hiding and showing as it moves, the forced
// zone, and the ghost-world crossings.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "QuonImageSearch.h"
#include "game_test_dir.h"
#include "ini_writer.h"
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "world_map_fixture.h"

namespace {

const int32_t kMapWidth = 64;

// The map: columns in bands of 8 from the left give zones 1, 2, 41, 42, 36, 47, 0 and 3.
uint8_t ZoneOf(int32_t column, int32_t /*row*/) {
  static const uint8_t kBands[8] = {1, 2, 41, 42, 36, 47, 0, 3};
  return kBands[column / 8];
}

class ViewZonesTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    ASSERT_EQ(mkdir("MAP", 0700), 0);
    ASSERT_TRUE(WriteIndexMap("MAP/PLANVIEW.BMP", kMapWidth, ZoneOf));
    QuonAddImageSearchPath("MAP");
    ASSERT_TRUE(fixtures::WriteIniFile(
        "Texbasex.ini",
        {"[Permanent]", "NbTex=2", "TexName=;;TXPERM.BMP;;TXNONE.BMP;TXMORE.BMP;", "[Ferme]",
         "NbLocalTex=2", "LocalTex=TXFER1.BMP;TXFER2.BMP;TXPERM.BMP", "[Ville]", "NbLocalTex=1",
         "LocalTex=TXGONE.BMP"}));
    ASSERT_TRUE(fixtures::WriteIniFile(
        "ViewZonx.ini", {"[Zone001]", "Hide=Ville,Ville,Chateau", "[Zone002]",
                         "Hide=Ferme, Ville,Inconnu", "[Zone003]", "Hide=Chateau"}));
    m_Game.reset(new rkGameManager("x"));
    rkGameManager &g = *m_Game;
    m_Scene = QuonCreateSceneManager("Velmor SceneManager Principal");
    g.m_SceneManager = m_Scene;
    const char *roots[] = {"Ferme", "Ville", "x3ds_carplop", "Chateau", "Chateau"};
    for (const char *name : roots) m_Roots.push_back(QuonCreateMoveable(m_Scene, name));
    const char *textures[] = {"TXPERM.BMP", "TXFER1.BMP", "TXFER2.BMP", "TXMORE.BMP"};
    for (const char *name : textures) m_Textures.push_back(QuonCreateTexture(m_Scene, name));
    m_Scene->BuildHierarchies();
    g.m_TexBasesFile = "Texbasex.ini";
    g.m_ViewZoneFile = "ViewZonx.ini";
    g.LoadViewZones();
  }
  void TearDown() override {
    m_Game->m_SceneManager = nullptr;
    m_Game.reset();
    QuonDeleteAllObjects();
  }
  // The row of the view object with this scene object, or -1.
  int32_t Row(QnMoveable *object) {
    for (int32_t i = 0; i < m_Game->m_ViewObjectCount; ++i)
      if (m_Game->m_ViewObjects[i].m_Object == object) return i;
    return -1;
  }
  void DriveTo(int32_t column) {
    m_Game->m_CarPosition[0] = WorldOfColumn(kMapWidth, column);
    m_Game->m_CarPosition[2] = WorldOfRow(kMapWidth, 10);
    m_Game->UpdateViewZones();
  }
  int32_t Column(uint8_t zone) {
    for (int32_t c = 0; c < kMapWidth; c += 8)
      if (ZoneOf(c, 0) == zone) return c + 3;
    return -1;
  }

  std::unique_ptr<rkGameManager> m_Game;
  QnSceneManager *m_Scene = nullptr;
  std::vector<QnMoveable *> m_Roots;  // Ferme, Ville, x3ds_carplop, Chateau, Chateau
  std::vector<QnTexture *> m_Textures;
};

TEST_F(ViewZonesTest, MapAndRowsAreBuilt) {
  rkGameManager &g = *m_Game;
  ASSERT_NE(g.m_pZoneMap, nullptr);
  EXPECT_EQ(g.m_MapHalf, 32);
  EXPECT_DOUBLE_EQ(g.m_MapScale, 64.0 * (double)0.002349624f);

  // Every root but the car's, each hidden at once, nothing resident.
  // Every root but the car's: the four objects and the scene's viewpoint.
  ASSERT_EQ(g.m_ViewObjectCount, 5);
  EXPECT_EQ(Row(m_Roots[2]), -1);
  for (int32_t i = 0; i < g.m_ViewObjectCount; ++i) {
    EXPECT_EQ(g.m_ViewObjects[i].m_Object->IsVisible(), 0);
    EXPECT_EQ(g.m_ViewObjects[i].m_Shown, 0);
    EXPECT_EQ(g.m_ViewObjects[i].m_Resident, 0);
  }

  // Permanent: runs of ';' are one separator, a missing name a null entry, NbTex names only.
  ASSERT_EQ(g.m_PermanentTextureCount, 2u);
  EXPECT_EQ(g.m_PermanentTextures[0], m_Textures[0]);
  EXPECT_EQ(g.m_PermanentTextures[1], nullptr);

  // Local textures: NbLocalTex of the list; a section without the key has none.
  const rkViewObject &ferme = g.m_ViewObjects[Row(m_Roots[0])];
  ASSERT_EQ(ferme.m_NbLocalTex, 2u);
  EXPECT_EQ(ferme.m_LocalTex[0], m_Textures[1]);
  EXPECT_EQ(ferme.m_LocalTex[1], m_Textures[2]);
  const rkViewObject &ville = g.m_ViewObjects[Row(m_Roots[1])];
  ASSERT_EQ(ville.m_NbLocalTex, 1u);
  EXPECT_EQ(ville.m_LocalTex[0], nullptr);
  const rkViewObject &chateau = g.m_ViewObjects[Row(m_Roots[3])];
  EXPECT_EQ(chateau.m_NbLocalTex, 0u);
  EXPECT_EQ(chateau.m_LocalTex, nullptr);
  EXPECT_EQ(g.m_Zone, 0);
  EXPECT_EQ(g.m_ZoneForced, 0);
}

TEST_F(ViewZonesTest, HideListsMatchWholeNamesAndTheFirstObjectOnly) {
  rkGameManager &g = *m_Game;
  const int32_t ferme = Row(m_Roots[0]), ville = Row(m_Roots[1]);
  // Of the two objects named alike, chateau1 is the one met first among the roots.
  const int32_t chateau1 = std::min(Row(m_Roots[3]), Row(m_Roots[4]));
  const int32_t chateau2 = std::max(Row(m_Roots[3]), Row(m_Roots[4]));
  struct Case {
    int zone;
    uint8_t ferme, ville, chateau1, chateau2;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 1},  // a name twice hides once; of two objects named alike only the first
      {2, 0, 1, 1, 1},  // " Ville" keeps its blank and matches nothing; unknown names ignored
      {3, 1, 1, 0, 1},
      {4, 1, 1, 1, 1},  // no section: everything visible
      {255, 1, 1, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.zone);
    const uint8_t *row = g.m_ZoneVisibility[c.zone];
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[ferme], c.ferme);
    EXPECT_EQ(row[ville], c.ville);
    EXPECT_EQ(row[chateau1], c.chateau1);
    EXPECT_EQ(row[chateau2], c.chateau2);
  }
  EXPECT_EQ(g.m_ZoneVisibility[0], nullptr);
}

TEST_F(ViewZonesTest, DrivingAcrossZonesHidesAndShows) {
  rkGameManager &g = *m_Game;
  QnMoveable *ferme = m_Roots[0], *ville = m_Roots[1];
  QnMoveable *chateau = Row(m_Roots[3]) < Row(m_Roots[4]) ? m_Roots[3] : m_Roots[4];
  DriveTo(Column(1));
  EXPECT_EQ(g.m_Zone, 1);
  EXPECT_EQ(ferme->IsVisible(), 1);
  EXPECT_EQ(ville->IsVisible(), 0);
  EXPECT_EQ(chateau->IsVisible(), 0);
  EXPECT_EQ(g.m_ViewObjects[Row(ferme)].m_Resident, 1);
  EXPECT_EQ(m_Roots[2]->IsVisible(), 1);  // the car's root is never touched

  DriveTo(Column(2));
  EXPECT_EQ(g.m_Zone, 2);
  EXPECT_EQ(ferme->IsVisible(), 0);
  EXPECT_EQ(g.m_ViewObjects[Row(ferme)].m_Resident, 0);
  EXPECT_EQ(ville->IsVisible(), 1);
  EXPECT_EQ(chateau->IsVisible(), 1);

  // Standing still changes nothing, even after a scene object was shown by something else.
  ferme->Show();
  DriveTo(Column(2));
  EXPECT_EQ(ferme->IsVisible(), 1);
  ferme->Hide();

  // A pixel of no zone keeps the last zone and its objects.
  DriveTo(Column(0));
  EXPECT_EQ(g.m_Zone, 2);
  EXPECT_EQ(ville->IsVisible(), 1);
  EXPECT_EQ(chateau->IsVisible(), 1);

  DriveTo(Column(3));
  EXPECT_EQ(g.m_Zone, 3);
  EXPECT_EQ(chateau->IsVisible(), 0);
  EXPECT_EQ(ferme->IsVisible(), 1);

  // The zone forced (the circuit): the map is not read.
  g.m_ZoneForced = 1;
  g.m_ForcedZone = 1;
  DriveTo(Column(3));
  EXPECT_EQ(g.m_Zone, 1);
  EXPECT_EQ(ville->IsVisible(), 0);
}

TEST_F(ViewZonesTest, MapPositionsFollowTheWorldAxes) {
  rkGameManager &g = *m_Game;
  struct Case {
    float x, z;
    int32_t index;
  };
  // Map scale 0.15037..., half 32: x 0 is column 32 (zone 36), x -0.1 is also column 32 since
  // the product is truncated toward zero; x -6.66 is column 31 (zone 42); far outside the map
  // the transparent index.
  const Case cases[] = {
      {0.0f, 0.0f, 36},    {-0.1f, 0.0f, 36},   {-6.66f, 0.0f, 42}, {200.0f, 0.0f, 3},
      {-200.0f, 50.0f, 1}, {-212.0f, -212.0f, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pZoneMap, g.m_MapHalf, g.m_MapScale, c.x, c.z),
              c.index);
  }
  EXPECT_EQ(rkGameManager::MapIndexAt(nullptr, 32, 1.0, 0.0f, 0.0f), -1);
}

TEST_F(ViewZonesTest, GhostWorldCrossings) {
  rkGameManager &g = *m_Game;
  struct Step {
    uint8_t zone;
    int32_t ghost, inGhost, dayNight;
  };
  struct Case {
    const char *name;
    int32_t forced;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"41 to 42 starts it, 42 to 41 ends it", 0, {{41, 0, 0, 0}, {42, 1, 1, -1}, {41, 0, 0, 1}}},
      {"36 to 47 and back", 0, {{36, 0, 0, 0}, {47, 1, 1, -1}, {36, 0, 0, 1}}},
      {"42 from another zone does nothing", 0, {{1, 0, 0, 0}, {42, 0, 0, 0}, {3, 0, 0, 0}}},
      {"a pixel of no zone between keeps the crossing",
       0,
       {{41, 0, 0, 0}, {0, 0, 0, 0}, {42, 1, 1, -1}}},
      {"forced on: only the flag of the ghost part moves",
       1,
       {{41, 1, 0, 0}, {42, 1, 1, 0}, {41, 1, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g.m_Zone = 2;
    g.m_bGhostWorld = c.forced;
    g.m_bGhostForced = c.forced;
    g.m_bInGhostZone = 0;
    for (const Step &s : c.steps) {
      g.m_DayNightStep = 0;
      g.m_bSkyChange = 0;
      DriveTo(Column(s.zone));
      EXPECT_EQ(g.m_bGhostWorld, s.ghost) << int(s.zone);
      EXPECT_EQ(g.m_bInGhostZone, s.inGhost) << int(s.zone);
      EXPECT_EQ(g.m_DayNightStep, s.dayNight) << int(s.zone);
      EXPECT_EQ(g.m_bSkyChange, s.dayNight != 0 ? 1 : 0) << int(s.zone);
    }
  }
}

TEST_F(ViewZonesTest, NoMapNoZoneChange) {
  rkGameManager &g = *m_Game;
  g.m_pZoneMap->Release();
  g.m_pZoneMap = nullptr;
  DriveTo(Column(1));
  EXPECT_EQ(g.m_Zone, 0);
  EXPECT_EQ(m_Roots[0]->IsVisible(), 0);
  g.RefreshViewZone(0);
  EXPECT_EQ(m_Roots[0]->IsVisible(), 0);
}

TEST_F(ViewZonesTest, RefreshShowsTheZoneUnderTheCarAgain) {
  rkGameManager &g = *m_Game;
  DriveTo(Column(1));
  g.m_ViewObjects[Row(m_Roots[0])].m_Resident = 0;  // lost with the device
  g.RefreshViewZone(0);
  EXPECT_EQ(g.m_ViewObjects[Row(m_Roots[0])].m_Resident, 1);
  EXPECT_EQ(m_Roots[0]->IsVisible(), 1);
  EXPECT_EQ(m_Roots[1]->IsVisible(), 0);
}

}  // namespace
