// QnTexture's surfaces: the system-memory surface of each slot and the video-memory copy of the
// current slot for the bound driver, the palette, becoming current, locks and colour keys.
#include <cstdlib>
#include <cstring>

#include "QnDevice.h"
#include "QnDriver.h"
#include "QnDriverManager.h"
#include "QnTexture.h"
#include "QuonErrors.h"
#include "windows.h"

namespace {
// Carries a slot's image from its GDI bitmap to a system-memory surface, from there to the one
// video surface of the bound driver, and hands the Direct3D texture handle to the device.
// SetAsCurrent drives this: it sets m_DriverIndex, builds a missing slot surface and fetches the
// cached texture interface. Restore, the DC locks and the colour key work on m_DriverIndex and so
// need a driver to be bound first. System surfaces are the source from which video memory is
// refilled.
const DWORD kDescFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;  // 0x1007

// QueryInterface adds a reference, so the caller must release the result. A null surface gives
// null, which lets callers pass a lookup result straight in.
IDirect3DTexture2 *TextureOf(IDirectDrawSurface3 *surface) {
  IDirect3DTexture2 *texture = nullptr;
  if (surface != nullptr &&
      surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void **>(&texture)) != DD_OK)
    texture = nullptr;
  return texture;
}

// If realloc fails, the old block is still valid and array keeps pointing at it. The entries from
// from up to to are set to null, because realloc leaves them undefined.
bool Grow(IDirectDrawSurface3 **&array, int from, int to) {
  IDirectDrawSurface3 **grown = static_cast<IDirectDrawSurface3 **>(
      realloc(array, sizeof(IDirectDrawSurface3 *) * (size_t)to));
  if (grown == nullptr) return false;
  for (int i = from; i < to; ++i) grown[i] = nullptr;
  array = grown;
  return true;
}
}  // namespace

// Drivers may be counted after the texture was made, so the arrays are extended when needed; they
// do not shrink.
bool QnTexture::EnsureDriverArrays() {
  const int drivers = QuonGetDriverCount();
  if (drivers <= m_DriverSlots) return true;
  if (!Grow(m_VideoSurfaces, m_DriverSlots, drivers)) return false;
  // A slot without an array starts from 0, so that its whole new array is cleared.
  for (int s = 0; s < m_SlotCount; ++s)
    if (!Grow(m_Slots[s].surfaces, m_Slots[s].surfaces != nullptr ? m_DriverSlots : 0, drivers))
      return false;
  // Raised only once all the arrays have grown. After a failure part of the way, some are longer
  // than m_DriverSlots says, which does no harm, and the next call grows them again.
  m_DriverSlots = drivers;
  return true;
}

// The surface must not be null. DirectDraw needs dwSize filled in before the call.
DDSURFACEDESC QnTexture::DescribeSurface(IDirectDrawSurface3 *surface) {
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  surface->GetSurfaceDesc(&desc);
  return desc;
}

long QnTexture::Reported(long result) {
  if (result != 0) QuonReportFailure(result);
  return result;
}

// Out-of-range indices give null, so callers can pass an unbound m_DriverIndex of -1 without
// checking it first.
IDirectDrawSurface3 *QnTexture::SlotSurface(int slot, int driver) const {
  if (slot < 0 || slot >= m_SlotCount || driver < 0 || driver >= m_DriverSlots) return nullptr;
  return m_Slots[slot].surfaces != nullptr ? m_Slots[slot].surfaces[driver] : nullptr;
}

IDirectDrawSurface3 *QnTexture::VideoSurface(int driver) const {
  return driver >= 0 && driver < m_DriverSlots ? m_VideoSurfaces[driver] : nullptr;
}

// Gets the slot's bitmap, loading it by name when only the name is there, as in a fresh copy. The
// slot index must already be valid.
bool QnTexture::SlotBitmap(int slot, DIBSECTION *dib) {
  _QN_TEXTURESLOT &s = m_Slots[slot];
  if (s.bitmap == nullptr) {
    if (s.name == nullptr) return false;
    // Load frees the slot's name before copying its argument, so it is given a duplicate. The
    // reference s survives the call because the slot exists and the array is not replaced.
    char *name = strdup(s.name);
    long loaded = name != nullptr ? Load(name, slot) : E_OUTOFMEMORY;
    free(name);
    if (loaded != 0 || s.bitmap == nullptr) return false;
  }
  memset(dib, 0, sizeof(*dib));
  return GetObjectA(s.bitmap, sizeof(*dib), dib) != 0;
}

