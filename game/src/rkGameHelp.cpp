// The help: the cockpit stays on screen with the car stopped, the cursor becomes the help
// cursor and every part of the cockpit a zone that the character explains when clicked; the
// wheel and the horn also play keyboard clips in the event window showing the keys to press.
// During a race three more zones explain the race display. The door closes the help.
#include <cstdio>

#include "rkActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkVmd.h"

namespace {

enum { kCursorWait = 3, kCursorHelp = 4, kCursorHelpActive = 5 };
const int32_t kEventClip = 9;
const uint32_t kClipStepMs = 166;
const uint32_t kSilentClipMs = 5001;  // how long a clip runs without a mixer

enum Kind { kVoice, kRace, kWheel, kHorn, kQuit };
struct HelpZone {
  const char *m_Name;
  int32_t m_X0, m_Y0, m_X1, m_Y1;
  Kind m_Kind;
  int32_t m_Voice;
};
const HelpZone kZones[] = {
    {"Cockpit Aide Carte", 18, 420, 170, 479, kVoice, 3},
    {"Cockpit Aide Radio", 35, 355, 156, 412, kVoice, 9},
    {"Cockpit Aide Klaxon", 280, 390, 360, 460, kHorn, 0},
    {"Cockpit Aide Volant", 215, 340, 425, 479, kWheel, 0},
    {"Cockpit Aide Ordi", 490, 315, 590, 390, kVoice, 10},
    {"Cockpit Aide Essence", 180, 370, 210, 470, kVoice, 11},
    {"Cockpit Aide ChangeVue", 0, 0, 72, 60, kVoice, 20},
    {"Cockpit Aide Aide", 450, 405, 520, 479, kVoice, 1},
    {"Cockpit Aide Quitter", 532, 408, 600, 479, kQuit, 0},
    {"Cockpit Aide Petit Circuit", 490, 11, 632, 134, kRace, 20},
    {"Cockpit Aide Classement", 0, 89, 64, 218, kRace, 21},
    {"Cockpit Aide Tours", 275, 54, 372, 86, kRace, 22},
};

// The keyboard clips of the steering, each with its line.
const char *const kWheelClips[4][2] = {
    {"Vmd\\Clavier2.vmd", "Sounds\\KTRIC05.S8B"},
    {"Vmd\\Clavier3.vmd", "Sounds\\KTRIC06.S8B"},
    {"Vmd\\Clavier5.vmd", "Sounds\\KTRIC07.S8B"},
    {"Vmd\\Clavier4.vmd", "Sounds\\KTRIC08.S8B"},
};

// The still world with the cockpit (the eyes go on moving), and the race display in a race.
void DrawHelpScene(rkGameManager *game, int32_t eventStep) {
  if (game->m_SceneManager != nullptr) game->m_pDevice->DrawSceneHierarchies(game->m_SceneManager);
  if (game->m_pCockpitManager != nullptr) game->m_pCockpitManager->RunIdleFunctions();
  if (game->m_bRacing) {
    game->DrawCockpit(0);
    game->DrawRaceDisplay(0);
  } else {
    game->DrawCockpit(eventStep);
  }
}

}  // namespace

int32_t rkHelpVoiceFunc::Execute(rkZone2D *zone, void *) {
  g_pGame->SayZoneLine(zone, "Sounds\\KTRIC%02ld.S8B");
  return 0;
}

int32_t rkHelpRaceFunc::Execute(rkZone2D *zone, void *) {
  if (g_pGame->m_bRacing) g_pGame->SayZoneLine(zone, "Sounds\\KTRAI%02ld.S8B");
  return 0;
}

void rkGameManager::PlayKeyboardClip(const char *file, const char *line) {
  rkVmd *clip = m_IconClips[kEventClip];
  bool running = clip != nullptr && clip->Open(file, rkVmd::InMemory | rkVmd::Loop) == rkVmd::Opened;
  Say(line);
  uint32_t start = timeGetTime(), stepTime = start;
  while (ScreenMayGoOn()) {
    if (m_pSoundMixer != nullptr ? !VoicePlaying() : timeGetTime() - start > kSilentClipMs) break;
    PumpMessages(0);
    if (m_MouseButtons != 0) {  // a click goes on with the next step
      if (m_pSoundMixer != nullptr) m_pSoundMixer->Stop(m_VoiceID);
      WaitForButtonsUp();
      break;
    }
    m_pDevice->Clear(1, 1);
    if (m_SceneManager != nullptr) m_pDevice->DrawSceneHierarchies(m_SceneManager);
    if (m_pCockpitManager != nullptr) m_pCockpitManager->RunIdleFunctions();
    if (running && timeGetTime() - stepTime > kClipStepMs) {
      stepTime = timeGetTime();
      StepClipIntoSprite(clip, m_Sprites[RKSPRITE_EVENT], m_SpriteBitmaps[RKSPRITE_EVENT], 0);
    }
    DrawEventSprite();
    DrawCockpit(0);
    DrawCursor(kCursorWait, m_MouseX & ~1, m_MouseY);
    Present();
  }
}

