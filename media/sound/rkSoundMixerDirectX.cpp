// rkSoundMixerDirectX: the DirectSound object (made or borrowed), its cooperative level and
// capabilities, the mixer's own sound, the sounds it makes, and the release and restore of
// every DirectSound resource around the game's sessions.
#include <cstring>
#include <new>

#include "rkFile.h"
#include "rkSoundMixer.h"

namespace {

const int32_t kLevelFailed = -998;
const int32_t kUnknownLevel = -999;
const int32_t kPrimaryFailed = -996;

// The format the mixer assumes for DirectSound's primary buffer.
const int32_t kPrimaryFrequency = 22050;
const int32_t kPrimaryChannels = 2;
const int32_t kPrimaryBits = 8;

// A null file gives a null name, which AddLoaded takes as "not WAV"; the two overloads let both
// AddSound versions share that one method.
inline const char *SourceName(rkFile *file) { return file ? file->GetName() : nullptr; }
inline const char *SourceName(const char *fileName) { return fileName; }

}  // namespace

// Errors are reported through Error and the constructor then returns, so a failed mixer still
// exists. What it lacks shows in its members: m_DirectSoundReady stays 0, or m_OwnSound stays null
// and Play, Stop and Pause answer RKMIXER_NOOWNSOUND.
rkSoundMixerDirectX::rkSoundMixerDirectX(const char *name, HWND window, int32_t reserved,
                                         int32_t ownDirectSound, IDirectSound *parent,
                                         int32_t chooseDevice, int32_t cooperativeLevel,
                                         int32_t requireCertified)
    : rkSoundMixer(name, reserved),
      m_DirectSound(nullptr),
      m_DeviceGuid(nullptr),
      m_Caps(),
      m_OwnSound(nullptr),
      m_hWnd(nullptr),
      m_DirectSoundReady(0),
      m_Primary16Bit(0),
      m_PrimaryStereo(0),
      m_PrimaryFrequency(0),
      m_PrimaryChannels(0),
      m_PrimaryBits(0),
      m_CooperativeLevel(0),
      m_RequireCertified(0) {
  if (ownDirectSound == 1) {
    if (!window) {
      Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Il manque le Handle de la fenetre parent "
            "associe a l'application",
            0);
      return;
    }
    // Must be set before InitDirectX, which passes it to SetCooperativeLevel.
    m_hWnd = window;
    if (chooseDevice == 1) {
      if (SUCCEEDED(DirectSoundEnumerateA(&rkSoundMixerDirectX::EnumDeviceCallback, this)))
        Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Choix du Device DirectSound non encore "
              "code",
              0);
      else
        Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> On ne paut pas choisir son Device "
              "DirectSound",
              0);
    }
    // InitDirectX can fail after it has created the DirectSound object, so the object is released
    // here. The ready flag is still 0, which keeps the destructor from releasing it again.
    if (InitDirectX(cooperativeLevel, requireCertified) != 0) {
      ReleaseDirectSound();
      Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Impossibilite d'initialiser DirectSound",
            0);
      return;
    }
    m_DirectSoundReady = 1;
    return;
  }
  if (!parent) {
    Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Il manque le DirectSoundParent associe a "
          "l'application",
          0);
    return;
  }
  m_Borrowed = true;
  m_DirectSound = parent;  // no reference is taken
  // On failure no own sound is made, but the parent's pointer stays in m_DirectSound.
  if (ReadCaps(parent, requireCertified) != 0) {
    Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Impossible de recuperer des infos sur le "
          "ParentObject DirectSound",
          0);
    return;
  }
  MakeMixerBuffer();
}

// m_DirectSoundReady is 1 only for an object this mixer created, so a borrowed one is left to its
// parent.
rkSoundMixerDirectX::~rkSoundMixerDirectX() {
  // The sounds release their buffers while DirectSound still lives.
  delete MixedSoundsList;
  delete AvailableSoundsList;
  // Whatever runs after this body, the base destructor included, finds null here and not freed
  // lists.
  MixedSoundsList = AvailableSoundsList = nullptr;
  delete m_OwnSound;
  m_OwnSound = nullptr;
  if (m_DirectSoundReady == 1) ReleaseDirectSound();
}

// TRUE asks DirectSound to go on to the next device; the device data is ignored.
BOOL rkSoundMixerDirectX::EnumDeviceCallback(LPGUID, LPCSTR, LPCSTR, LPVOID) { return TRUE; }

