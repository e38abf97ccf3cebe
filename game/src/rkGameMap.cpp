// The map, "La Carte": a drawn map of the whole world with a blinking marker in the car's
// colour where the car stands and an arrow turned to its heading, the places that the
// character names on a click, and the icon bar with the level choice, the help and the door.
// The world stands still while the map is open; petrol is not consumed.
#include <cstdio>
#include <string>

#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkList.h"
#include "rkVmd.h"

namespace {

// Slots in m_Sprites and m_SpriteBitmaps. Both pictures belong to the game's tables, so the map
// redraws them but must not delete them on the way out.
enum { kMarkerSprite = 15, kArrowSprite = 16 };
const uint32_t kBlinkMs = 166;

// A clickable rectangle in 640 x 480 screen pixels, and the number of its voice line: 5 for the
// garage selects "Sounds\KTRCA05.S8B".
struct Place {
  const char *m_Name;
  int32_t m_X0, m_Y0, m_X1, m_Y1;
  int32_t m_Voice;
};
const Place kPlaces[] = {
    {"Map Garage", 290, 220, 354, 280, 5},  {"Map Circuit", 286, 100, 366, 150, 6},
    {"Map Ferme", 56, 186, 176, 276, 7},    {"Map Chateau", 484, 110, 564, 170, 8},
    {"Map Espace", 435, 174, 487, 244, 9},  {"Map Labo", 456, 300, 531, 370, 10},
    {"Map Ville", 390, 5, 512, 65, 11},     {"Map Envi", 190, 10, 300, 66, 20},
};

// Colours 1 to 3 have their own clip; 0 and any other value fall to the last one, so a file name
// always comes back.
const char *MarkerClip(int32_t colour) {
  switch (colour) {
    case 1: return "Vmd\\CLignJ.vmd";
    case 2: return "Vmd\\CLignR.vmd";
    case 3: return "Vmd\\CLignV.vmd";
    default: return "Vmd\\CLignB.vmd";
  }
}

// A sprite that could not be made counts as 0 pixels wide and high, so the centring in rkMapFunc
// needs no null test of its own.
int32_t SpriteWidth(QnSprite *sprite) { return sprite != nullptr ? sprite->GetWidth() : 0; }
int32_t SpriteHeight(QnSprite *sprite) { return sprite != nullptr ? sprite->GetHeight() : 0; }

}  // namespace

// World origin lands on 200,200, x grows to the right and z upwards. For x = 100, z = 100 the
// products cut to -93 and 93, which gives 293,107. The result is relative to a 400 pixel square;
// the caller adds the 120 pixels to its left.
void rkGameManager::MapPoint(float x, float z, int32_t *px, int32_t *pz) {
  const float factor = 0.93984962f;
  *px = 200 - (int32_t)(x * -factor);
  *pz = 200 - (int32_t)(z * factor);
}

// One object serves the car, the places and the help icon; what differs is the number each zone
// carries in its RKICON_VOICE word.
int32_t rkMapVoiceFunc::Execute(rkZone2D *zone, void *) {
  g_pGame->SayZoneLine(zone, "Sounds\\KTRCA%02ld.S8B");
  return 0;
}

