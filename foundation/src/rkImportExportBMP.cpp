// BMP reader: 1, 4 and 8 bits with a colour table (4 and 8 bits also run-length coded), 16 bits
// 5-5-5 or by 5-5-5 / 5-6-5 masks, 24 and 32 bits; rows bottom-up or top-down.
#include <cstring>
#include <memory>
#include <new>

#include "rkImportExport.h"
#include "rkImportExport_local.h"

namespace {

const uint32_t kHeaderSize = 54;
const uint32_t kTableOffset = 54;  // the masks follow the header (or stand in a larger one)
const uint32_t kMaxColours = 256;

bool ReadHeader(rkImageSource &in, rkBMPHeader *h) {
  uint8_t b[kHeaderSize];
  if (!in.Seek(0) || !in.Read(b, kHeaderSize)) return false;
  h->magic[0] = b[0];
  h->magic[1] = b[1];
  h->fileSize = rkLittle32(b + 2);
  h->reserved = rkLittle32(b + 6);
  h->dataOffset = rkLittle32(b + 10);
  h->infoSize = rkLittle32(b + 14);
  h->width = int32_t(rkLittle32(b + 18));
  h->height = int32_t(rkLittle32(b + 22));
  h->planes = rkLittle16(b + 26);
  h->bitsPerPixel = rkLittle16(b + 28);
  h->compression = rkLittle32(b + 30);
  h->imageSize = rkLittle32(b + 34);
  h->xResolution = int32_t(rkLittle32(b + 38));
  h->yResolution = int32_t(rkLittle32(b + 42));
  h->coloursUsed = rkLittle32(b + 46);
  h->coloursImportant = rkLittle32(b + 50);
  return true;
}

// The uncompressed size each reader compares with the image size field (the 1, 16, 24 and
// 32-bit readers with the height as stored, sign included).
int64_t ComparedSize(const rkBMPHeader &h) {
  const int64_t w = h.width, signedHeight = h.height;
  const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
  switch (h.bitsPerPixel) {
    case 1: return (w >> 3) * signedHeight;
    case 4: return (((w >> 1) + 1) & ~int64_t(1)) * height;
    case 8: return ((w + 1) & ~int64_t(1)) * height;
    case 16: return w * 2 * signedHeight;
    case 24: return ((3 * w + 1) & ~int64_t(1)) * signedHeight;
    default: return w * 4 * signedHeight;
  }
}

// Bytes of one stored row before its padding to 4 bytes.
uint32_t RowBytes(uint32_t bits, uint32_t width) {
  switch (bits) {
    case 1: return (width + 7) / 8;
    case 4: return (width + 1) / 2;
    default: return width * (bits / 8);
  }
}

// The colour table starts right after the information header (14 + its size): the 40-byte
// header puts it at 54, the larger headers image editors write (108, 124 bytes) further on.
// Reading it from 54 in those files would take header bytes for colours.
bool ReadColourTable(rkImageSource &in, const rkBMPHeader &h, rkPalette *palette) {
  uint32_t count = h.coloursUsed != 0 ? h.coloursUsed : 1u << h.bitsPerPixel;
  if (count > kMaxColours) count = kMaxColours;
  uint8_t table[kMaxColours * 4];
  const uint64_t start = h.infoSize > 40 ? 14 + uint64_t(h.infoSize) : kTableOffset;
  if (!in.Seek(start) || !in.Read(table, uint64_t(count) * 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = table + 4 * i;  // blue, green, red, unused
    palette->SetColor(i, e[2], e[1], e[0]);
  }
  return true;
}

// The bitmap class of a 16-bit file: 15 or 16, or 0 for masks the readers do not know.
int32_t SixteenBitDepth(rkImageSource &in, const rkBMPHeader &h) {
  if (h.compression != 3) return 15;
  uint8_t m[12];
  if (!in.Seek(kTableOffset) || !in.Read(m, sizeof m)) return 0;
  uint32_t red = rkLittle32(m), green = rkLittle32(m + 4), blue = rkLittle32(m + 8);
  if (red == 0x7C00 && green == 0x03E0 && blue == 0x001F) return 15;
  if (red == 0xF800 && green == 0x07E0 && blue == 0x001F) return 16;
  return 0;
}

// The pixel loops and the run-length scan below pass over every pixel or most of the bytes of a
// large picture; under coverage instrumentation the hooks on their comparisons would cost more
// than the loops, and they tell nothing about the data (the readers' own branches do). Kept out
// of line, as code inlined into the readers would be instrumented with it.
#if defined(__clang__)
#define RK_WITHOUT_COVERAGE __attribute__((no_sanitize("coverage"), noinline))
#else
#define RK_WITHOUT_COVERAGE
#endif

// One-bit pixels, highest bit first, n of them from packed bytes (a stored row).
RK_WITHOUT_COVERAGE void CopyBits(uint8_t *row, const uint8_t *packed, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) row[i] = (packed[i >> 3] >> (7 - (i & 7))) & 1;
}
// Four-bit pixels, high nibble first: n of them from one byte repeated (a run) or from packed
// bytes (a stored row, an absolute run).
RK_WITHOUT_COVERAGE void FillNibbles(uint8_t *row, uint8_t value, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) row[i] = (i & 1) ? (value & 0x0F) : (value >> 4);
}
RK_WITHOUT_COVERAGE void CopyNibbles(uint8_t *row, const uint8_t *packed, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    row[i] = (i & 1) ? (packed[i >> 1] & 0x0F) : (packed[i >> 1] >> 4);
}

