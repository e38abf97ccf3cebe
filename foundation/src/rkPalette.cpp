// Colour tables of the 8-bit bitmaps.
#include "rkPalette.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Keeps the colours of a palette in three parallel forms, as RGB bytes and as 15-bit and 16-bit
// pixels, and fills them with ramps or with colours from the caller. Writes go through SetEntry,
// which updates the three together, while its callers check the index and the arrays. Entries 0
// and 255 are fixed at black and white when the defaults are set, and the later setters pass over
// them. Successful changes set m_Changed.
uint32_t ClampIndex(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v); }

}  // namespace

rkPalette::rkPalette(int32_t first, int32_t last, const char *name)
    : rkContainer(name), m_First(ClampIndex(first)), m_Last(ClampIndex(last)), m_Count(0),
      m_RGB(static_cast<uint8_t *>(std::calloc(256, 3))),
      m_Pixel15(static_cast<uint16_t *>(std::calloc(256, sizeof(uint16_t)))),
      m_Pixel16(static_cast<uint16_t *>(std::calloc(256, sizeof(uint16_t)))), m_Changed(1) {
  if (m_Last < m_First) {
    uint32_t t = m_First;
    m_First = m_Last;
    m_Last = t;
  }
  m_Count = m_Last - m_First + 1;
  SetDefaultColors();
}

rkPalette::~rkPalette() {
  std::free(m_RGB);
  std::free(m_Pixel15);
  std::free(m_Pixel16);
  m_RGB = nullptr;
  m_Pixel15 = m_Pixel16 = nullptr;
}

void rkPalette::Error(const char *message, int32_t style) {
  char *text = static_cast<char *>(std::malloc(2048));
  if (text == nullptr) return;
  std::snprintf(text, 2048,
                "Type de Container : rkPalette\nIndexes : %ld, %ld\nNombre de couleurs : %ld\n%s",
                static_cast<long>(m_First), static_cast<long>(m_Last), static_cast<long>(m_Count),
                message ? message : "");
  rkContainer::Error(text, style);
  std::free(text);
}

void rkPalette::SetEntry(uint32_t index, uint32_t r, uint32_t g, uint32_t b) {
  uint8_t *e = m_RGB + 3 * index;
  e[0] = static_cast<uint8_t>(r);
  e[1] = static_cast<uint8_t>(g);
  e[2] = static_cast<uint8_t>(b);
  m_Pixel15[index] = static_cast<uint16_t>(rkPack555(r, g, b));
  m_Pixel16[index] = static_cast<uint16_t>(rkPack565(r, g, b));
}

void rkPalette::SetDefaultColors() {
  if (!m_RGB || !m_Pixel15 || !m_Pixel16) return;
  // Four ramps of 64 entries in steps of 4: red, green, blue, grey. Entry 66 gets green 4 * (66 -
  // 64) = 8.
  for (uint32_t i = m_First; i <= m_Last; ++i) {
    uint32_t r = 0, g = 0, b = 0;
    if (i < 64) {
      r = 4 * i;
    } else if (i < 128) {
      g = 4 * (i - 64);
    } else if (i < 192) {
      b = 4 * (i - 128);
    } else {
      r = g = b = 4 * (i - 192);
    }
    SetEntry(i, r, g, b);
    // Dark entries can pack to 0, the value of black at entry 0, so they get the smallest blue or
    // green step instead. Entry 0 is written after the loop and keeps its true 0.
    if (m_Pixel15[i] == 0) m_Pixel15[i] = 0x0001;
    if (m_Pixel16[i] == 0) m_Pixel16[i] = 0x0020;
  }
  if (m_First == 0) {
    SetEntry(0, 0, 0, 0);
  }
  if (m_Last == 255) {
    SetEntry(255, 255, 255, 255);
  }
  m_Changed = 1;
}

int32_t rkPalette::SetRange(uint32_t from, uint32_t to, const uint8_t *rgb, bool sixBits,
                            const char *report) {
  if (rgb == nullptr || !m_RGB || !m_Pixel15 || !m_Pixel16) return 0;
  if (to < from) {
    uint32_t t = from;
    from = to;
    to = t;
  }
  if (to < m_First || from > m_Last) {
    Error(report, 0);
    return 0;
  }
  if (from < m_First) {
    // rgb belongs to the lowest requested index, so skipped entries must be skipped in the data
    // too. With m_First 10 and from 5, the first 15 bytes are passed over.
    rgb += 3 * static_cast<size_t>(m_First - from);
    from = m_First;
  }
  if (to > m_Last) to = m_Last;
  if (from == 0) {
    rgb += 3;
    from = 1;
  }
  if (to == 255) to = 254;
  for (uint32_t i = from; i <= to; ++i, rgb += 3) {
    uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
    if (sixBits) {
      r = (r * 4) & 0xFF;
      g = (g * 4) & 0xFF;
      b = (b * 4) & 0xFF;
    }
    // A blue of at least 8 sets the lowest blue bit in both packed forms, so no entry set here
    // packs to 0.
    if (b < 8) b = 8;
    SetEntry(i, r, g, b);
  }
  m_Changed = 1;
  return 1;
}

int32_t rkPalette::SetPalette(uint32_t from, uint32_t to, const uint8_t *rgb) {
  return SetRange(from, to, rgb, false, "SetPalette : index non valide");
}

int32_t rkPalette::SetPalette6Bits(uint32_t from, uint32_t to, const uint8_t *rgb) {
  return SetRange(from, to, rgb, true, "SetPalette6Bits : index non valide");
}

int32_t rkPalette::SetColor(uint32_t index, uint32_t red, uint32_t green, uint32_t blue) {
  if (index < m_First || index > m_Last) {
    Error("SetColor : index non valide", 0);
    return 0;
  }
  if (index == 0 || index == 255 || !m_RGB || !m_Pixel15 || !m_Pixel16) return 0;
  uint32_t b = blue & 0xFF;
  if (b < 8) b = 8;
  SetEntry(index, red & 0xFF, green & 0xFF, b);
  m_Changed = 1;
  return 1;
}
