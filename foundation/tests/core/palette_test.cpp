/*
 * Checks that rkPalette keeps three forms of each colour in step: the r, g, b bytes, a 15-bit word
 * and a 16-bit word. Colours come from the default ramps, from SetColor for one entry, or from the
 * two table calls for a range, and ExpectEntry compares all forms after each. Entries 0 and 255
 * are reserved as black and white. Ranges are numbered by palette index, and those that miss the
 * palette are reported.
 */
#include <gtest/gtest.h>

#include <vector>

#include "report_capture.h"
#include "rkPalette.h"

namespace {

// Red sits in the high bits of both words and blue in the low ones. Red 252 gives 252 >> 3 = 31,
// which is 0x7C00 after a shift by 10 in w15 and 0xF800 after a shift by 11 in w16.
struct Entry {
  uint32_t index;
  uint8_t r, g, b;
  uint32_t w15, w16;
};

void ExpectEntry(const rkPalette &p, const Entry &e) {
  SCOPED_TRACE(::testing::Message() << "entry " << e.index);
  EXPECT_EQ(p.m_RGB[3 * e.index], e.r);
  EXPECT_EQ(p.m_RGB[3 * e.index + 1], e.g);
  EXPECT_EQ(p.m_RGB[3 * e.index + 2], e.b);
  EXPECT_EQ(p.m_Pixel15[e.index], e.w15);
  EXPECT_EQ(p.m_Pixel16[e.index], e.w16);
}

TEST(RkPalette, DefaultRampsAndReservedEntries) {
  rkPalette p(0, 255, nullptr);
  EXPECT_EQ(p.m_Name, nullptr);
  EXPECT_EQ(p.m_Count, 256u);
  EXPECT_EQ(p.m_Changed, 1);
  // Four ramps of 64 entries, red, green, blue and grey, rise by 4 per step: entry 254 is 62 steps
  // into the last, so 248. A colour too dark for a word, such as entry 1 with red 4 (4 >> 3 = 0),
  // gets a small non-zero word instead.
  const Entry entries[] = {
      {0, 0, 0, 0, 0x0000, 0x0000},        {1, 4, 0, 0, 0x0001, 0x0020},
      {2, 8, 0, 0, 0x0400, 0x0800},        {63, 252, 0, 0, 0x7C00, 0xF800},
      {64, 0, 0, 0, 0x0001, 0x0020},       {65, 0, 4, 0, 0x0001, 0x0020},
      {66, 0, 8, 0, 0x0020, 0x0040},       {128, 0, 0, 0, 0x0001, 0x0020},
      {130, 0, 0, 8, 0x0001, 0x0001},      {192, 0, 0, 0, 0x0001, 0x0020},
      {254, 248, 248, 248, 0x7FFF, 0xFFDF}, {255, 255, 255, 255, 0x7FFF, 0xFFFF},
  };
  for (const Entry &e : entries) ExpectEntry(p, e);
  // Word 0 is left to entry 0 alone.
  for (uint32_t i = 1; i < 256; ++i) {
    EXPECT_NE(p.m_Pixel15[i], 0) << i;
    EXPECT_NE(p.m_Pixel16[i], 0) << i;
  }
}

TEST(RkPalette, ConstructorClampsAndOrdersTheRange) {
  // 300 is limited to 255 and -4 to 0, then the two are exchanged because the first is larger.
  rkPalette wide(300, -4, "PAL");
  EXPECT_EQ(wide.m_First, 0u);
  EXPECT_EQ(wide.m_Last, 255u);
  EXPECT_STREQ(wide.m_Name, "PAL");
  rkPalette part(20, 10, nullptr);
  EXPECT_EQ(part.m_First, 10u);
  EXPECT_EQ(part.m_Last, 20u);
  EXPECT_EQ(part.m_Count, 11u);
}

TEST(RkPalette, SetColorRaisesBlueAndSkipsReservedEntries) {
  rkPalette p;
  EXPECT_EQ(p.SetColor(10, 255, 0, 0), 1);
  // Blue below 8 is raised to 8, which sets the lowest bit of both words, so a colour set this way
  // never packs to 0.
  ExpectEntry(p, {10, 255, 0, 8, 0x7C01, 0xF801});
  EXPECT_EQ(p.SetColor(11, 0x1FF, 0x120, 0x140), 1);  // low 8 bits only
  ExpectEntry(p, {11, 0xFF, 0x20, 0x40, 0x7C88, 0xF908});
  EXPECT_EQ(p.SetColor(0, 9, 9, 9), 0);
  EXPECT_EQ(p.SetColor(255, 9, 9, 9), 0);
  ExpectEntry(p, {0, 0, 0, 0, 0, 0});
  ExpectEntry(p, {255, 255, 255, 255, 0x7FFF, 0xFFFF});
}

TEST(RkPalette, SetPaletteChangesEntriesOneTo254Only) {
  rkPalette p;
  // Red rises and green falls with the index, so an entry read from the wrong place in the table
  // shows. Blue 3 is below the minimum and comes out as 8.
  std::vector<uint8_t> table(768);
  for (int i = 0; i < 256; ++i) {
    table[3 * i] = uint8_t(i);
    table[3 * i + 1] = uint8_t(255 - i);
    table[3 * i + 2] = 3;
  }
  EXPECT_EQ(p.SetPalette(255, 0, table.data()), 1);  // exchanged
  ExpectEntry(p, {0, 0, 0, 0, 0, 0});
  ExpectEntry(p, {1, 1, 254, 8, 0x03E1, 0x07E1});  // read from the table's second entry
  ExpectEntry(p, {200, 200, 55, 8, rkPack555(200, 55, 8), rkPack565(200, 55, 8)});
  ExpectEntry(p, {255, 255, 255, 255, 0x7FFF, 0xFFFF});

  // Six-bit values are multiplied by 4: 63 gives 252 and 32 gives 128. Blue 1 gives 4, which is
  // then raised to 8.
  const uint8_t six[6] = {63, 32, 1, 0, 0, 0};
  EXPECT_EQ(p.SetPalette6Bits(5, 6, six), 1);
  ExpectEntry(p, {5, 252, 128, 8, rkPack555(252, 128, 8), rkPack565(252, 128, 8)});
  ExpectEntry(p, {6, 0, 0, 8, 0x0001, 0x0001});
}

TEST(RkPalette, RangesAreClippedToThePaletteAndMissesReported) {
  ReportCapture capture;
  rkPalette p(10, 20, nullptr);
  std::vector<uint8_t> table(3 * 30);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(100 + i);
  // The table starts at the requested index 5, not at the palette's first entry 10. Entry 10 is
  // therefore the sixth colour, at byte 3 * 5 = 15, whose value is 100 + 15 = 115.
  EXPECT_EQ(p.SetPalette(5, 12, table.data()), 1);  // entries 10..12 from source entries 5..7
  ExpectEntry(p, {10, 115, 116, 117, rkPack555(115, 116, 117), rkPack565(115, 116, 117)});
  ExpectEntry(p, {12, 121, 122, 123, rkPack555(121, 122, 123), rkPack565(121, 122, 123)});
  EXPECT_TRUE(capture.Reports().empty());
  // Unlike the partly overlapping range above, these three requests lie wholly outside 10 to 20;
  // each returns 0 and sends one report.
  EXPECT_EQ(p.SetPalette(30, 40, table.data()), 0);
  EXPECT_EQ(p.SetPalette6Bits(0, 9, table.data()), 0);
  EXPECT_EQ(p.SetColor(5, 1, 1, 1), 0);
  ASSERT_EQ(capture.Reports().size(), 3u);
  const char *head = "Nom du Container : \nType de Container : rkPalette\nIndexes : 10, 20\n"
                     "Nombre de couleurs : 11\n";
  EXPECT_EQ(capture.Reports()[0].text, std::string(head) + "SetPalette : index non valide");
  EXPECT_EQ(capture.Reports()[1].text, std::string(head) + "SetPalette6Bits : index non valide");
  EXPECT_EQ(capture.Reports()[2].text, std::string(head) + "SetColor : index non valide");
}

}  // namespace
