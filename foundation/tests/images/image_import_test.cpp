// The image loader over files made by the fixture writer: every layout it reads, decoded pixel
// for pixel, and damaged files that must be refused without a partial read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image_test_support.h"
#include "image_writer.h"
#include "rkBitmap.h"
#include "rkFile.h"
#include "rkImportExport.h"
#include "rkList.h"
#include "rkString.h"

using fixtures::BmpOptions;
using fixtures::Bytes;
using fixtures::Picture;
using fixtures::TgaOptions;

namespace {

// Runs of one value followed by changing values, so run-length writers use both kinds of code.
Picture Mixed(int32_t w, int32_t h, uint32_t mask, uint32_t seed) {
  // Each row opens with four equal pixels, seed + y, and from column 4 on the value climbs by 7
  // per column before the mask cuts it. Mixed(11, 3, 15, 3) starts its first row 3, 3, 3, 3, then
  // 31 & 15 = 15, then 38 & 15 = 6.
  Picture p;
  p.width = w;
  p.height = h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      p.pixels.push_back((x < 4 ? seed + uint32_t(y) : seed + uint32_t(x * 7 + y * 3)) & mask);
  return p;
}

// The factor is odd, so the entries stay distinct in 24 bits and a table read one entry off shows
// up as wrong colours. Entry 0 is 0x102030 and entry 1 is 0x1B2D37.
std::vector<uint32_t> Colours(uint32_t count) {
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < count; ++i) colours.push_back((i * 0x0B0D07u + 0x102030u) & 0xFFFFFF);
  return colours;
}

// What rkPalette keeps of a colour table entry: 0 and 255 reserved, blue at least 8.
uint32_t KeptColour(uint32_t index, uint32_t colour) {
  // The index is tested before the colour, so the reserved entries ignore what the file says.
  // Entry 30 of Colours is 0x5BA702; its blue of 2 is raised and the palette is expected to give
  // 0x5BA708.
  if (index == 0) return 0;
  if (index == 255) return 0xFFFFFF;
  return (colour & 0xFFFF00) | ((colour & 0xFF) < 8 ? 8 : (colour & 0xFF));
}

// The bitmap is set only when the result is RK_OK; a test must check the result before it follows
// the pointer.
struct Loaded {
  int32_t result = 0;
  std::unique_ptr<rkBitmap> bitmap;
};

// Every test gets its own directory and its own loader, so names added to the loader's list in one
// test are not seen by the next.
class ImageImport : public ::testing::Test {
 protected:
  Loaded Load(const std::string &name, const Bytes &bytes) {
    Loaded loaded;
    // The pointer starts on a recognisable address that is neither NULL nor a bitmap. This tells a
    // loader that cleared it from one that never touched it.
    rkBitmap *out = reinterpret_cast<rkBitmap *>(&m_Sentinel);
    loaded.result = m_Loader.LoadImage(m_Dir.Write(name, bytes).c_str(), &out, 1);
    if (loaded.result == RK_OK) {
      // Ownership passes to the test on success alone. The sentinel address must never get into
      // the unique_ptr, which would delete it.
      loaded.bitmap.reset(out);
    } else if (loaded.result == RK_BADFORMAT) {
      // A non-fatal check, because the fatal ASSERT macros need a function returning void.
      EXPECT_EQ(out, nullptr) << name << ": a refused image leaves out NULL";
    }
    return loaded;
  }

  ScratchDirectory m_Dir;
  rkImportExport m_Loader{"IMAGELOADER"};
  // Only its address is used, as a value of a bitmap pointer that must not be followed.
  int m_Sentinel = 0;
};

// One file to write and the bitmap it must become. The tga flag picks which of the two option sets
// is used; the other stays at its defaults. The bitmap's class can differ from the file's depth: 1
// and 4-bit files become 8-bit bitmaps, and 16-bit files become 15 or 16 depending on their masks.
struct LayoutCase {
  const char *name;       // says which layout fails to decode
  Picture picture;
  bool tga;
  BmpOptions bmp;
  TgaOptions tgaOptions;
  int32_t bitmapBits;     // class of the bitmap made
};

// Builds options with a full colour table where the depth needs one: 2 entries for 1 bit, 16 for 4
// bits, 256 for 8 bits. Deeper files get none.
BmpOptions Bmp(uint16_t bits, bool topDown, uint32_t compression = fixtures::BMP_RGB) {
  BmpOptions o;
  o.bits = bits;
  o.topDown = topDown;
  o.compression = compression;
  if (bits <= 8) o.colours = Colours(bits == 8 ? 256 : 1u << bits);
  return o;
}

// The masks go in the order red, green, blue. A green mask of 0x07E0 has six bits and leads to a
// 16-bit bitmap, while 0x03E0 has five and leads to a 15-bit one.
BmpOptions Masks(uint32_t r, uint32_t g, uint32_t b) {
  BmpOptions o = Bmp(16, false, fixtures::BMP_BITFIELDS);
  o.masks[0] = r;
  o.masks[1] = g;
  o.masks[2] = b;
  return o;
}

// An 8-bit file gets 40 colours, so the pictures written with these options keep their pixel
// values inside the table; the masks of 31 used below do that.
TgaOptions Tga(uint8_t depth, bool rle, bool topDown = false, bool mirrored = false) {
  TgaOptions o;
  o.depth = depth;
  o.rle = rle;
  o.topDown = topDown;
  o.mirrored = mirrored;
  if (depth == 8) o.colours = Colours(40);
  return o;
}

