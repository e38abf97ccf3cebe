// World loading and the frame, in the test's process on a copy of the generated world: what
// loading leaves at each detail level (the models of that level, the cars in m_CarModels'
// order, the hidden route, the grounds and lanes, the background colour), and the frame's view
// band, heading and quit tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "Quon.h"
#include "game_test_dir.h"
#include "rkActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"
#include "rkZone2D.h"
#include "win32/profile_internal.h"

namespace {

std::string g_Reports;
void KeepReport(const char *text, const char *, uint32_t) { g_Reports += text; }

// Reads of INI files from disk by path, while a test counts them.
std::map<std::string, int> g_DiskReads;
void CountRead(const char *path) { ++g_DiskReads[path]; }

class WorldLoad : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    std::string copy = "cp -r '" VELMOR_WORLD_DIR "/.' '" + m_Dir + "/'";
    ASSERT_EQ(system(copy.c_str()), 0) << "no generated world";
    g_Reports.clear();
    rkSetReportHook(KeepReport);
  }
  void TearDown() override {
    g_pGame = nullptr;
    m_Game.reset();
    QuonDeleteAllObjects();
    rkSetReportHook(nullptr);
    SetProfileReadHook(nullptr);
  }
  // The game object with its window, display set up, world loaded at the detail level.
  rkGameManager *Load(int detail) {
    WritePrivateProfileStringA("Config", "Models", std::to_string(detail).c_str(), ".\\ini\\VELMOR.C3D");
    WritePrivateProfileStringA("General", "Sound", "0", ".\\Velmor.ini");
    if (m_CountReads) {
      // Files changed a moment ago are read from disk at every call until they settle.
      usleep(120000);
      g_DiskReads.clear();
      SetProfileReadHook(CountRead);
    }
    g_pGame = nullptr;
    m_Game.reset(new rkGameManager("Dozurive Tiraso"));
    g_pGame = m_Game.get();  // the zone functions act on the one game object
    m_Game->m_Windowed = 1;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WorldLoadWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "WorldLoadWindow", "", 0, 0, 0, 640, 480, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(m_Game->Init3D(window), 1);
    EXPECT_EQ(m_Game->LoadWorld("models\\*.ddd"), 1);
    return m_Game.get();
  }
  std::unique_ptr<rkGameManager> m_Game;
  bool m_CountReads = false;  // Load counts the INI files' reads from disk from the game's creation
};

QnMoveable *Moveable(rkGameManager *game, const char *name) {
  QnObject *object = game->m_SceneManager->GetObjectByName(name);
  return object != nullptr && (object->GetClassID() & QNCID_MOVEABLE) == QNCID_MOVEABLE
             ? (QnMoveable *)object
             : nullptr;
}

