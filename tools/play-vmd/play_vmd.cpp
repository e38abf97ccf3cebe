// play-vmd FILE [--fps N] [--loop]: plays a VMD clip in a window at N frames per second
// (default 15), drawing each frame straight into the DirectDraw primary surface behind the
// window. With the headless host the presented frames can be written out (VELMOR_FRAMES); on
// a stepped clock (VELMOR_CLOCK=step:N) it presents frame after frame without waiting.
// Without --loop it ends after the last frame; Escape or closing the window ends it early.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddraw.h"
#include "rkBitmap.h"
#include "rkVmd.h"
#include "windows.h"
#include "tool_window.h"

namespace {

const char kClassName[] = "VelmorPlayVmd";


// The primary surface's memory wrapped in a bitmap of its depth, for one lock.
rkBitmap *WrapPrimary(const DDSURFACEDESC &desc) {
  const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
  rkBitmap *bitmap = nullptr;
  switch (pf.dwRGBBitCount) {
    case 32: bitmap = new rkBitmap32(desc.dwWidth, desc.dwHeight); break;
    case 24: bitmap = new rkBitmap24(desc.dwWidth, desc.dwHeight); break;
    case 16:
      if (pf.dwGBitMask == 0x3E0)
        bitmap = new rkBitmap15(desc.dwWidth, desc.dwHeight);
      else
        bitmap = new rkBitmap16(desc.dwWidth, desc.dwHeight);
      break;
    default: return nullptr;
  }
  bitmap->pitch = desc.lPitch;
  bitmap->UpdateLineTable();
  bitmap->SetData(static_cast<uint8_t *>(desc.lpSurface));
  return bitmap;
}

// Draws what changed in the clip into the primary surface; unlocking presents it.
bool Present(IDirectDrawSurface3 *primary, rkVmd &vmd) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) {
    if (primary->IsLost() == DDERR_SURFACELOST) primary->Restore();
    return false;
  }
  rkBitmap *screen = WrapPrimary(desc);
  if (screen != nullptr) {
    vmd.DrawFrame(screen);
    delete screen;
  }
  primary->Unlock(nullptr);
  return screen != nullptr;
}

// Waits until `due` unless the clock only moves with presented frames.
void WaitUntil(DWORD due) {
  for (;;) {
    const DWORD now = timeGetTime();
    if (int32_t(due - now) <= 0) return;
    Sleep(1);
    if (timeGetTime() == now) return;  // stepped clock
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *path = nullptr;
  int fps = 15;
  bool loop = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
      fps = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--loop") == 0) {
      loop = true;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr || fps <= 0 || fps > 1000) {
    fprintf(stderr, "usage: play-vmd FILE [--fps N] [--loop]\n");
    return 2;
  }

  rkVmd vmd(path, rkVmd::InMemory | (loop ? rkVmd::Loop : 0));
  if (vmd.m_State != rkVmd::Opened) {
    fprintf(stderr, "play-vmd: %s: %s\n", path,
            vmd.m_State == rkVmd::NotFound ? "not found" : "not a clip this reader plays");
    return 1;
  }

  char title[300];
  snprintf(title, sizeof title, "play-vmd %s", path);
  const int width = int(vmd.m_PosX + vmd.m_Width), height = int(vmd.m_PosY + vmd.m_Height);
  HWND window = tool_window::Open(kClassName, title, width, height);
  if (window == nullptr) {
    fprintf(stderr, "play-vmd: no window\n");
    return 1;
  }

  IDirectDraw *directDraw = nullptr;
  IDirectDrawSurface *primary = nullptr;
  IDirectDrawClipper *clipper = nullptr;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK ||
      directDraw->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK ||
      directDraw->CreateSurface(&desc, &primary, nullptr) != DD_OK) {
    fprintf(stderr, "play-vmd: no DirectDraw primary surface\n");
    if (directDraw) directDraw->Release();
    DestroyWindow(window);
    return 1;
  }
  if (directDraw->CreateClipper(0, &clipper, nullptr) == DD_OK) {
    clipper->SetHWnd(0, window);
    primary->SetClipper(clipper);
  }

  const DWORD period = DWORD(1000 / fps);
  DWORD due = timeGetTime();
  int status = 0;
  while (tool_window::Pump()) {
    if (!Present(primary, vmd)) {
      status = 1;
      fprintf(stderr, "play-vmd: the primary surface has no depth a clip draws into\n");
      break;
    }
    due += period;
    WaitUntil(due);
    vmd.NextFrame();
    if (vmd.m_State == rkVmd::Ended) break;
  }

  if (clipper) clipper->Release();
  primary->Release();
  directDraw->Release();
  if (IsWindow(window)) DestroyWindow(window);
  return status;
}
