// DirectDraw of the platform layer: display drivers, display modes, surfaces, palettes and
// clippers, drawn into ordinary memory and shown through the host.
// One thread owns every call. Interfaces are reference-counted: Release the pointers you get.
#pragma once

#include "wintypes.h"

// ---------------------------------------------------------------------------------------------
// Results. 0 is success; failures are negative HRESULTs of the 0x8876xxxx family.
#define DD_OK ((HRESULT)0)
#define DD_FALSE S_FALSE
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define DDERR_ALREADYINITIALIZED MAKE_DDHRESULT(5)
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(10)
#define DDERR_CANNOTDETACHSURFACE MAKE_DDHRESULT(20)
#define DDERR_CURRENTLYNOTAVAIL MAKE_DDHRESULT(40)
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDMODE MAKE_DDHRESULT(120)  // the display mode is not offered
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_LOCKEDSURFACES MAKE_DDHRESULT(160)
#define DDERR_NO3D MAKE_DDHRESULT(170)
#define DDERR_NOCLIPLIST MAKE_DDHRESULT(205)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NOCOLORKEY MAKE_DDHRESULT(215)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOFLIPHW MAKE_DDHRESULT(230)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)  // the driver's video memory is used up
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)  // locked, or a DC is out
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)  // 0x887601C2: Restore the surface
#define DDERR_SURFACENOTATTACHED MAKE_DDHRESULT(460)
#define DDERR_TOOBIGSIZE MAKE_DDHRESULT(480)
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_UNSUPPORTEDFORMAT MAKE_DDHRESULT(510)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_INVALIDDIRECTDRAWGUID MAKE_DDHRESULT(561)
#define DDERR_PRIMARYSURFACEALREADYEXISTS MAKE_DDHRESULT(564)
#define DDERR_NOCLIPPERATTACHED MAKE_DDHRESULT(568)
#define DDERR_NOHWND MAKE_DDHRESULT(569)
#define DDERR_HWNDALREADYSET MAKE_DDHRESULT(571)
#define DDERR_NOPALETTEATTACHED MAKE_DDHRESULT(572)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(585)
#define DDERR_NODC MAKE_DDHRESULT(586)
#define DDERR_NOTPALETTIZED MAKE_DDHRESULT(589)

// ---------------------------------------------------------------------------------------------
// Interfaces. One object serves every version of an interface: QueryInterface with
// IID_IDirectDraw or IID_IDirectDraw2 gives the same pointer (with a new reference), and the
// same for the surface versions 1, 3 and 4. So the older names are aliases of the newer ones.
struct IDirectDraw2;
struct IDirectDrawSurface3;
struct IDirectDrawPalette;
struct IDirectDrawClipper;
typedef IDirectDraw2 IDirectDraw;
typedef IDirectDrawSurface3 IDirectDrawSurface;
typedef IDirectDrawSurface3 IDirectDrawSurface2;
typedef IDirectDrawSurface3 IDirectDrawSurface4;
typedef IDirectDraw *LPDIRECTDRAW;
typedef IDirectDraw2 *LPDIRECTDRAW2;
typedef IDirectDrawSurface *LPDIRECTDRAWSURFACE;
typedef IDirectDrawSurface3 *LPDIRECTDRAWSURFACE3;
typedef IDirectDrawSurface4 *LPDIRECTDRAWSURFACE4;
typedef IDirectDrawPalette *LPDIRECTDRAWPALETTE;
typedef IDirectDrawClipper *LPDIRECTDRAWCLIPPER;

// Interface and driver identifiers (our own values).
inline constexpr GUID IID_IDirectDraw = {0x76dd0001, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 1}};
inline constexpr GUID IID_IDirectDraw2 = {0x76dd0002, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID IID_IDirectDrawSurface = {0x76dd0010, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x10}};
inline constexpr GUID IID_IDirectDrawSurface2 = {0x76dd0012, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x12}};
inline constexpr GUID IID_IDirectDrawSurface3 = {0x76dd0013, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x13}};
inline constexpr GUID IID_IDirectDrawSurface4 = {0x76dd0014, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x14}};
inline constexpr GUID IID_IDirectDrawPalette = {0x76dd0020, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x20}};
inline constexpr GUID IID_IDirectDrawClipper = {0x76dd0030, 0x7665, 0x6c6d, {0x6f, 0x72, 0, 0, 0, 0, 0, 0x30}};
// The 3D card's driver (driver 1). The primary display driver (driver 0) is enumerated with a
// NULL GUID pointer; DirectDrawCreate takes NULL (or this identifier) to choose between them.
inline constexpr GUID DDGUID_QUON3D = {0x76dd0100, 0x7665, 0x6c6d, {0x6f, 0x72, 0x33, 0x64, 0, 0, 0, 1}};

