// The podium after a race: the computer comments the finish while the cars roll on, then the
// four racers' portraits fill the staircase from the last place to the winner while the
// character announces each place and name; a winning player gets two congratulations and a
// dance. The child may hear a racer again by clicking its portrait, ask for help, and leave by
// the door, after which a question asks whether to race again.
#include <cstdio>
#include <string>

#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkCursor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "rkSynchroManager.h"
#include "rkVmd.h"

namespace {

const float kPi = 3.14159265f;
const int32_t kCursorWait = 3;
const int32_t kCircuitRow = 8;  // the circuit's row of the place table
const uint32_t kDanceStepMs = 76;

// Top left of the portrait of places 1 to 4 in the podium picture.
const int32_t kPortraitAt[4][2] = {{13, 9}, {150, 54}, {288, 118}, {427, 176}};
// The opponents' portrait stems (racers 1 to 3); G, N or P by the place follows.
const char *const kPortraitStems[3] = {"Map\\PodPlo", "Map\\PodMon", "Map\\PodFan"};
// Name lines of racers 0 to 3: at the first place, at the others.
const char *const kWinnerNames[4] = {"Sounds\\KTRNY23.S8B", "Sounds\\KTRNY20.S8B",
                                     "Sounds\\KTRNY21.S8B", "Sounds\\KTRNY22.S8B"};
const char *const kPlacedNames[4] = {"Sounds\\KTRNX23.S8B", "Sounds\\KTRNX20.S8B",
                                     "Sounds\\KTRNX21.S8B", "Sounds\\KTRNX22.S8B"};

// The racer at a place (1 to 4) of a ranking; -1 when there is none.
int32_t RacerAt(const int32_t *ranking, int32_t place) {
  if (ranking == nullptr || place < 1 || place > 4) return -1;
  int32_t racer = ranking[place - 1];
  return racer >= 0 && racer <= 3 ? racer : -1;
}

void PostToKernel(rkGameManager *game, int32_t type) {
  rkStimulus *stimulus = new rkStimulus(type, 0, 0);
  stimulus->Hold();
  game->PostToKernelActors(stimulus);
  stimulus->Release();
}

// What a podium picture shows under the cursor.
void DrawPodiumPictures(rkGameManager *game, QnSprite *podium, QnSprite *bar, QnSprite *dance,
                        QnSprite *question) {
  game->DrawSprite(podium, 0, 0);
  if (dance != nullptr) {
    int32_t w = (int32_t)((float)dance->GetWidth() * game->m_ScaleX);
    int32_t h = (int32_t)((float)dance->GetHeight() * game->m_ScaleY);
    dance->Draw(game->m_pDevice, (game->m_Width - w) / 2,
                ((int32_t)(400.0f * game->m_ScaleY) - h) / 2, w, h);
  }
  if (question != nullptr) game->DrawYesNoPictures();
  game->DrawSprite(bar, 0, 400);
  game->DrawSprite(game->m_Sprites[4], 90, 400);
  game->DrawSprite(game->m_Sprites[4], 270, 400);
  game->DrawSprite(game->m_Sprites[2], 450, 400);
  game->DrawSprite(game->m_Sprites[3], 540, 400);
}

}  // namespace

int32_t rkVoiceIdleFunc::Execute(rkZone2D *, void *) {
  g_pGame->Say(m_Line);
  return 0;
}

int32_t rkVoiceIdleFunc::IsDone() { return g_pGame->VoicePlaying(); }

int32_t rkPodiumHelpFunc::Execute(rkZone2D *, void *) {
  g_pGame->WaitForButtonsUp();
  g_pGame->Say("Sounds\\KTRNX80.S8B");
  return 0;
}

int32_t rkPodiumRacerFunc::Execute(rkZone2D *zone, void *) {
  rkGameManager *game = g_pGame;
  if (zone == nullptr || game->m_pSoundMixer == nullptr) return 0;
  game->WaitForButtonsUp();
  const intptr_t *w = zone->m_UserWords;
  game->PresentRacer((int32_t)w[RKPODIUM_PLACE], 0, (QnSprite *)w[RKPODIUM_SPRITE],
                     (rkBitmap *)w[RKPODIUM_BITMAP], (QnSprite *)w[RKPODIUM_BAR],
                     (rkZone2DManager *)w[RKPODIUM_MANAGER], (const int32_t *)w[RKPODIUM_RANKING]);
  return 0;
}

