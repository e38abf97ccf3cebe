// The car wears out while it drives in the open world: every few thousand units a tyre bursts
// and the car goes to the garage; the petrol runs down until the car goes to the petrol
// station. Each event stops the car and plays a short scene: the on-board computer speaks, a
// clip plays in the cockpit's event window when the view is inside, and a full-screen clip
// over a background picture closes it. Also the cockpit's petrol gauge, drawn every frame.
#include <cmath>

#include "rkActor.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkSound.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkVmd.h"
#include "rkZone2D.h"

namespace {

const int32_t kEventClip = 9;    // the reusable clip of m_IconClips
const int32_t kWaitCursor = 3;   // "Curseur Wait"
const int32_t kPanelDown = 1;    // "Cockpit Down", where the gauge is
const uint32_t kIconClipMs = 66;

}  // namespace

// The two scenes' files; the background by car colour 1, 2, 3, other.
struct rkCutScene {
  const char *m_Lines[3];   // before the clips, with the event-icon clip, after the cut scene
  const char *m_FirstLine;  // the petrol station says one more line first; NULL for none
  const char *m_IconClip, *m_IconSound;
  const char *m_CutClip, *m_CutSound;
  const char *m_Backgrounds[4];
};

namespace {

const rkCutScene kGarage = {
    {"Synchro\\KORET20", "Synchro\\KORET21", "Synchro\\KORET22"},
    nullptr,
    "Vmd\\cx-gar01.vmd",
    "Sounds\\cx-gar01.s8b",
    "Vmd\\Cx-gar02.vmd",
    "Sounds\\Cx-gar02.S8b",
    {"MAp\\cutjpan.bmp", "MAp\\cutrpan.bmp", "MAp\\cutvpan.bmp", "MAp\\cutbpan.bmp"}};
const rkCutScene kPetrolStation = {
    {"Synchro\\KORET03", "Synchro\\KORET04", "Synchro\\KORET05"},
    "Synchro\\KORET02",
    "Vmd\\cx-pom01.vmd",
    "Sounds\\cx-pom01.s8b",
    "Vmd\\Cx-pom02.vmd",
    "Sounds\\Cx-pom02.S8b",
    {"MAp\\cutjess.bmp", "MAp\\cutress.bmp", "MAp\\cutvess.bmp", "MAp\\cutbess.bmp"}};

// Gauge colours in a bitmap's own form, by its depth; false for a depth that gets no gauge.
bool GaugeColours(int32_t depth, int32_t fuel, uint32_t *background, uint32_t *bar) {
  // Green when full, yellow at half, red when nearly empty.
  int64_t red, green;
  if (fuel <= 5000) {
    red = 128;
    green = 128 * (int64_t)fuel / 5000;
  } else {
    green = 128;
    red = (1280000 - 128 * (int64_t)fuel) / 5000;
  }
  uint32_t r = (uint32_t)red, g = (uint32_t)green;
  switch (depth) {
    case 15:
      *background = 0x10AC;
      *bar = ((r & 0xF8) << 7) | ((g & 0xF8) << 2);
      return true;
    case 16:
      *background = 0x214C;
      *bar = ((r & 0xF8) << 8) | ((g & 0xFC) << 3);
      return true;
    case 24:
    case 32:
      *background = 0x212963;
      *bar = (r << 16) | (g << 8);
      return true;
    default:
      return false;
  }
}

}  // namespace

float rkGameManager::NextPunctureDistance() { return (float)(1500 + PlatformRand() % 3500); }

bool rkGameManager::SoundPlays(uint32_t id) {
  return m_pSoundMixer != nullptr && m_pSoundMixer->GetState(id) == RKSOUND_PLAYING;
}

bool rkGameManager::ComputerSpeaks() {
  return m_pSynchro != nullptr && SoundPlays(m_pSynchro->m_SoundID);
}

bool rkGameManager::SceneWaitFrame(const std::function<void()> &eventWindow) {
  PumpMessages(0);
  if (m_MouseButtons != 0 || !ScreenMayGoOn()) {
    if (m_pSoundMixer != nullptr && m_pSynchro != nullptr)
      m_pSoundMixer->Stop(m_pSynchro->m_SoundID);
    return false;
  }
  m_pDevice->Clear(1, 1);
  m_pDevice->DrawSceneHierarchies(m_SceneManager);
  if (m_pCockpitManager != nullptr) m_pCockpitManager->RunIdleFunctions();
  if (eventWindow) {
    eventWindow();
    DrawCockpit(0);
  } else {
    DrawCockpit(1);
  }
  DrawCursorPicture(m_Cursors[kWaitCursor], m_MouseX, m_MouseY);
  Present();
  return true;
}

