// Sound channels and volumes: the character's voice, the radio, the car's interior sounds, the
// ambient loops and the random effects, each one sound of the mixer addressed by its ID and
// reloaded with other files as the game goes. Without a mixer (sound switched off) every
// operation returns at once; only the horn's stimulus still reaches the creatures.
#include <cmath>
#include <cstdio>

#include "rkActor.h"
#include "rkCursor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "rkZone2D.h"

namespace {

// Rows of m_Volumes, in the order of "Data\Volumes.ini".
enum {
  kVolumeVoice = 0,
  kVolumeEngine,
  kVolumeHorn,
  kVolumeRadio,
  kVolumeCountryside,
  kVolumeGhost,
  kVolumeCircuit,
  kVolumeEffects,
};

// Rows of the random effect table.
enum {
  // These values index m_EffectSets, so their order must match kRows in InitRandomEffects:
  // kEffectsGhost is 1, the row of letter F.
  kEffectsDefault = 0,
  kEffectsGhost,
  kEffectsC,
  kEffectsE,
  kEffectsL,
  kEffectsV,
  kEffectsM,
  kEffectsG,
  kEffectsD,
};

const uint32_t kGhostStation = 7;
const int32_t kCursorMain = 0;
const int32_t kCursorWait = 3;

// A channel: a secondary-buffer sound of the mixer loaded with its first file; its mixer ID.
uint32_t MakeChannel(rkSoundMixerDirectX *mixer, const char *name, const char *file, bool loops,
                     const float *volume) {
  // The mixer must not be null; the callers test it. A null volume leaves the sound's own setting,
  // which suits the voice, radio and effects channels because they set theirs after each load.
  rkSoundDirectX *sound = new rkSoundDirectX(mixer->m_DirectSound, name, 1, -1);
  sound->LoadS8B(file);
  if (loops) sound->SetLoop(-1);
  if (volume != nullptr) sound->SetVolume(*volume);
  mixer->AddSound(sound);
  return sound->m_ID;
}

// A successful FindSound leaves the list's current node on the sound, so it is read at once,
// before another search can move it. An unknown ID changes nothing.
void MarkLooping(rkSoundMixer *mixer, uint32_t id) {
  if (mixer->FindSound(mixer->AvailableSoundsList, id) != RKMIXER_FOUND) return;
  static_cast<rkSound *>(mixer->AvailableSoundsList->m_Current->m_Object)->SetLoop(-1);
}

// The manager's default cursor replaced, the reference moving from the old to the new one.
void SetDefaultCursor(rkZone2DManager *manager, rkCursor *cursor) {
  if (manager->m_DefaultCursor == cursor) return;
  // The new cursor is held before the old one is released, so the manager never points at a cursor
  // it has no reference to.
  if (cursor != nullptr) cursor->Hold();
  if (manager->m_DefaultCursor != nullptr) manager->m_DefaultCursor->Release();
  manager->m_DefaultCursor = cursor;
}

}  // namespace

// The first car actor wins over m_PlayerActor. The result is null when neither exists, so callers
// test it.
rkActor *rkGameManager::PlayerCar() {
  return m_CarActors[0] != nullptr ? m_CarActors[0] : m_PlayerActor;
}

void rkGameManager::CreateVoiceChannel() {
  if (m_pSoundMixer == nullptr) return;
  m_VoiceID = MakeChannel(m_pSoundMixer, "Voix Tiraso", "Sounds\\KTRIT07.S8B", false, nullptr);
}

// The hook runs first, even without a mixer and even for null. A null file only silences the line
// being spoken; otherwise the channel is stopped, reloaded, given its volume again and played.
void rkGameManager::Say(const char *file) {
  if (m_OnSay) m_OnSay(file);
  if (m_pSoundMixer == nullptr) return;
  m_pSoundMixer->Stop(m_VoiceID);
  if (file == nullptr) return;
  m_pSoundMixer->LoadSound(m_VoiceID, file, 1);
  m_pSoundMixer->SetVolume(m_VoiceID, m_Volumes[kVolumeVoice]);
  m_pSoundMixer->Play(m_VoiceID, 1);
}

