// rkSoundDirectX: a sound played in its own DirectSound buffer. Volume, panning and pitch are
// mapped onto DirectSound's volume (hundredths of a decibel), pan and frequency with
// double-precision products truncated toward zero.
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "rkFile.h"
#include "rkSound.h"

namespace {

// Some codes answer more than one cause, so the number alone does not tell a caller what went
// wrong: kNoDirectSound is also returned for a file that would not open, kNoDescription for a file
// that was not recognised, and kPrimaryRefused for a decoder failure in Decompress.
const int32_t kNotReady = -998;
const int32_t kNoDirectSound = -997;
const int32_t kNoDescription = -996;
const int32_t kRefused = -999;
const int32_t kPrimaryRefused = -1000;
const int32_t kLost = -995;
const int32_t kLockFailed = -994;
const int32_t kUnlockFailed = -993;
const int32_t kStopFailed = -992;
const int32_t kPauseFailed = -991;
const int32_t kNoPCM = -990;

// DirectSound refuses SetFrequency, SetPan and SetVolume on a buffer created without the matching
// control flag. GETCURRENTPOSITION2 asks for the more accurate play cursor, which GetState depends
// on to notice the end of a sound.
const DWORD kSecondaryFlags =
    DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;

// How long Play waits for a started buffer to leave position 0.
const std::chrono::milliseconds kStartWait(40);

const rkFileMode kWholeFile = rkFile::RKFILE_READ | rkFile::RKFILE_READCACHE |
                              rkFile::RKFILE_WHOLEFILE;

// A load that failed leaves the sound empty and without a buffer, as one never loaded: what
// it held before is not played again in place of the file that did not load.
void LeaveEmpty(rkSoundDirectX &sound) {
  sound.FreeData();
  // With m_Buffer null, Play, Stop and Pause turn the sound away. m_Ready is left alone, so a
  // later load can fill the same object again.
  sound.ReleaseBuffer();
  if (sound.m_BufferDesc) sound.m_BufferDesc->dwBufferBytes = 0;
}

}  // namespace

// Type 0 creates the primary buffer and starts it; type 1 only prepares the format and the
// description, since size and sample format are unknown until a file is loaded. An early return
// leaves m_Ready at 0, which the load and playback methods test before working. The DirectSound
// object is borrowed: no reference is added or released here, so it must outlive the sound.
rkSoundDirectX::rkSoundDirectX(IDirectSound *directSound, const char *name, int32_t type,
                               int32_t)
    : rkSound(name),
      m_Ready(0),
      m_Secondary(0),
      m_DirectSound(nullptr),
      m_Buffer(nullptr),
      m_BufferDesc(nullptr),
      m_WaveFormat(nullptr) {
  if (!directSound) {
    Error("rkSoundDirectX::rkSoundDirectX -> Il me faut l'objet DirectSound parent", 0);
    return;
  }
  m_DirectSound = directSound;
  int32_t result;
  if (type == 0) {
    result = CreatePrimaryBuffer();
  } else if (type == 1) {
    // The empty parentheses zero the structure, so fields not filled before a load hold 0. With
    // nothrow a failed allocation gives a null pointer, which the next test catches.
    m_WaveFormat = new (std::nothrow) WAVEFORMATEX();
    if (!m_WaveFormat) {
      Error("rkSoundDirectX::CreateSecondaryBuffer -> Impossible de creer le WaveFormatEx du "
            "SecondaryBuffer",
            0);
      result = kRefused;
    } else if (!(m_BufferDesc = new (std::nothrow) DSBUFFERDESC())) {
      Error("rkSoundDirectX::CreateSecondaryBuffer -> Impossible de creer le BufferDesc du "
            "SecondaryBuffer",
            0);
      result = kRefused;
    } else {
      m_BufferDesc->dwSize = sizeof(DSBUFFERDESC);
      m_BufferDesc->dwFlags = kSecondaryFlags;
      // The description points at m_WaveFormat itself, so LoadIntoBuffer can rewrite the format in
      // place and the next CreateSoundBuffer call sees the new values.
      m_BufferDesc->lpwfxFormat = m_WaveFormat;
      result = 0;
    }
    m_Secondary = 1;
  } else {
    Error("rkSoundDirectX::rkSoundDirectX -> Type de buffer DirectSound inconnu", 0);
    return;
  }
  if (result != 0) {
    Error("rkSoundDirectX::rkSoundDirectX -> Impossible de cree le buffer en question", 0);
    return;
  }
  m_Ready = 1;
  // Play refuses to work while m_Ready is 0, so this call has to come after the flag is raised.
  if (type == 0) Play(RKSOUND_PLAY_RESTART);
}