void rkGameManager::DrawPodiumFrame(rkZone2DManager *manager, QnSprite *podium,
                                    rkBitmap *podiumBitmap, QnSprite *bar, QnSprite *dance,
                                    QnSprite *question, int32_t wait) {
  (void)podiumBitmap;
  if (m_pDevice == nullptr) return;
  m_pDevice->Clear(1, 1);
  DrawPodiumPictures(this, podium, bar, dance, question);
  DrawCursorPicture(wait ? m_Cursors[kCursorWait] : ManagerCursor(manager), m_MouseX, m_MouseY);
  Present();
}

void rkGameManager::DrawPodiumPortrait(int32_t place, QnSprite *podium, rkBitmap *podiumBitmap,
                                       const int32_t *ranking) {
  if (podium == nullptr || podiumBitmap == nullptr || m_pDevice == nullptr) return;
  int32_t racer = RacerAt(ranking, place);
  if (racer < 0) return;
  uint8_t *pixels = (uint8_t *)podium->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return;
  podiumBitmap->SetData(pixels);
  rkBitmap *portrait = nullptr;
  if (racer == 0) {
    portrait = rkGameManager::LoadScreenPicture("Map\\PodFoto.bmp");
    rkBitmap *photo = rkGameManager::LoadScreenPicture(m_PlayerPictureFile.c_str());
    if (portrait != nullptr && photo != nullptr)
      photo->MoveTransTo(portrait, 0, 0, photo->sizeX - 1, photo->sizeY - 1, 11, 10);
    if (photo != nullptr) photo->Release();
  } else {
    const char size = place == 1 ? 'G' : place == 4 ? 'P' : 'N';
    std::string file = std::string(kPortraitStems[racer - 1]) + size + ".Bmp";
    portrait = rkGameManager::LoadScreenPicture(file.c_str());
  }
  if (portrait != nullptr) {
    const int32_t *at = kPortraitAt[place - 1];
    portrait->MoveTransTo(podiumBitmap, 0, 0, portrait->sizeX - 1, portrait->sizeY - 1, at[0],
                          at[1]);
    portrait->Release();
  }
  podium->ReleaseSurfacePtr(m_pDevice, 0);
}

void rkGameManager::WaitForButtonsUpOnPodium(rkZone2DManager *manager, QnSprite *podium,
                                             rkBitmap *podiumBitmap, QnSprite *bar) {
  while (m_MouseButtons != 0 && ScreenMayGoOn()) {
    PumpMessages(0);
    DrawPodiumFrame(manager, podium, podiumBitmap, bar, nullptr, nullptr, 1);
  }
}

void rkGameManager::PresentRacer(int32_t place, int32_t portrait, QnSprite *podium,
                                 rkBitmap *podiumBitmap, QnSprite *bar,
                                 rkZone2DManager *manager, const int32_t *ranking) {
  if (place < 1 || place > 4) return;
  // While the line plays, podium frames; true when a click cut the wait.
  auto waitLine = [&]() {
    while (VoicePlaying() && ScreenMayGoOn()) {
      PumpMessages(0);
      if (m_MouseButtons != 0) return true;
      DrawPodiumFrame(manager, podium, podiumBitmap, bar, nullptr, nullptr, 1);
    }
    return false;
  };
  char line[64];
  snprintf(line, sizeof line, "Sounds\\KTRNX7%01ld.S8B", (long)(place - 1));
  Say(line);
  bool clicked = waitLine();
  if (portrait) DrawPodiumPortrait(place, podium, podiumBitmap, ranking);
  // The click that cut the line is over before anything goes on: it skips this name only.
  WaitForButtonsUpOnPodium(manager, podium, podiumBitmap, bar);
  if (clicked) return;
  int32_t racer = RacerAt(ranking, place);
  if (racer < 0) return;
  Say(place == 1 ? kWinnerNames[racer] : kPlacedNames[racer]);
  waitLine();
  WaitForButtonsUpOnPodium(manager, podium, podiumBitmap, bar);
}

