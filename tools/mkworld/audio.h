// The demo world's sounds: samples from -1 to 1 written as a 16-bit mono S8B file.
#pragma once

#include <string>
#include <vector>

#include "mkworld.h"

namespace mkworld {

constexpr int kSoundRate = 22050;

// Writes samples (clipped to -1..1) at the rate as the S8B file name (relative to the world's
// root); false, after saying so on stderr, when it cannot be written.
bool WriteSound(const World &world, const std::string &name, const std::vector<float> &samples,
                int rate = kSoundRate);

}  // namespace mkworld
