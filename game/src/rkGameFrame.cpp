// The frame: one call of Tick is one frame of a session, in a fixed order (zone managers, quit
// tests, the actor step, the car, sounds, triggers, a change of world, the per-frame updates,
// drawing). Render draws and presents the 3D view with its overlays; Present flips, with the
// statistics overlay of [General] Debug. The set-up and per-frame update of every other part of
// the game is called from its step of Tick (see the step comments there).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkCameraActor.h"
#include "rkGameManager.h"
#include "rkSoundMixer.h"
#include "rkZone2D.h"

namespace {

// Reads and clears a manager's flag that a zone finished it; 0 without a manager.
int32_t TakeDone(rkZone2DManager *manager) {
  if (manager == nullptr) return 0;
  int32_t done = manager->m_Done;
  manager->m_Done = 0;
  return done;
}

// The cockpit manager's flag, else the outside manager's: whether one of them was set.
int32_t TakeQuitFlags(rkZone2DManager *cockpit, rkZone2DManager *outside) {
  return TakeDone(cockpit) != 0 || TakeDone(outside) != 0;
}

int32_t ResultIs(rkZone2DManager *manager, int32_t result) {
  return manager != nullptr && manager->m_Result == result;
}

}  // namespace

void FlushKeyStates() {
  for (int key = 'A'; key <= 'Z'; ++key) GetAsyncKeyState(key);
  for (int key = VK_F1; key <= VK_F12; ++key) GetAsyncKeyState(key);
  for (int key : {VK_SPACE, VK_RETURN, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}) GetAsyncKeyState(key);
}

int32_t rkGameManager::IsCameraInside() {
  return m_CameraActor == nullptr || m_CameraActor->m_ViewMode == 0;
}

