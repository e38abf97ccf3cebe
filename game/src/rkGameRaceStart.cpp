// The start of a race on the circuit: the race step of the frame, and the modal sequence that
// flies the camera over the grid while the character explains the race, puts the view in the
// driver's seat, waits for the child's click and plays the five countdown clips, rewarding an
// Up-arrow press in time with a flying start. Also the pieces the race screens share: the
// voice-busy test, the screens' own sprites and clip steps, and the manager's default cursor.
#include <cstdio>
#include <string>

#include "QuonImageSearch.h"
#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkCameraActor.h"
#include "rkCursor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkImportExport.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "rkSynchroManager.h"
#include "rkVmd.h"
#include "rkZone2D.h"

namespace {

// The camera's six key positions over the grid, and the point it looks at while it turns.
const float kKeys[6][3] = {
    {-50.0f, 1.0f, 57.757f},  {-10.0f, 1.0f, 57.757f},  {-20.41f, -2.0f, 40.48f},
    {-18.49f, -2.0f, 43.39f}, {-16.19f, -2.0f, 46.06f}, {-14.99f, -2.0f, 48.41f},
};
const QnVector kTarget = {-26.06f, -2.8f, 42.79f};
// Segment k goes from key k to key k + 1, so six keys need five times, 14 seconds in all. They are
// minimum times, as a segment also waits for its line to end, unless a click cuts it short.
const float kSegmentMs[5] = {5000.0f, 3000.0f, 2000.0f, 2000.0f, 2000.0f};
// The first entry is null because the opening line is picked at random and started before the
// loop.
const char *const kSegmentLines[5] = {nullptr, "Sounds\\KTRNX13.S8B", "Sounds\\KTRNX22.S8B",
                                      "Sounds\\KTRNX21.S8B", "Sounds\\KTRNX20.S8B"};
const char kFlightEndLine[] = "Sounds\\KTRNY23.S8B";

// The countdown: clip, line said with it (none for the first), flag the Up arrow sets.
enum UpFlag { kNoFlag, kEarly, kInTime };
struct Countdown {
  const char *m_Clip;
  const char *m_Line;
  UpFlag m_Flag;
};
// Up during the first three clips counts as too early, during the fourth as in time, and during
// the last it is ignored.
const Countdown kCountdown[5] = {
    {"Vmd\\depar0.vmd", nullptr, kEarly},
    {"Vmd\\depar1.vmd", "Sounds\\KTRNX51.S8B", kEarly},
    {"Vmd\\depar2.vmd", "Sounds\\KTRNX52.S8B", kEarly},
    {"Vmd\\depar3.vmd", "Sounds\\KTRNX53.S8B", kInTime},
    {"Vmd\\depar4.vmd", "Sounds\\KTRNX54.S8B", kNoFlag},
};
const int32_t kEventClip = 9;
// A new clip frame at most every 66 ms or so, about 15 a second.
const uint32_t kCountdownStepMs = 66;

const int32_t kCursorWait = 3;
const int32_t kCursorReady = 6;
const int32_t kNoCursor = -2;

// The bonus speed: the third of the six numbers of [General] VoitureUtil; false when the text
// does not give it.
bool BonusSpeed(float *speed) {
  // The default text gives 0.5 when the setting is missing.
  std::string text = rkReadProfileString("General", "VoitureUtil",
                                         "0.05, 0.0035, 0.5, 0.025, 0.005, 0.4",
                                         ".\\Data\\Reglages.ini", 81);
  float values[6];
  int read = sscanf(text.c_str(), "%f, %f, %f, %f, %f, %f", &values[0], &values[1], &values[2],
                    &values[3], &values[4], &values[5]);
  // Reading stops at the first number that does not fit: "0.05, 0.0035" gives 2 and fails, while
  // three good numbers are enough. On failure the caller's speed is untouched.
  if (read < 3) return false;
  *speed = values[2];
  return true;
}

}  // namespace

// Without a mixer the voice counts as silent, so loops that wait for a line to end do not hang.
int32_t rkGameManager::VoicePlaying() {
  if (m_pSoundMixer == nullptr) return 0;
  return m_pSoundMixer->GetState(m_VoiceID) == RKSOUND_PLAYING ? 1 : 0;
}

void rkGameManager::BroadcastStimulus(int32_t type, int32_t param1, int32_t param2) {
  rkStimulus *stimulus = new rkStimulus(type, param1, param2);
  stimulus->Hold();
  PostToActiveActors(stimulus);
  stimulus->Release();
}