// CreateSurface returns the first version of the interface. The third is queried from it and the
// first released, leaving *out with the one reference that the caller owns.
long QnTexture::NewSurface(IDirectDraw2 *directDraw, DDSURFACEDESC *desc, IDirectDrawSurface3 **out) {
  *out = nullptr;
  IDirectDrawSurface *made = nullptr;
  long result = directDraw->CreateSurface(desc, &made, nullptr);
  if (result != DD_OK) return Reported(result);
  result = made->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(out));
  made->Release();
  if (result != DD_OK) *out = nullptr;
  return Reported(result);
}

long QnTexture::MakePalette(IDirectDraw2 *directDraw, HBITMAP bitmap) {
  // One palette serves the whole texture: the first palettised slot to be built supplies the
  // colours, and later slots reuse it.
  if (m_Palette != nullptr) return 0;
  RGBQUAD table[256];
  memset(table, 0, sizeof(table));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The colour table is read through a DC that has the bitmap selected. A bitmap without a table,
  // such as a 24-bit one, gives 0.
  UINT count = GetDIBColorTable(dc, 0, 256, table);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (count == 0) return 0;  // an empty table makes no palette
  PALETTEENTRY entries[256];
  // GDI stores table entries as blue, green, red, while DirectDraw wants red first, so they are
  // rebuilt field by field.
  for (int i = 0; i < 256; ++i)
    entries[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  long result = directDraw->CreatePalette(count <= 16 ? DDPCAPS_4BIT : DDPCAPS_8BIT, entries,
                                          &m_Palette, nullptr);
  if (result != DD_OK) m_Palette = nullptr;
  return Reported(result);
}

long QnTexture::CopyBitmap(HBITMAP bitmap, IDirectDrawSurface3 *surface, int width, int height) {
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, bitmap);
  HDC target = nullptr;
  long result = surface->GetDC(&target);
  if (result == DD_OK) {
    // GDI converts between the pixel formats here, so the bitmap and the surface may differ in
    // depth.
    BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // A surface stays locked while its DC is out, so it must be given back before the surface is
    // used again.
    surface->ReleaseDC(target);
  }
  SelectObject(source, old);
  DeleteDC(source);
  return Reported(result);
}

void QnTexture::TakeDescription(IDirectDrawSurface3 *surface) {
  DDSURFACEDESC desc = DescribeSurface(surface);
  m_Width = (int)desc.dwWidth;
  m_Height = (int)desc.dwHeight;
  m_BytesPerLine = (int)desc.lPitch;
  m_BitsPerPixel = (int)desc.ddpfPixelFormat.dwRGBBitCount;
  m_RedMask = desc.ddpfPixelFormat.dwRBitMask;
  m_GreenMask = desc.ddpfPixelFormat.dwGBitMask;
  m_BlueMask = desc.ddpfPixelFormat.dwBBitMask;
  m_AlphaMask = desc.ddpfPixelFormat.dwRGBAlphaBitMask;
}

// The slot and driver arrays are brought up to size before any reference into them is taken. An
// existing surface for this driver is dropped and built anew.
long QnTexture::CreateSlotSurfaceFromBitmap(QnDevice *device, int slot) {
  long result = EnsureSlot(slot);
  if (result != 0) return result;
  if (!EnsureDriverArrays()) return E_OUTOFMEMORY;
  if (device == nullptr || device->GetDriver() == nullptr || device->GetD3DDevice() == nullptr ||
      device->GetDriver()->pDirectDraw == nullptr)
    return QNERR_NODEVICE;
  const int driver = device->GetDriverIndex();
  if (driver < 0 || driver >= m_DriverSlots || m_Slots[slot].surfaces == nullptr) return QNERR_NODEVICE;
  DIBSECTION dib;
  if (!SlotBitmap(slot, &dib)) return QNERR_NODEVICE;
  _QN_TEXTURESLOT &s = m_Slots[slot];
  // A top-down bitmap can be described with a negative height; the surface needs the plain number
  // of rows.
  const int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
  QuonSafeRelease(s.surfaces[driver]);
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  // With remapping on, the format is chosen for the display's depth, otherwise for the bitmap's
  // own. On a 16-bit display an 8-bit image is then matched against 16 bits.
  int depth = m_RemapToDisplay != 0 ? device->GetBitsPerPixel() : dib.dsBm.bmBitsPixel;
  QuonGetBestTextureFormat(driver, depth, &desc.ddpfPixelFormat);
  desc.dwWidth = (DWORD)width;
  desc.dwHeight = (DWORD)height;
  m_Width = width;
  m_Height = height;
  desc.dwFlags = kDescFlags;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  IDirectDraw2 *directDraw = device->GetDriver()->pDirectDraw;
  if ((result = NewSurface(directDraw, &desc, &s.surfaces[driver])) != DD_OK) return result;
  IDirectDrawSurface3 *surface = s.surfaces[driver];
  if (desc.ddpfPixelFormat.dwRGBBitCount <= 8) {
    if ((result = MakePalette(directDraw, s.bitmap)) != DD_OK) return result;
    // MakePalette succeeds without making a palette when the bitmap has no colour table, hence the
    // null check.
    if (m_Palette != nullptr && (result = surface->SetPalette(m_Palette)) != DD_OK)
      return Reported(result);
  }
  // The palette is attached before this copy, so that GDI can match colours against it when
  // drawing to a palettised surface.
  if ((result = CopyBitmap(s.bitmap, surface, width, height)) != DD_OK) return result;
  SetTransparentColor(m_TransparentColor);
  // The result is ignored on purpose: without a video surface, TakeD3DTexture falls back to the
  // system one.
  SystemToVideoMemory(device);
  // The texture-wide pitch, depth and colour masks are taken from slot 0.
  if (slot == 0) TakeDescription(surface);
  return 0;
}

