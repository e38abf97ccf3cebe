// QnSprite: system-memory surfaces in the back buffer's format, their video copies, and the
// clipped blit onto the back buffer or the z-buffer.
#include "QnSprite.h"

#include <cstring>

#include "QnDevice.h"
#include "QnDriver.h"
#include "QnDriverManager.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonInternal.h"

namespace {
// Keeps a 2D image in DirectDraw surfaces and blits it onto a device's back buffer or z-buffer.
// Each slot can have a system-memory surface for a driver, made from the slot's bitmap or copied
// from the back buffer. SystemToVideoMemory makes a faster video copy for the driver, which
// Restore fills from the system surface. Draw prefers the video copy, builds a missing system
// surface on demand and clips the blit itself. m_DriverIndex ties the sprite to the driver of the
// first device used, and the surface lookups depend on it.
const DWORD kDescFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
}  // namespace

QnSprite::QnSprite() : QnTexture() { SetClassID(QNCID_SPRITE); }

QnSprite::QnSprite(const char *name) : QnTexture(name) { SetClassID(QNCID_SPRITE); }

// Gives the slot a surface in the back buffer's pixel format and copies its bitmap there. All
// checks come before the old surface is released; from then on a failure does not bring the old
// one back.
long QnSprite::CreateSlotSurfaceFromBitmap(QnDevice *device, int slot) {
  long result = EnsureSlot(slot);
  if (result != 0) return result;
  if (!EnsureDriverArrays()) return E_OUTOFMEMORY;
  if (device == nullptr || device->GetDriver() == nullptr || device->GetD3DDevice() == nullptr ||
      device->GetDriver()->pDirectDraw == nullptr || device->GetBackBuffer() == nullptr)
    return QNERR_NODEVICE;
  // The first device used fixes the driver; later calls keep that index even when they come with
  // another device.
  if (m_DriverIndex < 0) m_DriverIndex = device->GetDriverIndex();
  if (m_DriverIndex >= m_DriverSlots || m_Slots[slot].surfaces == nullptr) return QNERR_NODEVICE;
  DIBSECTION dib;
  if (!SlotBitmap(slot, &dib)) return QNERR_NODEVICE;
  _QN_TEXTURESLOT &s = m_Slots[slot];
  // A bitmap height may be negative to mark the row order, so the size is its absolute value: -64
  // gives 64 rows.
  const int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
  QuonSafeRelease(s.surfaces[m_DriverIndex]);
  // A plain DirectDraw blit does not convert between pixel formats, so the sprite takes the format
  // of the surface it will be drawn on.
  DDSURFACEDESC back = DescribeSurface(device->GetBackBuffer());
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  // DirectDraw checks dwSize and reads just the fields that dwFlags names, so both must be filled.
  desc.dwSize = sizeof(desc);
  desc.dwFlags = kDescFlags;
  desc.dwWidth = (DWORD)width;
  desc.dwHeight = (DWORD)height;
  desc.ddpfPixelFormat = back.ddpfPixelFormat;
  desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  IDirectDraw2 *directDraw = device->GetDriver()->pDirectDraw;
  if ((result = NewSurface(directDraw, &desc, &s.surfaces[m_DriverIndex])) != DD_OK) return result;
  IDirectDrawSurface3 *surface = s.surfaces[m_DriverIndex];
  // At 8 bits a pixel or less the pixels are palette indices, so a palette is made from the bitmap
  // if the sprite has none yet. Deeper formats need none.
  if (back.ddpfPixelFormat.dwRGBBitCount <= 8 && m_Palette == nullptr) {
    if ((result = MakePalette(directDraw, s.bitmap)) != DD_OK) return result;
    if (m_Palette != nullptr) surface->SetPalette(m_Palette);
  }
  if ((result = CopyBitmap(s.bitmap, surface, width, height)) != DD_OK) return result;
  // Other slots leave the description taken from slot 0 as it is.
  if (slot == 0) TakeDescription(surface);
  // Setting the same colour again is not redundant: the surface is new, and what was set on the
  // old one went with it.
  SetTransparentColor(m_TransparentColor);
  return 0;
}

