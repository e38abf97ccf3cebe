// The sound actions: play, play by the camera's distance, stop, and pitch from the speed.
#include "rkActionSound.h"

#include <cmath>

#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkCameraActor.h"
#include "rkList.h"
#include "rkSound.h"
#include "rkSoundMixer.h"

namespace {

// The mixer's sound of that name, or NULL (the list's cursor is left on it).
rkSound *Registered(rkSoundMixer *mixer, const char *soundName) {
  if (mixer == nullptr || soundName == nullptr || mixer->AvailableSoundsList == nullptr)
    return nullptr;
  rkList *list = mixer->AvailableSoundsList;
  if (mixer->FindSound(list, soundName) != RKMIXER_FOUND || list->m_Current == nullptr)
    return nullptr;
  return static_cast<rkSound *>(list->m_Current->m_Object);
}

// The sound set-up of the play and pitch actions: the sound of that name, else created and
// loaded by the mixer from the source. An existing sound is used unchanged, also one the mixer
// registered without data (its file was missing or damaged): playing it plays silence. Mode 4
// alone makes it loop forever. Without a sound the action keeps no mixer either.
template <typename Source>
void SetUpSound(rkSoundMixer *mixer, const char *soundName, Source source, int32_t mode,
                rkSound *&sound, uint32_t &id, rkSoundMixer *&kept) {
  sound = nullptr;
  id = 0;
  kept = nullptr;
  if (mixer == nullptr || soundName == nullptr) return;
  rkSound *found = Registered(mixer, soundName);
  if (found == nullptr && source != nullptr) {
    mixer->AddSound(soundName, source);
    found = Registered(mixer, soundName);
  }
  if (found == nullptr) return;
  if (mode == RKACTION_LOOP) found->SetLoop(-1);
  sound = found;
  id = found->m_ID;
  kept = mixer;
}

// The play mode of a sound's first play: resume for Loop, else restart.
int32_t FirstPlayMode(int32_t mode) {
  return (mode & RKACTION_LOOP) ? RKSOUND_PLAY_RESUME : RKSOUND_PLAY_RESTART;
}

// A sound that does not loop and whose position is back at 0 has ended.
bool Ended(rkSound *sound) { return sound->GetPositionBytes() == 0 && sound->m_Loop == 0; }

rkActor *CameraOf(rkAction *action) {
  rkActorManager *manager = action->GetActorManager();
  return manager != nullptr ? manager->m_CameraActor : nullptr;
}

}  // namespace

// --- PLAYSOUND

rkActionPlaySound::rkActionPlaySound(rkActionSequence *sequence, const char *soundName,
                                     rkFile *file, rkSoundMixer *mixer, float volume,
                                     int32_t mode, const char *name)
    : rkAction(sequence, name != nullptr ? name : "PLAYSOUND", 0, 3, 1, mode),
      m_Sound(nullptr),
      m_SoundID(0),
      m_Mixer(nullptr),
      m_FirstStep(1),
      m_Volume(volume) {
  SetUpSound(mixer, soundName, file, mode, m_Sound, m_SoundID, m_Mixer);
}

rkActionPlaySound::~rkActionPlaySound() {}

void rkActionPlaySound::Execute() {
  if (m_Sound == nullptr) {
    StopAndReset();
    return;
  }
  if (!m_FirstStep && Ended(m_Sound)) {
    // The flag is set again here so that the next run of the action starts the sound afresh:
    // left clear, that run would find the position still at 0, take the sound for ended and
    // stop at once without playing it.
    m_FirstStep = 1;
    StopAndReset();
    return;
  }
  m_Mixer->SetVolume(m_SoundID, m_Volume);
  m_Mixer->Play(m_SoundID, m_FirstStep ? FirstPlayMode(m_Mode) : RKSOUND_PLAY_RESUME);
  m_FirstStep = 0;
}

// --- PLAYSOUND3D

rkActionPlaySound3D::rkActionPlaySound3D(rkActionSequence *sequence, const char *soundName,
                                         rkFile *file, rkSoundMixer *mixer, float volume,
                                         int32_t mode, float maxDistance, const char *name)
    : rkAction(sequence, name != nullptr ? name : "PLAYSOUND3D", 0, 3, 1, mode) {
  Init(volume, maxDistance);
  SetUpSound(mixer, soundName, file, mode, m_Sound, m_SoundID, m_Mixer);
}

rkActionPlaySound3D::rkActionPlaySound3D(rkActionSequence *sequence, const char *soundName,
                                         const char *fileName, rkSoundMixer *mixer,
                                         float volume, int32_t mode, float maxDistance,
                                         const char *name)
    : rkAction(sequence, name != nullptr ? name : "PLAYSOUND3D", 0, 3, 1, mode) {
  Init(volume, maxDistance);
  SetUpSound(mixer, soundName, fileName, mode, m_Sound, m_SoundID, m_Mixer);
}