rkSoundDirectX::~rkSoundDirectX() {
  // The buffer is a COM object and goes back through Release, whereas the two structures came from
  // new. Both are null in a primary sound, which delete accepts.
  ReleaseBuffer();
  delete m_BufferDesc;
  delete m_WaveFormat;
}

int32_t rkSoundDirectX::CreatePrimaryBuffer() {
  ReleaseBuffer();
  // Zeroing the whole description matters, because DirectSound wants a primary buffer described
  // with no size and no format.
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (!m_DirectSound || FAILED(m_DirectSound->CreateSoundBuffer(&desc, &m_Buffer, nullptr))) {
    m_Buffer = nullptr;
    Error("rkSoundDirectX::CreatePrimaryBuffer -> Impossible de creer le PrimaryBuffer", 0);
    return kPrimaryRefused;
  }
  SetLoop(-1);  // DirectSound plays a primary buffer only looping
  return 0;
}

// Makes a new, unfilled buffer from the current description. The format and dwBufferBytes must be
// written beforehand, and Decompress has to fill the buffer afterwards. The old buffer is released
// before the new one is requested, so a refusal leaves the sound with none.
int32_t rkSoundDirectX::CreateSecondaryBuffer() {
  if (!m_DirectSound) {
    Error("rkSoundDirectX::CreateSecondaryBuffer -> DirectSound n'est pas initialize", 0);
    return kNoDirectSound;
  }
  if (!m_BufferDesc || !m_WaveFormat) {
    Error("rkSoundDirectX::CreateSecondaryBuffer -> Le WaveFormatEx et/ou le BufferDesc ne sont "
          "pas initialises",
          0);
    return kNoDescription;
  }
  ReleaseBuffer();
  if (FAILED(m_DirectSound->CreateSoundBuffer(m_BufferDesc, &m_Buffer, nullptr))) {
    m_Buffer = nullptr;
    Error("rkSoundDirectX::CreateSecondaryBuffer -> Impossible de creer le SecondaryBuffer", 0);
    return kRefused;
  }
  return 0;
}

// Clearing the pointer makes a repeated call do nothing, which is needed because a load,
// LeaveEmpty and the destructor can each come here for the same sound.
void rkSoundDirectX::ReleaseBuffer() {
  if (!m_Buffer) return;
  m_Buffer->Stop();
  m_Buffer->Release();
  m_Buffer = nullptr;
}

// Accepted without effect: channel count and sample width are taken from the loaded sound in
// LoadIntoBuffer.
int32_t rkSoundDirectX::SetNumberOfChannels(int32_t) { return 0; }
int32_t rkSoundDirectX::SetBitsPerSample(int32_t) { return 0; }

