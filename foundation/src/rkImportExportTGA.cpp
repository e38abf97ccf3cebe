// TGA reader: 8 bits with a 24-bit colour map, 15/16, 24 and 32 bits, raw or run-length
// packets, rows bottom-up or top-down, left to right or mirrored.
#include <cstring>

#include "rkImportExport.h"
#include "rkImportExport_local.h"

namespace {

const uint32_t kHeaderSize = 18;
const uint32_t kMaxColours = 256;
const uint32_t kMaxPacket = 128;  // pixels of one packet

bool ReadHeader(rkImageSource &in, rkTGAHeader *h) {
  uint8_t b[kHeaderSize];
  if (!in.Seek(0) || !in.Read(b, kHeaderSize)) return false;
  h->idLength = b[0];
  h->colourMapType = b[1];
  h->imageType = b[2];
  h->mapFirst = rkLittle16(b + 3);
  h->mapLength = rkLittle16(b + 5);
  h->mapEntrySize = b[7];
  h->xOrigin = int16_t(rkLittle16(b + 8));
  h->yOrigin = int16_t(rkLittle16(b + 10));
  h->width = int16_t(rkLittle16(b + 12));
  h->height = int16_t(rkLittle16(b + 14));
  h->pixelDepth = b[16];
  h->descriptor = b[17];
  return true;
}

// The colour map of an 8-bit picture into the palette: 24-bit entries from the first index on.
// Only the first 256 entries can name palette indices; the others are skipped.
bool ReadColourMap(rkImageSource &in, const rkTGAHeader &h, rkPalette *palette) {
  uint32_t used = h.mapLength < kMaxColours ? h.mapLength : kMaxColours;
  uint8_t map[kMaxColours * 3];
  if (!in.Read(map, uint64_t(used) * 3) || !in.Skip(uint64_t(h.mapLength - used) * 3)) return false;
  for (uint32_t i = 0; i < used; ++i) {
    const uint8_t *e = map + 3 * i;  // blue, green, red
    palette->SetColor(h.mapFirst + i, e[2], e[1], e[0]);
  }
  return true;
}

// Run-length packets into each row in turn. A packet that passes the end of its row is cut
// there: the pixels beyond are read past and dropped, and the next row starts a new packet.
bool ReadPackets(rkImageSource &in, rkBitmap *bitmap, uint32_t bytes) {
  const uint32_t width = uint32_t(bitmap->sizeX);
  for (int32_t r = 0; r < bitmap->sizeY; ++r) {
    uint8_t *row = bitmap->lineTable[r];
    uint32_t x = 0;
    while (x < width) {
      uint8_t head;
      if (!in.Byte(&head)) return false;
      const uint32_t count = (head & 0x7F) + 1u;
      const uint32_t kept = count < width - x ? count : width - x;
      uint8_t *p = row + size_t(x) * bytes;
      if (head & 0x80) {
        uint8_t value[4];
        if (!in.Read(value, bytes)) return false;
        for (uint32_t i = 0; i < kept; ++i, p += bytes) std::memcpy(p, value, bytes);
      } else {
        if (!in.Read(p, uint64_t(kept) * bytes) || !in.Skip(uint64_t(count - kept) * bytes))
          return false;
      }
      x += kept;
    }
  }
  return true;
}

// The steps every TGA reader shares, for the bitmap class `depth` (8, 15, 24 or 32).
int32_t LoadTGAPixels(rkImportExport *loader, rkFile *file, rkBitmap **out, const rkTGAHeader &h,
                      int32_t depth) {
  *out = nullptr;
  rkImageSource in(file);
  if (!rkImageSizeAccepted(h.width, h.height)) return RK_BADFORMAT;
  const uint32_t bytes = (h.pixelDepth + 7u) / 8u;
  if (depth == 8 && h.mapLength != 0 && h.mapEntrySize != 24) {
    loader->Error("rkImportExport::ImportImage_LoadTGA08 -> Type de palette inconnue", 0);
    return RK_BADFORMAT;
  }
  const uint64_t mapBytes = (uint64_t(h.mapLength) * h.mapEntrySize + 7) / 8;
  if (!in.Seek(kHeaderSize) || !in.Skip(h.idLength) || (depth != 8 && !in.Skip(mapBytes)))
    return RK_BADFORMAT;
  // Fewest bytes the pixels can take: every pixel, or for packets one packet of 128 pixels
  // at least per 128 pixels of each row.
  const bool packets = (h.imageType & 0x08) != 0;
  const uint64_t width = uint64_t(h.width), height = uint64_t(h.height);
  const uint64_t least = packets ? height * ((width + kMaxPacket - 1) / kMaxPacket) * (1 + bytes)
                                 : height * width * bytes;
  if (least + (depth == 8 ? mapBytes : 0) > in.Left()) return RK_BADFORMAT;

  rkBitmap *bitmap = rkNewImageBitmap(depth, h.width, h.height);
  if (bitmap == nullptr) return kNoBitmap;
  bool read = depth != 8 || ReadColourMap(in, h, static_cast<rkBitmap08 *>(bitmap)->palette);
  if (read && packets) {
    read = ReadPackets(in, bitmap, bytes);
  } else if (read) {
    for (int32_t r = 0; read && r < bitmap->sizeY; ++r)
      read = in.Read(bitmap->lineTable[r], width * bytes);
  }
  if (!read) {
    delete bitmap;
    return RK_BADFORMAT;
  }
  bitmap->SetInvertY((h.descriptor & 0x20) ? 0 : 1);
  if (h.descriptor & 0x10) rkMirrorRows(bitmap);
  *out = bitmap;
  return RK_OK;
}

// A reader of one depth refuses a header of another.
int32_t LoadTGAOfDepth(rkImportExport *loader, uint8_t bits, uint8_t alsoBits, rkFile *file,
                       rkBitmap **out, const rkTGAHeader &h, int32_t depth) {
  if (h.pixelDepth != bits && h.pixelDepth != alsoBits) {
    *out = nullptr;
    return RK_BADFORMAT;
  }
  return LoadTGAPixels(loader, file, out, h, depth);
}

}  // namespace

int32_t rkImportExport::ImportImage_LoadTGA(rkFile *file, rkBitmap **out) {
  *out = nullptr;
  rkImageSource in(file);
  rkTGAHeader h;
  if (!ReadHeader(in, &h)) return RK_BADFORMAT;
  switch (h.pixelDepth) {
    case 8: return ImportImage_LoadTGA08(file, out, h);
    case 15:
    case 16: return ImportImage_LoadTGA16(file, out, h);
    case 24: return ImportImage_LoadTGA24(file, out, h);
    case 32: return ImportImage_LoadTGA32(file, out, h);
    default: return RK_BADFORMAT;
  }
}

int32_t rkImportExport::ImportImage_LoadTGA08(rkFile *file, rkBitmap **out, const rkTGAHeader &h) {
  return LoadTGAOfDepth(this, 8, 8, file, out, h, 8);
}
int32_t rkImportExport::ImportImage_LoadTGA16(rkFile *file, rkBitmap **out, const rkTGAHeader &h) {
  return LoadTGAOfDepth(this, 15, 16, file, out, h, 15);
}
int32_t rkImportExport::ImportImage_LoadTGA24(rkFile *file, rkBitmap **out, const rkTGAHeader &h) {
  return LoadTGAOfDepth(this, 24, 24, file, out, h, 24);
}
int32_t rkImportExport::ImportImage_LoadTGA32(rkFile *file, rkBitmap **out, const rkTGAHeader &h) {
  return LoadTGAOfDepth(this, 32, 32, file, out, h, 32);
}
