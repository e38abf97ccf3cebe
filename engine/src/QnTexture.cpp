// QnTexture: slots and their DIB sections, image loading, palettes, the procedural callback,
// copies, removal notices and the scene-file record.
#include "QnTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QnCallBack.h"
#include "QnDriver.h"
#include "QnDriverManager.h"
#include "QnMaterial.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonImageSearch.h"
#include "QuonInternal.h"
#include "QuonRecord.h"
#include "rkBitmap.h"
#include "rkImportExport.h"
#include "rkPalette.h"
#include "windows.h"

namespace {
// Keeps a growable array of image slots, each with a file name, a GDI bitmap and one system-memory
// surface pointer per driver, plus one video surface pointer per driver that the slots share.
// Loading or creating an image fills the slot's bitmap; DirectDraw surfaces are built from it
// later, when the texture becomes current on a device. SetSlotCount replaces the whole array, so
// pointers into it end there, and methods that fill a slot go through EnsureSlot first. Copies and
// saved records carry settings and the slot count rather than pixels; a copy also takes the slot
// names, from which its images can be loaded.
const unsigned kRecordFixed = 24;
// Bytes set aside in the record for each slot. LoadFromBuffer uses this size to check that a
// stated slot count can fit.
const unsigned kSlotReserved = 256;
const size_t kMaxName = 255;

// A DIB section of the size and depth; 256 colour-table entries from the palette when given.
HBITMAP MakeDIB(int width, int height, int bits, const rkPalette *palette, void **pixels) {
  // BITMAPINFO itself has room for one colour, so this struct puts a full 256-entry table straight
  // after the header and is cast for the call below.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info;
  memset(&info, 0, sizeof(info));
  info.header.biSize = 40;
  info.header.biWidth = width;
  // The sign sets the row order: a positive height makes a bottom-up DIB, a negative one puts row
  // 0 first in memory. Load passes a negative height, Create a positive one.
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = (WORD)bits;
  info.header.biCompression = BI_RGB;
  HDC dc = nullptr;
  // Without a palette the colour table stays all zero and no DC is needed, since CreateDIBSection
  // takes a null DC with DIB_RGB_COLORS.
  if (palette != nullptr) {
    info.header.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
      uint32_t rgb = palette->GetRGB((uint32_t)i);
      // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x00FF8000 becomes red
      // 255, green 128, blue 0.
      info.colors[i].rgbRed = (BYTE)(rgb >> 16);
      info.colors[i].rgbGreen = (BYTE)(rgb >> 8);
      info.colors[i].rgbBlue = (BYTE)rgb;
    }
    dc = CreateCompatibleDC(nullptr);
  }
  HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                    pixels, nullptr, 0);
  if (dc != nullptr) {
    if (bitmap != nullptr) {
      // SetDIBColorTable acts on the bitmap selected into the DC. The old object must go back in
      // before the DC is deleted, so that the bitmap is free to be selected elsewhere.
      HGDIOBJ old = SelectObject(dc, bitmap);
      SetDIBColorTable(dc, 0, 256, info.colors);
      SelectObject(dc, old);
    }
    DeleteDC(dc);
  }
  return bitmap;
}

// Empties a slot but keeps its surfaces array, so the slot can be filled again. Code that drops
// the slot itself must free that array too, as SetSlotCount and the destructor do. Pointers are
// cleared after release, so a second call finds nothing to do.
void FreeSlot(_QN_TEXTURESLOT &slot, int drivers) {
  if (slot.bitmap != nullptr) DeleteObject(slot.bitmap);
  slot.bitmap = nullptr;
  free(slot.name);
  slot.name = nullptr;
  if (slot.surfaces != nullptr)
    for (int d = 0; d < drivers; ++d)
      if (slot.surfaces[d] != nullptr) {
        slot.surfaces[d]->Release();
        slot.surfaces[d] = nullptr;
      }
}

// Null comes back both for null text and when memory runs out; CreateCopy tells the two apart by
// looking at the source name again. The result is released with free.
char *CopyText(const char *text) { return text != nullptr ? strdup(text) : nullptr; }
}  // namespace

QnTexture::QnTexture() : QnObject() { InitTexture(); }

QnTexture::QnTexture(const char *name) : QnObject(name) { InitTexture(); }

