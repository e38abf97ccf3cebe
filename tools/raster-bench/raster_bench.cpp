// raster-bench: speed of the software rasterizer through Direct3D, headless, on a 640x480
// 16-bit (5-6-5) target with a z-buffer. Three cases, one line each:
//   fill        large textured, Gouraud, z-buffered triangles covering the screen 10 times
//   small-lit   20,000 small lit, textured triangles (a directional and a point light)
//   small-blend the same with alpha blending
// Each case runs for about a second (or `--frames N` frames; `--case NAME` runs one) and prints,
// from the median frame time,
//   case=<name> mpixels_per_s=<n> triangles_per_s=<n> ms_per_frame=<n>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <d3d.h>
#include <vector>

#include "d3d_setup.h"

namespace {

const int kWidth = 640, kHeight = 480;

struct Bench {
  IDirectDraw2 *dd = nullptr;
  IDirect3D2 *d3d = nullptr;
  IDirectDrawSurface3 *target = nullptr, *zbuffer = nullptr, *texture = nullptr;
  IDirect3DDevice2 *device = nullptr;
  IDirect3DViewport2 *viewport = nullptr;
  IDirect3DLight *lights[2] = {};
  IDirect3DMaterial2 *material = nullptr;
  D3DTEXTUREHANDLE textureHandle = 0;

  bool Open() {
    if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) return false;
    dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d));
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = kWidth, d.dwHeight = kHeight;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = d3d_setup::Rgb565();
    if (dd->CreateSurface(&d, &target, nullptr) != DD_OK) return false;
    if (d3d_setup::DeviceOn(dd, d3d, target, kWidth, kHeight, &zbuffer, &device, &viewport) != D3D_OK) return false;

    // A 256x256 texture with a pattern in 5-6-5.
    auto pattern = [](int x, int y) { return uint16_t(((x ^ y) & 31) << 11 | ((x + y) & 63) << 5 | (y & 31)); };
    if (d3d_setup::Texture565(dd, device, 256, pattern, &texture, &textureHandle) != DD_OK) return false;

    // Lights and material for the lit cases.
    for (int i = 0; i < 2; ++i) {
      d3d->CreateLight(&lights[i], nullptr);
      D3DLIGHT2 ld{};
      ld.dwSize = sizeof ld;
      ld.dltType = i == 0 ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT;
      ld.dcvColor = {{0.8f}, {0.8f}, {0.7f}, {1}};
      ld.dvDirection = {{0.3f}, {-0.5f}, {1}};
      ld.dvPosition = {{2}, {2}, {1}};
      ld.dvRange = D3DLIGHT_RANGE_MAX;
      ld.dvAttenuation0 = 1;
      ld.dwFlags = D3DLIGHT_ACTIVE;
      lights[i]->SetLight(&ld);
      viewport->AddLight(lights[i]);
    }
    d3d->CreateMaterial(&material, nullptr);
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    m.diffuse = {{0.9f}, {0.9f}, {0.9f}, {0.6f}};
    m.ambient = {{0.3f}, {0.3f}, {0.3f}, {1}};
    m.specular = {{0.5f}, {0.5f}, {0.5f}, {1}};
    m.power = 10;
    material->SetMaterial(&m);
    D3DMATERIALHANDLE mh = 0;
    material->GetHandle(device, &mh);
    device->SetLightState(D3DLIGHTSTATE_MATERIAL, mh);
    device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFF404040);

    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1;
    D3DMATRIX proj{};
    float c = std::cos(0.3926991f), s = std::sin(0.3926991f), q = s / (1 - 1.0f / 100);
    proj._11 = c, proj._22 = c, proj._33 = q, proj._34 = s, proj._43 = -q;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, textureHandle);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    return true;
  }

  void ClearZ() {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillDepth = 0xFFFF;
    zbuffer->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, &fx);
  }

  ~Bench() {
    if (material) material->Release();
    for (IDirect3DLight *l : lights)
      if (l) {
        viewport->DeleteLight(l);
        l->Release();
      }
    if (viewport) viewport->Release();
    if (device) device->Release();
    if (texture) texture->Release();
    if (target && zbuffer) target->DeleteAttachedSurface(0, zbuffer);
    if (zbuffer) zbuffer->Release();
    if (target) target->Release();
    if (d3d) d3d->Release();
    if (dd) dd->Release();
  }
};

