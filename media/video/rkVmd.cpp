// VMD clips: opening (old header form), the frame table, part decoding and frame stepping.
#include "rkVmd.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "rkBitmap.h"
#include "rkFile.h"
#include "rkPalette.h"
#include "rkVmdCodec.h"

namespace {

const uint16_t kOldSignature = 0x032E;
const uint32_t kHeaderRest = 0x32E;  // header bytes after the signature
const uint32_t kFrameEntrySize = 6;
const uint32_t kPartRecordSize = 16;
const uint8_t kVideoPartType = 2;
const rkFileMode kInMemoryMode = 0x60000001;  // read, read cache, whole file
const rkFileMode kStreamMode = 0x40000001;    // read through the 32 KiB window
const size_t kNameBuffer = 256;               // work buffer of an open by name

// Header flags, tested in this order.
const uint16_t kFlag15 = 0x08, kFlag24 = 0x04, kFlagRefusedA = 0x10, kFlagRefusedB = 0x02,
               kFlag08 = 0x01;

inline uint32_t Get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Get32(const uint8_t *p) { return Get16(p) | Get16(p + 2) << 16; }

// Offsets in the header, counted from the signature.
enum : uint32_t {
  kHdrFlags = 0x004,
  kHdrFrames = 0x006,
  kHdrX = 0x008,
  kHdrY = 0x00A,
  kHdrWidth = 0x00C,
  kHdrHeight = 0x00E,
  kHdrParts = 0x012,
  kHdrPalette = 0x01C,
  kHdrReadBuffer = 0x31C,
  kHdrUnpackBuffer = 0x320,
  kHdrFrameTable = 0x32C,
};

// Reads count bytes at the file's position; false unless all of them were there.
bool ReadAll(rkFile *file, void *buffer, uint32_t count) {
  const uint32_t before = file->GetPos();
  return file->Read(buffer, count) == 1 && file->GetPos() - before == count;
}

}  // namespace

// ----------------------------------------------------------------------------- parts

rkVmdPart::rkVmdPart(uint32_t offset, uint32_t size, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t height, uint32_t flags)
    : rkContainer(nullptr),
      m_Offset(offset),
      m_Size(size),
      m_X(x),
      m_Y(y),
      m_Width(width),
      m_Height(height),
      m_Flags(flags) {}

rkVmdPart::~rkVmdPart() {}

int32_t rkVmdVideoPart::Decode(rkVmd *vmd) {
  rkBitmap *bitmap = vmd->m_Bitmap;
  rkFile *file = vmd->m_File;
  if (bitmap == nullptr || file == nullptr || vmd->m_ReadBuffer == nullptr) return 0;

  // The part's data, cut to the read buffer and to what the file holds.
  if (file->GetPos() != m_Offset) {
    if (m_Offset > 0x7FFFFFFFu || file->SetPos(int32_t(m_Offset), rkFile::RKFILE_BEGIN) != 1)
      return 0;
  }
  const uint32_t want = m_Size < vmd->m_ReadBufferSize ? m_Size : vmd->m_ReadBufferSize;
  const uint32_t before = file->GetPos();
  if (want > 0 && file->Read(vmd->m_ReadBuffer, want) != 1) return 0;
  const uint8_t *p = vmd->m_ReadBuffer;
  const uint8_t *end = p + (file->GetPos() - before);

  const bool indexed = bitmap->bytesPerPixel == 1;
  if (m_Flags & RKVMD_PALETTE_CHANGE) {
    if (end - p < 2) return 0;
    const uint32_t first = p[0], last = p[1];
    if (last < first) return 0;  // a reversed range is refused with the rest of the part
    const size_t colours = 3 * size_t(last - first + 1);
    if (size_t(end - p) - 2 < colours) return 0;
    if (indexed) static_cast<rkBitmap08 *>(bitmap)->palette->SetPalette6Bits(first, last, p + 2);
    p += 2 + colours;
    bitmap->AddDirtyRect(0, 0, int32_t(vmd->m_Width), int32_t(vmd->m_Height));
  } else if (vmd->m_CurrentFrame != 0) {
    bitmap->AddDirtyRect(int32_t(m_X), int32_t(m_Y), int32_t(m_X + m_Width),
                         int32_t(m_Y + m_Height));
  } else {
    // The key frame brings the header palette back.
    if (indexed && vmd->m_Palette != nullptr) {
      rkPalette *own = vmd->m_Palette;
      static_cast<rkBitmap08 *>(bitmap)->palette->SetPalette(own->m_First, own->m_Last,
                                                               own->m_RGB + 3 * own->m_First);
    }
    bitmap->AddDirtyRect(0, 0, int32_t(vmd->m_Width), int32_t(vmd->m_Height));
  }

  if (p >= end) return 0;
  const uint8_t coding = *p++;
  size_t size = size_t(end - p);
  if (coding & 0x80) {
    if (vmd->m_UnpackBuffer == nullptr) return 0;
    size = rkVmdUnpack(p, size, vmd->m_UnpackBuffer, vmd->m_UnpackBufferSize);
    p = vmd->m_UnpackBuffer;
  }
  const rkVmdRows rows{bitmap->lineTable, uint32_t(bitmap->bytesPerPixel),
                       uint32_t(bitmap->sizeX), uint32_t(bitmap->sizeY)};
  rkVmdDecodeMethod(coding & 0x7F, p, size, rows, rkVmdRect{m_X, m_Y, m_Width, m_Height});
  return 0;
}

