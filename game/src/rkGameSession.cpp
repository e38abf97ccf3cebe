// World loading, sessions, the frame and the sound channels: the entry points WinMain and the
// window procedure call. For now they do the least that makes a session run: the world is the
// scene manager, the sound mixer and the device, and a frame clears the device and shows it.
// LATER WORK fills these in: the world models, cars, grounds and screens; the sessions' shared
// state file and actors; the frame's zones, actors, race, sounds and drawing; the sound
// channels; the Free operations of the world's parts.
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

// LATER WORK: first-session set-up (actors and scripts), then each session the car and
// progress from the shared state file.
int32_t rkGameManager::StartSession(int32_t /*first*/) { return 1; }

int32_t rkGameManager::Tick() {
  if (m_SceneManager == nullptr) return 0;
  if (m_pDevice == nullptr) return 1;
  // LATER WORK: the cockpit's quit question ends the session. Until then Escape does.
  if (GetAsyncKeyState(VK_ESCAPE) & 1) return 0;
  m_pDevice->Clear(1, 1);
  Present();
  return 1;
}

// LATER WORK: the statistics overlay of [General] Debug.
void rkGameManager::Present() {
  if (m_pDevice != nullptr) m_pDevice->BackToFront(0, 0, 0);
}

// LATER WORK: the sound channels.
void rkGameManager::StopAmbient() {}
void rkGameManager::StopRadio() {}
void rkGameManager::Horn() {}

// LATER WORK: the parts of the world the game object frees at exit, and the textures the
// display repair refreshes.
void rkGameManager::FreeComputerFace() {}
void rkGameManager::FreeViewZones() {}
void rkGameManager::FreeCockpit() {}
void rkGameManager::FreePanel() {}
void rkGameManager::FreeWheel() {}
void rkGameManager::FreeSky() {}
void rkGameManager::FreeTriggers() {}
void rkGameManager::FreeTriggerMap() {}
void rkGameManager::LoadPermanentTextures() {}
void rkGameManager::RefreshViewZone(int32_t /*force*/) {}
void rkGameManager::RestoreCarTextures() {}
