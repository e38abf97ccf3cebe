/*
 * Checks filled rectangles, alpha blends and lines on bitmaps of each depth by comparing the set
 * of pixels that changed, their raw values and the dirty rectangle. A typical test makes a bitmap,
 * resets its dirty rectangle, draws once and compares with a table of cases. The blends are also
 * compared, pixel by pixel, with a reference written here from the channel rule, using a copy of
 * the bitmap taken before the blend. Coordinates are inclusive at both ends, and the fixed-point
 * forms use 2048 units to a pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bitmap_helpers.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Both corners belong to the box, so Box(0, 0, 3, 2) has 12 pixels; reversed corners give an empty
// set.
Pixels Box(int x0, int y0, int x1, int y1) {
  Pixels out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  return out;
}

TEST(RkBitmapFill, RectanglesInAnyCornerOrderAndClipped) {
  struct Case {
    const char *what;
    int x0, y0, x1, y1;
    Pixels painted;
    rkRect dirty;
  };
  const Case cases[] = {
      {"ordered", 0, 0, 3, 2, Box(0, 0, 3, 2), {0, 0, 3, 2}},
      {"reversed corners", 3, 2, 0, 0, Box(0, 0, 3, 2), {0, 0, 3, 2}},
      {"touches the corner pixel", -5, -5, 0, 0, Box(0, 0, 0, 0), {0, 0, 0, 0}},
      {"past the far corner", 9, 7, 40, 40, Box(9, 7, 9, 7), {9, 7, 9, 7}},
      {"wholly outside", 10, 0, 20, 5, {}, {9, 7, 0, 0}},
      {"wholly above", 0, -9, 5, -1, {}, {9, 7, 0, 0}},
  };
  for (int depth : kDepths) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << depth << " " << c.what);
      auto b = MakeBitmap(depth, 10, 8, 0);
      b->ResetDirtyRect();
      // One byte repeated, with its top bit clear: the 15-bit and 16-bit forms both store 0x1A1A,
      // and each depth's expected value is easy to cut from it.
      b->FillRect(c.x0, c.y0, c.x1, c.y1, 0x1A1A1A1A);
      EXPECT_EQ(Painted(*b, 0), c.painted);
      EXPECT_EQ(Dirty(*b), c.dirty);
      for (const auto &p : c.painted) {
        uint32_t want = depth == 32 ? 0x1A1A1A1A : depth == 24 ? 0x1A1A1A : depth == 8 ? 0x1A : 0x1A1A;
        ASSERT_EQ(Raw(*b, p.first, p.second), want);  // bits above the depth are dropped
      }
    }
  }
}

TEST(RkBitmapFill, ClearWritesEveryByteOfItsMemoryAndNoMore) {
  // 3 x 3 pixels of 16 bits wrapped with a pitch of 6: 18 bytes, not a whole number of words.
  std::vector<uint8_t> memory(18 + 6, 0xEE);
  rkBitmap16 b(3, 3);
  // The pitch is set by hand so the rows follow each other without spare bytes. The line table is
  // rebuilt afterwards because it has to match the new pitch.
  b.pitch = 6;
  b.UpdateLineTable();
  b.SetData(memory.data());
  b.Clear(0x12345678);
  for (int i = 0; i < 18; i += 2) {
    // Only the low 16 bits, 0x5678, are stored, low byte first. The six bytes after the 18 act as
    // a guard.
    EXPECT_EQ(memory[i], 0x78) << i;
    EXPECT_EQ(memory[i + 1], 0x56) << i;
  }
  for (int i = 18; i < 24; ++i) EXPECT_EQ(memory[i], 0xEE) << "past the bitmap at " << i;
  EXPECT_EQ(Dirty(b), (rkRect{0, 0, 2, 2}));

  rkBitmap24 c(3, 2);  // rows of 9 bytes in a pitch of 16: the spare bytes stay
  // Byte 9 is the first spare one after the 3 x 3 = 9 bytes of row 0. Unlike the 8-bit clear
  // further down, the 24-bit one must not touch it.
  c.data[9] = 0xEE;
  c.Clear(0xFF010203);
  EXPECT_EQ(c.data[9], 0xEE);
  EXPECT_EQ(Raw(c, 2, 1), 0x010203u);
  rkBitmap08 d(5, 1);
  d.Clear(0x1FF);
  EXPECT_EQ(d.data[7], 0xFF);  // the spare bytes of the row too
}

TEST(RkBitmapFill, AlphaBlendsOverBlack) {
  struct Case {
    const char *what;
    int depth;
    uint32_t colour;
    uint32_t alpha;
    float falpha;
    uint32_t result;
  };
  // Half white gives 255 x 128 >> 8 = 127 = 0x7F. In 16 bits, 248 becomes 124 and 252 becomes 126,
  // which pack as 15, 31, 15, or 0x7BEF. Alpha 255 must give the colour itself: the blend rule
  // would turn 0x12 into 0x12 x 255 >> 8 = 0x11.
  const Case cases[] = {
      {"32 half white", 32, 0xFFFFFF, 128, 0.5f, 0x007F7F7F},
      {"32 top byte cleared", 32, 0xFFFFFFFF, 128, 0.5f, 0x007F7F7F},
      {"24 half white", 24, 0xFFFFFF, 128, 0.5f, 0x7F7F7F},
      {"16 half white", 16, 0xFFFF, 128, 0.5f, 0x7BEF},
      {"15 half white", 15, 0x7FFF, 128, 0.5f, 0x3DEF},
      {"32 quarter red", 32, 0xFF0000, 64, 0.25f, 0x3F0000},
      {"32 full", 32, 0x123456, 255, 1.0f, 0x123456},
      {"below 1/256 keeps the pixel", 32, 0xFFFFFF, 1, 0.001f, 0x0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The transparent colour differs from black, so a rectangle made transparent, as alpha 0 does,
    // cannot pass for one left unchanged in the last case.
    auto a = MakeBitmap(c.depth, 4, 4, 0x010101);
    auto f = MakeBitmap(c.depth, 4, 4, 0x010101);
    a->Clear(0);
    f->Clear(0);
    a->FillRectAlpha255(1, 1, 2, 2, c.colour, c.alpha);
    f->FillRectAlpha(1, 1, 2, 2, c.colour, c.falpha);
    // The last case is about the float form: 0.001 is not zero, yet rounds down to no blend. The
    // integer form's result is left unchecked there.
    if (c.alpha != 1) {
      EXPECT_EQ(Raw(*a, 1, 1), c.result);
    }
    EXPECT_EQ(Raw(*f, 2, 2), c.result);
    EXPECT_EQ(Raw(*f, 0, 0), 0u);
  }
}

// The blend of one pixel by the rule: 8-bit channels, (p x (256 - a) + c x a) >> 8, packed back
// keeping the top bits.
uint32_t ReferenceBlend(int depth, uint32_t p, uint32_t c, uint32_t a) {
  // Moves each channel to the top of 8 bits and leaves the low bits 0, so full red in 16 bits is
  // 248, not 255. The top byte of a 32-bit pixel is dropped.
  auto channels = [depth](uint32_t v, uint32_t ch[3]) {
    if (depth == 16) {
      ch[0] = (v >> 8) & 0xF8, ch[1] = (v >> 3) & 0xFC, ch[2] = (v & 0x1F) << 3;
    } else if (depth == 15) {
      ch[0] = (v >> 7) & 0xF8, ch[1] = (v >> 2) & 0xF8, ch[2] = (v & 0x1F) << 3;
    } else {
      ch[0] = (v >> 16) & 0xFF, ch[1] = (v >> 8) & 0xFF, ch[2] = v & 0xFF;
    }
  };
  uint32_t pc[3], cc[3], n[3];
  channels(p, pc);
  channels(c, cc);
  // The weights add up to 256, so the sum is at most 255 x 256 and the result fits 8 bits. With a
  // = 256 the old pixel's weight is 0 and the colour comes out exactly.
  for (int k = 0; k < 3; ++k) n[k] = (pc[k] * (256 - a) + cc[k] * a) >> 8;
  if (depth == 16) return rkPack565(n[0], n[1], n[2]);
  if (depth == 15) return rkPack555(n[0], n[1], n[2]);
  return (n[0] << 16) | (n[1] << 8) | n[2];
}

TEST(RkBitmapFill, AlphaBlendMatchesTheChannelRuleForEveryDepth) {
  for (int depth : {32, 24, 16, 15}) {
    // Stops at 254 because 255 means the full colour and does not follow this rule.
    for (uint32_t alpha : {1u, 77u, 128u, 200u, 254u}) {
      SCOPED_TRACE(::testing::Message() << depth << " alpha " << alpha);
      auto b = MakeBitmap(depth, 64, 64, 0);
      const uint32_t mask = depth >= 24 ? 0xFFFFFF : depth == 16 ? 0xFFFF : 0x7FFF;
      uint32_t seed = 12345;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          seed = seed * 1103515245 + 12345;
          // A fixed seed gives the same pixels on each run; the shift drops the generator's lowest
          // bits, which repeat after only a few steps.
          SetRaw(*b, x, y, (seed >> 4) & mask);
        }
      // The blend overwrites its input, so the old pixels have to be kept for the comparison.
      auto before = MakeBitmap(depth, 64, 64, 0);
      b->MoveTo(before.get(), 0, 0, 63, 63, 0, 0);
      const uint32_t colour = 0xC0FFEE & mask;
      b->FillRectAlpha255(0, 0, 63, 63, colour, alpha);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_EQ(Raw(*b, x, y), ReferenceBlend(depth, Raw(*before, x, y), colour, alpha))
              << x << ", " << y;
    }
  }
}

// Every 16- and 15-bit value under the blend, in rectangles whose rows start at odd columns and
// end between whole groups of pixels; the pixels around them stay as they were.
TEST(RkBitmapFill, AlphaBlendOfEveryTwoByteValueInUnevenRows) {
  for (int depth : {16, 15})
    for (uint32_t alpha : {1u, 99u, 254u, 256u}) {
      SCOPED_TRACE(::testing::Message() << depth << " alpha " << alpha);
      // 300 x 230 is 69000 pixels, more than 65536, so the bitmap holds every 16-bit value and
      // each 15-bit value at least twice. A smaller bitmap could lose some.
      auto b = MakeBitmap(depth, 300, 230, 0);
      const uint32_t mask = depth == 16 ? 0xFFFF : 0x7FFF;
      for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 300; ++x) SetRaw(*b, x, y, uint32_t(y * 300 + x) & mask);
      auto before = MakeBitmap(depth, 300, 230, 0);
      b->MoveTo(before.get(), 0, 0, 299, 229, 0, 0);
      const uint32_t colour = 0xB5A3 & mask;
      // alpha 256 through the float form (a factor above 1 blends all the way).
      if (alpha == 256) b->FillRectAlpha(3, 1, 297, 226, colour, 1.5f);
      else b->FillRectAlpha255(3, 1, 297, 226, colour, alpha);
      for (int y = 0; y < 230; ++y)
        for (int x = 0; x < 300; ++x) {
          const bool inside = x >= 3 && x <= 297 && y >= 1 && y <= 226;
          const uint32_t was = Raw(*before, x, y);
          ASSERT_EQ(Raw(*b, x, y), inside ? ReferenceBlend(depth, was, colour, alpha) : was) << x << ", " << y;
        }
    }
}

TEST(RkBitmapFill, AlphaZeroMakesTheRectangleTransparent) {
  rkBitmap16 b(4, 4, 0, nullptr, 0xF81F);
  b.Clear(0x1234);
  // Alpha 0 does not mean "draw nothing": it writes the bitmap's transparent colour and ignores
  // the colour given. Columns 0, 1 and 3 become transparent, so MoveTrans copies only column 2.
  b.FillRectAlpha255(0, 0, 1, 3, 0xFFFF, 0);
  b.FillRectAlpha(3, 0, 3, 3, 0xFFFF, 0.0f);
  EXPECT_EQ(Raw(b, 1, 2), 0xF81Fu);
  EXPECT_EQ(Raw(b, 3, 2), 0xF81Fu);
  rkBitmap16 dest(4, 4);
  dest.Clear(0x0001);
  b.MoveTrans(&dest, 0, 0, 3, 3, 0, 0);
  EXPECT_EQ(Painted(dest, 0x0001), Box(2, 0, 2, 3));
}

TEST(RkBitmapFill, EightBitAlphaIsAStipple) {
  for (float alpha : {0.0f, 0.5f, 1.0f}) {
    rkBitmap08 b(8, 8);
    b.ResetDirtyRect();
    b.FillRectAlpha(2, 3, 4, 5, 9, alpha);
    // The alpha has no effect here. Every second pixel is set, starting at the left edge on the
    // first row and one further on the next, and the last column is left out: (4, 3) stays clear.
    // That is also why a rectangle one pixel wide sets nothing.
    EXPECT_EQ(Painted(b, 0), (Pixels{{2, 3}, {3, 4}, {2, 5}}));
    b.FillRectAlpha255(6, 0, 6, 4, 9, 255);
    EXPECT_EQ(Painted(b, 0).size(), 3u);  // one pixel wide: nothing set
    // The dirty rectangle covers both whole rectangles, including the second, which set no pixel.
    EXPECT_EQ(Dirty(b), (rkRect{2, 0, 6, 5}));
  }
  rkBitmap08 wide(8, 2);
  wide.FillRectAlpha255(0, 0, 4, 1, 1, 0);
  EXPECT_EQ(Painted(wide, 0), (Pixels{{0, 0}, {2, 0}, {1, 1}, {3, 1}}));
}

TEST(RkBitmapFill, FixedPointRectangles) {
  for (int depth : kDepths) {
    SCOPED_TRACE(depth);
    auto b = MakeBitmap(depth, 20, 10, 0);
    b->ResetDirtyRect();
    // The columns run from 21504 / 2048 = 10.5 to 23040 / 2048 = 11.25. Only column 10 is painted,
    // while the dirty rectangle reaches column 11.
    b->FillRectFixed(21504, 2 * 2048, 23040, 4 * 2048, 5);
    EXPECT_EQ(Painted(*b, 0), Box(10, 2, 10, 4));
    EXPECT_EQ(Dirty(*b), (rkRect{10, 2, 11, 4}));
    b->FillRectFixed(-10000, -10000, 40 * 2048, 40 * 2048, 6);  // clamped to the bitmap
    EXPECT_EQ(Painted(*b, 0).size(), 200u);
  }
}

TEST(RkBitmapLine, BresenhamEndsAndTies) {
  struct Case {
    const char *what;
    int x0, y0, x1, y1;
    Pixels pixels;
  };
  // Swapping the ends must give the same pixels, as the reversed case shows. The last line's
  // bounding box overlaps the bitmap, but at y = 0 the line is already at x = -3.3, so nothing may
  // be drawn or marked dirty.
  const Case cases[] = {
      {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"shallow reversed", 3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {"diagonal tie", 0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {"vertical", 2, 4, 2, 1, Box(2, 1, 2, 4)},
      {"point", 5, 5, 5, 5, {{5, 5}}},
      {"clipped left", -10, 5, 10, 5, Box(0, 5, 10, 5)},
      {"wholly outside", 5, -10, -20, 20, {}},
  };
  for (int depth : kDepths) {
    for (int32_t invert : {0, 1}) {
      for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << depth << " invert " << invert << " " << c.what);
        auto b = MakeBitmap(depth, 100, 100, 0, invert);
        b->ResetDirtyRect();
        b->DrawLine(c.x0, c.y0, c.x1, c.y1, 7);
        EXPECT_EQ(Painted(*b, 0), c.pixels);
        if (c.pixels.empty()) {
          EXPECT_EQ(Dirty(*b), (rkRect{99, 99, 0, 0}));
        }
      }
    }
  }
}

TEST(RkBitmapLine, ClippingMovesTheEndsOntoTheEdges) {
  struct Case {
    int x0, y0, x1, y1;
    int result;
    int cx0, cy0, cx1, cy1;
  };
  // The slope of the whole line is kept when an end moves. From (-10, -5) to (200, 100) it is 1/2,
  // so the line enters at (0, 0) and leaves at x = 99 with y = 49.5, cut to 49. From (-5, 200) to
  // (200, -5) x + y stays 195, giving (96, 99) and (99, 96).
  const Case cases[] = {
      {-10, 5, 10, 5, 1, 0, 5, 10, 5},      {-10, -5, 200, 100, 1, 0, 0, 99, 49},
      {50, 50, 150, -50, 1, 50, 50, 99, 1}, {5, -10, -20, 20, 0, 0, 0, 0, 0},
      {3, 4, 5, 6, 1, 3, 4, 5, 6},          {-5, 200, 200, -5, 1, 96, 99, 99, 96},
      {-50, -50, -1, 100, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    rkBitmap08 b(100, 100);
    b.ResetDirtyRect();
    // ClipLine changes its arguments in place, so it gets copies rather than the constant case.
    int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(b.ClipLine(x0, y0, x1, y1), c.result);
    if (!c.result) continue;
    EXPECT_EQ(x0, c.cx0);
    EXPECT_EQ(y0, c.cy0);
    EXPECT_EQ(x1, c.cx1);
    EXPECT_EQ(y1, c.cy1);
    // ClipLine itself marks the dirty rectangle. The ends keep their direction, so they have to be
    // sorted before comparing.
    EXPECT_EQ(Dirty(b), (rkRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                std::max(y0, y1)}));
  }
}

TEST(RkBitmapLine, HugeLinesStayInsideTheBitmap) {
  rkBitmap16 b(64, 48);
  // big - small is 2^32 - 1, which overflows 32-bit signed arithmetic, so these ends test the
  // differences and products of the clipping too.
  const int32_t big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
  const int32_t ends[][4] = {{small, small, big, big}, {small, 20, big, 30},
                             {small, big, big, small}, {-3000000, 7, 3000000, 40}};
  for (const auto &e : ends) {
    b.Clear(0);
    b.DrawLine(e[0], e[1], e[2], e[3], 1);
    b.DrawLineFixed(e[0], e[1], e[2], e[3], 1);
  }
  SUCCEED();  // no write outside the memory (checked by the sanitizer build)
}

TEST(RkBitmapLine, FixedEndsAreFlooredToPixels) {
  rkBitmap32 b(10, 10);
  // -1 floors to pixel -1 and 4095 to pixel 1, as 4095 / 2048 is just under 2. The line from (-1,
  // -1) to (1, 1) is then clipped to two pixels.
  b.DrawLineFixed(-1, -1, 4095, 4095, 3);
  EXPECT_EQ(Painted(b, 0), (Pixels{{0, 0}, {1, 1}}));
}

}  // namespace