// Whether data of that many bytes holds every stored row of the image (the padding of the last
// one may be missing).
bool RowsFit(uint32_t bits, uint32_t width, uint32_t height, uint64_t data) {
  const uint32_t rowBytes = RowBytes(bits, width);
  const uint32_t padding = ((rowBytes + 3) & ~3u) - rowBytes;
  return uint64_t(height - 1) * (rowBytes + padding) + rowBytes <= data;
}

// Stored rows into rows 0 to height - 1 of the row table; the data must hold every row.
bool ReadRows(rkImageSource &in, const rkBMPHeader &h, rkBitmap *bitmap) {
  const uint32_t width = uint32_t(bitmap->sizeX), height = uint32_t(bitmap->sizeY);
  const uint32_t bits = h.bitsPerPixel;
  const uint32_t rowBytes = RowBytes(bits, width);
  const uint32_t padding = ((rowBytes + 3) & ~3u) - rowBytes;
  if (!RowsFit(bits, width, height, in.Left())) return false;
  // Rows stored without padding, one after the other as the bitmap keeps them: read at once.
  if (bits >= 8 && uint32_t(bitmap->pitch) == rowBytes && bitmap->invertY == 0)
    return in.Read(bitmap->data, uint64_t(rowBytes) * height);

  std::unique_ptr<uint8_t[]> packed;
  if (bits < 8) {
    packed.reset(new (std::nothrow) uint8_t[rowBytes]);
    if (!packed) return false;
  }
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t *row = bitmap->lineTable[r];
    if (bits >= 8) {
      if (!in.Read(row, rowBytes)) return false;
    } else {
      if (!in.Read(packed.get(), rowBytes)) return false;
      if (bits == 1)
        CopyBits(row, packed.get(), width);
      else
        CopyNibbles(row, packed.get(), width);
    }
    uint32_t skip = padding < in.Left() ? padding : in.Left();
    if (!in.Skip(skip)) return false;
  }
  return true;
}

// Run-length data is decoded through a buffer of this size (it holds the longest packet many
// times over), never held whole a second time.
const uint32_t kPacketBuffer = 4096;

