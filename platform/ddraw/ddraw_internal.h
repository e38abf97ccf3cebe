// DirectDraw objects as the rest of the layer sees them (Direct3D draws into their memory).
// Internal to platform/.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <ddraw.h>

#include <d3d.h>

#include "d3d/raster/raster.h"

namespace vddraw {

struct DriverInfo {
  const GUID *guid;  // NULL for the primary display driver
  const char *description;
  const char *name;
  bool has3D;        // DDCAPS_3D; its Direct3D offers the HAL device, else RGB and MMX
  DWORD vidMemTotal;
};
constexpr int kDriverCount = 2;
const DriverInfo &Driver(int index);

// Reference counting shared by every object of the layer.
template <typename Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++m_Refs; }
  ULONG Release() override {
    ULONG r = --m_Refs;
    if (r == 0) delete this;
    return r;
  }

 protected:
  virtual ~RefCounted() = default;
  std::atomic<ULONG> m_Refs{1};
};

class Palette;
class Clipper;
class Surface;

class DirectDraw final : public RefCounted<IDirectDraw2> {
 public:
  explicit DirectDraw(int driver);
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) override;
  HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE *palette,
                        IUnknown *outer) override;
  HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE *surface, IUnknown *outer) override;
  HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                           LPDDENUMMODESCALLBACK callback) override;
  HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) override;
  HRESULT GetDisplayMode(LPDDSURFACEDESC desc) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                         DWORD flags) override;
  HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
  HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) override;

  int DriverIndex() const { return m_Driver; }
  bool Exclusive() const { return m_Exclusive; }
  HWND Window() const { return m_Window; }
  // The display's current size and format (the mode set, else the desktop's).
  void DisplayFormat(int *width, int *height, vraster::PixelFormat *format) const;
  // Surfaces register themselves so a display loss reaches them.
  void AddSurface(Surface *surface);
  void RemoveSurface(Surface *surface);
  void LoseSurfaces();
  // In exclusive mode: when the exclusive window had the focus and has lost it, the display is
  // gone and the surfaces are lost (called by the surfaces' entry points).
  void CheckFocus();
  IUnknown *Direct3D();  // created on first use, owned by this object

 private:
  ~DirectDraw() override;
  int m_Driver;
  HWND m_Window = nullptr;
  bool m_Exclusive = false;
  bool m_ModeSet = false;
  bool m_HadFocus = false;
  int m_ModeWidth = 0, m_ModeHeight = 0, m_ModeBits = 0;
  std::vector<Surface *> m_Surfaces;  // not owned
  Surface *m_Primary = nullptr;       // not owned
  IUnknown *m_Direct3D = nullptr;     // owned; holds no reference on this object
};

class Palette final : public RefCounted<IDirectDrawPalette> {
 public:
  Palette(DWORD caps, const PALETTEENTRY *entries);
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT GetCaps(LPDWORD caps) override;
  HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) override;
  HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) override;
  const uint32_t *Colors() const { return m_Colors; }  // 256 words 0x00RRGGBB
  const PALETTEENTRY *Entries() const { return m_Entries; }

 private:
  DWORD m_Caps;
  int m_Size;
  PALETTEENTRY m_Entries[256];
  uint32_t m_Colors[256];
};

class Clipper final : public RefCounted<IDirectDrawClipper> {
 public:
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  HRESULT GetHWnd(HWND *window) override;
  HWND Window() const { return m_Window; }

 private:
  HWND m_Window = nullptr;
};

