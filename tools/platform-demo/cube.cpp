// The demo's 3D mode (--cube): a lit, textured cube spinning in a 640 x 480 window, drawn by
// Direct3D into an off-screen back buffer and blitted through a clipper to the primary
// surface, as the engine does in a window. Options after --cube: --frames N (the headless host
// defaults to 60, so VELMOR_FRAMES=DIR writes them). Escape or closing the window quits.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <d3d.h>
#include <vector>

#include "d3d_setup.h"
#include "demo.h"
#include "host/host.h"

namespace {

// Creates a window, builds a Direct3D scene for it and redraws that scene in a loop until a quit
// flag or a frame limit stops it. The window procedure just raises the flag, which the loop polls,
// so tear-down stays in RunCubeDemo. Cube holds the interfaces and the mesh: Open fills them once,
// Frame draws from them at a given angle, and Close releases them. Close must run before the
// window is destroyed, and it also cleans up after an Open that stopped halfway.
const int kWidth = 640, kHeight = 480;
bool g_CubeQuit = false;

LRESULT CubeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE stops here because DefWindowProcA would destroy the window while the clipper and the
  // drawing loop still use it.
  if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || message == WM_CLOSE) {
    g_CubeQuit = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Everything the demo made, released in reverse order by Close.
struct Cube {
  // Null means not made yet; Close relies on this to skip whatever Open did not reach.
  IDirectDraw2 *dd = nullptr;
  IDirect3D2 *d3d = nullptr;
  IDirectDrawSurface3 *primary = nullptr, *back = nullptr, *zbuffer = nullptr, *texture = nullptr;
  IDirectDrawClipper *clipper = nullptr;
  IDirect3DDevice2 *device = nullptr;
  IDirect3DViewport2 *viewport = nullptr;
  IDirect3DLight *light = nullptr;
  IDirect3DMaterial2 *material = nullptr, *background = nullptr;
  std::vector<D3DVERTEX> vertices;
  std::vector<WORD> indices;

  HRESULT Open(HWND window);
  void Close();
  HRESULT Frame(HWND window, float angle);
};

HRESULT Cube::Open(HWND window) {
  HRESULT hr = DirectDrawCreate(nullptr, &dd, nullptr);
  if (hr != DD_OK) return hr;
  if ((hr = dd->SetCooperativeLevel(window, DDSCL_NORMAL)) != DD_OK) return hr;
  if ((hr = dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d))) != DD_OK) return hr;

  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if ((hr = dd->CreateSurface(&d, &primary, nullptr)) != DD_OK) return hr;
  if ((hr = dd->CreateClipper(0, &clipper, nullptr)) != DD_OK) return hr;
  // Blits to the primary surface land on the shared screen; the clipper confines them to the
  // visible part of this window.
  clipper->SetHWnd(0, window);
  primary->SetClipper(clipper);

  // The descriptor is reused. The primary surface took its size from the display mode, while an
  // off-screen one must be given its own.
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = kWidth, d.dwHeight = kHeight;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
  if ((hr = dd->CreateSurface(&d, &back, nullptr)) != DD_OK) return hr;
  if ((hr = d3d_setup::DeviceOn(dd, d3d, back, kWidth, kHeight, &zbuffer, &device, &viewport)) != D3D_OK) return hr;

  // A checker texture with a border, in 5-6-5.
  D3DTEXTUREHANDLE handle = 0;
  // Cells are 8 texels wide and the border 3, since 61 to 63 pass the upper test. Texel (8, 3)
  // gives 1 + 0, which is odd, so it is red; (8, 8) gives 2 and is white.
  auto checker = [](int x, int y) -> uint16_t {
    bool edge = x < 3 || y < 3 || x > 60 || y > 60;
    return edge ? 0xFFE0 : (((x / 8) + (y / 8)) & 1) ? 0xF800 : 0xFFFF;
  };
  if ((hr = d3d_setup::Texture565(dd, device, 64, checker, &texture, &handle)) != DD_OK) return hr;

  d3d->CreateLight(&light, nullptr);
  D3DLIGHT2 ld{};
  ld.dwSize = sizeof ld;
  ld.dltType = D3DLIGHT_POINT;
  ld.dcvColor = {{1}, {1}, {0.9f}, {1}};
  ld.dvPosition = {{3}, {3}, {-2}};
  ld.dvRange = D3DLIGHT_RANGE_MAX;
  // With the other two attenuation terms left at zero, the light does not weaken with distance.
  ld.dvAttenuation0 = 1;
  ld.dwFlags = D3DLIGHT_ACTIVE;
  light->SetLight(&ld);
  viewport->AddLight(light);

  d3d->CreateMaterial(&material, nullptr);
  D3DMATERIAL m{};
  m.dwSize = sizeof m;
  m.diffuse = {{1}, {1}, {1}, {1}};
  m.ambient = {{1}, {1}, {1}, {1}};
  m.specular = {{0.6f}, {0.6f}, {0.6f}, {1}};
  m.power = 20;
  material->SetMaterial(&m);
  D3DMATERIALHANDLE mh = 0;
  // A material handle belongs to one device, so this has to follow DeviceOn.
  material->GetHandle(device, &mh);
  device->SetLightState(D3DLIGHTSTATE_MATERIAL, mh);
  device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFF303040);

  d3d->CreateMaterial(&background, nullptr);
  D3DMATERIAL bg{};
  bg.dwSize = sizeof bg;
  bg.diffuse = {{0.1f}, {0.15f}, {0.3f}, {1}};
  background->SetMaterial(&bg);
  D3DMATERIALHANDLE bh = 0;
  background->GetHandle(device, &bh);
  // Clear fills the target with this material's diffuse colour.
  viewport->SetBackground(bh);

  D3DMATRIX proj{};
  // The angle is 22.5 degrees, half of a 45 degree field, with the near plane at 1 and the far one
  // at 100. Depth comes out as q(z - 1) / (s z): 0 at z = 1, and 1 at z = 100.
  float c = std::cos(0.3926991f), s = std::sin(0.3926991f), q = s / (1 - 1.0f / 100);
  proj._11 = c, proj._22 = c, proj._33 = q, proj._34 = s, proj._43 = -q;
  D3DMATRIX view{};
  view._11 = view._22 = view._33 = view._44 = 1;
  device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
  device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);

  // Six faces, corners clockwise seen from outside (so counter-clockwise ones are the backs).
  struct FaceDef {
    // Normal, then the in-plane directions in which the texture's u and v grow; a corner is n plus
    // or minus u plus or minus v.
    float n[3], u[3], v[3];
  } faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
                {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  for (const FaceDef &f : faces) {
    // Corners are not shared between faces, as each face needs its own normals and texture
    // coordinates. The second face starts at 4 and is indexed 4, 5, 6 and 4, 6, 7.
    WORD base = WORD(vertices.size());
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &k : corner) {
      D3DVERTEX v{};
      v.x = f.n[0] + k[0] * f.u[0] + k[1] * f.v[0];
      v.y = f.n[1] + k[0] * f.u[1] + k[1] * f.v[1];
      v.z = f.n[2] + k[0] * f.u[2] + k[1] * f.v[2];
      v.nx = f.n[0], v.ny = f.n[1], v.nz = f.n[2];
      v.tu = (k[0] + 1) / 2, v.tv = (k[1] + 1) / 2;
      vertices.push_back(v);
    }
    WORD quad[6] = {base, WORD(base + 1), WORD(base + 2), base, WORD(base + 2), WORD(base + 3)};
    indices.insert(indices.end(), quad, quad + 6);
  }
  return D3D_OK;
}

