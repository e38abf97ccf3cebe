// The software mixer behind the DirectSound objects: one per process. It owns the host's audio
// output while any DirectSound object or buffer lives, and mixes every playing buffer into it.
// Internal to platform/dsound.
// Threads: the state of every voice is guarded by Mixer::Lock(); the host may call the mixing
// callback from its audio thread. Pump() must be called without holding the lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "dsound.h"

namespace vdsound {

// The playing state of one buffer, as the mixer sees it. Guarded by the mixer's lock.
struct Voice {
  uint8_t *data = nullptr;  // owned by the buffer; size bytes
  DWORD size = 0;           // bytes
  int channels = 2;         // 1 or 2
  int bits = 16;            // 8 (unsigned) or 16 (signed)
  int blockAlign = 4;       // bytes per frame
  DWORD frames = 0;         // size / blockAlign
  DWORD rate = 44100;       // the format's own rate
  DWORD frequency = 0;      // playing rate; 0 = the format's own rate
  LONG volume = 0;          // hundredths of a decibel
  LONG pan = 0;             // hundredths of a decibel
  bool primary = false;     // the primary buffer: advances, is not mixed
  bool playing = false;
  bool looping = false;
  bool lost = false;
  bool fresh = false;       // started and not mixed since
  uint64_t position = 0;    // frames, 32.32 fixed point
};

class Mixer {
 public:
  static Mixer &Get();

  // A DirectSound object or buffer starts or stops needing the output; the output is opened
  // with the first user and closed with the last.
  void AddUser();
  void RemoveUser();

  void Attach(Voice *voice);  // under no lock; the voice is mixed from now on
  void Detach(Voice *voice);  // under no lock; never touched again after return

  std::mutex &Lock() { return m_Mutex; }

  // Lets due samples be mixed: the host's pump, or the mixer's own clock when the host gave
  // no audio output.
  void Pump();
  // Pump(), then the lock: a change made under it is heard from the clock's time of the call,
  // not from the last time the output was read.
  std::unique_lock<std::mutex> LockAtNow() {
    Pump();
    return std::unique_lock<std::mutex>(m_Mutex);
  }
  // Every voice becomes lost and stops.
  void LoseAll();

  int OutputRate() const { return m_Rate; }

  // Fills `frames` interleaved frames of the output (the host's callback).
  void Mix(int16_t *out, int frames);

 private:
  Mixer() = default;
  void MixLocked(int16_t *out, int frames);
  void OpenOutput();
  void CloseOutput();

  std::mutex m_Mutex;
  std::vector<Voice *> m_Voices;
  std::vector<int32_t> m_Accumulator;
  int m_Users = 0;
  bool m_HostOutput = false;  // the host took the output and calls Mix
  int m_Rate = 44100;
  int m_Channels = 2;
  DWORD m_ClockStart = 0;     // own clock: when the output started
  uint64_t m_ClockFrames = 0; // own clock: frames mixed since then
};

}  // namespace vdsound