void rkGameManager::SayRandomLine() {
  // The flag is used up before anything else, so the introduction below runs at most once each
  // time m_FirstTime is set.
  int32_t first = m_FirstTime;
  m_FirstTime = 0;
  if (!first) {
    char file[64];
    snprintf(file, sizeof(file), "Sounds\\KTRIT%02ld.S8B", 2L + PlatformRand() % 8);
    Say(file);
    return;
  }
  rkZone2DManager *cockpit = m_pCockpitManager;
  if (m_pSoundMixer != nullptr) {
    if (cockpit != nullptr) {
      // The cockpit is disabled and shows the wait cursor while the introduction plays; both are
      // undone after the loop, however it ends.
      cockpit->m_Disabled = 1;
      SetDefaultCursor(cockpit, m_Cursors[kCursorWait]);
    }
    Say("Sounds\\KTRIT01.S8B");
    // The wait ends with the line; a channel the mixer does not know (-999) ends it too.
    while (m_pSoundMixer->GetState(m_VoiceID) == RKSOUND_PLAYING && ScreenMayGoOn()) {
      // This loop stands in for the normal frame loop, so it must pump messages itself; otherwise
      // neither a click nor the closing of the window would be noticed.
      PumpMessages(0);
      if (m_MouseButtons != 0) {
        Say(nullptr);
        break;
      }
      // Buttons are passed as 0, so the click that cuts the line short does not also press
      // something in the cockpit.
      if (cockpit != nullptr) cockpit->Update(m_MouseX & ~1, m_MouseY, 0, 0, nullptr);
      if (m_pDevice != nullptr) {
        m_pDevice->Clear(1, 1);
        if (m_SceneManager != nullptr) m_pDevice->DrawSceneHierarchies(m_SceneManager);
      }
      if (cockpit != nullptr) cockpit->RunIdleFunctions();
      DrawCockpit(1);
      DrawCursor(-1, m_MouseX & ~1, m_MouseY);
      Present();
    }
  }
  if (cockpit != nullptr) {
    cockpit->m_Disabled = 0;
    SetDefaultCursor(cockpit, m_Cursors[kCursorMain]);
  }
  // After the introduction the help zone's first click function is run directly, as if the player
  // had clicked it. This happens without a mixer too.
  if (m_pHelpZone != nullptr && m_pHelpZone->m_ClickFuncs != nullptr &&
      m_pHelpZone->m_ClickFuncs[0] != nullptr)
    m_pHelpZone->m_ClickFuncs[0]->Execute(m_pHelpZone, nullptr);
}

// --- the radio

void rkGameManager::CreateRadio() {
  if (m_pSoundMixer == nullptr) return;
  m_RadioID = MakeChannel(m_pSoundMixer, "Radio", "Sounds\\RADIO1.S8B", false, nullptr);
  m_RadioOn = 0;
}

namespace {

// The radio keeps one mixer ID and changes its file: station 3 loads Radio3.S8B. Volume and
// looping are set again after the load and before playing.
void TuneStation(rkSoundMixer *mixer, uint32_t id, uint32_t station, float volume) {
  char file[64];
  snprintf(file, sizeof(file), "Sounds\\Radio%01lu.S8B", (unsigned long)station);
  mixer->Stop(id);
  mixer->LoadSound(id, file, 1);
  mixer->SetVolume(id, volume);
  MarkLooping(mixer, id);
  mixer->Play(id, 1);
}

}  // namespace

void rkGameManager::ToggleRadio() {
  if (m_pSoundMixer == nullptr) return;
  if (m_RadioOn) {
    m_pSoundMixer->Stop(m_RadioID);
    m_RadioOn = 0;
    return;
  }
  m_RadioOn = 1;
  // In the ghost world m_RadioStation is not touched, so TuneChosenStation can later go back to
  // the station picked before.
  uint32_t station = kGhostStation;
  if (!m_bGhostWorld) {
    // A count of 0 is taken as 1 to avoid a division by zero. With 6 stations, a random 20 gives 1
    // + 20 % 6 = 3.
    uint32_t count = m_RadioStationCount != 0 ? m_RadioStationCount : 1;
    m_RadioStation = 1 + (uint32_t)PlatformRand() % count;
    station = m_RadioStation;
  }
  TuneStation(m_pSoundMixer, m_RadioID, station, m_Volumes[kVolumeRadio]);
}

void rkGameManager::ResumeRadio() {
  if (m_pSoundMixer == nullptr || !m_RadioOn) return;
  m_pSoundMixer->Play(m_RadioID, 1);
}

// m_RadioOn stays set, so this is a pause that ResumeRadio can end; ToggleRadio is what really
// switches the radio off.
void rkGameManager::StopRadio() {
  if (m_pSoundMixer == nullptr || !m_RadioOn) return;
  m_pSoundMixer->Stop(m_RadioID);
}

