// The cockpit's event clips: now and then, while the player drives outside a race with the
// camera inside, a short clip plays in the event window (sprite 6), one of nine in the ordinary
// world and one of ten in the ghost world, after a random pause. A clip steps at most once
// every 67 ms; only 3D hardware at 640 x 480 or 512 x 384 shows them.
#include <cstdio>

#include "rkBitmap.h"
#include "rkGameManager.h"
#include "rkGameScreens.h"
#include "rkVmd.h"

namespace {

const int32_t kEventClip = 9;     // the reusable clip of m_IconClips
const uint32_t kFrameMs = 67;

uint32_t EventPause(int32_t ghost) {
  return ghost ? 5000 + (uint32_t)(PlatformRand() % 10000)
               : 20000 + (uint32_t)(PlatformRand() % 35000);
}

}  // namespace

void rkGameManager::DrawEventSprite() {
  QnSprite *sprite = m_Sprites[RKSPRITE_EVENT];
  if (sprite == nullptr || m_pDevice == nullptr) return;
  sprite->Draw(m_pDevice, 0, 0, (int)((float)sprite->GetWidth() * m_ScaleX),
               (int)((float)sprite->GetHeight() * m_ScaleY));
}

void rkGameManager::StopEventVideo() {
  m_EventPlaying = 0;
  m_EventWaiting = 0;
  m_EventWaitStart = timeGetTime();
  if (m_IconClips[kEventClip] != nullptr) m_IconClips[kEventClip]->Close();
  if (rkBitmap *bitmap = LockSpriteSlot(RKSPRITE_EVENT)) {
    bitmap->Clear(0);
    UnlockSpriteSlot(RKSPRITE_EVENT);
  }
}

void rkGameManager::UpdateEventVideo() {
  // The driver the device was made on decides.
  QnDriverDesc *driver = m_pDevice != nullptr ? m_pDevice->GetDriver() : nullptr;
  if (driver == nullptr || !driver->bHardware) return;
  if (m_Width == 320 && m_Height == 240) return;
  rkVmd *clip = m_IconClips[kEventClip];
  uint32_t now = timeGetTime();
  if (!m_EventPlaying && !m_EventWaiting) {
    m_EventWaiting = 1;
    m_EventPlaying = 0;
    m_EventDelay = EventPause(m_bGhostWorld);
    m_EventWaitStart = now;
    return;
  }
  if (m_EventWaiting) {
    if (now - m_EventWaitStart < m_EventDelay) return;
    m_EventWaiting = 0;
    m_EventPlaying = 1;
    char file[64];
    if (m_bGhostWorld)
      snprintf(file, sizeof file, "VMD\\CF-EVT%02ld.VMD", (long)(PlatformRand() % 10 + 1));
    else
      snprintf(file, sizeof file, "VMD\\CX-EVT%02ld.VMD", (long)(PlatformRand() % 9 + 1));
    // A clip that does not open, or has no frame to show, costs one pause.
    if (clip == nullptr || clip->Open(file, rkVmd::InMemory) != rkVmd::Opened ||
        clip->m_FrameCount == 0) {
      m_EventWaiting = 1;
      m_EventPlaying = 0;
      m_EventDelay = EventPause(m_bGhostWorld);
      m_EventWaitStart = now;
      return;
    }
    StepClip(clip, RKSPRITE_EVENT, 1);
    DrawEventSprite();
    m_EventFrameTime = now;
    return;
  }
  if (clip == nullptr || clip->m_State == rkVmd::Ended) {
    StopEventVideo();
    DrawEventSprite();
    return;
  }
  if (now - m_EventFrameTime < kFrameMs) {
    DrawEventSprite();
    return;
  }
  m_EventFrameTime = now;
  StepClip(clip, RKSPRITE_EVENT, 0);  // a surface that cannot be locked skips the picture
  DrawEventSprite();
}