// ----------------------------------------------------------------------------- the clip

rkVmd::rkVmd(const char *fileName, uint32_t mode) : rkContainer(nullptr) { Open(fileName, mode); }

rkVmd::rkVmd(rkFile *file, uint32_t mode) : rkContainer(nullptr) { OpenFile(file, mode); }

rkVmd::~rkVmd() { Close(); }

void rkVmd::ClearHeader() {
  m_CurrentFrame = 0;
  m_FrameCount = 0;
  m_PartsPerFrame = 0;
  m_PosX = m_PosY = 0;
  m_Width = m_Height = 0;
  m_FrameTableOffset = 0;
  m_UnpackBufferSize = 0;
  m_ReadBufferSize = 0;
}

const char *rkVmd::FileName() const {
  const char *name = m_File ? m_File->GetName() : nullptr;
  return name ? name : "";
}

void rkVmd::Error(const char *message, int32_t style) {
  char text[2048];
  snprintf(text, sizeof text, "Type de Container : rkVmd\n%s\n", message ? message : "");
  rkContainer::Error(text, style);
}

int32_t rkVmd::Open(const char *fileName, uint32_t mode) {
  SetName(fileName);
  const char *name = fileName ? fileName : "";
  const rkFileMode fileMode = (mode & InMemory) ? kInMemoryMode : kStreamMode;
  rkFile *file = new (std::nothrow) rkFile();
  if (file == nullptr) {
    m_State = Failed;
    return m_State;
  }
  if (file->Open(name, fileMode) == rkFile::RKFILE_OK) return OpenFile(file, mode);

  const char *dot = strrchr(name, '.');
  if (dot != nullptr && strcasecmp(dot, ".VMD") != 0) {
    // Names are at most 251 characters, so that ".VMD" fits the work buffer.
    char retry[kNameBuffer];
    const size_t length = strlen(name);
    if (length + 4 < sizeof retry) {
      memcpy(retry, name, length);
      memcpy(retry + length, ".VMD", 5);
      if (file->Open(retry, fileMode) == rkFile::RKFILE_OK) return OpenFile(file, mode);
      rkReport(this, 0, "rkVmd::rkVmd -> Le fichier %s n'existe pas", retry);
    } else {
      rkReport(this, 0, "rkVmd::rkVmd -> Le fichier %s n'existe pas", name);
    }
  } else {
    rkReport(this, 0, "rkVmd::OpenOld -> Le %s VMD n'a pu etre trouve", name);
  }
  delete file;
  m_State = NotFound;
  return m_State;
}