// Returns 0 without doing anything when the device has another driver, the current slot has no
// system surface or a video copy exists already. A 0 therefore does not prove that a video copy
// was made.
long QnSprite::SystemToVideoMemory(QnDevice *device) {
  if (device == nullptr || device->GetDriver() == nullptr) return 0;
  const int driver = device->GetDriverIndex();
  IDirectDrawSurface3 *system = SlotSurface(m_CurrentSlot, driver);
  if (driver != m_DriverIndex || system == nullptr || VideoSurface(driver) != nullptr ||
      device->GetDriver()->pDirectDraw == nullptr)
    return 0;
  DDSURFACEDESC desc = DescribeSurface(system);
  // The two memory flags exclude each other, so the system one is cleared before the video one is
  // set; size and pixel format stay those of the system surface.
  desc.ddsCaps.dwCaps = (desc.ddsCaps.dwCaps & ~DDSCAPS_SYSTEMMEMORY) | DDSCAPS_VIDEOMEMORY;
  desc.dwFlags |= kDescFlags;
  long result = NewSurface(device->GetDriver()->pDirectDraw, &desc, &m_VideoSurfaces[driver]);
  if (result != DD_OK) return result;
  if (m_Palette != nullptr && (result = m_VideoSurfaces[driver]->SetPalette(m_Palette)) != DD_OK)
    return result;
  // The new surface has no picture yet; Restore copies it from system memory.
  return Restore();
}