void rkGameManager::TuneGhostStation() {
  if (m_pSoundMixer == nullptr || !m_RadioOn) return;
  TuneStation(m_pSoundMixer, m_RadioID, kGhostStation, m_Volumes[kVolumeRadio]);
}

void rkGameManager::TuneChosenStation() {
  if (m_pSoundMixer == nullptr || !m_RadioOn) return;
  TuneStation(m_pSoundMixer, m_RadioID, m_RadioStation, m_Volumes[kVolumeRadio]);
}

// --- the car

void rkGameManager::CreateInteriorSounds() {
  if (m_pSoundMixer == nullptr) return;
  m_EngineID = MakeChannel(m_pSoundMixer, "INTSND_Moteur", "Sounds\\Moteur.S8B", true,
                           &m_Volumes[kVolumeEngine]);
  m_BrakeID = MakeChannel(m_pSoundMixer, "INTSND_Frein", "Sounds\\Frein1.S8B", false, nullptr);
  m_PunctureID =
      MakeChannel(m_pSoundMixer, "INTSND_Crevaison", "Sounds\\PneuCrev.S8B", false, nullptr);
  // StartSession later loads the session's horn into this same ID, so Horn needs no knowledge of
  // which file is in use.
  m_HornID = MakeChannel(m_pSoundMixer, "INTSND_Klaxon", "Sounds\\Klaxon01.S8B", false,
                         &m_Volumes[kVolumeHorn]);
}

void rkGameManager::StartEngineSound() {
  if (m_pSoundMixer == nullptr) return;
  // This is the pitch UpdateEnginePitch gives at speed 0, so the engine starts at idle.
  m_pSoundMixer->SetPitch(m_EngineID, 0.5f);
  m_pSoundMixer->Play(m_EngineID, 1);
}

void rkGameManager::StopEngineSound() {
  if (m_pSoundMixer == nullptr) return;
  m_pSoundMixer->Stop(m_EngineID);
}

void rkGameManager::UpdateEnginePitch() {
  if (m_pSoundMixer == nullptr) return;
  rkActor *car = PlayerCar();
  float speed = car != nullptr ? car->m_Speed : 0.0f;
  // The absolute value makes reversing sound like driving forward: speeds of 0.25 and -0.25 both
  // give a pitch of 1.
  m_pSoundMixer->SetPitch(m_EngineID, 2.0f * std::fabs(speed) + 0.5f);
}

void rkGameManager::Horn() {
  if (m_pSoundMixer != nullptr) m_pSoundMixer->Play(m_HornID, 1);
  SendHornStimulus();
}

void rkGameManager::SendHornStimulus() {
  rkActor *car = PlayerCar();
  if (car == nullptr) return;
  rkStimulus *horn = new rkStimulus(STIM_HORN, 0, 0);
  // The reference taken here keeps the stimulus alive during the post and is given back
  // afterwards.
  horn->Hold();
  car->PostStimulus(horn);
  horn->Release();
}

// --- ambience and random effects

void rkGameManager::CreateAmbientSounds() {
  // The array positions are the indices PlayAmbient takes: StartSession asks for 0 in the normal
  // world and 1 in the ghost world. Sound 2 is the only one of the four that does not loop.
  if (m_pSoundMixer == nullptr) return;
  m_AmbientID[0] = MakeChannel(m_pSoundMixer, "AMBSND_Camp", "Sounds\\Amb_Camp.S8B", true,
                               &m_Volumes[kVolumeCountryside]);
  m_AmbientID[1] = MakeChannel(m_pSoundMixer, "AMBSND_Fant", "Sounds\\Amb_Fant.S8B", true,
                               &m_Volumes[kVolumeGhost]);
  m_AmbientID[2] =
      MakeChannel(m_pSoundMixer, "AMBSND_FantStorm", "Sounds\\Tonerre1.S8B", false, nullptr);
  m_AmbientID[3] = MakeChannel(m_pSoundMixer, "AMBSND_Circuit", "Sounds\\Amb_Race.S8B", true,
                               &m_Volumes[kVolumeCircuit]);
  m_EffectsID =
      MakeChannel(m_pSoundMixer, "AMBSND_Bruitage", "Sounds\\X_EFF01.S8B", false, nullptr);
  InitRandomEffects();
}

