// Direct3D devices through the public interfaces: TransformVertices, homogeneous clipping of
// drawn triangles, clip-status extents, state errors, and reference images of small scenes.
//
// Reference images live in platform/tests/d3d/reference/<scene>-<format>.png. A failing run
// writes the picture it drew as <scene>-<format>.actual.png into its own temporary folder
// (TEST_TMPDIR; run the test program from a folder of your choice to keep them), never into the
// source tree. After a change that is meant to alter the pictures, look at those, then
// regenerate all of them with
//   build/bin/d3d-reference-writer platform/tests/d3d/reference
// and commit the new pictures on their own, saying which pixels changed and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/png.h"
#include "scenes.h"

namespace {

using namespace d3dscenes;

const DDPIXELFORMAT k8888 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF);

struct Tv {
  float x, y, z;
};
struct Out {
  float sx, sy, sz, rhw;
};

// 64x64 viewport, field of view 90 degrees, planes 1 and 100.
struct TransformFixture {
  Scene s{64, 64, k8888};
  TransformFixture() {
    D3DMATRIX p = Perspective(1.5707964f, 1, 100);
    s.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
  }
};

TEST(D3DTransform, UnclippedPositionsOnTheScreen) {
  TransformFixture f;
  Tv in[2] = {{0, 0, 2}, {1, 0.5f, 2}};
  Out out[2];
  D3DTRANSFORMDATA td{};
  td.dwSize = sizeof td;
  td.lpIn = in, td.dwInSize = sizeof(Tv);
  td.lpOut = out, td.dwOutSize = sizeof(Out);
  DWORD offscreen = 99;
  ASSERT_EQ(f.s.viewport->TransformVertices(2, &td, D3DTRANSFORM_UNCLIPPED, &offscreen), D3D_OK);
  EXPECT_EQ(offscreen, 0u);
  // w = 2 sin 45 = 1.41421; x/w 0 -> 32, 0.5 -> 48; y/w 0.25 -> 24; z/w = Q / w with
  // Q = s / 0.99.
  EXPECT_NEAR(out[0].sx, 32, 1e-4);
  EXPECT_NEAR(out[0].sy, 32, 1e-4);
  EXPECT_NEAR(out[0].sz, 1 / (2 * 0.99f), 1e-5);
  EXPECT_NEAR(out[0].rhw, 1 / 1.4142136f, 1e-5);
  EXPECT_NEAR(out[1].sx, 48, 1e-4);
  EXPECT_NEAR(out[1].sy, 24, 1e-4);
}

TEST(D3DTransform, ClippedFlagsAndOffscreen) {
  TransformFixture f;
  struct Case {
    const char *name;
    Tv v;
    DWORD flags;
  } cases[] = {
      {"inside", {0, 0, 2}, 0},
      {"right", {3, 0, 2}, D3DCLIP_RIGHT},
      {"left and top", {-3, 3, 2}, D3DCLIP_LEFT | D3DCLIP_TOP},
      {"bottom", {0, -3, 2}, D3DCLIP_BOTTOM},
      {"in front of the near plane", {0, 0, 0.5f}, D3DCLIP_FRONT},
      {"beyond the far plane", {0, 0, 200}, D3DCLIP_BACK},
  };
  const int n = sizeof cases / sizeof cases[0];
  Tv in[n];
  for (int i = 0; i < n; ++i) in[i] = cases[i].v;
  float out[n][3];  // 12-byte output records: sx, sy, sz only
  D3DHVERTEX h[n];
  D3DTRANSFORMDATA td{};
  td.dwSize = sizeof td;
  td.lpIn = in, td.dwInSize = sizeof(Tv);
  td.lpOut = out, td.dwOutSize = 12;
  td.lpHOut = h;
  DWORD offscreen = 99;
  ASSERT_EQ(f.s.viewport->TransformVertices(n, &td, D3DTRANSFORM_CLIPPED, &offscreen), D3D_OK);
  for (int i = 0; i < n; ++i) EXPECT_EQ(h[i].dwFlags, cases[i].flags) << cases[i].name;
  EXPECT_EQ(offscreen, 0u);
  EXPECT_EQ(td.dwClipUnion, DWORD(D3DCLIP_LEFT | D3DCLIP_RIGHT | D3DCLIP_TOP | D3DCLIP_BOTTOM |
                                  D3DCLIP_FRONT | D3DCLIP_BACK));
  EXPECT_NEAR(out[1][0], 80, 1e-3);  // x/w = 1.5

  // Two vertices right of the volume: off screen by that plane.
  Tv right[2] = {{3, 0, 2}, {4, -3, 2}};
  td.lpIn = right;
  ASSERT_EQ(f.s.viewport->TransformVertices(2, &td, D3DTRANSFORM_CLIPPED, &offscreen), D3D_OK);
  EXPECT_EQ(offscreen, DWORD(D3DCLIP_RIGHT));
}