long QnTexture::SystemToVideoMemory(QnDevice *device) {
  if (device == nullptr || device->GetDriver() == nullptr) return 0;
  const int driver = device->GetDriverIndex();
  IDirectDrawSurface3 *system = SlotSurface(m_CurrentSlot, driver);
  // Does nothing unless the device's driver is the bound one, the current slot has a system
  // surface and no video surface exists yet.
  if (driver != m_DriverIndex || system == nullptr || VideoSurface(driver) != nullptr) return 0;
  IDirectDraw2 *directDraw = device->GetDriver()->pDirectDraw;
  if (directDraw == nullptr) return 0;
  DDSURFACEDESC desc = DescribeSurface(system);
  // The copy keeps the size and pixel format and changes the memory type. DDSCAPS_ALLOCONLOAD puts
  // off the allocation until a texture is loaded into it, which Restore does at the end.
  desc.ddsCaps.dwCaps = (desc.ddsCaps.dwCaps & ~DDSCAPS_SYSTEMMEMORY) | DDSCAPS_VIDEOMEMORY |
                        DDSCAPS_ALLOCONLOAD;
  desc.dwFlags = kDescFlags;
  // A failure leaves the texture working from system memory.
  long result = NewSurface(directDraw, &desc, &m_VideoSurfaces[driver]);
  if (result != DD_OK) return result;
  if (m_Palette != nullptr && (result = m_VideoSurfaces[driver]->SetPalette(m_Palette)) != DD_OK)
    return result;
  return Restore();
}

// Having no driver or valid slot counts as nothing to do and returns 0, while a missing surface is
// an error.
long QnTexture::Restore() {
  if (m_DriverIndex < 0 || m_CurrentSlot < 0 || m_CurrentSlot >= m_SlotCount) return 0;
  IDirectDrawSurface3 *video = VideoSurface(m_DriverIndex);
  IDirectDrawSurface3 *system = SlotSurface(m_CurrentSlot, m_DriverIndex);
  if (video == nullptr || system == nullptr) return QNERR_TEXTURE_NOSURFACE;
  // Video memory can be lost, for example on a mode change. Restoring gives back the memory but
  // not its contents, so the pixels are loaded again from the system surface.
  long result = video->Restore();
  IDirect3DTexture2 *to = TextureOf(video), *from = TextureOf(system);
  if (to != nullptr && from != nullptr) result = Reported(to->Load(from));
  // TextureOf added a reference to each, so both are released even when only one of them was
  // obtained.
  if (to != nullptr) to->Release();
  if (from != nullptr) from->Release();
  return result;
}

long QnTexture::FreeVideoMemory() {
  if (m_DriverIndex < 0) return -1;
  if (VideoSurface(m_DriverIndex) != nullptr) {
    // The cached interface may belong to the video surface and would keep it alive, so it is
    // released first.
    QuonSafeRelease(m_D3DTexture);
    QuonSafeRelease(m_VideoSurfaces[m_DriverIndex]);
  }
  return 0;
}