int32_t rkGameManager::Tick() {
  // 1. Nothing runs without a scene; nothing is drawn without a device.
  if (m_SceneManager == nullptr) return 0;
  if (m_pDevice == nullptr) return 1;

  // 2. The view: between the cockpit panels from the inside, the whole screen from outside.
  int32_t inside = IsCameraInside();
  if (inside)
    m_pDevice->SetViewRect((int)(0.0f), (int)(50 * m_ScaleY), (int)(640 * m_ScaleX),
                           (int)(300 * m_ScaleY));
  else
    m_pDevice->SetViewRect(0, 0, m_Width, m_Height);
  rkZone2DManager *active = inside ? m_pCockpitManager : m_pOutsideManager;

  // 3. The active 2D manager sees the mouse; its zone functions run from here.
  if (m_KeyCommandState != 1 && active != nullptr)
    active->Update(m_MouseX & ~1, m_MouseY, m_MouseButtons, 0, nullptr);

  // 4. First quit test.
  if (TakeQuitFlags(m_pCockpitManager, m_pOutsideManager) &&
      (ResultIs(m_pCockpitManager, 1) || ResultIs(m_pOutsideManager, 1))) {
    m_QuitVoluntary = 1;
    EndSessionWithResults();
    return 0;
  }

  // 5. The actors and collisions, then the camera.
  Step();

  // 6. The race: start sequence, wrong-way line, end and podium.
  UpdateRace();

  // 7. The car's position.
  rkActor *car = m_PlayerActor;
  for (int i = 0; i < 3; ++i) m_PrevCarPosition[i] = m_CarPosition[i];
  if (car != nullptr) car->GetPosition(m_CarPosition[0], m_CarPosition[1], m_CarPosition[2]);
  float speed = car != nullptr ? car->m_Speed : 0.0f;

  // 8. The brake sound, started once while the down arrow is held on a moving car.
  if (m_pSoundMixer != nullptr) {
    if (GetAsyncKeyState(VK_DOWN) != 0 && speed != 0) {
      if (!m_bBraking) m_pSoundMixer->Play(m_BrakeID, 1);
      m_bBraking = 1;
    } else {
      m_bBraking = 0;
      m_pSoundMixer->Stop(m_BrakeID);
    }
  }

  // 9. The idle talk waits for the car to stand still.
  if (speed != 0 && m_pCockpitManager != nullptr) m_pCockpitManager->ResetTimeOuts();

  // 10. The heading, in degrees from north.
  if (car != nullptr && car->m_Moveable != nullptr) {
    QnVector d, up, right;
    car->m_Moveable->GetOrientation(d, up, right);
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length != 0) d.z /= length, d.x /= length;
    float degrees = std::acos(std::fmax(-1.0f, std::fmin(1.0f, d.z))) * 180.0f / 3.14159265f;
    m_Heading = d.x < 0 ? degrees : 360.0f - degrees;
  }

  // 11. Finished sounds are dropped.
  if (m_pSoundMixer != nullptr) m_pSoundMixer->Update();

  // 12. Distance, puncture and petrol; the view zones under the car.
  UpdatePuncture();
  UpdateViewZones();

  // 13. The headlight, ahead of the car (further in the ghost world).
  if (m_pHeadlights != nullptr && car != nullptr && car->m_Moveable != nullptr) {
    float z = m_bGhostWorld ? m_pHeadlights->GetRange() + 0.5f : 0.5f;
    m_pHeadlights->SetPosition(0, 2.0f, z, car->m_Moveable);
  }

  // 14. The triggers under the car, outside the driving time.
  uint32_t now = timeGetTime();
  m_DrivingTime += now - m_DrivingStamp;
  UpdateTriggers();
  m_DrivingStamp = timeGetTime();

  // 15. Second quit test: another module accepted ends the session; other results are kept
  //     for step 19.
  if (TakeQuitFlags(m_pCockpitManager, m_pOutsideManager)) {
    if (ResultIs(m_pCockpitManager, 2)) {
      EndSessionWithResults();
      StopEngineSound();
      return 0;
    }
    if (m_pCockpitManager != nullptr) m_pCockpitManager->m_Done = 1;
    if (m_pOutsideManager != nullptr) m_pOutsideManager->m_Done = 1;
  }

  // 16. A change of world: the cockpit view, the car's colour, the engine, the effects timer,
  //     the radio, the camera icon, the idle talk, the ghost world's or the open world's
  //     ambience.
  if (m_bWorldChanged) {
    if (m_CameraActor != nullptr) m_CameraActor->SetViewMode(0);
    SetCarColour();
    StartEngineSound();
    m_EffectArmed = 0;
    m_EffectStart = timeGetTime();
    if (m_pSoundMixer != nullptr) m_pSoundMixer->Stop(m_EffectsID);
    ResumeRadio();
    rkZone2D *cameraZone = IsCameraInside() ? m_pCamOutZone : m_pCamInZone;
    if (cameraZone != nullptr && cameraZone->m_EnterFunc != nullptr)
      cameraZone->m_EnterFunc->Execute(cameraZone, nullptr);
    if (m_pCockpitManager != nullptr) m_pCockpitManager->ResetTimeOuts();
    if (m_bGhostWorld) {
      TuneGhostStation();
      PlayAmbient(1);
      m_bGhostWorld = 1;
      TuneGhostStation();
      m_bSkyChange = 1;
      m_DayNightStep = -1;
    } else {
      PlayAmbient(0);
      TuneChosenStation();
    }
  }

  // 17. Day and night, storm, sky, random effects, engine pitch, idle voices; the picture.
  UpdateDayNight();
  UpdateStorm();
  UpdateSky();
  UpdateRandomEffects();
  UpdateEnginePitch();
  UpdateIdleVoices();
  Render();

  // 18. The new place's line.
  if (m_bWorldChanged) {
    m_bWorldChanged = 0;
    SayRandomLine();
  }

  // 19. Last quit test.
  if (!TakeQuitFlags(m_pCockpitManager, m_pOutsideManager)) return 1;
  if (!ResultIs(m_pCockpitManager, 1) && !ResultIs(m_pOutsideManager, 1)) return 1;
  m_QuitVoluntary = 1;
  EndSessionWithResults();
  return 0;
}

void rkGameManager::EndSessionWithResults() {
  if (!EndSession()) m_bResultsUnsaved = 1;
}

