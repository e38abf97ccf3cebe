// DirectSound objects and their buffers over the software mixer.
#include "dsound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "dsound/mixer.h"

namespace vdsound {

namespace {

// Number of coming DirectSoundCreate calls that are to fail. It is atomic because no lock guards
// it, and each failing call takes one off.
std::atomic<int> g_FailCreates{0};

// Declared ahead because a buffer keeps a pointer to its owner. The buffer members that call into
// the owner are defined further down, where the full type is known.
class DirectSound;

// A primary or secondary buffer. Its data and play state live in a Voice that the mixer reads
// under its lock; the buffer holds a reference on its DirectSound object for as long as it lives.
class SoundBuffer final : public IDirectSoundBuffer {
 public:
  // Counts the buffer as a mixer user, which opens the output if it is the first. The reference on
  // the owner is not taken here but by CreateSoundBuffer, right after construction.
  SoundBuffer(DirectSound *owner, DWORD flags) : m_Owner(owner), m_Flags(flags) {
    Mixer::Get().AddUser();
  }
  bool InitPrimary();
  HRESULT InitSecondary(const DSBUFFERDESC &desc);
  // Call only once an Init method has succeeded: from then on the mixer may read the voice from
  // another thread.
  void Attach() { Mixer::Get().Attach(&m_Voice); }

  HRESULT QueryInterface(REFIID, LPVOID *ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_Refs; }
  ULONG Release() override;

  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;
  HRESULT GetFrequency(LPDWORD frequency) override;
  HRESULT GetPan(LPLONG pan) override;
  HRESULT GetStatus(LPDWORD status) override;
  HRESULT GetVolume(LPLONG volume) override;
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *part1, LPDWORD bytes1, LPVOID *part2,
               LPDWORD bytes2, DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT SetPan(LONG pan) override;
  HRESULT SetFrequency(DWORD frequency) override;
  HRESULT Stop() override;
  HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override;
  HRESULT Restore() override;

 private:
  // Private, so a buffer can only go away through Release.
  ~SoundBuffer();

  DirectSound *m_Owner;
  // The creation flags; they decide which of the volume, pan and frequency controls answer.
  DWORD m_Flags;
  ULONG m_Refs = 1;
  Voice m_Voice;          // guarded by the mixer's lock once attached
  bool m_Locked = false;  // between Lock and Unlock
};

// The object an application creates first. Every buffer holds a reference on it, so an application
// may release it before its buffers and it lives on until the last of them is gone.
class DirectSound final : public IDirectSound {
 public:
  DirectSound() { Mixer::Get().AddUser(); }

  HRESULT QueryInterface(REFIID, LPVOID *ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_Refs; }
  ULONG Release() override {
    ULONG refs = --m_Refs;
    if (refs == 0) delete this;
    return refs;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer,
                            LPUNKNOWN outer) override;
  HRESULT GetCaps(LPDSCAPS caps) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

  // Called by the primary buffer's destructor, so that the next request for a primary makes a new
  // one instead of handing out a dead pointer.
  void PrimaryGone() { m_Primary = nullptr; }

 private:
  ~DirectSound() { Mixer::Get().RemoveUser(); }

