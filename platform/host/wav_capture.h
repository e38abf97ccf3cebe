// VELMOR_AUDIO_CAPTURE: the mixed output also written to a WAV file (16-bit PCM). The header's
// sizes are brought up to date after every block, so the file is whole even when the process is
// killed. The output opened again in the same process (the game gives up its sound between two
// sessions) goes on in the same file, after what the earlier openings wrote. Internal to
// platform/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vhost {

class WavCapture {
 public:
  ~WavCapture() { Close(); }
  // Opens the file named by VELMOR_AUDIO_CAPTURE, if set; false when unset or not writable.
  bool OpenFromEnvironment(int rate, int channels);
  bool Open(const char *path, int rate, int channels);
  void Write(const int16_t *samples, int frames);
  // Silent frames, for the time the output was closed.
  void WriteSilence(uint64_t frames);
  void Close();
  bool IsOpen() const { return m_File != nullptr; }
  // Whether the last Open went on with the file of an earlier one.
  bool Continued() const { return m_Continued; }

 private:
  FILE *m_File = nullptr;
  int m_Channels = 0;
  int m_Rate = 0;
  uint32_t m_DataBytes = 0;
  std::string m_Path;  // of the last file opened, kept after Close
  bool m_Continued = false;
};

}  // namespace vhost
