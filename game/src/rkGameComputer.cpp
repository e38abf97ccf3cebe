// The on-board computer's face: one lip-sync manager plays every computer line and draws the
// mouth picture its TAC table gives into the mouth sprite of the cockpit.
#include "QuonImageSearch.h"
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "rkGameScreens.h"
#include "rkImportExport.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"

namespace {

// Mouth pictures, by the value a TAC entry holds.
const char *const kMouths[] = {"Map\\OrdiRien.bmp", "Map\\OrdiA.bmp", "Map\\OrdiE.bmp",
                               "Map\\OrdiI.bmp",    "Map\\OrdiO.bmp", "Map\\OrdiU.bmp"};

}  // namespace

void rkGameManager::CreateComputerFace() {
  FreeComputerFace();
  // The manager draws into the mouth sprite's bitmap: without it there is no face.
  rkBitmap *mouth = m_SpriteBitmaps[RKSPRITE_MOUTH];
  if (mouth == nullptr) return;
  // The sprite table releases its bitmaps when the game ends: it keeps its own reference, so
  // that the manager's going does not take the bitmap with it.
  if (mouth->m_RefCount == 0) mouth->Hold();
  m_pSynchro = new rkSynchroManager("Synchro Ordi", mouth, m_pSoundMixer);
  m_pSynchro->Hold();
  rkImportExport *images = GetImportExport();
  // A picture that does not load leaves its index empty: that mouth is not drawn.
  for (uint32_t i = 0; i < sizeof(kMouths) / sizeof(kMouths[0]); ++i) {
    rkBitmap *picture = nullptr;
    if (images != nullptr && images->LoadImage(kMouths[i], &picture, 1) == 0 && picture != nullptr)
      m_pSynchro->m_Images.Set(i, picture);
  }
}

void rkGameManager::FreeComputerFace() {
  if (m_pSynchro == nullptr) return;
  m_pSynchro->Release();
  m_pSynchro = nullptr;
}

void rkGameManager::UpdateComputerMouth() {
  QnSprite *mouth = m_Sprites[RKSPRITE_MOUTH];
  rkBitmap *bitmap = m_SpriteBitmaps[RKSPRITE_MOUTH];
  if (m_pSynchro == nullptr || mouth == nullptr || bitmap == nullptr || m_pDevice == nullptr)
    return;
  uint8_t *pixels = (uint8_t *)mouth->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return;
  bitmap->SetData(pixels);
  m_pSynchro->UpdateSynchro();
  mouth->ReleaseSurfacePtr(m_pDevice, 0);
}
