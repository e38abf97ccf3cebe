// Sky and mountains: two scene textures drawn from two looping clips. Each clip holds the day
// look from frame 0 and the ghost-world look from its middle frame; a change of look plays both
// clips on, one frame per game frame, until the sky clip reaches the other look. The lowest
// detail level has no clips (the background colour changes instead, with the lights).
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "rkVmd.h"

namespace {

const uint32_t kClipMode = rkVmd::InMemory | rkVmd::Loop;

// Drops the game's reference and forgets the object.
template <class Object>
void ReleaseOwned(Object *&object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

enum ClipStep { kFirstFrame, kNextFrame };

// Positions the clip and draws the frame into the texture's surface through its bitmap, then
// refreshes the texture. Without a texture, a bitmap or a lockable surface only the clip moves.
void DrawClip(rkVmd *clip, ClipStep step, QnTexture *texture, rkBitmap *bitmap,
              QnDevice *device) {
  if (clip == nullptr) return;
  uint8_t *pixels = texture != nullptr && bitmap != nullptr && device != nullptr
                        ? texture->LockSurfacePtr(device, 0)
                        : nullptr;
  if (pixels != nullptr) bitmap->SetData(pixels);
  if (step == kFirstFrame)
    clip->GotoFrame(0);
  else
    clip->NextFrame();
  if (pixels == nullptr) return;
  if (clip->m_State == rkVmd::Playing) clip->DrawFrame(bitmap);
  texture->ReleaseSurfacePtr(device, 0);
  texture->Restore();
}

}  // namespace

void rkGameManager::CreateSky(int32_t first) {
  if (m_SceneManager == nullptr || m_Detail == 2) return;
  if (first) {
    m_pSkyClip = new rkVmd(m_Detail == 1 ? "Vmd\\LCiel.vmd" : "Vmd\\Ciel.vmd", kClipMode);
    m_pSkyClip->Hold();
    m_pMountainClip = new rkVmd("Vmd\\Montagn.vmd", kClipMode);
    m_pMountainClip->Hold();
    QnObjectArray *textures = m_SceneManager->GetTextureArray();
    m_pSkyTexture = static_cast<QnTexture *>(textures->FindByName("CIEL256C.BMP"));
    m_pMountainTexture = static_cast<QnTexture *>(textures->FindByName("MONTAGN.BMP"));
    if (m_pSkyTexture != nullptr && m_pDevice != nullptr) {
      m_pSkyTexture->SetAsCurrent(m_pDevice);
      LockTextureAsBitmap(m_pSkyTexture, &m_pSkyBitmap);
    }
    if (m_pMountainTexture != nullptr && m_pDevice != nullptr) {
      m_pMountainTexture->SetAsCurrent(m_pDevice);
      LockTextureAsBitmap(m_pMountainTexture, &m_pMountainBitmap);
    }
  }
  DrawClip(m_pSkyClip, kFirstFrame, m_pSkyTexture, m_pSkyBitmap, m_pDevice);
  DrawClip(m_pMountainClip, kFirstFrame, m_pMountainTexture, m_pMountainBitmap, m_pDevice);
  m_bSkyChange = 0;
}

void rkGameManager::UpdateSky() {
  if (!m_bSkyChange || m_Detail == 2 || m_pSkyClip == nullptr) return;
  DrawClip(m_pSkyClip, kNextFrame, m_pSkyTexture, m_pSkyBitmap, m_pDevice);
  DrawClip(m_pMountainClip, kNextFrame, m_pMountainTexture, m_pMountainBitmap, m_pDevice);
  uint32_t frame = m_pSkyClip->m_CurrentFrame;
  if (frame == 0 || frame == m_pSkyClip->m_FrameCount / 2) m_bSkyChange = 0;
}

void rkGameManager::FreeSky() {
  ReleaseOwned(m_pSkyClip);
  ReleaseOwned(m_pMountainClip);
  ReleaseOwned(m_pSkyBitmap);
  ReleaseOwned(m_pMountainBitmap);
}
