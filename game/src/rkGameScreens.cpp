// Modal screens: the steps every zone screen takes on entry and exit, its frame loop, the
// standard manager and icon zones, and the two icon functions shared by every icon zone.
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkCursor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkVmd.h"

namespace {

// The icon's clip and sprite slot from the zone's words; false when one is missing.
bool IconParts(rkZone2D *zone, rkVmd **clip, int32_t *slot) {
  rkGameManager *game = g_pGame;
  if (zone == nullptr || game == nullptr || game->m_pDevice == nullptr) return false;
  // AddIconZone fills both words only for an icon that has a clip; the range tests keep a bad word
  // from indexing outside either array.
  intptr_t clipIndex = zone->m_UserWords[RKICON_CLIP];
  intptr_t spriteIndex = zone->m_UserWords[RKICON_SPRITE];
  if (clipIndex < 0 || clipIndex >= RKGAME_ICONCLIPS) return false;
  if (spriteIndex < 0 || spriteIndex >= RKGAME_SPRITES) return false;
  *clip = game->m_IconClips[clipIndex];
  *slot = (int32_t)spriteIndex;
  // Both outputs are already written at this point, so a caller must ignore them when the result
  // is false.
  return *clip != nullptr && game->m_SpriteBitmaps[spriteIndex] != nullptr &&
         game->m_Sprites[spriteIndex] != nullptr;
}

}  // namespace

int32_t rkIconRewindFunc::Execute(rkZone2D *zone, void *) {
  rkVmd *clip;
  int32_t slot;
  if (!IconParts(zone, &clip, &slot)) return 0;
  if (!g_pGame->StepClip(clip, slot, 1)) return 0;
  // The stamp moves only after a successful step; the rewound picture then stays at least 66 ms
  // before rkIconAnimateFunc moves on.
  zone->m_UserWords[RKICON_STAMP] = (intptr_t)timeGetTime();
  return 0;
}

int32_t rkIconAnimateFunc::Execute(rkZone2D *zone, void *) {
  rkVmd *clip;
  int32_t slot;
  if (!IconParts(zone, &clip, &slot)) return 0;
  uint32_t now = timeGetTime();
  // Unsigned subtraction survives the wrap of timeGetTime: a stamp of 0xFFFFFFF0 and a time of 50
  // give 66, so the clip steps.
  if (now - (uint32_t)zone->m_UserWords[RKICON_STAMP] < 66) return 0;
  zone->m_UserWords[RKICON_STAMP] = (intptr_t)now;
  g_pGame->StepClip(clip, slot, 0);
  return 0;
}

rkZone2DManager *rkGameManager::CreateScreenManager(const char *name) {
  rkZone2DManager *manager = new rkZone2DManager(name, m_Cursors[RKCURSOR_HAND], 2, 3);
  if (manager->m_Zones == nullptr || manager->m_TimeOuts == nullptr) {
    delete manager;
    return nullptr;
  }
  // The factors are 1/640 and 1/480, so a 1280 by 960 window gives a scale of 2 on both axes.
  manager->m_ScaleX = (float)m_Width * 0.0015625f;
  manager->m_ScaleY = (float)m_Height * 0.0020833334f;
  manager->SetFunction(2, m_pStopVoiceFunc);
  return manager;
}

rkZone2D *rkGameManager::AddIconZone(rkZone2DManager *manager, const rkIconZoneDesc &desc,
                                     rkZone2DFunc *rewind, rkZone2DFunc *animate,
                                     rkZone2DFunc *click) {
  rkZone2D *zone =
      new rkZone2D(desc.m_Name, manager, desc.m_X0, desc.m_Y0, desc.m_X1, desc.m_Y1, 0, nullptr);
  zone->SetCursor(0, m_Cursors[RKCURSOR_FINGER]);
  zone->SetCursor(1, m_Cursors[RKCURSOR_CLICK]);
  zone->m_Result = desc.m_Result;
  // A negative clip means a still icon: it gets no enter, leave or hover function, and its user
  // words are left alone.
  if (desc.m_Clip >= 0) {
    zone->SetEnterFunc(rewind);
    zone->SetLeaveFunc(rewind);
    zone->SetHoverFunc(animate);
    zone->m_UserWords[RKICON_CLIP] = desc.m_Clip;
    zone->m_UserWords[RKICON_SPRITE] = desc.m_Sprite;
  }
  zone->SetClickFunc(1, click);
  if (desc.m_Exit) zone->SetExitOnClick(1, 1);
  manager->m_Zones->AddRear(zone);
  return zone;
}

