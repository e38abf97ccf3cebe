// Drives every drawing and copying operation of the bitmaps of all five depths with arbitrary
// coordinates, colours and angles: no operation may write or read outside the pixel memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "rkBitmap.h"

namespace {

// Turns the fuzzer's bytes into a sequence of bitmap operations. Input hands out bytes and
// coordinates, and the entry point builds ten small bitmaps, then lets each step pick an
// operation, a bitmap, a second bitmap and seven values. The bitmaps live through all steps of one
// input, so a changed row order or transparent colour affects what follows. Nothing is compared: a
// fault shows only as a crash or a sanitizer report.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : m_Data(data), m_Size(size) {}
  bool Empty() const { return m_Pos >= m_Size; }
  // Past the end it gives 0, so a step cut short by the end of the input still runs with defined
  // values.
  uint8_t Byte() { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }
  // Small values most of the time, any 32-bit value now and then.
  int32_t Coordinate() {
    uint8_t kind = Byte();
    // Gives -10 to 29, on both sides of edges that are at most 16 wide and 13 high; a byte of 45
    // gives 5 - 10 = -5. Bytes from 200 up use the next four bytes as a full 32-bit value.
    if (kind < 200) return int32_t(kind % 40) - 10;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return int32_t(v);
  }

 private:
  const uint8_t *m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
};

// A coordinate scaled with wrap-around, for fixed-point arguments.
int32_t Scaled(int32_t v, uint32_t factor) { return int32_t(uint32_t(v) * factor); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  std::unique_ptr<rkBitmap> bitmaps[10];
  for (int i = 0; i < 10; ++i) {
    const uint32_t w = 1 + (i * 7) % 17, h = 1 + (i * 5) % 13;
    // Bitmaps i and i + 5 share a depth but differ in parity, so each depth comes in both row
    // orders.
    const int32_t invert = i & 1;
    switch (i % 5) {
      case 0: bitmaps[i] = std::make_unique<rkBitmap32>(w, h, invert, nullptr, 0x123456); break;
      case 1: bitmaps[i] = std::make_unique<rkBitmap24>(w, h, invert, nullptr, 0x123456); break;
      case 2: bitmaps[i] = std::make_unique<rkBitmap16>(w, h, invert, nullptr, 0xF81F); break;
      case 3: bitmaps[i] = std::make_unique<rkBitmap15>(w, h, invert, nullptr, 0x7C1F); break;
      default: bitmaps[i] = std::make_unique<rkBitmap08>(w, h, invert, nullptr, nullptr, 3); break;
    }
  }
  // The limit of 64 steps bounds the time spent on a long input.
  for (int steps = 0; steps < 64 && !in.Empty(); ++steps) {
    const uint8_t op = in.Byte();
    rkBitmap &b = *bitmaps[in.Byte() % 10];
    // May be the same bitmap as b, so copies onto themselves are tried, as well as copies between
    // depths.
    rkBitmap *other = bitmaps[in.Byte() % 10].get();
    int32_t v[7];
    // All seven values are read whatever the operation, so changing the operation byte does not
    // shift the meaning of the bytes after it.
    for (int32_t &x : v) x = in.Coordinate();
    const uint32_t colour = uint32_t(v[6]);
    switch (op % 16) {
      case 0: b.FillRect(v[0], v[1], v[2], v[3], colour); break;
      case 1: b.FillRectAlpha255(v[0], v[1], v[2], v[3], colour, uint32_t(v[4]) & 0xFF); break;
      case 2: b.FillRectAlpha(v[0], v[1], v[2], v[3], colour, float(v[4] & 0xFF) / 255.0f); break;
      case 3: b.FillRectFixed(Scaled(v[0], 977), Scaled(v[1], 1013), Scaled(v[2], 2039),
                              Scaled(v[3], 811), colour); break;
      case 4: b.DrawLine(v[0], v[1], v[2], v[3], colour); break;
      case 5: b.DrawLineFixed(Scaled(v[0], 1500), Scaled(v[1], 1700), v[2], v[3], colour); break;
      case 6: b.FillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], colour); break;
      case 7: b.MoveTo(other, v[0], v[1], v[2], v[3], v[4], v[5]); break;
      case 8: b.MoveTransTo(other, v[0], v[1], v[2], v[3], v[4], v[5]); break;
      case 9: b.MoveRotClipTo(other, v[0], v[1], v[2], v[3], v[4], v[5], v[6]); break;
      case 10: b.MoveRotTransClipTo(other, v[0], v[1], v[2], v[3], v[4], v[5], v[6]); break;
      case 11: b.Clear(colour); break;
      case 12: b.SetPixel16(v[0], v[1], colour); b.SetPixel08(v[2], v[3], colour); break;
      case 13: b.SetPixelRGB(v[0], v[1], uint8_t(v[2]), uint8_t(v[3]), uint8_t(v[4])); break;
      case 14: {
        uint8_t *p = b.GetPixelPtr(v[0], v[1]);
        // Writes the whole pixel, so a pointer too close to the end of the memory would be noticed
        // as well.
        if (p != nullptr) std::memset(p, 0xAB, size_t(b.bytesPerPixel));
        b.GetPixel24(v[2], v[3]);
        break;
      }
      default: b.SetInvertY(v[0] & 1); b.SetTransColor(colour); break;
    }
  }
  return 0;
}
