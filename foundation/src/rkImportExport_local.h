// Shared by the image readers only: bounded reads over an open file, and the making of the
// readers' bitmaps. Nothing outside foundation/src includes this header.
#pragma once

#include <cstdint>

#include "rkBitmap.h"
#include "rkFile.h"

// Reads that never pass the end of the file: a read or a skip that would is refused whole, so a
// short file is seen as short instead of leaving bytes unwritten.
class rkImageSource {
 public:
  explicit rkImageSource(rkFile *file) : m_File(file), m_Size(file->GetSize()) {}

  uint32_t Size() const { return m_Size; }
  uint32_t Pos() const { return m_File->GetPos(); }
  uint32_t Left() const {
    uint32_t pos = Pos();
    return pos < m_Size ? m_Size - pos : 0;
  }
  bool Seek(uint32_t pos) {
    return pos <= m_Size && pos <= uint32_t(INT32_MAX) &&
           m_File->SetPos(int32_t(pos), rkFile::RKFILE_BEGIN) == 1;
  }
  bool Skip(uint64_t count) { return count <= Left() && Seek(Pos() + uint32_t(count)); }
  bool Read(void *destination, uint64_t count) {
    if (count > Left()) return false;
    return count == 0 || m_File->Read(destination, uint32_t(count)) == 1;
  }
  bool Byte(uint8_t *value) { return Read(value, 1); }

 private:
  rkFile *m_File;
  uint32_t m_Size;
};

// What a reader answers when its bitmap could not be allocated.
const int32_t kNoBitmap = RK_NOTFOUND;  // -999

inline uint16_t rkLittle16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t rkLittle32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// True when a picture of this size is one the readers accept (both sides at least 1).
inline bool rkImageSizeAccepted(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= RK_IMAGE_MAX_SIDE && height <= RK_IMAGE_MAX_SIDE &&
         uint64_t(width) * uint64_t(height) <= RK_IMAGE_MAX_PIXELS;
}

// A new bitmap of the depth (8, 15, 16, 24 or 32) with invertY 0, no name and transparent
// colour 0 (8 bits: a palette of its own), or NULL when any of its memory could not be had.
rkBitmap *rkNewImageBitmap(int32_t depth, int32_t width, int32_t height);

// Reverses the pixels of every row of the bitmap (pixel j and width - 1 - j exchanged).
void rkMirrorRows(rkBitmap *bitmap);
