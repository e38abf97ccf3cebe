// The demo world's sounds: samples from -1 to 1 written as a 16-bit mono S8B file, the French
// lines spoken by espeak-ng when that program is installed, and the mouth table of a voice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkworld.h"

namespace mkworld {

constexpr int kSoundRate = 22050;

// Writes samples (clipped to -1..1) at the rate as the S8B file name (relative to the world's
// root); false, after saying so on stderr, when it cannot be written.
bool WriteSound(const World &world, const std::string &name, const std::vector<float> &samples,
                int rate = kSoundRate);

// The texts spoken in French by espeak-ng (found on the PATH), one voice per text at
// kSoundRate, each brought to the same loudness: peaks just under full scale, the quieter
// syllables raised. A text espeak-ng did not speak has an empty voice; every voice is empty
// when espeak-ng is not installed.
std::vector<std::vector<float>> SpeakFrench(const World &world,
                                            const std::vector<std::string> &texts);

// The mouth table of a voice: one entry per 50 ms, 0 (closed) where it is silent, else a mouth
// that opens wider as the voice grows louder: I, U, E, O, then A (3, 5, 2, 4, 1).
std::vector<uint16_t> MouthTable(const std::vector<float> &voice);

}  // namespace mkworld
