// GDI: DIB sections of every depth, BitBlt between them, DCs over surface memory, text and
// frames, the system palette and the device capabilities.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "win32/gdi_internal.h"

namespace {

// Checks the GDI layer by writing pixels straight into bitmap memory, running a GDI call and
// comparing the memory afterwards. Dib holds a DIB section selected into its own memory DC, and
// its Set and Get encode and decode pixels by themselves, so a conversion error in BitBlt is not
// hidden by its own inverse. Surface puts a surface DC over plain 5-6-5 memory and reads that
// memory directly. The values of Depth index the tables of names and bit counts, so the three must
// keep one order.
enum Depth { D8, D555, D565, D24, D32 };
const char *const kDepthNames[] = {"8", "5-5-5", "5-6-5", "24", "32"};

// Colours every depth holds exactly.
const COLORREF kColours[] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),
                             RGB(0, 255, 0), RGB(0, 0, 255),     RGB(255, 255, 0),
                             RGB(0, 255, 255), RGB(255, 0, 255)};
const int kColourCount = sizeof(kColours) / sizeof(kColours[0]);

// Owns the DC and the bitmap and frees both in the destructor, so it must not be copied. The pixel
// memory belongs to the bitmap.
struct Dib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t *bits = nullptr;
  // stride is the bytes from one row to the next, padding included; bytes is the size of one
  // pixel.
  int width = 0, height = 0, stride = 0, bytes = 0;
  bool topDown = false;
  Depth depth = D32;

  Dib(Depth d, int w, int h, bool top) : width(w), height(h), topDown(top), depth(d) {
    // BITMAPINFO declares a single colour, so this gives the header room for a full table, or for
    // the three masks of 5-6-5.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } info;
    memset(&info, 0, sizeof(info));
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = w;
    info.header.biHeight = top ? -h : h;
    info.header.biPlanes = 1;
    static const int kBits[] = {8, 16, 16, 24, 32};
    info.header.biBitCount = (WORD)kBits[d];
    // Both 16-bit formats have the same bit count: plain BI_RGB means 5-5-5, and 5-6-5 has to give
    // its masks.
    info.header.biCompression = d == D565 ? BI_BITFIELDS : BI_RGB;
    if (d == D565) {
      DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
      memcpy(info.colours, masks, sizeof(masks));
    }
    if (d == D8) {
      // The colours in reverse order after a few decoys, so indices differ from positions.
      info.header.biClrUsed = 16;
      for (int i = 0; i < kColourCount; ++i) {
        // kColours[0], black, goes to index 15 and kColours[7] to index 8.
        RGBQUAD &q = info.colours[15 - i];
        q.rgbRed = GetRValue(kColours[i]);
        q.rgbGreen = GetGValue(kColours[i]);
        q.rgbBlue = GetBValue(kColours[i]);
      }
      // Indices 0 to 7 are dark reds, from 5 to 117, that equal no test colour.
      for (int i = 0; i < 16 - kColourCount; ++i) info.colours[i].rgbRed = (BYTE)(i * 16 + 5);
    }
    void *p = nullptr;
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &p,
                              nullptr, 0);
    bits = static_cast<uint8_t *>(p);
    bytes = kBits[d] / 8;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 4 words, 16
    // bytes for 15 in use.
    stride = ((w * kBits[d] + 31) / 32) * 4;
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Dib() {
    // A selected bitmap cannot be deleted, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }

  // A bottom-up bitmap stores its last row first: with height 3, y = 0 is row 2 of the memory.
  uint8_t *At(int x, int y) {
    int row = topDown ? y : height - 1 - y;
    return bits + (size_t)row * stride + (size_t)x * bytes;
  }

  void Set(int x, int y, COLORREF c) {
    uint8_t *p = At(x, y);
    uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (depth) {
      case D8:
        for (int i = 0; i < kColourCount; ++i)
          if (kColours[i] == c) *p = (uint8_t)(15 - i);
        break;
      case D555: {
        uint16_t v = (uint16_t)((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        memcpy(p, &v, 2);
        break;
      }
      case D565: {
        uint16_t v = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        memcpy(p, &v, 2);
        break;
      }
      case D24: p[0] = (uint8_t)b; p[1] = (uint8_t)g; p[2] = (uint8_t)r; break;
      case D32: {
        // The memory word is 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so red and blue change
        // places.
        uint32_t v = r << 16 | g << 8 | b;
        memcpy(p, &v, 4);
        break;
      }
    }
  }

  COLORREF Get(int x, int y) {
    uint8_t *p = At(x, y);
    // Widens 5 bits to 8 by repeating the high bits, so that 31 gives 255 and not 248; 16 gives
    // 132.
    auto e5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
    switch (depth) {
      case D8: {
        int i = 15 - *p;
        // Indices 15 down to 8 give colours 0 to 7; a decoy or an index above 15 gives
        // CLR_INVALID, which matches no expected colour.
        return i >= 0 && i < kColourCount ? kColours[i] : CLR_INVALID;
      }
      case D555: {
        uint16_t v;
        memcpy(&v, p, 2);
        return RGB(e5((v >> 10) & 31), e5((v >> 5) & 31), e5(v & 31));
      }
      case D565: {
        uint16_t v;
        memcpy(&v, p, 2);
        uint32_t g = (v >> 5) & 63;
        return RGB(e5(v >> 11), (g << 2) | (g >> 4), e5(v & 31));
      }
      case D24: return RGB(p[2], p[1], p[0]);
      case D32: {
        uint32_t v;
        memcpy(&v, p, 4);
        return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
      }
    }
    return CLR_INVALID;
  }
};

TEST(Gdi, BitBltConvertsBetweenEveryPairOfDepths) {
  for (int s = D8; s <= D32; ++s)
    for (int d = D8; d <= D32; ++d) {
      SCOPED_TRACE(std::string(kDepthNames[s]) + " to " + kDepthNames[d]);
      // Odd widths (row padding) and one bottom-up, one top-down bitmap.
      Dib source((Depth)s, 5, 3, false), dest((Depth)d, 7, 4, true);
      ASSERT_NE(source.bitmap, nullptr);
      ASSERT_NE(dest.bitmap, nullptr);
      // Neighbours differ by 1 across and by 2 down, so a shifted or flipped copy shows up.
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) source.Set(x, y, kColours[(x + 2 * y) % kColourCount]);
      // Black has to be set: in the 8-bit bitmap index 0 is a decoy, not black.
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) dest.Set(x, y, RGB(0, 0, 0));
      EXPECT_TRUE(BitBlt(dest.dc, 1, 1, 5, 3, source.dc, 0, 0, SRCCOPY));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
          // The copy leaves row 0 and columns 0 and 6 as a border that must stay black.
          bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 3;
          COLORREF want = inside ? kColours[((x - 1) + 2 * (y - 1)) % kColourCount] : RGB(0, 0, 0);
          EXPECT_EQ(dest.Get(x, y), want) << "pixel " << x << "," << y;
        }
    }
}

