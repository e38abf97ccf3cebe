// Lights, day and night, storm: the scene's ambient light, the sun and the car's headlights, a
// twenty-step fade to night and back when the ghost world starts and ends, and in the ghost
// world a storm whose strikes flash a light and a lightning sprite near the car, with thunder
// that is quieter and lower the farther and shorter the strike.
#include <algorithm>
#include <cmath>

#include "QuonImageSearch.h"
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "rkImportExport.h"
#include "rkSoundMixer.h"

namespace {

const _QNLIGHT_TYPE kPointLight = (_QNLIGHT_TYPE)1;
const _QNTEXTURE_FILTERMODE kNearest = (_QNTEXTURE_FILTERMODE)1;
const _QNTEXTURE_FILTERMODE kLinear = (_QNTEXTURE_FILTERMODE)2;
const int kStormAmbient = 2;  // the thunder is ambient channel 2

// The background colours of the lowest detail level, by day and by night.
const float kDayBackground[3] = {0.60784316f, 0.6784314f, 1.0f};
const float kNightBackground[3] = {0.7529412f, 0.2509804f, 0.18431373f};

// (day - night) x t + night, in single precision.
float Blend(float day, float night, float t) { return (day - night) * t + night; }

// Gives 0 to modulo - 1, so Draw(60) gives 0 to 59. The cast to unsigned comes before the
// remainder, so the result cannot be negative. The modulo must not be zero.
uint32_t Draw(uint32_t modulo) { return (uint32_t)PlatformRand() % modulo; }

}  // namespace

// Sets the lights to full day. With first set it also creates them; a later call keeps the same
// objects and writes the day values over whatever a fade had left in them.
void rkGameManager::CreateLights(int32_t first) {
  if (m_SceneManager == nullptr) return;
  m_SceneManager->SetAmbientLight(0.3f, 0.3f, 0.3f);
  if (first) m_pSun = QuonCreateLight(m_SceneManager, "TheSun");
  if (m_pSun != nullptr) {
    m_pSun->SetType(kPointLight);
    m_pSun->Show();
    m_pSun->SetColor(1.0f, 1.0f, 1.0f);
    m_pSun->SetPosition(50.0f, 200.0f, -100.0f, nullptr);
  }
  if (m_Detail == 2 && m_SceneManager->GetBackgroundMaterial() != nullptr)
    m_SceneManager->GetBackgroundMaterial()->SetDiffuse(kDayBackground[0], kDayBackground[1],
                                                        kDayBackground[2], 1.0f);
  if (first) m_pHeadlights = QuonCreateLight(m_SceneManager, "ThePhares");
  if (m_pHeadlights != nullptr) {
    m_pHeadlights->SetType(kPointLight);
    m_pHeadlights->Show();
    m_pHeadlights->SetColor(1.0f, 1.0f, 1.0f);
    // This range and the linear attenuation below are the day ends of the blends in
    // UpdateDayNight, so a change here has to be made there too, or the headlights jump when a
    // fade starts.
    m_pHeadlights->SetRange(25.0f);
    m_pHeadlights->SetConstantAttenuation(0.1f);
    m_pHeadlights->SetLinearAttenuation(0.9f);
    m_pHeadlights->SetQuadraticAttenuation(0.0f);
  }
  // Step 0 means that no fade is running. A fade cut short is dropped here, which fits the day
  // values just set.
  m_DayNightStep = 0;
  m_DayNightSteps = 20;
  CreateStorm(first);
  // Comes after CreateStorm, which asks for linear magnification on the storm sprite's material.
  // If that material is in the scene's array, the nearest filtering set here replaces it.
  if (first && m_pDriver != nullptr && !m_pDriver->bHardware) SetSoftwareFiltering();
}

void rkGameManager::SetSoftwareFiltering() {
  if (m_SceneManager == nullptr) return;
  QnObjectArray *materials = m_SceneManager->GetMaterialArray();
  for (materials->Reset(); !materials->EndOfList(); materials->Next()) {
    QnMaterial *material = static_cast<QnMaterial *>(materials->GetData());
    if (material == nullptr) continue;
    material->SetTextureMinMode(kNearest);
    material->SetTextureMagMode(kNearest);
  }
}