int CountLit(const std::vector<uint32_t> &px, int w, int x0, int y0, int x1, int y1, bool inside) {
  int n = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < w; ++x) {
      bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      if (in == inside && px[size_t(y * w + x)] != 0) ++n;
    }
  return n;
}

TEST(D3DClipping, TrianglesCrossingEachPlaneStayInTheViewport) {
  struct Case {
    const char *name;
    D3DLVERTEX tri[3];
  } cases[] = {
      {"near plane", {LV(-1, -1, 0.2f, ~0u), LV(1, -1, 3, ~0u), LV(0, 1, 3, ~0u)}},
      {"left side", {LV(-30, 0, 2, ~0u), LV(1, -1, 2, ~0u), LV(1, 1, 2, ~0u)}},
      {"right side", {LV(30, 0, 2, ~0u), LV(-1, 1, 2, ~0u), LV(-1, -1, 2, ~0u)}},
      {"top side", {LV(0, 30, 2, ~0u), LV(1, -1, 2, ~0u), LV(-1, -1, 2, ~0u)}},
      {"bottom side", {LV(0, -30, 2, ~0u), LV(-1, 1, 2, ~0u), LV(1, 1, 2, ~0u)}},
      {"far plane", {LV(-1, -1, 2, ~0u), LV(1, -1, 300, ~0u), LV(0, 1, 2, ~0u)}},
  };
  for (const Case &c : cases) {
    Scene s(64, 64, k8888);
    // A viewport of the middle 32x32 pixels: nothing may be drawn outside it.
    D3DVIEWPORT2 vp{};
    vp.dwSize = sizeof vp;
    vp.dwX = 16, vp.dwY = 16, vp.dwWidth = 32, vp.dwHeight = 32;
    vp.dvClipX = -1, vp.dvClipY = 1, vp.dvClipWidth = 2, vp.dvClipHeight = 2, vp.dvMaxZ = 1;
    s.viewport->SetViewport2(&vp);
    s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    D3DCLIPSTATUS cs{};
    cs.dwFlags = D3DCLIPSTATUS_EXTENTS2;
    cs.minx = cs.miny = 1e6f, cs.maxx = cs.maxy = -1e6f;
    s.device->SetClipStatus(&cs);
    ASSERT_EQ(s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, const_cast<D3DLVERTEX *>(c.tri), 3,
                                      D3DDP_DONOTCLIP),
              D3D_OK);
    std::vector<uint32_t> px = s.Pixels();
    EXPECT_GT(CountLit(px, 64, 16, 16, 48, 48, true), 50) << c.name;
    EXPECT_EQ(CountLit(px, 64, 16, 16, 48, 48, false), 0) << c.name;
    s.device->GetClipStatus(&cs);
    EXPECT_GE(cs.minx, 16.0f - 1e-3f) << c.name;
    EXPECT_LE(cs.maxx, 48.0f + 1e-3f) << c.name;
    EXPECT_GE(cs.miny, 16.0f - 1e-3f) << c.name;
    EXPECT_LE(cs.maxy, 48.0f + 1e-3f) << c.name;
  }
}

TEST(D3DClipping, ExtentsSkipDrawsFlaggedNotToUpdateThem) {
  Scene s(64, 64, k8888);
  D3DCLIPSTATUS cs{};
  cs.dwFlags = D3DCLIPSTATUS_EXTENTS2;
  cs.minx = cs.miny = 1e6f, cs.maxx = cs.maxy = -1e6f;
  s.device->SetClipStatus(&cs);
  D3DLVERTEX tri[3] = {LV(0, 0, 2, ~0u), LV(1, 0, 2, ~0u), LV(0, 1, 2, ~0u)};
  s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, tri, 3, D3DDP_DONOTUPDATEEXTENTS);
  s.device->GetClipStatus(&cs);
  EXPECT_EQ(cs.minx, 1e6f);
  s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, tri, 3, 0);
  s.device->GetClipStatus(&cs);
  // x/w 0 -> 32 and 1/(2 * cos 22.5 / sin 22.5 ...): the extents are the screen positions.
  EXPECT_NEAR(cs.minx, 32, 1e-3);
  EXPECT_NEAR(cs.maxy, 32, 1e-3);
  EXPECT_GT(cs.maxx, 32);
  EXPECT_LT(cs.miny, 32);
}

TEST(D3DDevice, DrawsNeedAViewportAndValidIndices) {
  Scene s(8, 8, k8888);
  D3DLVERTEX tri[3] = {LV(0, 0, 2, ~0u), LV(1, 0, 2, ~0u), LV(0, 1, 2, ~0u)};
  WORD bad[3] = {0, 1, 3};
  EXPECT_EQ(s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, tri, 3, bad, 3, 0),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(s.device->DrawPrimitive(D3DPRIMITIVETYPE(9), D3DVT_LVERTEX, tri, 3, 0), D3DERR_INVALIDPRIMITIVETYPE);
  EXPECT_EQ(s.device->BeginScene(), D3D_OK);
  EXPECT_EQ(s.device->BeginScene(), D3DERR_INBEGIN);
  EXPECT_EQ(s.device->EndScene(), D3D_OK);
  s.device->DeleteViewport(s.viewport);
  EXPECT_EQ(s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, tri, 3, 0), D3DERR_NOCURRENTVIEWPORT);
  s.device->AddViewport(s.viewport);
}