HRESULT Cube::Frame(HWND window, float angle) {
  D3DRECT all = {{0}, {0}, {kWidth}, {kHeight}};
  viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  // The cube turns about y by the angle, then about x by 0.6 of it. Vectors are rows, so the
  // fourth row moves it to z = 6; its corners reach 1.73 from the centre and stay between the near
  // and far planes.
  float cy = std::cos(angle), sy = std::sin(angle), cx = std::cos(angle * 0.6f), sx = std::sin(angle * 0.6f);
  D3DMATRIX w{};
  w._11 = cy, w._12 = sy * sx, w._13 = -sy * cx;
  w._22 = cx, w._23 = sx;
  w._31 = sy, w._32 = -cy * sx, w._33 = cy * cx;
  w._43 = 6, w._44 = 1;
  device->SetTransform(D3DTRANSFORMSTATE_WORLD, &w);
  device->BeginScene();
  HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, vertices.data(), DWORD(vertices.size()),
                                            indices.data(), DWORD(indices.size()), D3DDP_WAIT);
  device->EndScene();
  // Tested after EndScene, so that a failed draw still closes the scene.
  if (hr != D3D_OK) return hr;
  // The primary surface uses screen coordinates. The window's outer size equals the back buffer's,
  // so the picture is not stretched.
  RECT screen;
  GetWindowRect(window, &screen);
  hr = primary->Blt(&screen, back, nullptr, DDBLT_WAIT, nullptr);
  // The error is still returned after restoring; the next call redraws the whole picture, so no
  // lost contents need saving.
  if (hr == DDERR_SURFACELOST) {
    primary->Restore();
    back->Restore();
    zbuffer->Restore();
  }
  return hr;
}

