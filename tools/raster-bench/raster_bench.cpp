// raster-bench: speed of the software rasterizer through Direct3D, headless, on a 640x480
// 16-bit (5-6-5) or 32-bit (0x00RRGGBB, --bits 32) target with a z-buffer, the texture in the
// target's format (as the game makes its textures), colour and depth cleared at every frame as a game
// frame does. Cases, each at nearest and at linear texture filtering:
//   fill        large textured, Gouraud, z-buffered triangles covering the screen 10 times
//   small-lit   20,000 small lit, textured triangles (a directional and a point light)
//   small-blend the same with alpha blending
// and
//   scene       the engine benchmark's scene at 1024x768: 200 bumped patches of 100 lit faces
//               each (a directional and a point light), textured, bilinear
// and on the HAL device at several threads, once,
//   long-items  rounds of work items through the device's thread pool, the workers' items long
//               (1.5 ms of processor time, the caller's 0.1 ms) so that the caller waits for
//               them; the pool keeps every helper for such items while its workers run. Prints
//     case=long-items device=hal threads=<n> windows=<n> every_helper=<n> held_off=<x> run_queue=<x>
//               over about a second: the windows of the pool's rule, those that began and ended
//               with every helper, the pool's held-off share (mean) and the kernel's count of the
//               workers' run-queue waits in their time on and waiting for a processor.
// Options: --device rgb|hal (the software device of the primary driver, or the 3D card's
// device, which draws on several threads), --threads N (the HAL device's threads; without it
// the HAL device runs each case on one thread and then on the machine's count), --bits 16|32, --frames N,
// --case NAME, --filter nearest|linear. Each case runs for about a second (or N frames) and
// prints, from the median frame time,
//   case=<name> filter=<f> device=<d> bits=<b> threads=<n> mpixels_per_s=<n> triangles_per_s=<n> ms_per_frame=<n>
// with speedup=<x> on the HAL device's lines at several threads (against its one-thread line).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <d3d.h>
#include <string>
#include <thread>
#include <vector>

#include "d3d/raster/raster.h"
#include "d3d_setup.h"
#include "thread_times.h"

namespace {

const int kWidth = 640, kHeight = 480;

// The machine's processor count, which the HAL device follows without a setting.
int MachineThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(std::min(n, 64u));
}

struct Bench {
  int width = kWidth, height = kHeight;
  bool hal = false;
  int bits = 16;
  IDirectDraw2 *dd = nullptr;
  IDirect3D2 *d3d = nullptr;
  IDirectDrawSurface3 *target = nullptr, *zbuffer = nullptr, *texture = nullptr;
  IDirect3DDevice2 *device = nullptr;
  IDirect3DViewport2 *viewport = nullptr;
  IDirect3DLight *lights[2] = {};
  IDirect3DMaterial2 *material = nullptr;
  D3DTEXTUREHANDLE textureHandle = 0;