// To cover a new layout, add a line here: the name becomes the file name and the trace text, and
// the last number is the class of bitmap expected.
std::vector<LayoutCase> LayoutCases() {
  std::vector<LayoutCase> cases;
  auto bmp = [&](const char *name, Picture p, BmpOptions o, int32_t bits) {
    cases.push_back({name, std::move(p), false, o, TgaOptions(), bits});
  };
  auto tga = [&](const char *name, Picture p, TgaOptions o, int32_t bits) {
    cases.push_back({name, std::move(p), true, BmpOptions(), o, bits});
  };
  // Ten pixels of 1 bit fill one byte and two bits of the next, and the row is then padded to 4
  // bytes. The decoder has to stop inside a byte and still find the next row.
  bmp("bmp01_bottom_up_odd_width", fixtures::Gradient(10, 3, 0, 1, 1, 1), Bmp(1, false), 8);
  bmp("bmp01_top_down", fixtures::Gradient(13, 2, 1, 3, 1, 1), Bmp(1, true), 8);
  // Seven 4-bit pixels end in the middle of the fourth byte, so the last low nibble belongs to no
  // pixel.
  bmp("bmp04_bottom_up", fixtures::Gradient(7, 3, 2, 5, 3, 15), Bmp(4, false), 8);
  bmp("bmp04_top_down", fixtures::Gradient(6, 2, 2, 5, 3, 15), Bmp(4, true), 8);
  bmp("bmp08_bottom_up", fixtures::Gradient(5, 3, 9, 17, 61, 255), Bmp(8, false), 8);
  bmp("bmp08_top_down", fixtures::Gradient(5, 3, 9, 17, 61, 255), Bmp(8, true), 8);
  // The first four pixels of a row are equal and the later ones differ, so both runs and absolute
  // runs have to be decoded within a single row.
  bmp("bmp04_rle4", Mixed(11, 3, 15, 3), Bmp(4, false, fixtures::BMP_RLE4), 8);
  bmp("bmp04_rle4_top_down", Mixed(12, 2, 15, 1), Bmp(4, true, fixtures::BMP_RLE4), 8);
  bmp("bmp08_rle8", Mixed(11, 3, 255, 40), Bmp(8, false, fixtures::BMP_RLE8), 8);
  bmp("bmp08_rle8_top_down", Mixed(9, 4, 255, 200), Bmp(8, true, fixtures::BMP_RLE8), 8);
  // No masks are given, and the 16-bit file is expected as a 15-bit bitmap. The step 0x0421 adds
  // one to each of the three 5-bit channels, so channels that get swapped or shifted do not go
  // unseen.
  bmp("bmp16_plain_is_555", fixtures::Gradient(5, 3, 0x1234, 0x0421, 0x1111, 0xFFFF), Bmp(16, false), 15);
  bmp("bmp16_masks_555", fixtures::Gradient(6, 2, 0x7C1F, 0x0421, 0x0100, 0x7FFF),
      Masks(0x7C00, 0x03E0, 0x001F), 15);
  bmp("bmp16_masks_565", fixtures::Gradient(6, 2, 0xF81F, 0x0841, 0x0100, 0xFFFF),
      Masks(0xF800, 0x07E0, 0x001F), 16);
  // Odd widths: rows padded to 4 bytes, the size field unpadded.
  bmp("bmp16_masks_565_odd_width", fixtures::Gradient(5, 3, 0xF81F, 0x0841, 0x0100, 0xFFFF),
      Masks(0xF800, 0x07E0, 0x001F), 16);
  bmp("bmp16_masks_555_odd_width", fixtures::Gradient(7, 2, 0x7C1F, 0x0421, 0x0100, 0x7FFF),
      Masks(0x7C00, 0x03E0, 0x001F), 15);
  // Five pixels take 15 bytes, which leaves a single byte of padding per row. Without skipping it,
  // every row after the first would slip by one byte.
  bmp("bmp24_bottom_up_padded", fixtures::Gradient(5, 3, 0x102030, 0x010203, 0x112233, 0xFFFFFF),
      Bmp(24, false), 24);
  bmp("bmp24_top_down", fixtures::Gradient(3, 2, 0xA0B0C0, 0x030201, 0x101010, 0xFFFFFF),
      Bmp(24, true), 24);
  // The values use the top byte too, starting from 0x80102030, so these pictures are not just
  // 24-bit colours in wider pixels.
  bmp("bmp32_bottom_up", fixtures::Gradient(5, 3, 0x80102030, 0x01010101, 0x10203040, 0xFFFFFFFF),
      Bmp(32, false), 32);
  bmp("bmp32_top_down", fixtures::Gradient(2, 4, 0x00FF0000, 0x00000101, 0x00010000, 0xFFFFFFFF),
      Bmp(32, true), 32);

  tga("tga08_raw", fixtures::Gradient(5, 3, 1, 3, 7, 31), Tga(8, false), 8);
  tga("tga08_packets", Mixed(9, 3, 31, 2), Tga(8, true), 8);
  tga("tga15_raw", fixtures::Gradient(5, 3, 0x0421, 0x0421, 0x1000, 0x7FFF), Tga(15, false), 15);
  // A 16-bit TGA becomes a 15-bit bitmap, yet the picture's first value is 0x8001: the bit above
  // the three channels must come through unchanged.
  tga("tga16_raw_top_bit_kept", fixtures::Gradient(4, 3, 0x8001, 0x0421, 0x3000, 0xFFFF),
      Tga(16, false), 15);
  tga("tga16_packets", Mixed(7, 2, 0xFFFF, 0x8000), Tga(16, true), 15);
  tga("tga24_raw_bottom_up", fixtures::Gradient(5, 3, 0x010203, 0x030201, 0x102030, 0xFFFFFF),
      Tga(24, false), 24);
  // A packet holds at most 128 pixels. In a row of 150, the 146 changing pixels after the first
  // four do not fit in one raw packet, so the decoder must go on with another in the same row.
  tga("tga24_packets_top_down", Mixed(150, 2, 0xFFFFFF, 0x0A0B0C), Tga(24, true, true), 24);
  // The comparison is with the picture as given, not with its mirror image, so the loader has to
  // undo the right-to-left order of the file.
  tga("tga24_mirrored", fixtures::Gradient(5, 2, 0x010203, 0x030201, 0x102030, 0xFFFFFF),
      Tga(24, false, false, true), 24);
  tga("tga32_raw_top_down", fixtures::Gradient(3, 3, 0xFF000000, 0x01020304, 0x10000000, 0xFFFFFFFF),
      Tga(32, false, true), 32);
  tga("tga32_packets_mirrored", Mixed(6, 3, 0xFFFFFFFF, 0x7F000001), Tga(32, true, true, true), 32);
  // The five identification bytes stand between the 18-byte header and the pixels. A reader that
  // did not skip them would take them for colour values.
  TgaOptions withId = Tga(24, false, true);
  withId.id = "ABCDE";
  tga("tga24_identification_field", fixtures::Gradient(2, 2, 0x123456, 0x010101, 0x202020, 0xFFFFFF),
      withId, 24);
  // The table's first colour belongs to index 10, and the pixels run from 10 to 17. A loader that
  // placed the table at index 0 would fail the palette check of the test below.
  TgaOptions mapFrom10 = Tga(8, false);
  mapFrom10.mapFirst = 10;
  tga("tga08_map_from_index_10", fixtures::Gradient(4, 2, 10, 1, 4, 63), mapFrom10, 8);
  return cases;
}