// Works on a partly opened Cube, and the final reset to nulls makes a second call harmless.
void Cube::Close() {
  if (background) background->Release();
  if (material) material->Release();
  // Open makes the viewport before the light, so a light implies a viewport.
  if (light) {
    viewport->DeleteLight(light);
    light->Release();
  }
  if (viewport) viewport->Release();
  if (device) device->Release();
  if (texture) texture->Release();
  if (back && zbuffer) back->DeleteAttachedSurface(0, zbuffer);
  if (zbuffer) zbuffer->Release();
  if (back) back->Release();
  if (primary) {
    primary->SetClipper(nullptr);
    primary->Release();
  }
  if (clipper) clipper->Release();
  if (d3d) d3d->Release();
  if (dd) dd->Release();
  *this = Cube();
}

}  // namespace

int RunCubeDemo(int argc, char **argv) {
  long maxFrames = -1;
  // Other arguments, --cube among them, are skipped. A count that is not a number reads as 0 and
  // draws nothing; a negative one counts as not given.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) maxFrames = std::atol(argv[++i]);
  bool headless = std::strcmp(vhost::Current().Name(), "headless") == 0;
  if (maxFrames < 0 && headless) maxFrames = 60;
  std::printf("platform-demo --cube on the %s host\n", vhost::Current().Name());

  WNDCLASSA wc = {};
  wc.lpfnWndProc = CubeWindowProc;
  wc.lpszClassName = "PlatformDemoCubeClass";
  if (!RegisterClassA(&wc)) return 1;
  HWND window = CreateWindowExA(0, "PlatformDemoCubeClass", "platform-demo: cube", WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);

  Cube cube;
  HRESULT hr = cube.Open(window);
  if (hr != D3D_OK) {
    std::fprintf(stderr, "cube: DirectDraw/Direct3D set-up failed with 0x%08X\n", unsigned(hr));
    cube.Close();
    DestroyWindow(window);
    return 1;
  }
  long count = 0;
  while (!g_CubeQuit && (maxFrames < 0 || count < maxFrames)) {
    MSG msg;
    // Empties the queue before drawing; the flag is then tested again so that no frame follows a
    // quit.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (g_CubeQuit) break;
    // Milliseconds become radians at one per second: 12345 gives 12.345. Taking the remainder
    // first keeps the number small enough for a float to hold exactly.
    cube.Frame(window, float(timeGetTime() % 100000) * 0.001f);
    ++count;
    // Limits a visible window to roughly 60 frames a second; the headless host runs unpaced.
    if (!headless) Sleep(16);
  }
  cube.Close();
  DestroyWindow(window);
  std::printf("%ld frames\n", count);
  return 0;
}
