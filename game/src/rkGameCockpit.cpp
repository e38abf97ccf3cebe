// The cockpit's two zone managers, one for the view from the driver's seat and one for the
// view from outside, with their zones and the cockpit's own zone functions.
#include <cstdio>

#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkGameHidden.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkVmd.h"

namespace {

// The eyes zone's words: first clip, icon, number of clips.
enum { EYES_FIRSTCLIP = 0, EYES_ICON = 1, EYES_CLIPS = 2 };

// The [NekCheats] value that switches the eyes' hidden functions on.
const int32_t kActivation = RKHIDDEN_ACTIVATION;

}  // namespace

// The voice and the computer's lip-sync are stopped separately. The lip-sync manager is tested
// because CreateComputerFace makes none when the mouth sprite has no bitmap.
int32_t rkStopVoiceFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game == nullptr) return 0;
  game->Say(nullptr);
  if (game->m_pSynchro != nullptr) game->m_pSynchro->StopSynchro();
  return 0;
}

// Waiting for the button to come up first makes one press sound the horn once, however long it is
// held.
int32_t rkHornFunc::Execute(rkZone2D *, void *) {
  if (g_pGame == nullptr) return 0;
  g_pGame->WaitForButtonsUp();
  g_pGame->Horn();
  return 0;
}

// The first wait keeps a held button from switching the radio repeatedly; the second makes sure
// that a press made during the switch is over before the zones are handled again.
int32_t rkRadioFunc::Execute(rkZone2D *, void *) {
  if (g_pGame == nullptr) return 0;
  g_pGame->WaitForButtonsUp();
  g_pGame->ToggleRadio();
  g_pGame->WaitForButtonsUp();
  return 0;
}

// Both camera zones use this function, and the present view decides the direction. The zones are
// made with m_Exit 1, so the update of the manager that took the click ends, and
// ActiveCockpitManager then gives the other one.
int32_t rkCameraFunc::Execute(rkZone2D *, void *) {
  rkGameManager *game = g_pGame;
  if (game == nullptr) return 0;
  game->WaitForButtonsUp();
  rkZone2D *shown;
  if (game->IsCameraInside()) {
    if (game->m_CameraActor != nullptr) game->m_CameraActor->SetViewMode(1);
    // The manager about to take over still has the zone, click and done state of its last use, so
    // it is cleared before it runs again.
    rkGameManager::ResetManagerInput(game->m_pOutsideManager);
    shown = game->m_pCamInZone;
  } else {
    game->m_CameraActor->SetViewMode(0);
    rkGameManager::ResetManagerInput(game->m_pCockpitManager);
    game->StopEventVideo();  // which also starts its pause again
    shown = game->m_pCamOutZone;
  }
  // Both camera icons draw into the same sprite, RKSPRITE_CAMERA, from different clips. Running
  // the enter function by hand puts the new view's icon there without waiting for the mouse to
  // enter the zone.
  rkGameManager::RunEnterFunc(shown);
  game->WaitForButtonsUp();
  return 0;
}

// The first rest is also random, from 0 to 2999 ms, counted from the making of the object.
rkEyesFunc::rkEyesFunc()
    : rkZone2DFunc(""),
      m_Playing(0),
      m_LastTime(timeGetTime()),
      m_Delay((uint32_t)(PlatformRand() % 3000)),
      m_Vmd(nullptr) {}

// Called repeatedly while idle, it does at most one step per call and never waits. At rest it lets
// m_Delay pass and then starts a random clip; while one plays it moves on a frame at a time until
// the clip ends, then draws a new rest.
int32_t rkEyesFunc::Execute(rkZone2D *zone, void *) {
  rkGameManager *game = g_pGame;
  if (zone == nullptr || game == nullptr || game->m_pDevice == nullptr) return 0;
  intptr_t icon = zone->m_UserWords[EYES_ICON];
  if (icon < 0 || icon >= RKGAME_SPRITES) return 0;
  if (game->m_SpriteBitmaps[icon] == nullptr || game->m_Sprites[icon] == nullptr) return 0;
  const int32_t slot = (int32_t)icon;
  uint32_t now = timeGetTime();
  if (!m_Playing) {
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFFB to 5
    // it gives 10.
    if (now - m_LastTime < m_Delay) return 0;
    intptr_t first = zone->m_UserWords[EYES_FIRSTCLIP], count = zone->m_UserWords[EYES_CLIPS];
    // With the cockpit's values, first 10 and count 3, a random number of 7 gives clip 10 + 7 % 3
    // = 11. A count of 0 or less takes the first clip and avoids the division by zero.
    intptr_t clip = first + (count > 0 ? PlatformRand() % count : 0);
    if (clip < 0 || clip >= RKGAME_ICONCLIPS) return 0;
    m_Vmd = game->m_IconClips[clip];
    if (m_Vmd == nullptr) return 0;
    m_Playing = 1;
    if (!game->StepClip(m_Vmd, slot, 1)) return 0;
    m_LastTime = now;
    return 0;
  }
  // At least 83 ms pass between frames, which makes about 12 frames a second at most.
  if (m_Vmd == nullptr || now - m_LastTime < 83) return 0;
  m_LastTime = now;
  if (!game->StepClip(m_Vmd, slot, 0)) return 0;
  if (m_Vmd->m_State != rkVmd::Playing) {  // ended: back to its first picture, resting
    game->StepClip(m_Vmd, slot, 1);
    m_Playing = 0;
    m_LastTime = now;
    m_Delay = (uint32_t)(PlatformRand() % 3000);
  }
  return 0;
}

