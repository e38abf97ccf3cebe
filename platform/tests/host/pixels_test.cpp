// Row conversion of the 16-bit formats to 0x00RRGGBB words: every 16-bit value, against the
// per-pixel widening (top bits repeated), from even and odd byte addresses and at row lengths
// that leave every possible remainder after the wide steps.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
