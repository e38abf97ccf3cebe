// DirectSound of the platform layer: one DirectSound object per caller, buffers of 8-bit unsigned
// or 16-bit signed PCM (mono or stereo, any rate) mixed in software into the host's audio output.
// Play positions advance with the clock even without a sound card. One thread owns every call;
// the mixing itself may run on the host's audio thread, behind the layer's own lock.
#pragma once

#include "wintypes.h"

#ifndef VELMOR_WAVEFORMATEX_DEFINED
#define VELMOR_WAVEFORMATEX_DEFINED
// Format of a PCM wave: the structure the sound buffers are described with.
struct WAVEFORMATEX {
  WORD wFormatTag;        // WAVE_FORMAT_PCM
  WORD nChannels;         // 1 or 2
  DWORD nSamplesPerSec;   // sample frames per second
  DWORD nAvgBytesPerSec;  // nSamplesPerSec * nBlockAlign
  WORD nBlockAlign;       // bytes of one sample frame
  WORD wBitsPerSample;    // 8 (unsigned) or 16 (signed, little-endian)
  WORD cbSize;            // extra format bytes; 0 for PCM
};
typedef WAVEFORMATEX *LPWAVEFORMATEX;
#define WAVE_FORMAT_PCM 1
#endif

// Capabilities of the DirectSound object. The caller sets dwSize to sizeof(DSCAPS).
struct DSCAPS {
  DWORD dwSize;
  DWORD dwFlags;  // DSCAPS_...
};
typedef DSCAPS *LPDSCAPS;

#define DSCAPS_PRIMARYMONO 0x00000001
#define DSCAPS_PRIMARYSTEREO 0x00000002
#define DSCAPS_PRIMARY8BIT 0x00000004
#define DSCAPS_PRIMARY16BIT 0x00000008
#define DSCAPS_CONTINUOUSRATE 0x00000010
#define DSCAPS_EMULDRIVER 0x00000020
#define DSCAPS_CERTIFIED 0x00000040

// Description of a buffer to create. The caller sets dwSize to sizeof(DSBUFFERDESC).
struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;        // DSBCAPS_...
  DWORD dwBufferBytes;  // secondary buffers: size in bytes; primary: 0
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;  // secondary buffers: the PCM format (copied); primary: NULL
};
typedef DSBUFFERDESC *LPDSBUFFERDESC;
typedef const DSBUFFERDESC *LPCDSBUFFERDESC;

#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000

#define DSBPLAY_LOOPING 0x00000001
#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2
#define DSSCL_EXCLUSIVE 3
#define DSSCL_WRITEPRIMARY 4

// Volume in hundredths of a decibel; DSBVOLUME_MIN is silence.
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
// Pan in hundredths of a decibel of attenuation of the other side.
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
// Frequency in Hz; DSBFREQUENCY_ORIGINAL plays at the format's own rate.
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 100000
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

#define DS_OK ((HRESULT)0)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)

// One sound buffer. Positions and sizes are in bytes.
struct IDirectSoundBuffer : IUnknown {
  // Play cursor and write cursor (either may be NULL). A non-looping buffer that has played
  // to its end is stopped and reports 0; a buffer just started from 0 reports one frame on
  // until the mixer has taken its first samples.
  virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
  virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
  virtual HRESULT GetPan(LPLONG pan) = 0;
  virtual HRESULT GetStatus(LPDWORD status) = 0;  // DSBSTATUS_...
  virtual HRESULT GetVolume(LPLONG volume) = 0;
  // Locks `bytes` from `offset` (or the whole buffer with DSBLOCK_ENTIREBUFFER); the part past
  // the end continues at the start (part2; NULL and 0 when there is none).
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *part1, LPDWORD bytes1, LPVOID *part2,
                       LPDWORD bytes2, DWORD flags) = 0;
  // Plays from the current position, once or (DSBPLAY_LOOPING) in a loop.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;         // DSBVOLUME_MIN .. DSBVOLUME_MAX
  virtual HRESULT SetPan(LONG pan) = 0;               // DSBPAN_LEFT .. DSBPAN_RIGHT
  virtual HRESULT SetFrequency(DWORD frequency) = 0;  // DSBFREQUENCY_MIN .. MAX, or ORIGINAL
  virtual HRESULT Stop() = 0;                         // keeps the position
  virtual HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) = 0;
  // Gives a lost buffer its memory back (silent); the caller fills it again.
  virtual HRESULT Restore() = 0;

 protected:
  ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer *LPDIRECTSOUNDBUFFER;

struct IDirectSound : IUnknown {
  // The buffer holds no reference the caller must manage besides its own Release.
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer,
                                    LPUNKNOWN outer) = 0;
  virtual HRESULT GetCaps(LPDSCAPS caps) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;  // DSSCL_...

 protected:
  ~IDirectSound() = default;
};
typedef IDirectSound *LPDIRECTSOUND;

// Called once per sound device; returning FALSE ends the enumeration.
typedef BOOL (*LPDSENUMCALLBACKA)(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context);

// `device` NULL is the default device, the only one there is.
HRESULT DirectSoundCreate(LPGUID device, LPDIRECTSOUND *directSound, LPUNKNOWN outer);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);

// Test seams of the layer (no DirectSound counterpart).
// The next `count` calls of DirectSoundCreate fail with DSERR_NODRIVER.
void VelmorDirectSoundFailCreate(int count);
// Every existing buffer is lost, as when another program takes the sound device: it stops,
// and Play and Lock answer DSERR_BUFFERLOST until Restore.
void VelmorDirectSoundLoseBuffers();
