// The three questions over the driving view: arriving at a place's gate (enter it or not),
// leaving the game from the cockpit, and leaving the circuit (to the map, to the car, or stay).
#include <string>

#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkCameraActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "rkSynchroManager.h"

namespace {

const float kPi = 3.14159265f;

// The computer's question of each module 1..8, and its answer to "Non".
const char *const kModuleLines[8] = {
    "Synchro\\KOROX01", "Synchro\\KORVX01", "Synchro\\KORGX01", "Synchro\\KOREX01",
    "Synchro\\KORLX01", "Synchro\\KORCX01", "Synchro\\KORMX01", "Synchro\\KORNX01",
};
const char kNoLine[] = "Synchro\\KORXX01";

// A computer line, voice and mouth table, with the mouth where it is (-1, -1).
void SayComputerLine(rkGameManager *game, const char *base) {
  // With no mixer or no synchro the question still appears and can be answered, just without
  // speech.
  if (game->m_pSoundMixer == nullptr || game->m_pSynchro == nullptr) return;
  std::string name(base);
  game->m_pSynchro->InitSynchro((name + ".S8B").c_str(), -1, -1, (name + ".TAC").c_str());
  game->m_pSynchro->StartSynchro();
}

enum Audience { kActive, kKernel };
void Broadcast(rkGameManager *game, int32_t type, Audience audience) {
  // Our own reference is taken before the post and given back after it, so the stimulus stays
  // alive until the post has returned.
  rkStimulus *stimulus = new rkStimulus(type, 0, 0);
  stimulus->Hold();
  if (audience == kActive) game->PostToActiveActors(stimulus);
  else game->PostToKernelActors(stimulus);
  stimulus->Release();
}

// Keeps the stored angle and the device in step. Angles are in radians: kPi / 2 (90 degrees) on
// the circuit, kPi / 3 (60 degrees) on leaving it. Without a device only the stored value changes.
void SetFov(rkGameManager *game, float fov) {
  game->m_Fov = fov;
  if (game->m_pDevice != nullptr) game->m_pDevice->SetFov(fov);
}

// Prefers the player actor's own body and falls back on the first car model. The result can still
// be null, so callers test it before use.
QnMoveable *CarMoveable(rkGameManager *game) {
  rkActor *car = game->PlayerCar();
  if (car != nullptr && car->m_Moveable != nullptr) return car->m_Moveable;
  return game->m_CarModels[0];
}

}  // namespace

int32_t rkYesNoHelpFunc::Execute(rkZone2D *, void *) {
  if (g_pGame == nullptr) return 0;
  // Waits for the click on the icon to be released before the line starts.
  g_pGame->WaitForButtonsUp();
  g_pGame->Say("Sounds\\KTRQU02.S8B");
  return 0;
}

// The caller picks the value that "Oui" leaves in m_Result: 2 for a place's gate, 1 for leaving
// the game. "Non" is 0 in both cases. Returns null when the manager cannot be made, and the caller
// must then leave the screen itself.
rkZone2DManager *rkGameManager::CreateYesNoManager(int32_t yesResult) {
  rkZone2DManager *manager = CreateScreenManager("OuiNonManager");
  if (manager == nullptr) return nullptr;
  // One rewind and one animate object serve all three zones; only the help zone gets a function of
  // its own besides.
  rkIconRewindFunc *rewind = new rkIconRewindFunc();
  rkIconAnimateFunc *animate = new rkIconAnimateFunc();
  const rkIconZoneDesc yes = {"Oui", 202, 215, 288, 299, yesResult, 1, 17, RKSPRITE_YESNO};
  const rkIconZoneDesc no = {"Non", 336, 215, 418, 301, 0, 1, 18, RKSPRITE_YESNO};
  const rkIconZoneDesc help = {"Cockpit Aide ON", 450, 405, 520, 479, 0, 0, 13, RKSPRITE_HELP};
  AddIconZone(manager, yes, rewind, animate, nullptr);
  AddIconZone(manager, no, rewind, animate, nullptr);
  AddIconZone(manager, help, rewind, animate, new rkYesNoHelpFunc());
  return manager;
}

// The world goes first and the cockpit over it; the question's pictures must be drawn after this
// call or they would be covered.
void rkGameManager::DrawQuestionScene(int32_t eventStep) {
  if (m_SceneManager != nullptr) m_pDevice->DrawSceneHierarchies(m_SceneManager);
  DrawCockpit(eventStep);
}

void rkGameManager::DrawYesNoPictures() {
  DrawSprite(m_Sprites[RKSPRITE_YESNO], 140.0f, 87.5f);
  QnSprite *text = m_Sprites[RKSPRITE_YESNOTEXT];
  if (text == nullptr) return;
  // The text has a hand-set place for each of three window sizes. At another size, such as 800 by
  // 600, no text is drawn but the icons still are.
  if (m_Width == 640 && m_Height == 480) text->Draw(m_pDevice, 224, 234, 179, 49);
  else if (m_Width == 512 && m_Height == 384) text->Draw(m_pDevice, 176, 180, 151, 49);
  else if (m_Width == 320 && m_Height == 240) text->Draw(m_pDevice, 100, 100, 111, 49);
}