// Loading: the base class's reader, then a buffer made for the sound's format and filled.
int32_t rkSoundDirectX::LoadIntoBuffer(rkFile *file, bool wav) {
  const char *notReady = wav ? "rkSoundDirectX::LoadWAV -> le son DirectX n'est pas initialize "
                               "comme il faut"
                             : "rkSoundDirectX::LoadS8B -> le son DirectX n'est pas initialize "
                               "comme il faut";
  if (!m_Ready) {
    Error(notReady, 0);
    return kNotReady;
  }
  // The rkSound:: qualification is essential, as an unqualified call would select this class's own
  // loader and come straight back here. The base reader has to run first because the format fields
  // copied below describe the file it has just read.
  if ((wav ? rkSound::LoadWAV(file) : rkSound::LoadS8B(file)) != 0) {
    Error(wav ? "rkSoundDirectX::LoadWAV -> le fichier n'a pu etre reconnu"
              : "rkSoundDirectX::LoadS8B -> le fichier n'a pu etre reconnu",
          0);
    LeaveEmpty(*this);
    return kNoDescription;
  }
  // A primary sound has neither structure. It skips this block, and CreateSecondaryBuffer then
  // refuses, so the load fails.
  if (m_WaveFormat && m_BufferDesc) {
    // Two channels stored as two blocks decode into interleaved stereo.
    int32_t channels = m_Channels == 3 ? 2 : m_Channels;
    m_WaveFormat->wFormatTag = WAVE_FORMAT_PCM;
    m_WaveFormat->nChannels = WORD(channels);
    m_WaveFormat->nSamplesPerSec = DWORD(m_Frequency);
    // m_BytesPerSample also serves as nBlockAlign, so it must count one frame across both
    // channels, not one channel's sample. For 16-bit stereo at 22050 Hz it has to be 4, which
    // gives 88200 bytes per second.
    m_WaveFormat->nAvgBytesPerSec = DWORD(m_Frequency) * DWORD(m_BytesPerSample);
    m_WaveFormat->nBlockAlign = WORD(m_BytesPerSample);
    m_WaveFormat->wBitsPerSample = WORD(m_BitsPerSample);
    m_WaveFormat->cbSize = 0;
    m_BufferDesc->dwBufferBytes = DWORD(m_Length);
  }
  if (CreateSecondaryBuffer() != 0) {
    Error(wav ? "rkSoundDirectX::LoadWAV -> Le SecondaryBuffer n'a pu etre initialise"
              : "rkSoundDirectX::LoadS8B -> Le SecondaryBuffer n'a pu etre initialise",
          0);
    LeaveEmpty(*this);
    return kRefused;
  }
  // The samples are copied into the DirectSound buffer, so this has to follow
  // CreateSecondaryBuffer.
  Decompress();
  return SetPositionSamples(0);
}

int32_t rkSoundDirectX::LoadFromName(const char *fileName, bool wav) {
  if (!m_Ready) {
    Error(wav ? "rkSoundDirectX::LoadWAV -> le son DirectX n'est pas initialize comme il faut"
              : "rkSoundDirectX::LoadS8B -> le son DirectX n'est pas initialize comme il faut",
          0);
    return kNotReady;
  }
  rkFile *file = new (std::nothrow) rkFile();
  // The tests run left to right, so Open is reached only with both a file object and a name. If
  // the allocation failed, the delete below receives null, which is allowed.
  if (!file || !fileName || file->Open(fileName, kWholeFile) != rkFile::RKFILE_OK) {
    delete file;
    Error(wav ? "rkSoundDirectX::LoadWAV -> le fichier n'existe pas"
              : "rkSoundDirectX::LoadS8B -> le fichier n'existe pas",
          0);
    LeaveEmpty(*this);
    return kNoDirectSound;
  }
  int32_t result = 0;
  // The overload taking a file has already logged its own error. Its exact code is not passed on:
  // whatever the failure, the caller of this method gets kNoDescription.
  if ((wav ? LoadWAV(file) : LoadS8B(file)) != 0) {
    Error(wav ? "rkSoundDirectX::LoadWAV -> le fichier n'a pu etre reconnu"
              : "rkSoundDirectX::LoadS8B -> le fichier n'a pu etre reconnu",
          0);
    result = kNoDescription;
  }
  delete file;
  return result;
}

int32_t rkSoundDirectX::LoadS8B(rkFile *file) { return LoadIntoBuffer(file, false); }
int32_t rkSoundDirectX::LoadS8B(const char *fileName) { return LoadFromName(fileName, false); }
int32_t rkSoundDirectX::LoadWAV(rkFile *file) { return LoadIntoBuffer(file, true); }
int32_t rkSoundDirectX::LoadWAV(const char *fileName) { return LoadFromName(fileName, true); }

