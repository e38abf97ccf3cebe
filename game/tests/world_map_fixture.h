// Small top-view maps for the zone and trigger tests: an 8-bit BMP whose pixel values are given
// by a function of the column and row, and the world position at the middle of a pixel under
// the mapping the game uses (column trunc(x s) + W/2, row W/2 - trunc(z s), s = W 0.002349624).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image_writer.h"

// Writes an 8-bit BMP of width x width pixels, pixel (column, row) = value(column, row), row 0
// the top one, with a grey palette.
inline bool WriteIndexMap(const std::string &path, int32_t width,
                          const std::function<uint8_t(int32_t, int32_t)> &value) {
  std::vector<uint32_t> pixels;
  for (int32_t row = 0; row < width; ++row)
    for (int32_t column = 0; column < width; ++column) pixels.push_back(value(column, row));
  fixtures::BmpOptions options;
  options.bits = 8;
  for (uint32_t i = 0; i < 256; ++i) options.colours.push_back(i * 0x010101u);
  return fixtures::WriteFile(path,
                             fixtures::WriteBmp(fixtures::Picture(width, width, pixels), options));
}

// The world coordinate whose map coordinate falls in the middle of pixel `index` along an axis
// whose map coordinate is trunc(world s) + half.
inline float WorldOfColumn(int32_t width, int32_t column) {
  double s = (double)width * (double)0.002349624f;
  int32_t half = width / 2;
  double t = column - half;  // trunc(x s) must be this
  return (float)((t >= 0 ? t + 0.5 : t - 0.5) / s);
}
// The same along the rows, whose map coordinate is half - trunc(z s).
inline float WorldOfRow(int32_t width, int32_t row) {
  return -WorldOfColumn(width, row);
}