  bool Open() {
    GUID card = DDGUID_QUON3D;
    if (DirectDrawCreate(hal ? &card : nullptr, &dd, nullptr) != DD_OK) return false;
    dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d));
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(width), d.dwHeight = DWORD(height);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = bits == 32 ? d3d_setup::Xrgb8888() : d3d_setup::Rgb565();
    if (dd->CreateSurface(&d, &target, nullptr) != DD_OK) return false;
    if (d3d_setup::DeviceOn(dd, d3d, target, width, height, &zbuffer, &device, &viewport,
                            hal ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice) != D3D_OK)
      return false;

    // A 256x256 texture with a pattern in 5-6-5, or the same colours in 32 bits.
    auto pattern = [this](int x, int y) {
      const uint32_t r = (x ^ y) & 31, g = (x + y) & 63, b = y & 31;
      if (bits == 16) return r << 11 | g << 5 | b;
      return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    };
    if (d3d_setup::TextureOf(dd, device, d.ddpfPixelFormat, 256, pattern, &texture, &textureHandle) != DD_OK) return false;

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
    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, textureHandle);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    return true;
  }

  // Colour (black, the viewport's default background) and depth, as a frame starts.
  void Clear() {
    D3DRECT rect = {{0}, {0}, {width}, {height}};
    viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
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

// How a run is labelled.
struct Run {
  const char *device = "rgb";
  int bits = 16;
  int threads = 1;
  bool linear = false;
};

void Report(const char *name, const Run &run, double ms, double pixels, double triangles, double oneThreadMs) {
  std::printf("case=%s filter=%s device=%s bits=%d threads=%d mpixels_per_s=%.1f triangles_per_s=%.0f ms_per_frame=%.3f",
              name, run.linear ? "linear" : "nearest", run.device, run.bits, run.threads, pixels / ms / 1000.0,
              triangles / ms * 1000.0, ms);
  if (oneThreadMs > 0) std::printf(" speedup=%.2f", oneThreadMs / ms);
  std::printf("\n");
  std::fflush(stdout);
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

// The engine benchmark's scene: 20 x 10 gently bumped patches of 10 x 5 quads facing the
// camera at distance 30, with vertex normals averaged from their faces.
struct Patches {
  std::vector<D3DVERTEX> vertices;  // one patch's
  std::vector<WORD> indices;
  std::vector<D3DMATRIX> worlds;
  std::vector<std::vector<D3DVERTEX>> shapes;  // each patch's vertices
};

Patches ScenePatches() {
  const int kColumns = 20, kRows = 10, kQx = 10, kQy = 5, vx = kQx + 1, vy = kQy + 1;
  Patches p;
  for (int y = 0; y < kQy; ++y)
    for (int x = 0; x < kQx; ++x) {
      const int a = y * vx + x, b = a + vx, c = b + 1, d = a + 1;
      p.indices.insert(p.indices.end(), {WORD(a), WORD(b), WORD(c), WORD(a), WORD(c), WORD(d)});
    }
  for (int r = 0; r < kRows; ++r)
    for (int col = 0; col < kColumns; ++col) {
      const int seed = r * kColumns + col;
      std::vector<D3DVERTEX> v(size_t(vx * vy));
      for (int y = 0; y < vy; ++y)
        for (int x = 0; x < vx; ++x) {
          D3DVERTEX &q = v[size_t(y * vx + x)];
          q = D3DVERTEX{};
          q.x = -0.55f + 1.1f * float(x) / kQx, q.y = -0.55f + 1.1f * float(y) / kQy;
          q.z = -0.08f * std::sin(0.9f * float(x) + 0.7f * float(y) + float(seed));
          q.tu = float(x) / kQx, q.tv = float(y) / kQy;
        }
      for (size_t k = 0; k < p.indices.size(); k += 3) {
        D3DVERTEX &a = v[p.indices[k]], &b = v[p.indices[k + 1]], &c = v[p.indices[k + 2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        const float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        for (D3DVERTEX *q : {&a, &b, &c}) q->nx += nx, q->ny += ny, q->nz += nz;
      }
      for (D3DVERTEX &q : v) {
        const float len = std::sqrt(q.nx * q.nx + q.ny * q.ny + q.nz * q.nz);
        if (len > 0) q.nx /= -len, q.ny /= -len, q.nz /= -len;  // towards the camera
      }
      p.shapes.push_back(v);
      D3DMATRIX m{};
      m._11 = m._22 = m._33 = m._44 = 1;
      m._41 = -11.4f + 1.2f * float(col), m._42 = -5.4f + 1.2f * float(r), m._43 = 30.0f;
      p.worlds.push_back(m);
    }
  return p;
}

// Runs the wanted cases on a bench of this run's device; returns the frame times by case name
// (for the speed-up of the next run).
struct Cases {
  int frames = 0;
  const char *only = nullptr;
  bool wanted(const char *name) const { return !only || !std::strcmp(only, name); }
};

bool RunCases(const Cases &cases, const Run &run, std::vector<double> *times, const std::vector<double> *oneThread) {
  size_t slot = 0;
  auto report = [&](const char *name, double ms, double pixels, double triangles) {
    const double base = oneThread && slot < oneThread->size() ? (*oneThread)[slot] : 0.0;
    Report(name, run, ms, pixels, triangles, base);
    times->push_back(ms);
    ++slot;
  };
  {
    Bench b;
    b.hal = !std::strcmp(run.device, "hal");
    b.bits = run.bits;
    if (!b.Open()) return false;
    const DWORD filter = run.linear ? D3DFILTER_LINEAR : D3DFILTER_NEAREST;
    b.device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, filter);
    b.device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, filter);

    // (a) Fill: 10 layers of two screen-covering triangles, nearer each time (all pass the test).
    if (cases.wanted("fill")) {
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
      double ms = MsPerFrame(cases.frames, [&] {
        b.Clear();
        b.device->BeginScene();
        b.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v.data(), DWORD(v.size()), D3DDP_WAIT);
        b.device->EndScene();
      });
      report("fill", ms, double(kWidth) * kHeight * 10, 20);
    }

    // (b) and (c): small lit textured triangles, opaque then blended.
    std::vector<D3DVERTEX> mesh;
    int triangles = 0;
    double smallPixels = 0;
    SmallMesh(&mesh, &triangles, &smallPixels);
    for (int blended = 0; blended < 2; ++blended) {
      if (!cases.wanted(blended ? "small-blend" : "small-lit")) continue;
      b.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, DWORD(blended));
      b.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, blended ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
      b.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, blended ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
      b.device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, blended ? 0 : 1);
      b.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
      // Draw in batches the way meshes are drawn: whole vertex arrays of 3,000 triangles.
      const int kBatch = 3000;
      std::vector<WORD> local(size_t(kBatch) * 3);
      for (size_t k = 0; k < local.size(); ++k) local[k] = WORD(k);
      double ms = MsPerFrame(cases.frames, [&] {
        b.Clear();
        b.device->BeginScene();
        for (int first = 0; first < triangles; first += kBatch) {
          int n = std::min(kBatch, triangles - first);
          b.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, &mesh[size_t(first) * 3], DWORD(n * 3),
                                         local.data(), DWORD(n * 3), D3DDP_WAIT);
        }
        b.device->EndScene();
      });
      report(blended ? "small-blend" : "small-lit", ms, smallPixels, triangles);
    }
  }

  // (d) The scene at 1024x768, bilinear whatever the filter asked (the engine's default).
  if (cases.wanted("scene") && run.linear) {
    Bench b;
    b.hal = !std::strcmp(run.device, "hal");
    b.bits = run.bits;
    b.width = 1024, b.height = 768;
    if (!b.Open()) return false;
    b.device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
    b.device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR);
    b.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
    const Patches p = ScenePatches();
    double ms = MsPerFrame(cases.frames, [&] {
      b.Clear();
      b.device->BeginScene();
      for (size_t i = 0; i < p.worlds.size(); ++i) {
        D3DMATRIX world = p.worlds[i];
        b.device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
        b.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, const_cast<D3DVERTEX *>(p.shapes[i].data()),
                                       DWORD(p.shapes[i].size()), const_cast<WORD *>(p.indices.data()),
                                       DWORD(p.indices.size()), D3DDP_WAIT);
      }
      b.device->EndScene();
    });
    report("scene", ms, double(b.width) * b.height, double(p.worlds.size() * p.indices.size() / 3));
  }
  return true;
}

