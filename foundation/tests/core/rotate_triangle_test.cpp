/*
 * Checks turned copies and filled triangles on rkBitmap at several colour depths. The rotation
 * tests start from pictures whose pixels name their own place, so each target pixel tells which
 * source pixel it was read from. The triangle tests compare the painted rows with known spans or
 * with the same shape on a wider bitmap. Many also look at the dirty rectangle, which is reset
 * before drawing so that it shows the effect of that one call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "bitmap_helpers.h"
#include "report_capture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A w x h 32-bit picture whose every pixel says where it came from.
std::unique_ptr<rkBitmap32> Numbered(int w, int h) {
  // The row goes into the bits from 16 up and the column into the low ones. Both count from 1, so
  // pixel (0, 0) is 0x010001 and no source pixel equals 0, the value that stands for an unpainted
  // pixel.
  auto b = std::make_unique<rkBitmap32>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetRaw(*b, x, y, 0x010000u * (y + 1) + (x + 1));
  return b;
}
uint32_t From(int x, int y) { return 0x010000u * (y + 1) + (x + 1); }

TEST(RkBitmapRotate, AngleZeroCopiesAllButTheOuterRing) {
  auto src = Numbered(9, 7);
  rkBitmap32 dst(20, 20);
  dst.Clear(0xEE);
  dst.ResetDirtyRect();
  src->MoveRotClip(&dst, 0, 0, 8, 6, 3, 2, 0);
  // The dirty rectangle covers the full box, 3 + 8 = 11 and 2 + 6 = 8, although the outer ring
  // inside it is not written and keeps 0xEE.
  EXPECT_EQ(Dirty(dst), (rkRect{3, 2, 11, 8}));
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 9; ++i) {
      bool ring = i == 0 || j == 0 || i == 8 || j == 6;
      ASSERT_EQ(Raw(dst, 3 + i, 2 + j), ring ? 0xEEu : From(i, j)) << i << ", " << j;
    }
}

TEST(RkBitmapRotate, AnglesWrapAndQuarterTurnsMoveThePicture) {
  auto src = Numbered(9, 7);
  auto turned = [&](int angle) {
    auto d = std::make_unique<rkBitmap32>(9, 7);
    src->MoveRotClip(d.get(), 0, 0, 8, 6, 0, 0, angle);
    return d;
  };
  auto zero = turned(0), full = turned(360), minus = turned(-90), three = turned(270);
  auto ninety = turned(90);
  EXPECT_EQ(0, std::memcmp(zero->data, full->data, size_t(zero->pitch) * 7));
  EXPECT_EQ(0, std::memcmp(minus->data, three->data, size_t(zero->pitch) * 7));
  // The middle of the 9 x 7 box is (4, 3). Target (4, 0) lies three rows above it and takes the
  // source pixel three columns to its right, (7, 3).
  EXPECT_EQ(Raw(*ninety, 4, 0), From(7, 3));
  EXPECT_EQ(Raw(*ninety, 4, 3), From(4, 3));  // the middle stays
  auto half = turned(180);
  // A half turn mirrors through the middle: one left and one up in the target reads one right and
  // one down in the source.
  EXPECT_EQ(Raw(*half, 3, 2), From(5, 4));
}

// A rectangle away from the source's origin turns about its own middle: the result is the same
// as turning a copy of that rectangle placed at the origin, wherever both sample inside.
TEST(RkBitmapRotate, RectangleAwayFromTheOriginTurnsAboutItsMiddle) {
  auto big = Numbered(40, 30);
  rkBitmap32 part(11, 9);
  // Corners are inclusive, so 12 to 22 by 10 to 18 fills the 11 x 9 part exactly.
  big->Move(&part, 12, 10, 22, 18, 0, 0);
  for (int angle : {90, 180, 270, 30}) {
    SCOPED_TRACE(angle);
    rkBitmap32 a(11, 9), b(11, 9);
    big->MoveRotClip(&a, 12, 10, 22, 18, 0, 0, angle);
    part.MoveRotClip(&b, 0, 0, 10, 8, 0, 0, angle);
    int compared = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) {
        if (Raw(b, x, y) == 0) continue;  // fell on part's unsampled ring
        ASSERT_EQ(Raw(a, x, y), Raw(b, x, y)) << x << ", " << y;
        ++compared;
      }
    // Pixels that are empty in b are skipped, so this makes sure that a good share of the 99
    // positions was really compared.
    EXPECT_GT(compared, 40);
  }
}

TEST(RkBitmapRotate, ClippedBoxAndConversions) {
  auto src = Numbered(9, 7);
  rkBitmap32 dst(20, 20);
  dst.ResetDirtyRect();
  // The box would span columns -3 to 5, and the visible part starts at 0. Clipping must not shift
  // the picture: target column 1 still shows source column 1 + 3 = 4.
  src->MoveRotClip(&dst, 0, 0, 8, 6, -3, 0, 0);  // three columns cut on the left
  EXPECT_EQ(Dirty(dst), (rkRect{0, 0, 5, 6}));
  EXPECT_EQ(Raw(dst, 1, 3), From(4, 3));

  rkBitmap16 s16(5, 5);
  s16.Clear(0xFFFF);
  s16.SetPixel16(2, 2, 0x07E0);
  rkBitmap15 d15(5, 5);
  s16.MoveRotClip(&d15, 0, 0, 4, 4, 0, 0, 90);
  EXPECT_EQ(Raw(d15, 1, 1), 0x7FFFu);
  // The middle pixel keeps its place in a quarter turn, which leaves just the conversion to check:
  // full green, 0x07E0 in six bits, becomes 0x03E0 in five.
  EXPECT_EQ(Raw(d15, 2, 2), 0x03E0u);
}

TEST(RkBitmapRotate, TransparentPixelsAreLeftOut) {
  // The last argument, 9, is both the value the new bitmap is filled with and the one treated as
  // transparent, so just the two pixels set below can be copied.
  rkBitmap08 src(5, 5, 0, nullptr, nullptr, 9);
  src.SetPixel08(2, 2, 4);
  src.SetPixel08(3, 2, 5);
  rkBitmap08 dst(5, 5);
  dst.Clear(1);
  src.MoveRotTransClip(&dst, 0, 0, 4, 4, 0, 0, 90);
  // Pixel (2, 2) is the middle and stays; (3, 2), one to its right, turns to (2, 1) above it.
  EXPECT_EQ(Painted(dst, 1), (Pixels{{2, 2}, {2, 1}}));
  EXPECT_EQ(Raw(dst, 2, 1), 5u);
  // The variant without transparency copies 9 like any other value.
  src.MoveRotClip(&dst, 0, 0, 4, 4, 0, 0, 90);
  EXPECT_EQ(Raw(dst, 1, 1), 9u);
}

TEST(RkBitmapRotate, TrueColourOntoEightBitIsRefused) {
  ReportCapture capture;
  rkBitmap24 src(4, 4);
  rkBitmap08 dst(4, 4);
  dst.ResetDirtyRect();
  src.MoveRotClip(&dst, 0, 0, 3, 3, 0, 0, 10);
  rkBitmap16 s16(4, 4);
  s16.MoveRotTransClip(&dst, 0, 0, 3, 3, 0, 0, 10);
  ASSERT_EQ(capture.Reports().size(), 2u);
  // The message comes at the end of the report, after the description of the container, so the
  // tail alone is compared.
  auto endsWith = [](const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(capture.Reports()[0].text, "rkBitmap24::MoveRotClip -> Remappage interdit !"));
  EXPECT_TRUE(
      endsWith(capture.Reports()[1].text, "rkBitmap16::MoveRotTransClip -> Remappage interdit !"));
  // This is still the rectangle as reset: left and top lie beyond right and bottom, so it is empty
  // and the refused calls marked nothing.
  EXPECT_EQ(Dirty(dst), (rkRect{3, 3, 0, 0}));
}

// Row spans [first, last] of the painted pixels, by row.
std::map<int, std::pair<int, int>> Spans(const rkBitmap &b) {
  // Keeps the two outer pixels of a row and nothing about those between, so a hole would go
  // unseen; the test below counts the pixels as well.
  std::map<int, std::pair<int, int>> rows;
  for (const auto &p : Painted(b, 0)) {
    auto it = rows.find(p.second);
    if (it == rows.end()) rows[p.second] = {p.first, p.first};
    else it->second = {std::min(it->second.first, p.first), std::max(it->second.second, p.first)};
  }
  return rows;
}

TEST(RkBitmapTriangle, RowsOfTheExamples) {
  struct Case {
    const char *what;
    int v[6];
    std::map<int, std::pair<int, int>> rows;
  };
  // Both ends of a span are painted, vertices included, and fractions are cut off. In the last
  // case the edge from (0, 0) to (5, 2) reaches 2.5 in row 1, so the span ends at 2.
  const Case cases[] = {
      {"left right angle", {0, 0, 4, 4, 0, 4}, {{0, {0, 0}}, {1, {0, 1}}, {2, {0, 2}}, {3, {0, 3}}, {4, {0, 4}}}},
      {"right right angle", {4, 0, 0, 4, 4, 4}, {{0, {4, 4}}, {1, {3, 4}}, {2, {2, 4}}, {3, {1, 4}}, {4, {0, 4}}}},
      {"middle vertex right", {0, 0, 5, 2, 1, 6},
       {{0, {0, 0}}, {1, {0, 2}}, {2, {0, 5}}, {3, {0, 4}}, {4, {0, 3}}, {5, {0, 2}}, {6, {1, 1}}}},
  };
  for (int depth : kDepths) {
    for (const Case &c : cases) {
      // Every vertex order gives the same pixels while the triangle is inside.
      int order[3] = {0, 1, 2};
      // next_permutation starts from the sorted order 0, 1, 2 and so goes through all six before
      // it returns false.
      do {
        SCOPED_TRACE(::testing::Message() << depth << " " << c.what << " order " << order[0]
                                          << order[1] << order[2]);
        auto b = MakeBitmap(depth, 10, 10, 0);
        const int *v = c.v;
        // The colour repeats one byte, so whichever low bytes a depth keeps, the pixel is not 0
        // and counts as painted.
        b->FillTriangle(v[2 * order[0]], v[2 * order[0] + 1], v[2 * order[1]], v[2 * order[1] + 1],
                        v[2 * order[2]], v[2 * order[2] + 1], 0x5A5A5A5A);
        ASSERT_EQ(Spans(*b), c.rows);
        size_t count = 0;
        for (const auto &r : c.rows) count += size_t(r.second.second - r.second.first + 1);
        ASSERT_EQ(Painted(*b, 0).size(), count);  // spans without holes
      } while (std::next_permutation(order, order + 3));
    }
  }
}

TEST(RkBitmapTriangle, ClippedTrianglesStayInside) {
  rkBitmap16 big(40, 30);
  big.FillTriangle(-1000, -1000, 5000, -1000, 20, 9000, 7);
  EXPECT_EQ(Painted(big, 0).size(), 40u * 30u);  // surrounds the whole bitmap

  // One vertex beyond the right edge: four corners, two triangles; compared with the same
  // triangle drawn on a wider bitmap and cut.
  rkBitmap16 cut(20, 20), wide(60, 20);
  cut.FillTriangle(2, 2, 40, 10, 3, 18, 7);
  wide.FillTriangle(2, 2, 40, 10, 3, 18, 7);
  int differ = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) differ += (Raw(cut, x, y) != 0) != (Raw(wide, x, y) != 0);
  // The two may disagree along the edges by up to 20 pixels over 20 rows, one a row on average.
  EXPECT_LE(differ, 20);  // edge pixels only
  EXPECT_GT(Painted(cut, 0).size(), 150u);

  // The smallest 32-bit value is written as a subtraction because its magnitude, 0x80000000, does
  // not fit a signed 32-bit integer.
  const int32_t big32 = 0x7FFFFFFF, small32 = -0x7FFFFFFF - 1;
  // The distance between the extreme coordinates is larger than a signed 32-bit integer can hold,
  // so slopes and cuts worked out in that width would overflow. The loop compares no pixels.
  const int32_t huge[][6] = {{small32, small32, big32, 0, 0, big32},
                             {small32, 5, big32, 6, 10, big32},
                             {-3000000, 3, 3000000, 25, 7, -3000000}};
  for (const auto &t : huge) {
    rkBitmap08 b(32, 24);
    b.FillTriangle(t[0], t[1], t[2], t[3], t[4], t[5], 9);
  }
  SUCCEED();  // nothing written outside the memory (checked by the sanitizer build)
}

TEST(RkBitmapTriangle, DegenerateAndOutsideTrianglesDrawNothing) {
  rkBitmap32 b(10, 10);
  b.ResetDirtyRect();
  b.FillTriangle(-9, 3, -1, 5, -4, 9, 1);  // wholly left
  EXPECT_EQ(Dirty(b), (rkRect{9, 9, 0, 0}));
  b.FillTriangle(1, 4, 8, 4, 5, 4, 1);  // one row
  EXPECT_EQ(Painted(b, 0).size(), 0u);
  // The flat triangle paints no pixel, yet its bounding box, columns 1 to 8 of row 4, is marked
  // dirty. The one wholly to the left leaves the reset rectangle as it was.
  EXPECT_EQ(Dirty(b), (rkRect{1, 4, 8, 4}));
}

}  // namespace