// ---------------------------------------------------------------------------------------------
// Structures. Each carries the fields the system reads or writes; `dwSize` is sizeof of ours.

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;   // raw pixel value in the surface's own format
  DWORD dwColorSpaceHighValue;  // the layer compares with the low value only
};
typedef DDCOLORKEY *LPDDCOLORKEY;

struct DDSCAPS {
  DWORD dwCaps;  // DDSCAPS_...
};
typedef DDSCAPS *LPDDSCAPS;

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;  // DDPF_...
  DWORD dwFourCC;  // unused, 0
  union {
    DWORD dwRGBBitCount;      // 8, 15/16 (16 stored), 24, 32
    DWORD dwZBufferBitDepth;  // DDPF_ZBUFFER: 16
  };
  union {
    DWORD dwRBitMask;
  };
  union {
    DWORD dwGBitMask;
  };
  union {
    DWORD dwBBitMask;
  };
  union {
    DWORD dwRGBAlphaBitMask;
  };
};
typedef DDPIXELFORMAT *LPDDPIXELFORMAT;

struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;  // DDSD_...: which fields are valid
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;  // bytes from one row to the next
  DWORD dwBackBufferCount;
  union {
    DWORD dwZBufferBitDepth;  // DDSD_ZBUFFERBITDEPTH
    DWORD dwRefreshRate;      // display modes: Hz
    DWORD dwMipMapCount;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;  // Lock: first byte of the locked rectangle
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;  // DDSD_CKSRCBLT
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
typedef DDSURFACEDESC *LPDDSURFACEDESC;

// Capabilities of a driver or of its emulation layer. Laid out to the size of the era's record
// (380 bytes) so records embedding it keep their size; the tail is reserved and zero.
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;   // DDCAPS_...
  DWORD dwCaps2;  // DDCAPS2_...
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwPalCaps;
  DWORD dwVidMemTotal;  // bytes of "video" memory the driver offers
  DWORD dwVidMemFree;
  DWORD dwMaxVisibleOverlays;
  DWORD dwNumFourCCCodes;
  DDSCAPS ddsCaps;  // surface capabilities the driver supports
  DWORD dwReserved[84];
};
typedef DDCAPS *LPDDCAPS;
static_assert(sizeof(DDCAPS) == 380, "DDCAPS keeps its era size");

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  union {
    DWORD dwFillColor;  // DDBLT_COLORFILL: raw pixel value of the destination's format
    DWORD dwFillDepth;  // DDBLT_DEPTHFILL: z value (0xFFFF is the far plane)
  };
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;  // DDBLT_KEYSRCOVERRIDE
};
typedef DDBLTFX *LPDDBLTFX;

// The GDI palette entry (wintypes.h) is also DirectDraw's.
typedef PALETTEENTRY *LPPALETTEENTRY;

// ---------------------------------------------------------------------------------------------
// Flags.

// DDCAPS::dwCaps
#define DDCAPS_3D 0x00000001u
#define DDCAPS_BLT 0x00000040u
#define DDCAPS_BLTSTRETCH 0x00000200u
#define DDCAPS_COLORKEY 0x00000400u
#define DDCAPS_PALETTE 0x00008000u
#define DDCAPS_ZBLTS 0x00100000u
#define DDCAPS_BLTCOLORFILL 0x04000000u
#define DDCAPS_BLTDEPTHFILL 0x10000000u
// DDCAPS::dwCaps2
#define DDCAPS2_NOPAGELOCKREQUIRED 0x00004000u
// DDCAPS::dwCKeyCaps
#define DDCKEYCAPS_SRCBLT 0x00000200u

