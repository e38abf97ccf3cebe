// Path sets: lanes added up to the capacity, incompatible and missing files, the loop flag of
// the first lane, cells of lanes never read, and damaged lane files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_writer.h"
#include "report_capture.h"
#include "rkPathSet.h"

namespace {

using fixtures::LanePoint;

// Point i is (offset + 1.5 * i, -offset - 0.25 * i), so a cell's value tells which lane and which
// place it came from: Lane(4, 7) has x 7, 8.5, 10 and 11.5.
std::vector<LanePoint> Lane(int points, float offset) {
  std::vector<LanePoint> lane;
  for (int i = 0; i < points; ++i) lane.push_back({offset + i * 1.5f, -offset - i * 0.25f});
  return lane;
}

// The number in the name is five times the index, so k = 7 gives "Circuit35.pth"; a lane's row
// follows the order of the AddPath() calls, not this number.
std::string CircuitName(int k) { return "Circuit" + std::to_string(5 * k) + ".pth"; }

TEST(PathSet, TwentyOneCircuitFilesFillTheSetAndATwentySecondReadsNothing) {
  for (int k = 0; k < 21; ++k) ASSERT_TRUE(fixtures::WritePathFile(CircuitName(k), Lane(4, k), 1));
  ASSERT_TRUE(fixtures::WritePathFile("Extra.pth", Lane(4, 99.0f), 1));
  rkPathSet set(21);
  for (int k = 0; k < 21; ++k) EXPECT_EQ(set.AddPath(CircuitName(k).c_str()), 1) << k;
  EXPECT_EQ(set.m_LaneCount, 21u);
  EXPECT_EQ(set.m_PointCount, 4u);
  EXPECT_EQ(set.m_LoopFlag, 2u);
  ReportCapture reports;
  // AddPath() answers 1 for a lane added, 0 for a full set and -1 for a file it can't use.
  // Missing.pth was never written, so trying to open it would give -1 and a report instead of 0
  // and silence.
  EXPECT_EQ(set.AddPath("Extra.pth"), 0);
  EXPECT_EQ(set.AddPath("Missing.pth"), 0) << "a full set opens no file";
  EXPECT_EQ(reports.Total(), 0u);
  EXPECT_EQ(set.m_LaneCount, 21u);
  // Lane k comes from the file numbered 5k; indices beyond the table are clamped.
  EXPECT_FLOAT_EQ(set.GetPoint(7, 2)->m_X, 7 + 3.0f);
  EXPECT_FLOAT_EQ(set.GetPoint(7, 2)->m_Z, -7 - 0.5f);
  // Row 99 is clamped to 20 and point 99 to 3, which gives 20 + 3 * 1.5 = 24.5.
  EXPECT_FLOAT_EQ(set.GetPoint(99, 99)->m_X, 20 + 4.5f);
}

TEST(PathSet, FailuresLeaveTheSetAsItWasAndReportTheFile) {
  ASSERT_TRUE(fixtures::WritePathFile("First.pth", Lane(3, 1.0f), 1));
  ASSERT_TRUE(fixtures::WritePathFile("Longer.pth", Lane(5, 2.0f), 0));
  rkPathSet set(4);
  ASSERT_EQ(set.AddPath("First.pth"), 1);
  ReportCapture reports;
  // First.pth has fixed the width at 3 points, so a lane of 5 doesn't fit the table and must leave
  // both counts alone.
  EXPECT_EQ(set.AddPath("Longer.pth"), -1);
  EXPECT_EQ(reports.Count("Chemin \"Longer.pth\" incompatible"), 1);
  EXPECT_EQ(set.AddPath("Absent.pth"), -1);
  EXPECT_EQ(reports.Count("Impossible d'ouvrir \"Absent.pth\""), 1);
  EXPECT_EQ(set.m_LaneCount, 1u);
  EXPECT_EQ(set.m_PointCount, 3u);
  // Row 1 was never read: every cell is the default point.
  for (uint32_t i = 0; i < 3; ++i) {
    // The first lane shapes the table for the whole capacity of 4, so row 1 exists and isn't
    // clamped to row 0, where x would be 1, 2.5 and 4.
    EXPECT_FLOAT_EQ(set.GetPoint(1, i)->m_X, 0.0f);
    EXPECT_FLOAT_EQ(set.GetPoint(1, i)->m_Z, 0.0f);
  }
  EXPECT_FLOAT_EQ(set.GetPoint(0, 1)->m_X, 2.5f);
}

TEST(PathSet, OnlyTheFirstLaneDecidesTheLoopFlag) {
  struct Case {
    const char *what;
    int first, second;
    uint32_t flag;
  };
  // The flag is the trailing number of the first file plus one: 1 gives 2, 0 gives 1 and 7 gives
  // 8. The second file always has a different number, so a flag taken from it would show.
  const Case cases[] = {{"closed first lane, open second", 1, 0, 2},
                        {"open first lane, closed second", 0, 1, 1},
                        {"another trailing number is open", 7, 1, 8}};
  for (const Case &c : cases) {
    ASSERT_TRUE(fixtures::WritePathFile("A.pth", Lane(2, 0.0f), c.first));
    ASSERT_TRUE(fixtures::WritePathFile("B.pth", Lane(2, 1.0f), c.second));
    // Each case needs a new set, because the flag stays as the first lane left it.
    rkPathSet set(2);
    EXPECT_EQ(set.AddPath("A.pth"), 1) << c.what;
    EXPECT_EQ(set.AddPath("B.pth"), 1) << c.what;
    EXPECT_EQ(set.m_LoopFlag, c.flag) << c.what;
  }
}

TEST(PathSet, LineEndsOfEitherKindReadAlike) {
  ASSERT_TRUE(fixtures::WritePathFile("Crlf.pth", Lane(6, 3.0f), 1, fixtures::LineEnd::CrLf));
  ASSERT_TRUE(fixtures::WritePathFile("Lf.pth", Lane(6, 3.0f), 1, fixtures::LineEnd::Lf));
  rkPathSet set(2);
  ASSERT_EQ(set.AddPath("Crlf.pth"), 1);
  ASSERT_EQ(set.AddPath("Lf.pth"), 1);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(set.GetPoint(0, i)->m_X, set.GetPoint(1, i)->m_X) << i;
    EXPECT_FLOAT_EQ(set.GetPoint(0, i)->m_Z, set.GetPoint(1, i)->m_Z) << i;
  }
  // Two rows of unread cells would also be equal, so one known value, 3 + 5 * 1.5 = 10.5, proves
  // that the points were really read.
  EXPECT_FLOAT_EQ(set.GetPoint(1, 5)->m_X, 3.0f + 7.5f);
}