// Fills m_Caps and the two primary flags, for a created object as well as a borrowed one. A failed
// query returns -998, the same code InitDirectX gives for a refused cooperative level.
int32_t rkSoundMixerDirectX::ReadCaps(IDirectSound *directSound, int32_t requireCertified) {
  std::memset(&m_Caps, 0, sizeof m_Caps);
  // DirectSound requires the structure's size before the call, and the memset has just cleared it.
  m_Caps.dwSize = sizeof(DSCAPS);
  if (FAILED(directSound->GetCaps(&m_Caps))) {
    Error("rkSoundMixerDirectX::InitDirectXCoopNormal -> Recuperation des infos sur DirectSound "
          "impossible",
          0);
    return kLevelFailed;
  }
  m_Primary16Bit = (m_Caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 1 : 0;
  m_PrimaryStereo = (m_Caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 1 : 0;
  // A missing certificate is only reported: the method still returns 0 and the mixer starts.
  if (requireCertified == 1 && !(m_Caps.dwFlags & DSCAPS_CERTIFIED))
    Error("rkSoundMixerDirectX::GetCaps -> Driver DirectSound non certifie", 0);
  return 0;
}

// The own sound of a mixer that borrows its parent's DirectSound: a secondary sound without data.
void rkSoundMixerDirectX::MakeMixerBuffer() {
  m_OwnSound = new (std::nothrow) rkSoundDirectX(m_DirectSound, "DirectSound-MixerBuffer", 1, -1);
  // A sound that was built but is not ready is dropped, so that a null m_OwnSound is the one sign
  // of "no own sound" that Play and RestoreDirectX test.
  if (m_OwnSound && !m_OwnSound->m_Ready) {
    Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Creation du Buffer Sonore de Mixage "
          "impossible",
          0);
    delete m_OwnSound;
    m_OwnSound = nullptr;
  }
}

// Creates the object, sets the level, then builds the own sound. A failure after the first step
// leaves m_DirectSound set, and the caller decides: the constructor releases it, RestoreDirectX
// keeps it.
int32_t rkSoundMixerDirectX::InitDirectX(int32_t level, int32_t requireCertified) {
  // A null device GUID selects the default sound device.
  if (FAILED(DirectSoundCreate(m_DeviceGuid, &m_DirectSound, nullptr))) {
    m_DirectSound = nullptr;
    Error("rkSoundMixerDirectX::rkSoundMixerDirectX -> Creation impossible de l'object "
          "DirectSound",
          0);
    return RKMIXER_NODIRECTSOUND;
  }
  switch (level) {
    case DSSCL_NORMAL: {
      bool failed = false;
      if (FAILED(m_DirectSound->SetCooperativeLevel(m_hWnd, DSSCL_NORMAL))) {
        Error("rkSoundMixerDirectX::InitDirectXCoopNormal -> Mise en place du niv. de cooperation "
              "'NORMAL' impossible",
              0);
        failed = true;
      } else if (ReadCaps(m_DirectSound, requireCertified) != 0) {
        failed = true;
      }
      if (failed) {
        Error("rkSoundMixerDirectX::InitDirectX -> Choix du CooperativeLevel non reussie", 0);
        return kLevelFailed;
      }
      // These values are assumed, not queried; they are handed to the own sound below.
      m_PrimaryFrequency = kPrimaryFrequency;
      m_PrimaryBits = kPrimaryBits;
      m_PrimaryChannels = kPrimaryChannels;
      break;
    }
    case DSSCL_PRIORITY:
      Error("rkSoundMixerDirectX::InitDirectXCoopPriority -> non encore code", 0);
      break;
    case DSSCL_EXCLUSIVE:
      Error("rkSoundMixerDirectX::InitDirectXCoopExclusive -> non encore code", 0);
      break;
    case DSSCL_WRITEPRIMARY:
      Error("rkSoundMixerDirectX::InitDirectXCoopWritePrimary -> non encore code", 0);
      break;
    default:
      Error("rkSoundMixerDirectX::InitDirectX -> Demande de niveau de cooperation inconnu", 0);
      // Returns before the level is stored, so RestoreDirectX never repeats an unknown one.
      return kUnknownLevel;
  }
  // Kept for RestoreDirectX, and stored before the own sound is made so that a -996 from there
  // does not lose them.
  m_CooperativeLevel = level;
  m_RequireCertified = requireCertified;

  delete m_OwnSound;
  m_OwnSound = new (std::nothrow) rkSoundDirectX(m_DirectSound, "DirectSound-PrimaryBuffer", 0, -1);
  if (!m_OwnSound || !m_OwnSound->m_Ready) {
    Error("rkSoundMixerDirectX::InitDirectX -> Creation du Buffer Sonore Principal impossible", 0);
    delete m_OwnSound;
    m_OwnSound = nullptr;
    return kPrimaryFailed;
  }
  // The rkSound:: prefix calls the base setters directly, whatever rkSoundDirectX may override.
  m_OwnSound->rkSound::SetFreqeunce(m_PrimaryFrequency);
  m_OwnSound->rkSound::SetNumberOfChannels(m_PrimaryChannels);
  m_OwnSound->rkSound::SetBitsPerSample(m_PrimaryBits);
  return 0;
}

// Clearing the pointer makes a second call do nothing and lets RestoreDirectX see that the object
// is gone.
int32_t rkSoundMixerDirectX::ReleaseDirectSound() {
  if (m_DirectSound) {
    m_DirectSound->Release();
    m_DirectSound = nullptr;
  }
  return 0;
}

int32_t rkSoundMixerDirectX::Play() {
  return m_OwnSound ? m_OwnSound->Play(RKSOUND_PLAY_RESUME) : RKMIXER_NOOWNSOUND;
}
int32_t rkSoundMixerDirectX::Stop() { return m_OwnSound ? m_OwnSound->Stop() : RKMIXER_NOOWNSOUND; }
int32_t rkSoundMixerDirectX::Pause() {
  return m_OwnSound ? m_OwnSound->Pause() : RKMIXER_NOOWNSOUND;
}

// One body for both kinds of source: the type of Source picks the matching LoadWAV or LoadS8B
// overload. A name containing ".WAV" goes to LoadWAV; anything else, a null name included, goes to
// LoadS8B.
template <typename Source>
int32_t rkSoundMixerDirectX::AddLoaded(const char *name, Source source, const char *fileName) {
  rkSoundDirectX *sound = new (std::nothrow) rkSoundDirectX(m_DirectSound, name, 1, -1);
  if (!sound) return RKMIXER_NOTFOUND;
  // A sound whose file does not load is registered all the same, without a buffer.
  if (fileName && std::strstr(fileName, ".WAV"))
    sound->LoadWAV(source);
  else
    sound->LoadS8B(source);
  int32_t result = rkSoundMixer::AddSound(sound);
  // With a nonzero result the list has not taken the sound, so it is still owned here.
  if (result != 0) delete sound;
  return result;
}

int32_t rkSoundMixerDirectX::AddSound(const char *name, rkFile *file) {
  return AddLoaded(name, file, SourceName(file));
}
int32_t rkSoundMixerDirectX::AddSound(const char *name, const char *fileName) {
  return AddLoaded(name, fileName, SourceName(fileName));
}

// Works from the users of DirectSound down to the object itself: the sounds' buffers, the own
// sound, then the object. The sounds stay in AvailableSoundsList, so RestoreDirectX can rebuild
// them.
void rkSoundMixerDirectX::ReleaseDirectX() {
  if (!m_OwnSound && !m_DirectSound) return;
  // Sounds that loop for good (m_Loop -1) stay started, without their buffer; every other
  // started sound is stopped and dropped.
  for (rkListNode *node = MixedSoundsList->m_Head, *next; node; node = next) {
    // Read before the node can be removed below.
    next = node->m_Next;
    rkSound *sound = static_cast<rkSound *>(node->m_Object);
    if (sound->m_Loop == -1) {
      if (rkSoundDirectX *dx = sound->DirectX()) dx->ReleaseBuffer();
    } else {
      sound->Stop();
      // RemoveCurrent works on the list's current node, so the list is pointed at this one first.
      MixedSoundsList->m_Current = node;
      MixedSoundsList->RemoveCurrent();
    }
  }
  for (rkListNode *node = AvailableSoundsList->m_Head; node; node = node->m_Next) {
    rkSoundDirectX *dx = static_cast<rkSound *>(node->m_Object)->DirectX();
    if (!dx) continue;
    dx->ReleaseBuffer();
    if (!m_Borrowed) dx->SetDirectSound(nullptr);  // the object is about to go
  }
  if (m_OwnSound) {
    m_OwnSound->ReleaseBuffer();
    delete m_OwnSound;
    m_OwnSound = nullptr;
  }
  // A borrowed DirectSound object is the parent's: it stays, and the restore builds on it.
  if (!m_Borrowed) ReleaseDirectSound();
}

// Counterpart of ReleaseDirectX; returns at once when both the object and the own sound exist. A
// borrowing mixer only needs its own sound again, while an owning one runs InitDirectX with the
// stored level.
void rkSoundMixerDirectX::RestoreDirectX() {
  if (m_DirectSound && m_OwnSound) return;
  if (m_Borrowed) {
    if (!m_OwnSound) MakeMixerBuffer();
  } else if (!m_DirectSound) {
    InitDirectX(m_CooperativeLevel, m_RequireCertified);
    // The object can exist even though InitDirectX failed later on, for example with -996; the
    // flag then still has the destructor release it.
    if (m_DirectSound) m_DirectSoundReady = 1;  // made here: released with the mixer
  }
  // Every buffer is made again on the mixer's DirectSound object, even when that failed: the
  // sounds then report it themselves.
  rkList *lists[2] = {AvailableSoundsList, MixedSoundsList};
  for (rkList *list : lists) {
    for (rkListNode *node = list->m_Head; node; node = node->m_Next) {
      rkSoundDirectX *dx = static_cast<rkSound *>(node->m_Object)->DirectX();
      if (!dx) continue;
      // Comes first because ReleaseDirectX set this pointer to null in the available sounds of an
      // owning mixer, and the new buffer has to belong to the new object.
      dx->SetDirectSound(m_DirectSound);
      dx->CreateSecondaryBuffer();
      dx->Decompress();
      dx->SetPositionBytes(0);
      // Only sounds in the mixed list start again, from the beginning. Those ReleaseDirectX left
      // there have m_Loop -1 and pass the test; available sounds get their buffer but stay silent.
      if (list == MixedSoundsList && dx->m_Loop != 0) dx->Play(RKSOUND_PLAY_RESTART);
    }
  }
}