void rkActionPlaySound3D::Init(float volume, float maxDistance) {
  m_Sound = nullptr;
  m_SoundID = 0;
  m_Mixer = nullptr;
  m_FirstStep = 1;
  m_Actor = GetActor();
  m_Camera = nullptr;
  m_MaxDistance = maxDistance;
  m_FullDistance = maxDistance * 0.25f;
  m_Volume = volume;
  m_Started = 0;
}

rkActionPlaySound3D::~rkActionPlaySound3D() {}

void rkActionPlaySound3D::Execute() {
  if (m_Mixer == nullptr || m_Sound == nullptr) return;
  if (m_FirstStep) {
    m_Actor = GetActor();
    m_Camera = CameraOf(this);
    m_FirstStep = 0;
    m_Started = 0;
    return;
  }
  if (m_Started && Ended(m_Sound)) {
    m_Started = 0;
    StopAndReset();
    return;
  }
  // Without a camera the distance cannot be measured: the sound waits for one.
  if (m_Camera == nullptr) m_Camera = CameraOf(this);
  if (m_Camera == nullptr || m_Actor == nullptr) return;
  float ax = 0.0f, ay = 0.0f, az = 0.0f, cx = 0.0f, cy = 0.0f, cz = 0.0f;
  m_Actor->GetPosition(ax, ay, az);
  m_Camera->GetPosition(cx, cy, cz);
  const float dx = ax - cx, dy = ay - cy, dz = az - cz;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  float v = 0.0f;
  if (d < m_FullDistance) {
    v = m_Volume;
  } else if (d < m_MaxDistance) {
    v = m_Volume * (m_MaxDistance - (d - m_FullDistance)) / m_MaxDistance;
  }
  m_Mixer->SetVolume(m_SoundID, v);
  m_Mixer->Play(m_SoundID, m_Started ? RKSOUND_PLAY_RESUME : FirstPlayMode(m_Mode));
  m_Started = 1;
}

// --- STOPSOUND

rkActionStopSound::rkActionStopSound(rkActionSequence *sequence, const char *soundName,
                                     rkSoundMixer *mixer, const char *name)
    : rkAction(sequence, name != nullptr ? name : "STOPSOUND", 0, 3, 1, RKACTION_JUMPNEXTRESET),
      m_Sound(nullptr),
      m_SoundID(0),
      m_Mixer(nullptr) {
  if (mixer == nullptr) return;
  m_Sound = Registered(mixer, soundName);
  if (m_Sound == nullptr) {
    Error("rkActionStopSound::rkActionStopSound -> Son inexistant dans le SoundMixer", 0);
    return;
  }
  m_SoundID = m_Sound->m_ID;
  m_Mixer = mixer;
}

rkActionStopSound::~rkActionStopSound() {}

void rkActionStopSound::Execute() {
  if (m_Mixer != nullptr) m_Mixer->Stop(m_SoundID);
  StopAndReset();
}

// --- PITCHSOUND

rkActionPitchSound::rkActionPitchSound(rkActionSequence *sequence, const char *soundName,
                                       rkFile *file, rkSoundMixer *mixer, float minSpeed,
                                       float maxSpeed, float minPitch, float maxPitch,
                                       int32_t mode, const char *name)
    : rkAction(sequence, name != nullptr ? name : "PITCHSOUND", 0, 3, 1, mode),
      m_FirstStep(1),
      m_Actor(nullptr),
      m_MinSpeed(minSpeed),
      m_MaxSpeed(maxSpeed),
      m_MinPitch(minPitch),
      m_MaxPitch(maxPitch) {
  SetUpSound(mixer, soundName, file, mode, m_Sound, m_SoundID, m_Mixer);
}

rkActionPitchSound::rkActionPitchSound(rkActionSequence *sequence, const char *soundName,
                                       const char *fileName, rkSoundMixer *mixer,
                                       float minSpeed, float maxSpeed, float minPitch,
                                       float maxPitch, int32_t mode, const char *name)
    : rkAction(sequence, name != nullptr ? name : "PITCHSOUND", 0, 3, 1, mode),
      m_FirstStep(1),
      m_Actor(nullptr),
      m_MinSpeed(minSpeed),
      m_MaxSpeed(maxSpeed),
      m_MinPitch(minPitch),
      m_MaxPitch(maxPitch) {
  SetUpSound(mixer, soundName, fileName, mode, m_Sound, m_SoundID, m_Mixer);
}

rkActionPitchSound::~rkActionPitchSound() {}

float rkActionPitchSound::PitchAt(float s) const {
  if (s <= m_MinSpeed) return m_MinPitch;
  if (s >= m_MaxSpeed) return m_MaxPitch;
  return m_MinPitch + (s - m_MinSpeed) * (m_MaxPitch - m_MinPitch) / (m_MaxSpeed - m_MinSpeed);
}

void rkActionPitchSound::Execute() {
  if (m_Mixer == nullptr || m_Sound == nullptr) return;
  if (m_FirstStep) {
    if (m_Actor == nullptr) m_Actor = GetActor();
    m_FirstStep = 0;
    return;
  }
  if (m_Actor != nullptr) m_Sound->SetPitch(PitchAt(m_Actor->m_Speed));
  StopAndReset();
}
