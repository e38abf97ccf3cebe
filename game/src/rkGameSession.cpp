// Sessions and the shared state file: each session starts from [DEV] of "VELMOR.PHO" (first
// session: the actors are built; every session: the car is placed and the session's state reset)
// and a session the player ends writes its results into [Dozurive]. Also the car's colour and
// the on-board computer's idle comments during a race.
#include <cmath>
#include <cstdio>
#include <string>

#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "QuonImageSearch.h"
#include "rkImportExport.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkZone2D.h"

namespace {

const float kPi = 3.14159265f;

// One row of the colour table: cockpit panel picture, body colour, race-display picture.
struct CarColour {
  const char *m_Panel;
  int32_t m_Red, m_Green, m_Blue, m_Alpha;
  const char *m_RacePicture;
};

const CarColour kCarColours[4] = {
    {"cokjaun1.bmp", 239, 155, 0, 255, "Map\\ClassJon.bmp"},
    {"cokroug1.bmp", 255, 30, 0, 255, "Map\\ClassRou.bmp"},
    {"cokvert1.bmp", 40, 255, 64, 255, "Map\\ClassVer.bmp"},
    {"cokbleu1.bmp", 0, 160, 255, 255, "Map\\ClassBle.bmp"},
};

// Unsigned range rule of the shared file: 0, negative or above max gives fallback.
int32_t InRangeOr(int32_t value, uint32_t max, int32_t fallback) {
  return (uint32_t)value == 0 || (uint32_t)value > max ? fallback : value;
}

}  // namespace

int32_t rkGameManager::StartSession(int32_t first) {
  FlushKeyStates();
  const char *file = m_StateFile.c_str();
  int32_t place = (int32_t)GetPrivateProfileIntA("DEV", "Lieu", 0, file);
  m_Place = 0;
  for (int32_t row = 0; row < RKGAME_PLACES; ++row) {
    if (m_EntryPoints[row].m_Place == place) {
      m_Place = row;
      break;
    }
  }
  m_FirstTime = m_FirstTimeMap = (int32_t)GetPrivateProfileIntA("DEV", "FirstTime", 0, file);
  m_Fuel = (int32_t)GetPrivateProfileIntA("DEV", "Essence", 10000, file);
  if (m_Fuel == 0) m_Fuel = 100;
  m_bFuelWarned = 0;
  m_FuelTickTime = timeGetTime();
  m_FuelOwed = 0.0f;
  m_CarState = (int32_t)GetPrivateProfileIntA("DEV", "EtatVoiture", 100, file);
  m_HornNumber = InRangeOr((int32_t)GetPrivateProfileIntA("DEV", "Klaxon", 1, file), 10, 1);
  if (m_pSoundMixer != nullptr) {
    char horn[64];
    snprintf(horn, sizeof horn, "Sounds\\Klaxon%02ld.S8B", (long)m_HornNumber);
    m_pSoundMixer->Stop(m_HornID);
    m_pSoundMixer->LoadSound(m_HornID, horn, 1);
    m_pSoundMixer->SetVolume(m_HornID, m_Volumes[2]);
  }
  m_CarColour = InRangeOr((int32_t)GetPrivateProfileIntA("DEV", "CouleurVoiture", 4, file), 4, 4);
  // Taken as it is, and written back so; what has a row for each level reads RaceLevel.
  m_Level = (int32_t)GetPrivateProfileIntA("DEV", "Niveau", 1, file);

  if (first) {
    CreateActors();
    m_bWorldChanged = 1;
    return 1;
  }

  if (m_Place != 0) {
    const rkEntryPoint &entry = m_EntryPoints[m_Place];
    m_CarPosition[0] = m_PrevCarPosition[0] = entry.m_X;
    m_CarPosition[1] = m_PrevCarPosition[1] = entry.m_Y;
    m_CarPosition[2] = m_PrevCarPosition[2] = entry.m_Z;
    m_Heading = entry.m_Heading * 180.0f / kPi;
    if (m_bGhostForced) {
      m_bGhostWorld = 1;
      TuneGhostStation();
      m_bSkyChange = 1;
      PlayAmbient(1);
      m_DayNightStep = -1;
    } else {
      PlayAmbient(0);
      m_bGhostWorld = 0;
      m_bSkyChange = 0;
    }
    m_bRacing = 0;
  }

  rkActor *car = m_PlayerActor;
  if (car != nullptr) {
    car->SetLastPosition(m_PrevCarPosition[0], m_PrevCarPosition[1], m_PrevCarPosition[2]);
    if (car->m_Moveable != nullptr) {
      car->m_Moveable->SetPosition(m_CarPosition[0], m_CarPosition[1], m_CarPosition[2], nullptr);
      QnVector axis{0.0f, 1.0f, 0.0f};
      car->m_Moveable->SetRotation(&axis, m_Heading * kPi / 180.0f);
    }
    car->m_Speed = 0;
  }

  // The circuit may have put its own function on the quit zones.
  if (m_pQuitFunc != nullptr) SetQuitZonesFunc(m_pQuitFunc);
  m_TriggerValue = 0;
  ResetManagerInput(m_pCockpitManager);
  ResetManagerInput(m_pOutsideManager);

  m_QuitVoluntary = 0;
  m_DrivingTime = 0;
  m_DrivingStamp = timeGetTime();
  m_Distance = 0;
  m_bBraking = 0;
  m_bRaceIntro = 1;
  m_PunctureDistance = NextPunctureDistance();
  // A session may have ended inside the petrol station's row: consumption starts running.
  m_bFuelPaused[0] = m_bFuelPaused[1] = 0;

  CreateLights(0);
  CreateSky(0);
  StopEventVideo();

  // Road-sign and roundabout state of the trigger table.
  ResetSignPairs();

  if (m_hWnd != nullptr)
    SendMessageA(m_hWnd, WM_MOUSEMOVE, 0,
                 (LPARAM)((((uint32_t)m_Height / 2) << 16) | (((uint32_t)m_Width / 2) & 0xFFFF)));
  m_bWorldChanged = 1;
  return 1;
}

