// Direct3D set-up shared by the tool programs that draw through the platform layer directly
// (platform-demo --cube, raster-bench): a 16-bit z-buffer attached to a render target, an RGB
// device on the target with a viewport over all of it, and 5-6-5 or 32-bit textures filled by a
// function.
// Header-only; the programs include it through the include folder tools/common.
#pragma once

#include <cstdint>
#include <cstring>
#include <d3d.h>

namespace d3d_setup {

inline DDPIXELFORMAT RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b) {
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  pf.dwFlags = DDPF_RGB;
  pf.dwRGBBitCount = bits;
  pf.dwRBitMask = r, pf.dwGBitMask = g, pf.dwBBitMask = b;
  return pf;
}
inline DDPIXELFORMAT Rgb565() { return RgbFormat(16, 0xF800, 0x07E0, 0x001F); }
inline DDPIXELFORMAT Xrgb8888() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF); }

// Attaches a new width x height z-buffer to target and makes a device (RGB unless told) on it whose current
// viewport covers the target (clip volume x in [-1, 1], y in [-0.75, 0.75], z in [0, 1]).
inline HRESULT DeviceOn(IDirectDraw2 *dd, IDirect3D2 *d3d, IDirectDrawSurface3 *target, int width, int height,
                        IDirectDrawSurface3 **zbuffer, IDirect3DDevice2 **device, IDirect3DViewport2 **viewport,
                        REFCLSID kind = IID_IDirect3DRGBDevice) {
  DDSURFACEDESC z{};
  z.dwSize = sizeof z;
  z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  z.dwWidth = DWORD(width), z.dwHeight = DWORD(height);
  z.dwZBufferBitDepth = 16;
  z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
  HRESULT hr;
  if ((hr = dd->CreateSurface(&z, zbuffer, nullptr)) != DD_OK) return hr;
  if ((hr = target->AddAttachedSurface(*zbuffer)) != DD_OK) return hr;
  if ((hr = d3d->CreateDevice(kind, target, device)) != D3D_OK) return hr;
  if ((hr = d3d->CreateViewport(viewport, nullptr)) != D3D_OK) return hr;
  (*device)->AddViewport(*viewport);
  D3DVIEWPORT2 vp{};
  vp.dwSize = sizeof vp;
  vp.dwWidth = DWORD(width), vp.dwHeight = DWORD(height);
  vp.dvClipX = -1, vp.dvClipY = 0.75f, vp.dvClipWidth = 2, vp.dvClipHeight = 1.5f, vp.dvMaxZ = 1;
  (*viewport)->SetViewport2(&vp);
  return (*device)->SetCurrentViewport(*viewport);
}

// A size x size texture of format pf (16 or 32 bits) in system memory with the raw value
// texel(x, y) at each texel, and its handle on device.
template <typename Texel>
HRESULT TextureOf(IDirectDraw2 *dd, IDirect3DDevice2 *device, const DDPIXELFORMAT &pf, int size, Texel texel,
                  IDirectDrawSurface3 **texture, D3DTEXTUREHANDLE *handle) {
  const int bytes = int(pf.dwRGBBitCount / 8);
  DDSURFACEDESC t{};
  t.dwSize = sizeof t;
  t.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  t.dwWidth = t.dwHeight = DWORD(size);
  t.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  t.ddpfPixelFormat = pf;
  HRESULT hr;
  if ((hr = dd->CreateSurface(&t, texture, nullptr)) != DD_OK) return hr;
  DDSURFACEDESC l{};
  l.dwSize = sizeof l;
  if ((hr = (*texture)->Lock(nullptr, &l, DDLOCK_WAIT, nullptr)) != DD_OK) return hr;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint32_t v = texel(x, y);  // little-endian: the low bytes
      std::memcpy(static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch + x * bytes, &v, size_t(bytes));
    }
  (*texture)->Unlock(nullptr);
  IDirect3DTexture2 *face = nullptr;
  if ((hr = (*texture)->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void **>(&face))) != DD_OK) return hr;
  hr = face->GetHandle(device, handle);
  face->Release();
  return hr;
}
// The same in 5-6-5.
template <typename Texel>
HRESULT Texture565(IDirectDraw2 *dd, IDirect3DDevice2 *device, int size, Texel texel, IDirectDrawSurface3 **texture,
                   D3DTEXTUREHANDLE *handle) {
  return TextureOf(dd, device, Rgb565(), size, texel, texture, handle);
}

}  // namespace d3d_setup