void rkGameManager::PlayAmbient(int32_t index) {
  if (m_pSoundMixer == nullptr) return;
  if (index < -1 || index >= RKGAME_AMBIENTS) return;
  // A loop that is already playing is left alone, so repeated calls do not restart it from the
  // beginning.
  if (index == m_AmbientIndex &&
      m_pSoundMixer->GetState(m_AmbientID[m_AmbientIndex]) == RKSOUND_PLAYING)
    return;
  // An index of -1 replays the current sound and is never stored, so m_AmbientIndex stays usable
  // as an array index. For other values the old sound must be stopped before the index is
  // overwritten.
  if (index != -1) {
    m_pSoundMixer->Stop(m_AmbientID[m_AmbientIndex]);
    m_AmbientIndex = index;
  }
  m_pSoundMixer->Play(m_AmbientID[m_AmbientIndex], 1);
}

// The index is kept, so PlayAmbient(-1) can bring the same sound back.
void rkGameManager::StopAmbient() {
  if (m_pSoundMixer == nullptr) return;
  m_pSoundMixer->Stop(m_AmbientID[m_AmbientIndex]);
}

void rkGameManager::InitRandomEffects() {
  struct Row {
    char letter;
    uint32_t files;
  };
  // Letter and file count must match the numbered files on disk: X with 7 covers X_EFF01 to
  // X_EFF07. Each set waits between 1000 and 5000 ms.
  static const Row kRows[RKGAME_EFFECTSETS] = {
      {'X', 7}, {'F', 11}, {'C', 9}, {'E', 10}, {'L', 6}, {'V', 3}, {'M', 5}, {'G', 9}, {'D', 5},
  };
  for (int i = 0; i < RKGAME_EFFECTSETS; ++i)
    m_EffectSets[i] = rkSoundEffectSet{kRows[i].letter, kRows[i].files, 1000, 5000};
}

int32_t rkGameManager::EffectSetOfZone(int32_t ghostWorld, int32_t zone) {
  // The ghost world overrides the zone number; a zone not listed below uses the default set.
  if (ghostWorld) return kEffectsGhost;
  switch (zone) {
    case 1: case 2: case 3: case 4: case 49: return kEffectsC;
    case 25: case 26: case 27: case 28: case 29: return kEffectsE;
    case 30: case 31: case 32: case 33: return kEffectsL;
    case 8: case 9: case 10: case 11: return kEffectsV;
    case 19: case 20: case 21: case 22: case 23: return kEffectsM;
    case 53: case 54: case 55: return kEffectsG;
    case 50: case 51: case 52: case 56: case 57: case 58: case 66: case 67: return kEffectsD;
    default: return kEffectsDefault;
  }
}

void rkGameManager::UpdateRandomEffects() {
  if (m_pSoundMixer == nullptr) return;
  // Nothing is timed while an effect plays, so the next delay starts only after the sound has
  // ended.
  if (m_pSoundMixer->GetState(m_EffectsID) == RKSOUND_PLAYING) return;
  const rkSoundEffectSet &set = m_EffectSets[EffectSetOfZone(m_bGhostWorld, m_Zone)];
  uint32_t now = timeGetTime();
  if (!m_EffectArmed) {
    m_EffectStart = now;
    m_EffectArmed = 1;
    uint32_t range = set.m_MaxDelay - set.m_MinDelay;
    // The delay is drawn once per wait: with a range of 4000, a random 9500 gives 1000 + 1500 =
    // 2500 ms. An empty range skips the modulo.
    m_EffectDelay = set.m_MinDelay + (range != 0 ? (uint32_t)PlatformRand() % range : 0);
    return;
  }
  // The difference is unsigned, so it stays right when timeGetTime wraps. The set is looked up on
  // each call, so changing zone during the wait changes the file chosen but not the delay.
  if (now - m_EffectStart < m_EffectDelay) return;
  uint32_t files = set.m_Count != 0 ? set.m_Count : 1;
  char file[64];
  // For the F set with 11 files, a random 25 gives 1 + 25 % 11 = 4, hence F_EFF04.S8B.
  snprintf(file, sizeof(file), "Sounds\\%c_EFF%02lu.S8B", (char)set.m_Letter,
           (unsigned long)(1 + (uint32_t)PlatformRand() % files));
  m_pSoundMixer->Stop(m_EffectsID);
  m_pSoundMixer->LoadSound(m_EffectsID, file, 1);
  m_pSoundMixer->SetVolume(m_EffectsID, m_Volumes[kVolumeEffects]);
  m_pSoundMixer->Play(m_EffectsID, 1);
  // Disarming makes the first call after this effect ends draw a new delay.
  m_EffectArmed = 0;
}