// Returns null without a scene, a device or a new sprite. A null file leaves the sprite without a
// picture, and a null bitmap pointer skips the texture lock. DeleteScreenSprite gives back both
// the sprite and the bitmap.
QnSprite *rkGameManager::MakeScreenSprite(const char *name, const char *file,
                                          int32_t transparent, rkBitmap **bitmap) {
  if (m_SceneManager == nullptr || m_pDevice == nullptr) return nullptr;
  QnSprite *sprite = QuonCreateSprite(m_SceneManager, name);
  if (sprite == nullptr) return nullptr;
  if (file != nullptr) sprite->Load(file, 0);
  sprite->SetAsCurrent(m_pDevice);
  if (transparent) {
    sprite->SetTransparency(1);
    sprite->SetTransparentColor(0);
  }
  if (bitmap != nullptr) LockTextureAsBitmap(sprite, bitmap);
  return sprite;
}

rkBitmap *rkGameManager::LoadScreenPicture(const char *file) {
  rkImportExport *loader = GetImportExport();
  rkBitmap *bitmap = nullptr;
  if (loader == nullptr || loader->LoadImage(file, &bitmap, 1) != 0) return nullptr;
  return bitmap;
}

// Takes both pointers by reference and nulls them, so a second call does nothing.
void rkGameManager::DeleteScreenSprite(QnSprite *&sprite, rkBitmap *&bitmap) {
  if (sprite != nullptr) QuonDeleteObject(sprite);
  if (bitmap != nullptr) bitmap->Release();
  sprite = nullptr;
  bitmap = nullptr;
}

// Draws one clip frame straight into the sprite's surface. False means that something was missing
// or the lock failed; true does not promise a new picture, since a clip that is no longer playing
// draws nothing.
bool rkGameManager::StepClipIntoSprite(rkVmd *clip, QnSprite *sprite, rkBitmap *bitmap,
                                       int32_t rewind) {
  if (clip == nullptr || sprite == nullptr || bitmap == nullptr || m_pDevice == nullptr)
    return false;
  uint8_t *pixels = (uint8_t *)sprite->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return false;
  // The bitmap is pointed at the surface on each call, because the address is only good between
  // this lock and its release.
  bitmap->SetData(pixels);
  if (rewind) clip->GotoFrame(0);
  else clip->NextFrame();
  if (clip->m_State == rkVmd::Playing) clip->DrawFrame(bitmap);
  sprite->ReleaseSurfacePtr(m_pDevice, 0);
  return true;
}

// The format must take exactly one long, the zone's voice number. The finished name is cut at 63
// characters.
void rkGameManager::SayZoneLine(rkZone2D *zone, const char *format) {
  if (zone == nullptr) return;
  WaitForButtonsUp();
  char line[64];
  snprintf(line, sizeof line, format, (long)zone->m_UserWords[RKICON_VOICE]);
  Say(line);
}

// The manager owns a reference to its default cursor, so the new one is held before the old one is
// released. A null cursor is ignored, so this cannot clear the default.
void rkGameManager::SetManagerCursor(rkZone2DManager *manager, rkCursor *cursor) {
  if (manager == nullptr || cursor == nullptr || manager->m_DefaultCursor == cursor) return;
  cursor->Hold();
  if (manager->m_DefaultCursor != nullptr) manager->m_DefaultCursor->Release();
  manager->m_DefaultCursor = cursor;
}

void rkGameManager::UpdateRace() {
  if (m_pRaceMan == nullptr) return;
  // A finished race is given its own state here, so m_Finished outranks whatever m_State still
  // says.
  int32_t state = m_pRaceMan->m_Finished ? 7 : m_pRaceMan->m_State;
  if (state == RKRACE_WAITING) {
    // Runs the whole start before returning. It leaves the race in RKRACE_RACING, so the next
    // frame does not start it again.
    RaceStartSequence();
    return;
  }
  if (m_pRaceMan->m_State == RKRACE_SETUP) return;
  if (!m_pRaceMan->m_Finished) {
    // The flag makes the warning come once per wrong turn; it is cleared when the player faces the
    // right way, so a second wrong turn is announced again.
    if (!m_bWrongWaySaid && m_pRaceMan->m_PlayerReversed) {
      ComputerSays("Synchro\\KORRP03");
      m_bWrongWaySaid = 1;
    } else if (m_bWrongWaySaid && !m_pRaceMan->m_PlayerReversed) {
      m_bWrongWaySaid = 0;
    }
    return;
  }
  BroadcastStimulus(STIM_RACEEND, 0, 0);
  ShowPodium();
}

void rkGameManager::DrawRaceStartFrame(int32_t cockpit, int32_t cursorKind) {
  m_pDevice->Clear(1, 1);
  if (m_SceneManager != nullptr) m_pDevice->DrawSceneHierarchies(m_SceneManager);
  if (cockpit) DrawCockpit(0);
  DrawRaceDisplay(0);
  // Clearing the lowest bit makes the horizontal position even: 321 becomes 320.
  if (cursorKind != kNoCursor) DrawCursor(cursorKind, m_MouseX & ~1, m_MouseY);
  Present();
}

