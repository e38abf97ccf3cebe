// WAV capture of the mixed audio output.
#include "host/wav_capture.h"

#include <cstdlib>

namespace vhost {
namespace {

// Shifts put the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void Le32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
void Le16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

}  // namespace

bool WavCapture::OpenFromEnvironment(int rate, int channels) {
  const char *path = getenv("VELMOR_AUDIO_CAPTURE");
  if (!path || !*path) return false;
  return Open(path, rate, channels);
}

bool WavCapture::Open(const char *path, int rate, int channels) {
  Close();
  m_Continued = false;
  if (m_Path == path && m_Rate == rate && m_Channels == channels) {
    m_File = fopen(path, "r+b");
    // Goes on only if the length still matches the header plus the data counted so far: after 100
    // stereo frames, 44 + 400 = 444. The seek also leaves the position at the end, where Write
    // appends.
    if (m_File && fseek(m_File, 0, SEEK_END) == 0 && ftell(m_File) == 44 + (long)m_DataBytes) {
      m_Continued = true;
      return true;
    }
    if (m_File) fclose(m_File);
  }
  m_File = fopen(path, "wb");
  if (!m_File) return false;
  m_Path = path;
  m_Rate = rate;
  m_Channels = channels;
  m_DataBytes = 0;
  uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Le32(header + 16, 16);
  Le16(header + 20, 1);  // PCM
  Le16(header + 22, (uint32_t)channels);
  Le32(header + 24, (uint32_t)rate);
  Le32(header + 28, (uint32_t)(rate * channels * 2));
  Le16(header + 32, (uint32_t)(channels * 2));
  Le16(header + 34, 16);
  header[36] = 'd';
  header[37] = 'a';
  header[38] = 't';
  header[39] = 'a';
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 while there is no data.
  Le32(header + 4, 36);
  fwrite(header, 1, sizeof(header), m_File);
  fflush(m_File);
  return true;
}

void WavCapture::Write(const int16_t *samples, int frames) {
  if (!m_File || frames <= 0) return;
  size_t count = (size_t)frames * m_Channels;
  uint8_t buffer[4096];
  size_t done = 0;
  while (done < count) {
    size_t n = 0;
    for (; n + 2 <= sizeof(buffer) && done < count; n += 2, ++done) Le16(buffer + n, (uint16_t)samples[done]);
    fwrite(buffer, 1, n, m_File);
  }
  m_DataBytes += (uint32_t)(count * 2);
  uint8_t size[4];
  // Patching the sizes at offsets 4 and 40 moves the file position, so the end is kept and
  // restored for the next block.
  long end = ftell(m_File);
  fseek(m_File, 4, SEEK_SET);
  Le32(size, 36 + m_DataBytes);
  fwrite(size, 1, 4, m_File);
  fseek(m_File, 40, SEEK_SET);
  Le32(size, m_DataBytes);
  fwrite(size, 1, 4, m_File);
  fseek(m_File, end, SEEK_SET);
  fflush(m_File);
}

void WavCapture::WriteSilence(uint64_t frames) {
  const int16_t zeros[1024] = {};
  // Whole frames per Write: 512 in stereo, so 1200 frames go out as 512, 512 and 176. Before the
  // first Open m_Channels is 0, which must not divide.
  const uint64_t chunk = sizeof(zeros) / sizeof(zeros[0]) / (uint64_t)(m_Channels > 0 ? m_Channels : 1);
  while (m_File && frames > 0) {
    uint64_t n = frames < chunk ? frames : chunk;
    Write(zeros, (int)n);
    frames -= n;
  }
}

void WavCapture::Close() {
  // Path, format and byte count stay set, because Open compares them to continue the file.
  if (m_File) fclose(m_File);
  m_File = nullptr;
}

}  // namespace vhost