// Decodes through the base class into m_PCM, then moves the result into the DirectSound buffer.
// Play calls it again after a lost buffer is restored, so the base class must still be able to
// produce the samples at that point, long after the load.
int32_t rkSoundDirectX::Decompress() {
  if (rkSound::Decompress() != 0) return kPrimaryRefused;
  if (!m_PCM) return kNoPCM;
  LPVOID part1 = nullptr, part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  if (!m_Buffer || FAILED(m_Buffer->Lock(0, DWORD(m_Length), &part1, &bytes1, &part2, &bytes2,
                                         DSBLOCK_ENTIREBUFFER)))
    return kLockFailed;
  // The lock covers the whole buffer, which was made m_Length bytes long.
  DWORD copy = bytes1 < DWORD(m_Length) ? bytes1 : DWORD(m_Length);
  // Copying the smaller of the two sizes stays within both m_Length and the locked region. If 4096
  // bytes were locked for an m_Length of 4000, 4000 would be copied and the remaining 96 zeroed.
  std::memcpy(part1, m_PCM, copy);
  if (copy < bytes1) std::memset(static_cast<uint8_t *>(part1) + copy, 0, bytes1 - copy);
  if (FAILED(m_Buffer->Unlock(part1, bytes1, part2, bytes2))) return kUnlockFailed;
  // The DirectSound buffer now holds the samples, so the decoded copy is dropped. Clearing the
  // pointer lets the null test above tell whether the next decode produced anything.
  delete[] m_PCM;
  m_PCM = nullptr;
  return 0;
}

int32_t rkSoundDirectX::Play(int32_t mode) {
  if (!m_Ready || !m_Buffer) {
    Error("rkSoundDirectX::Play -> le son DirectX n'est pas initialize comme il faut", 0);
    return kNotReady;
  }
  // Stop rewinds to position 0, so a restart begins from the top; other modes continue from
  // wherever the buffer's cursor stands.
  if (mode == RKSOUND_PLAY_RESTART) Stop();
  // GetState is asked instead of m_State because it notices a one-shot sound that has run out and
  // marks it stopped. Such a sound is started again here, not mistaken for one still playing.
  if (GetState() == RKSOUND_PLAYING) return 0;
  // A newly created buffer has DirectSound's default settings, so the stored values are applied
  // before each start. This also brings in values set while there was no buffer. The primary
  // buffer was created without the control flags and is skipped.
  if (m_Secondary) {
    SetVolume(m_Volume);
    SetPanning(m_Panning);
    SetPitch(m_Pitch);
  }
  DWORD flags = m_Loop ? DSBPLAY_LOOPING : 0;
  HRESULT hr = m_Buffer->Play(0, 0, flags);
  // DirectSound can take a buffer's memory away. Restore returns the memory but not its contents,
  // hence the new Decompress, and playback then begins at 0 even if the sound had been paused
  // further on.
  if (hr == DSERR_BUFFERLOST) {
    if (FAILED(m_Buffer->Restore())) {
      Error("rkSoundDirectX::PLay -> Buffer perdu et irrecuperable", 0);
      return kLost;
    }
    if (Decompress() != 0) {
      Error("rkSoundDirectX::Play ->Je ne peux pas remettre les donnees a jour", 0);
      return kLost;
    }
    SetPositionBytes(0);
    // The restored buffer starts at once, as the caller asked.
    if (FAILED(m_Buffer->Play(0, 0, flags))) {
      Error("rkSoundDirectX::PLay -> Buffer perdu et irrecuperable", 0);
      return kLost;
    }
  }
  if (m_Secondary) {
    // Wait until the buffer has left position 0, so that the sound just started is not taken
    // for finished; the wait ends when the buffer stops or after a few tens of milliseconds.
    auto until = std::chrono::steady_clock::now() + kStartWait;
    // A failed position query returns a negative code, which is not 0 and therefore ends the wait
    // too.
    while (GetPositionBytes() == 0) {
      DWORD status = 0;
      if (FAILED(m_Buffer->GetStatus(&status)) || !(status & DSBSTATUS_PLAYING)) break;
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::yield();
    }
  }
  return rkSound::Play(mode);
}