  ULONG m_Refs = 1;
  DWORD m_Level = 0;
  SoundBuffer *m_Primary = nullptr;  // not owned: the one primary buffer while it lives
};

// Admits just the four layouts the mixer has code for: 8 or 16 bits, mono or stereo. The block
// size must match exactly, e.g. 2 channels * 16 bits / 8 = 4 bytes. That also keeps it above zero,
// which matters because InitSecondary divides by it.
bool ValidFormat(const WAVEFORMATEX &f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// The primary buffer's notional format: what the mixer assumes for DirectSound's output.
const DWORD kPrimaryRate = 22050;
const int kPrimaryChannels = 2;
const int kPrimaryBits = 8;

bool SoundBuffer::InitPrimary() {
  m_Voice.primary = true;
  m_Voice.rate = kPrimaryRate;
  m_Voice.channels = kPrimaryChannels;
  m_Voice.bits = kPrimaryBits;
  m_Voice.blockAlign = kPrimaryChannels * kPrimaryBits / 8;
  m_Voice.frames = kPrimaryRate;  // one second, running in a loop
  // 22050 frames of 2 bytes each give 44100 bytes.
  m_Voice.size = m_Voice.frames * DWORD(m_Voice.blockAlign);
  m_Voice.data = new (std::nothrow) uint8_t[m_Voice.size];
  if (!m_Voice.data) return false;
  // Unsigned 8-bit samples are silent at 0x80, not at 0.
  std::memset(m_Voice.data, 0x80, m_Voice.size);
  return true;
}

HRESULT SoundBuffer::InitSecondary(const DSBUFFERDESC &desc) {
  const WAVEFORMATEX &f = *desc.lpwfxFormat;
  m_Voice.rate = f.nSamplesPerSec;
  m_Voice.channels = f.nChannels;
  m_Voice.bits = f.wBitsPerSample;
  m_Voice.blockAlign = f.nBlockAlign;
  m_Voice.size = desc.dwBufferBytes;
  // Rounds down, so a trailing partial frame is never played: 10 bytes of 4-byte frames count as 2
  // frames.
  m_Voice.frames = desc.dwBufferBytes / f.nBlockAlign;
  m_Voice.data = new (std::nothrow) uint8_t[m_Voice.size];
  // The caller cleans up by releasing the buffer; the destructor copes with null data and with a
  // voice that was never attached.
  if (!m_Voice.data) return DSERR_OUTOFMEMORY;
  std::memset(m_Voice.data, f.wBitsPerSample == 8 ? 0x80 : 0, m_Voice.size);
  return DS_OK;
}

SoundBuffer::~SoundBuffer() {
  // Must come first: once Detach returns the mixer no longer touches the voice, and its data can
  // be freed.
  Mixer::Get().Detach(&m_Voice);
  delete[] m_Voice.data;
  // Has to precede the owner's Release, which may delete the owner.
  if (m_Voice.primary) m_Owner->PrimaryGone();
  m_Owner->Release();
  Mixer::Get().RemoveUser();
}

ULONG SoundBuffer::Release() {
  ULONG refs = --m_Refs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT SoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  auto lock = Mixer::Get().LockAtNow();
  // The position is 32.32 fixed point, so the upper half is the whole frame and the fraction is
  // dropped.
  DWORD frame = DWORD(m_Voice.position >> 32);
  DWORD cursor = frame * DWORD(m_Voice.blockAlign);
  // The output is mixed in blocks; a buffer started since the last block already counts as
  // fetched by one frame, as a sound card starts fetching at once.
  if (play) *play = m_Voice.fresh && cursor == 0 ? DWORD(m_Voice.blockAlign) : cursor;
  if (write) {
    // The write cursor runs about 10 ms ahead of the play cursor while playing.
    DWORD rate = m_Voice.frequency ? m_Voice.frequency : m_Voice.rate;
    // At 22050 Hz with 4-byte frames the lead is 220 * 4 = 880 bytes. The sum wraps at the
    // buffer's end, and a stopped buffer reports the play cursor itself.
    DWORD lead = m_Voice.playing ? (rate / 100) * DWORD(m_Voice.blockAlign) : 0;
    *write = m_Voice.size ? (cursor + lead) % m_Voice.size : 0;
  }
  return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(LPDWORD frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  if (!(m_Flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  // A plain lock is enough here, as the setting does not change with time. A stored 0 means the
  // format's own rate, so the caller gets that rate and not 0.
  std::lock_guard<std::mutex> lock(Mixer::Get().Lock());
  *frequency = m_Voice.frequency ? m_Voice.frequency : m_Voice.rate;
  return DS_OK;
}

HRESULT SoundBuffer::GetPan(LPLONG pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  if (!(m_Flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(Mixer::Get().Lock());
  *pan = m_Voice.pan;
  return DS_OK;
}

HRESULT SoundBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  // Due samples are mixed first, so a sound that has run out by now is no longer reported as
  // playing.
  auto lock = Mixer::Get().LockAtNow();
  *status = (m_Voice.playing ? DSBSTATUS_PLAYING : 0) |
            (m_Voice.playing && m_Voice.looping ? DSBSTATUS_LOOPING : 0) |
            (m_Voice.lost ? DSBSTATUS_BUFFERLOST : 0);
  return DS_OK;
}

HRESULT SoundBuffer::GetVolume(LPLONG volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(m_Flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(Mixer::Get().Lock());
  *volume = m_Voice.volume;
  return DS_OK;
}

// Hands out pointers straight into the voice's data, so nothing is copied back later. The mutex is
// held only during this call; m_Locked is what marks the time until Unlock.
HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *part1, LPDWORD bytes1,
                          LPVOID *part2, LPDWORD bytes2, DWORD flags) {
  if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
  if (m_Voice.primary) return DSERR_PRIOLEVELNEEDED;
  std::lock_guard<std::mutex> lock(Mixer::Get().Lock());
  if (m_Voice.lost) return DSERR_BUFFERLOST;
  if (m_Locked) return DSERR_INVALIDCALL;
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = m_Voice.size;
  } else if (flags & DSBLOCK_FROMWRITECURSOR) {
    offset = DWORD(m_Voice.position >> 32) * DWORD(m_Voice.blockAlign);
  }
  if (offset >= m_Voice.size || bytes == 0 || bytes > m_Voice.size) return DSERR_INVALIDPARAM;
  // A range running past the end is split. With 1000 bytes, offset 900 and 300 bytes wanted, part
  // one is the last 100 bytes and part two the first 200.
  DWORD first = std::min(bytes, m_Voice.size - offset);
  *part1 = m_Voice.data + offset;
  *bytes1 = first;
  if (part2) *part2 = bytes > first ? m_Voice.data : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  m_Locked = true;
  return DS_OK;
}

HRESULT SoundBuffer::Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) {
  std::lock_guard<std::mutex> lock(Mixer::Get().Lock());
  if (!m_Locked) return DSERR_INVALIDCALL;
  uint8_t *start = m_Voice.data, *end = m_Voice.data + m_Voice.size;
  uint8_t *p1 = static_cast<uint8_t *>(part1);
  // The first part must lie inside the data, and the second, if given, must begin at its start, as
  // Lock hands them out. A refused call leaves the buffer locked, so it can be repeated with the
  // right pointers.
  if (!p1 || p1 < start || p1 >= end || bytes1 > DWORD(end - p1)) return DSERR_INVALIDPARAM;
  if (part2 && (part2 != start || bytes2 > m_Voice.size)) return DSERR_INVALIDPARAM;
  m_Locked = false;
  return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD, DWORD flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  // The sound starts at the time of this call.
  auto lock = Mixer::Get().LockAtNow();
  if (m_Voice.lost) return DSERR_BUFFERLOST;
  if (m_Voice.primary && !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  m_Voice.looping = (flags & DSBPLAY_LOOPING) != 0;
  // Playing on from the current position. A buffer already playing just takes the new looping
  // flag; it is not marked fresh, since it has not just started.
  if (!m_Voice.playing) m_Voice.fresh = true;
  m_Voice.playing = true;
  return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
  if (m_Voice.primary) return DSERR_INVALIDCALL;
  auto lock = Mixer::Get().LockAtNow();
  if (position >= m_Voice.size) return DSERR_INVALIDPARAM;
  // Rounds down to a whole frame and clears the fraction: byte 10 with 4-byte frames becomes frame
  // 2, which is byte 8.
  m_Voice.position = uint64_t(position / DWORD(m_Voice.blockAlign)) << 32;
  return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
  if (!(m_Flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  // LockAtNow lets the samples due so far be mixed at the old volume. It takes the mutex itself,
  // so it must not be called with the mutex held.
  auto lock = Mixer::Get().LockAtNow();
  m_Voice.volume = volume;
  return DS_OK;
}

HRESULT SoundBuffer::SetPan(LONG pan) {
  if (!(m_Flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  auto lock = Mixer::Get().LockAtNow();
  m_Voice.pan = pan;
  return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency) {
  // The primary's rate is fixed, whatever flags it was created with.
  if (!(m_Flags & DSBCAPS_CTRLFREQUENCY) || m_Voice.primary) return DSERR_CONTROLUNAVAIL;
  if (frequency != DSBFREQUENCY_ORIGINAL &&
      (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
    return DSERR_INVALIDPARAM;
  auto lock = Mixer::Get().LockAtNow();
  m_Voice.frequency = frequency;
  return DS_OK;
}

HRESULT SoundBuffer::Stop() {
  // What was due until now is heard before the sound stops.
  auto lock = Mixer::Get().LockAtNow();
  // The position stays, so a later Play resumes here. A sound that reaches its end by itself is
  // put back to 0 by the mixer.
  m_Voice.playing = false;
  return DS_OK;
}

HRESULT SoundBuffer::Restore() {
  std::lock_guard<std::mutex> lock(Mixer::Get().Lock());
  // Only a lost buffer is wiped to silence; one that was not lost keeps its data. Restoring does
  // not start it again, so the caller has to refill it and call Play.
  if (m_Voice.lost) {
    std::memset(m_Voice.data, m_Voice.bits == 8 ? 0x80 : 0, m_Voice.size);
    m_Voice.lost = false;
  }
  return DS_OK;
}

HRESULT DirectSound::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer,
                                       LPUNKNOWN outer) {
  if (!buffer) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (outer) return E_NOINTERFACE;
  if (!desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
  bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
  if (primary) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    // There is one primary per object: a second request gets the same buffer with one more
    // reference, and each holder releases its own.
    if (m_Primary) {
      m_Primary->AddRef();
      *buffer = m_Primary;
      return DS_OK;
    }
  } else {
    if (!desc->lpwfxFormat || !ValidFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    // The size must hold at least one whole frame, so the voice never ends up with zero frames.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
      return DSERR_INVALIDPARAM;
  }
  SoundBuffer *made = new (std::nothrow) SoundBuffer(this, desc->dwFlags);
  if (!made) return DSERR_OUTOFMEMORY;
  // Taken before the Init call, so that the Release on failure below finds a reference to give
  // back.
  AddRef();  // released by the buffer's destructor
  HRESULT hr = primary ? (made->InitPrimary() ? DS_OK : DSERR_OUTOFMEMORY)
                       : made->InitSecondary(*desc);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  // Done last, when format and data are complete, because the mixer may use the voice at once.
  made->Attach();
  if (primary) m_Primary = made;
  *buffer = made;
  return DS_OK;
}

HRESULT DirectSound::GetCaps(LPDSCAPS caps) {
  if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                  DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER |
                  DSCAPS_CERTIFIED;
  return DS_OK;
}

HRESULT DirectSound::SetCooperativeLevel(HWND window, DWORD level) {
  if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  m_Level = level;
  return DS_OK;
}

}  // namespace

}  // namespace vdsound

HRESULT DirectSoundCreate(LPGUID device, LPDIRECTSOUND *directSound, LPUNKNOWN outer) {
  if (!directSound) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer) return E_NOINTERFACE;
  if (device) return DSERR_NODRIVER;  // only the default device exists
  int fail = vdsound::g_FailCreates.load();
  // Takes one off the counter without losing a concurrent change: a failed exchange reloads the
  // value and tries again. On success `fail` still holds the old value, so it is above zero
  // exactly when this call must fail. With a count of 2, two calls fail and the third goes
  // through.
  while (fail > 0 && !vdsound::g_FailCreates.compare_exchange_weak(fail, fail - 1)) {
  }
  if (fail > 0) return DSERR_NODRIVER;
  vdsound::DirectSound *made = new (std::nothrow) vdsound::DirectSound();
  if (!made) return DSERR_OUTOFMEMORY;
  *directSound = made;
  return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DSERR_INVALIDPARAM;
  // Reports one device, with the null GUID that DirectSoundCreate accepts. The callback's result
  // is ignored, as there is nothing further to enumerate.
  callback(nullptr, "Software Sound Mixer", "vplatform", context);
  return DS_OK;
}

// Replaces any count still pending; 0 ends the failures. Calls refused for bad arguments do not
// use up the count.
void VelmorDirectSoundFailCreate(int count) { vdsound::g_FailCreates.store(count); }

// Stops every attached buffer, the primaries included. Play then returns DSERR_BUFFERLOST until
// Restore is called on that buffer.
void VelmorDirectSoundLoseBuffers() { vdsound::Mixer::Get().LoseAll(); }