// Writes each case, loads it and compares pixels, row order, initial fields and palette. The
// result check is fatal because the lines after it use the bitmap.
TEST_F(ImageImport, EveryLayoutDecodesPixelForPixel) {
  for (const LayoutCase &c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    Bytes file = c.tga ? fixtures::WriteTga(c.picture, c.tgaOptions)
                       : fixtures::WriteBmp(c.picture, c.bmp);
    Loaded loaded = Load(std::string(c.name) + (c.tga ? ".tga" : ".bmp"), file);
    ASSERT_EQ(loaded.result, RK_OK);
    rkBitmap *b = loaded.bitmap.get();
    EXPECT_EQ(b->bitsPerPixel, c.bitmapBits);
    EXPECT_TRUE(SamePixels(b, c.picture));
    bool topDown = c.tga ? c.tgaOptions.topDown : c.bmp.topDown;
    // The row order of the file is kept as a flag on the bitmap: 1 for a bottom-up file, 0 for a
    // top-down one.
    EXPECT_EQ(b->invertY, topDown ? 0 : 1);
    EXPECT_EQ(b->m_Name, nullptr);
    EXPECT_EQ(b->m_RefCount, 0u);
    EXPECT_EQ(b->trans32, 0u);
    // Only the 8-bit class has a palette, so the cast is valid under this condition alone.
    if (c.bitmapBits == 8) {
      rkPalette *palette = static_cast<rkBitmap08 *>(b)->palette;
      const std::vector<uint32_t> &colours = c.tga ? c.tgaOptions.colours : c.bmp.colours;
      uint32_t first = c.tga ? c.tgaOptions.mapFirst : 0;
      // Reserved entries go by the palette index, not by the place in the file's table, hence
      // first + i in both arguments. With a map starting at 10, colours[0] is expected at entry 10
      // and is not forced to black. The bound keeps the lookup within 256 entries.
      for (uint32_t i = 0; i < colours.size() && first + i < 256; ++i)
        EXPECT_EQ(palette->GetRGB(first + i), KeptColour(first + i, colours[i])) << "entry " << first + i;
    }
  }
}

TEST_F(ImageImport, BottomUpRowsStayInFileOrderInMemory) {
  Picture p = fixtures::Gradient(3, 2, 0x102030, 0x010101, 0x400000, 0xFFFFFF);
  Bytes file = fixtures::WriteBmp(p, Bmp(24, false));
  // 54 is the 14-byte file header plus the 40-byte information header; a 24-bit file has no colour
  // table.
  ASSERT_EQ(file.size(), 54u + 2 * 12);  // rows of 9 bytes and 3 of padding
  Loaded up = Load("up.bmp", file);
  ASSERT_EQ(up.result, RK_OK);
  EXPECT_EQ(up.bitmap->invertY, 1);
  // Pixel access counts rows from the top of the picture, although this row lies last in memory.
  EXPECT_EQ(up.bitmap->GetPixel24(0, 0), p.At(0, 0));
  // The memory's first row is the file's first row: the bottom of the picture.
  EXPECT_EQ(up.bitmap->data[0], 0x30);  // blue of (0, 1), 0x502030
  EXPECT_EQ(up.bitmap->data[2], 0x50);  // its red

  // The same picture written top-down: memory again follows the file, but now that puts the
  // picture's top row first.
  Loaded down = Load("down.bmp", fixtures::WriteBmp(p, Bmp(24, true)));
  ASSERT_EQ(down.result, RK_OK);
  EXPECT_EQ(down.bitmap->invertY, 0);
  EXPECT_TRUE(SamePixels(down.bitmap.get(), p));
  EXPECT_EQ(down.bitmap->data[2], 0x10);  // red of (0, 0): the top row comes first
}