// Sizes and depth of -1 mean not known yet, which lasts until surfaces are built. A driver index
// of -1 means that no driver is bound.
void QnTexture::InitTexture() {
  SetClassID(QNCID_TEXTURE);
  m_Type = QNTEXTURE_NORMAL;
  m_Width = m_Height = m_BytesPerLine = m_BitsPerPixel = -1;
  m_SlotCount = 0;
  m_CurrentSlot = 0;
  m_AlphaMask = m_RedMask = m_GreenMask = m_BlueMask = 0;
  m_Transparent = 0;
  m_TransparentColor = 0;
  m_ProceduralCallBack = nullptr;
  m_DriverIndex = -1;
  m_RemapToDisplay = 1;
  m_Slots = nullptr;
  m_DriverSlots = std::max(QuonGetDriverCount(), 0);
  m_VideoSurfaces = m_DriverSlots > 0 ? static_cast<IDirectDrawSurface3 **>(
                                            calloc((size_t)m_DriverSlots, sizeof(void *)))
                                      : nullptr;
  // With the count at 0, loops over m_DriverSlots skip a null m_VideoSurfaces. EnsureDriverArrays
  // can still grow the array later.
  if (m_VideoSurfaces == nullptr) m_DriverSlots = 0;
  m_Palette = nullptr;
  m_D3DTexture = nullptr;
}

// ReleaseAllSlots has to come first: it needs m_Slots and m_DriverSlots to reach the bitmaps and
// surfaces, and the arrays that hold them can be freed only afterwards.
QnTexture::~QnTexture() {
  ReleaseAllSlots();
  for (int s = 0; s < m_SlotCount; ++s) free(m_Slots[s].surfaces);
  free(m_Slots);
  m_Slots = nullptr;
  m_SlotCount = 0;
  QuonSafeRelease(m_D3DTexture);
  for (int d = 0; d < m_DriverSlots; ++d) QuonSafeRelease(m_VideoSurfaces[d]);
  free(m_VideoSurfaces);
  m_VideoSurfaces = nullptr;
  QuonSafeRelease(m_Palette);
  RemoveProceduralCallBack();
}

int QnTexture::GetObjectSize() {
  int size = QnObject::GetObjectSize() + (int)(sizeof(QnTexture) - sizeof(QnObject));
  size += m_SlotCount * (int)sizeof(_QN_TEXTURESLOT);
  // One pointer array for each slot and one more for the video surfaces, hence the extra 1.
  size += (m_SlotCount + 1) * m_DriverSlots * (int)sizeof(void *);
  for (int s = 0; s < m_SlotCount; ++s) {
    const _QN_TEXTURESLOT &slot = m_Slots[s];
    for (int d = 0; d < m_DriverSlots; ++d)
      if (slot.surfaces != nullptr && slot.surfaces[d] != nullptr) size += (int)sizeof(void *);
    // Uses the texture-wide size for each slot that has a bitmap: at 8 bits and 64 by 64 that adds
    // 8 * 64 * 64 / 8 = 4096 bytes. While the depth is still -1, bitmaps add nothing.
    if (slot.bitmap != nullptr && m_BitsPerPixel > 0)
      size += m_BitsPerPixel * m_Width * m_Height / 8;
    if (slot.name != nullptr) size += (int)strlen(slot.name);
  }
  for (int d = 0; d < m_DriverSlots; ++d)
    if (m_VideoSurfaces[d] != nullptr) size += (int)sizeof(void *);
  return size;
}


// ---- Slots ----