int32_t rkIdleTalkFunc::Execute(rkZone2D *, void *) {
  if (g_pGame == nullptr || g_pGame->m_pSynchro == nullptr) return 0;
  char name[64];
  // The line is one of five: a random number of 12 gives 12 % 5 + 1 = 3, hence "Synchro\KORNA03".
  snprintf(name, sizeof(name), "Synchro\\KORNA%02ld", (long)(PlatformRand() % 5 + 1));
  g_pGame->ComputerSays(name);
  return 0;
}

// Without a mixer, a lip-sync manager or a sound (m_SoundID 0) nothing can be playing, so the
// answer is 0 and the idle line is not held back.
int32_t rkIdleTalkFunc::IsDone() {
  rkGameManager *game = g_pGame;
  if (game == nullptr) return 0;
  rkSoundMixer *mixer = game->m_pSoundMixer;
  rkSynchroManager *synchro = game->m_pSynchro;
  if (mixer == nullptr || synchro == nullptr || synchro->m_SoundID == 0) return 0;
  return mixer->GetState(synchro->m_SoundID) == 1 ? 1 : 0;
}

// Makes a manager forget its last use, so that an old click or hover does not act when its view
// comes back. It also resets the timeouts, among them the idle talk of the cockpit manager. A null
// manager is accepted, as the outside one may not have been made.
void rkGameManager::ResetManagerInput(rkZone2DManager *manager) {
  if (manager == nullptr) return;
  manager->m_CurrentZone = nullptr;
  manager->m_PreviousZone = nullptr;
  manager->m_CursorState = -1;
  manager->m_CursorStateLocked = 0;
  manager->m_Done = 0;
  manager->m_ClickPending = 0;
  manager->m_Result = 0;
  manager->m_Disabled = 0;
  manager->ResetTimeOuts();
}

void rkGameManager::RunEnterFunc(rkZone2D *zone) {
  if (zone != nullptr && zone->m_EnterFunc != nullptr) zone->m_EnterFunc->Execute(zone, nullptr);
}

rkZone2DManager *rkGameManager::ActiveCockpitManager() {
  return IsCameraInside() ? m_pCockpitManager : m_pOutsideManager;
}

// Replaces the left-click function of both views together, so that they ask the same question. A
// function taken out here survives because CreateCockpit holds its own reference to both the quit
// and the circuit function.
void rkGameManager::SetQuitZonesFunc(rkZone2DFunc *func) {
  if (m_pQuitZone != nullptr) m_pQuitZone->SetClickFunc(1, func);
  if (m_pOutsideQuitZone != nullptr) m_pOutsideQuitZone->SetClickFunc(1, func);
}

