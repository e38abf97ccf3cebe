// Helpers shared by the scene-file readers: whole-file reads, names cut to their fields,
// colour packing. Internal to the engine library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file ("rb", measured by seeking to its end, one read). False when it cannot
// be opened, measured or read whole.
bool QnSceneFileRead(const char *fileName, std::vector<unsigned char> *data);

// The text cut to a field of capacity bytes, the terminator included.
std::string QnSceneFileCut(const std::string &text, size_t capacity);

// Four floats r, g, b, a in 0..1 (clamped) packed as 0xAARRGGBB.
uint32_t QnSceneFileColor(const float rgba[4]);