// DDSCAPS::dwCaps
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PALETTE 0x00000100u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_TEXTURE 0x00001000u
#define DDSCAPS_3DDEVICE 0x00002000u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_VISIBLE 0x00008000u
#define DDSCAPS_ZBUFFER 0x00020000u
#define DDSCAPS_OWNDC 0x00040000u
#define DDSCAPS_MODEX 0x00200000u
#define DDSCAPS_ALLOCONLOAD 0x04000000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u

// DDSURFACEDESC::dwFlags
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_ZBUFFERBITDEPTH 0x00000040u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_CKSRCBLT 0x00010000u
#define DDSD_REFRESHRATE 0x00040000u
#define DDSD_ALL 0x000FF9EEu

// DDPIXELFORMAT::dwFlags
#define DDPF_ALPHAPIXELS 0x00000001u
#define DDPF_ALPHA 0x00000002u
#define DDPF_PALETTEINDEXED4 0x00000008u
#define DDPF_PALETTEINDEXED8 0x00000020u
#define DDPF_RGB 0x00000040u
#define DDPF_ZBUFFER 0x00000400u

// SetCooperativeLevel
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_ALLOWMODEX 0x00000040u

// EnumDisplayModes
#define DDEDM_REFRESHRATES 0x00000001u
#define DDEDM_STANDARDVGAMODES 0x00000002u

// Enumeration callbacks answer one of these.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// Blt. DDBLT_WAIT and DDBLT_ASYNC are accepted and change nothing: blits finish at once.
#define DDBLT_ASYNC 0x00000200u
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_DDFX 0x00000800u
#define DDBLT_KEYSRC 0x00008000u  // skip source pixels equal to the source's DDCKEY_SRCBLT key
#define DDBLT_KEYSRCOVERRIDE 0x00010000u  // the key of DDBLTFX::ddckSrcColorkey instead
#define DDBLT_WAIT 0x01000000u
#define DDBLT_DEPTHFILL 0x02000000u

// BltFast
#define DDBLTFAST_NOCOLORKEY 0x00000000u
#define DDBLTFAST_SRCCOLORKEY 0x00000001u
#define DDBLTFAST_DESTCOLORKEY 0x00000002u
#define DDBLTFAST_WAIT 0x00000010u

// Flip
#define DDFLIP_WAIT 0x00000001u

// Lock
#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
#define DDLOCK_WAIT 0x00000001u
#define DDLOCK_READONLY 0x00000010u
#define DDLOCK_WRITEONLY 0x00000020u

// SetColorKey / GetColorKey
#define DDCKEY_COLORSPACE 0x00000001u
#define DDCKEY_DESTBLT 0x00000002u
#define DDCKEY_DESTOVERLAY 0x00000004u
#define DDCKEY_SRCBLT 0x00000008u
#define DDCKEY_SRCOVERLAY 0x00000010u

// CreatePalette
#define DDPCAPS_4BIT 0x00000001u
#define DDPCAPS_8BITENTRIES 0x00000002u
#define DDPCAPS_8BIT 0x00000004u
#define DDPCAPS_INITIALIZE 0x00000008u
#define DDPCAPS_PRIMARYSURFACE 0x00000010u
#define DDPCAPS_ALLOW256 0x00000040u

// WaitForVerticalBlank
#define DDWAITVB_BLOCKBEGIN 0x00000001u
#define DDWAITVB_BLOCKEND 0x00000004u

// ---------------------------------------------------------------------------------------------
// Callbacks.
// Driver enumeration: guid is NULL for the primary display driver; answer TRUE to go on.
typedef BOOL (*LPDDENUMCALLBACKA)(GUID *guid, LPSTR description, LPSTR name, LPVOID context);
// Display modes (and texture formats in d3d.h): answer DDENUMRET_OK to go on.
typedef HRESULT (*LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC desc, LPVOID context);

// ---------------------------------------------------------------------------------------------
// Interfaces.

struct IDirectDrawClipper : IUnknown {
  // The clipper clips blits to the client area of its window (and to the destination).
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND *window) = 0;
};

struct IDirectDrawPalette : IUnknown {
  virtual HRESULT GetCaps(LPDWORD caps) = 0;
  // Entries [start, start + count) of the palette; both fail with DDERR_INVALIDPARAMS when the
  // range leaves the palette (16 entries for DDPCAPS_4BIT, else 256).
  virtual HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) = 0;
};