void rkGameManager::WaitWhileSounding(uint32_t id) {
  while (SoundPlays(id) && SceneWaitFrame(nullptr)) {
  }
}

void rkGameManager::ComputerSaysAndWaits(const char *stem) {
  ComputerSays(stem);
  WaitWhileSounding(m_pSynchro->m_SoundID);
}

void rkGameManager::PlayEventIconClip(const char *video, const char *sound, const char *line) {
  rkVmd *clip = m_IconClips[kEventClip];
  // A clip that does not open is over before it starts.
  bool opened = clip != nullptr && clip->Open(video, rkVmd::InMemory) == rkVmd::Opened;
  Say(sound);
  ComputerSays(line);
  uint32_t stepTime = timeGetTime();
  auto clipEnded = [&]() { return !opened || clip->m_State == rkVmd::Ended; };
  auto window = [&]() {
    uint32_t now = timeGetTime();
    if (opened && now - stepTime > kIconClipMs) {
      stepTime = now;
      StepClip(clip, RKSPRITE_EVENT, 0);
    }
    DrawEventSprite();
  };
  while ((ComputerSpeaks() || !clipEnded()) && SceneWaitFrame(window)) {
  }
  StopEventVideo();
}

void rkGameManager::PlayScene(const rkCutScene &scene) {
  if (rkActor *car = PlayerCar()) car->m_Speed = 0.0f;
  UpdateEnginePitch();
  if (scene.m_FirstLine != nullptr) ComputerSaysAndWaits(scene.m_FirstLine);
  ComputerSaysAndWaits(scene.m_Lines[0]);
  if (IsCameraInside()) PlayEventIconClip(scene.m_IconClip, scene.m_IconSound, scene.m_Lines[1]);
  int32_t colour = m_CarColour >= 1 && m_CarColour <= 3 ? m_CarColour - 1 : 3;
  PlayCutScene(scene.m_CutClip, scene.m_CutSound, scene.m_Backgrounds[colour], 12);
  ComputerSaysAndWaits(scene.m_Lines[2]);
  FlushKeyStates();
  if (m_pCockpitManager != nullptr) m_pCockpitManager->ResetTimeOuts();
}

void rkGameManager::UpdatePuncture() {
  float dx = m_CarPosition[0] - m_PrevCarPosition[0];
  float dy = m_CarPosition[1] - m_PrevCarPosition[1];
  float dz = m_CarPosition[2] - m_PrevCarPosition[2];
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  m_Distance += d;
  if (!m_bGhostWorld && !m_bFuelPaused[1] && !m_bRacing) m_PunctureDistance -= d;
  if (m_PunctureDistance <= 0) {
    m_PunctureDistance = NextPunctureDistance();
    if (m_pSoundMixer != nullptr && m_pSynchro != nullptr && m_pDevice != nullptr) {
      if (rkActor *car = PlayerCar()) car->m_Speed = 0.0f;
      UpdateEnginePitch();
      m_pSoundMixer->Play(m_PunctureID, RKSOUND_PLAY_RESTART);
      WaitWhileSounding(m_PunctureID);
      PlayScene(kGarage);
    }
  }
  UpdateFuel(d);
}

void rkGameManager::UpdateFuel(float d) {
  uint32_t now = timeGetTime();
  if (m_bGhostWorld || m_bFuelPaused[0] || m_bRacing) {
    m_FuelTickTime = now;
  } else {
    if (d == 0.0f) {
      if (now - m_FuelTickTime >= 90) {
        m_Fuel -= 1;
        m_FuelTickTime = now;
      }
    } else {
      // 4 units a unit of distance; the fraction a frame leaves is taken with the next ones,
      // so that what a drive costs does not depend on the frame rate.
      float cost = d * 4.0f + m_FuelOwed;
      int32_t whole = (int32_t)cost;
      m_Fuel -= whole;
      m_FuelOwed = cost - (float)whole;
      m_FuelTickTime = now;
    }
    if (m_Fuel < 1) {
      m_Fuel = 10000;
      if (m_pSoundMixer != nullptr && m_pSynchro != nullptr && m_pDevice != nullptr)
        PlayScene(kPetrolStation);
    } else if (!m_bFuelWarned && m_Fuel < 1250) {
      ComputerSays("Synchro\\KORET01");
      m_bFuelWarned = 1;
    }
  }
  DrawFuelGauge();
}

