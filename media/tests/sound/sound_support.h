// Shared pieces of the sound tests: the reports that reach rkErrorBox, sound files written by
// the fixture writers into the test's temporary folder, and the stepped clock of the layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/clock.h"
#include "rkContainer.h"
#include "s8b_writer.h"
#include "wav_writer.h"

// Collects every report while it lives.
class Reports {
 public:
  Reports() {
    Texts().clear();
    m_Previous = rkSetReportHook(&Reports::Hook);
  }
  ~Reports() { rkSetReportHook(m_Previous); }
  void Clear() { Texts().clear(); }
  size_t Count() const { return Texts().size(); }
  // True when some report contains `text`.
  bool Has(const std::string &text) const {
    for (const std::string &t : Texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static void Hook(const char *text, const char *, uint32_t) { Texts().push_back(text); }
  rkReportHook m_Previous;
};

inline std::string TempPath(const std::string &name) { return ::testing::TempDir() + name; }

// The layer's clock, stepped: it moves only when a test says so.
inline void StartSteppedClock() { vhost::ClockSetStep(1, 100000); }
inline void AdvanceClock(uint32_t ms) {
  vhost::ClockSetStep(ms, vhost::ClockNow());
  vhost::ClockFramePresented();
}

// A raw 16-bit S8B sound of `frames` frames, a ramp so that positions show in the data.
inline S8BDesc RawS8B(int frames, int channels = 1, int frequency = 22050) {
  S8BDesc d;
  d.frequency = frequency;
  d.channels = channels;
  d.bytesPerSample = 2 * channels;
  d.interleave = channels;
  std::vector<int16_t> samples;
  for (int i = 0; i < frames * channels; ++i) samples.push_back(int16_t((i * 37) % 20000 - 10000));
  d.data = S8BSamples16(samples);
  return d;
}

inline std::string WriteS8B(const std::string &name, const S8BDesc &desc) {
  std::string path = TempPath(name);
  S8BWriteFile(path, desc);
  return path;
}

inline std::string WriteWav(const std::string &name, const WavDesc &desc) {
  std::string path = TempPath(name);
  WavWriteFile(path, desc);
  return path;
}
