// VELMOR_AUDIO_CAPTURE: the mixed output also written to a WAV file (16-bit PCM). The header's
// sizes are brought up to date after every block, so the file is whole even when the process is
// killed. Internal to platform/.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vhost {

class WavCapture {
 public:
  ~WavCapture() { Close(); }
  // Opens the file named by VELMOR_AUDIO_CAPTURE, if set; false when unset or not writable.
  bool OpenFromEnvironment(int rate, int channels);
  bool Open(const char *path, int rate, int channels);
  void Write(const int16_t *samples, int frames);
  void Close();
  bool IsOpen() const { return m_File != nullptr; }

 private:
  FILE *m_File = nullptr;
  int m_Channels = 0;
  uint32_t m_DataBytes = 0;
};

}  // namespace vhost