// Moves the bytes from next to end to the front of the buffer and fills the buffer up behind them
// from the file; the count of bytes the buffer then holds, or 0 when the file could not be read.
uint32_t RefillPackets(rkImageSource &in, uint8_t *buffer, const uint8_t *next,
                       const uint8_t *end) {
  const uint32_t kept = uint32_t(end - next);
  std::memmove(buffer, next, kept);
  const uint32_t room = kPacketBuffer - kept, left = in.Left();
  const uint32_t more = left < room ? left : room;
  return in.Read(buffer + kept, more) ? kept + more : 0;
}

// Passes over the packets from p that draw nothing and change nothing the decoder keeps, up to
// the end of the buffer's whole packets: past the end of a row the runs (first byte not 0), and
// below the last row the ends of rows too (0 0), as y only grows.
template <bool kBelow>
RK_WITHOUT_COVERAGE const uint8_t *SkipPackets(const uint8_t *p, const uint8_t *end) {
  while (end - p >= 2 && (p[0] != 0 || (kBelow && p[1] == 0))) p += 2;
  return p;
}

// The BMP run-length schemes from the current position (the data's start). Pixels outside the
// bitmap are dropped (a run there costs nothing); the stream must end with its end marker
// before the data does.
template <bool kFourBits>
bool DecodeRunLength(rkImageSource &in, rkBitmap *bitmap) {
  uint8_t buffer[kPacketBuffer];
  const uint8_t *p = buffer, *end = buffer;
  uint64_t taken = 0;  // bytes of the data before the buffer's first
  // Whether count bytes follow p, the buffer filled again when they are not all in it.
  auto have = [&](uint32_t count) {
    if (uint32_t(end - p) >= count) return true;
    taken += uint64_t(p - buffer);
    const uint32_t held = RefillPackets(in, buffer, p, end);
    p = buffer;
    end = buffer + held;
    return held >= count;
  };
  const int64_t width = bitmap->sizeX, height = bitmap->sizeY;
  int64_t x = 0, y = 0;
  // The pixels of a run of count from x that lie inside the bitmap.
  auto inside = [&](uint32_t count) -> uint32_t {
    if (y >= height || x >= width) return 0;
    return width - x < count ? uint32_t(width - x) : count;
  };
  // Where nothing is drawn until the next escape (x past the end of the row) or ever again (y
  // below the last row), the packets that change nothing are passed over.
  auto pass = [&] {
    if (y >= height)
      p = SkipPackets<true>(p, end);
    else if (x >= width)
      p = SkipPackets<false>(p, end);
  };
  for (;;) {
    pass();
    if (!have(2)) return false;
    const uint8_t count = p[0], value = p[1];
    p += 2;
    if (count != 0) {
      const uint32_t n = inside(count);
      if (n != 0) {
        if (kFourBits)
          FillNibbles(bitmap->lineTable[y] + x, value, n);
        else
          std::memset(bitmap->lineTable[y] + x, value, n);
      }
      x += count;
      continue;
    }
    switch (value) {
      case 0:
        ++y;
        x = 0;
        break;
      case 1:
        return true;
      case 2:
        if (!have(2)) return false;
        x += p[0];
        y += p[1];
        p += 2;
        break;
      default: {
        const uint32_t pixels = value;
        const uint32_t bytes = kFourBits ? (pixels + 1) / 2 : pixels;
        if (!have(bytes)) return false;
        const uint32_t n = inside(pixels);
        if (n != 0) {
          if (kFourBits)
            CopyNibbles(bitmap->lineTable[y] + x, p, n);
          else
            std::memcpy(bitmap->lineTable[y] + x, p, n);
        }
        x += pixels;
        p += bytes;
        // Each literal run ends on an even offset of the stream.
        if (((taken + uint64_t(p - buffer)) & 1) != 0) {
          if (!have(1)) return false;
          ++p;
        }
        break;
      }
    }
  }
}