int32_t rkMapFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  rkScreenEntry entry;
  // Nothing has been created yet, so a refusal can return without cleaning up.
  if (!game->EnterScreen(entry, 1)) return 0;
  QnSprite *map = game->MakeScreenSprite("La Carte", "Map\\Carte.BMP", 0, nullptr);
  QnSprite *bar = game->MakeScreenSprite("Barre d'icone", "Map\\Barico.bmp", 0, nullptr);
  rkBitmap *noBitmap = nullptr;

  // The marker's first picture, and the arrow turned once to the heading.
  QnSprite *marker = game->m_Sprites[kMarkerSprite];
  rkBitmap *markerBitmap = game->m_SpriteBitmaps[kMarkerSprite];
  rkVmd *clip = new rkVmd(MarkerClip(game->m_CarColour), rkVmd::InMemory | rkVmd::Loop);
  // This reference is given back by release() below; the clip has to outlive the screen loop,
  // which steps it.
  clip->Hold();
  game->StepClipIntoSprite(clip, marker, markerBitmap, 0);
  QnSprite *arrow = game->m_Sprites[kArrowSprite];
  rkBitmap *arrowBitmap = game->m_SpriteBitmaps[kArrowSprite];
  rkBitmap *arrowPicture = rkGameManager::LoadScreenPicture("Map\\MAPARROW.BMP");
  // Any missing piece leaves the arrow sprite as it was. The bitmap is laid over the locked
  // surface, so the turned copy must be finished before ReleaseSurfacePtr.
  if (arrowPicture != nullptr && arrow != nullptr && arrowBitmap != nullptr) {
    uint8_t *pixels = (uint8_t *)arrow->LockSurfacePtr(game->m_pDevice, 0);
    if (pixels != nullptr) {
      arrowBitmap->SetData(pixels);
      arrowPicture->MoveRotClipTo(arrowBitmap, 0, 0, arrowPicture->sizeX - 1,
                                  arrowPicture->sizeY - 1, 0, 0, (int32_t)game->m_Heading);
      arrow->ReleaseSurfacePtr(game->m_pDevice, 0);
    }
  }
  int32_t px, pz;
  rkGameManager::MapPoint(game->m_CarPosition[0], game->m_CarPosition[2], &px, &pz);
  // Half the sprite's size is taken off to centre it on the car. With px = 293 and a marker 20
  // pixels wide, the left edge is 293 - 10 + 120 = 403.
  const int32_t markerX = px - SpriteWidth(marker) / 2 + 120, markerY = pz - SpriteHeight(marker) / 2;
  const int32_t arrowX = px - SpriteWidth(arrow) / 2 + 120, arrowY = pz - SpriteHeight(arrow) / 2;

  // Shared by the early exit and the normal end. Marker and arrow are absent because the game's
  // tables keep them.
  auto release = [&]() {
    game->DeleteScreenSprite(map, noBitmap);
    game->DeleteScreenSprite(bar, noBitmap);
    clip->Release();
    if (arrowPicture != nullptr) arrowPicture->Release();
  };
  rkZone2DManager *manager = game->CreateScreenManager("Manager Barico");
  // EnterScreen has succeeded by now, so LeaveScreen must still run with the same entry, here
  // without a manager.
  if (manager == nullptr) {
    release();
    game->LeaveScreen(nullptr, entry);
    return 0;
  }
  manager->m_TimeOuts->AddRear(new rkMapIdleFunc());
  rkIconRewindFunc *rewind = new rkIconRewindFunc();
  rkIconAnimateFunc *animate = new rkIconAnimateFunc();
  rkMapVoiceFunc *voice = new rkMapVoiceFunc();
  // The corners are inclusive, hence the - 1: a 20 pixel marker at 403 ends at 422.
  rkZone2D *car = game->AddIconZone(
      manager,
      {"Map Voiture", markerX, markerY, markerX + SpriteWidth(marker) - 1,
       markerY + SpriteHeight(marker) - 1, 0, 0, -1, 0},
      nullptr, nullptr, voice);
  car->m_UserWords[RKICON_VOICE] = 4;
  for (const Place &place : kPlaces) {
    rkZone2D *zone = game->AddIconZone(
        manager, {place.m_Name, place.m_X0, place.m_Y0, place.m_X1, place.m_Y1, 0, 0, -1, 0},
        nullptr, nullptr, voice);
    zone->m_UserWords[RKICON_VOICE] = place.m_Voice;
  }
  rkMapScreenData data = {map, bar, nullptr};
  // During a race the level cannot be changed: the zone is not made, m_LevelZone stays null, and
  // the pictures below show the cross of slot 4 in its place. The two tests must agree.
  if (!game->m_bRacing) {
    data.m_LevelZone = game->AddIconZone(manager,
                                         {"Barico Niveau", 270, 400, 358, 480, 0, 0,
                                          game->RaceLevel(), 1},
                                         rewind, animate, new rkLevelChoiceFunc());
    // Run once by hand so that the level icon is set before the first picture, without waiting for
    // the mouse.
    rewind->Execute(data.m_LevelZone, nullptr);
  }
  rkZone2D *help = game->AddIconZone(manager, {"Barico Aide", 450, 400, 549, 480, 0, 0, 4, 2},
                                     rewind, animate, voice);
  help->m_UserWords[RKICON_VOICE] = 3;
  game->AddIconZone(manager, {"Barico Quitter", 540, 400, 640, 480, 0, 1, 5, 3}, rewind, animate,
                    nullptr);

  // Drawn from back to front: the icons lie on the bar, so they must follow it.
  auto pictures = [game, map, bar]() {
    game->DrawSprite(map, 0, 0);
    game->DrawSprite(bar, 0, 400);
    game->DrawSprite(game->m_Sprites[4], 90, 400);
    game->DrawSprite(game->m_Sprites[game->m_bRacing ? 4 : 1], 270, 400);
    game->DrawSprite(game->m_Sprites[2], 450, 400);
    game->DrawSprite(game->m_Sprites[3], 540, 400);
  };
  uint32_t blink = 0;
  auto everything = [&]() {
    pictures();
    // The unsigned difference stays right when timeGetTime wraps to 0. Timing by the clock keeps
    // the blinking independent of the frame rate.
    if (timeGetTime() - blink > kBlinkMs) {
      blink = timeGetTime();
      game->StepClipIntoSprite(clip, marker, markerBitmap, 0);
    }
    game->DrawSprite(marker, (float)markerX, (float)markerY);
    game->DrawSprite(arrow, (float)arrowX, (float)arrowY);
  };
  game->m_pDevice->Clear(1, 1);
  pictures();
  game->Present();
  // Taken after the first picture, so loading time does not count towards the first blink.
  blink = timeGetTime();
  manager->ResetTimeOuts();

  // The introduction, the first time in a session: the zones wait for the line's end.
  int32_t first = game->m_FirstTimeMap;
  // Cleared before the sound test, so the introduction is used up even when there is no mixer to
  // play it.
  game->m_FirstTimeMap = 0;
  if (first && game->m_pSoundMixer != nullptr) {
    manager->m_Disabled = 1;
    rkGameManager::SetManagerCursor(manager, game->m_Cursors[3]);
    game->Say("Sounds\\KTRCA01.S8B");
    while (rkGameManager::ScreenMayGoOn()) {
      PumpMessages(0);
      if (game->m_MouseButtons != 0) {
        game->Say(nullptr);
        break;
      }
      // The buttons are passed as 0 so that no click reaches the zones. The x coordinate is made
      // even, 301 becoming 300.
      manager->Update(game->m_MouseX & ~1, game->m_MouseY, 0, 0, &data);
      game->m_pDevice->Clear(1, 1);
      everything();
      game->DrawCursorPicture(rkGameManager::ManagerCursor(manager), game->m_MouseX,
                              game->m_MouseY);
      game->Present();
      // Tested after the frame, so a line that does not start ends the wait after one picture.
      if (!game->VoicePlaying()) break;
    }
    // Reached from every way out of the wait; without it the icons would stay dead in the loop
    // below.
    manager->m_Disabled = 0;
    rkGameManager::SetManagerCursor(manager, game->m_Cursors[0]);
  }

  game->RunScreenLoop(manager, &data, everything);
  // Must follow the loop, whose drawing function still uses the clip and both pictures.
  release();
  game->LeaveScreen(manager, entry);
  game->Say(nullptr);
  return 0;
}
