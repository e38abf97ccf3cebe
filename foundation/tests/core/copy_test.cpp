/*
 * Copies rectangles between bitmaps of every supported depth and compares the destination's raw
 * pixels and dirty rectangle with values worked out separately. Most tests fill a source with
 * known values, reset the destination's dirty rectangle, copy through the plain and the
 * transparent form, then read back both the copied pixels and those that had to stay. Expected
 * pixels come from the source's own conversion getters, from the palette tables or from literal
 * values. The remaining tests cover clipping, empty copies and the refusal to copy true colour
 * onto 8 bits, which is seen through captured reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "bitmap_helpers.h"
#include "report_capture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Move or MoveTrans, the overload chosen from the destination's depth.
void Copy(rkBitmap &src, rkBitmap *dst, bool trans, int sx0, int sy0, int sx1, int sy1, int dx,
          int dy) {
  // Both source corners are inclusive and (dx, dy) is where the first one lands, so 0, 0, 6, 4
  // copies 7 x 5 pixels.
  if (trans) src.MoveTransTo(dst, sx0, sy0, sx1, sy1, dx, dy);
  else src.MoveTo(dst, sx0, sy0, sx1, sy1, dx, dy);
}

// The source pixel as the destination form would hold it.
uint32_t InForm(rkBitmap &src, int depth, int x, int y) {
  switch (depth) {
    case 32: return src.GetPixel32(x, y);
    case 24: return src.GetPixel24(x, y);
    case 16: return src.GetPixel16(x, y);
    case 15: return src.GetPixel15(x, y);
    default: return src.GetPixel08(x, y);
  }
}

// A 7 x 5 source with a different colour in every pixel and every third pixel transparent,
// copied by Move and MoveTrans to (3, 2) of every destination depth, with either bitmap's rows
// bottom-up.
TEST(RkBitmapCopy, EveryPairOfDepthsRoundTrips) {
  // Indexed by si like kDepths, so the two orders must match. The 77 is repeated as a literal
  // where 8-bit sources are filled below; change both together.
  const uint32_t transOf[] = {0x00102030, 0x102030, 0x1234, 0x1234, 77};
  for (int si = 0; si < 5; ++si) {
    for (int di = 0; di < 5; ++di) {
      const int sd = kDepths[si], dd = kDepths[di];
      if (dd == 8 && sd != 8) continue;  // refused, tested below
      for (bool trans : {false, true}) {
        for (int invert : {0, 1}) {
          SCOPED_TRACE(::testing::Message() << sd << " -> " << dd << (trans ? " trans" : "")
                                            << " invert " << invert);
          auto src = MakeBitmap(sd, 7, 5, transOf[si], invert);
          // The row order is the opposite of the source's, so each pass has to cross from one
          // order to the other.
          auto dst = MakeBitmap(dd, 16, 12, 0, !invert);
          const uint32_t marker = dd == 8 ? 200 : dd == 32 ? 0xFF00FF00 : dd == 24 ? 0x00FF00 : 0x0001;
          dst->Clear(marker);
          for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
              uint32_t v = (x * 37 + y * 101 + 5) * 0x010307;
              // The top bit keeps an opaque pixel from equalling the transparent 0x00102030, as
              // the whole word is compared.
              if (sd == 32) v |= 0x80000000;
              if (sd == 24) v &= 0xFFFFFF;
              if (sd == 16 || sd == 15) v = (v ^ (v >> 16)) & (sd == 15 ? 0x7FFF : 0xFFFF);
              // x + 7y runs from 0 to 34 here, giving indices 1 to 35, so an opaque pixel never
              // has the transparent index 77.
              if (sd == 8) v = 1 + (x + 7 * y) % 254;
              if ((x + y) % 3 == 0) v = sd == 8 ? 77 : transOf[si];
              SetRaw(*src, x, y, v);
            }
          // Clear marks the whole bitmap dirty, so without this reset the rectangle left by the
          // copy could not be seen.
          dst->ResetDirtyRect();
          Copy(*src, dst.get(), trans, 0, 0, 6, 4, 3, 2);
          // 7 x 5 pixels at (3, 2) end at (3 + 6, 2 + 4) = (9, 6). The transparent form marks the
          // same rectangle, even though its corner pixel (3, 2) is skipped.
          EXPECT_EQ(Dirty(*dst), (rkRect{3, 2, 9, 6}));
          for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
              bool inside = x >= 3 && x <= 9 && y >= 2 && y <= 6;
              uint32_t want = marker;
              // Subtracting the copy's offset gives source coordinates, so this is the same
              // every-third-pixel test that filled the source.
              if (inside && !(trans && (x - 3 + y - 2) % 3 == 0))
                want = dd == 8 ? Raw(*src, x - 3, y - 2) : InForm(*src, dd, x - 3, y - 2);
              ASSERT_EQ(Raw(*dst, x, y), want) << "at " << x << ", " << y;
            }
        }
      }
    }
  }
}

TEST(RkBitmapCopy, PixelConversionsOfTheCopyTable) {
  struct Case {
    const char *what;
    int sd, dd;
    uint32_t pixel, result;
  };
  // Channels are cut or shifted without filling the low bits. White 0x7FFF becomes 0xFFDF because
  // the sixth green bit stays 0, and 0xFFFF widens to 0xF8FCF8. For 0xFF8040 to 16 bits, red gives
  // 0xF800, green 0x0400 and blue 0x0008, together 0xFC08. Only 32 to 32 keeps the top byte.
  const Case cases[] = {
      {"15 white to 16", 15, 16, 0x7FFF, 0xFFDF}, {"16 white to 15", 16, 15, 0xFFFF, 0x7FFF},
      {"16 green low bit to 15", 16, 15, 0x0020, 0x0000},
      {"32 to 24 bytes", 32, 24, 0xAB123456, 0x123456}, {"24 to 32", 24, 32, 0x123456, 0x123456},
      {"32 whole word", 32, 32, 0xAB123456, 0xAB123456}, {"16 to 32", 16, 32, 0xFFFF, 0xF8FCF8},
      {"15 to 24", 15, 24, 0x7FFF, 0xF8F8F8},     {"32 to 16", 32, 16, 0x00FF8040, 0xFC08},
      {"24 to 15", 24, 15, 0xFF8040, 0x7E08},     {"16 copied", 16, 16, 0xFFFF, 0xFFFF},
  };
  for (const Case &c : cases) {
    for (bool trans : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (trans ? " trans" : ""));
      // The transparent colour 1 is none of the case pixels, so both forms must give the same
      // result. Reading from column 1 also tests a source offset that is not zero.
      auto src = MakeBitmap(c.sd, 2, 1, 0x1);
      auto dst = MakeBitmap(c.dd, 2, 1, 0);
      SetRaw(*src, 1, 0, c.pixel);
      Copy(*src, dst.get(), trans, 1, 0, 1, 0, 0, 0);
      EXPECT_EQ(Raw(*dst, 0, 0), c.result);
    }
  }
  rkBitmap08 indexed(2, 2);
  indexed.palette->SetColor(5, 0x10, 0x20, 0x30);
  indexed.Clear(5);
  for (bool trans : {false, true}) {
    rkBitmap32 out(2, 2);
    Copy(indexed, &out, trans, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(Raw(out, 1, 1), 0x00102030u);
    rkBitmap16 out16(2, 2);
    Copy(indexed, &out16, trans, 0, 0, 1, 1, 0, 0);
    // A 16-bit destination takes the palette's ready-made entry for the index instead of
    // converting the 32-bit colour.
    EXPECT_EQ(Raw(out16, 1, 1), indexed.palette->m_Pixel16[5]);
  }
}

// Indices to 16 and 15 bits through the palette's tables, every index at every position in
// rows of uneven length and start; the destination's other pixels stay as they were.
TEST(RkBitmapCopy, IndicesThroughThePaletteInUnevenRows) {
  rkBitmap08 indexed(300, 9);
  for (uint32_t i = 0; i < 256; ++i) indexed.palette->SetColor(i, uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13));
  // The step of 5 is odd, so any 256 neighbouring columns hold all 256 indices; the 266 copied per
  // row therefore use the whole table.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 300; ++x) indexed.SetPixel08(x, y, uint32_t(x * 5 + y * 3) & 255);
  for (int depth : {16, 15}) {
    SCOPED_TRACE(depth);
    auto out = MakeBitmap(depth, 300, 9, 0);
    out->Clear(0x1234);
    indexed.MoveTo(out.get(), 1, 0, 266, 8, 2, 0);  // 266 pixels a row, to columns 2..267
    const uint16_t *table = depth == 16 ? indexed.palette->m_Pixel16 : indexed.palette->m_Pixel15;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 300; ++x) {
        // Source column 1 lands on column 2, so destination column x shows source column x - 1.
        const uint32_t want = x >= 2 && x <= 267 ? table[uint32_t((x - 1) * 5 + y * 3) & 255] : 0x1234u;
        ASSERT_EQ(Raw(*out, x, y), want) << x << ", " << y;
      }
  }
}

TEST(RkBitmapCopy, SourceAndDestinationClipping) {
  struct Case {
    const char *what;
    int sx0, sy0, sx1, sy1, dx, dy;
    int firstSourceColumn, firstDestColumn, lastDestColumn;  // on row 0 of the copy
    rkRect dirty;
  };
  // Whatever is cut on one side moves the other. With dx = -5, five source columns are lost and
  // source column 5 lands on column 0, leaving 0 to 26. With sx0 = -3, the three missing columns
  // still take up room, so source column 0 lands on column 3.
  const Case cases[] = {
      {"corners reversed", 31, 31, 0, 0, 4, 4, 0, 4, 35, {4, 4, 35, 35}},
      {"left of the destination", 0, 0, 31, 31, -5, 0, 5, 0, 26, {0, 0, 26, 31}},
      {"inside", 0, 0, 31, 31, 10, 10, 0, 10, 41, {10, 10, 41, 41}},
      {"source partly outside", -3, 0, 9, 9, 0, 0, 0, 3, 12, {3, 0, 12, 9}},
      {"right edge cut", 0, 0, 31, 31, 90, 0, 0, 90, 99, {90, 0, 99, 31}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rkBitmap32 src(32, 32);
    // The + 1 keeps every source pixel non-zero, so the count of pixels differing from 0 below is
    // the count of copied pixels.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) SetRaw(src, x, y, 0x10000 * y + x + 1);
    rkBitmap32 dst(100, 100);
    dst.ResetDirtyRect();
    src.Move(&dst, c.sx0, c.sy0, c.sx1, c.sy1, c.dx, c.dy);
    EXPECT_EQ(Dirty(dst), c.dirty);
    const int row = c.dirty.y0;
    // No case cuts rows off at the destination's top, so the first dirty row comes from the
    // smaller source y, raised to 0. A case with a negative dy would have to add the rows lost
    // there.
    const int sourceRow = row - c.dirty.y0 + std::max(0, std::min(c.sy0, c.sy1));
    EXPECT_EQ(Raw(dst, c.firstDestColumn, row), 0x10000u * sourceRow + c.firstSourceColumn + 1);
    EXPECT_EQ(Raw(dst, c.lastDestColumn, row),
              0x10000u * sourceRow + c.firstSourceColumn + 1 + c.lastDestColumn - c.firstDestColumn);
    EXPECT_EQ(Painted(dst, 0).size(),
              size_t(c.dirty.x1 - c.dirty.x0 + 1) * size_t(c.dirty.y1 - c.dirty.y0 + 1));
  }
}

TEST(RkBitmapCopy, NothingToCopyLeavesTheDestinationAlone) {
  rkBitmap16 src(8, 8);
  src.Clear(0x1111);
  rkBitmap16 dst(20, 20);
  dst.ResetDirtyRect();
  // Columns -8 to -1: the last one just misses column 0.
  src.Move(&dst, 0, 0, 7, 7, -8, 3);    // ends one column left of the destination
  src.Move(&dst, 0, 0, 7, 7, 20, 3);    // starts right of it
  src.Move(&dst, 8, 0, 12, 7, 0, 0);    // source rectangle outside the source
  src.MoveTrans(&dst, 0, -9, 7, -1, 0, 0);
  // The cast is needed to pick an overload, since a bare nullptr fits several pointer types.
  src.Move(static_cast<rkBitmap16 *>(nullptr), 0, 0, 7, 7, 0, 0);
  EXPECT_EQ(Painted(dst, 0).size(), 0u);
  // This is the reset state, last column and row before 0, 0: an inverted rectangle that stands
  // for nothing dirty.
  EXPECT_EQ(Dirty(dst), (rkRect{19, 19, 0, 0}));
}

TEST(RkBitmapCopy, TransparentTestUsesTheWholeSourceWord) {
  // Pixel 1 is never written, so the check that the copy skips it relies on a new bitmap being
  // filled with its transparent colour.
  rkBitmap32 src(3, 1, 0, nullptr, 0x00123456);
  SetRaw(src, 0, 0, 0xFF123456);  // not transparent: the top byte differs
  SetRaw(src, 2, 0, 0x00ABCDEF);
  rkBitmap32 dst(3, 1);
  dst.Clear(0x99);
  src.MoveTrans(&dst, 0, 0, 2, 0, 0, 0);
  EXPECT_EQ(Raw(dst, 0, 0), 0xFF123456u);
  EXPECT_EQ(Raw(dst, 1, 0), 0x99u);
  EXPECT_EQ(Raw(dst, 2, 0), 0x00ABCDEFu);
  rkBitmap15 a(4, 1, 0, nullptr, 0), b(8, 1);
  a.Clear(0x7FFF);
  a.MoveTrans(&b, 0, 0, 3, 0, 3, 0);
  EXPECT_EQ(b.data[6], 0xFF);  // column 3 starts at byte 6
  // The byte just before column 3 must stay 0, which catches a copy starting one byte or one pixel
  // early.
  EXPECT_EQ(b.data[5], 0x00);
}

TEST(RkBitmapCopy, TrueColourOntoEightBitIsRefused) {
  // These texts are compared letter for letter, including the lower-case t in the 16-bit
  // Movetrans.
  const struct {
    int depth;
    const char *move, *trans;
  } cases[] = {
      {32, "rkBitmap32::Move -> Remappage interdit", "rkBitmap32::MoveTrans -> Remappage interdit"},
      {24, "rkBitmap24::Move -> Remappage interdit", "rkBitmap24::MoveTrans -> Remappage interdit"},
      {16, "rkBitmap16::Move -> Remappage interdit", "rkBitmap16::Movetrans -> Remappage interdit"},
      {15, "rkBitmap15::Move -> Remappage interdit", "rkBitmap15::MoveTrans -> Remappage interdit"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.depth);
    // Created anew for each depth, so the reports are counted from 0 again.
    ReportCapture capture;
    auto src = MakeBitmap(c.depth, 4, 4, 0);
    rkBitmap08 dst(4, 4);
    dst.ResetDirtyRect();
    src->Clear(0x1234);
    Copy(*src, &dst, false, 0, 0, 3, 3, 0, 0);
    Copy(*src, &dst, true, 0, 0, 3, 3, 0, 0);
    // A null destination is reported as well: the refusal does not depend on there being a bitmap
    // to write to.
    src->Move(static_cast<rkBitmap08 *>(nullptr), 0, 0, 3, 3, 0, 0);
    EXPECT_EQ(Painted(dst, 0).size(), 0u);
    EXPECT_EQ(Dirty(dst), (rkRect{3, 3, 0, 0}));
    ASSERT_EQ(capture.Reports().size(), 3u);
    const std::string &first = capture.Reports()[0].text;
    // Only the end of the text is compared, because the container header comes before the message.
    EXPECT_EQ(first.substr(first.size() - std::string(c.move).size()), c.move);
    EXPECT_NE(first.find("Type de Container : rkBitmap"), std::string::npos);
    const std::string &second = capture.Reports()[1].text;
    EXPECT_EQ(second.substr(second.size() - std::string(c.trans).size()), c.trans);
  }
}

}  // namespace