// Runs its own message and drawing loops until the race may begin. Without a device it returns
// before changing anything, so the race keeps waiting. Without a mixer it skips the flight, the
// explanations and the countdown and goes straight to racing.
void rkGameManager::RaceStartSequence() {
  if (m_pDevice == nullptr) return;
  rkActor *car = PlayerCar();
  QnMoveable *carBody = car != nullptr ? car->m_Moveable : m_CarModels[0];
  QnMoveable *camera = m_CameraActor != nullptr ? m_CameraActor->m_Moveable : nullptr;
  if (camera == nullptr && m_SceneManager != nullptr) camera = m_SceneManager->GetCamera();

  // Preparation.
  UpdateViewZones();
  if (m_pHeadlights != nullptr && carBody != nullptr) {
    // The position is relative to the car. In the ghost world the light is moved ahead by its own
    // range: a range of 10 gives 10.5 instead of 0.5.
    float z = m_bGhostWorld ? m_pHeadlights->GetRange() + 0.5f : 0.5f;
    m_pHeadlights->SetPosition(0, 2.0f, z, carBody);
  }
  m_bRacing = 1;
  m_AnnouncedLap = 0;
  m_bWrongWaySaid = 0;
  PlayAmbient(3);
  BroadcastStimulus(STIM_RACESTART, 0, 0);
  int32_t early = 0, inTime = 0;
  // Read once and cleared, so a race started again without passing through EnterCircuit has no
  // flight.
  int32_t flight = m_bRaceIntro;
  m_bRaceIntro = 0;

  if (m_pSoundMixer != nullptr && flight && camera != nullptr) {
    // The flight over the grid.
    if (carBody != nullptr) carBody->Show();
    QnVector position = {kKeys[0][0], kKeys[0][1], kKeys[0][2]};
    camera->SetPosition(&position, nullptr);
    camera->LookAt(&kTarget, 0.0f, nullptr);
    char line[64];
    // The remainder is 0 to 2, so the line is KTRNX10, KTRNX11 or KTRNX12.
    snprintf(line, sizeof line, "Sounds\\KTRNX1%01ld.S8B", (long)(PlatformRand() % 3));
    Say(line);
    m_pDevice->SetViewRect(0, 0, m_Width, m_Height);
    // The number of the last key reached; segment k is complete when this is k + 1.
    int32_t stage = 0;
    auto frame = [&](bool aim) {
      camera->SetPosition(&position, nullptr);
      if (aim) camera->LookAt(&kTarget, 0.0f, nullptr);
      DrawRaceStartFrame(0, kCursorWait);
    };
    for (int32_t k = 0; k < 5 && ScreenMayGoOn(); ++k) {
      if (k > 0) Say(kSegmentLines[k]);
      const bool moving = k < 2;  // the world moves and the camera turns in the first two
      // Each segment has its own clock, so time spent waiting for a long line is not taken from
      // the next move.
      uint32_t start = timeGetTime();
      while (ScreenMayGoOn()) {
        // Both conditions are needed: a short line must not cut the move, and a long one keeps the
        // camera waiting at the key.
        if (!VoicePlaying() && stage == k + 1) break;
        PumpMessages(0);
        if (moving) Step();
        if (m_MouseButtons != 0) {
          // A click jumps to the segment's end key. Frames go on until the release, otherwise the
          // same click would skip the following segments too.
          position = {kKeys[k + 1][0], kKeys[k + 1][1], kKeys[k + 1][2]};
          stage = k + 1;
          while (m_MouseButtons != 0 && ScreenMayGoOn()) {
            PumpMessages(0);
            if (moving) Step();
            frame(moving);
          }
          break;
        }
        float t = (float)(timeGetTime() - start) / kSegmentMs[k];
        // Stops the camera at the key however late the frame is. In the first segment 2500 ms
        // gives t = 0.5 and x = -30; 5200 ms would give 1.04 and is held at 1.
        if (t >= 1.0f) t = 1.0f;
        position.x = kKeys[k][0] + (kKeys[k + 1][0] - kKeys[k][0]) * t;
        position.y = kKeys[k][1] + (kKeys[k + 1][1] - kKeys[k][1]) * t;
        position.z = kKeys[k][2] + (kKeys[k + 1][2] - kKeys[k][2]) * t;
        if (t >= 1.0f) stage = k + 1;
        frame(moving);
      }
    }
    Say(kFlightEndLine);
    // Sets the last key exactly, even if the loop above ended early.
    position = {kKeys[5][0], kKeys[5][1], kKeys[5][2]};
    while (VoicePlaying() && ScreenMayGoOn()) {
      PumpMessages(0);
      if (m_MouseButtons != 0) {
        while (m_MouseButtons != 0 && ScreenMayGoOn()) {
          PumpMessages(0);
          frame(false);
        }
        break;
      }
      frame(false);
    }
  }

  if (m_pSoundMixer != nullptr) {
    // The driver's seat.
    if (carBody != nullptr) carBody->Hide();
    RunEnterFunc(m_pCamOutZone);
    if (camera != nullptr && carBody != nullptr) {
      QnMatrix seat;
      carBody->GetWorldMatrix(seat);
      camera->SetWorldMatrix(seat);
    }
    // Pumps messages first, since the waiting loops depend on m_MouseButtons changing, then lets
    // the world move and draws with the cockpit.
    auto cockpitFrame = [&](int32_t cursor) {
      PumpMessages(0);
      Step();
      DrawRaceStartFrame(1, cursor);
    };
    // A line with frames while it plays; a click holds until its release and ends the line.
    auto sayAndWait = [&](const char *file) {
      if (file == nullptr) return;
      Say(file);
      while (VoicePlaying() && ScreenMayGoOn()) {
        if (m_MouseButtons != 0) {
          while (m_MouseButtons != 0 && ScreenMayGoOn()) cockpitFrame(kCursorWait);
          break;
        }
        cockpitFrame(kCursorWait);
      }
    };
    const char *levelLines[3] = {"Sounds\\KTRNX30.S8B", "Sounds\\KTRNX31.S8B",
                                 "Sounds\\KTRNX32.S8B"};
    // Level 2 says KTRNX31; a level outside 1 to 3 passes null, which sayAndWait skips.
    sayAndWait(m_Level >= 1 && m_Level <= 3 ? levelLines[m_Level - 1] : nullptr);
    sayAndWait("Sounds\\KTRNX40.S8B");
    // The child says it is ready with a click.
    Say("Sounds\\KTRNX41.S8B");
    while (m_MouseButtons == 0 && ScreenMayGoOn()) cockpitFrame(kCursorReady);
    while (m_MouseButtons != 0 && ScreenMayGoOn()) cockpitFrame(kCursorReady);
    sayAndWait("Sounds\\KTRNX50.S8B");
    // The countdown borrows the event clip and its sprite, so an event video must be stopped
    // first.
    StopEventVideo();

    rkVmd *clip = m_IconClips[kEventClip];
    for (const Countdown &step : kCountdown) {
      if (!ScreenMayGoOn()) break;
      // A clip that cannot be opened counts as ended.
      bool running = clip != nullptr && clip->Open(step.m_Clip, rkVmd::InMemory) == rkVmd::Opened;
      if (step.m_Line != nullptr) Say(step.m_Line);
      uint32_t stepTime = timeGetTime();
      for (;;) {
        // Once the clip has ended this stays false for the step. The step is over only when the
        // clip and its line have both finished.
        running = running && clip->m_State != rkVmd::Ended;
        bool voice = step.m_Line != nullptr && VoicePlaying();
        if ((!running && !voice) || !ScreenMayGoOn()) break;
        PumpMessages(0);
        Step();
        // The key's state is tested, not a fresh press: holding Up from the third clip into the
        // fourth sets both flags and loses the bonus.
        if (step.m_Flag != kNoFlag && GetAsyncKeyState(VK_UP) != 0) {
          if (step.m_Flag == kEarly) early = 1;
          else inTime = 1;
        }
        if (running && timeGetTime() - stepTime > kCountdownStepMs) {
          // Counts from now rather than adding 66 ms, so a slow frame delays the clip instead of
          // making it rush to catch up.
          stepTime = timeGetTime();
          StepClipIntoSprite(clip, m_Sprites[RKSPRITE_EVENT], m_SpriteBitmaps[RKSPRITE_EVENT], 0);
        }
        m_pDevice->Clear(1, 1);
        if (m_SceneManager != nullptr) m_pDevice->DrawSceneHierarchies(m_SceneManager);
        // Drawn between the world and the cockpit, so the dashboard lies over the clip.
        DrawEventSprite();
        DrawCockpit(0);
        DrawRaceDisplay(0);
        Present();
      }
    }
  }

  // Finish: the race runs.
  StopEventVideo();
  // The long sequence must not count as idle time, so the voice timer and the cockpit's time-outs
  // start afresh.
  RestartIdleVoiceTimer();
  if (m_pCockpitManager != nullptr) m_pCockpitManager->ResetTimeOuts();
  if (m_pRaceMan != nullptr) m_pRaceMan->SetState(RKRACE_RACING);
  float bonus = 0.0f;
  // Needs Up during the fourth clip and not during the first three. The settings are read only
  // when the bonus is earned, and if they cannot be read the car starts normally.
  if (inTime && !early && car != nullptr && BonusSpeed(&bonus)) {
    car->m_Speed = bonus;
    Say("Sounds\\Derape1.S8B");
  }
}
