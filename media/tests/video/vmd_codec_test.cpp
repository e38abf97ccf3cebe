// The decoding core over plain buffers: LZSS unpacking and the three methods, against the clip
// writer's encoders and against hand-picked byte sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rkVmdCodec.h"
#include "vmd_test_util.h"
#include "vmd_writer.h"

namespace {

// A picture with its row table, as the frame bitmap offers it.
struct Canvas {
  Canvas(uint32_t w, uint32_t h, uint32_t bpp, uint8_t fill = 0)
      : width(w), height(h), bytesPerPixel(bpp), pixels(size_t(w) * h * bpp, fill) {
    for (uint32_t y = 0; y < h; ++y) rows.push_back(pixels.data() + size_t(y) * w * bpp);
  }
  rkVmdRows Rows() const { return rkVmdRows{rows.data(), bytesPerPixel, width, height}; }
  uint32_t width, height, bytesPerPixel;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t *> rows;
};

// Decodes a part's data (coding byte first) the way a video part does.
void DecodePart(const std::vector<uint8_t> &data, Canvas &c, const rkVmdRect &r) {
  ASSERT_FALSE(data.empty());
  const uint8_t coding = data[0];
  const uint8_t *p = data.data() + 1;
  size_t size = data.size() - 1;
  std::vector<uint8_t> unpacked;
  if (coding & 0x80) {
    unpacked.resize(1 << 22);
    size = rkVmdUnpack(p, size, unpacked.data(), unpacked.size());
    p = unpacked.data();
  }
  EXPECT_TRUE(rkVmdDecodeMethod(coding & 0x7F, p, size, c.Rows(), r));
}

struct CodingCase {
  const char *name;
  int method;
  bool packed, marker;
};

const CodingCase kCodings[] = {
    {"runs", 1, false, false},          {"raw", 2, false, false},
    {"word_runs", 3, false, false},     {"runs_lzss", 1, true, false},
    {"raw_lzss", 2, true, false},       {"word_runs_lzss", 3, true, false},
    {"runs_lzss_marker", 1, true, true}, {"raw_lzss_marker", 2, true, true},
    {"word_runs_lzss_marker", 3, true, true},
};

TEST(VmdCodec, EveryCodingRoundTripsAtEveryDepth) {
  for (const CodingCase &cc : kCodings) {
    for (uint32_t bpp : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(cc.name) + " bpp " + std::to_string(bpp));
      const VmdPicture first = TestPicture(61, 23, bpp, 1);
      VmdPicture second = TestPicture(61, 23, bpp, 2);
      // Part of the second picture stays as the first had it: skip runs.
      for (uint32_t y = 0; y < 10; ++y) memcpy(second.Row(y), first.Row(y), 20 * bpp);
      const VmdEncoding enc{cc.method, cc.packed, cc.marker};
      const rkVmdRect part{5, 3, 50, 17};
      Canvas c(61, 23, bpp, 0xAA);
      DecodePart(
          VmdPartData(enc, VmdEncodeMethod(cc.method, first, nullptr, 0, 0, 61, 23), nullptr), c,
          rkVmdRect{0, 0, 61, 23});
      EXPECT_EQ(c.pixels, first.pixels);
      DecodePart(VmdPartData(enc, VmdEncodeMethod(cc.method, second, &first, 5, 3, 50, 17),
                             nullptr),
                 c, part);
      for (uint32_t y = 0; y < 23; ++y) {
        const bool inside = y >= 3 && y < 20;
        for (uint32_t x = 0; x < 61 * bpp; ++x) {
          const bool col = x >= 5 * bpp && x < 55 * bpp;
          const uint8_t want = inside && col ? second.Row(y)[x] : first.Row(y)[x];
          ASSERT_EQ(c.rows[y][x], want) << "row " << y << " byte " << x;
        }
      }
    }
  }
}

TEST(VmdCodec, WordRunBlocksFromTheFormat) {
  // 0x83, 0xFF, 0x02, 0x34, 0x12: the word 0x1234 twice.
  Canvas c(4, 1, 1, 0xEE);
  const uint8_t coded[] = {0x83, 0xFF, 0x02, 0x34, 0x12};
  rkVmdDecodeRuns(coded, sizeof coded, c.Rows(), rkVmdRect{0, 0, 4, 1}, true);
  EXPECT_EQ(c.pixels, (std::vector<uint8_t>{0x34, 0x12, 0x34, 0x12}));
  // 0x83, 0x10 and three more: four plain bytes.
  Canvas d(4, 1, 1, 0xEE);
  const uint8_t plain[] = {0x83, 0x10, 0x11, 0x12, 0x13};
  rkVmdDecodeRuns(plain, sizeof plain, d.Rows(), rkVmdRect{0, 0, 4, 1}, true);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
  // Odd block: one byte, then a literal unit.
  Canvas e(3, 1, 1, 0xEE);
  const uint8_t odd[] = {0x82, 0xFF, 0x07, 0x81, 0x08, 0x09};
  rkVmdDecodeRuns(odd, sizeof odd, e.Rows(), rkVmdRect{0, 0, 3, 1}, true);
  EXPECT_EQ(e.pixels, (std::vector<uint8_t>{0x07, 0x08, 0x09}));
  // Method 1 reads the same block as a plain copy of 0xFF and three bytes.
  Canvas f(4, 1, 1, 0xEE);
  rkVmdDecodeRuns(coded, sizeof coded, f.Rows(), rkVmdRect{0, 0, 4, 1}, false);
  EXPECT_EQ(f.pixels, (std::vector<uint8_t>{0xFF, 0x02, 0x34, 0x12}));
}

