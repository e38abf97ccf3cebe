// The image loader: BMP and TGA files into new bitmaps of the file's pixel depth, found by bare
// file name through the list of image files that the engine's search paths fill. Readers never
// trust the file: a short, damaged or oversized file gives RK_BADFORMAT, never a partial read.
#pragma once

#include "rkContainer.h"

class rkBitmap;
class rkFile;
class rkList;

// Import modes of ImportImage.
#define RK_IMPORT_BY_EXTENSION 1
#define RK_IMPORT_BY_HEADER 2

// Limits on the pictures the readers accept, so that a damaged header cannot ask for more
// memory than any picture of the program needs.
#define RK_IMAGE_MAX_SIDE 16384
#define RK_IMAGE_MAX_PIXELS (1u << 24)

// The 54-byte BMP file header and the 18-byte TGA file header, decoded field by field.
struct rkBMPHeader {
  uint8_t magic[2];
  uint32_t fileSize;
  uint32_t reserved;
  uint32_t dataOffset;
  uint32_t infoSize;
  int32_t width;
  int32_t height;  // positive: rows bottom-up; negative: top-down
  uint16_t planes;
  uint16_t bitsPerPixel;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xResolution;
  int32_t yResolution;
  uint32_t coloursUsed;
  uint32_t coloursImportant;
};

struct rkTGAHeader {
  uint8_t idLength;
  uint8_t colourMapType;
  uint8_t imageType;       // bit 3: run-length packets
  uint16_t mapFirst;
  uint16_t mapLength;
  uint8_t mapEntrySize;    // bits per colour map entry
  int16_t xOrigin;
  int16_t yOrigin;
  int16_t width;
  int16_t height;
  uint8_t pixelDepth;
  uint8_t descriptor;      // bit 4: rows right to left; bit 5: rows top-down
};

class RK_API rkImportExport : public rkContainer {
 public:
  // Makes the two empty lists "ImagesFiles" and "SoundsFiles"; either is NULL when memory ran out.
  explicit rkImportExport(const char *name = nullptr);
  ~rkImportExport() override;  // deletes the sound list, then the image list

  // Loads the image known by this bare name (or opened as given when the list does not know it).
  // 0: *out is a new bitmap owned by the caller (reference count 0). RK_FILENOTFOUND: the file
  // does not open, *out unchanged. RK_BADFORMAT: no bitmap could be read, *out NULL.
  // `unused` is passed as 1 by every caller and has no effect.
  int32_t LoadImage(const char *fileName, rkBitmap **out, int32_t unused);

  // The readers below take an open file and leave *out NULL on failure; a bitmap *out held
  // before the call is never destroyed. Results: 0, RK_NOTFOUND (bitmap allocation failed or,
  // by extension, no extension) or RK_BADFORMAT.
  int32_t ImportImage(rkFile *file, rkBitmap **out, int32_t how);
  int32_t ImportImageByExtension(rkFile *file, rkBitmap **out);
  int32_t ImportImageByHeader(rkFile *file, rkBitmap **out);

  int32_t ImportImage_LoadBMP(rkFile *file, rkBitmap **out);
  int32_t ImportImage_LoadBMP01(rkFile *file, rkBitmap **out, const rkBMPHeader &header);
  int32_t ImportImage_LoadBMP04(rkFile *file, rkBitmap **out, const rkBMPHeader &header);
  int32_t ImportImage_LoadBMP08(rkFile *file, rkBitmap **out, const rkBMPHeader &header);
  int32_t ImportImage_LoadBMP16(rkFile *file, rkBitmap **out, const rkBMPHeader &header);
  int32_t ImportImage_LoadBMP24(rkFile *file, rkBitmap **out, const rkBMPHeader &header);
  int32_t ImportImage_LoadBMP32(rkFile *file, rkBitmap **out, const rkBMPHeader &header);

  int32_t ImportImage_LoadTGA(rkFile *file, rkBitmap **out);
  int32_t ImportImage_LoadTGA08(rkFile *file, rkBitmap **out, const rkTGAHeader &header);
  int32_t ImportImage_LoadTGA16(rkFile *file, rkBitmap **out, const rkTGAHeader &header);
  int32_t ImportImage_LoadTGA24(rkFile *file, rkBitmap **out, const rkTGAHeader &header);
  int32_t ImportImage_LoadTGA32(rkFile *file, rkBitmap **out, const rkTGAHeader &header);

  int32_t ImportImage_LoadGIF(rkFile *file, rkBitmap **out);
  int32_t ImportImage_LoadJPG(rkFile *file, rkBitmap **out);

  rkList *m_ImagesFiles;  // owned; rkString entries, full upper-case paths of the image files
  rkList *m_SoundsFiles;  // owned; made with the object and never filled
};

// The text of the first rkString of the list whose text ends with the name in upper case, or
// NULL (also for an empty or NULL list). The list's current node is left on the match. No path
// separator is required before the match: A.BMP also matches ...\DATA.BMP.
RK_API const char *FindFileInList(const char *name, rkList *list);