TEST_F(WorldLoad, EachDetailLevelLoadsItsOwnModelsAndTheSameCarsAndGrounds) {
  for (int detail = 0; detail < 3; ++detail) {
    SCOPED_TRACE("detail " + std::to_string(detail));
    rkGameManager *game = Load(detail);
    ASSERT_NE(game->m_pDevice, nullptr);
    // The player's car first although its file is the second loaded; all hidden.
    const char *cars[4] = {"x3ds_velmor", "x3ds_carplop", "x3ds_carglou", "x3ds_carfan"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(game->m_CarModels[i], nullptr) << cars[i];
      EXPECT_STREQ(game->m_CarModels[i]->GetName(), cars[i]);
      EXPECT_FALSE(game->m_CarModels[i]->IsVisible());
    }
    ASSERT_NE(game->m_pRoute, nullptr);
    EXPECT_STREQ(game->m_pRoute->GetName(), "x3ds_Route");
    EXPECT_FALSE(game->m_pRoute->IsVisible());
    // The two road grounds on the mesh Route, the lanes, the circuit ground without a mesh.
    rkMeshInfo *road = (rkMeshInfo *)game->m_Grounds[0], *drive = (rkMeshInfo *)game->m_Grounds[1];
    rkPathSet *lanes = (rkPathSet *)game->m_Grounds[2];
    rkMeshInfo *circuit = (rkMeshInfo *)game->m_Grounds[3];
    EXPECT_GT(road->GetFaceCount(), 0u);
    EXPECT_EQ(road->m_QuadCount, drive->m_QuadCount);
    rkQuadVertex *edge = road->GetVertex(2), *line = drive->GetVertex(2);  // 85 % and 65 % wide
    EXPECT_GT(std::abs(edge->m_X - line->m_X) + std::abs(edge->m_Z - line->m_Z), 0.7f);
    EXPECT_EQ(lanes->m_LaneCount, 21u);
    EXPECT_EQ(circuit->GetFaceCount(), 0u);
    EXPECT_EQ(circuit->m_QuadCount, 36u);
    // The loading screen is gone.
    EXPECT_EQ(game->m_pLoadingSprite, nullptr);
    EXPECT_EQ(game->m_pLoadingBitmap, nullptr);
    EXPECT_EQ(game->m_pLoadingVmd, nullptr);
    // The models of the level: the s set has no trees; every level has the balloon.
    QnMoveable *trees = Moveable(game, "Sapins");
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(trees->GetMesh() == nullptr, detail == 2);
    EXPECT_NE(Moveable(game, "Ballon"), nullptr);
    // The background is green except at the lowest detail.
    QnColor background;
    game->m_SceneManager->GetBackgroundMaterial()->GetDiffuse(&background);
    if (detail == 2) {
      EXPECT_NE(background.g, 64 / 255.0f);
    } else {
      EXPECT_NEAR(background.r, 16 / 255.0f, 1e-3);
      EXPECT_NEAR(background.g, 64 / 255.0f, 1e-3);
      EXPECT_NEAR(background.b, 16 / 255.0f, 1e-3);
    }
    g_pGame = nullptr;
    m_Game.reset();
    QuonDeleteAllObjects();
  }
}

// The game reads its settings key by key (the view zones alone some 255 keys); each INI file is
// read from disk a few times at most.
TEST_F(WorldLoad, AStartReadsEachIniFileFromDiskAFewTimesAtMost) {
  m_CountReads = true;
  rkGameManager *game = Load(1);
  game->ReadModulesDesc();
  game->StartSession(1);
  game->StartSession(0);
  EXPECT_EQ(game->Tick(), 1);
  int viewZones = 0;
  for (const auto &file : g_DiskReads) {
    EXPECT_LE(file.second, 3) << file.first;
    if (file.first.find("ViewZon") != std::string::npos) viewZones += file.second;
  }
  EXPECT_EQ(viewZones, 1) << "the view zones' file of the detail level";
}

TEST_F(WorldLoad, ObjectsMissingFromTheModelsAreReportedAndLeftOut) {
  ASSERT_EQ(remove("Models/route.ddd"), 0);
  ASSERT_EQ(remove("Models/carglou.ddd"), 0);
  rkGameManager *game = Load(0);
  ASSERT_NE(game->m_pDevice, nullptr);
  EXPECT_EQ(game->m_pRoute, nullptr);
  EXPECT_EQ(game->m_CarModels[2], nullptr);
  EXPECT_NE(game->m_CarModels[0], nullptr);
  EXPECT_NE(g_Reports.find("Objet introuvable : x3ds_Route"), std::string::npos) << g_Reports;
  EXPECT_NE(g_Reports.find("Objet introuvable : Route"), std::string::npos) << g_Reports;
  EXPECT_NE(g_Reports.find("Objet introuvable : x3ds_carglou"), std::string::npos) << g_Reports;
  // The road grounds have no faces but their road; the frames go on.
  EXPECT_EQ(((rkMeshInfo *)game->m_Grounds[0])->GetFaceCount(), 0u);
  EXPECT_GT(((rkMeshInfo *)game->m_Grounds[0])->m_QuadCount, 0u);
  EXPECT_EQ(game->Tick(), 1);
  EXPECT_EQ(game->Tick(), 1);
}