// A width of 0 is a shape like any other once a lane is counted: a lane of 2 points is refused,
// and another empty one is accepted. With no cell to clamp to, GetPoint() gives null.
TEST(PathSet, AFirstLaneWithoutPointsMakesRowsWithoutCells) {
  ASSERT_TRUE(fixtures::WritePathFile("Empty.pth", {}, 1));
  ASSERT_TRUE(fixtures::WritePathFile("Two.pth", Lane(2, 0.0f), 1));
  rkPathSet set(3);
  EXPECT_EQ(set.AddPath("Empty.pth"), 1);
  EXPECT_EQ(set.m_PointCount, 0u);
  EXPECT_EQ(set.m_Lanes.m_Rows, 3u);
  EXPECT_EQ(set.GetPoint(0, 0), nullptr);
  EXPECT_EQ(set.AddPath("Two.pth"), -1);
  EXPECT_EQ(set.AddPath("Empty.pth"), 1);
  EXPECT_EQ(set.m_LaneCount, 2u);
}

TEST(PathSet, ReadingTheSameRowTwiceKeepsOnePointPerCell) {
  ASSERT_TRUE(fixtures::WritePathFile("A.pth", Lane(3, 0.0f), 1));
  ASSERT_TRUE(fixtures::WritePathFile("B.pth", Lane(3, 5.0f), 1));
  rkPathSet set(1);
  EXPECT_EQ(set.ReadPath("A.pth"), 1);
  // ReadPath() fills the row at m_LaneCount without counting it, so this second read lands in row
  // 0 again and replaces x 0 with 5.
  EXPECT_EQ(set.ReadPath("B.pth"), 1);
  EXPECT_EQ(set.m_LaneCount, 0u);
  EXPECT_FLOAT_EQ(set.GetPoint(0, 0)->m_X, 5.0f);
}