TEST(Gdi, BitBltRoundingAndNearestColour) {
  Dib wide(D32, 4, 1, true), narrow565(D565, 4, 1, true), narrow555(D555, 4, 1, true),
      indexed(D8, 4, 1, true);
  // 0x80 is 128: 128 >> 3 = 16 and 128 >> 2 = 32. For 0x07 only the 6-bit green keeps a bit, 7 >>
  // 2 = 1.
  uint32_t words[4] = {0x00808080, 0x00070707, 0x00F8FCF8, 0x00FE0101};
  memcpy(wide.bits, words, sizeof(words));
  ASSERT_TRUE(BitBlt(narrow565.dc, 0, 0, 4, 1, wide.dc, 0, 0, SRCCOPY));
  uint16_t v[4];
  memcpy(v, narrow565.bits, sizeof(v));
  EXPECT_EQ(v[0], (16 << 11) | (32 << 5) | 16) << "narrowing drops the low bits";
  EXPECT_EQ(v[1], 1 << 5);
  EXPECT_EQ(v[2], 0xFFFF);
  ASSERT_TRUE(BitBlt(wide.dc, 0, 0, 4, 1, narrow565.dc, 0, 0, SRCCOPY));
  memcpy(words, wide.bits, sizeof(words));
  EXPECT_EQ(words[2], 0x00FFFFFFu) << "widening repeats the high bits";
  // 16 widens to 128 | 4 = 0x84 and the green 32 to 128 | 2 = 0x82, so the grey does not come back
  // exactly.
  EXPECT_EQ(words[0], 0x00848284u);
  ASSERT_TRUE(BitBlt(narrow555.dc, 0, 0, 4, 1, wide.dc, 0, 0, SRCCOPY));
  memcpy(v, narrow555.bits, sizeof(v));
  EXPECT_EQ(v[2], 0x7FFF);

  // Into 8 bits: the nearest colour of the table; (254, 1, 1) is red.
  uint32_t near[4] = {0x00FE0101, 0x00F0F0F0, 0x00000010, 0x0000FF00};
  memcpy(wide.bits, near, sizeof(near));
  ASSERT_TRUE(BitBlt(indexed.dc, 0, 0, 4, 1, wide.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(indexed.Get(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(indexed.Get(1, 0), RGB(255, 255, 255));
  // The decoy (5, 0, 0) is close, but black is nearer to (0, 0, 16): 256 against 281 in squared
  // distance.
  EXPECT_EQ(indexed.Get(2, 0), RGB(0, 0, 0));
  EXPECT_EQ(indexed.Get(3, 0), RGB(0, 255, 0));
}

TEST(Gdi, BitBltClipsToBothBitmaps) {
  Dib source(D24, 4, 4, false), dest(D24, 3, 3, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.Set(x, y, kColours[(x + y * 4) % kColourCount]);
  // Hanging over every edge: only the overlap is copied (the sanitizer build sees overruns).
  EXPECT_TRUE(BitBlt(dest.dc, -1, -2, 100, 100, source.dc, 0, 0, SRCCOPY));
  // The destination starts at -1, -2, so its pixel (0, 0) takes source pixel (1, 2). The source
  // ends at row 3, so only rows 0 and 1 are written.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(dest.Get(x, y), y <= 1 ? kColours[((x + 1) + (y + 2) * 4) % kColourCount]
                                       : RGB(0, 0, 0));
  EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 3, 3, source.dc, -5, -5, SRCCOPY));
  EXPECT_TRUE(BitBlt(dest.dc, 5, 5, 3, 3, source.dc, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 3, 3, source.dc, 0, 0, 0x00EE0086)) << "only SRCCOPY";
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 3, 3, screen, 0, 0, SRCCOPY)) << "the screen has no pixels";
  ReleaseDC(nullptr, screen);
}