// The steps every BMP reader shares; the header's depth chooses the bitmap class.
int32_t LoadBMPPixels(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  *out = nullptr;
  rkImageSource in(file);
  const int64_t height = h.height < 0 ? -int64_t(h.height) : int64_t(h.height);
  if (!rkImageSizeAccepted(h.width, height)) return RK_BADFORMAT;

  bool runLength = false;
  if (h.compression != 0 && ComparedSize(h) != int64_t(h.imageSize)) {
    if (h.bitsPerPixel != 4 && h.bitsPerPixel != 8) return RK_BADFORMAT;
    runLength = true;
  }
  int32_t depth = h.bitsPerPixel <= 8 ? 8 : h.bitsPerPixel;
  if (h.bitsPerPixel == 16) {
    depth = SixteenBitDepth(in, h);
    if (depth == 0) return RK_BADFORMAT;
  }

  // Stored rows that the file cannot hold are refused before their bitmap is made.
  if (!runLength && (h.dataOffset > in.Size() ||
                     !RowsFit(h.bitsPerPixel, h.width, uint32_t(height), in.Size() - h.dataOffset)))
    return RK_BADFORMAT;
  rkBitmap *bitmap = rkNewImageBitmap(depth, h.width, int32_t(height));
  if (bitmap == nullptr) return kNoBitmap;
  bool read = depth != 8 || ReadColourTable(in, h, static_cast<rkBitmap08 *>(bitmap)->palette);
  read = read && in.Seek(h.dataOffset);
  if (read && runLength) {
    read = h.bitsPerPixel == 4 ? DecodeRunLength<true>(in, bitmap)
                               : DecodeRunLength<false>(in, bitmap);
  } else if (read) {
    read = ReadRows(in, h, bitmap);
  }
  if (!read) {
    delete bitmap;
    return RK_BADFORMAT;
  }
  bitmap->SetInvertY(h.height > 0 ? 1 : 0);
  *out = bitmap;
  return RK_OK;
}

// A reader of one depth refuses a header of another.
int32_t LoadBMPOfDepth(uint16_t bits, rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  if (h.bitsPerPixel != bits) {
    *out = nullptr;
    return RK_BADFORMAT;
  }
  return LoadBMPPixels(file, out, h);
}

}  // namespace

int32_t rkImportExport::ImportImage_LoadBMP(rkFile *file, rkBitmap **out) {
  *out = nullptr;
  rkImageSource in(file);
  rkBMPHeader h;
  if (!ReadHeader(in, &h)) return RK_BADFORMAT;
  if (h.magic[0] != 'B' || h.magic[1] != 'M' || h.planes != 1) return RK_BADFORMAT;
  switch (h.bitsPerPixel) {
    case 1: return ImportImage_LoadBMP01(file, out, h);
    case 4: return ImportImage_LoadBMP04(file, out, h);
    case 8: return ImportImage_LoadBMP08(file, out, h);
    case 16: return ImportImage_LoadBMP16(file, out, h);
    case 24: return ImportImage_LoadBMP24(file, out, h);
    case 32: return ImportImage_LoadBMP32(file, out, h);
    default: return RK_BADFORMAT;
  }
}

// The six readers differ only by the depth of the header, which LoadBMPPixels follows.
int32_t rkImportExport::ImportImage_LoadBMP01(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  return LoadBMPOfDepth(1, file, out, h);
}
int32_t rkImportExport::ImportImage_LoadBMP04(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  return LoadBMPOfDepth(4, file, out, h);
}
int32_t rkImportExport::ImportImage_LoadBMP08(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  return LoadBMPOfDepth(8, file, out, h);
}
int32_t rkImportExport::ImportImage_LoadBMP16(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  return LoadBMPOfDepth(16, file, out, h);
}
int32_t rkImportExport::ImportImage_LoadBMP24(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  return LoadBMPOfDepth(24, file, out, h);
}
int32_t rkImportExport::ImportImage_LoadBMP32(rkFile *file, rkBitmap **out, const rkBMPHeader &h) {
  return LoadBMPOfDepth(32, file, out, h);
}