// Stop rewinds, Pause keeps the position: DirectSound's Stop does both.
int32_t rkSoundDirectX::Halt(bool pause) {
  if (!m_Ready || !m_Buffer) {
    Error(pause ? "rkSoundDirectX::Pause -> le son DirectX n'est pas initialize comme il faut"
                : "rkSoundDirectX::Stop -> le son DirectX n'est pas initialize comme il faut",
          0);
    return kNotReady;
  }
  // Asking GetState first lets a one-shot sound that has ended count as stopped, so Stop on it
  // returns 0 without touching the buffer again.
  if (GetState() == (pause ? RKSOUND_PAUSED : RKSOUND_STOPPED)) return 0;
  if (FAILED(m_Buffer->Stop())) {
    Error(pause ? "rkSoundDirectX::Pause -> Impossible de pauser le buffer"
                : "rkSoundDirectX::Stop -> Impossible de stopper le buffer",
          0);
    return pause ? kPauseFailed : kStopFailed;
  }
  if (pause) {
    m_State = RKSOUND_PAUSED;
  } else {
    // This moves the buffer's cursor as well as the recorded position; DirectSound's Stop alone
    // would let the next Play continue from the middle.
    SetPositionBytes(0);
    rkSound::Stop();
  }
  return 0;
}

int32_t rkSoundDirectX::Stop() { return Halt(false); }
int32_t rkSoundDirectX::Pause() { return Halt(true); }

// This query can change the state: it refreshes the recorded position and retires a finished
// sound. Paused sounds and looping ones are exempt, since position 0 does not mean the end for
// them. A failed position query is negative and leaves the state alone.
int32_t rkSoundDirectX::GetState() {
  // A non-looping buffer that has played to its end reports position 0.
  if (m_State == RKSOUND_PLAYING && m_Loop == 0 && GetPositionBytes() == 0) {
    // The buffer is stopped directly because Halt calls GetState, which would come back here
    // without end while m_State still says playing.
    if (m_Buffer) m_Buffer->Stop();
    m_State = RKSOUND_STOPPED;
  }
  return m_State;
}

int32_t rkSoundDirectX::GetPositionBytes() {
  DWORD play = 0;
  if (!m_Buffer || FAILED(m_Buffer->GetCurrentPosition(&play, nullptr))) {
    Error("rkSoundDirectX::SetPosition -> Impossible de recupere la position dans le buffer", 0);
    return RKSOUND_ERR_GETPOSITION;
  }
  // The base version only records the cursor. This class's override would also move the buffer
  // back to the position just read, disturbing playback.
  rkSound::SetPositionBytes(int32_t(play));
  return m_PositionBytes;
}

// Reading the byte position first refreshes m_PositionSamples, since the base class's setter
// records both units. A negative error code is passed through.
int32_t rkSoundDirectX::GetPositionSamples() {
  int32_t bytes = GetPositionBytes();
  return bytes < 0 ? bytes : m_PositionSamples;
}

// DirectSound counts positions in bytes, so both setters end here and use m_PositionBytes, which
// the base class has to update first.
int32_t rkSoundDirectX::MoveBuffer() {
  if (!m_Buffer || FAILED(m_Buffer->SetCurrentPosition(DWORD(m_PositionBytes))))
    return RKSOUND_ERR_SETPOSITION;
  return 0;
}

// The base class judges the position before the buffer is moved, so a rejected value leaves the
// cursor where it was.
int32_t rkSoundDirectX::SetPositionBytes(int32_t position) {
  if (rkSound::SetPositionBytes(position) != 0) return RKSOUND_ERR_SETPOSITION;
  return MoveBuffer();
}

int32_t rkSoundDirectX::SetPositionSamples(int32_t position) {
  if (rkSound::SetPositionSamples(position) != 0) return RKSOUND_ERR_SETPOSITION;
  return MoveBuffer();
}

int32_t rkSoundDirectX::SetVolume(float volume) {
  // The value is stored before the buffer is tested, so a volume set before loading is kept and
  // Play applies it later.
  m_Volume = volume < 0.0f ? 0.0f : volume;
  if (!m_Ready || !m_Buffer) {
    Error("rkSoundDirectX::SetVolume -> Buffer non initialise", 0);
    return RKSOUND_ERR_VOLUME;
  }
  if (m_Volume > 1.0f) {
    Error("rkSoundDirectX::SetVolume -> DirectSound ne sait pas augmenter le volume sonore d'un "
          "son !",
          0);
    // Calling again with 1.0 replaces the stored value, so m_Volume does not stay above full
    // volume.
    SetVolume(1.0f);
    return 0;
  }
  // The scale is linear in decibels, not in amplitude: 1.0 gives 0 (no attenuation), 0.5 gives
  // -5000 (-50 dB) and 0 gives -10000, DirectSound's silence.
  LONG level = LONG(10000.0 * double(m_Volume)) - 10000;
  if (FAILED(m_Buffer->SetVolume(level))) {
    Error("rkSoundDirectX::SetVolume -> Permission de reglage de volume non accordee sur ce "
          "buffer",
          0);
    return RKSOUND_ERR_VOLUME;
  }
  return 0;
}

