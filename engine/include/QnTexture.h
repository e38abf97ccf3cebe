// QnTexture: an engine object holding one or more images, its slots, each kept in system memory
// as a DIB section, one of which (the current slot) is shown on a device as a texture. Images get
// into slots from image files (through the engine's image loader), from a caller's bitmap, or as
// empty bitmaps. The texture also keeps its type, its transparent colour, the description of its
// surfaces, its palette and a procedural callback.
#pragma once

#include <cstdint>

#include "QnObject.h"
#include "d3d.h"
#include "ddraw.h"
#include "windows.h"
#include "wintypes.h"

// 1 ordinary; 2 the texture carries alpha (its materials are drawn translucent); 3 a sprite
// blitted into the z-buffer.
enum _QNTEXTURE_TYPE {
  QNTEXTURE_NORMAL = 1,
  QNTEXTURE_ALPHA = 2,
  QNTEXTURE_ZBUFFER = 3,
};

// void function(device, texture, argument), called by the flat scene draw before it draws.
typedef void (*QNTEXTURECALLBACK)(QnDevice *device, QnObject *texture, void *argument);

struct _QN_TEXTURESLOT {
  HBITMAP bitmap;                  // the slot's DIB section, owned; NULL when empty
  IDirectDrawSurface3 **surfaces;  // one per display driver, NULL until made
  char *name;                      // image file the slot was loaded from; NULL when none
};