int32_t rkVmd::OpenFile(rkFile *file, uint32_t mode) {
  // Hold the new file before letting go of the old one: they may be the same object.
  if (file != nullptr) file->Hold();
  Close();
  ClearHeader();
  m_Mode = mode;
  m_File = file;
  if (file == nullptr) {
    m_State = Failed;
    return m_State;
  }

  uint8_t signature[4] = {0, 0, 0, 0};
  file->SetPos(0, rkFile::RKFILE_BEGIN);
  if (ReadAll(file, signature, 2) && Get16(signature) == kOldSignature) {
    m_State = OpenOld();
    if (m_State == Opened) return m_State;
    rkReport(this, 0, "rkVmd::OpenOld -> %s Le VMD - ancienne version - n'a pu etre lu normalement",
             FileName());
    Close();
    return m_State;
  }
  file->SetPos(0, rkFile::RKFILE_BEGIN);
  memset(signature, 0, sizeof signature);
  if (ReadAll(file, signature, 4) && memcmp(signature, "2DMV", 4) == 0) {
    rkReport(this, 0, "OpenNew : Les nouveaux entetes n'existent pas encore !");
    m_State = Failed;
    rkReport(this, 0, "rkVmd::OpenOld -> %s Le VMD - nouvelle version - n'a pu etre lu normalement",
             FileName());
    Close();
    return m_State;
  }
  rkReport(this, 0, "rkVmd::OpenOld -> %s le header du VMD n'a pu etre reconnu", FileName());
  m_State = Failed;
  Close();
  return m_State;
}