// Fills the video copy from the system surface, both when it is new and after its memory was lost.
// Without a valid current slot there is nothing to do and the result is 0.
long QnSprite::Restore() {
  long result = 0;
  if (m_CurrentSlot < 0 || m_CurrentSlot >= m_SlotCount) {
    g_ObjectRegistry.RecordError(0, this);
    return 0;
  }
  IDirectDrawSurface3 *video = VideoSurface(m_DriverIndex);
  IDirectDrawSurface3 *system = SlotSurface(m_CurrentSlot, m_DriverIndex);
  if (video == nullptr || system == nullptr) {
    result = QNERR_TEXTURE_NOSURFACE;
  } else {
    // DirectDraw's Restore gives a lost surface its memory back but not its contents, hence the
    // copy that follows.
    video->Restore();
    result = video->BltFast(0, 0, system, nullptr, DDBLTFAST_WAIT);
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

// A width or height of 0 or less stands for the sprite's own size. The destination is cut to the
// target and the source by the same share, then one Blt does the stretching.
long QnSprite::Draw(QnDevice *device, int x, int y, int width, int height) {
  if (device == nullptr) return QNERR_NODEVICE;
  if (m_DriverIndex < 0) m_DriverIndex = device->GetDriverIndex();
  const bool zbuffer = m_Type == QNTEXTURE_ZBUFFER;
  IDirectDrawSurface3 *target = zbuffer ? device->GetZBuffer() : device->GetBackBuffer();
  if (target == nullptr) return zbuffer ? QNERR_DEVICE_NOZBUFFER : QNERR_DEVICE_NOBACKBUFFER;
  DDSURFACEDESC desc = DescribeSurface(target);
  const int targetWidth = (int)desc.dwWidth, targetHeight = (int)desc.dwHeight;
  // The result is not looked at here; if no surface comes of it, the source test further down ends
  // the draw with 0.
  if (SlotSurface(m_CurrentSlot, m_DriverIndex) == nullptr)
    CreateSlotSurfaceFromBitmap(device, m_CurrentSlot);
  // Source and destination edges, in 64 bits so that no sum overflows.
  const int64_t w = m_Width, h = m_Height;
  int64_t src[4] = {0, 0, w, h};
  int64_t dst[4] = {x, y, (int64_t)x + (width > 0 ? width : w), (int64_t)y + (height > 0 ? height : h)};
  // A sprite wholly past an edge is an error, but one that just touches it is not: at x = 640 on a
  // target 640 wide it passes here, is cut to nothing and returns 0.
  if (x > targetWidth || y > targetHeight || dst[2] < 0 || dst[3] < 0) return QNERR_SPRITE_OUTOFSCREEN;
  // Each cut of the destination cuts the source by the same share of its size.
  const int64_t dw = dst[2] - dst[0], dh = dst[3] - dst[1];
  // Keeps the divisions by dw and dh below from dividing by zero.
  if (dw <= 0 || dh <= 0 || w <= 0 || h <= 0) return 0;
  // A sprite 100 wide drawn 200 wide at x = 600 on a target of 640 ends at 800. The 160 pixels too
  // many take 160 * 100 / 200 = 80 off the source, so source columns 0 to 20 fill the 40 pixels
  // left.
  if (dst[2] > targetWidth) {
    src[2] -= (dst[2] - targetWidth) * w / dw;
    dst[2] = targetWidth;
  }
  if (dst[3] > targetHeight) {
    src[3] -= (dst[3] - targetHeight) * h / dh;
    dst[3] = targetHeight;
  }
  // dw is still the uncut width, so the share is right even if the right side was cut too. The
  // same sprite at x = -50 starts at source column 50 * 100 / 200 = 25.
  if (dst[0] < 0) {
    src[0] = -dst[0] * w / dw;
    dst[0] = 0;
  }
  if (dst[1] < 0) {
    src[1] = -dst[1] * h / dh;
    dst[1] = 0;
  }
  if (src[0] >= src[2] || src[1] >= src[3] || dst[0] >= dst[2] || dst[1] >= dst[3]) return 0;
  IDirectDrawSurface3 *video = VideoSurface(m_DriverIndex);
  IDirectDrawSurface3 *source = video != nullptr ? video : SlotSurface(m_CurrentSlot, m_DriverIndex);
  if (source == nullptr) return 0;
  DWORD flags;
  // The colour key applies to the back buffer alone; a z-buffer blit copies every value of the
  // source rectangle.
  if (zbuffer)
    flags = video != nullptr ? DDBLT_ASYNC : DDBLT_WAIT;
  else
    flags = DDBLT_WAIT | (m_Transparent != 0 ? DDBLT_KEYSRC : 0u);
  // After the cuts the edges lie within the target and the sprite, so they fit into 32 bits again.
  RECT from = {(LONG)src[0], (LONG)src[1], (LONG)src[2], (LONG)src[3]};
  RECT to = {(LONG)dst[0], (LONG)dst[1], (LONG)dst[2], (LONG)dst[3]};
  return Reported(target->Blt(&to, source, &from, flags, nullptr));
}

// Copies the whole back buffer into the slot, in its own size and pixel format.
long QnSprite::FromRenderSurface(QnDevice *device, int slot) {
  if (device == nullptr || device->GetDriver() == nullptr) return QNERR_NODEVICE;
  long result = EnsureSlot(slot);
  if (result != 0) return result;
  if (!EnsureDriverArrays()) return E_OUTOFMEMORY;
  if (m_DriverIndex < 0) m_DriverIndex = device->GetDriverIndex();
  IDirectDrawSurface3 *back = device->GetBackBuffer();
  IDirectDraw2 *directDraw = device->GetDriver()->pDirectDraw;
  if (back == nullptr || directDraw == nullptr || m_DriverIndex >= m_DriverSlots ||
      m_Slots[slot].surfaces == nullptr)
    return QNERR_NODEVICE;
  DDSURFACEDESC desc = DescribeSurface(back);
  // The flags and capabilities are replaced, not extended: those of a back buffer describe a
  // member of a flipping chain and do not suit a separate surface.
  desc.dwFlags = kDescFlags;
  desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE;
  // The new surface is made before the old one is released, so a failed creation leaves the slot
  // as it was.
  IDirectDrawSurface3 *made = nullptr;
  if ((result = NewSurface(directDraw, &desc, &made)) != DD_OK) return result;
  QuonSafeRelease(m_Slots[slot].surfaces[m_DriverIndex]);
  m_Slots[slot].surfaces[m_DriverIndex] = made;
  return Reported(made->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT));
}

long QnSprite::FromZSurface(QnDevice *, int) {
  // Not implemented: the z-buffer is never read back into a sprite.
  g_ObjectRegistry.RecordError(QNERR_NOTIMPLEMENTED, this);
  return QNERR_NOTIMPLEMENTED;
}

long QnSprite::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  // QuonOpenCopy is given the sprite's class, its creator and the texture's copy step; the sprite
  // adds no fields of its own. Success is recorded here, while a failure is passed on without
  // touching the record.
  long result = QuonOpenCopy(this, QNCID_SPRITE, QuonCopyOf<QuonCreateSprite>, place, name, scene,
                             [&] { return QnTexture::CreateCopy(place, name, scene); });
  if (result == 0) g_ObjectRegistry.RecordError(0, this);
  return result;
}

long QnSprite::NotifyRemoval(QnObject *removed) {
  long result = QnTexture::NotifyRemoval(removed);
  if (removed == nullptr) return 0;
  // Scenes are the one class handled here; any other object gives a warning and 0.
  if (removed->GetClassID() != QNCID_SCENEMANAGER) {
    g_ObjectRegistry.RecordWarning(QNERR_OBJECTTYPE_NOTUSED, this);
    return 0;
  }
  QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
  // Asking first avoids the QNERR_OBJECT_NOTATTACHED that DetachObject would record for a sprite
  // outside this scene.
  if (scene->IsObjectAttached(this)) scene->DetachObject(this);
  g_ObjectRegistry.RecordError(result != 0 ? QNERR_PREVIOUS_FAILED : 0, this);
  return result;
}