TEST(Gdi, DibSectionsDescribeThemselves) {
  Dib dib(D8, 5, 3, false);
  DIBSECTION ds;
  ASSERT_EQ(GetObjectA(dib.bitmap, sizeof(ds), &ds), (int)sizeof(DIBSECTION));
  EXPECT_EQ(ds.dsBm.bmWidth, 5);
  EXPECT_EQ(ds.dsBm.bmHeight, 3);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  EXPECT_EQ(ds.dsBm.bmBits, dib.bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 3);
  BITMAP bm;
  EXPECT_EQ(GetObjectA(dib.bitmap, sizeof(bm), &bm), (int)sizeof(BITMAP));
  EXPECT_EQ(GetObjectA(dib.bitmap, 3, &bm), 0);

  RGBQUAD table[256];
  ASSERT_EQ(GetDIBColorTable(dib.dc, 0, 256, table), 16u) << "biClrUsed entries";
  EXPECT_EQ(table[15].rgbRed, 0);
  EXPECT_EQ(table[14].rgbRed, 255);
  EXPECT_EQ(table[14].rgbGreen, 255);
  // Entries 14 to 18 are asked for, and the table ends at 15.
  EXPECT_EQ(GetDIBColorTable(dib.dc, 14, 5, table), 2u);

  // The refusal must leave the bitmap whole: it is used again below and freed by Dib.
  EXPECT_FALSE(DeleteObject(dib.bitmap)) << "still selected";
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, dib.bitmap), nullptr) << "one DC at a time";
  DeleteDC(other);

  struct {
    BITMAPINFOHEADER bmiHeader;
    DWORD masks[3];
  } bad = {};
  bad.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bad.bmiHeader.biWidth = 4;
  bad.bmiHeader.biHeight = 4;
  bad.bmiHeader.biBitCount = 16;
  bad.bmiHeader.biCompression = BI_BITFIELDS;
  bad.masks[0] = 0xF000;
  bad.masks[1] = 0x0F00;
  bad.masks[2] = 0x00F0;
  BITMAPINFO *info = reinterpret_cast<BITMAPINFO *>(&bad);
  // Not null at the start, so the check below shows that the failed call cleared it.
  void *bits = &bad;
  EXPECT_EQ(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
      << "masks of no known format";
  EXPECT_EQ(bits, nullptr);
  bad.bmiHeader.biCompression = BI_RGB;
  bad.bmiHeader.biWidth = -4;
  EXPECT_EQ(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// A 5-6-5 surface with padded rows, as DirectDraw hands it out.
struct Surface {
  // 20 pixels take 40 bytes, which leaves 8 bytes of padding in each row.
  static constexpr int kWidth = 20, kHeight = 12, kPitch = 48;
  // Declared before dc, because members are initialised in order and the DC is made over this
  // memory.
  std::vector<uint8_t> memory = std::vector<uint8_t>(kPitch * kHeight, 0);
  HDC dc = GdiCreateSurfaceDC(memory.data(), kWidth, kHeight, kPitch, 16, 0xF800, 0x07E0, 0x1F,
                              nullptr);
  ~Surface() { GdiDeleteSurfaceDC(dc); }
  uint16_t At(int x, int y) const {
    uint16_t v;
    memcpy(&v, &memory[y * kPitch + x * 2], 2);
    return v;
  }
  bool PaddingUntouched() const {
    for (int y = 0; y < kHeight; ++y)
      for (int i = kWidth * 2; i < kPitch; ++i)
        if (memory[y * kPitch + i]) return false;
    return true;
  }
};

TEST(Gdi, TextAndFramesOnSurfaceMemory) {
  Surface s;
  ASSERT_NE(s.dc, nullptr);
  ASSERT_TRUE(GdiIsSurfaceDC(s.dc));
  EXPECT_EQ(GetDeviceCaps(s.dc, HORZRES), Surface::kWidth);
  EXPECT_EQ(GetDeviceCaps(s.dc, BITSPIXEL), 16);

  SetBkMode(s.dc, TRANSPARENT);
  SetTextColor(s.dc, RGB(255, 255, 255));
  EXPECT_TRUE(TextOutA(s.dc, 2, 1, "I|", 2));
  // "I" is a 3-pixel bar on top, a stem in the middle, a bar at the bottom; '|' a stem.
  EXPECT_EQ(s.At(2 + 3, 1), 0xFFFF) << "top bar of I";
  EXPECT_EQ(s.At(2 + 3, 1 + 3), 0xFFFF) << "stem of I";
  EXPECT_EQ(s.At(2 + 1, 1 + 3), 0) << "transparent background";
  EXPECT_EQ(s.At(10 + 2, 1 + 3), 0) << "left of the '|' stem";
  EXPECT_EQ(s.At(10 + 3, 1 + 3), 0xFFFF) << "'|' stem";
  EXPECT_TRUE(TextOutA(s.dc, 15, 9, "WWW", 3)) << "text off the edge is clipped";
  EXPECT_TRUE(s.PaddingUntouched());

  Surface t;
  SetBkMode(t.dc, OPAQUE);
  SetBkColor(t.dc, RGB(0, 0, 255));
  SetTextColor(t.dc, RGB(255, 0, 0));
  EXPECT_TRUE(TextOutA(t.dc, 0, 0, " ", 1));
  // (7, 7) is the last pixel of the 8 x 8 cell, and (8, 0) the first one beside it.
  EXPECT_EQ(t.At(7, 7), 0x001F) << "opaque mode fills the cell";
  EXPECT_EQ(t.At(8, 0), 0);
  EXPECT_TRUE(TextOutA(t.dc, 8, 0, "\x01", 1));
  EXPECT_EQ(t.At(8 + 1, 0), 0xF800) << "an unknown character draws as a box";

  Surface f;
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  // Right and bottom are exclusive: the frame covers x 2 to 8 and y 3 to 7.
  RECT r = {2, 3, 9, 8};
  EXPECT_EQ(FrameRect(f.dc, &r, white), 1);
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x) {
      bool inRect = x >= 2 && x < 9 && y >= 3 && y < 8;
      bool edge = inRect && (x == 2 || x == 8 || y == 3 || y == 7);
      EXPECT_EQ(f.At(x, y), edge ? 0xFFFF : 0) << x << "," << y;
    }
  RECT outside = {-5, -5, 100, 100};
  EXPECT_EQ(FillRect(f.dc, &outside, white), 1);
  EXPECT_EQ(f.At(0, 0), 0xFFFF);
  EXPECT_TRUE(f.PaddingUntouched());
  EXPECT_TRUE(DeleteObject(white));

  // Surface to DIB and back.
  Dib dib(D32, Surface::kWidth, Surface::kHeight, false);
  EXPECT_TRUE(BitBlt(dib.dc, 0, 0, Surface::kWidth, Surface::kHeight, s.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dib.Get(2 + 3, 1), RGB(255, 255, 255));
  EXPECT_EQ(dib.Get(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GdiCreateSurfaceDC(f.memory.data(), 4, 4, 8, 12, 0, 0, 0, nullptr), nullptr);
}

TEST(Gdi, SystemPaletteAndDeviceCaps) {
  PALETTEENTRY entries[256];
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
  struct {
    int index;
    int r, g, b;
  } fixed[] = {{0, 0, 0, 0},     {1, 128, 0, 0},    {7, 192, 192, 192}, {249, 255, 0, 0},
               {250, 0, 255, 0}, {252, 0, 0, 255}, {255, 255, 255, 255}};
  for (auto &f : fixed) {
    SCOPED_TRACE(f.index);
    EXPECT_EQ(entries[f.index].peRed, f.r);
    EXPECT_EQ(entries[f.index].peGreen, f.g);
    EXPECT_EQ(entries[f.index].peBlue, f.b);
    EXPECT_EQ(entries[f.index].peFlags, 0);
  }
  // Only 250 to 255 are left before the end of the table.
  EXPECT_EQ(GetSystemPaletteEntries(screen, 250, 20, entries), 6u);

  // The size depends on the display, so it is compared with the system metrics, not with fixed
  // numbers.
  int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(width, 0);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  EXPECT_TRUE(bits == 8 || bits == 16 || bits == 24 || bits == 32);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

}  // namespace