long QnTexture::SetSlotCount(int n) {
  // A count of 0 is refused; ReleaseAllSlots empties the slots while keeping their number.
  if (n < 1) return E_INVALIDARG;
  // Everything that can fail happens before the old array is touched, so after E_OUTOFMEMORY the
  // texture still has its former slots. calloc leaves the added slots without bitmap, name or
  // surfaces.
  _QN_TEXTURESLOT *slots = static_cast<_QN_TEXTURESLOT *>(calloc((size_t)n, sizeof(_QN_TEXTURESLOT)));
  if (slots == nullptr) return E_OUTOFMEMORY;
  for (int s = m_SlotCount; s < n; ++s) {
    if (m_DriverSlots == 0) continue;
    slots[s].surfaces =
        static_cast<IDirectDrawSurface3 **>(calloc((size_t)m_DriverSlots, sizeof(void *)));
    if (slots[s].surfaces == nullptr) {
      // Frees the surface arrays made by this call, from the old count up to the slot that failed.
      // The entries before them are still zero and own nothing.
      for (int k = m_SlotCount; k < s; ++k) free(slots[k].surfaces);
      free(slots);
      return E_OUTOFMEMORY;
    }
  }
  // Shrinking from 5 slots to 3 releases slots 3 and 4. Their surface arrays go as well, because
  // ReleaseSlot leaves those allocated.
  for (int s = n; s < m_SlotCount; ++s) {
    ReleaseSlot(s);
    free(m_Slots[s].surfaces);
  }
  int keep = std::min(n, m_SlotCount);
  // The kept slots move byte for byte, and ownership of their bitmaps, names and surfaces moves
  // with them. That is why the old block is freed without releasing its contents.
  if (keep > 0) memcpy(slots, m_Slots, sizeof(_QN_TEXTURESLOT) * (size_t)keep);
  free(m_Slots);
  m_Slots = slots;
  m_SlotCount = n;
  return 0;
}

// Asking for slot 4 in a texture with 2 slots grows it to 5. Since this may replace m_Slots,
// callers take their slot reference after the call, not before.
long QnTexture::EnsureSlot(int slot) {
  if (slot < 0) return E_INVALIDARG;
  return slot < m_SlotCount ? 0 : SetSlotCount(slot + 1);
}

// The slots share one video surface per driver, so a change of slot has to copy the new slot's
// pixels into it through Restore. An error from Restore is returned with the index already moved.
long QnTexture::Seek(int n) {
  if (n < 0 || n >= m_SlotCount) return E_INVALIDARG;
  bool changed = n != m_CurrentSlot;
  m_CurrentSlot = n;
  if (changed && m_DriverIndex >= 0 && m_DriverIndex < m_DriverSlots &&
      m_VideoSurfaces[m_DriverIndex] != nullptr)
    return Restore();
  return 0;
}

// The pointer leads into m_Slots and lasts until SetSlotCount next replaces the array.
_QN_TEXTURESLOT *QnTexture::GetTextureSlot(int n) {
  return n >= 0 && n < m_SlotCount ? &m_Slots[n] : nullptr;
}

long QnTexture::ReleaseSlot(int n) {
  if (n < 0 || n >= m_SlotCount) return E_INVALIDARG;
  FreeSlot(m_Slots[n], m_DriverSlots);
  return 0;
}

// Goes on after a failure so that the remaining slots are still released, and returns the last
// error seen. The slot count does not change.
long QnTexture::ReleaseAllSlots() {
  long result = 0;
  for (int s = 0; s < m_SlotCount; ++s) {
    long r = ReleaseSlot(s);
    if (r != 0) result = r;
  }
  return result;
}

