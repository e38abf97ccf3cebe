// The DirectX version probe: the interfaces each version added, asked for in turn of the
// system's DirectDraw and DirectInput libraries.
#include "DirectXVersion.h"

#include <cstring>

#include <ddraw.h>

namespace {

typedef HRESULT (*DirectDrawCreateProc)(GUID *, LPDIRECTDRAW *, IUnknown *);

// True when "DINPUT.DLL" loads and exports "DirectInputCreateA"; the library is freed again.
bool HasDirectInput() {
  HMODULE dinput = LoadLibraryA("DINPUT.DLL");
  if (!dinput) {
    OutputDebugStringA("Couldn't LoadLibrary DInput\r\n");
    return false;
  }
  // The address is only compared with null and not called, so the library can be freed before the
  // result is returned.
  bool found = GetProcAddress(dinput, "DirectInputCreateA") != nullptr;
  if (!found) OutputDebugStringA("Couldn't GetProcAddress DInputCreate\r\n");
  FreeLibrary(dinput);
  return found;
}

}  // namespace

// version rises with each interface found, so leaving early keeps the last step reached: 0x100,
// 0x200, 0x300, 0x500, then 0x600. A failure to set the cooperative level or create the surface
// resets it to 0 instead.
void GetDirectXVersion(DWORD *version, DWORD *platform) {
  *version = 0;
  *platform = 0;
  OSVERSIONINFOA os;
  memset(&os, 0, sizeof os);
  // GetVersionExA reads this size to know which structure it was given, so it must be set before
  // the call.
  os.dwOSVersionInfoSize = sizeof os;
  if (!GetVersionExA(&os)) return;
  if (os.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    *platform = DIRECTX_PLATFORM_NT;
    if (os.dwMajorVersion < 4) return;
    // NT 4 is judged by DirectInput alone and DirectDraw is not loaded. Later NT versions go
    // through the same probe as Windows 95/98.
    if (os.dwMajorVersion == 4) {
      *version = HasDirectInput() ? 0x300 : 0x200;
      return;
    }
  } else {
    *platform = DIRECTX_PLATFORM_WINDOWS;
  }

  HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
  if (!ddraw) {
    *version = 0;
    *platform = 0;
    return;
  }
  // All of these start null, and each failed query below sets its pointer back to null, because
  // the release code at the end tells by that alone what it has to release.
  IDirectDraw *directDraw = nullptr;
  IDirectDraw2 *directDraw2 = nullptr;
  IDirectDrawSurface *surface = nullptr;
  IDirectDrawSurface3 *surface3 = nullptr;
  IDirectDrawSurface4 *surface4 = nullptr;
  DDSURFACEDESC desc;
  // Through the generic function type, as entry points are handed out.
  auto create = reinterpret_cast<DirectDrawCreateProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(ddraw, "DirectDrawCreate")));
  if (!create) {
    OutputDebugStringA("Couldn't LoadLibrary DDraw\r\n");
    *platform = 0;
    goto done;
  }
  if (FAILED(create(nullptr, &directDraw, nullptr)) || !directDraw) {
    directDraw = nullptr;
    OutputDebugStringA("Couldn't create DDraw\r\n");
    *platform = 0;
    goto done;
  }
  *version = 0x100;
  if (FAILED(directDraw->QueryInterface(IID_IDirectDraw2, (LPVOID *)&directDraw2))) {
    directDraw2 = nullptr;
    OutputDebugStringA("Couldn't QI DDraw2\r\n");
    goto done;
  }
  *version = 0x200;
  if (!HasDirectInput()) goto done;
  *version = 0x300;
  // DirectDraw wants a cooperative level before it creates a surface. The normal level accepts a
  // null window, so the probe needs none of its own.
  if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) {
    OutputDebugStringA("Couldn't Set coop level\r\n");
    *version = 0;
    goto done;
  }
  memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(directDraw->CreateSurface(&desc, &surface, nullptr)) || !surface) {
    surface = nullptr;
    OutputDebugStringA("Couldn't CreateSurface\r\n");
    *version = 0;
    goto done;
  }
  // Without this interface version stays at 0x300. 0x400 is not a possible result, as the next
  // step goes straight to 0x500.
  if (FAILED(surface->QueryInterface(IID_IDirectDrawSurface3, (LPVOID *)&surface3))) {
    surface3 = nullptr;
    goto done;
  }
  *version = 0x500;
  if (SUCCEEDED(surface->QueryInterface(IID_IDirectDrawSurface4, (LPVOID *)&surface4)))
    *version = 0x600;
  else
    surface4 = nullptr;

done:
  if (surface4) surface4->Release();
  if (surface3) surface3->Release();
  if (surface) surface->Release();
  if (directDraw2) directDraw2->Release();
  if (directDraw) directDraw->Release();
  // The library goes last: the Release calls above run code inside it.
  FreeLibrary(ddraw);
}
