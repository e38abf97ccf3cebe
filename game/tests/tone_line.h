// A voice line replaced by a plain tone of a known length, so that a test knows how long the
// screens wait for it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "s8b_writer.h"

// A 22050 Hz tone of `ms` milliseconds written as the S8B file; false when it cannot be.
inline bool WriteTone(const std::string &file, int ms) {
  std::vector<int16_t> pcm((size_t)(22050 * ms / 1000));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (int16_t)(8000 * std::sin(0.1 * (double)i));
  S8BDesc desc;
  desc.frequency = 22050;
  desc.data = S8BSamples16(pcm);
  return S8BWriteFile(file, desc);
}
