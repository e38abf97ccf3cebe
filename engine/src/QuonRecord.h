// Little-endian record writing and bounded reading for the scene-file records of engine objects.
// Internal to the engine library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Appends words to a buffer the caller sized; never writes past its end.
struct QnRecordWriter {
  unsigned char *data;
  size_t size;
  size_t pos;

  void U32(uint32_t v) {
    if (pos + 4 > size) return;
    data[pos] = (unsigned char)v;
    data[pos + 1] = (unsigned char)(v >> 8);
    data[pos + 2] = (unsigned char)(v >> 16);
    data[pos + 3] = (unsigned char)(v >> 24);
    pos += 4;
  }
  void F32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    U32(v);
  }
  void Bytes(const void *src, size_t n) {
    if (pos + n > size) return;
    memcpy(data + pos, src, n);
    pos += n;
  }
};

// Reads words from a record of known length; a read past the end sets failed and gives 0.
struct QnRecordReader {
  const unsigned char *data;
  size_t size;
  size_t pos;
  bool failed;

  bool Has(size_t n) const { return !failed && pos <= size && size - pos >= n; }
  uint32_t U32() {
    if (!Has(4)) {
      failed = true;
      return 0;
    }
    uint32_t v = (uint32_t)data[pos] | ((uint32_t)data[pos + 1] << 8) |
                 ((uint32_t)data[pos + 2] << 16) | ((uint32_t)data[pos + 3] << 24);
    pos += 4;
    return v;
  }
  float F32() {
    uint32_t v = U32();
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  const unsigned char *Bytes(size_t n) {
    if (!Has(n)) {
      failed = true;
      return nullptr;
    }
    const unsigned char *p = data + pos;
    pos += n;
    return p;
  }
};

// One Direct3D object per display driver, indexed by driver index. The table is sized by the
// driver count at construction and grows when a driver index beyond it is drawn on (objects
// made before the driver list existed).
template <typename T>
struct QnPerDriver {
  T **items = nullptr;
  int count = 0;

  bool Init(int drivers) {
    if (drivers <= 0) return true;
    items = static_cast<T **>(calloc((size_t)drivers, sizeof(T *)));
    if (items == nullptr) return false;
    count = drivers;
    return true;
  }
  // The entry of a driver, the table grown to hold it; NULL for a negative index or no memory.
  T **Slot(int index) {
    if (index < 0) return nullptr;
    if (index >= count) {
      T **grown = static_cast<T **>(realloc(items, sizeof(T *) * (size_t)(index + 1)));
      if (grown == nullptr) return nullptr;
      for (int i = count; i <= index; ++i) grown[i] = nullptr;
      items = grown;
      count = index + 1;
    }
    return &items[index];
  }
  T *Get(int index) const { return index >= 0 && index < count ? items[index] : nullptr; }
  int Existing() const {
    int n = 0;
    for (int i = 0; i < count; ++i)
      if (items[i] != nullptr) ++n;
    return n;
  }
  void ReleaseAll() {
    for (int i = 0; i < count; ++i)
      if (items[i] != nullptr) items[i]->Release();
    free(items);
    items = nullptr;
    count = 0;
  }
};