void rkGameManager::ShowPodium() {
  if (m_pDevice == nullptr) return;
  // The computer comments the finish while the cars roll on.
  if (m_pSoundMixer != nullptr && m_pSynchro != nullptr) {
    m_pSynchro->InitSynchro("Synchro\\KORNX25.S8B", 0, 0, "Synchro\\KORNX25.TAC");
    m_pSynchro->StartSynchro();
    while (m_pSynchro->m_SoundID != 0 &&
           m_pSoundMixer->GetState(m_pSynchro->m_SoundID) == RKSOUND_PLAYING && ScreenMayGoOn()) {
      PumpMessages(0);
      if (m_MouseButtons != 0) {
        m_pSynchro->StopSynchro();
        break;
      }
      Step();
      m_pDevice->Clear(1, 1);
      if (m_SceneManager != nullptr) m_pDevice->DrawSceneHierarchies(m_SceneManager);
      DrawRaceDisplay(0);
      DrawCursor(kCursorWait, m_MouseX & ~1, m_MouseY);
      Present();
    }
  }
  StopRadio();
  for (rkActor *car : m_CarActors)
    if (car != nullptr) car->m_Speed = 0.0f;
  UpdateEnginePitch();
  m_bBraking = 0;

  rkBitmap *podiumBitmap = nullptr, *noBitmap = nullptr;
  QnSprite *podium = MakeScreenSprite("Le Podium", "Map\\PodFond.bmp", 0, &podiumBitmap);
  QnSprite *bar = MakeScreenSprite("Barre d'icone", "Map\\Barico.bmp", 0, nullptr);
  int32_t ranking[4];
  for (int32_t place = 1; place <= 4; ++place)
    ranking[place - 1] = m_pRaceMan != nullptr ? m_pRaceMan->GetRankedRacer((uint32_t)place) : -1;
  rkZone2DManager *manager = CreateScreenManager("Manager Barico");
  if (manager == nullptr) {
    DeleteScreenSprite(podium, podiumBitmap);
    DeleteScreenSprite(bar, noBitmap);
    return;
  }
  manager->m_TimeOuts->AddRear(new rkPodiumIdleFunc());
  rkIconRewindFunc *rewind = new rkIconRewindFunc();
  rkIconAnimateFunc *animate = new rkIconAnimateFunc();
  rkPodiumHelpFunc *help = new rkPodiumHelpFunc();
  rkPodiumRacerFunc *racerFunc = new rkPodiumRacerFunc();
  AddIconZone(manager, {"Barico Aide", 450, 400, 549, 480, 0, 0, 4, 2}, rewind, animate, help);
  AddIconZone(manager, {"Barico Quitter", 540, 400, 640, 480, 0, 1, 5, 3}, rewind, animate,
              nullptr);
  const rkIconZoneDesc portraits[4] = {
      {"ZoneConcurrent 1", 14, 9, 214, 189, 0, 0, -1, 0},
      {"ZoneConcurrent 2", 150, 54, 350, 234, 0, 0, -1, 0},
      {"ZoneConcurrent 3", 288, 118, 488, 298, 0, 0, -1, 0},
      {"ZoneConcurrent 4", 428, 175, 628, 355, 0, 0, -1, 0},
  };
  for (int32_t i = 0; i < 4; ++i) {
    rkZone2D *zone = AddIconZone(manager, portraits[i], nullptr, nullptr, racerFunc);
    zone->m_UserWords[RKPODIUM_PLACE] = i + 1;
    zone->m_UserWords[RKPODIUM_SPRITE] = (intptr_t)podium;
    zone->m_UserWords[RKPODIUM_BITMAP] = (intptr_t)podiumBitmap;
    zone->m_UserWords[RKPODIUM_BAR] = (intptr_t)bar;
    zone->m_UserWords[RKPODIUM_MANAGER] = (intptr_t)manager;
    zone->m_UserWords[RKPODIUM_RANKING] = (intptr_t)ranking;
  }

  // The first picture, without a cursor.
  m_pDevice->Clear(1, 1);
  DrawPodiumPictures(this, podium, bar, nullptr, nullptr);
  Present();

  if (m_pSoundMixer != nullptr) {
    for (int32_t place = 4; place >= 1; --place)
      PresentRacer(place, 1, podium, podiumBitmap, bar, manager, ranking);
  }
  if (m_pSoundMixer != nullptr && RacerAt(ranking, 1) == 0) {
    // The winner's congratulations; a click ends a wait, the next line cuts the one playing.
    auto congratulate = [&](long number) {
      char line[64];
      snprintf(line, sizeof line, "Sounds\\KTRNX6%01ld.S8B", number);
      Say(line);
      while (VoicePlaying() && m_MouseButtons == 0 && ScreenMayGoOn()) {
        PumpMessages(0);
        if (m_MouseButtons != 0) break;
        DrawPodiumFrame(manager, podium, podiumBitmap, bar, nullptr, nullptr, 1);
      }
      WaitForButtonsUpOnPodium(manager, podium, podiumBitmap, bar);
    };
    congratulate((long)(PlatformRand() % 3));
    congratulate(5L + (long)(PlatformRand() % 2));
    // The dance, until its music and clip are over or a click.
    rkBitmap *danceBitmap = nullptr;
    QnSprite *dance = MakeScreenSprite("La Dance", "Map\\Danse15.bmp", 1, &danceBitmap);
    rkVmd *clip = new rkVmd("Vmd\\Danse15.vmd", rkVmd::InMemory);
    clip->Hold();
    bool opened = clip->m_State == rkVmd::Opened;
    StepClipIntoSprite(clip, dance, danceBitmap, 1);
    Say("Sounds\\Danse15.S8B");
    uint32_t last = timeGetTime();
    for (;;) {
      PumpMessages(0);
      bool clipRuns = opened && clip->m_State != rkVmd::Ended;  // a clip that failed has ended
      if ((!VoicePlaying() && !clipRuns) || m_MouseButtons != 0 || !ScreenMayGoOn()) break;
      if (clipRuns && timeGetTime() - last > kDanceStepMs) {
        last = timeGetTime();
        StepClipIntoSprite(clip, dance, danceBitmap, 0);
      }
      DrawPodiumFrame(manager, podium, podiumBitmap, bar, dance, nullptr, 1);
    }
    clip->Release();
    DeleteScreenSprite(dance, danceBitmap);
  }
  Say(nullptr);
  manager->ResetTimeOuts();

  // Free phase: portraits, help, the door.
  auto pictures = [this, podium, bar]() { DrawPodiumPictures(this, podium, bar, nullptr, nullptr); };
  int32_t left = RunScreenLoop(manager, nullptr, pictures);

  // Race again? Only an answer acts: a podium ended by the closed window leaves the race as
  // it is.
  int32_t answer = -1;
  rkZone2DManager *question = left ? CreateScreenManager("OuiNonManager") : nullptr;
  if (question != nullptr) {
    rkIconRewindFunc *questionRewind = new rkIconRewindFunc();
    rkIconAnimateFunc *questionAnimate = new rkIconAnimateFunc();
    AddIconZone(question, {"Oui", 202, 215, 288, 299, 0, 1, 17, RKSPRITE_YESNO}, questionRewind,
                questionAnimate, nullptr);
    AddIconZone(question, {"Non", 336, 215, 418, 301, 1, 1, 18, RKSPRITE_YESNO}, questionRewind,
                questionAnimate, nullptr);
    Say("Sounds\\KTRNX81.S8B");
    QnSprite *board = m_Sprites[RKSPRITE_YESNO];
    if (RunScreenLoop(question, nullptr, [this, podium, bar, board]() {
          DrawPodiumPictures(this, podium, bar, nullptr, board);
        }))
      answer = question->m_Result;
  }
  if (answer == 0) {
    if (m_pRaceMan != nullptr) m_pRaceMan->Start(2 * RaceLevel());
    PostToKernel(this, STIM_CIRCUIT);
  } else if (answer == 1) {
    // Back to the open world at the circuit's gate.
    m_GameMode = 0;
    m_bRacing = 0;
    if (m_pRaceMan != nullptr) m_pRaceMan->Reset();
    PostToKernel(this, STIM_OPENWORLD);
    m_KeyCommandState = 0;
    m_ZoneForced = 0;
    m_ForcedZone = 0;
    PlaceCarAtEntry(kCircuitRow, 1);
    SetQuitZonesFunc(m_pQuitFunc);
    m_Fov = kPi / 3.0f;
    m_pDevice->SetFov(m_Fov);
    if (m_CameraActor != nullptr) m_CameraActor->SetViewMode(0);
    m_Place = kCircuitRow;
    if (m_pQuitZone != nullptr) m_pQuitZone->m_Result = 0;
    if (m_pOutsideQuitZone != nullptr) m_pOutsideQuitZone->m_Result = 0;
    RunEnterFunc(m_pCamOutZone);
    if (m_pCockpitManager != nullptr) m_pCockpitManager->ResetTimeOuts();
    PlayAmbient(0);
  }

  DeleteScreenSprite(podium, podiumBitmap);
  DeleteScreenSprite(bar, noBitmap);
  delete manager;
  delete question;
  WaitForButtonsUp();
  Say(nullptr);
  FlushKeyStates();
}