int32_t rkHelpWheelFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game->m_pDevice == nullptr) return 0;
  game->WaitForButtonsUp();
  if (game->m_pSoundMixer != nullptr) {
    game->Say("Sounds\\KTRIC04.S8B");
    while (game->VoicePlaying() && rkGameManager::ScreenMayGoOn()) {
      PumpMessages(0);
      if (game->m_MouseButtons != 0) {
        game->m_pSoundMixer->Stop(game->m_VoiceID);
        game->WaitForButtonsUp();
        break;
      }
      game->m_pDevice->Clear(1, 1);
      if (game->m_SceneManager != nullptr)
        game->m_pDevice->DrawSceneHierarchies(game->m_SceneManager);
      if (game->m_pCockpitManager != nullptr) game->m_pCockpitManager->RunIdleFunctions();
      game->DrawCockpit(1);
      game->DrawCursor(kCursorWait, game->m_MouseX & ~1, game->m_MouseY);
      game->Present();
    }
  }
  for (const auto &clip : kWheelClips) game->PlayKeyboardClip(clip[0], clip[1]);
  game->StopEventVideo();
  game->WaitForButtonsUp();
  return 0;
}

int32_t rkHelpHornFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game->m_pDevice == nullptr) return 0;
  game->WaitForButtonsUp();
  game->PlayKeyboardClip("Vmd\\Clavier6.vmd", "Sounds\\KTRIC12.S8B");
  game->StopEventVideo();
  game->WaitForButtonsUp();
  return 0;
}

int32_t rkHelpFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game->m_pDevice == nullptr) return 0;
  game->WaitForButtonsUp();
  int32_t pausedFuel = 0;
  if (!game->m_bFuelPaused[0]) {
    game->ToggleFuelPause();
    pausedFuel = 1;
  }
  game->Say("Sounds\\KTRAI01.S8B");
  if (rkActor *car = game->PlayerCar()) car->m_Speed = 0.0f;
  game->UpdateEnginePitch();

  rkZone2DManager *manager = game->CreateScreenManager("HelpCockpitManager");
  if (manager != nullptr) {
    rkGameManager::SetManagerCursor(manager, game->m_Cursors[kCursorHelp]);
    manager->m_TimeOuts->AddRear(new rkHelpIdleFunc());
    rkZone2DFunc *funcs[4] = {new rkHelpVoiceFunc(), new rkHelpRaceFunc(), new rkHelpWheelFunc(),
                              new rkHelpHornFunc()};
    for (const HelpZone &row : kZones) {
      if (row.m_Kind == kRace && !game->m_bRacing) continue;
      rkZone2DFunc *click = row.m_Kind == kQuit ? nullptr : funcs[row.m_Kind];
      rkZone2D *zone = game->AddIconZone(
          manager, {row.m_Name, row.m_X0, row.m_Y0, row.m_X1, row.m_Y1, 0, row.m_Kind == kQuit, -1, 0},
          nullptr, nullptr, click);
      zone->SetCursor(0, game->m_Cursors[kCursorHelpActive]);
      zone->SetCursor(1, game->m_Cursors[kCursorHelpActive]);
      zone->m_UserWords[RKICON_VOICE] = row.m_Voice;
    }
    // Functions no zone took (the race one outside a race) go with their last reference.
    for (rkZone2DFunc *func : funcs)
      if (func->m_RefCount == 0) delete func;
    game->RunScreenLoop(manager, nullptr, [game]() { DrawHelpScene(game, 1); });

    // The closing line: the zones wait; a click cuts it, once the door's click is over.
    if (game->m_pSoundMixer != nullptr) {
      manager->m_Disabled = 1;
      rkGameManager::SetManagerCursor(manager, game->m_Cursors[kCursorWait]);
      game->Say("Sounds\\KTRIC02.S8B");
      bool doorClick = true;
      while (game->VoicePlaying() && rkGameManager::ScreenMayGoOn()) {
        PumpMessages(0);
        if (game->m_MouseButtons == 0) {
          doorClick = false;
        } else if (!doorClick) {
          game->m_pSoundMixer->Stop(game->m_VoiceID);
          break;
        }
        manager->Update(game->m_MouseX & ~1, game->m_MouseY, 0, 0, nullptr);
        game->m_pDevice->Clear(1, 1);
        DrawHelpScene(game, 1);
        game->DrawCursorPicture(rkGameManager::ManagerCursor(manager), game->m_MouseX,
                                game->m_MouseY);
        game->Present();
      }
    }
  }
  rkScreenEntry entry;
  entry.m_PausedFuel = pausedFuel;
  game->LeaveScreen(manager, entry);
  return 0;
}