// Does nothing if the cockpit already exists or the hand cursor is not loaded. FreeCockpit clears
// the manager pointer, after which it can run again.
void rkGameManager::CreateCockpit() {
  if (m_pCockpitManager != nullptr || m_Cursors[RKCURSOR_HAND] == nullptr) return;
  m_pStopVoiceFunc = new rkStopVoiceFunc();

  m_pCockpitManager = CreateScreenManager("CockpitManager");
  if (m_pCockpitManager == nullptr) return;
  m_pCockpitManager->m_ScaleX = m_ScaleX;
  m_pCockpitManager->m_ScaleY = m_ScaleY;
  m_pCockpitManager->m_TimeOuts->AddRear(new rkIdleTalkFunc());

  const rkIconZoneDesc map = {"Cockpit Carte", 18, 420, 170, 479, 0, 0, -1, 0};
  const rkIconZoneDesc radio = {"Cockpit Radio", 35, 355, 156, 412, 0, 0, -1, 0};
  const rkIconZoneDesc horn = {"Cockpit Klaxon", 280, 390, 360, 460, 0, 0, -1, 0};
  const rkIconZoneDesc eyes = {"Cockpit Yeux", 490, 315, 590, 390, 0, 0, -1, 0};
  const rkIconZoneDesc help = {"Cockpit Aide", 450, 405, 520, 479, 0, 0, 13, 9};
  // After the rectangle come result, exit, clip and sprite. The quit and camera icons have exit 1,
  // which ends the manager's update on a click. The two quit zones share their place, clip and
  // sprite, while the two camera zones share place and sprite but have clips of their own.
  const rkIconZoneDesc quit = {"Cockpit Quitter", 532, 408, 600, 479, 0, 1, 14, 10};
  const rkIconZoneDesc camOut = {"Cockpit CamOut", 0, 0, 72, 60, 0, 1, 16, 11};
  const rkIconZoneDesc outsideQuit = {"Outside Quitter", 532, 408, 600, 479, 0, 1, 14, 10};
  const rkIconZoneDesc camIn = {"Cockpit CamIn", 0, 0, 72, 60, 0, 1, 15, 11};

  AddIconZone(m_pCockpitManager, map, nullptr, nullptr, new rkMapFunc());
  AddIconZone(m_pCockpitManager, radio, nullptr, nullptr, new rkRadioFunc());
  AddIconZone(m_pCockpitManager, horn, nullptr, nullptr, new rkHornFunc());
  rkZone2D *eyesZone = AddIconZone(m_pCockpitManager, eyes, nullptr, nullptr, nullptr);
  int32_t activated = (int32_t)GetPrivateProfileIntA("NekCheats", "Activate", 0, m_IniFile.c_str());
  // Without the activation value the eyes get the hand cursor in both cursor states and no click
  // function, so they do not look clickable. With it, buttons 1 and 2 get the hidden functions.
  if (activated != kActivation) {
    eyesZone->SetCursor(0, m_Cursors[RKCURSOR_HAND]);
    eyesZone->SetCursor(1, m_Cursors[RKCURSOR_HAND]);
  } else {
    eyesZone->SetClickFunc(1, new rkHiddenPictureFunc());
    eyesZone->SetClickFunc(2, new rkGhostToggleFunc());
  }
  eyesZone->SetIdleFunc(new rkEyesFunc());
  eyesZone->m_UserWords[EYES_FIRSTCLIP] = 10;
  eyesZone->m_UserWords[EYES_ICON] = RKSPRITE_EYES;
  eyesZone->m_UserWords[EYES_CLIPS] = 3;

  // One pair of functions serves the icons of both managers, which works because they keep nothing
  // themselves and find the clip and sprite in the zone they are given.
  rkIconRewindFunc *rewind = new rkIconRewindFunc();
  rkIconAnimateFunc *animate = new rkIconAnimateFunc();
  m_pHelpZone = AddIconZone(m_pCockpitManager, help, rewind, animate, new rkHelpFunc());
  m_pQuitFunc = new rkQuitFunc();
  m_pQuitFunc->Hold();
  m_pQuitZone = AddIconZone(m_pCockpitManager, quit, rewind, animate, m_pQuitFunc);
  m_pCircuitFunc = new rkCircuitFunc();
  // No zone has this function yet, so this reference alone keeps it until SetQuitZonesFunc puts it
  // to use.
  m_pCircuitFunc->Hold();
  m_pCamOutZone = AddIconZone(m_pCockpitManager, camOut, rewind, animate, new rkCameraFunc());

  m_pOutsideManager = CreateScreenManager("OutsideManager");
  // If the outside manager cannot be made, the cockpit's own zones remain in place.
  if (m_pOutsideManager != nullptr) {
    m_pOutsideManager->m_ScaleX = m_ScaleX;
    m_pOutsideManager->m_ScaleY = m_ScaleY;
    m_pOutsideQuitZone = AddIconZone(m_pOutsideManager, outsideQuit, rewind, animate, m_pQuitFunc);
    m_pCamInZone = AddIconZone(m_pOutsideManager, camIn, rewind, animate, new rkCameraFunc());
  }
  RunEnterFunc(m_pCamInZone);
}

// The managers go first, while the quit and circuit functions are still held, and the game's own
// references are given back afterwards. The zone pointers are cleared because the zones went with
// their managers.
void rkGameManager::FreeCockpit() {
  delete m_pCockpitManager;
  delete m_pOutsideManager;
  m_pCockpitManager = m_pOutsideManager = nullptr;
  m_pQuitZone = m_pOutsideQuitZone = m_pCamInZone = m_pCamOutZone = m_pHelpZone = nullptr;
  m_pStopVoiceFunc = nullptr;  // went with the managers
  if (m_pQuitFunc != nullptr) m_pQuitFunc->Release();
  if (m_pCircuitFunc != nullptr) m_pCircuitFunc->Release();
  m_pQuitFunc = m_pCircuitFunc = nullptr;
}
