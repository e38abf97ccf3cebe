// The frame: for now a frame clears the device and shows it; Escape ends the session.
#include "rkGameManager.h"

int32_t rkGameManager::Tick() {
  if (m_SceneManager == nullptr) return 0;
  if (m_pDevice == nullptr) return 1;
  if (GetAsyncKeyState(VK_ESCAPE) & 1) return 0;
  m_pDevice->Clear(1, 1);
  Present();
  return 1;
}

void rkGameManager::Present() {
  if (m_pDevice != nullptr) m_pDevice->BackToFront(0, 0, 0);
}
