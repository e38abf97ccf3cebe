// Audio output without a device: the samples due by the layer's clock are pulled from the
// callback at each PumpAudio and go nowhere (or to VELMOR_AUDIO_CAPTURE). The headless host's
// audio, and the SDL host's when the sound card cannot be opened. Internal to platform/host/.
#pragma once

#include <cstdint>
#include <mutex>

#include "host/host.h"
#include "host/wav_capture.h"

namespace vhost {

class ClockAudio {
 public:
  ~ClockAudio() { Close(); }
  // Any rate from 8000 to 96000 is taken as asked (else 22050); channels 1 or 2 (else 2).
  bool Open(const AudioSpec &want, AudioSpec *got, AudioCallback callback, void *user);
  void Close();
  // The lock is recursive: the sound layer may pump while it holds it.
  void Lock() { m_Lock.lock(); }
  void Unlock() { m_Lock.unlock(); }
  void Pump();
  bool IsOpen() const { return m_Callback != nullptr; }

 private:
  std::recursive_mutex m_Lock;
  AudioCallback m_Callback = nullptr;
  void *m_User = nullptr;
  AudioSpec m_Spec = {0, 0};
  uint32_t m_Start = 0;
  uint64_t m_Delivered = 0;  // frames handed to the callback since Open
  uint32_t m_ClosedAt = 0;   // clock time of the last Close
  WavCapture m_Capture;
};

}  // namespace vhost
