// World loading: the scene manager, sound mixer, device and the world's models, grounds and lanes.
// For now the least that makes a session run; the world's files come next.
#include "rkGameManager.h"
#include "rkSoundMixer.h"

int32_t rkGameManager::LoadWorld(const char *marker) {
  if (marker == nullptr) return 0;
  m_SceneManager = QuonCreateSceneManager("Velmor SceneManager Principal");
  if (m_SceneManager == nullptr) return 0;
  if (m_Sound) {
    m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", m_hWnd, -1, 1, nullptr, 0, 1, 0);
    m_pSoundMixer->Hold();
  }
  CreateDevice(m_DriverIndex);
  if (m_pDevice != nullptr) m_pDevice->SetFov(3.14159265f * (1.0f / 3.0f));
  ReadModulesDesc();
  return 1;
}

void rkGameManager::RestoreCarTextures() {}