TEST(VmdCodec, LzssMarkerEscapeCopiesSpaces) {
  // Size 20, marker, flag 0x00, then lo 0x00, hi 0x0F, length byte 0x02: 20 bytes from ring 0.
  const uint8_t stream[] = {20, 0, 0, 0, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00, 0x0F, 0x02};
  std::vector<uint8_t> out(64, 0xEE);
  EXPECT_EQ(rkVmdUnpack(stream, sizeof stream, out.data(), out.size()), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], 0x20) << i;
  EXPECT_EQ(out[20], 0xEE);
}

TEST(VmdCodec, LzssDamageStaysInsideTheBuffers) {
  struct Case {
    const char *name;
    std::vector<uint8_t> stream;
    size_t capacity;
    size_t produced;
    std::vector<uint8_t> head;  // first bytes expected
  };
  const Case cases[] = {
      // Without the marker a length code of 15 is 18 bytes; the size says 5 and the buffer is
      // 64: the last match is cut at the size.
      {"last_match_cut_at_size", {5, 0, 0, 0, 0x00, 0x00, 0x0F}, 64, 5, {0x20, 0x20}},
      // The size claims 1000 but the buffer holds 10: the output stops at the buffer.
      {"size_larger_than_buffer", {0xE8, 0x03, 0, 0, 0x00, 0x00, 0x0F}, 10, 10, {0x20}},
      // The stream ends in the middle of a match: what was produced stays.
      {"truncated_match", {9, 0, 0, 0, 0x01, 0x41, 0x00}, 64, 1, {0x41}},
      {"truncated_size", {9, 0, 0}, 64, 0, {}},
      // Ring positions from the start position on read as 0 until written (no marker: 4078).
      {"unwritten_ring_reads_zero", {3, 0, 0, 0, 0x00, 0xF0, 0xF0}, 64, 3, {0, 0, 0}},
      // Literals only, eight at a time and then one by one.
      {"literals",
       {10, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9, 10},
       64,
       10,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // An overlapping copy repeats what it has just written.
      {"overlap_repeats", {7, 0, 0, 0, 0x01, 0x41, 0xEE, 0xF3}, 64, 7,
       {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.capacity + 16, 0xCC);
    EXPECT_EQ(rkVmdUnpack(c.stream.data(), c.stream.size(), out.data(), c.capacity), c.produced);
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(out[i], c.head[i]) << i;
    for (size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << "overrun at " << i;
  }
}

TEST(VmdCodec, RunsStopAtRowEndAndInputEnd) {
  struct Case {
    const char *name;
    bool words;
    std::vector<uint8_t> data;
    std::vector<uint8_t> want;  // a 3x2 one-byte picture, first filled with 0xEE
  };
  const Case cases[] = {
      // A copy of 8 bytes in a 3-byte row writes 3; the next row starts with the next byte.
      {"copy_cut_at_row_end", false, {0x87, 1, 2, 3, 4, 5, 6, 7, 8, 0x82, 9, 9, 9},
       {1, 2, 3, 9, 9, 9}},
      // A skip past the row's end ends the row only.
      {"skip_cut_at_row_end", false, {0x10, 0x80, 7, 0x01}, {0xEE, 0xEE, 0xEE, 7, 0xEE, 0xEE}},
      {"input_ends_in_copy", false, {0x82, 1}, {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      // A word run longer than its block is cut at the block and the row.
      {"word_run_past_block", true, {0x81, 0xFF, 0x7F, 5, 6, 0x80, 7, 0x82, 1, 2, 3},
       {5, 6, 7, 1, 2, 3}},
      // Unit counts of 0 end their block instead of looping.
      {"zero_word_run", true, {0x83, 0xFF, 0x00, 0x82, 1, 2, 3}, {0xEE, 0xEE, 0xEE, 1, 2, 3}},
      {"zero_word_literal", true, {0x83, 0xFF, 0x80, 0x82, 1, 2, 3}, {0xEE, 0xEE, 0xEE, 1, 2, 3}},
      {"input_ends_in_word_block", true, {0x85, 0xFF, 0x03}, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(3, 2, 1, 0xEE);
    rkVmdDecodeRuns(c.data.data(), c.data.size(), canvas.Rows(), rkVmdRect{0, 0, 3, 2}, c.words);
    EXPECT_EQ(canvas.pixels, c.want);
  }
}

TEST(VmdCodec, RawRowsAtThePartPosition) {
  // 24-bit: each row lands x * 3 bytes into its row; a short input fills what it has.
  Canvas c(4, 2, 3, 0);
  const uint8_t raw[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  rkVmdDecodeRaw(raw, sizeof raw, c.Rows(), rkVmdRect{2, 0, 2, 2});
  EXPECT_EQ(std::vector<uint8_t>(c.rows[0], c.rows[0] + 12),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(std::vector<uint8_t>(c.rows[1], c.rows[1] + 12),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 7, 8, 9, 0, 0, 0}));
  EXPECT_FALSE(rkVmdDecodeMethod(4, raw, sizeof raw, c.Rows(), rkVmdRect{0, 0, 1, 1}));
  EXPECT_FALSE(rkVmdDecodeMethod(0, raw, sizeof raw, c.Rows(), rkVmdRect{0, 0, 1, 1}));
}

}  // namespace