int32_t rkVmd::OpenOld() {
  rkFile *file = m_File;
  if (file == nullptr) return Failed;
  // One unwind path: whatever was built goes, and the header fields with it. The file stays
  // for the caller's report.
  auto fail = [this]() {
    Drop();
    ClearHeader();
    return Failed;
  };

  // The header: offsets below count from the signature, which was read already.
  uint8_t *header = new (std::nothrow) uint8_t[kHeaderRest + 2];
  if (header == nullptr) return fail();
  if (!ReadAll(file, header + 2, kHeaderRest)) {
    delete[] header;
    rkReport(this, 0, "rkVmd::OpenOld -> %s mauvaise taille de lecture", FileName());
    return fail();
  }
  const uint32_t flags = Get16(header + kHdrFlags);
  m_FrameCount = Get16(header + kHdrFrames);
  m_PartsPerFrame = Get16(header + kHdrParts);
  m_PosX = Get16(header + kHdrX);
  m_PosY = Get16(header + kHdrY);
  m_Width = Get16(header + kHdrWidth);
  m_Height = Get16(header + kHdrHeight);
  m_ReadBufferSize = Get32(header + kHdrReadBuffer);
  m_UnpackBufferSize = Get32(header + kHdrUnpackBuffer);
  m_FrameTableOffset = Get32(header + kHdrFrameTable);

  const bool sane = m_Width > 0 && m_Height > 0 && m_Width <= MaxSide && m_Height <= MaxSide;
  if (flags & kFlag15) {
    if (sane) m_Bitmap = new (std::nothrow) rkBitmap15(m_Width, m_Height, 0, nullptr, 0);
  } else if (flags & kFlag24) {
    if (sane) m_Bitmap = new (std::nothrow) rkBitmap24(m_Width, m_Height, 0, nullptr, 0);
  } else if (flags & (kFlagRefusedA | kFlagRefusedB)) {
    delete[] header;
    rkReport(this, 0, "rkVmd::OpenOld -> %s Format de VMD non encore gere", FileName());
    return fail();
  } else if (flags & kFlag08) {
    if (sane) {
      m_Bitmap = new (std::nothrow) rkBitmap08(m_Width, m_Height, 0, nullptr, nullptr, 0);
      m_Palette = new (std::nothrow) rkPalette(0, 255, nullptr);
      if (m_Bitmap != nullptr && m_Palette != nullptr) {
        m_Palette->SetPalette6Bits(0, 255, header + kHdrPalette);
        static_cast<rkBitmap08 *>(m_Bitmap)->palette->SetPalette6Bits(0, 255,
                                                                       header + kHdrPalette);
      }
    }
  } else {
    delete[] header;
    rkReport(this, 0, "rkVmd::OpenOld -> %s format de VMD non encore gere", FileName());
    return fail();
  }
  delete[] header;
  // A damaged size, or memory that could not be had, leaves no usable frame bitmap.
  if (m_Bitmap == nullptr || uint32_t(m_Bitmap->sizeX) != m_Width ||
      uint32_t(m_Bitmap->sizeY) != m_Height ||
      (m_Bitmap->bytesPerPixel == 1 && m_Palette == nullptr))
    return fail();

  // The frame table lies inside the file: entries, then the records of every frame.
  const uint64_t frameBytes = kFrameEntrySize + uint64_t(kPartRecordSize) * m_PartsPerFrame;
  const uint64_t tableSize = uint64_t(m_FrameCount) * frameBytes;
  if (uint64_t(m_FrameTableOffset) + tableSize > file->GetSize() ||
      m_FrameTableOffset > 0x7FFFFFFFu)
    return fail();
  uint8_t *table = new (std::nothrow) uint8_t[tableSize > 0 ? size_t(tableSize) : 1];
  if (table == nullptr) return fail();
  if (file->SetPos(int32_t(m_FrameTableOffset), rkFile::RKFILE_BEGIN) != 1 ||
      !ReadAll(file, table, uint32_t(tableSize))) {
    delete[] table;
    return fail();
  }

  bool built = true;
  const uint8_t *records = table + size_t(m_FrameCount) * kFrameEntrySize;
  for (uint32_t f = 0; f < m_FrameCount && built; ++f) {
    char frameName[24];
    snprintf(frameName, sizeof frameName, "Frame %05u", f);
    rkList *frame = new (std::nothrow) rkList(frameName);
    if (frame == nullptr || !m_Frames.AddRear(frame)) {
      delete frame;
      built = false;
      break;
    }
    m_Frames.m_Current = m_Frames.m_Tail;
    uint64_t offset = Get32(table + size_t(f) * kFrameEntrySize + 2);
    for (uint32_t i = 0; i < m_PartsPerFrame; ++i) {
      const uint8_t *rec = records + (size_t(f) * m_PartsPerFrame + i) * kPartRecordSize;
      const uint32_t size = Get32(rec + 2);
      if (rec[0] == kVideoPartType && !(m_Mode & NoVideo)) {
        const uint32_t left = Get16(rec + 6), top = Get16(rec + 8);
        uint32_t x = left - m_PosX, y = top - m_PosY;
        uint32_t w = Get16(rec + 10) - left + 1, h = Get16(rec + 12) - top + 1;
        // The rectangle lies wholly inside the frame, or the part changes no pixel.
        if (x > m_Width || y > m_Height || w > m_Width || h > m_Height ||
            uint64_t(x) + w > m_Width || uint64_t(y) + h > m_Height)
          x = y = w = h = 0;
        const uint32_t at = offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(offset);
        rkVmdPart *part = new (std::nothrow) rkVmdVideoPart(at, size, x, y, w, h, Get16(rec + 14));
        if (part == nullptr || !frame->AddRear(part)) {
          delete part;
          built = false;
          break;
        }
      }
      offset += size;  // every record takes its size, whatever its type
    }
    frame->m_Current = frame->m_Head;
  }
  delete[] table;
  if (!built) return fail();

  // Work buffers, no larger than anything a part could need: data comes from the file, and
  // unpacked data is method data for at most the whole frame (three bytes per pixel byte
  // covers the longest run coding).
  if (m_ReadBufferSize > file->GetSize()) m_ReadBufferSize = file->GetSize();
  const uint64_t unpackLimit =
      3 * uint64_t(m_Width) * m_Height * uint32_t(m_Bitmap->bytesPerPixel) + 4096;
  if (m_UnpackBufferSize > unpackLimit) m_UnpackBufferSize = uint32_t(unpackLimit);
  if (m_ReadBufferSize > 0) {
    m_ReadBuffer = new (std::nothrow) uint8_t[m_ReadBufferSize];
    if (m_ReadBuffer == nullptr) return fail();
  }
  if (m_UnpackBufferSize > 0) {
    m_UnpackBuffer = new (std::nothrow) uint8_t[m_UnpackBufferSize];
    if (m_UnpackBuffer == nullptr) return fail();
  }

  m_CurrentFrame = 0;
  m_Frames.m_Current = m_Frames.m_Head;
  DecodeFrame();
  return Opened;
}