// The width is binding only from the first counted lane. Until then a read of another length
// builds the table anew, here from 3 points to 5, while the loop flag of the very first read is
// kept.
TEST(PathSet, BeforeALaneIsCountedAReadOfAnotherLengthShapesTheSetAgain) {
  ASSERT_TRUE(fixtures::WritePathFile("Short.pth", Lane(3, 0.0f), 1));
  ASSERT_TRUE(fixtures::WritePathFile("Long.pth", Lane(5, 2.0f), 0));
  ASSERT_TRUE(fixtures::WritePathFile("Long2.pth", Lane(5, 4.0f), 0));
  rkPathSet set(2);
  ReportCapture reports;
  EXPECT_EQ(set.ReadPath("Short.pth"), 1);
  EXPECT_EQ(set.ReadPath("Long.pth"), 1) << "no lane counted yet";
  EXPECT_EQ(reports.Count("incompatible"), 0);
  EXPECT_EQ(set.m_PointCount, 5u);
  EXPECT_FLOAT_EQ(set.GetPoint(0, 4)->m_X, 2.0f + 4 * 1.5f);
  EXPECT_FLOAT_EQ(set.GetPoint(1, 2)->m_X, 0.0f) << "the other rows start again at (0, 0)";
  // Long.pth ends in 0 and would give 1; the 2 comes from Short.pth.
  EXPECT_EQ(set.m_LoopFlag, 2u) << "the first read still decides the loop flag";
  // This lane has the new width of 5, so it is counted in row 0, and from here on the 3 points of
  // Short.pth no longer fit.
  EXPECT_EQ(set.AddPath("Long2.pth"), 1);
  EXPECT_EQ(set.AddPath("Short.pth"), -1) << "a lane counted: the shape holds";
  EXPECT_EQ(reports.Count("Chemin \"Short.pth\" incompatible"), 1);
}

TEST(PathSet, DamagedLaneFilesNeverOverrunAndFailWhenTheCountIsUnusable) {
  std::vector<std::string> good = fixtures::PathLines(Lane(4, 2.0f), 1);
  struct Case {
    const char *what;
    std::string bytes;
    int32_t result;
    uint32_t points;
  };
  // Joins the first count lines, or all of them if there are fewer, each with a CRLF end.
  auto join = [](const std::vector<std::string> &lines, size_t count) {
    std::string text;
    for (size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + "\r\n";
    return text;
  };
  // The count stands on the third line and the records begin after the fifth, so join(good, 7)
  // keeps two of the four records. A missing, negative or impossibly large count fails the file;
  // damage after a usable count still gives a lane of 4 points. The explicit length of the binary
  // text keeps its leading zero byte, which would otherwise end the string.
  const Case cases[] = {
      {"empty file", "", -1, 0},
      {"no count line", "titre\nsous-titre\nv 1 2\n", -1, 0},
      {"negative count", "a\nb\n# -3\nc\nd\nv 1 2\n# 1\n", -1, 0},
      {"count larger than the file", "a\nb\n# 2000000000\nc\nd\nv 1 2\n# 1\n", -1, 0},
      {"cut after two records", join(good, 7), 1, 4},
      {"cut inside a record", join(good, 6) + "v  12.5", 1, 4},
      {"text in place of records", join(good, 5) + "sans chiffres\n# 1\n", 1, 4},
      {"binary junk after the count", join(good, 3) + std::string("\0\xff\x01v", 4), 1, 4},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(fixtures::WriteRawFile("Damaged.pth", c.bytes));
    rkPathSet set(2);
    ReportCapture reports;
    EXPECT_EQ(set.AddPath("Damaged.pth"), c.result) << c.what;
    // A failed file is reported exactly once, and a shortened lane that is accepted isn't reported
    // as unreadable.
    EXPECT_EQ(reports.Count("Fichier \"Damaged.pth\" illisible"), c.result < 0 ? 1 : 0)
        << c.what;
    EXPECT_EQ(set.m_PointCount, c.points) << c.what;
    for (uint32_t i = 0; i < c.points; ++i) EXPECT_NE(set.GetPoint(0, i), nullptr) << c.what;
  }
  // Records that were not read give (0, 0); those before them are kept.
  ASSERT_TRUE(fixtures::WriteRawFile("Cut.pth", join(good, 7)));
  rkPathSet set(1);
  ASSERT_EQ(set.AddPath("Cut.pth"), 1);
  // Record 1 was read, 2 + 1.5 = 3.5; record 2 would have been 5 but was cut off.
  EXPECT_FLOAT_EQ(set.GetPoint(0, 1)->m_X, 3.5f);
  EXPECT_FLOAT_EQ(set.GetPoint(0, 2)->m_X, 0.0f);
  EXPECT_EQ(set.m_LoopFlag, 1u) << "no trailing number read: open lanes";
}

}  // namespace