// Gives the table values that the palette does not keep as they are, and reads back what it holds
// instead.
TEST_F(ImageImport, ColourTablesKeepTheReservedEntries) {
  BmpOptions o = Bmp(8, false);
  o.colours[0] = 0xFFFFFF;    // index 0 stays black
  o.colours[7] = 0x405003;    // blue 3 becomes 8
  o.colours[255] = 0x000000;  // index 255 stays white
  Loaded loaded = Load("table.bmp", fixtures::WriteBmp(fixtures::Gradient(2, 2, 0, 1, 2, 255), o));
  ASSERT_EQ(loaded.result, RK_OK);
  rkPalette *palette = static_cast<rkBitmap08 *>(loaded.bitmap.get())->palette;
  EXPECT_EQ(palette->GetRGB(0), 0x000000u);
  EXPECT_EQ(palette->GetRGB(7), 0x405008u);
  EXPECT_EQ(palette->GetRGB(255), 0xFFFFFFu);

  // A 1-bit picture: entry 1 takes the second colour, entry 0 stays black; the colours-used
  // field, when given, bounds the table.
  BmpOptions mono = Bmp(1, false);
  // Entry 0 is given a colour on purpose, to show that black wins over it in a two-entry table as
  // well.
  mono.colours = {0x112233, 0x445566};
  Loaded one = Load("mono.bmp", fixtures::WriteBmp(fixtures::Gradient(10, 1, 0, 1, 0, 1), mono));
  ASSERT_EQ(one.result, RK_OK);
  palette = static_cast<rkBitmap08 *>(one.bitmap.get())->palette;
  EXPECT_EQ(palette->GetRGB(0), 0u);
  EXPECT_EQ(palette->GetRGB(1), 0x445566u);
  // Index 2 is the first one past the two colours. It is compared with a freshly made palette, so
  // the test does not depend on what the default colours are.
  EXPECT_EQ(palette->GetRGB(2), rkPalette().GetRGB(2)) << "entries past the table keep their defaults";

  // An 8-bit file with three colours only. Reading a full 256 entries would take pixel bytes for
  // colours. The last pixel has the value 3, just past the table, and the file is still accepted.
  BmpOptions few = Bmp(8, false);
  few.colours = Colours(3);
  few.coloursUsed = 3;
  Loaded three = Load("few.bmp", fixtures::WriteBmp(fixtures::Gradient(4, 1, 0, 1, 0, 3), few));
  ASSERT_EQ(three.result, RK_OK);
  rkPalette fresh;
  palette = static_cast<rkBitmap08 *>(three.bitmap.get())->palette;
  EXPECT_EQ(palette->GetRGB(2), KeptColour(2, few.colours[2]));
  EXPECT_EQ(palette->GetRGB(3), fresh.GetRGB(3)) << "entries past the table keep their defaults";
}

// Image editors write the 108 and 124-byte information headers: the colour table follows them,
// the masks of a 16-bit file stand inside them.
TEST_F(ImageImport, LargerInformationHeadersKeepTheirColours) {
  // A reader that expected the colours right after a 40-byte header would take the remaining 68 or
  // 84 header bytes for the first 17 or 21 entries.
  for (uint32_t infoSize : {108u, 124u}) {
    SCOPED_TRACE(infoSize);
    for (uint16_t bits : {1, 4, 8}) {
      BmpOptions o = Bmp(bits, false);
      o.infoSize = infoSize;
      o.colours = Colours(1u << bits);
      const Picture p = fixtures::Gradient(5, 3, 0, 1, 1, (1 << bits) - 1);
      Loaded loaded = Load("large.bmp", fixtures::WriteBmp(p, o));
      ASSERT_EQ(loaded.result, RK_OK) << bits;
      EXPECT_TRUE(SamePixels(loaded.bitmap.get(), p)) << bits;
      rkPalette *palette = static_cast<rkBitmap08 *>(loaded.bitmap.get())->palette;
      // Entries 0 and 255 are left out, since the palette reserves them and the file's colours do
      // not show there.
      for (uint32_t i = 1; i < o.colours.size() && i < 255; ++i)
        EXPECT_EQ(palette->GetRGB(i), KeptColour(i, o.colours[i])) << bits << " bits, entry " << i;
    }
    BmpOptions masks = Masks(0xF800, 0x07E0, 0x001F);
    masks.infoSize = infoSize;
    // These values are wider than 16 bits, so the picture serves to fill the file and only the
    // class of the bitmap is checked, not its pixels.
    const Picture p = fixtures::Gradient(3, 2, 0x102030, 0x040404, 0x200000, 0xFFFFFF);
    Loaded sixteen = Load("masks.bmp", fixtures::WriteBmp(p, masks));
    ASSERT_EQ(sixteen.result, RK_OK);
    EXPECT_EQ(sixteen.bitmap->bitsPerPixel, 16) << "the 5-6-5 masks read from inside the header";
  }
}