// Builds the new DIB completely before replacing the slot's bitmap and name, so a failed load
// leaves both as they were. Surfaces already made from the old bitmap are not touched here.
long QnTexture::Load(const char *fileName, int slot) {
  if (fileName == nullptr || fileName[0] == '\0' || slot < 0) return E_INVALIDARG;
  rkImportExport *loader = GetImportExport();
  rkImportExport local;
  if (loader == nullptr) loader = &local;
  rkBitmap *image = nullptr;
  if (loader->LoadImage(fileName, &image, 1) != 0 || image == nullptr) return QNERR_FILE_LOAD_FAILED;
  long result = EnsureSlot(slot);
  if (result != 0) {
    image->Release();
    return result;
  }
  if (image->bitsPerPixel == 16) {
    // A 16-bit DIB without compression holds 5-5-5 pixels.
    rkBitmap15 *converted = new (std::nothrow) rkBitmap15((uint32_t)image->sizeX, (uint32_t)image->sizeY);
    // The bitmap object can exist without its pixel memory, so both are checked, and the source
    // image is released on this path too.
    if (converted == nullptr || converted->data == nullptr) {
      if (converted != nullptr) converted->Release();
      image->Release();
      return E_OUTOFMEMORY;
    }
    image->Move(converted, 0, 0, image->sizeX - 1, image->sizeY - 1, 0, 0);
    image->Release();
    image = converted;
  }
  // Rounds an odd depth up to the next even one: 15 becomes 16, while 8, 24 and 32 stay the same.
  int bits = (image->bitsPerPixel + 1) & ~1;
  // The cast to rkBitmap08 is made only below 15 bits, where the image is taken to carry a
  // palette.
  const rkPalette *palette =
      image->bitsPerPixel < 15 ? static_cast<rkBitmap08 *>(image)->palette : nullptr;
  void *pixels = nullptr;
  // The rows are copied in picture order (row 0 at the top, through the line table), so the
  // DIB is always described top-down: a bitmap stored top-first (a converted 16-bit image, a
  // top-down file) would otherwise come out upside down on its surfaces.
  HBITMAP dib = MakeDIB(image->sizeX, -image->sizeY, bits, palette, &pixels);
  if (dib == nullptr || pixels == nullptr) {
    if (dib != nullptr) DeleteObject(dib);
    image->Release();
    return E_FAIL;
  }
  // Each DIB row holds exactly the picture's row, padded to 4 bytes: nothing is read past a row.
  const size_t rowBytes = (size_t)image->bytesPerPixel * (size_t)image->sizeX;
  // Five pixels of 3 bytes give rowBytes 15 and a pitch of (15 + 3) & ~3 = 16.
  const size_t dibPitch = (rowBytes + 3) & ~(size_t)3;
  for (int y = 0; y < image->sizeY; ++y)
    memcpy(static_cast<unsigned char *>(pixels) + (size_t)y * dibPitch, image->lineTable[y], rowBytes);
  _QN_TEXTURESLOT &s = m_Slots[slot];
  if (s.bitmap != nullptr) DeleteObject(s.bitmap);
  s.bitmap = dib;
  // The old name is freed before fileName is copied, so fileName must not point at this slot's own
  // name. SlotBitmap passes a duplicate for that reason.
  free(s.name);
  s.name = CopyText(fileName);
  image->Release();
  return 0;
}

// On success the slot owns the bitmap handle and deletes it later; on an error it stays with the
// caller. Passing the handle that the slot already holds is allowed, as the check below then keeps
// it from being deleted.
long QnTexture::Load(const char *name, void *bitmap, int slot) {
  if (name == nullptr || name[0] == '\0' || bitmap == nullptr) return QNERR_FILE_LOAD_FAILED;
  long result = EnsureSlot(slot);
  if (result != 0) return result;
  _QN_TEXTURESLOT &s = m_Slots[slot];
  free(s.name);
  s.name = CopyText(name);
  if (s.bitmap != nullptr && s.bitmap != bitmap) DeleteObject(s.bitmap);
  s.bitmap = static_cast<HBITMAP>(bitmap);
  return 0;
}

// Replaces the slot's bitmap and leaves its name alone. No palette is given, so at 8 bits or fewer
// the colour table is all zero. EnsureSlot refuses a negative slot.
long QnTexture::Create(int width, int height, int bitsPerPixel, int slot) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  long result = EnsureSlot(slot);
  if (result != 0) return result;
  void *pixels = nullptr;
  HBITMAP dib = MakeDIB(width, height, bitsPerPixel, nullptr, &pixels);
  if (dib == nullptr) return E_FAIL;
  _QN_TEXTURESLOT &s = m_Slots[slot];
  if (s.bitmap != nullptr) DeleteObject(s.bitmap);
  s.bitmap = dib;
  return 0;
}

long QnTexture::Save(const char *, int slot) {
  if (slot < 0 || slot >= m_SlotCount) return E_INVALIDARG;
  return m_Slots[slot].bitmap == nullptr ? QNERR_TEXTURE_NOSURFACE : 0;
}

// ---- Palette ----

void QnTexture::GetPaletteEntries(unsigned long start, unsigned long count, PALETTEENTRY *entries) {
  if (m_Palette == nullptr || entries == nullptr) return;
  // The result goes to the debugger output as text, success included; the caller gets no status.
  OutputDebugStringA(QuonErrorToString(m_Palette->GetEntries(0, (DWORD)start, (DWORD)count, entries)));
}

void QnTexture::SetPaletteEntries(unsigned long start, unsigned long count, PALETTEENTRY *entries) {
  // The first and last entries of the range are left out: start 0 and count 256 write entries 1 to
  // 254, taken from entries[1] onwards. Below 3 nothing would remain, and the unsigned count - 2
  // could wrap round.
  if (m_Palette == nullptr || entries == nullptr || count < 3) return;
  OutputDebugStringA(QuonErrorToString(
      m_Palette->SetEntries(0, (DWORD)(start + 1), (DWORD)(count - 2), entries + 1)));
}

