// Fuzzing what the game does with the pixels of its zone map and trigger map: the bytes are
// loaded as "MAP\PLANVIEW.BMP" or as "Map\planinter.bmp" and serve as both maps of a game object
// on a scene of a few view objects, with the trigger table built, and the car is driven over the
// whole map and beyond it, the view zones and the road rules followed at every step.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "Quon.h"
#include "QuonImageSearch.h"
#include "fuzz_input.h"
#include "ini_writer.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"

namespace {

QnSceneManager *g_Scene = nullptr;

// The folder the game runs in: the map names lead to the input, and the view-zone and
// texture-base files hide objects in the zones the map may hold, the ghost crossings' among them.
void MakeFolder() {
  const std::string &dir = FuzzDirectory();
  if (chdir(dir.c_str()) != 0) std::abort();
  QuonAddImageSearchPath(dir.c_str());  // the image loader, with an empty folder to search
  FuzzInputPath(".bmp", nullptr, 0);
  if (symlink(".", "Map") != 0 || symlink("input.bmp", "PLANVIEW.BMP") != 0 ||
      symlink("input.bmp", "planinter.bmp") != 0)
    std::abort();
  std::vector<std::string> zones;
  for (int zone : {1, 2, 3, 36, 41, 42, 47, 60, 255}) {
    char section[16];
    snprintf(section, sizeof(section), "[Zone%03d]", zone);
    zones.push_back(section);
    zones.push_back(zone % 2 ? "Hide=Ville,Chateau" : "Hide=Ferme,,Inconnu");
  }
  if (!fixtures::WriteIniFile("ViewZonx.ini", zones) ||
      !fixtures::WriteIniFile("Texbasex.ini", {"[Permanent]", "NbTex=1", "TexName=TXPERM.BMP",
                                               "[Ferme]", "NbLocalTex=1", "LocalTex=TXFER.BMP"}))
    std::abort();
  g_Scene = QuonCreateSceneManager("Velmor SceneManager Principal");
  for (const char *name : {"Ferme", "Ville", "x3ds_carplop", "Chateau"})
    QuonCreateMoveable(g_Scene, name);
  for (const char *name : {"TXPERM.BMP", "TXFER.BMP"}) QuonCreateTexture(g_Scene, name);
  g_Scene->BuildHierarchies();
}


// The game object of the folder, its view zones read once (the files do not change).
rkGameManager *MakeGame() {
  MakeFolder();
  rkGameManager *game = new rkGameManager("x");
  g_pGame = game;
  game->m_SceneManager = g_Scene;
  game->m_TexBasesFile = "Texbasex.ini";
  game->m_ViewZoneFile = "ViewZonx.ini";
  game->LoadViewZones();
  return game;
}

// Drops both maps of the game object.
void FreeMaps(rkGameManager *game) {
  if (game->m_pZoneMap != nullptr) game->m_pZoneMap->Release();
  game->m_pZoneMap = nullptr;
  game->FreeTriggerMap();
}

}  // namespace

// The target moves into its own folder: the caller's relative paths are kept first.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzKeepCallerPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static rkGameManager *game = MakeGame();
  if (FuzzInputPath(".bmp", data, size) == nullptr) return 0;
  // The maps of this input only (the one the view zones may have read at the start goes here,
  // each input's own when it ends), and the state of the zones and road rules as built.
  FreeMaps(game);
  // Both names lead to the same bytes, and a second decoding would only repeat the first: the
  // input's last byte chooses which of the two maps is read (so that both readers run), and its
  // picture serves as the other map too, with a reference for each.
  if (size == 0 || (data[size - 1] & 1) != 0) {
    game->LoadZoneMap();
    if (rkBitmap *map = game->m_pZoneMap) {
      map->Hold();
      map->Hold();
      game->SetTriggerMap(map);
    }
  } else {
    game->LoadTriggerMap("planinter.bmp");
    if (rkBitmap *map = game->m_pTriggerMap) {
      map->Hold();
      map->Hold();
      game->SetZoneMap(map);
    }
  }
  game->BuildTriggerTable();
  game->m_Zone = 0;
  game->m_TriggerValue = 0;
  game->m_bGhostWorld = game->m_bInGhostZone = 0;
  // Rows of the map from beyond its top to beyond its bottom, each driven across and beyond.
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 24; ++column) {
      game->m_CarPosition[0] = -240.0f + 20.9f * (float)(row % 2 ? 23 - column : column);
      game->m_CarPosition[2] = 240.0f - 20.9f * (float)row;
      game->UpdateViewZones();
      game->UpdateTriggers();
    }
  }
  game->RefreshViewZone(0);
  // What this input made goes with it: every input frees as much as it allocates, so the leak
  // check has nothing to run again, and memory an input keeps is a leak.
  FreeMaps(game);
  game->FreeTriggers();
  return 0;
}
