// Row conversion of the 16-bit formats to 0x00RRGGBB words: every 16-bit value, against the
// per-pixel widening (top bits repeated), from even and odd byte addresses and at row lengths
// that leave every possible remainder after the wide steps; whole frames converted in bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "host/pixels.h"

namespace {

uint32_t Widen(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

TEST(PixelRows, SixteenBitFormatsWidenEveryValueExactly) {
  struct Case {
    vhost::PixelFormat format;
    int greenBits;
  };
  for (const Case c : {Case{vhost::PixelFormat::Rgb565, 6}, Case{vhost::PixelFormat::Rgb555, 5}}) {
    const int redShift = 5 + c.greenBits;
    std::vector<uint32_t> expected(65536);
    for (uint32_t p = 0; p < 65536; ++p)
      expected[p] = Widen((p >> redShift) & 31, 5) << 16 |
                    Widen((p >> 5) & ((1u << c.greenBits) - 1), c.greenBits) << 8 |
                    Widen(p & 31, 5);
    vhost::RowToXrgbFunc convert = vhost::RowToXrgb(c.format);
    for (int offset : {0, 1}) {
      std::vector<uint8_t> bytes(2 * 65536 + 2);
      for (uint32_t p = 0; p < 65536; ++p) {
        bytes[offset + 2 * p] = uint8_t(p);
        bytes[offset + 2 * p + 1] = uint8_t(p >> 8);
      }
      // The whole table in one row, then short rows (with a guard word after each).
      std::vector<uint32_t> out(65536 + 1, 0xDEADBEEF);
      convert(bytes.data() + offset, 65536, nullptr, out.data());
      int wrong = 0;
      for (uint32_t p = 0; p < 65536; ++p)
        if (out[p] != expected[p] && wrong++ < 5)
          ADD_FAILURE() << "value " << std::hex << p << ": " << out[p] << " instead of " << expected[p];
      EXPECT_EQ(out[65536], 0xDEADBEEFu);
      for (int count = 1; count <= 33; ++count) {
        const uint32_t first = uint32_t(count * 977) % (65536 - 33);
        std::fill(out.begin(), out.end(), 0xDEADBEEF);
        convert(bytes.data() + offset + 2 * first, count, nullptr, out.data());
        for (int i = 0; i < count; ++i) EXPECT_EQ(out[i], expected[first + i]) << count << " " << i;
        EXPECT_EQ(out[count], 0xDEADBEEFu) << count;
      }
      EXPECT_FALSE(HasFailure()) << "greenBits " << c.greenBits << " offset " << offset;
    }
  }
}

// A frame converted through bands (run here in reverse order, as other threads may) gives the
// words of the frame converted row by row: rows of a pitch wider than the frame, a last band
// of fewer rows, and a frame too short to split, which converts on the caller's thread alone.
// The bands in force before a scope are back after it.
TEST(PixelRows, FramesConvertedInBandsMatchRowByRow) {
  int reverseCalls = 0, forwardCalls = 0;
  const vhost::FrameBands reverse = [&](int count, const std::function<void(int)> &run) {
    ++reverseCalls;
    for (int band = count - 1; band >= 0; --band) run(band);
  };
  const vhost::FrameBands forward = [&](int count, const std::function<void(int)> &run) {
    ++forwardCalls;
    for (int band = 0; band < count; ++band) run(band);
  };
  struct Case {
    int width, height, pitch;
    bool split;
  };
  for (const Case c : {Case{37, 101, 80, true}, Case{64, 96, 128, true}, Case{20, 63, 40, false}}) {
    std::vector<uint8_t> bytes(size_t(c.pitch) * c.height);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + (i >> 7));
    const vhost::Frame frame = {bytes.data(), vhost::PixelFormat::Rgb565, c.pitch, c.width, c.height, nullptr};
    std::vector<uint32_t> rows(size_t(c.width) * c.height);
    vhost::RowToXrgbFunc convert = vhost::RowToXrgb(frame.format);
    for (int y = 0; y < c.height; ++y) convert(bytes.data() + y * c.pitch, c.width, nullptr, rows.data() + y * c.width);
    reverseCalls = forwardCalls = 0;
    vhost::ScopedFrameBands outer(&forward);
    for (int pass = 0; pass < 2; ++pass) {
      // The reverse bands in the first pass, the outer ones again in the second.
      std::vector<uint32_t> banded(rows.size() + 1, 0xDEADBEEF);
      {
        vhost::ScopedFrameBands inner(pass == 0 ? &reverse : &forward);
        vhost::FrameToXrgb(frame, banded.data());
      }
      if (pass == 1) vhost::FrameToXrgb(frame, banded.data());
      EXPECT_EQ(banded.back(), 0xDEADBEEFu);
      banded.pop_back();
      EXPECT_EQ(banded, rows) << c.height << " rows, pass " << pass;
    }
    EXPECT_EQ(reverseCalls, c.split ? 1 : 0) << c.height << " rows";
    EXPECT_EQ(forwardCalls, c.split ? 2 : 0) << c.height << " rows";
  }
  // No bands in force any more: converted here.
  reverseCalls = forwardCalls = 0;
  std::vector<uint8_t> bytes(2 * 64 * 64, 0x5A);
  std::vector<uint32_t> out(64 * 64);
  vhost::FrameToXrgb({bytes.data(), vhost::PixelFormat::Rgb565, 128, 64, 64, nullptr}, out.data());
  EXPECT_EQ(out[64 * 63], 0x5A49D6u);
  EXPECT_EQ(reverseCalls + forwardCalls, 0);
}

}  // namespace