bool rkGameManager::ScreenMayGoOn() { return !g_bWindowClosed; }

// Pumping is what lets m_MouseButtons change; the window test ends the wait if the window closes
// with a button still down.
void rkGameManager::WaitForButtonsUp() {
  while (m_MouseButtons != 0 && ScreenMayGoOn()) PumpMessages(0);
}

void rkGameManager::ToggleFuelPause() {
  m_bFuelPaused[0] = !m_bFuelPaused[0];
  m_bFuelPaused[1] = !m_bFuelPaused[1];
  // When consumption resumes, the tick restarts from now, so the time spent paused is not left in
  // the interval.
  if (!m_bFuelPaused[0]) m_FuelTickTime = timeGetTime();
}

int32_t rkGameManager::EnterScreen(rkScreenEntry &entry, int32_t pauseFuel) {
  entry.m_PausedFuel = 0;
  if (m_pDevice == nullptr) return 0;
  WaitForButtonsUp();
  // Only a pause made here is recorded. If fuel was already paused, LeaveScreen must not toggle
  // it, or consumption would start too early.
  if (pauseFuel && !m_bFuelPaused[0]) {
    ToggleFuelPause();
    entry.m_PausedFuel = 1;
  }
  // The speed must be cleared before the pitch is computed from it; the engine then drops to its
  // idle pitch of 0.5.
  if (rkActor *car = PlayerCar()) car->m_Speed = 0.0f;
  UpdateEnginePitch();
  return 1;
}

void rkGameManager::LeaveScreen(rkZone2DManager *manager, const rkScreenEntry &entry) {
  delete manager;  // its zones, and with them their functions and cursors
  WaitForButtonsUp();
  if (entry.m_PausedFuel) ToggleFuelPause();
  FlushKeyStates();
}

// Returns 1 when the manager reports it is done and 0 when the window closes. It uses m_pDevice
// unchecked, so EnterScreen must have returned 1 first.
int32_t rkGameManager::RunScreenLoop(rkZone2DManager *manager, void *data,
                                     const std::function<void()> &draw) {
  for (;;) {
    PumpMessages(0);
    if (!ScreenMayGoOn()) return 0;
    manager->Update(m_MouseX & ~1, m_MouseY, m_MouseButtons, 0, data);
    m_pDevice->Clear(1, 1);
    draw();
    DrawCursorPicture(ManagerCursor(manager), m_MouseX, m_MouseY);
    Present();
    // The flag is read after the frame is shown and then cleared, so the same manager can be run
    // again.
    int32_t done = manager->m_Done;
    manager->m_Done = 0;
    if (done) return 1;
  }
}

rkCursor *rkGameManager::ManagerCursor(rkZone2DManager *manager) {
  if (manager == nullptr) return nullptr;
  if (manager->m_CursorState != -1 && manager->m_CurrentZone != nullptr)
    return manager->m_CurrentZone->GetCursor(manager->m_CursorState);
  return manager->m_DefaultCursor;
}

bool rkGameManager::PutCursor(rkCursor *cursor) {
  if (m_CursorSprite == nullptr || m_CursorBitmap == nullptr || m_pDevice == nullptr) return false;
  uint8_t *pixels = m_CursorSprite->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return false;
  m_CursorBitmap->SetData(pixels);
  if (cursor != nullptr) cursor->Draw(0, 0, m_CursorBitmap);
  m_CursorSprite->ReleaseSurfacePtr(m_pDevice, 0);
  return true;
}

void rkGameManager::DrawCursorPicture(rkCursor *cursor, int32_t x, int32_t y) {
  // Success also proves that the cursor sprite and the device exist, which is why the draw below
  // tests neither.
  if (!PutCursor(cursor)) return;
  m_CursorSprite->Draw(m_pDevice, x, y, m_CursorSprite->GetWidth(), m_CursorSprite->GetHeight());
}

void rkGameManager::DrawSprite(QnSprite *sprite, float x, float y) {
  if (sprite == nullptr || m_pDevice == nullptr) return;
  // Position and size are scaled separately and cut to whole pixels: at a scale of 1.6, x = 101
  // becomes 161.
  sprite->Draw(m_pDevice, (int)(x * m_ScaleX), (int)(y * m_ScaleY),
               (int)((float)sprite->GetWidth() * m_ScaleX),
               (int)((float)sprite->GetHeight() * m_ScaleY));
}