// Moves a running fade one step per call. The sign of the step is the direction: ShowHiddenPicture
// starts it at -1 towards night and at 1 towards day. The weight t is 1 for full day and 0 for
// full night.
void rkGameManager::UpdateDayNight() {
  int32_t n = m_DayNightSteps;
  int32_t s = m_DayNightStep;
  if (s == 0 || n == 0) return;
  // The end is tested before any colour is set, so the call that finds step 20 or -20 only clears
  // the step. With 20 steps, t goes from 0.05 to 0.95 towards day and from 0.95 to 0.05 towards
  // night.
  if (s == n || s == -n) {
    m_DayNightStep = 0;
    return;
  }
  float t;
  if (s > 0) {
    t = (float)s / (float)n;
    m_DayNightStep = s + 1;
  } else {
    t = (float)(n + s) / (float)n;
    m_DayNightStep = s - 1;
  }
  // Blue falls only towards 0.3 while red and green follow t, so the night light is bluish: at t =
  // 0.05 the sun is 0.05, 0.05, 0.335.
  if (m_pSun != nullptr) m_pSun->SetColor(t, t, Blend(1.0f, 0.3f, t));
  if (m_pHeadlights != nullptr) {
    m_pHeadlights->SetColor(1.0f, 1.0f, t);
    m_pHeadlights->SetRange(Blend(25.0f, 10.0f, t));
    m_pHeadlights->SetConstantAttenuation(0.1f);
    m_pHeadlights->SetLinearAttenuation(Blend(0.9f, 9.9f, t));
    m_pHeadlights->SetQuadraticAttenuation(0.0f);
  }
  if (m_Detail == 2 && m_SceneManager != nullptr &&
      m_SceneManager->GetBackgroundMaterial() != nullptr)
    m_SceneManager->GetBackgroundMaterial()->SetDiffuse(
        Blend(kDayBackground[0], kNightBackground[0], t),
        Blend(kDayBackground[1], kNightBackground[1], t),
        Blend(kDayBackground[2], kNightBackground[2], t), 1.0f);
  UpdateStorm();
}

void rkGameManager::CreateStorm(int32_t first) {
  if (m_SceneManager == nullptr) return;
  if (first) m_pStormLight = QuonCreateLight(m_SceneManager, "TheStorm");
  if (m_pStormLight != nullptr) {
    m_pStormLight->SetType(kPointLight);
    // The light stays hidden until UpdateStorm shows a strike.
    m_pStormLight->Hide();
    m_pStormLight->SetColor(1.0f, 1.0f, 1.0f);
    m_pStormLight->SetRange(30.0f);
  }
  m_bStormFlash = 0;
  m_bStormWaiting = 0;
  if (!first) {
    ShowStrike(0);  // a strike cut short by the end of a session is not left on show
    return;
  }
  // The sprite comes from the loaded scene, so the world must be loaded before the first call. The
  // class bits are tested before the cast because the lookup goes by name alone.
  QnObject *found = m_SceneManager->GetObjectByName("x3ds_s-storm");
  if (found != nullptr && (found->GetClassID() & QNCID_SPRITE3D) == QNCID_SPRITE3D) {
    m_pStormSprite = static_cast<QnSprite3D *>(found);
    m_pStormSprite->Hide();
    m_pStormSprite->SetSize(2.0f, 10.0f);
    m_pStormSprite->Update();
    QnMaterial *material = m_pStormSprite->GetMaterial();
    if (material != nullptr) {
      material->SetTextureMinMode(kNearest);
      material->SetTextureMagMode(kLinear);
      QnTexture *texture = material->GetTexture();
      if (texture != nullptr) {
        if (m_pDevice != nullptr) texture->SetAsCurrent(m_pDevice);
        texture->SetTransparency(1);
        // Colour 0 is black, so the black parts of a storm picture do not show.
        texture->SetTransparentColor(0);
      }
    }
  }
  rkImportExport *images = GetImportExport();
  for (int i = 0; i < RKGAME_STORMPICTURES; ++i) {
    // A slot already filled is kept, so its picture is not lost by loading over it. A slot whose
    // picture fails to load stays null, and DrawStormPicture skips it.
    if (m_StormPictures[i] != nullptr || images == nullptr) continue;
    char name[64];
    snprintf(name, sizeof(name), "Textures\\Storm%d.bmp", i + 1);
    rkBitmap *picture = nullptr;
    if (images->LoadImage(name, &picture, 1) == 0) m_StormPictures[i] = picture;
  }
}

void rkGameManager::ShowStrike(int32_t shown) {
  if (m_pStormLight != nullptr) {
    if (shown)
      m_pStormLight->Show();
    else
      m_pStormLight->Hide();
  }
  if (m_pStormSprite != nullptr) {
    if (shown)
      m_pStormSprite->Show();
    else
      m_pStormSprite->Hide();
  }
}

// Puts the strike at a whole offset of -30 to 29 from the car in x and in z, at a fixed height of
// 10. With the car at x = 100, a draw of 45 gives 115.
void rkGameManager::PlaceStrike() {
  m_StormPosition[0] = m_CarPosition[0] - 30.0f + (float)Draw(60);
  m_StormPosition[1] = 10.0f;
  m_StormPosition[2] = m_CarPosition[2] - 30.0f + (float)Draw(60);
  if (m_pStormLight != nullptr)
    m_pStormLight->SetPosition(m_StormPosition[0], m_StormPosition[1], m_StormPosition[2],
                               nullptr);
  if (m_pStormSprite != nullptr)
    m_pStormSprite->SetPosition(m_StormPosition[0], m_StormPosition[1], m_StormPosition[2],
                                nullptr);
}