void rkVmd::Close() {
  Drop();
  if (m_File != nullptr) {
    rkFile *file = m_File;
    m_File = nullptr;
    file->Release();
  }
}

void rkVmd::Drop() {
  m_Frames.RemoveAll();
  delete[] m_ReadBuffer;
  m_ReadBuffer = nullptr;
  delete[] m_UnpackBuffer;
  m_UnpackBuffer = nullptr;
  delete m_Bitmap;
  m_Bitmap = nullptr;
  delete m_Palette;
  m_Palette = nullptr;
}

void rkVmd::DecodeFrame() {
  if (m_Frames.m_Current == nullptr) return;
  rkList *frame = static_cast<rkList *>(m_Frames.m_Current->m_Object);
  for (rkListNode *node = frame->m_Head; node != nullptr; node = node->m_Next)
    static_cast<rkVmdPart *>(node->m_Object)->Decode(this);
}

void rkVmd::NextFrame() {
  if (m_Frames.m_Current != nullptr) m_Frames.Next();
  if (m_CurrentFrame < m_FrameCount) ++m_CurrentFrame;
  if (m_CurrentFrame >= m_FrameCount) {
    if (!(m_Mode & Loop)) {
      m_State = Ended;
      return;
    }
    m_Frames.m_Current = m_Frames.m_Head;
    m_CurrentFrame = 0;
  }
  DecodeFrame();
  m_State = Playing;
}

void rkVmd::Rewind() {
  if (m_Bitmap != nullptr) m_Bitmap->Clear(0);
  m_Frames.m_Current = m_Frames.m_Head;
  m_CurrentFrame = 0;
  DecodeFrame();
}

void rkVmd::GotoFrame(uint32_t frame) {
  if (frame >= m_FrameCount) {
    if (!(m_Mode & Loop)) {
      m_State = Ended;
      return;
    }
    frame = m_FrameCount > 0 ? frame % m_FrameCount : 0;  // a clip without frames stays at 0
  }
  if (frame == 0 || frame < m_CurrentFrame) Rewind();
  while (m_CurrentFrame < frame) {
    if (m_Frames.m_Current != nullptr) m_Frames.Next();
    ++m_CurrentFrame;
    DecodeFrame();
  }
  m_State = Playing;
}

void rkVmd::DrawFrame(rkBitmap *dest) {
  if (dest == nullptr || m_Bitmap == nullptr) return;
  int32_t x0, y0, x1, y1;
  m_Bitmap->GetDirtyRect(&x0, &y0, &x1, &y1);
  // Empty is x0 > x1 or y0 > y1; a rectangle one column wide (a part on the last column) is
  // drawn too.
  if (x0 > x1 || y0 > y1) return;
  const int32_t depth = dest->bitsPerPixel;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
    return;  // any other depth draws nothing and keeps the dirty rectangle
  m_Bitmap->MoveTo(dest, x0, y0, x1, y1, int32_t(m_PosX) + x0, int32_t(m_PosY) + y0);
  m_Bitmap->ResetDirtyRect();
}
