// The built-in font of TextOutA. Internal to platform/win32/.
#pragma once

#include <cstdint>

const int kGdiFontWidth = 8;
const int kGdiFontHeight = 8;
extern const uint8_t kGdiFont[95][8];  // characters 32..126