uint32_t QnTexture::GetPaletteEntry(unsigned long i) {
  if (m_Palette == nullptr) return 0;
  PALETTEENTRY e;
  memset(&e, 0, sizeof(e));
  m_Palette->GetEntries(0, (DWORD)i, 1, &e);
  // The top byte is set to 255, so a black entry gives 0xFF000000 and differs from the 0 returned
  // without a palette.
  return 0xFF000000u | ((uint32_t)e.peRed << 16) | ((uint32_t)e.peGreen << 8) | e.peBlue;
}

void QnTexture::SetPaletteEntry(unsigned long i, unsigned long color) {
  if (m_Palette == nullptr) return;
  PALETTEENTRY e;
  e.peRed = (BYTE)(color >> 16);
  e.peGreen = (BYTE)(color >> 8);
  e.peBlue = (BYTE)color;
  // The top byte of the colour becomes the entry's flags, so a caller who wants none passes 0
  // there.
  e.peFlags = (BYTE)(color >> 24);
  m_Palette->SetEntries(0, (DWORD)i, 1, &e);
}

// ---- Procedural callback ----

long QnTexture::SetProceduralCallBack(QNTEXTURECALLBACK function, void *argument) {
  if (function == nullptr) return E_INVALIDARG;
  // The old callback goes before the new one is created, so after E_OUTOFMEMORY the texture has
  // none.
  RemoveProceduralCallBack();
  QnCallBack *cb = QuonCreateCallBack(this, "Callback");
  if (cb == nullptr) return E_OUTOFMEMORY;
  cb->Release();  // the texture keeps the owner's reference only
  cb->SetFunction(reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  m_ProceduralCallBack = cb;
  return 0;
}

long QnTexture::RemoveProceduralCallBack() {
  QnCallBack *cb = m_ProceduralCallBack;
  // Cleared before the release, so that if the release leads back into this object, no pointer to
  // the outgoing callback is found.
  m_ProceduralCallBack = nullptr;
  if (cb != nullptr) cb->Release();
  return 0;
}

// The function is kept under the general callback type and must be cast back to QNTEXTURECALLBACK,
// the type it was registered with, before it is called.
void QnTexture::CallProceduralCallBack(QnDevice *device) {
  QnCallBack *cb = m_ProceduralCallBack;
  if (cb != nullptr && cb->GetFunction() != nullptr)
    reinterpret_cast<QNTEXTURECALLBACK>(cb->GetFunction())(device, this, cb->GetArgument());
}

// Forgets the callback without releasing it. NotifyRemoval uses this when the callback itself is
// being removed.
void QnTexture::DropCallBack(QnCallBack *callback) {
  if (callback == m_ProceduralCallBack) m_ProceduralCallBack = nullptr;
}

// ---- Copies and removal ----

long QnTexture::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = QuonOpenCopy(this, QNCID_TEXTURE, QuonCopyOf<QuonCreateTexture>, place, name, scene,
                             [&] { return QnObject::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  // Bitmaps, surfaces, the palette and the bound driver are not carried over. The copy gets the
  // slot names, and SlotBitmap loads an image by its name when a surface is first needed.
  QnTexture *copy = static_cast<QnTexture *>(*place);
  copy->m_Type = m_Type;
  copy->m_Width = m_Width;
  copy->m_Height = m_Height;
  copy->m_BytesPerLine = m_BytesPerLine;
  copy->m_BitsPerPixel = m_BitsPerPixel;
  copy->m_AlphaMask = m_AlphaMask;
  copy->m_RedMask = m_RedMask;
  copy->m_GreenMask = m_GreenMask;
  copy->m_BlueMask = m_BlueMask;
  copy->m_Transparent = m_Transparent;
  copy->m_TransparentColor = m_TransparentColor;
  bool failed = false;
  if (m_ProceduralCallBack != nullptr)
    failed = copy->SetProceduralCallBack(
                 reinterpret_cast<QNTEXTURECALLBACK>(m_ProceduralCallBack->GetFunction()),
                 m_ProceduralCallBack->GetArgument()) != 0;
  if (!failed && m_SlotCount > 0) {
    failed = copy->SetSlotCount(m_SlotCount) != 0;
    for (int s = 0; s < m_SlotCount && !failed; ++s) {
      copy->m_Slots[s].name = CopyText(m_Slots[s].name);
      // A null name counts as a failure only if the source slot had one.
      failed = m_Slots[s].name != nullptr && copy->m_Slots[s].name == nullptr;
    }
  }
  if (failed) {
    QuonDeleteObject(copy);
    *place = nullptr;
    g_ObjectRegistry.RecordError(E_OUTOFMEMORY, this);
    return E_OUTOFMEMORY;
  }
  // Assigned after SetSlotCount, so the slots it refers to exist by then.
  copy->m_CurrentSlot = m_CurrentSlot;
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

// The class ID decides which cast is valid. A material drops this texture, a scene has it
// detached, and a callback is forgotten.
long QnTexture::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  int cid = removed->GetClassID();
  if (cid == QNCID_MATERIAL) {
    QnMaterial *material = static_cast<QnMaterial *>(removed);
    if (material->GetTexture() == this) material->SetTexture(nullptr);
  }
  if (cid == QNCID_SCENEMANAGER && GetClassID() == QNCID_TEXTURE) {
    QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
    if (scene->IsObjectAttached(this)) scene->DetachObject(this);
  }
  if (cid == QNCID_CALLBACK) DropCallBack(static_cast<QnCallBack *>(removed));
  return 0;
}

// ---- Scene-file record ----

unsigned char *QnTexture::SaveToBuffer(unsigned *size) {
  if (size != nullptr) *size = 0;
  unsigned nameSize = (unsigned)NameSize();
  // An 8-byte name and 2 slots give 24 + 8 + 2 * 256 = 544 bytes. The slot areas stay zero as
  // calloc left them.
  unsigned total = kRecordFixed + nameSize + kSlotReserved * (unsigned)m_SlotCount;
  unsigned char *buffer = static_cast<unsigned char *>(calloc(total, 1));
  if (buffer == nullptr) return nullptr;
  QnRecordWriter w{buffer, total, 0};
  // These six fields fill the 24 fixed bytes, and LoadFromBuffer reads them in the same order, so
  // both must change together.
  w.U32(total);
  w.U32((uint32_t)m_Transparent);
  w.U32(m_TransparentColor);
  w.U32((uint32_t)GetID());
  w.U32(nameSize);
  w.U32((uint32_t)m_SlotCount);
  if (nameSize != 0) w.Bytes(GetName(), nameSize);
  if (size != nullptr) *size = total;
  return buffer;
}

long QnTexture::LoadFromBuffer(const unsigned char *record, unsigned size) {
  if (record == nullptr) return E_INVALIDARG;
  QnRecordReader r{record, size, 0, false};
  uint32_t total = r.U32();
  if (r.failed || total < kRecordFixed || total > size) return QNERR_FILE_LOAD_FAILED;
  // Limits the reader to this record, so bytes that follow it in the buffer cannot be taken as
  // part of it.
  r.size = total;
  uint32_t transparent = r.U32(), color = r.U32(), savedID = r.U32(), nameSize = r.U32();
  uint32_t slots = r.U32();
  const unsigned char *name = nameSize != 0 ? r.Bytes(nameSize) : nullptr;
  // Dividing avoids the overflow that slots * 256 could cause. In a 544-byte record with an 8-byte
  // name, 512 bytes remain, which allows 2 slots. The checks come before the first member is
  // changed.
  if (r.failed || slots > (total - r.pos) / kSlotReserved || slots > 0x7FFFFFFFu)
    return QNERR_FILE_LOAD_FAILED;
  m_Transparent = (int)transparent;
  m_TransparentColor = color;
  g_ObjectRegistry.SetRemappedID(this, (int)savedID);
  if (slots > 0) {
    long result = SetSlotCount((int)slots);
    if (result != 0) return result;
  }
  if (name != nullptr) {
    char text[kMaxName + 1];
    // Longer names are cut to 255 bytes, and the terminator is added here whether or not the saved
    // bytes had one.
    size_t n = std::min<size_t>(nameSize, kMaxName);
    memcpy(text, name, n);
    text[n] = '\0';
    SetName(text);
  }
  return 0;
}