long QnTexture::DestroySurfaces() {
  FreeVideoMemory();
  // FreeVideoMemory leaves the cached texture alone when there is no video surface; in that case
  // it belongs to a system surface and has to go here.
  QuonSafeRelease(m_D3DTexture);
  // Only the bound driver's surfaces are released; those of other drivers stay.
  if (m_DriverIndex >= 0 && m_DriverIndex < m_DriverSlots)
    for (int s = 0; s < m_SlotCount; ++s)
      if (m_Slots[s].surfaces != nullptr) QuonSafeRelease(m_Slots[s].surfaces[m_DriverIndex]);
  return 0;
}

void QnTexture::RemapToDisplay(QnDevice *device, int flag) {
  if (device == nullptr) return;
  int remap = flag > 1 ? 1 : flag;
  if (remap == m_RemapToDisplay) return;
  m_RemapToDisplay = remap;
  // The pixel format is fixed when a surface is created, so a change of the flag means building
  // each slot's surface again.
  DestroySurfaces();
  for (int s = 0; s < m_SlotCount; ++s) CreateSlotSurfaceFromBitmap(device, s);
}

// Prefers the video surface and falls back to the current slot's system surface. The reference
// belongs to m_D3DTexture, so callers must not release it.
IDirect3DTexture2 *QnTexture::TakeD3DTexture() {
  if (m_D3DTexture == nullptr) {
    IDirectDrawSurface3 *video = VideoSurface(m_DriverIndex);
    m_D3DTexture = TextureOf(video != nullptr ? video : SlotSurface(m_CurrentSlot, m_DriverIndex));
  }
  return m_D3DTexture;
}

long QnTexture::SetAsCurrent(QnDevice *device) {
  if (device == nullptr) return QNERR_NODEVICE;
  if (m_SlotCount == 0 || m_CurrentSlot < 0 || m_CurrentSlot >= m_SlotCount) {
    device->SetState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    return QNERR_TEXTURE_NOSURFACE;
  }
  // The cached interface comes from a surface of the previous driver and cannot be used with
  // another one.
  if (m_D3DTexture != nullptr && m_DriverIndex != device->GetDriverIndex())
    QuonSafeRelease(m_D3DTexture);
  // Must be set before the slot surface is created: SystemToVideoMemory and the colour key both
  // compare or look up m_DriverIndex and would otherwise skip this driver.
  m_DriverIndex = device->GetDriverIndex();
  if (SlotSurface(m_CurrentSlot, m_DriverIndex) == nullptr)
    CreateSlotSurfaceFromBitmap(device, m_CurrentSlot);
  IDirect3DTexture2 *texture = TakeD3DTexture();
  D3DTEXTUREHANDLE handle = 0;
  if (texture == nullptr || device->GetD3DDevice() == nullptr ||
      texture->GetHandle(device->GetD3DDevice(), &handle) != D3D_OK) {
    // Handle 0 turns texturing off, so the device does not go on drawing with the texture set
    // before.
    device->SetState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    return QNERR_TEXTURE_NOSURFACE;
  }
  device->SetState(D3DRENDERSTATE_TEXTUREHANDLE, handle);
  device->SetState(D3DRENDERSTATE_ALPHABLENDENABLE, (DWORD)m_Transparent);
  device->SetState(D3DRENDERSTATE_COLORKEYENABLE, (DWORD)m_Transparent);
  return 0;
}

// Binds the driver as SetAsCurrent does but builds no surfaces, so it returns 0 until some exist
// for that driver.
D3DTEXTUREHANDLE QnTexture::GetTextureHandle(QnDevice *device) {
  if (device == nullptr || device->GetD3DDevice() == nullptr) return 0;
  if (m_D3DTexture != nullptr && m_DriverIndex != device->GetDriverIndex())
    QuonSafeRelease(m_D3DTexture);
  m_DriverIndex = device->GetDriverIndex();
  IDirect3DTexture2 *texture = TakeD3DTexture();
  D3DTEXTUREHANDLE handle = 0;
  if (texture != nullptr && texture->GetHandle(device->GetD3DDevice(), &handle) != D3D_OK) handle = 0;
  return handle;
}

// Compares drivers only; it does not tell whether this texture is the one selected on the device.
long QnTexture::IsCurrent(QnDevice *device) const {
  return device != nullptr && m_DriverIndex == device->GetDriverIndex() ? 1 : 0;
}