// Puts the car at a place's entry point, at rest. The actor's remembered position and the visible
// body are set separately and must agree. A row outside the table leaves the car where it is.
void rkGameManager::PlaceCarAtEntry(int32_t row, int32_t turned) {
  if (row < 0 || row >= RKGAME_PLACES) return;
  const rkEntryPoint &entry = m_EntryPoints[row];
  rkActor *actor = PlayerCar();
  if (actor != nullptr) actor->SetLastPosition(entry.m_X, entry.m_Y, entry.m_Z);
  if (QnMoveable *car = CarMoveable(this)) {
    car->SetPosition(entry.m_X, entry.m_Y, entry.m_Z, nullptr);
    // The heading turns the car about the vertical axis. A true "turned" adds half a turn, so a
    // stored heading of 0 becomes 3.14159 and the car faces the other way.
    car->SetRotation(0.0f, 1.0f, 0.0f, entry.m_Heading + (turned ? kPi : 0.0f), nullptr);
  }
  if (actor != nullptr) actor->m_Speed = 0.0f;
}

// Switches from the open world to the circuit. Mode 4 also makes rkModuleFunc ignore gates from
// here on. LeaveCircuit undoes the mode and the forced zone, but the field of view and the quit
// function are left to its caller.
void rkGameManager::EnterCircuit() {
  SetOpponentSpeeds();
  m_GameMode = 4;
  if (m_pRaceMan != nullptr) m_pRaceMan->Start(RaceLevel() * 2);
  // Asks for the camera flight; RaceStartSequence reads this flag and clears it, so one entry
  // gives one flight.
  m_bRaceIntro = 1;
  Broadcast(this, STIM_CIRCUIT, kKernel);
  if (QnMoveable *car = CarMoveable(this)) car->SetPosition(-20.5f, -2.67f, 50.0f, nullptr);
  m_ZoneForced = 1;
  m_ForcedZone = 60;
  SetFov(this, kPi / 2.0f);
  // From now on the quit zones ask the circuit question; going back to the car puts m_pQuitFunc
  // back.
  SetQuitZonesFunc(m_pCircuitFunc);
  RunEnterFunc(m_pCamInZone);
  PutCursor(m_Cursors[RKCURSOR_HAND]);  // the main cursor into the cursor sprite at once
}

void rkGameManager::LeaveCircuit() {
  // The active actors hear of the race's end before the race manager is reset; the kernel actors
  // hear of the open world only once the mode is 0 again.
  Broadcast(this, STIM_RACEEND, kActive);
  m_bRacing = 0;
  m_GameMode = 0;
  if (m_pRaceMan != nullptr) m_pRaceMan->Reset();
  Broadcast(this, STIM_OPENWORLD, kKernel);
  m_KeyCommandState = 0;
  m_ZoneForced = 0;
  m_ForcedZone = 0;
}

// Expects two words in data: the module number and the cockpit's manager, which may be null. Does
// nothing in modes 4 to 6, so a gate cannot ask its question during the circuit.
int32_t rkModuleFunc::Execute(rkZone2D *quitZone, void *data) {
  rkGameManager *game = g_pGame;
  if (game == nullptr || (game->m_GameMode >= 4 && game->m_GameMode <= 6)) return 0;
  const intptr_t *words = static_cast<const intptr_t *>(data);
  if (words == nullptr) return 0;
  // The module comes from the trigger table: one outside 1..8 names no place.
  const intptr_t module = words[0];
  rkZone2DManager *cockpit = reinterpret_cast<rkZone2DManager *>(words[1]);
  if (module < 1 || module > 8) return 0;

  rkScreenEntry entry;
  if (!game->EnterScreen(entry, 1)) return 0;
  rkZone2DManager *manager = game->CreateYesNoManager(2);
  if (manager == nullptr) {
    // The screen has already been entered, so it must be left even though there is no manager to
    // hand over.
    game->LeaveScreen(nullptr, entry);
    return 0;
  }
  // Modules count from 1 and the table from 0: module 3 says entry 2, KORGX01.
  SayComputerLine(game, kModuleLines[module - 1]);
  int32_t answered = game->RunScreenLoop(manager, nullptr, [game]() {
    game->DrawQuestionScene(1);
    game->DrawYesNoPictures();
  });
  rkGameManager::RunEnterFunc(manager->m_CurrentZone);
  // Three outcomes: 2 is "Oui", another answer is "Non", and a loop that ends unanswered changes
  // neither the place nor the car.
  if (answered && manager->m_Result == 2) {
    // Modules 1 to 7 record the place and mark the cockpit's manager as done with result 2. Module
    // 8 is the circuit, which is driven from the cockpit, so that manager is left alone.
    if (module <= 7) {
      if (quitZone != nullptr) quitZone->m_Result = 2;
      if (cockpit != nullptr) {
        cockpit->m_Result = 2;
        cockpit->m_Done = 1;
      }
      game->m_Place = (int32_t)module;
    } else {
      game->EnterCircuit();
    }
  } else if (answered) {
    // After "Non" the car goes back to the entry point; only the circuit's gate needs the half
    // turn.
    game->PlaceCarAtEntry((int32_t)module, module == 8);
    SayComputerLine(game, kNoLine);
  }
  game->LeaveScreen(manager, entry);
  return 0;
}

