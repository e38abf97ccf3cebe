// Bytes into a file, for the tests and the fuzz targets: the readers only open files by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline bool WriteFileBytes(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// A file of this process for one fuzz input, named with the extension given.
inline const char *FuzzInputFile(const char *extension, const uint8_t *data, size_t size) {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/fuzz-input-" + std::to_string(getpid()) + extension;
    atexit([] { unlink(path.c_str()); });
  }
  return WriteFileBytes(path, data, size) ? path.c_str() : nullptr;
}