void rkGameManager::DrawFuelGauge() {
  QnSprite *sprite = m_PanelSprites[kPanelDown];
  rkBitmap *bitmap = m_PanelBitmaps[kPanelDown];
  uint32_t background, bar;
  if (sprite == nullptr || bitmap == nullptr || m_pDevice == nullptr ||
      !GaugeColours(bitmap->bitsPerPixel, m_Fuel, &background, &bar))
    return;
  uint8_t *pixels = (uint8_t *)sprite->LockSurfacePtr(m_pDevice, 0);
  if (pixels == nullptr) return;
  bitmap->SetData(pixels);
  bitmap->FillRect(190, 118, 199, 178, background);
  if (m_Fuel != 0) {
    // Unsigned as the gauge always was: more than a full tank wraps to a top below the bar.
    uint32_t top = 118 + (600000u - 60u * (uint32_t)m_Fuel) / 10000u;
    if (top <= 178) bitmap->FillRect(190, (int32_t)top, 199, 178, bar);
  }
  sprite->ReleaseSurfacePtr(m_pDevice, 0);
}

void rkGameManager::PlayCutScene(const char *video, const char *sound, const char *background,
                                 int32_t fps) {
  if (m_pDevice == nullptr || m_SceneManager == nullptr || video == nullptr) return;
  rkVmd *clip = new rkVmd(video, rkVmd::InMemory);
  QnSprite *picture = QuonCreateSprite(m_SceneManager, "CutVmd");
  QnSprite *behind = nullptr;
  rkBitmap *bitmap = nullptr;
  if (picture != nullptr) {
    picture->Load("Map\\Cutvmd.bmp", 0);
    picture->SetAsCurrent(m_pDevice);
    LockTextureAsBitmap(picture, &bitmap);
  }
  if (picture != nullptr && background != nullptr) {
    behind = QuonCreateSprite(m_SceneManager, "CutVmdFond");
    if (behind != nullptr) {
      behind->Load(background, 0);
      behind->SetAsCurrent(m_pDevice);
      picture->SetTransparency(1);
      picture->SetTransparentColor(0);
    }
  }
  // A clip that does not open, or has no frame, ends at once.
  bool playing = clip->m_State == rkVmd::Opened && clip->m_FrameCount > 0 && picture != nullptr &&
                 bitmap != nullptr;
  auto step = [&](bool first) {
    uint8_t *pixels = (uint8_t *)picture->LockSurfacePtr(m_pDevice, 0);
    if (pixels == nullptr) return;
    bitmap->SetData(pixels);
    if (first) clip->GotoFrame(0);
    else clip->NextFrame();
    if (clip->m_State == rkVmd::Playing) clip->DrawFrame(bitmap);
    picture->ReleaseSurfacePtr(m_pDevice, 0);
  };
  auto draw = [&]() {
    DrawSprite(behind, 0, 0);
    DrawSprite(picture, 0, 0);
    Present();
  };
  if (playing) {
    m_pDevice->ClearBackBuffer();
    step(true);
    draw();
    // At least one step period; no rate means a step every frame.
    uint32_t period = fps > 0 ? 1000u / (uint32_t)fps : 0u;
    uint32_t start = timeGetTime();
    if (sound != nullptr) Say(sound);
    while (clip->m_State != rkVmd::Ended) {
      PumpMessages(0);
      if (m_MouseButtons != 0 || !ScreenMayGoOn()) break;
      m_pDevice->ClearBackBuffer();
      uint32_t now = timeGetTime();
      if (now - start >= period) {
        start = now;
        step(false);
      }
      draw();
    }
  }
  m_pDevice->ClearBackBuffer();
  Present();
  delete clip;
  delete bitmap;
  if (behind != nullptr) QuonDeleteObject(behind);
  if (picture != nullptr) QuonDeleteObject(picture);
  Say(nullptr);
}
