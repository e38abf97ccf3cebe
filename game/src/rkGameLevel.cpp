// The level choice, opened from the map's level icon: three figures on a background over the
// map's own pictures, one per level; clicking one sets the game's level and closes the screen.
// The level counts from the next arrival at the circuit (laps and opponents' speeds).
#include <cstdio>

#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"

namespace {

enum { kBackgroundSprite = 5 };

}  // namespace

int32_t rkLevelFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  game->WaitForButtonsUp();
  game->m_Level = m_Level;
  char line[64];
  snprintf(line, sizeof line, "Sounds\\WEXNI%02ld.S8B", (long)m_Level);
  game->Say(line);
  game->WaitForButtonsUp();
  return 0;
}

int32_t rkLevelHelpFunc::Execute(rkZone2D *, void *) {
  g_pGame->WaitForButtonsUp();
  g_pGame->Say("Sounds\\KTRCA13.S8B");
  return 0;
}

int32_t rkLevelChoiceFunc::Execute(rkZone2D *, void *data) {
  rkGameManager *game = g_pGame;
  if (game->m_pDevice == nullptr) return 0;
  game->WaitForButtonsUp();
  rkZone2DManager *manager = game->CreateScreenManager("Manager ChoixNiv");
  if (manager == nullptr) return 0;
  const rkMapScreenData *map = static_cast<const rkMapScreenData *>(data);
  rkIconRewindFunc *rewind = new rkIconRewindFunc();
  rkIconAnimateFunc *animate = new rkIconAnimateFunc();
  game->AddIconZone(manager, {"Choix Niv1", 173, 240, 255, 340, 0, 1, 6, kBackgroundSprite},
                    rewind, animate, new rkLevel1Func());
  game->AddIconZone(manager, {"Choix Niv2", 265, 170, 347, 268, 0, 1, 7, kBackgroundSprite},
                    rewind, animate, new rkLevel2Func());
  game->AddIconZone(manager, {"Choix Niv3", 370, 250, 450, 350, 0, 1, 8, kBackgroundSprite},
                    rewind, animate, new rkLevel3Func());
  game->AddIconZone(manager, {"Choix Aide", 450, 400, 549, 480, 0, 0, 4, 2}, rewind, animate,
                    new rkLevelHelpFunc());
  game->AddIconZone(manager, {"Choix Quitter", 540, 400, 640, 480, 0, 1, 5, 3}, rewind, animate,
                    nullptr);
  game->Say("Sounds\\KTRCA12.S8B");

  rkZone2D *levelZone = map != nullptr ? map->m_LevelZone : nullptr;
  // The map's level icon on the first picture of the current level's clip.
  auto showLevel = [game, levelZone, rewind]() {
    if (levelZone == nullptr) return;
    levelZone->m_UserWords[RKICON_CLIP] = game->RaceLevel();
    rewind->Execute(levelZone, nullptr);
  };
  auto pictures = [game, map](bool chooser) {
    if (map != nullptr) game->DrawSprite(map->m_Map, 0, 0);
    if (map != nullptr) game->DrawSprite(map->m_Bar, 0, 400);
    game->DrawSprite(game->m_Sprites[4], 90, 400);
    game->DrawSprite(game->m_Sprites[1], 270, 400);
    game->DrawSprite(game->m_Sprites[4], 270, 400);
    game->DrawSprite(game->m_Sprites[2], 450, 400);
    game->DrawSprite(game->m_Sprites[3], 540, 400);
    if (chooser) game->DrawSprite(game->m_Sprites[kBackgroundSprite], 95, 0);
  };
  game->RunScreenLoop(manager, nullptr, [&]() {
    showLevel();
    pictures(true);
  });
  // The closing picture: the map with its new level icon.
  showLevel();
  game->m_pDevice->Clear(1, 1);
  pictures(false);
  game->DrawCursorPicture(rkGameManager::ManagerCursor(manager), game->m_MouseX, game->m_MouseY);
  game->Present();
  delete manager;
  game->WaitForButtonsUp();
  return 0;
}