// The kernel's count of the threads' time on a processor and waiting on a run queue for one.
void Scheduled(const std::vector<int> &ids, int64_t *ran, int64_t *queued) {
  *ran = *queued = 0;
  for (int id : ids) {
    thread_times::Scheduled s;
    if (thread_times::ReadScheduled(thread_times::ScheduledPath(id), &s)) *ran += s.ran, *queued += s.queued;
  }
}

void LongItemsCase(int threads) {
  vraster::BandRasterizer pool(threads);
  const std::vector<int> ids = pool.WorkerThreadIds();
  int64_t ran0, queued0, ran1, queued1;
  Scheduled(ids, &ran0, &queued0);
  uint64_t seen = 0;
  int windows = 0, everyHelper = 0;
  double heldOff = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    const int before = pool.Helpers();
    pool.ForEach(3 * threads, [](int, int thread) { thread_times::SpinProcessor(thread == 0 ? 100 : 1500); });
    uint64_t number = 0;
    const vraster::BandRasterizer::HelperWindow w = pool.LastWindow(&number);
    if (number == seen) continue;
    seen = number, ++windows;
    heldOff += w.HeldOff();
    if (before == threads - 1 && pool.Helpers() == before) ++everyHelper;
  }
  Scheduled(ids, &ran1, &queued1);
  const int64_t queued = queued1 - queued0, ran = ran1 - ran0;
  std::printf("case=long-items device=hal threads=%d windows=%d every_helper=%d held_off=%.3f run_queue=%.3f\n",
              threads, windows, everyHelper, windows ? heldOff / windows : 0.0,
              queued + ran > 0 ? double(queued) / double(queued + ran) : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  setenv("VELMOR_PACE", "0", 0);  // drawing is measured, not the pace of presents
  Cases cases;
  const char *device = "rgb", *filter = nullptr;
  int threads = 0, bits = 16;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames")) cases.frames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--case")) cases.only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--device")) device = argv[i + 1];
    else if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--filter")) filter = argv[i + 1];
    else if (!std::strcmp(argv[i], "--bits")) bits = std::atoi(argv[i + 1]);
  }
  const bool hal = !std::strcmp(device, "hal");
  if ((!hal && std::strcmp(device, "rgb")) || (bits != 16 && bits != 32)) {
    std::fprintf(stderr,
                 "usage: raster-bench [--device rgb|hal] [--threads N] [--bits 16|32] [--frames N] [--case NAME] "
                 "[--filter nearest|linear]\n");
    return 2;
  }
  // The HAL device: one thread, then the machine's count; or the count asked for.
  std::vector<int> counts = {1};
  if (hal) {
    if (threads > 0) counts = {threads};
    else {
      unsetenv("VELMOR_RASTER_THREADS");
      const int all = MachineThreads();
      counts = all > 1 ? std::vector<int>{1, all} : std::vector<int>{1};
    }
  }
  for (int linear = 0; linear < 2; ++linear) {
    if (filter && std::strcmp(filter, linear ? "linear" : "nearest")) continue;
    std::vector<double> oneThread;
    for (size_t k = 0; k < counts.size(); ++k) {
      Run run;
      run.device = device, run.threads = counts[k], run.linear = linear, run.bits = bits;
      if (hal) setenv("VELMOR_RASTER_THREADS", std::to_string(counts[k]).c_str(), 1);
      std::vector<double> times;
      if (!RunCases(cases, run, &times, k > 0 ? &oneThread : nullptr)) {
        std::fprintf(stderr, "raster-bench: cannot open the device\n");
        return 1;
      }
      if (k == 0) oneThread = times;
    }
  }
  if (hal && (!cases.only || !std::strcmp(cases.only, "long-items")))
    for (int n : counts)
      if (n > 1) LongItemsCase(n);
  return 0;
}