// Hand-made code streams replace the writer's own encoding, so that each code and each cut at a
// row end can be checked alone. Pixels that no code reaches are expected to be 0.
TEST_F(ImageImport, RunLengthCodes) {
  struct Case {
    const char *name;
    bool four;
    fixtures::RleStream stream;
    Picture expected;  // 4 x 3, in file row order with a top-down header
  };
  using S = fixtures::RleStream;
  // What is cut at a row end never spills into the next row: Run(9, 7) in a row of four draws four
  // sevens and drops five. A 4-bit run alternates the nibbles of its byte, high one first, so
  // Run(3, 0xA5) gives 10, 5, 10. An absolute run of three 8-bit pixels is followed by one padding
  // byte, which must be skipped for the code after it to be understood.
  std::vector<Case> cases = {
      {"three_pixels_then_end", false, S().Run(3, 5).EndOfRow().EndOfPicture(),
       Picture(4, 3, {5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"run_past_row_end_is_cut", false, S().Run(9, 7).EndOfRow().Run(2, 1).EndOfPicture(),
       Picture(4, 3, {7, 7, 7, 7, 1, 1, 0, 0, 0, 0, 0, 0})},
      {"delta_moves_right_and_down", false, S().Delta(1, 1).Run(2, 9).EndOfPicture(),
       Picture(4, 3, {0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0})},
      {"delta_past_the_bottom_writes_nothing", false,
       S().Run(1, 4).Delta(0, 200).Run(255, 6).EndOfRow().Run(255, 6).EndOfPicture(),
       Picture(4, 3, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"absolute_run_with_padding", false,
       S().Absolute({1, 2, 3}, false).Run(1, 8).EndOfRow().Absolute({4, 5, 6, 7}, false).EndOfPicture(),
       Picture(4, 3, {1, 2, 3, 8, 4, 5, 6, 7, 0, 0, 0, 0})},
      {"absolute_run_past_row_end_is_cut", false,
       S().Absolute({1, 2, 3, 4, 5, 6}, false).EndOfRow().Delta(3, 0).Absolute({7, 8, 9}, false)
           .EndOfPicture(),
       Picture(4, 3, {1, 2, 3, 4, 0, 0, 0, 7, 0, 0, 0, 0})},
      {"rle4_nibbles_alternate", true, S().Run(3, 0xA5).EndOfRow().Run(4, 0x12).EndOfPicture(),
       Picture(4, 3, {10, 5, 10, 0, 1, 2, 1, 2, 0, 0, 0, 0})},
      {"rle4_absolute_odd_count", true,
       S().Absolute({3, 4, 5}, true).EndOfRow().Absolute({6, 7, 8, 9, 10}, true).EndOfPicture(),
       Picture(4, 3, {3, 4, 5, 0, 6, 7, 8, 9, 0, 0, 0, 0})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The top-down header makes the first row of the stream the first row of the expected picture,
    // so both can be read in the same order.
    BmpOptions o = Bmp(c.four ? 4 : 8, true, c.four ? fixtures::BMP_RLE4 : fixtures::BMP_RLE8);
    o.rle = c.stream.bytes();
    Loaded loaded = Load(std::string(c.name) + ".bmp", fixtures::WriteBmp(c.expected, o));
    ASSERT_EQ(loaded.result, RK_OK);
    EXPECT_TRUE(SamePixels(loaded.bitmap.get(), c.expected));
  }
}

// Streams of many kilobytes: the decoder reads them a part at a time, and the packets must stay
// in step across every part (the padding after an absolute run counted from the data's start).
TEST_F(ImageImport, LongRunLengthStreamsKeepTheirPacketsInStep) {
  using S = fixtures::RleStream;
  // Row 0 is filled with ones. Row 1 takes 0, 1, 7 from the first absolute run and one more 0 from
  // the start of the second. Row 2 gets two nines and keeps zeros after them.
  const Picture expected(4, 3, {1, 1, 1, 1, 0, 1, 7, 0, 9, 9, 0, 0});  // top-down header
  auto load = [&](const S &stream) {
    BmpOptions o = Bmp(8, true, fixtures::BMP_RLE8);
    o.rle = stream.bytes();
    return Load("long.bmp", fixtures::WriteBmp(expected, o));
  };
  // Shifted by 2-byte runs, so the ends of the parts fall on every byte of the 6-byte absolute
  // runs {0, 1, 7} (padded; their pixel bytes read as codes would end the row or the picture).
  for (int shift = 0; shift < 6; ++shift) {
    SCOPED_TRACE(shift);
    S stream;
    // The extra runs do not alter the picture: whatever they draw in row 0 is also 1, and Run(4,
    // 1) fills the rest and is cut at the row end.
    for (int i = 0; i < shift; ++i) stream.Run(1, 1);
    stream.Run(4, 1).EndOfRow();
    // Each absolute run takes two bytes of code, three pixels and one padding byte, so these alone
    // make 12000 bytes.
    for (int i = 0; i < 2000; ++i) stream.Absolute({0, 1, 7}, false);  // after the first: past the row
    for (int i = 0; i < 3000; ++i) stream.Run(200, 3);  // past the row too
    stream.EndOfRow().Run(2, 9);
    // Below the last row nothing is drawn: rows, runs, moves and absolute runs are only read.
    for (int i = 0; i < 3000; ++i) stream.EndOfRow().Run(5, 4);
    stream.Delta(1, 1).Absolute({0, 1, 0}, false).EndOfRow();
    // The end marker goes on a copy, because the stream without it is loaded again below.
    Loaded ended = load(S(stream).EndOfPicture());
    ASSERT_EQ(ended.result, RK_OK);
    EXPECT_TRUE(SamePixels(ended.bitmap.get(), expected));
    // The same without its end marker: the 0 1 inside the last absolute run ends nothing.
    EXPECT_EQ(load(stream).result, RK_BADFORMAT);
  }
}

TEST_F(ImageImport, CompressionFieldAndImageSizeChooseTheDecoding) {
  // 8 bits, compression set but the image size equals the uncompressed size: plain rows.
  Picture p = fixtures::Gradient(4, 2, 1, 1, 4, 255);
  BmpOptions o = Bmp(8, false, fixtures::BMP_RLE8);
  // Read as run-length codes, these bytes would mean one pixel of 2, three of 4 and so on, with no
  // end marker. The expected pixels can therefore only come from reading plain rows.
  o.rle = Bytes{1, 2, 3, 4, 5, 6, 7, 8};  // two plain rows, bottom row first
  o.imageSize = 8;  // ((4 + 1) & ~1) x 2
  Loaded plain = Load("sized.bmp", fixtures::WriteBmp(p, o));
  ASSERT_EQ(plain.result, RK_OK);
  // The file's first four bytes are the bottom row, so the picture's top row is 5, 6, 7, 8.
  EXPECT_TRUE(SamePixels(plain.bitmap.get(), Picture(4, 2, {5, 6, 7, 8, 1, 2, 3, 4})));

  // 24 bits compressed with a mismatching size, 16-bit unknown masks, compressed 1 bit: refused.
  BmpOptions packed24 = Bmp(24, false, 1);
  packed24.imageSize = 1;
  // Four bits per channel is neither the 5-5-5 nor the 5-6-5 layout.
  BmpOptions odd = Masks(0x0F00, 0x00F0, 0x000F);
  BmpOptions packed1 = Bmp(1, false, 1);
  packed1.imageSize = 3;
  for (const BmpOptions &refused : {packed24, odd, packed1}) {
    Loaded loaded = Load("refused.bmp", fixtures::WriteBmp(fixtures::Gradient(6, 2, 0, 1, 1, 1), refused));
    EXPECT_EQ(loaded.result, RK_BADFORMAT) << refused.bits << " bits";
  }
}

TEST_F(ImageImport, SixteenBitMaskFilesAreCheckedAgainstTheirUnpaddedSize) {
  // The size field of a bit-field file is width x 2 x height; any other value is refused,
  // the padded row size of an odd width included.
  Picture p = fixtures::Gradient(5, 3, 0xF81F, 0x0841, 0x0100, 0xFFFF);
  // The size is 64 bits wide so that -1, which leaves the field to the writer, stays apart from
  // every value the 32-bit field can hold.
  struct Case {
    const char *name;
    int64_t imageSize;
    int32_t result;
  } cases[] = {
      {"written_by_default", -1, RK_OK},
      {"unpadded", 5 * 2 * 3, RK_OK},
      {"padded_rows", 12 * 3, RK_BADFORMAT},
      {"zero", 0, RK_BADFORMAT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BmpOptions o = Masks(0xF800, 0x07E0, 0x001F);
    o.imageSize = c.imageSize;
    Bytes file = fixtures::WriteBmp(p, o);
    // The 54 bytes of headers are followed by three 4-byte masks, with no colour table. The rows
    // take 10 bytes plus 2 of padding in every case; only the size field differs, 30 being
    // accepted and 36 refused.
    EXPECT_EQ(fixtures::BmpDataOffset(o), 66u);
    EXPECT_EQ(file.size(), 66u + 12 * 3);
    Loaded loaded = Load(std::string(c.name) + ".bmp", file);
    ASSERT_EQ(loaded.result, c.result);
    if (c.result == RK_OK) {
      EXPECT_EQ(loaded.bitmap->bitsPerPixel, 16);
      EXPECT_TRUE(SamePixels(loaded.bitmap.get(), p));
    }
  }
}

// The report texts are looked up exactly as the loader writes them, so a change to their wording
// has to be made here too.
TEST_F(ImageImport, NamesExtensionsAndReports) {
  ReportLog log;
  rkBitmap *out = reinterpret_cast<rkBitmap *>(&m_Sentinel);
  std::string missing = m_Dir.Path() + "/absent.bmp";
  EXPECT_EQ(m_Loader.LoadImage(missing.c_str(), &out, 1), RK_FILENOTFOUND);
  EXPECT_EQ(out, reinterpret_cast<rkBitmap *>(&m_Sentinel)) << "out unchanged when not found";
  EXPECT_TRUE(log.Contains("rkImageLaoder::LoadImage -> Fichier " + missing + " non trouver"));

  Bytes bmp = fixtures::WriteBmp(fixtures::Gradient(2, 2, 0, 1, 1, 0xFFFFFF), Bmp(24, false));
  // The content is a valid BMP each time, so the refusal can only come from the name.
  // "picture.bitmap" shows that an extension merely starting like a known one is not enough.
  for (const char *name : {"picture.gif", "picture.JPG", "picture.png", "picture", "picture.bitmap"}) {
    Loaded loaded = Load(name, bmp);
    EXPECT_EQ(loaded.result, RK_BADFORMAT) << name;
  }
  EXPECT_TRUE(log.Contains("rkImportExport::ImportImage_LoadGIF -> non encore code"));
  EXPECT_TRUE(log.Contains("rkImportExport::ImportImage_LoadJPG -> non encore code"));
  EXPECT_TRUE(log.Contains("Sans extension je ne peux pas faire grand chose"));
  EXPECT_TRUE(log.Contains("rkImportExport::LoadImage -> Format d'image inconnue"));

  // A lower-case extension is accepted; a TGA file named .bmp is refused by the BMP reader.
  EXPECT_EQ(Load("lower.bmp", bmp).result, RK_OK);
  EXPECT_EQ(Load("tga.bmp", fixtures::WriteTga(fixtures::Gradient(2, 2, 0, 1, 1, 0xFFFFFF), Tga(24, false)))
                .result,
            RK_BADFORMAT);
}

TEST_F(ImageImport, BareNamesResolveThroughTheList) {
  Bytes bmp = fixtures::WriteBmp(fixtures::Gradient(2, 1, 0x10, 1, 1, 0xFFFFFF), Bmp(24, false));
  std::string path = m_Dir.Write("Textures/Road.bmp", bmp);
  std::string upper;
  // The cast keeps a negative char from reaching toupper, which is undefined for it.
  for (char c : path) upper += char(std::toupper(static_cast<unsigned char>(c)));
  // This entry comes first in the list and also ends in ROAD, so the search for road.bmp has to
  // pass over it by its extension.
  m_Loader.m_ImagesFiles->AddRear(new rkString("C:\\OTHER\\XROAD.TGA"));
  m_Loader.m_ImagesFiles->AddRear(new rkString(upper.c_str()));

  EXPECT_STREQ(FindFileInList("road.bmp", m_Loader.m_ImagesFiles), upper.c_str());
  const char *found = FindFileInList("ROAD.BMP", m_Loader.m_ImagesFiles);
  ASSERT_NE(m_Loader.m_ImagesFiles->m_Current, nullptr);
  // This compares addresses, not texts: the search returns the string held by the list entry
  // itself, so the result lives no longer than that entry.
  EXPECT_EQ(static_cast<rkString *>(m_Loader.m_ImagesFiles->m_Current->m_Object)->GetString(), found)
      << "the list's current node is left on the match";
  EXPECT_STREQ(FindFileInList("ad.bmp", m_Loader.m_ImagesFiles), upper.c_str())
      << "the match is on the end of the text, without a separator";
  EXPECT_STREQ(FindFileInList("road.tga", m_Loader.m_ImagesFiles), "C:\\OTHER\\XROAD.TGA");
  // The name is longer than the first entry's 18 characters, so comparing endings has to look at
  // the lengths before stepping back from the end.
  EXPECT_EQ(FindFileInList("a-much-longer-name-than-any-entry.bmp", m_Loader.m_ImagesFiles), nullptr);
  rkList empty;
  EXPECT_EQ(FindFileInList("road.bmp", &empty), nullptr);

  // The upper-cased full path opens: the platform matches letter case.
  rkBitmap *out = nullptr;
  // The loader gets the bare name and must find the full path through the list, since the file is
  // not in the working directory.
  ASSERT_EQ(m_Loader.LoadImage("road.bmp", &out, 1), RK_OK);
  std::unique_ptr<rkBitmap> owned(out);
  EXPECT_EQ(out->GetPixel24(0, 0), 0x10u);
}

// ---------------------------------------------------------------------------------------------
// Damaged files

struct DamagedBase {
  // An undamaged file and the extension, dot included, that selects its reader.
  const char *name;
  Bytes file;
  const char *extension;
};

std::vector<DamagedBase> DamagedBases() {
  TgaOptions packets = Tga(24, true);
  TgaOptions mapped = Tga(8, true);
  // The rows of the uncompressed BMP files are all multiples of 4 bytes without padding: 4 pixels
  // of 8 bits, 8 of 4 bits, 32 of 1 bit and so on. The last byte of each file is thus picture
  // data, and cutting even that one byte loses something. Keep to such widths when adding a file.
  return {
      {"bmp08", fixtures::WriteBmp(fixtures::Gradient(4, 3, 0, 1, 5, 255), Bmp(8, false)), ".bmp"},
      {"bmp04", fixtures::WriteBmp(fixtures::Gradient(8, 2, 0, 1, 5, 15), Bmp(4, true)), ".bmp"},
      {"bmp01", fixtures::WriteBmp(fixtures::Gradient(32, 2, 0, 1, 1, 1), Bmp(1, false)), ".bmp"},
      {"bmp24", fixtures::WriteBmp(fixtures::Gradient(4, 3, 0, 0x10101, 7, 0xFFFFFF), Bmp(24, false)), ".bmp"},
      {"bmp16", fixtures::WriteBmp(fixtures::Gradient(2, 2, 0, 0x421, 3, 0xFFFF), Masks(0xF800, 0x07E0, 0x001F)), ".bmp"},
      {"bmp32", fixtures::WriteBmp(fixtures::Gradient(3, 2, 0, 0x10101, 7, 0xFFFFFFFF), Bmp(32, true)), ".bmp"},
      {"rle8", fixtures::WriteBmp(Mixed(9, 3, 255, 1), Bmp(8, false, fixtures::BMP_RLE8)), ".bmp"},
      {"rle4", fixtures::WriteBmp(Mixed(9, 3, 15, 1), Bmp(4, false, fixtures::BMP_RLE4)), ".bmp"},
      {"tga24", fixtures::WriteTga(fixtures::Gradient(3, 2, 5, 0x10101, 9, 0xFFFFFF), Tga(24, false)), ".tga"},
      {"tga24_packets", fixtures::WriteTga(Mixed(9, 2, 0xFFFFFF, 1), packets), ".tga"},
      {"tga08_packets", fixtures::WriteTga(Mixed(7, 2, 31, 1), mapped), ".tga"},
      {"tga16", fixtures::WriteTga(fixtures::Gradient(3, 2, 5, 0x421, 9, 0xFFFF), Tga(16, false)), ".tga"},
  };
}

TEST_F(ImageImport, EveryTruncationIsRefused) {
  for (const DamagedBase &base : DamagedBases()) {
    SCOPED_TRACE(base.name);
    // The whole file must load first; otherwise the refusals below would prove nothing about the
    // cut.
    ASSERT_EQ(Load(std::string("whole") + base.extension, base.file).result, RK_OK);
    // Lengths run from the empty file to one byte short of the whole, so the cuts fall in the
    // headers, the colour table and the pixels alike.
    for (size_t length = 0; length < base.file.size(); ++length) {
      Loaded loaded = Load(std::string("cut") + base.extension, fixtures::Truncated(base.file, length));
      EXPECT_EQ(loaded.result, RK_BADFORMAT) << "cut at " << length << " of " << base.file.size();
    }
  }
}

TEST_F(ImageImport, DamagedHeadersAreRefused) {
  Bytes bmp = fixtures::WriteBmp(fixtures::Gradient(4, 2, 0, 1, 5, 255), Bmp(8, false));
  Bytes tga = fixtures::WriteTga(fixtures::Gradient(4, 2, 0, 1, 5, 0xFFFFFF), Tga(24, false));
  // One field to overwrite: its offset from the start of the file, its width of 1, 2 or 4 bytes,
  // and the new value.
  struct Case {
    const char *name;
    bool isTga;
    size_t offset;
    int bytes;
    uint32_t value;
  };
  // Each value breaks one rule. 0xFFFFFFFC is a width of -4. The height 0x80000000 has no positive
  // counterpart in 32 bits, so it cannot simply be negated as other top-down heights are. An
  // identification length of 255 points to byte 273 of a 42-byte file.
  const Case cases[] = {
      {"bmp_magic", false, 0, 2, 0x4142},
      {"bmp_planes", false, 26, 2, 2},
      {"bmp_depth_2", false, 28, 2, 2},
      {"bmp_depth_33", false, 28, 2, 33},
      {"bmp_width_huge", false, 18, 4, 0x7FFFFFFF},
      {"bmp_width_zero", false, 18, 4, 0},
      {"bmp_width_negative", false, 18, 4, 0xFFFFFFFC},
      {"bmp_height_huge", false, 22, 4, 0x40000000},
      {"bmp_height_most_negative", false, 22, 4, 0x80000000},
      {"bmp_height_zero", false, 22, 4, 0},
      {"bmp_data_offset_past_end", false, 10, 4, 0x10000},
      {"tga_depth_7", true, 16, 1, 7},
      {"tga_width_negative", true, 12, 2, 0xFFFF},
      {"tga_height_zero", true, 14, 2, 0},
      {"tga_width_huge", true, 12, 2, 30000},
      {"tga_id_past_end", true, 0, 1, 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that only one field is damaged at a time.
    Bytes file = c.isTga ? tga : bmp;
    if (c.bytes == 1) fixtures::Poke8(file, c.offset, uint8_t(c.value));
    if (c.bytes == 2) fixtures::Poke16(file, c.offset, uint16_t(c.value));
    if (c.bytes == 4) fixtures::Poke32(file, c.offset, c.value);
    EXPECT_EQ(Load(c.isTga ? "damaged.tga" : "damaged.bmp", file).result, RK_BADFORMAT);
  }

  // A colour count far beyond 256 reads 256 entries, which this 4-bit file does not hold.
  Bytes four = fixtures::WriteBmp(fixtures::Gradient(4, 2, 0, 1, 5, 15), Bmp(4, false));
  // Offset 46 is the colours-used field. The file has 126 bytes, while 256 entries alone would
  // take 1024. Setting the field to 16, the real size of the table, makes the same bytes load
  // again.
  fixtures::Poke32(four, 46, 0xFFFFFFFF);
  EXPECT_EQ(Load("colours.bmp", four).result, RK_BADFORMAT);
  fixtures::Poke32(four, 46, 16);
  EXPECT_EQ(Load("colours16.bmp", four).result, RK_OK);

  // Sides within the limits whose product is not: refused before any memory is asked for.
  Bytes rle = fixtures::WriteBmp(Picture(2, 1, {1, 1}), Bmp(8, true, fixtures::BMP_RLE8));
  fixtures::Poke32(rle, 18, RK_IMAGE_MAX_SIDE);
  // A top-down file stores its height as a negative number.
  fixtures::Poke32(rle, 22, uint32_t(-RK_IMAGE_MAX_SIDE));
  EXPECT_EQ(Load("wide.bmp", rle).result, RK_BADFORMAT);
  // Run-length data never ending: refused once the data ends.
  BmpOptions endless = Bmp(8, false, fixtures::BMP_RLE8);
  // Both rows are completely drawn here, but the end-of-picture code is absent, and that alone
  // makes the file refused.
  endless.rle = fixtures::RleStream().Run(4, 1).EndOfRow().Run(4, 2).bytes();
  EXPECT_EQ(Load("endless.bmp", fixtures::WriteBmp(Picture(4, 2, {1, 1, 1, 1, 2, 2, 2, 2}), endless)).result,
            RK_BADFORMAT);
  // An 8-bit TGA whose colour map entries are not 24 bits.
  TgaOptions map16 = Tga(8, false);
  map16.mapEntryBits = 16;
  ReportLog log;
  EXPECT_EQ(Load("map16.tga", fixtures::WriteTga(fixtures::Gradient(2, 2, 0, 1, 1, 7), map16)).result,
            RK_BADFORMAT);
  EXPECT_TRUE(log.Contains("rkImportExport::ImportImage_LoadTGA08 -> Type de palette inconnue"));
}

TEST_F(ImageImport, PacketsPastARowOrThePictureAreCut) {
  // Packets that run on over the row ends, as some writers make them: each row starts a new
  // packet, so the file is short of packets and refused, without writing past the row.
  Picture p(3, 2, {1, 2, 3, 4, 5, 6});
  // The six different pixels go into one raw packet. Row 0 uses three values and the rest of the
  // packet is dropped, so row 1 finds no packet. The flat picture does the same with one run of
  // ten.
  TgaOptions across = Tga(24, true);
  across.packetsCrossRows = true;
  EXPECT_EQ(Load("across.tga", fixtures::WriteTga(p, across)).result, RK_BADFORMAT);
  Picture flat(5, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(Load("flat.tga", fixtures::WriteTga(flat, across)).result, RK_BADFORMAT);

  // A last run packet that claims 128 pixels fills the row and stops at the picture's end; a
  // raw packet that does is read past to its end.
  Picture row(3, 1, {0x0A0B0C, 0x0A0B0C, 0x0A0B0C});
  Bytes run = fixtures::WriteTga(row, Tga(24, true));
  ASSERT_EQ(run.size(), 18u + 4);
  // Byte 18 is the first packet's head, right after the header. In 0xFF the top bit marks a run
  // and the low seven bits, 127, mean 128 pixels.
  fixtures::Poke8(run, 18, 0xFF);
  Loaded cut = Load("run.tga", run);
  ASSERT_EQ(cut.result, RK_OK);
  EXPECT_TRUE(SamePixels(cut.bitmap.get(), row));

  Picture two(2, 1, {0x010101, 0x020202});
  Bytes raw = fixtures::WriteTga(two, Tga(24, true));
  ASSERT_EQ(raw.size(), 18u + 1 + 6);
  // The count is stored less one, so 2 announces three values, and the third is appended on the
  // next line to keep the packet whole.
  fixtures::Poke8(raw, 18, 2);  // three values, of which the row keeps two
  raw.insert(raw.end(), {0x33, 0x33, 0x33});
  Loaded rawCut = Load("raw.tga", raw);
  ASSERT_EQ(rawCut.result, RK_OK);
  EXPECT_TRUE(SamePixels(rawCut.bitmap.get(), two));
  // Both pixels of the row are still there, but the packet's last value now lacks a byte. The file
  // is refused because the packet is read to its end even where the row drops it.
  raw.resize(raw.size() - 1);
  EXPECT_EQ(Load("rawshort.tga", raw).result, RK_BADFORMAT);
}

TEST_F(ImageImport, ReadersRefuseHeadersOfAnotherDepth) {
  rkFile file;
  std::string path = m_Dir.Write("eight.bmp", fixtures::WriteBmp(fixtures::Gradient(2, 2, 0, 1, 1, 3), Bmp(8, false)));
  ASSERT_EQ(file.Open(path.c_str(), 0x60000001), 1);
  // The reader is called directly with a header made by hand, so its own check of the depth is
  // tested and not the choice of reader made before it.
  rkBMPHeader header = {};
  header.bitsPerPixel = 8;
  rkBitmap *out = reinterpret_cast<rkBitmap *>(&m_Sentinel);
  EXPECT_EQ(m_Loader.ImportImage_LoadBMP24(&file, &out, header), RK_BADFORMAT);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m_Loader.ImportImage(&file, &out, 3), RK_FILENOTFOUND);
  EXPECT_EQ(m_Loader.ImportImage(&file, &out, RK_IMPORT_BY_HEADER), RK_BADFORMAT);
  // The same open file has been through three refused calls by now, and must still load from its
  // start.
  ASSERT_EQ(m_Loader.ImportImage(&file, &out, RK_IMPORT_BY_EXTENSION), RK_OK);
  // This bitmap did not come through Load, so nothing else would free it.
  delete out;
}

}  // namespace