int32_t rkQuitFunc::Execute(rkZone2D *quitZone, void *) {
  rkGameManager *game = g_pGame;
  rkScreenEntry entry;
  if (game == nullptr || !game->EnterScreen(entry, 1)) return 0;
  rkZone2DManager *manager = game->CreateYesNoManager(1);
  if (manager == nullptr) {
    game->LeaveScreen(nullptr, entry);
    return 0;
  }
  game->Say("Sounds\\KTRQU01.S8B");
  int32_t answered = game->RunScreenLoop(manager, nullptr, [game, manager]() {
    game->DrawQuestionScene(1);
    manager->RunIdleFunctions();
    game->DrawYesNoPictures();
  });
  // An unanswered question counts as "Non": the zone gets 0, and 1 only for "Oui".
  if (quitZone != nullptr) quitZone->m_Result = answered ? manager->m_Result : 0;
  game->LeaveScreen(manager, entry);
  return 0;
}

// Answers are 1 for the map, 2 for the car and 0 to stay. Only the map passes a 1 on to the quit
// zone.
int32_t rkCircuitFunc::Execute(rkZone2D *quitZone, void *) {
  rkGameManager *game = g_pGame;
  rkScreenEntry entry;
  if (game == nullptr || !game->EnterScreen(entry, 1)) return 0;
  entry.m_PausedFuel = 0;  // the circuit question leaves petrol consumption paused
  rkZone2DManager *manager = game->CreateScreenManager("CircuitManager");
  if (manager == nullptr) return 0;
  rkIconRewindFunc *rewind = new rkIconRewindFunc();
  rkIconAnimateFunc *animate = new rkIconAnimateFunc();
  const rkIconZoneDesc map = {"Retour Carte", 235, 69, 395, 189, 1, 1, 19, RKSPRITE_CIRCUIT};
  const rkIconZoneDesc car = {"Retour Voiture", 235, 210, 395, 330, 2, 1, 20, RKSPRITE_CIRCUIT};
  const rkIconZoneDesc stay = {"Circuit Quitter", 532, 408, 600, 479, 0, 1, 14, RKSPRITE_DOOR};
  game->AddIconZone(manager, map, rewind, animate, nullptr);
  game->AddIconZone(manager, car, rewind, animate, nullptr);
  game->AddIconZone(manager, stay, rewind, animate, nullptr);
  game->Say("Sounds\\Wmxqu01x.s8b");
  int32_t answered = game->RunScreenLoop(manager, nullptr, [game, manager]() {
    game->DrawQuestionScene(0);
    manager->RunIdleFunctions();
    game->DrawRaceDisplay(1);
    game->DrawSprite(game->m_Sprites[RKSPRITE_CIRCUIT], 120.0f, 16.0f);
  });
  // A loop that ends unanswered is treated as staying on the circuit.
  int32_t answer = answered ? manager->m_Result : 0;
  if (answer == 2) {  // back to the car, at the circuit's gate in the open world
    game->LeaveCircuit();
    game->PlaceCarAtEntry(8, 1);
    game->SetQuitZonesFunc(game->m_pQuitFunc);
    SetFov(game, kPi / 3.0f);
    if (game->m_CameraActor != nullptr)
      game->m_CameraActor->SetViewMode(game->m_CameraActor->m_ViewMode);
    game->m_Place = 8;
    // Both quit zones are cleared because the game goes on in the open world; a result left in
    // either would still read as an answer.
    if (game->m_pQuitZone != nullptr) game->m_pQuitZone->m_Result = 0;
    if (game->m_pOutsideQuitZone != nullptr) game->m_pOutsideQuitZone->m_Result = 0;
    // With the camera inside, the "out" zone's function is run, the same one RaceStartSequence
    // uses for the driver's seat.
    rkGameManager::RunEnterFunc(game->IsCameraInside() ? game->m_pCamOutZone : game->m_pCamInZone);
    game->PlayAmbient(0);
  } else if (answer == 1) {  // back to the map: the session ends as left by the player
    game->LeaveCircuit();
    SetFov(game, kPi / 3.0f);
    game->m_Place = 9;
    if (quitZone != nullptr) quitZone->m_Result = 1;
    game->PlayAmbient(0);
  } else if (quitZone != nullptr) {
    quitZone->m_Result = 0;
  }
  game->Say(nullptr);
  game->LeaveScreen(manager, entry);
  return 0;
}
