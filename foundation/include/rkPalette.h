// Colour table of an 8-bit bitmap: per index the 8-bit red, green, blue components and the
// ready 5-5-5 and 5-6-5 pixel words. Index 0 is reserved black and 255 reserved white; no
// other entry ever has a 15- or 16-bit word of 0. Tables always have 256 entries.
#pragma once

#include <cstdint>

#include "rkContainer.h"

// Pixel words from 8-bit components, keeping the top bits of each.
inline uint32_t rkPack555(uint32_t r, uint32_t g, uint32_t b) {
  return ((r & 0xFF) >> 3) << 10 | ((g & 0xFF) >> 3) << 5 | ((b & 0xFF) >> 3);
}
inline uint32_t rkPack565(uint32_t r, uint32_t g, uint32_t b) {
  return ((r & 0xFF) >> 3) << 11 | ((g & 0xFF) >> 2) << 5 | ((b & 0xFF) >> 3);
}

class RK_API rkPalette : public rkContainer {
 public:
  // Indices are clamped to 0..255 and exchanged when last < first; default colours.
  rkPalette(int32_t first = 0, int32_t last = 255, const char *name = nullptr);
  ~rkPalette() override;

  void SetDefaultColors();  // red, green, blue and grey ramps of 64 entries
  // Sets entries from..to from 3 bytes per entry (red, green, blue), skipping 0 and 255; 1, or
  // 0 when the range misses the palette's range.
  int32_t SetPalette(uint32_t from, uint32_t to, const uint8_t *rgb);
  int32_t SetPalette6Bits(uint32_t from, uint32_t to, const uint8_t *rgb);  // 0..63 components
  // Low 8 bits of each component; 0 for an index outside the range or for 0 and 255.
  int32_t SetColor(uint32_t index, uint32_t red, uint32_t green, uint32_t blue);

  // 0x00RRGGBB of an entry.
  uint32_t GetRGB(uint32_t index) const {
    const uint8_t *e = m_RGB + 3 * (index & 0xFF);
    return (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
  }

  // "Type de Container : rkPalette\nIndexes : ..., ...\nNombre de couleurs : ...\n<message>"
  void Error(const char *message, int32_t style) override;

  uint32_t m_First;     // first index covered
  uint32_t m_Last;      // last index covered
  uint32_t m_Count;     // m_Last - m_First + 1
  uint8_t *m_RGB;       // owned, 3 x 256 bytes: red, green, blue
  uint16_t *m_Pixel15;  // owned, 256 words 5-5-5
  uint16_t *m_Pixel16;  // owned, 256 words 5-6-5
  int32_t m_Changed;    // set to 1 by every change; never cleared here

 private:
  int32_t SetRange(uint32_t from, uint32_t to, const uint8_t *rgb, bool sixBits,
                   const char *report);
  void SetEntry(uint32_t index, uint32_t r, uint32_t g, uint32_t b);
};