class QUON_API QnTexture : public QnObject {
 public:
  QnTexture();
  explicit QnTexture(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  // The video-memory copy of the current slot for the device's driver, when there is none yet.
  virtual long SystemToVideoMemory(QnDevice *device);
  // Reloads the video copy from the current slot's surface.
  virtual long Restore();
  // Makes the slot's system-memory surface for the device's driver from the slot's bitmap
  // (loaded again by name when the slot has none).
  virtual long CreateSlotSurfaceFromBitmap(QnDevice *device, int slot);

  // Surfaces. The texture is bound to the driver of the last device it was made current on.
  long FreeVideoMemory();
  long DestroySurfaces();
  void RemapToDisplay(QnDevice *device, int flag);
  long SetAsCurrent(QnDevice *device);
  // The Direct3D texture handle on the device; 0 when no surface exists. Makes no surface.
  D3DTEXTUREHANDLE GetTextureHandle(QnDevice *device);
  long IsCurrent(QnDevice *device) const;
  // The slot surface's pixels: GetHeight rows of GetBytesPerLine bytes in the format of the
  // masks. NULL before the surface is made. Every lock is paired with its release by the caller.
  // bytesPerLine (when given) receives the locked surface's own pitch, which for slots other
  // than 0 may differ from GetBytesPerLine.
  unsigned char *LockSurfacePtr(QnDevice *device, int slot, int *bytesPerLine = nullptr);
  void ReleaseSurfacePtr(QnDevice *device, int slot);
  unsigned char *LockDeviceSurfacePtr(QnDevice *device, int *bytesPerLine = nullptr);
  void ReleaseDeviceSurfacePtr(QnDevice *device);
  void *LockSurfaceDC(int slot);
  void ReleaseSurfaceDC(void *dc, int slot);
  long CreateSlotBitmapFromSurface(int slot);

  // The surfaces' description: -1 (masks 0) until surfaces are made.
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetBytesPerLine() const { return m_BytesPerLine; }
  int GetBitsPerPixel() const { return m_BitsPerPixel; }
  int GetRedMask() const { return (int)m_RedMask; }
  int GetGreenMask() const { return (int)m_GreenMask; }
  int GetBlueMask() const { return (int)m_BlueMask; }
  int GetAlphaMask() const { return (int)m_AlphaMask; }
  _QNTEXTURE_TYPE GetType() const { return m_Type; }
  void SetType(_QNTEXTURE_TYPE type) { m_Type = type; }
  int GetTransparency() const { return m_Transparent; }
  void SetTransparency(int transparent) { m_Transparent = transparent; }
  uint32_t GetTransparentColor() const { return m_TransparentColor; }
  // In the surfaces' pixel format; set as source colour key on the surfaces of the bound driver.
  void SetTransparentColor(uint32_t color);

  // Slots.
  int GetSlotCount() const { return m_SlotCount; }
  int GetCurrentSlot() const { return m_CurrentSlot; }
  long SetSlotCount(int n);
  long Seek(int n);
  _QN_TEXTURESLOT *GetTextureSlot(int n);
  long ReleaseSlot(int n);
  long ReleaseAllSlots();
  // An image file, looked up by bare name in the image search lists first.
  long Load(const char *fileName, int slot);
  // A caller's DIB section, which the texture owns from then on.
  long Load(const char *name, void *bitmap, int slot);
  long Create(int width, int height, int bitsPerPixel, int slot);
  long Save(const char *fileName, int slot);

  // The palette of 8-bit surfaces; nothing happens (0 is read) without one. SetPaletteEntries
  // writes the caller's entries 1 to count - 2 at positions start + 1 to start + count - 2; with
  // fewer than 3 entries nothing is written.
  void GetPaletteEntries(unsigned long start, unsigned long count, PALETTEENTRY *entries);
  void SetPaletteEntries(unsigned long start, unsigned long count, PALETTEENTRY *entries);
  uint32_t GetPaletteEntry(unsigned long i);
  void SetPaletteEntry(unsigned long i, unsigned long color);

  long SetProceduralCallBack(QNTEXTURECALLBACK function, void *argument);
  QnCallBack *GetProceduralCallBack() const { return m_ProceduralCallBack; }
  long RemoveProceduralCallBack();
  int IsProcedural() const { return m_ProceduralCallBack != nullptr ? 1 : 0; }
  void CallProceduralCallBack(QnDevice *device);
  // Forgets a callback the registry is destroying.
  void DropCallBack(QnCallBack *callback);

  // Scene-file record: 24 + L + 256 per slot (L the name's length with its terminator).
  unsigned char *SaveToBuffer(unsigned *size = nullptr);
  long LoadFromBuffer(const unsigned char *record, unsigned size);

 protected:
  ~QnTexture() override;
  void InitTexture();
  // Makes the slot exist (SetSlotCount(slot + 1) when it is beyond the count).
  long EnsureSlot(int slot);
  // Grows every per-driver array to the driver list (a texture made before the list existed).
  bool EnsureDriverArrays();
  // The slot's surface for a driver; NULL when there is none.
  IDirectDrawSurface3 *SlotSurface(int slot, int driver) const;
  IDirectDrawSurface3 *VideoSurface(int driver) const;
  // Direct3D texture interface of the video copy, else of the current slot's surface.
  IDirect3DTexture2 *TakeD3DTexture();
  // Shared by textures and sprites: the slot's bitmap, loaded again by name when missing (false
  // when there is none); a new surface of the description through the driver's DirectDraw; the
  // palette made once from a bitmap's colour table; the bitmap copied onto a surface; the slot 0
  // surface's description taken as the texture's.
  bool SlotBitmap(int slot, DIBSECTION *dib);
  static long NewSurface(IDirectDraw2 *directDraw, DDSURFACEDESC *desc, IDirectDrawSurface3 **out);
  long MakePalette(IDirectDraw2 *directDraw, HBITMAP bitmap);
  static long CopyBitmap(HBITMAP bitmap, IDirectDrawSurface3 *surface, int width, int height);
  void TakeDescription(IDirectDrawSurface3 *surface);
  static DDSURFACEDESC DescribeSurface(IDirectDrawSurface3 *surface);
  // A failing DirectX result's text goes to the debugger output; the result is passed on.
  static long Reported(long result);

  _QNTEXTURE_TYPE m_Type;
  int m_Width, m_Height;
  int m_BytesPerLine;
  int m_BitsPerPixel;
  int m_SlotCount;
  int m_CurrentSlot;
  uint32_t m_AlphaMask, m_RedMask, m_GreenMask, m_BlueMask;
  int m_Transparent;
  uint32_t m_TransparentColor;
  QnCallBack *m_ProceduralCallBack;
  int m_DriverIndex;
  int m_RemapToDisplay;
  _QN_TEXTURESLOT *m_Slots;
  IDirectDrawSurface3 **m_VideoSurfaces;
  int m_DriverSlots;  // entries of every per-driver array, counted at construction
  IDirectDrawPalette *m_Palette;
  IDirect3DTexture2 *m_D3DTexture;
};