int32_t rkGameManager::EndSession() {
  if (!m_Windowed && m_pDevice != nullptr) {
    for (int i = 0; i < 2; ++i) {
      m_pDevice->ClearBackBuffer();
      Present();
    }
  }
  return WriteResults();
}

int32_t rkGameManager::WriteResults() {
  const char *file = m_StateFile.c_str();
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  m_DrivingTime += timeGetTime() - m_DrivingStamp;
  // The keys in their order, written as one replacement of the whole file: a process killed at
  // any moment leaves this session's results or the last one's, never some of each.
  char time[32], place[32], fuel[32], quit[32], level[32], distance[32];
  if (m_Fuel == 0) m_Fuel = 100;
  snprintf(time, sizeof time, "%lu", (unsigned long)m_DrivingTime);
  const char *state = m_CarState < 100 || m_DrivingTime > 300000 ? "50" : "100";
  int32_t row = m_Place >= 0 && m_Place < RKGAME_PLACES ? m_Place : 0;
  snprintf(place, sizeof place, "%ld", (long)m_EntryPoints[row].m_Place);
  snprintf(fuel, sizeof fuel, "%ld", (long)m_Fuel);
  snprintf(quit, sizeof quit, "%ld", (long)m_QuitVoluntary);
  snprintf(level, sizeof level, "%ld", (long)m_Level);
  snprintf(distance, sizeof distance, "%10.2f", (double)m_Distance);
  const PLATFORM_PROFILE_WRITE results[] = {
      {"Dozurive", "Temps", time},
      {"Dozurive", "EtatVoiture", state},
      {"Dozurive", "Lieu", place},
      {"Dozurive", "Essence", fuel},
      {"Dozurive", "QuitteVolontaire", quit},
      {"Dozurive", "Niveau", level},
      {"Dozurive", "Distance", distance},
  };
  const int count = (int)(sizeof results / sizeof results[0]);
  m_ResultsText = "[Dozurive]\n";
  for (const PLATFORM_PROFILE_WRITE &key : results)
    m_ResultsText += std::string(key.key) + "=" + key.value + "\n";
  // A refused write leaves the file as it was: the session's results are then not saved.
  const BOOL written = PlatformWritePrivateProfileStrings(results, count, file);
  const BOOL flushed = WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  return written && flushed ? 1 : 0;
}

void rkGameManager::SetCarColour() {
  const CarColour &colour = kCarColours[m_CarColour >= 1 && m_CarColour <= 3 ? m_CarColour - 1 : 3];
  QnMaterial *body = nullptr;
  if (m_SceneManager != nullptr)
    body = static_cast<QnMaterial *>(
        m_SceneManager->GetMaterialArray()->FindByName("x3ds_mat_bcarros"));
  LoadPanelPicture(colour.m_Panel, 0, 0);
  if (body != nullptr) body->SetDiffuse(colour.m_Red, colour.m_Green, colour.m_Blue, colour.m_Alpha);

  rkImportExport *images = GetImportExport();
  rkBitmap *picture = nullptr;
  if (images == nullptr || images->LoadImage(colour.m_RacePicture, &picture, 1) != 0 ||
      picture == nullptr)
    return;
  picture->MoveTo(m_SpriteBitmaps[23], 0, 0, (int32_t)picture->sizeX - 1, (int32_t)picture->sizeY - 1,
                  0, 0);
  delete picture;
}

void rkGameManager::RestartIdleVoiceTimer() {
  m_IdleVoiceStart = timeGetTime();
  m_IdleVoiceDelay = 3000 + (uint32_t)(PlatformRand() % 7000);
}

void rkGameManager::UpdateIdleVoices() {
  if (m_pSoundMixer == nullptr || m_pSynchro == nullptr || !m_bRacing) return;
  float speed = m_PlayerActor != nullptr ? m_PlayerActor->m_Speed : 0.0f;
  if (m_pSoundMixer->GetState(m_pSynchro->m_SoundID) == 1 || speed == 0) {
    m_IdleVoiceStart = timeGetTime();
    return;
  }
  if (timeGetTime() - m_IdleVoiceStart < m_IdleVoiceDelay) return;
  if (m_pRaceMan != nullptr && m_pRaceMan->m_PlayerReversed) {
    m_pSynchro->InitSynchro("Synchro\\KORRP03.S8B", 0, 0, "Synchro\\KORRP03.TAC");
  } else {
    char stem[64], sound[80], mouth[80];
    snprintf(stem, sizeof stem, "Synchro\\KORNX%02ld", (long)(10 + PlatformRand() % 8));
    snprintf(sound, sizeof sound, "%s.S8B", stem);
    snprintf(mouth, sizeof mouth, "%s.TAC", stem);
    m_pSynchro->InitSynchro(sound, 0, 0, mouth);
  }
  m_pSynchro->StartSynchro();
  RestartIdleVoiceTimer();
}