struct IDirectDrawSurface3 : IUnknown {
  // Attaches a z-buffer to a 3D render target (the surface takes a reference).
  virtual HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE3 attached) = 0;
  virtual HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE3 attached) = 0;
  // Copies srcRect of src (NULL: the whole source) to dstRect of this surface (NULL: the whole
  // surface), stretching when the sizes differ (nearest sample), converting between formats,
  // clipped to this surface and to the window of its clipper (a primary surface's rectangle is
  // in screen coordinates). DDBLT_KEYSRC skips source pixels whose raw value is the source's
  // colour key. DDBLT_COLORFILL / DDBLT_DEPTHFILL fill dstRect from fx. A blit into a z-buffer
  // writes source pixels converted to 16-bit z (grey level of the source, 0xFFFF = white).
  virtual HRESULT Blt(LPRECT dstRect, LPDIRECTDRAWSURFACE3 src, LPRECT srcRect, DWORD flags,
                      LPDDBLTFX fx) = 0;
  // Unstretched copy of srcRect (NULL: whole source) to (x, y); DDBLTFAST_SRCCOLORKEY as
  // DDBLT_KEYSRC. Clipped to this surface, not through a clipper.
  virtual HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE3 src, LPRECT srcRect,
                          DWORD trans) = 0;
  // Full-screen chains only: the back buffer becomes what the host shows.
  virtual HRESULT Flip(LPDIRECTDRAWSURFACE3 target, DWORD flags) = 0;
  // The attached surface with all the given caps (the back buffer, the z-buffer), AddRef'ed.
  virtual HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE3 *attached) = 0;
  virtual HRESULT GetCaps(LPDDSCAPS caps) = 0;
  virtual HRESULT GetClipper(LPDIRECTDRAWCLIPPER *clipper) = 0;
  virtual HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
  // A GDI device context drawing straight into the surface memory; give it back with
  // ReleaseDC before the next Lock, Blt or drawing.
  virtual HRESULT GetDC(HDC *dc) = 0;
  virtual HRESULT GetPalette(LPDIRECTDRAWPALETTE *palette) = 0;
  virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
  virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC desc) = 0;
  // DD_OK, or DDERR_SURFACELOST while the surface memory is gone (the host lost the display).
  virtual HRESULT IsLost() = 0;
  // rect NULL: the whole surface. desc receives the description with lpSurface and lPitch.
  virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  // Gives a lost surface its memory back (contents undefined: zero here).
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) = 0;  // NULL removes it
  virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;  // key NULL removes it
  virtual HRESULT SetPalette(LPDIRECTDRAWPALETTE palette) = 0;
  virtual HRESULT Unlock(LPVOID surfaceData) = 0;
};

struct IDirectDraw2 : IUnknown {
  virtual HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE *palette,
                                IUnknown *outer) = 0;
  // Primary (with DDSCAPS_FLIP | DDSCAPS_COMPLEX and dwBackBufferCount 1 in full screen: a
  // flipping chain), off-screen plain, texture, z-buffer (DDSCAPS_ZBUFFER with
  // DDSD_ZBUFFERBITDEPTH 16 or a DDPF_ZBUFFER pixel format). Without DDSD_PIXELFORMAT the
  // display's format is used. DDSCAPS_VIDEOMEMORY surfaces count against dwVidMemTotal.
  virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE *surface,
                                IUnknown *outer) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                   LPDDENUMMODESCALLBACK callback) = 0;
  virtual HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) = 0;
  virtual HRESULT GetDisplayMode(LPDDSURFACEDESC desc) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Needs the exclusive level; refresh 0 means any. Changes the logical resolution the host
  // shows, not the monitor's mode.
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                 DWORD flags) = 0;
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
  virtual HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) = 0;
};

// ---------------------------------------------------------------------------------------------
// Entry points.
// Driver 0: "Primary Display Driver" / "display", no DDCAPS_3D, 4 MiB of video memory.
// Driver 1: "Quon 3D Accelerator" / "quon3d", DDCAPS_3D, 16 MiB. Both draw in software.
extern "C" HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);
// guid NULL: the primary display driver. outer must be NULL.
extern "C" HRESULT DirectDrawCreate(GUID *guid, LPDIRECTDRAW *directDraw, IUnknown *outer);
