// The picture comparison of the rendered checks: a picture drawn against its reference image,
// 1 per channel of tolerance. A differing or missing reference writes the picture drawn into
// the test's temporary folder as <name>.actual.png (kept when the test fails) and fails.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/png.h"

inline void ExpectReferenceImage(const std::string &referenceDir, const std::string &name,
                                 const std::vector<uint32_t> &got, int width, int height) {
  const std::string reference = referenceDir + "/" + name + ".png";
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  const bool loaded = vhost::ReadPng(reference.c_str(), &want, &w, &h);
  bool same = loaded && w == width && h == height && got.size() == want.size();
  int worst = 0;
  for (size_t i = 0; same && i < got.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      worst = std::max(worst, std::abs(int((got[i] >> shift) & 255) - int((want[i] >> shift) & 255)));
  if (same && worst <= 1) return;
  const std::string actual = testing::TempDir() + name + ".actual.png";
  vhost::WritePng(actual.c_str(), got.data(), width, height, width);
  ADD_FAILURE() << reference << (loaded ? " differs by " + std::to_string(worst) : " is missing")
                << "; the picture drawn is in " << actual;
}