TEST_F(WorldLoad, TheWorldLoadsWithoutTheLoadingScreensFiles) {
  for (const char *file : {"Vmd/ChargOto.vmd", "Map/Loading.bmp"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(system(("cp -r '" VELMOR_WORLD_DIR "/.' '" + m_Dir + "/'").c_str()), 0);
    ASSERT_EQ(remove(file), 0);
    rkGameManager *game = Load(1);
    EXPECT_NE(game->m_CarModels[0], nullptr);
    EXPECT_EQ(game->m_pLoadingSprite, nullptr);
    EXPECT_EQ(game->m_pLoadingVmd, nullptr);
    EXPECT_EQ(game->Tick(), 1);
    m_Game.reset();
    QuonDeleteAllObjects();
  }
}

TEST_F(WorldLoad, TheFrameDrawsTheBandBetweenThePanelsAndFollowsTheCarsHeading) {
  rkGameManager *game = Load(1);
  QnMoveable *body = game->m_CarModels[0];
  rkActor car(game, body, "ActVoiture");
  game->m_PlayerActor = &car;
  struct Case {
    float dx, dz, heading;
  } cases[] = {{0, 1, 360}, {0, -1, 180}, {-1, 0, 90}, {1, 0, 270}};
  for (const Case &c : cases) {
    QnMatrix m = {{{c.dz, 0, -c.dx, 0}, {0, 1, 0, 0}, {c.dx, 0, c.dz, 0}, {5, 0, -20, 1}}};
    body->SetLocalMatrix(m);
    EXPECT_EQ(game->Tick(), 1);
    EXPECT_NEAR(game->m_Heading, c.heading, 1e-3) << c.dx << ", " << c.dz;
  }
  EXPECT_FLOAT_EQ(game->m_CarPosition[0], 5);
  EXPECT_FLOAT_EQ(game->m_CarPosition[2], -20);
  // Without a camera actor the view is the cockpit's: the band from y 50, 300 high.
  int x, y, w, h;
  game->m_pDevice->GetViewRect(&x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 300);
  EXPECT_GT(game->m_SceneManager->GetNbRenderedFaces(), 100u);
  game->m_PlayerActor = nullptr;
}

TEST_F(WorldLoad, TheQuitTestsConsumeTheManagersFlags) {
  rkGameManager *game = Load(2);
  rkZone2DManager cockpit("", nullptr, 2, 1), outside("", nullptr, 2, 1);
  rkZone2DManager *ownCockpit = game->m_pCockpitManager, *ownOutside = game->m_pOutsideManager;
  game->m_pCockpitManager = &cockpit;
  game->m_pOutsideManager = &outside;
  QnMoveable *body = game->m_CarModels[0];
  rkActor car(game, body, "ActVoiture");
  game->m_PlayerActor = &car;

  // A quit answered yes ends the frame before the actor step and the car's position.
  outside.m_Done = 1;
  outside.m_Result = 1;
  game->m_CarPosition[0] = 99;
  EXPECT_EQ(game->Tick(), 0);
  EXPECT_EQ(game->m_QuitVoluntary, 1);
  EXPECT_EQ(outside.m_Done, 0);
  EXPECT_EQ(game->m_CarPosition[0], 99);

  // Another result is consumed by the first test: the frame goes on and the last test sees
  // nothing.
  game->m_QuitVoluntary = 0;
  outside.m_Result = 0;
  cockpit.m_Done = 1;
  cockpit.m_Result = 3;
  EXPECT_EQ(game->Tick(), 1);
  EXPECT_EQ(cockpit.m_Done, 0);
  EXPECT_EQ(game->m_QuitVoluntary, 0);
  EXPECT_NE(game->m_CarPosition[0], 99);

  game->m_pCockpitManager = ownCockpit;
  game->m_pOutsideManager = ownOutside;
  game->m_PlayerActor = nullptr;
}

}  // namespace
