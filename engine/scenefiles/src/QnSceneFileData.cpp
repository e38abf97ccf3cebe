// Helpers shared by the scene-file readers.
#include "QnSceneFileData.h"

#include <cstdio>

// Reads files whole, cuts names and packs colours without keeping state; a failed read leaves the
// vector empty.
bool QnSceneFileRead(const char *fileName, std::vector<unsigned char> *data) {
  data->clear();
  if (fileName == nullptr) return false;
  FILE *file = fopen(fileName, "rb");
  if (file == nullptr) return false;
  bool ok = false;
  if (fseek(file, 0, SEEK_END) == 0) {
    long size = ftell(file);
    if (size >= 0 && fseek(file, 0, SEEK_SET) == 0) {
      data->resize((size_t)size);
      // An empty file counts as read; fread is skipped because the vector may have no storage.
      ok = size == 0 || fread(data->data(), 1, (size_t)size, file) == (size_t)size;
    }
  }
  fclose(file);
  if (!ok) data->clear();
  return ok;
}

std::string QnSceneFileCut(const std::string &text, size_t capacity) {
  if (capacity == 0) return std::string();
  // With capacity 5, "abcd" stays whole and "abcdef" becomes "abcd".
  return text.size() < capacity ? text : text.substr(0, capacity - 1);
}

uint32_t QnSceneFileColor(const float rgba[4]) {
  uint32_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    float c = rgba[i] < 0 ? 0 : rgba[i] > 1 ? 1 : rgba[i];
    // Adding 0.5 rounds to nearest: 0.5 gives 128, so {1, 0.5, 0, 1} packs as 0xFFFF8000.
    bytes[i] = (uint32_t)(c * 255.0f + 0.5f);
  }
  return (bytes[3] << 24) | (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
}
