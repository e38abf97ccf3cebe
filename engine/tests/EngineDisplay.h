// Windows and surface reads shared by the engine tests that draw on the headless host.
#pragma once

#include <cstdint>
#include <cstring>

#include "ddraw.h"
#include "windows.h"

namespace enginetest {

inline LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

inline HWND MakeWindow(int x, int y, int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = "QuonTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "QuonTestWindow", "Quon", WS_OVERLAPPED, x, y, width, height, nullptr,
                         nullptr, nullptr, nullptr);
}

// The 0x00RRGGBB colour of a 16- or 32-bit raw pixel of the format.
inline uint32_t RawToRgb(uint32_t raw, const DDPIXELFORMAT &pf) {
  auto channel = [raw](uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    int shift = 0, width = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    while (((mask >> (shift + width)) & 1u) != 0) ++width;
    uint32_t v = (raw & mask) >> shift;
    return (v * 255u) / ((1u << width) - 1u);
  };
  return (channel(pf.dwRBitMask) << 16) | (channel(pf.dwGBitMask) << 8) | channel(pf.dwBBitMask);
}

// Every pixel of a surface, top row first, as 0x00RRGGBB; false when it cannot be locked.
inline bool ReadSurface(IDirectDrawSurface3 *surface, uint32_t *out, int width, int height) {
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
  for (int y = 0; y < height; ++y) {
    const unsigned char *row = static_cast<const unsigned char *>(desc.lpSurface) + y * desc.lPitch;
    for (int x = 0; x < width; ++x) {
      uint32_t raw = pf.dwRGBBitCount == 32 ? reinterpret_cast<const uint32_t *>(row)[x]
                                            : reinterpret_cast<const uint16_t *>(row)[x];
      out[y * width + x] = RawToRgb(raw, pf);
    }
  }
  surface->Unlock(desc.lpSurface);
  return true;
}

// Reads one pixel of a surface as 0x00RRGGBB (16 or 32 bits per pixel).
inline uint32_t ReadPixel(IDirectDrawSurface3 *surface, int x, int y) {
  DDSURFACEDESC desc;
  memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(desc);
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0xDEADBEEF;
  const unsigned char *row = static_cast<const unsigned char *>(desc.lpSurface) + y * desc.lPitch;
  const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
  uint32_t raw = pf.dwRGBBitCount == 32 ? reinterpret_cast<const uint32_t *>(row)[x]
                                        : reinterpret_cast<const uint16_t *>(row)[x];
  surface->Unlock(desc.lpSurface);
  return RawToRgb(raw, pf);
}

}  // namespace enginetest