namespace {
unsigned char *LockWhole(IDirectDrawSurface3 *surface, int *bytesPerLine) {
  if (surface == nullptr) return nullptr;
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  // A null rectangle locks the whole surface, and DDLOCK_WAIT retries while the surface is busy.
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return nullptr;
  // Rows must be stepped by this pitch, which can be larger than width times bytes per pixel.
  if (bytesPerLine != nullptr) *bytesPerLine = (int)desc.lPitch;
  return static_cast<unsigned char *>(desc.lpSurface);
}
}  // namespace

// Each successful lock needs a ReleaseSurfacePtr with the same device and slot. Null means that
// there is no surface or the lock failed.
unsigned char *QnTexture::LockSurfacePtr(QnDevice *device, int slot, int *bytesPerLine) {
  return device != nullptr ? LockWhole(SlotSurface(slot, device->GetDriverIndex()), bytesPerLine)
                           : nullptr;
}

void QnTexture::ReleaseSurfacePtr(QnDevice *device, int slot) {
  IDirectDrawSurface3 *surface = device != nullptr ? SlotSurface(slot, device->GetDriverIndex()) : nullptr;
  if (surface != nullptr) surface->Unlock(nullptr);
}

unsigned char *QnTexture::LockDeviceSurfacePtr(QnDevice *device, int *bytesPerLine) {
  return device != nullptr ? LockWhole(VideoSurface(device->GetDriverIndex()), bytesPerLine)
                           : nullptr;
}

void QnTexture::ReleaseDeviceSurfacePtr(QnDevice *device) {
  IDirectDrawSurface3 *surface = device != nullptr ? VideoSurface(device->GetDriverIndex()) : nullptr;
  if (surface != nullptr) surface->Unlock(nullptr);
}

// Uses the bound driver, so ReleaseSurfaceDC has to be called before another driver is bound, or
// it would look up a different surface.
void *QnTexture::LockSurfaceDC(int slot) {
  IDirectDrawSurface3 *surface = SlotSurface(slot, m_DriverIndex);
  HDC dc = nullptr;
  if (surface == nullptr || surface->GetDC(&dc) != DD_OK) return nullptr;
  return dc;
}

void QnTexture::ReleaseSurfaceDC(void *dc, int slot) {
  IDirectDrawSurface3 *surface = SlotSurface(slot, m_DriverIndex);
  if (surface != nullptr && dc != nullptr) surface->ReleaseDC(static_cast<HDC>(dc));
}

// Copies the surface's pixels back into the slot's bitmap, so that surfaces built later start from
// them. Without a surface it returns 0 and keeps the bitmap.
long QnTexture::CreateSlotBitmapFromSurface(int slot) {
  IDirectDrawSurface3 *surface = SlotSurface(slot, m_DriverIndex);
  if (surface == nullptr) return 0;
  DDSURFACEDESC desc = DescribeSurface(surface);
  HDC dc = nullptr;
  long result = surface->GetDC(&dc);
  if (result != DD_OK) return result;
  _QN_TEXTURESLOT &s = m_Slots[slot];
  if (s.bitmap != nullptr) DeleteObject(s.bitmap);
  s.bitmap = CreateCompatibleBitmap(dc, (int)desc.dwWidth, (int)desc.dwHeight);
  if (s.bitmap != nullptr) {
    HDC target = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(target, s.bitmap);
    BitBlt(target, 0, 0, (int)desc.dwWidth, (int)desc.dwHeight, dc, 0, 0, SRCCOPY);
    // The bitmap is deselected before its DC is deleted, because GDI lets a bitmap be selected
    // into one DC at a time and CopyBitmap will select it again.
    SelectObject(target, old);
    DeleteDC(target);
  }
  surface->ReleaseDC(dc);
  return 0;
}

void QnTexture::SetTransparentColor(uint32_t color) {
  // Stored before the driver check, so a colour set on an unbound texture is kept and applied when
  // a slot surface is built for the bound driver.
  m_TransparentColor = color;
  if (m_DriverIndex < 0) return;
  // Low and high ends are equal, so the key matches a single colour value rather than a range.
  DDCOLORKEY key = {color, color};
  for (int s = 0; s < m_SlotCount; ++s) {
    IDirectDrawSurface3 *surface = SlotSurface(s, m_DriverIndex);
    if (surface != nullptr) surface->SetColorKey(DDCKEY_SRCBLT, &key);
  }
  IDirectDrawSurface3 *video = VideoSurface(m_DriverIndex);
  if (video != nullptr) video->SetColorKey(DDCKEY_SRCBLT, &key);
}