class Surface final : public RefCounted<IDirectDrawSurface3> {
 public:
  Surface(DirectDraw *owner, const DDSURFACEDESC &desc, vraster::PixelFormat format, bool video);
  HRESULT QueryInterface(REFIID riid, LPVOID *ppv) override;
  HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE3 attached) override;
  HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE3 attached) override;
  HRESULT Blt(LPRECT dstRect, LPDIRECTDRAWSURFACE3 src, LPRECT srcRect, DWORD flags,
              LPDDBLTFX fx) override;
  HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE3 src, LPRECT srcRect, DWORD trans) override;
  HRESULT Flip(LPDIRECTDRAWSURFACE3 target, DWORD flags) override;
  HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE3 *attached) override;
  HRESULT GetCaps(LPDDSCAPS caps) override;
  HRESULT GetClipper(LPDIRECTDRAWCLIPPER *clipper) override;
  HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) override;
  HRESULT GetDC(HDC *dc) override;
  HRESULT GetPalette(LPDIRECTDRAWPALETTE *palette) override;
  HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC desc) override;
  HRESULT IsLost() override;
  HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT Restore() override;
  HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
  HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
  HRESULT SetPalette(LPDIRECTDRAWPALETTE palette) override;
  HRESULT Unlock(LPVOID surfaceData) override;

  // For the layer: the memory in its format (z-buffers: 16-bit values, format Unknown).
  vraster::Surface Image();
  uint8_t *Pixels() { return m_Memory.data(); }
  int Pitch() const { return m_Pitch; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  vraster::PixelFormat Format() const { return m_Format; }
  DWORD Caps() const { return m_Caps; }
  bool IsZBuffer() const { return (m_Caps & DDSCAPS_ZBUFFER) != 0; }
  bool Lost() const { return m_Lost; }
  bool HasSourceKey() const { return m_HasSrcKey; }
  DWORD SourceKey() const { return m_SrcKey.dwColorSpaceLowValue; }
  void SetSourceKey(bool on, DWORD key) { m_HasSrcKey = on, m_SrcKey.dwColorSpaceLowValue = key, m_SrcKey.dwColorSpaceHighValue = key; }
  const uint32_t *PaletteColors() const;
  Surface *ZBuffer() const { return m_ZBuffer; }
  void MarkLost() { m_Lost = true; }
  void Forget() { m_Owner = nullptr; }  // the DirectDraw object goes away first
  // On the 3D card's driver, whose large copies are shared by the HAL device's threads.
  bool OnCard() const { return m_Owner && Driver(m_Owner->DriverIndex()).has3D; }
  // Shows what the surface holds when it is the visible primary (windowed: the clipper's or
  // the cooperative window's rectangle of it).
  void Present();
  // Builds the back buffer of a flipping chain.
  void AttachBackBuffer(Surface *back);
  bool Locked() const { return m_Locks > 0 || m_DcOut; }
  // The area a colour or depth fill of rectangle d writes now, as Blt would; false when it
  // writes nothing (or would be refused).
  bool FillArea(const RECT &d, RECT *area);

 private:
  ~Surface() override;
  DirectDraw *m_Owner;  // a reference is held
  DWORD m_Caps;
  int m_Width, m_Height, m_Pitch;
  vraster::PixelFormat m_Format;
  DDPIXELFORMAT m_PixelFormat;
  bool m_Video;
  std::vector<uint8_t> m_Memory;
  bool m_Lost = false;
  int m_Locks = 0;
  bool m_DcOut = false;
  HDC m_Dc = nullptr;
  bool m_HasSrcKey = false;
  DDCOLORKEY m_SrcKey{};
  Palette *m_Palette = nullptr;  // a reference is held
  Clipper *m_Clipper = nullptr;  // a reference is held
  Surface *m_ZBuffer = nullptr;  // attached z-buffer, a reference is held
  Surface *m_Back = nullptr;     // flipping chain: the back buffer (a reference is held)
  Surface *m_Front = nullptr;    // the back buffer's front buffer (no reference)
  IUnknown *m_Texture = nullptr;  // the IDirect3DTexture2 face (owned, shares our count)
};

// Video memory in use per driver (bytes).
DWORD &VideoMemoryUsed(int driver);

// The pixel format record of a layer format (z-buffer: DDPF_ZBUFFER 16 bits).
DDPIXELFORMAT PixelFormatRecord(vraster::PixelFormat format);

}  // namespace vddraw

// Direct3D's side, implemented in platform/d3d: the IDirect3D2 object of a DirectDraw object,
// and the IDirect3DTexture2 face of a surface (which forwards its reference counting to the
// surface).
namespace vd3d {
IUnknown *CreateDirect3D(vddraw::DirectDraw *directDraw);
void DestroyDirect3D(IUnknown *direct3D);
IUnknown *CreateTextureFace(vddraw::Surface *surface);
void DestroyTextureFace(IUnknown *face);
}  // namespace vd3d