TEST(D3DDevice, KindsAndTextureFormatsOfTheDrivers) {
  IDirectDraw *dd0 = nullptr, *dd1 = nullptr;
  GUID card = DDGUID_QUON3D;
  DirectDrawCreate(nullptr, &dd0, nullptr);
  DirectDrawCreate(&card, &dd1, nullptr);
  IDirect3D2 *d0 = nullptr, *d1 = nullptr;
  dd0->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d0));
  dd1->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d1));
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = d.dwHeight = 100;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  d.ddpfPixelFormat = RgbFormat(16, 0x7C00, 0x03E0, 0x001F);
  IDirectDrawSurface *s0 = nullptr, *s1 = nullptr;
  ASSERT_EQ(dd0->CreateSurface(&d, &s0, nullptr), DD_OK);
  ASSERT_EQ(dd1->CreateSurface(&d, &s1, nullptr), DD_OK);
  struct Case {
    IDirect3D2 *d3d;
    IDirectDrawSurface *surface;
    const GUID *kind;
    bool present;
  } cases[] = {{d0, s0, &IID_IDirect3DHALDevice, false}, {d0, s0, &IID_IDirect3DRGBDevice, true},
               {d0, s0, &IID_IDirect3DMMXDevice, true},  {d0, s0, &IID_IDirect3DRampDevice, false},
               {d1, s1, &IID_IDirect3DHALDevice, true},  {d1, s1, &IID_IDirect3DRGBDevice, false}};
  for (const Case &c : cases) {
    IDirect3DDevice2 *dev = nullptr;
    HRESULT hr = c.d3d->CreateDevice(*c.kind, c.surface, &dev);
    EXPECT_EQ(hr == D3D_OK, c.present);
    if (!dev) continue;
    D3DDEVICEDESC hw{}, sw{};
    dev->GetCaps(&hw, &sw);
    bool hal = c.kind == &IID_IDirect3DHALDevice;
    EXPECT_EQ(((hal ? hw : sw).dwDevCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY) != 0, true);
    EXPECT_EQ((hal ? sw : hw).dwFlags, 0u);
    std::vector<DWORD> masks;
    dev->EnumTextureFormats(
        [](LPDDSURFACEDESC f, LPVOID ctx) -> HRESULT {
          static_cast<std::vector<DWORD> *>(ctx)->push_back(f->ddpfPixelFormat.dwRGBBitCount << 16 |
                                                           (f->ddpfPixelFormat.dwRBitMask >> 8 & 0xFFFF));
          return D3DENUMRET_OK;
        },
        &masks);
    std::vector<DWORD> want = {16u << 16 | 0xF8, 16u << 16 | 0x7C, 16u << 16 | 0x7C, 16u << 16 | 0x0F,
                               32u << 16 | 0xFF00, 32u << 16 | 0xFF00, 8u << 16};
    EXPECT_EQ(masks, want);
    dev->Release();
  }
  s0->Release();
  s1->Release();
  d0->Release();
  d1->Release();
  dd0->Release();
  dd1->Release();
}

TEST(D3DReference, SmallScenesMatchTheirImages) {
  for (const NamedScene &scene : kScenes)
    for (const NamedFormat &format : kFormats) {
      std::string base = std::string(VELMOR_D3D_REFERENCE_DIR) + "/" + scene.name + "-" + format.name;
      Scene s(kSceneSize, kSceneSize, format.format);
      scene.draw(s);
      std::vector<uint32_t> got = s.Pixels();
      std::vector<uint32_t> want;
      int w = 0, h = 0;
      bool loaded = vhost::ReadPng((base + ".png").c_str(), &want, &w, &h);
      bool same = loaded && w == kSceneSize && h == kSceneSize;
      int worst = 0;
      for (size_t i = 0; same && i < got.size(); ++i)
        for (int sh = 0; sh < 24; sh += 8)
          worst = std::max(worst, std::abs(int((got[i] >> sh) & 255) - int((want[i] >> sh) & 255)));
      if (!same || worst > 1) {
        const char *tmp = std::getenv("TEST_TMPDIR");
        std::string actual = tmp && *tmp ? tmp : ".";
        if (actual.back() != '/') actual += '/';
        actual += std::string(scene.name) + "-" + format.name + ".actual.png";
        vhost::WritePng(actual.c_str(), got.data(), kSceneSize, kSceneSize, kSceneSize);
        ADD_FAILURE() << base << (loaded ? ".png differs by " + std::to_string(worst) : ".png is missing")
                      << "; the picture drawn is in " << actual;
      }
    }
}

}  // namespace