int32_t rkSoundDirectX::SetPanning(float panning) {
  if (m_Channels < 2) return 0;  // mono sounds are never panned
  m_Panning = panning < -1.0f ? -1.0f : panning > 1.0f ? 1.0f : panning;
  if (!m_Ready || !m_Buffer) {
    Error("rkSoundDirectX::SetPanning -> Buffer non initialise", 0);
    return RKSOUND_ERR_PANNING;
  }
  // The range -1 to 1 becomes -10000 to 10000. A panning of -0.25 gives -2500, which lowers the
  // right channel by 25 dB and leaves the left at full level.
  if (FAILED(m_Buffer->SetPan(LONG(10000.0 * double(m_Panning))))) {
    Error("rkSoundDirectX::SetPanning -> Permission de reglage de la balance non accordee sur ce "
          "buffer",
          0);
    return RKSOUND_ERR_PANNING;
  }
  return 0;
}

// Pitch is a ratio to m_Frequency, so 1.5 on a 22050 Hz sound plays at 33075 Hz. A ratio leading
// outside DirectSound's limits is replaced by the one that reaches the nearest limit, and m_Pitch
// keeps that corrected value.
int32_t rkSoundDirectX::SetPitch(float pitch) {
  int32_t f = m_Frequency;
  if (f <= 0) return RKSOUND_ERR_PITCH;  // no format yet: nothing to scale
  double product = double(f) * double(pitch);
  if (product < DSBFREQUENCY_MIN)
    pitch = float(double(DSBFREQUENCY_MIN) / f);
  else if (product > DSBFREQUENCY_MAX)
    pitch = float(double(DSBFREQUENCY_MAX) / f);
  m_Pitch = pitch;
  if (!m_Ready || !m_Buffer) {
    Error("rkSoundDirectX::SetPitch -> Buffer non initialise", 0);
    return RKSOUND_ERR_PITCH;
  }
  if (FAILED(m_Buffer->SetFrequency(DWORD(double(f) * double(m_Pitch))))) {
    Error("rkSoundDirectX::SetPitch -> Impossible de faire la modification du Pitch", 0);
    return RKSOUND_ERR_PITCH;
  }
  return 0;
}

// Once a sound has a frequency, m_Frequency stays as the reference and the request becomes a
// pitch: 44100 on a 22050 Hz sound is a pitch of 2.0. Without one, the value itself is recorded as
// the reference.
int32_t rkSoundDirectX::SetFrequence(int32_t frequency) {
  int32_t f = m_Frequency;
  if (f != 0 && frequency == f) return 0;
  if (FindFrequence(frequency) != 0) {
    Error("rkSoundDirectX::SetFrequence -> Frequence inconnu", 0);
    return RKSOUND_ERR_FREQUENCY;
  }
  if (f != 0) {
    SetPitch(float(double(frequency) / f));
    return 0;
  }
  // SetPitch returns early while m_Frequency is 0, so the reference has to be stored before the
  // pitch is reset.
  m_Frequency = frequency;
  SetPitch(1.0f);
  if (!m_Ready || !m_Buffer) {
    Error("rkSoundDirectX::SetFrequence -> Buffer non initialise", 0);
    return RKSOUND_ERR_FREQUENCY;
  }
  if (FAILED(m_Buffer->SetFrequency(DWORD(frequency)))) {
    Error("rkSoundDirectX::SetFrequence -> Impossible de changer la frequence du son", 0);
    return RKSOUND_ERR_FREQUENCY;
  }
  return 0;
}