void rkGameManager::Render() {
  m_pDevice->Clear(1, 1);
  if (m_pRoute != nullptr) m_pRoute->Hide();
  if (m_CameraActor == nullptr) ViewFromPlayerCar();
  m_pDevice->DrawSceneHierarchies(m_SceneManager);
  // The cockpit (with its event clip unless racing), the race display, the cursor.
  if (m_bRacing) {
    DrawCockpit(0);
    DrawRaceDisplay(1);
  } else {
    DrawCockpit(1);
  }
  DrawCursor(-1, m_MouseX & ~1, m_MouseY);
  Present();
}

void rkGameManager::ViewFromPlayerCar() {
  QnMoveable *camera = m_SceneManager->GetCamera();
  QnMoveable *car = m_CarModels[0];
  if (camera == nullptr || car == nullptr) return;
  QnVector position, dir, up, right;
  car->GetPosition(position);
  car->GetOrientation(dir, up, right);
  QnVector eye{position.x, position.y + 0.7f, position.z};
  QnVector target{eye.x + dir.x, eye.y + dir.y, eye.z + dir.z};
  camera->SetPosition(&eye);
  camera->LookAt(&target, 0);
}

void rkGameManager::Present() {
  if (m_pDevice == nullptr) return;
  if (!m_Debug) {
    m_pDevice->BackToFront(0, 0, 0);
    if (m_OnPresent) m_OnPresent();
    return;
  }
  uint32_t t = timeGetTime();
  uint32_t dt = t - m_FpsLastFrame;
  m_FpsLastFrame = t;
  m_Fps = (1000.0f / (float)dt + m_Fps) * 0.5f;
  if (t - m_FpsPeriodStart >= 1000) {
    m_FpsPeriodStart = t;
    snprintf(m_FpsText, sizeof m_FpsText, "FPS : %4.2f", (double)m_Fps);
    m_Fps = 0;
  }
  IDirectDrawSurface3 *backBuffer = m_pDevice->GetBackBuffer();
  HDC dc = nullptr;
  if (backBuffer != nullptr && backBuffer->GetDC(&dc) == DD_OK && dc != nullptr) {
    SetTextColor(dc, 0x00FFFF);
    SetBkColor(dc, 0xFF0000);
    char line[256];
    TextOutA(dc, 0, 20, m_FpsText, (int)strlen(m_FpsText));
    long faces = m_SceneManager != nullptr ? (long)m_SceneManager->GetNbRenderedFaces() : 0;
    long vertices = m_SceneManager != nullptr ? (long)m_SceneManager->GetNbRenderedVertices() : 0;
    snprintf(line, sizeof line, "NbFaces : %ld, NbVertices : %ld", faces, vertices);
    TextOutA(dc, 0, 40, line, (int)strlen(line));
    snprintf(line, sizeof line, "CurZone : %ld", (long)m_Zone);
    TextOutA(dc, 0, 60, line, (int)strlen(line));
    if (m_pRaceMan != nullptr && m_pRaceMan->m_State != 0 && m_pRaceMan->m_RaceList != nullptr) {
      // The leader, the player's lap and the player's progress along the lane.
      rkRaceList *racers = m_pRaceMan->m_RaceList;
      float progress = 0.0f;
      if (racers->FindRacer(m_PlayerActor) && racers->CurrentRecord()->m_PathAction != nullptr)
        progress = racers->CurrentRecord()->m_PathAction->m_Progress;
      snprintf(line, sizeof line, "Leader %d - Lap %d/%d - r %5.3f%s",
               (int)m_pRaceMan->GetRankedRacer(1), (int)m_pRaceMan->m_PlayerLaps,
               (int)m_pRaceMan->m_LapsToWin, (double)progress,
               m_pRaceMan->m_PlayerReversed ? " - WW" : "");
      TextOutA(dc, 0, 80, line, (int)strlen(line));
    }
    backBuffer->ReleaseDC(dc);
  }
  m_pDevice->BackToFront(0, 0, 0);
  if (m_OnPresent) m_OnPresent();
}
