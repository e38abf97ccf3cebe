/*
 * Checks the bitmap classes of all five depths: creation, conversion between pixel forms, reports,
 * dirty rectangles, the row table, palette ownership and sizes that cannot be allocated. The
 * conversion tests pair a pixel method with the raw access of the helpers, so one direction is
 * tested without relying on the other. Rectangles have inclusive corners, and their fixed-point
 * twins use 2048 units to the pixel. ReportCapture collects the error texts for comparison.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bitmap_helpers.h"
#include "report_capture.h"

namespace {

TEST(RkBitmap, NewBitmapIsTransparentAndWhollyDirty) {
  const struct {
    int depth;
    uint32_t trans;
    uint32_t raw;  // the pixel as stored
  } cases[] = {{32, 0xAB123456, 0xAB123456}, {24, 0x123456, 0x123456}, {16, 0xF81F, 0xF81F},
               {15, 0x7C1F, 0x7C1F},         {8, 7, 7}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.depth);
    auto b = MakeBitmap(c.depth, 5, 3, c.trans);
    EXPECT_EQ(b->bitsPerPixel, c.depth);
    // Rows are padded to a multiple of 8 bytes. Five pixels take 5, 10, 15 or 20 bytes and so give
    // a pitch of 8, 16, 16 or 24.
    EXPECT_EQ(b->pitch, (5 * b->bytesPerPixel + 7) & ~7);
    EXPECT_EQ(Dirty(*b), (rkRect{0, 0, 4, 2}));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(Raw(*b, x, y), c.raw);
    EXPECT_EQ(b->clipRectFixed.x1, 4 * 2048);
    EXPECT_EQ(b->clipExtent.y, 2);
  }
}

TEST(RkBitmap, ReadsConvertBetweenForms) {
  struct Case {
    const char *what;
    int depth;
    uint32_t raw;
    uint32_t (rkBitmap::*get)(int32_t, int32_t);
    uint32_t expected;
  };
  // Widening shifts the bits up and fills with zeros: 31 becomes 0xF8 and a six-bit 63 becomes
  // 0xFC. From 15 to 16 bits, green 31 becomes 62, hence 0xFFDF. Index 66 is green 8 in the
  // default palette, which packs to 2 << 5 = 0x0040 in 16 bits and 1 << 5 = 0x0020 in 15.
  const Case cases[] = {
      {"16 white as 15", 16, 0xFFFF, &rkBitmap::GetPixel15, 0x7FFF},
      {"16 green low bit as 15", 16, 0x0020, &rkBitmap::GetPixel15, 0x0000},
      {"15 white as 24", 15, 0x7FFF, &rkBitmap::GetPixel24, 0xF8F8F8},
      {"16 white as 24", 16, 0xFFFF, &rkBitmap::GetPixel24, 0xF8FCF8},
      {"16 white as 32", 16, 0xFFFF, &rkBitmap::GetPixel32, 0xF8FCF8},
      {"15 white as 16", 15, 0x7FFF, &rkBitmap::GetPixel16, 0xFFDF},
      {"32 keeps top byte", 32, 0xAA123456, &rkBitmap::GetPixel32, 0xAA123456},
      {"32 as 24 drops it", 32, 0xAA123456, &rkBitmap::GetPixel24, 0x123456},
      {"32 as 16", 32, 0xAAFFFFFF, &rkBitmap::GetPixel16, 0xFFFF},
      {"24 as 15", 24, 0x808080, &rkBitmap::GetPixel15, 0x4210},
      {"24 as 32", 24, 0x123456, &rkBitmap::GetPixel32, 0x123456},
      {"08 index", 8, 66, &rkBitmap::GetPixel08, 66},
      {"08 as 16", 8, 66, &rkBitmap::GetPixel16, 0x0040},
      {"08 as 15", 8, 66, &rkBitmap::GetPixel15, 0x0020},
      {"08 as 24", 8, 255, &rkBitmap::GetPixel24, 0xFFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto b = MakeBitmap(c.depth, 4, 4);
    // Stored directly, so a wrong result can only come from the getter.
    SetRaw(*b, 2, 1, c.raw);
    EXPECT_EQ(((*b).*c.get)(2, 1), c.expected);
  }
}

TEST(RkBitmap, WritesConvertBetweenForms) {
  struct Case {
    const char *what;
    int depth;
    void (rkBitmap::*set)(int32_t, int32_t, uint32_t);
    uint32_t colour;
    uint32_t raw;
  };
  // Bits that do not fit are cut off: 0x1ABCD is stored as 0xABCD in 16 bits, and 0x1234 as 0x34
  // in 8. Only SetPixel32 on a 32-bit bitmap keeps the top byte.
  const Case cases[] = {
      {"24 bytes blue first", 24, &rkBitmap::SetPixel24, 0x123456, 0x123456},
      {"32 from 15 top byte 0", 32, &rkBitmap::SetPixel15, 0x7FFF, 0xF8F8F8},
      {"32 from 24 masked", 32, &rkBitmap::SetPixel24, 0xFF123456, 0x123456},
      {"32 whole word", 32, &rkBitmap::SetPixel32, 0xFF123456, 0xFF123456},
      {"24 from 32", 24, &rkBitmap::SetPixel32, 0xFF123456, 0x123456},
      {"16 low bits", 16, &rkBitmap::SetPixel16, 0x1ABCD, 0xABCD},
      {"16 from 15", 16, &rkBitmap::SetPixel15, 0x7FFF, 0xFFDF},
      {"16 from 24", 16, &rkBitmap::SetPixel24, 0xFFFFFF, 0xFFFF},
      {"15 from 16", 15, &rkBitmap::SetPixel16, 0xFFFF, 0x7FFF},
      {"15 from 32", 15, &rkBitmap::SetPixel32, 0x00F80000, 0x7C00},
      {"08 low byte", 8, &rkBitmap::SetPixel08, 0x1234, 0x34},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto b = MakeBitmap(c.depth, 4, 4);
    ((*b).*c.set)(1, 2, c.colour);
    EXPECT_EQ(Raw(*b, 1, 2), c.raw);
  }
  rkBitmap24 b24(2, 2);
  b24.SetPixel24(0, 0, 0x123456);
  // Raw would hide the order of bytes in memory, so blue, green and red are checked one by one.
  EXPECT_EQ(b24.lineTable[0][0], 0x56);
  EXPECT_EQ(b24.lineTable[0][1], 0x34);
  EXPECT_EQ(b24.lineTable[0][2], 0x12);
  rkBitmap16 b16(2, 2);
  b16.SetPixelRGB(1, 1, 0xFF, 0x00, 0xFF);
  EXPECT_EQ(Raw(b16, 1, 1), 0xF81Fu);
}

TEST(RkBitmap, ImpossibleFormsAreReportedAndChangeNothing) {
  ReportCapture capture;
  rkBitmap32 b(4, 4, 0, "ECRAN");
  b.ResetDirtyRect();
  EXPECT_EQ(b.GetPixel08(1, 1), 0u);
  // Outside the bitmap too, the answer is a report and 0.
  EXPECT_EQ(b.GetPixel08(100, -100), 0u);
  b.SetPixel08(1, 1, 9);
  EXPECT_EQ(Raw(b, 1, 1), 0u);
  // Still the emptied rectangle, so the refused calls did not touch it.
  EXPECT_EQ(Dirty(b), (rkRect{3, 3, 0, 0}));
  rkBitmap08 i(4, 4);
  i.SetPixel16(1, 1, 9);
  i.SetPixelRGB(1, 1, 1, 2, 3);  // does nothing, says nothing
  EXPECT_EQ(Raw(i, 1, 1), 0u);
  // Two reads and one write on the 32-bit bitmap and SetPixel16 on the 8-bit one; SetPixelRGB adds
  // none.
  ASSERT_EQ(capture.Reports().size(), 4u);
  char expected[256];
  // The report contains the address of the pixel memory, so the expected text has to be built at
  // run time.
  std::snprintf(expected, sizeof expected,
                "Nom du Container : ECRAN\nType de Container : rkBitmap32\nsizeX, sizeY : 4, 4\n"
                "invertY : 0\ndata : 0x%lX\nGetPixel08 : Procedure impossible",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b.data)));
  EXPECT_EQ(capture.Reports()[0].text, expected);
  EXPECT_NE(capture.Reports()[2].text.find("SetPixel08 : Procedure impossible"), std::string::npos);
  std::snprintf(expected, sizeof expected,
                "Nom du Container : \nType de Container : rkBitmap08\nsizeX, sizeY : 4, 4\n"
                "invertY : 0\ndata : 0x%lX\nPalette : 0x%lX\nSetPixel16 : Procedure impossible",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(i.data)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(i.palette)));
  EXPECT_EQ(capture.Reports()[3].text, expected);
}

TEST(RkBitmap, PixelAccessGrowsTheDirtyRectangleInsideOnly) {
  for (int depth : kDepths) {
    SCOPED_TRACE(depth);
    auto b = MakeBitmap(depth, 10, 10, 3);
    b->ResetDirtyRect();
    // Column 10 is just outside a width of 10; the read gives the transparent colour and leaves
    // the dirty rectangle alone.
    EXPECT_EQ(b->GetPixel32(10, 0), b->trans32);
    // The other depths would report GetPixel08 as impossible.
    if (depth == 8) {
      EXPECT_EQ(b->GetPixel08(-1, 0), 3u);
    }
    EXPECT_EQ(b->GetPixelPtr(0, 10), nullptr);
    EXPECT_EQ(Dirty(*b), (rkRect{9, 9, 0, 0}));
    // Even a read marks its pixel as dirty. The points (2, 3) and (5, 1) together span (2, 1)-(5,
    // 3).
    b->GetPixel32(2, 3);
    b->GetPixelPtr(5, 1);
    EXPECT_EQ(Dirty(*b), (rkRect{2, 1, 5, 3}));
    EXPECT_EQ(b->dirtyRectFixed.x1, 5 * 2048);
  }
}

TEST(RkBitmap, OutsideReadsGiveTheTransparentColourInEachForm) {
  rkBitmap16 b(4, 4, 0, nullptr, 0xFFFF);
  EXPECT_EQ(b.GetPixel16(-1, 0), 0xFFFFu);
  EXPECT_EQ(b.GetPixel15(4, 0), 0x7FFFu);
  EXPECT_EQ(b.GetPixel24(0, 9), 0xF8FCF8u);
  EXPECT_EQ(b.trans32, 0xF8FCF8u);
  EXPECT_EQ(b.transIndex, 0u);
  rkBitmap32 w(2, 2, 0, nullptr, 0xFF808080);
  EXPECT_EQ(w.trans32, 0xFF808080u);
  EXPECT_EQ(w.trans24, 0x808080u);
  EXPECT_EQ(w.trans15, 0x4210u);
  // Each 0x80 is cut to its upper bits: 16 << 11, 32 << 5 and 16 add up to 0x8410.
  EXPECT_EQ(w.trans16, 0x8410u);
}

TEST(RkBitmap, RowTableFollowsDataPitchAndRowOrder) {
  rkBitmap16 b(3, 4, 1);
  // With inverted rows, the top row is the last one in memory, three pitches into the data.
  EXPECT_EQ(b.lineTable[0], b.data + 3 * b.pitch);
  b.SetInvertY(2);  // same truth: nothing
  EXPECT_EQ(b.invertY, 1);
  b.SetInvertY(0);
  EXPECT_EQ(b.lineTable[3], b.data + 3 * b.pitch);

  uint8_t *own = b.data;
  uint8_t **table = b.lineTable;
  uint8_t *first = b.lineTable[0];
  // Taking the bitmap's own memory away and giving it back must not make it count as external, and
  // the row table must come back the same.
  b.SetData(nullptr);
  b.SetData(own);
  EXPECT_EQ(b.externalData, 0u);
  EXPECT_EQ(b.lineTable, table);
  EXPECT_EQ(b.lineTable[0], first);

  std::vector<uint8_t> outside(64 * 4, 0);
  // The pitch is a plain field, so UpdateLineTable has to follow a change by hand. Row 2 then
  // starts at 2 * 64 = 128, and pixel 1 of two bytes lies at 130 and 131, low byte first.
  b.pitch = 64;
  b.UpdateLineTable();
  b.SetData(outside.data());
  EXPECT_EQ(b.externalData, 1u);
  EXPECT_EQ(b.lineTable[2], outside.data() + 128);
  b.SetPixel16(1, 2, 0xABCD);
  EXPECT_EQ(outside[130], 0xCD);
  EXPECT_EQ(outside[131], 0xAB);
}

TEST(RkBitmap, EmptiedDirtyRectangleOfOnePixelIsNotEmpty) {
  rkBitmap08 b(1, 1);
  b.ResetDirtyRect();
  // An emptied rectangle runs from the last pixel back to 0, so that any added point replaces it.
  // At 1 by 1 both ends are the same pixel, and it looks wholly dirty.
  EXPECT_EQ(Dirty(b), (rkRect{0, 0, 0, 0}));
  rkBitmap32 c(8, 6);
  c.ResetDirtyRect();
  EXPECT_EQ(Dirty(c), (rkRect{7, 5, 0, 0}));
  EXPECT_EQ(c.dirtyRectFixed.x0, 7 * 2048);
  // The corners may come in either order: x from -3 to 20 becomes 0 to 7, and y from 2 to 20
  // becomes 2 to 5.
  c.AddDirtyRect(20, 20, -3, 2);  // clamped to the clip rectangle
  EXPECT_EQ(Dirty(c), (rkRect{0, 2, 7, 5}));
  c.ResetDirtyRect();
  // Whole pixels are rounded down, so 2 * 2048 - 1 lies in row 1, while the fixed-point rectangle
  // keeps the exact value.
  c.AddDirtyRectFixed(3 * 2048 + 100, 2 * 2048 - 1, 4 * 2048, 2 * 2048);
  EXPECT_EQ(Dirty(c), (rkRect{3, 1, 4, 2}));
  EXPECT_EQ(c.dirtyRectFixed.y0, 2 * 2048 - 1);
}

TEST(RkBitmap, EightBitTransparentFormsAreReadOnce) {
  rkBitmap08 b(2, 2, 0, nullptr, nullptr, 10);
  uint32_t t15 = b.trans15, t16 = b.trans16, t24 = b.trans24;
  EXPECT_EQ(t24, 0x280000u);  // default red ramp entry 10
  // The bitmap took its transparent forms from the palette when it was built, so a later colour
  // change does not reach them.
  b.palette->SetColor(10, 1, 2, 3);
  EXPECT_EQ(b.trans15, t15);
  EXPECT_EQ(b.trans16, t16);
  EXPECT_EQ(b.trans24, t24);
  EXPECT_EQ(b.trans32, t24);
}

TEST(RkBitmap, OwnPaletteDiesWithTheBitmapUnlessHeld) {
  // Static because the destructor of a local struct cannot use the function's automatic variables.
  // It is reset below in case the test is run more than once.
  static int deaths;
  struct CountedPalette : rkPalette {
    ~CountedPalette() override { ++deaths; }
  };
  deaths = 0;
  {
    auto *own = new rkBitmap08(2, 2);
    EXPECT_EQ(own->palette->m_Owner, own);
    EXPECT_EQ(own->palette->m_RefCount, 1u);
    own->palette->Release();  // owned: only counts down
    EXPECT_EQ(own->palette->m_RefCount, 0u);
    delete own;  // deletes its palette (the leak check of the sanitizer build sees it)
  }
  {
    auto *own = new rkBitmap08(2, 2);
    rkPalette *kept = own->palette;
    // With a second reference, deleting the bitmap gives up ownership and its own reference only.
    // The palette then lives on like any shared one, until the Release below.
    ++kept->m_RefCount;  // someone else holds it too
    delete own;
    EXPECT_EQ(kept->m_Owner, nullptr);
    EXPECT_EQ(kept->m_RefCount, 1u);
    EXPECT_EQ(kept->m_Pixel16[255], 0xFFFF);  // still alive
    kept->Release();
  }
  auto *shared = new CountedPalette;
  shared->m_RefCount = 1;  // the test's reference
  auto *a = new rkBitmap08(2, 2, 0, shared);
  auto *b = new rkBitmap08(2, 2, 0, shared);
  // One reference from the test and one from each bitmap. A palette passed in gets no owner, so
  // neither bitmap deletes it.
  EXPECT_EQ(shared->m_RefCount, 3u);
  EXPECT_EQ(shared->m_Owner, nullptr);
  delete a;
  delete b;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(shared->m_RefCount, 1u);
  shared->Release();
  EXPECT_EQ(deaths, 1);
}

TEST(RkBitmap, SizesWithoutMemoryGiveAnEmptyBitmap) {
  rkBitmap32 huge(0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(huge.sizeX, 0);
  EXPECT_EQ(huge.sizeY, 0);
  // 3000000 * 2048 is about 6.1 billion, beyond the 2147483647 that a signed 32-bit number can
  // hold.
  rkBitmap08 wide(3000000, 1);  // wider than fixed-point clip rectangles reach
  EXPECT_EQ(wide.sizeX, 0);
  // These calls have no expectation of their own: on an empty bitmap, as source or as target, they
  // must simply return without touching memory.
  huge.FillRect(0, 0, 10, 10, 1);
  huge.Clear(5);
  huge.DrawLine(0, 0, 5, 5, 1);
  huge.FillTriangle(0, 0, 5, 0, 0, 5, 1);
  rkBitmap32 small(4, 4);
  small.Move(&huge, 0, 0, 3, 3, 0, 0);
  huge.Move(&small, 0, 0, 3, 3, 0, 0);
  EXPECT_EQ(huge.GetPixelPtr(0, 0), nullptr);
}

}  // namespace
