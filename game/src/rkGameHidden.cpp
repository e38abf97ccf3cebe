// The hidden pictures of the cockpit's eyes and the ghost-world switch. The pictures' keys are
// read again at every click; a picture stays in the event window until the next click.
#include "rkGameHidden.h"

#include "QuonImageSearch.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkImportExport.h"

namespace {

// Each picture with its key and code, and its place in the event window.
struct HiddenPicture {
  const char *m_Key;
  int32_t m_Code;
  const char *m_File;
  int32_t m_X, m_Y;
};

const HiddenPicture kPictures[3] = {
    {"Milsek", 526413, "Map\\Milsek.bmp", 64, 2},
    {"Rova", 648359, "Map\\OrvRova.TGA", 120, 60},
    {"Kestrane", 913524, "Map\\Kestrane.bmp", 80, 10},
};

const int32_t kWaitClockCursor = 6;  // "Curseur Attente"

}  // namespace

int32_t rkHiddenPictureFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game == nullptr) return 0;
  game->WaitForButtonsUp();
  for (int32_t i = 0; i < 3; ++i) {
    int32_t value =
        (int32_t)GetPrivateProfileIntA("NekCheats", kPictures[i].m_Key, 0, game->m_IniFile.c_str());
    if (value == kPictures[i].m_Code) game->ShowHiddenPicture(i);
  }
  return 0;
}

int32_t rkGhostToggleFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game == nullptr) return 0;
  game->WaitForButtonsUp();
  game->ShowHiddenPicture(3);
  return 0;
}

void rkGameManager::ShowHiddenPicture(int32_t index) {
  if (m_pDevice == nullptr || index < 0 || index > 3) return;
  if (index == 3) {
    if (!m_bGhostForced) {
      m_bGhostForced = 1;
      if (!m_bInGhostZone) {
        m_bGhostWorld = 1;
        TuneGhostStation();
        m_bSkyChange = 1;
        m_DayNightStep = -1;
        PlayAmbient(1);
      }
    } else {
      m_bGhostForced = 0;
      if (!m_bInGhostZone) {
        m_bGhostWorld = 0;
        TuneChosenStation();
        m_bSkyChange = 1;
        m_DayNightStep = 1;
        PlayAmbient(m_bRacing ? 3 : 0);
      }
    }
    return;
  }
  const HiddenPicture &hidden = kPictures[index];
  rkImportExport *images = GetImportExport();
  rkBitmap *picture = nullptr;
  if (images == nullptr || images->LoadImage(hidden.m_File, &picture, 1) != 0 ||
      picture == nullptr)
    return;
  StopEventVideo();
  if (rkBitmap *window = LockSpriteSlot(RKSPRITE_EVENT)) {
    picture->MoveTo(window, 0, 0, (int32_t)picture->sizeX - 1, (int32_t)picture->sizeY - 1,
                    hidden.m_X, hidden.m_Y);
    UnlockSpriteSlot(RKSPRITE_EVENT);
  }
  // Until a button is pressed, then while it stays pressed.
  auto frame = [this]() {
    m_pDevice->Clear(1, 1);
    m_pDevice->DrawSceneHierarchies(m_SceneManager);
    DrawEventSprite();
    DrawCockpit(0);
    DrawRaceDisplay(1);
    DrawCursor(kWaitClockCursor, m_MouseX & ~1, m_MouseY);
    Present();
  };
  for (int32_t pressed = 0; pressed < 2 && ScreenMayGoOn();) {
    PumpMessages(0);
    if ((m_MouseButtons != 0) == (pressed == 0)) {
      ++pressed;
      continue;
    }
    frame();
  }
  delete picture;
}
