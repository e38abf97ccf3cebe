// The image loader: name lookup, whole-file loading and the choice of reader by extension.
#include "rkImportExport.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "rkImportExport_local.h"
#include "rkList.h"
#include "rkString.h"

namespace {

const rkFileMode kImageOpenMode = rkFile::RKFILE_READ | rkFile::RKFILE_READCACHE |
                                  rkFile::RKFILE_WHOLEFILE;
const size_t kMaxExtension = 4;  // the dot and at most three letters, as ".BMP"

// Changes only a to z, whatever the locale; other bytes, the terminating zero included, come back
// as they are.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

// A list that cannot be allocated stays null; FindFileInList takes a null list as "no match", so
// LoadImage then uses the name it was given.
rkImportExport::rkImportExport(const char *name)
    : rkContainer(name),
      m_ImagesFiles(new (std::nothrow) rkList("ImagesFiles")),
      m_SoundsFiles(new (std::nothrow) rkList("SoundsFiles")) {}

rkImportExport::~rkImportExport() {
  delete m_SoundsFiles;
  delete m_ImagesFiles;
}

// Finds the first entry whose text ends with the name. Only the name is upper-cased, so the tail
// of an entry must already be in capitals: "logo.bmp" becomes "LOGO.BMP" and matches
// "DATA/LOGO.BMP". The result is the pointer the entry's GetString gave, not a copy, so the caller
// must not free it.
const char *FindFileInList(const char *name, rkList *list) {
  if (name == nullptr || list == nullptr || list->m_Head == nullptr) return nullptr;
  size_t length = std::strlen(name);
  char *upper = static_cast<char *>(std::malloc(length + 1));
  if (upper == nullptr) return nullptr;
  for (size_t i = 0; i <= length; ++i) upper[i] = AsciiUpper(name[i]);

  const char *found = nullptr;
  // The walk uses the list's own cursor, so it must not run inside another walk of the same list;
  // afterwards m_Current is the matching entry, or null.
  for (list->m_Current = list->m_Head; list->m_Current != nullptr;
       list->m_Current = list->m_Current->m_Next) {
    // Every entry of the list is an rkString (the engine's search paths fill it).
    const rkString *entry = static_cast<const rkString *>(list->m_Current->m_Object);
    const char *text = entry->GetString();
    size_t textLength = std::strlen(text);
    // The length test comes first, as a shorter entry would put the compare before the start of
    // its text.
    if (textLength >= length && std::memcmp(text + textLength - length, upper, length) == 0) {
      found = text;
      break;
    }
  }
  std::free(upper);
  return found;
}

// Any failure of ImportImage, a failed bitmap allocation included, reaches the caller as
// RK_BADFORMAT. On success the caller receives the bitmap and the loader keeps no pointer to it.
int32_t rkImportExport::LoadImage(const char *fileName, rkBitmap **out, int32_t unused) {
  (void)unused;
  if (fileName == nullptr || out == nullptr) return RK_FILENOTFOUND;
  const char *path = FindFileInList(fileName, m_ImagesFiles);
  if (path == nullptr) path = fileName;

  rkFile *file = new (std::nothrow) rkFile();
  if (file == nullptr || file->Open(path, kImageOpenMode) != rkFile::RKFILE_OK) {
    delete file;
    rkReport(this, 0, "rkImageLaoder::LoadImage -> Fichier %s non trouver", path);
    return RK_FILENOTFOUND;
  }
  if (ImportImage(file, out, RK_IMPORT_BY_EXTENSION) != RK_OK) {
    *out = nullptr;
    rkReport(this, 0, "rkImportExport::LoadImage -> Format d'image inconnue %s", path);
    delete file;
    return RK_BADFORMAT;
  }
  // The file can go now: the readers decode into the bitmap's own memory.
  delete file;
  return RK_OK;
}

int32_t rkImportExport::ImportImage(rkFile *file, rkBitmap **out, int32_t how) {
  switch (how) {
    case RK_IMPORT_BY_EXTENSION: return ImportImageByExtension(file, out);
    case RK_IMPORT_BY_HEADER: return ImportImageByHeader(file, out);
    default: return RK_FILENOTFOUND;
  }
}

int32_t rkImportExport::ImportImageByExtension(rkFile *file, rkBitmap **out) {
  *out = nullptr;
  const char *name = file->GetName();
  const char *dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
  // This limit also guards the buffer below: four characters and the zero fill its 5 bytes.
  // ".jpeg" has five characters and is refused here, before any reader is tried.
  if (dot == nullptr || std::strlen(dot) > kMaxExtension) {
    rkReport(this, 0,
             "rkImportExport::ImportImageByExtension -> Sans extension je ne peux pas faire "
             "grand chose");
    return RK_NOTFOUND;
  }
  char extension[kMaxExtension + 1];
  size_t i = 0;
  for (; dot[i] != '\0'; ++i) extension[i] = AsciiUpper(dot[i]);
  extension[i] = '\0';

  if (std::strcmp(extension, ".BMP") == 0) return ImportImage_LoadBMP(file, out);
  if (std::strcmp(extension, ".TGA") == 0) return ImportImage_LoadTGA(file, out);
  if (std::strcmp(extension, ".GIF") == 0) return ImportImage_LoadGIF(file, out);
  if (std::strcmp(extension, ".JPG") == 0) return ImportImage_LoadJPG(file, out);
  return RK_BADFORMAT;
}

int32_t rkImportExport::ImportImageByHeader(rkFile *file, rkBitmap **out) {
  (void)file;
  *out = nullptr;
  rkReport(this, 0, "rkImportExport::ImportImageByHeader -> non encore code");
  return RK_BADFORMAT;
}

int32_t rkImportExport::ImportImage_LoadGIF(rkFile *file, rkBitmap **out) {
  (void)file;
  *out = nullptr;
  rkReport(this, 0, "rkImportExport::ImportImage_LoadGIF -> non encore code");
  return RK_BADFORMAT;
}

int32_t rkImportExport::ImportImage_LoadJPG(rkFile *file, rkBitmap **out) {
  (void)file;
  *out = nullptr;
  rkReport(this, 0, "rkImportExport::ImportImage_LoadJPG -> non encore code");
  return RK_BADFORMAT;
}

// ---------------------------------------------------------------------------------------------

rkBitmap *rkNewImageBitmap(int32_t depth, int32_t width, int32_t height) {
  rkBitmap *bitmap = nullptr;
  uint32_t w = uint32_t(width), h = uint32_t(height);
  switch (depth) {
    case 8: bitmap = new (std::nothrow) rkBitmap08(w, h, 0, nullptr, nullptr, 0); break;
    case 15: bitmap = new (std::nothrow) rkBitmap15(w, h, 0, nullptr, 0); break;
    case 16: bitmap = new (std::nothrow) rkBitmap16(w, h, 0, nullptr, 0); break;
    case 24: bitmap = new (std::nothrow) rkBitmap24(w, h, 0, nullptr, 0); break;
    case 32: bitmap = new (std::nothrow) rkBitmap32(w, h, 0, nullptr, 0); break;
    default: return nullptr;
  }
  if (bitmap == nullptr) return nullptr;
  // The nothrow new covers only the object itself, so the pixel memory and row table its
  // constructor should have set up are checked here.
  bool complete = bitmap->data != nullptr && bitmap->lineTable != nullptr;
  // The cast is valid because depth 8 always built an rkBitmap08 above.
  if (depth == 8 && static_cast<rkBitmap08 *>(bitmap)->palette == nullptr) complete = false;
  if (!complete) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

void rkMirrorRows(rkBitmap *bitmap) {
  const int32_t bytes = bitmap->bytesPerPixel;
  for (int32_t y = 0; y < bitmap->sizeY; ++y) {
    uint8_t *left = bitmap->lineTable[y];
    uint8_t *right = left + size_t(bitmap->sizeX - 1) * size_t(bytes);
    // The two pointers close in on each other by whole pixels, so the byte order within a pixel is
    // kept. With 5 pixels of 3 bytes, offsets 0 and 12 are exchanged, then 3 and 9; at 6 they meet
    // and the middle pixel stays. A row of one pixel is left alone.
    for (; left < right; left += bytes, right -= bytes) {
      for (int32_t k = 0; k < bytes; ++k) {
        uint8_t t = left[k];
        left[k] = right[k];
        right[k] = t;
      }
    }
  }
}