// The median frame time (robust against other work on the machine).
template <typename Frame>
double MsPerFrame(int frames, Frame frame) {
  using Clock = std::chrono::steady_clock;
  frame();  // warm up
  std::vector<double> times;
  double total = 0;
  while (frames > 0 ? int(times.size()) < frames : total < 1000.0) {
    auto start = Clock::now();
    frame();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    times.push_back(ms);
    total += ms;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Report(const char *name, double ms, double pixels, double triangles) {
  std::printf("case=%s mpixels_per_s=%.1f triangles_per_s=%.0f ms_per_frame=%.3f\n", name,
              pixels / ms / 1000.0, triangles / ms * 1000.0, ms);
}

// 20,000 small triangles (about 20 pixels each) spread over the screen at depth 3 to 6.
// *pixels: their summed screen area.
void SmallMesh(std::vector<D3DVERTEX> *v, int *triangles, double *pixels) {
  const float kFocal = 320.0f / std::tan(0.3926991f);  // pixels per unit of x/z
  *pixels = 0;
  const int kTriangles = 20000;
  unsigned seed = 12345;
  auto rnd = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int t = 0; t < kTriangles; ++t) {
    float z = 3 + 3 * rnd();
    float cx = (rnd() * 2 - 1) * z * 0.4f, cy = (rnd() * 2 - 1) * z * 0.3f;
    float r = 0.0055f * z;
    float sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
      float a = float(k) * 2.0943951f + rnd();
      D3DVERTEX p{};
      p.x = cx + r * std::cos(a), p.y = cy + r * std::sin(a), p.z = z;
      p.nx = 0.3f * std::cos(a), p.ny = 0.3f * std::sin(a), p.nz = -0.9f;
      p.tu = rnd(), p.tv = rnd();
      sx[k] = p.x / p.z * kFocal, sy[k] = p.y / p.z * kFocal;
      v->push_back(p);
    }
    *pixels += std::fabs((sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0])) / 2;
  }
  *triangles = kTriangles;
}

}  // namespace

int main(int argc, char **argv) {
  int frames = 0;
  const char *only = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--case")) only = argv[i + 1];
  }
  auto wanted = [only](const char *name) { return !only || !std::strcmp(only, name); };
  Bench b;
  if (!b.Open()) {
    std::fprintf(stderr, "raster-bench: cannot open the device\n");
    return 1;
  }

  // (a) Fill: 10 layers of two screen-covering triangles, nearer each time (all pass the test).
  if (wanted("fill")) {
    std::vector<D3DTLVERTEX> v;
    for (int layer = 0; layer < 10; ++layer) {
      float z = 0.9f - 0.08f * float(layer), rhw = 1.0f / (1.0f + float(layer));
      D3DCOLOR c = 0xFF000000u | uint32_t(200 - layer * 10) << 16 | 0x8080;
      auto tl = [&](float x, float y, float u, float vv, float w) {
        D3DTLVERTEX t{};
        t.sx = x, t.sy = y, t.sz = z, t.rhw = rhw * w, t.color = c, t.specular = 0xFF000000;
        t.tu = u, t.tv = vv;
        return t;
      };
      D3DTLVERTEX q[4] = {tl(0, 0, 0, 0, 1), tl(kWidth, 0, 3, 0, 0.7f), tl(kWidth, kHeight, 3, 2, 0.5f),
                          tl(0, kHeight, 0, 2, 0.8f)};
      v.insert(v.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    double ms = MsPerFrame(frames, [&] {
      b.ClearZ();
      b.device->BeginScene();
      b.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v.data(), DWORD(v.size()), D3DDP_WAIT);
      b.device->EndScene();
    });
    Report("fill", ms, double(kWidth) * kHeight * 10, 20);
  }

  // (b) and (c): small lit textured triangles, opaque then blended.
  std::vector<D3DVERTEX> mesh;
  int triangles = 0;
  double smallPixels = 0;
  SmallMesh(&mesh, &triangles, &smallPixels);
  for (int blended = 0; blended < 2; ++blended) {
    if (!wanted(blended ? "small-blend" : "small-lit")) continue;
    b.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, DWORD(blended));
    b.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, blended ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    b.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, blended ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
    b.device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, blended ? 0 : 1);
    b.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
    // Draw in batches the way meshes are drawn: whole vertex arrays of 3,000 triangles.
    const int kBatch = 3000;
    std::vector<WORD> local(size_t(kBatch) * 3);
    for (size_t k = 0; k < local.size(); ++k) local[k] = WORD(k);
    double ms = MsPerFrame(frames, [&] {
      b.ClearZ();
      b.device->BeginScene();
      for (int first = 0; first < triangles; first += kBatch) {
        int n = std::min(kBatch, triangles - first);
        b.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, &mesh[size_t(first) * 3], DWORD(n * 3),
                                       local.data(), DWORD(n * 3), D3DDP_WAIT);
      }
      b.device->EndScene();
    });
    Report(blended ? "small-blend" : "small-lit", ms, smallPixels, triangles);
  }
  return 0;
}