// Copies one storm picture into the sprite's texture through a bitmap wrapped around the texture's
// surface. The pixel pointer is used only between the lock and its release.
void rkGameManager::DrawStormPicture(int32_t index) {
  if (index < 0 || index >= RKGAME_STORMPICTURES) return;
  rkBitmap *picture = m_StormPictures[index];
  if (picture == nullptr || m_pStormSprite == nullptr || m_pDevice == nullptr) return;
  QnMaterial *material = m_pStormSprite->GetMaterial();
  QnTexture *texture = material != nullptr ? material->GetTexture() : nullptr;
  if (texture == nullptr) return;
  rkBitmap *wrapper = nullptr;
  LockTextureAsBitmap(texture, &wrapper);
  if (wrapper == nullptr) return;
  uint8_t *pixels = texture->LockSurfacePtr(m_pDevice, 0);
  if (pixels != nullptr) {
    wrapper->SetData(pixels);
    // The rectangle copied has the size of the texture, not that of the picture.
    picture->MoveTo(wrapper, 0, 0, wrapper->sizeX - 1, wrapper->sizeY - 1, 0, 0);
    texture->ReleaseSurfacePtr(m_pDevice, 0);
    texture->SetAsCurrent(m_pDevice);
    texture->SetTransparency(1);
    texture->SetTransparentColor(0);
    texture->Restore();
  }
  // Outside the test on the pixels, so the wrapper is given back even when the surface could not
  // be locked.
  wrapper->Release();
}

// Runs the storm on the millisecond clock: a pause, then a flickering strike, then the next pause.
// With both flags at 0 no pause has been drawn yet.
void rkGameManager::UpdateStorm() {
  uint32_t now = timeGetTime();
  if (!m_bGhostWorld) {
    if (m_bStormFlash) {
      ShowStrike(0);
      if (m_pSoundMixer != nullptr) m_pSoundMixer->Stop(m_AmbientID[kStormAmbient]);
    }
    // Clearing both flags makes the next ghost world begin with a new pause.
    m_bStormFlash = 0;
    m_bStormWaiting = 0;
    return;
  }
  if (!m_bStormFlash) {
    if (!m_bStormWaiting) {
      m_bStormWaiting = 1;
      // A pause of 1000 to 2999 ms.
      m_StormPause = 1000 + Draw(2000);
      m_StormPhaseStart = now;
      return;
    }
    // The unsigned difference stays right when the millisecond clock wraps round to 0.
    if (now - m_StormPhaseStart < m_StormPause) return;
    m_StormPhaseStart = now;
    m_bStormWaiting = 0;
    m_bStormFlash = 1;
    m_StormFlickerPeriod = Draw(200);
    m_StormFlickerTime = now;
    m_StormFlashLength = 500 + Draw(2350);
    PlaceStrike();
    if (m_pSoundMixer != nullptr) {
      uint32_t thunder = m_AmbientID[kStormAmbient];
      float dx = m_StormPosition[0] - m_CarPosition[0];
      float dz = m_StormPosition[2] - m_CarPosition[2];
      float d = std::sqrt(dx * dx + dz * dz);
      // Full volume below a distance of 18, then a straight fall to 0.8 at 43 and beyond: 30.5
      // gives 12.5 x 0.04 x 0.2 + 0.8 = 0.9.
      float volume = d < 18.0f ? 1.0f : (25.0f - std::min(d - 18.0f, 25.0f)) * 0.04f * 0.2f + 0.8f;
      m_pSoundMixer->SetVolume(thunder, volume);
      m_pSoundMixer->SetPitch(thunder, 1.3f - (3350.0f / (float)m_StormFlashLength) * 0.3f);
      m_pSoundMixer->Play(thunder, 1);
    }
    return;
  }
  if (now - m_StormPhaseStart < m_StormFlashLength) {
    // The strike is dark until the flicker period is over, then shown with a random picture until
    // the next call. A new period of 0 to 199 ms is drawn each time, so the flashes come unevenly.
    if (now - m_StormFlickerTime < m_StormFlickerPeriod) {
      ShowStrike(0);
      return;
    }
    m_StormFlickerTime = now;
    m_StormFlickerPeriod = Draw(200);
    ShowStrike(1);
    DrawStormPicture((int32_t)Draw(5));
    return;
  }
  // The strike goes straight to the next pause. It is hidden below because the last call may have
  // left it shown; the thunder is not stopped here, so it can outlast the flash.
  m_bStormFlash = 0;
  m_bStormWaiting = 1;
  m_StormPhaseStart = now;
  m_StormPause = 1000 + Draw(2000);
  m_StormFlashLength = 500 + Draw(2350);
  PlaceStrike();
  ShowStrike(0);
}

void rkGameManager::FreeStorm() {
  for (int i = 0; i < RKGAME_STORMPICTURES; ++i) {
    if (m_StormPictures[i] != nullptr) m_StormPictures[i]->Release();
    // The null lets FreeStorm run twice without a second release, and lets a later first call of
    // CreateStorm load the picture again.
    m_StormPictures[i] = nullptr;
  }
}
