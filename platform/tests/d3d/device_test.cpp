// Direct3D devices through the public interfaces: TransformVertices, homogeneous clipping of
// drawn triangles, clip-status extents, state errors, and reference images of small scenes.
//
// Reference images live in platform/tests/d3d/reference/<scene>-<format>.png. After a change
// that is meant to alter the pictures, look at the *.actual.png files a failing run writes into
// its test folder (kept, its path printed), then regenerate all of them with
//   build/bin/d3d-reference-writer platform/tests/d3d/reference
// and commit the new pictures on their own, saying which pixels changed and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scenes.h"
#include "tests/reference_image.h"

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
      Scene s(kSceneSize, kSceneSize, format.format);
      scene.draw(s);
      ExpectReferenceImage(VELMOR_D3D_REFERENCE_DIR, std::string(scene.name) + "-" + format.name,
                           s.Pixels(), kSceneSize, kSceneSize);
    }
}

// ---- Chosen pixels of the small scenes, from their set-ups ----
//
// The scenes' projection has the field of view pi/4 (h = pi/8) on a 64 by 64 viewport whose
// clip rectangle is 2 by 2: a point (x, y, z) lands on (32 + 32 x / (z tan h),
// 32 - 32 y / (z tan h)). Pixel (i, j) is sampled at its centre (i + 0.5, j + 0.5).

const float kTanHalf = 0.41421356f;

float ScreenX(float x, float z) { return 32 + 32 * x / (z * kTanHalf); }
float ScreenY(float y, float z) { return 32 - 32 * y / (z * kTanHalf); }

// Barycentric weights of the point in the screen triangle a, b, c.
void Weights(const float a[2], const float b[2], const float c[2], float px, float py, float w[3]) {
  const float area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
  w[0] = ((b[0] - px) * (c[1] - py) - (c[0] - px) * (b[1] - py)) / area;
  w[1] = ((c[0] - px) * (a[1] - py) - (a[0] - px) * (c[1] - py)) / area;
  w[2] = 1 - w[0] - w[1];
}

// Each channel within one step of the format's channel (5 or 6 bits), or 2 for 8 bits.
void ExpectColour(const std::vector<uint32_t> &px, const DDPIXELFORMAT &format, int x, int y,
                  float r, float g, float b, const std::string &what) {
  const bool sixteen = format.dwRGBBitCount == 16;
  const float tolerance[3] = {sixteen ? 8.5f : 2.5f, sixteen ? 4.5f : 2.5f, sixteen ? 8.5f : 2.5f};
  const uint32_t c = px[size_t(y * kSceneSize + x)];
  const float got[3] = {float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)};
  const float want[3] = {r, g, b};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], tolerance[k])
        << what << " at (" << x << ", " << y << "), channel " << "rgb"[k] << ", format "
        << format.dwRGBBitCount;
}

TEST(D3DReference, ChosenPixelsHaveTheColoursTheScenesGive) {
  for (const NamedFormat &format : kFormats) {
    const DDPIXELFORMAT &f = format.format;
    {
      // The floor: cleared to (0.1, 0.2, 0.4); the sky triangle at z 6 from red at (-2, 0.5) and
      // green at (2, 0.5) to blue at (0, 2.5), shaded between its corners; the floor at y -1
      // from z 2 (below the picture) to z 12 (row 38.4): rows below 39 show it, the texture's
      // two colours (0xFFE080, 0x804020) times the vertex grey (1 near, 0.5 far).
      Scene s(kSceneSize, kSceneSize, f);
      DrawTexturedFloor(s);
      const std::vector<uint32_t> px = s.Pixels();
      ExpectColour(px, f, 0, 0, 25.5f, 51, 102, "the background");
      ExpectColour(px, f, 63, 0, 25.5f, 51, 102, "the background");
      ExpectColour(px, f, 32, 36, 25.5f, 51, 102, "the background beyond the floor");
      const float red[2] = {ScreenX(-2, 6), ScreenY(0.5f, 6)};
      const float green[2] = {ScreenX(2, 6), ScreenY(0.5f, 6)};
      const float blue[2] = {ScreenX(0, 6), ScreenY(2.5f, 6)};
      const int sky[3][2] = {{31, 17}, {20, 22}, {40, 10}};
      for (const int *at : sky) {
        float w[3];
        Weights(red, green, blue, at[0] + 0.5f, at[1] + 0.5f, w);
        ExpectColour(px, f, at[0], at[1], 255 * w[0], 255 * w[1], 255 * w[2], "the sky");
      }
      for (int x : {0, 32, 63})
        for (int y : {42, 62}) {
          const uint32_t c = px[size_t(y * kSceneSize + x)];
          const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
          EXPECT_TRUE(r >= 60 && g >= 28 && b >= 12 && r >= g && g >= b && b <= 140)
              << "the floor at (" << x << ", " << y << "): " << std::hex << c;
        }
    }
    {
      // The lit cube: half size 1 at z 5, met by no corner ray; its centre lit at least by the
      // ambient light (0x30 of 255 times (0.2, 0.6, 1.0)).
      Scene s(kSceneSize, kSceneSize, f);
      DrawLitCube(s);
      const std::vector<uint32_t> px = s.Pixels();
      for (int x : {0, 63})
        for (int y : {0, 63}) ExpectColour(px, f, x, y, 0, 0, 0, "a corner");
      const uint32_t c = px[size_t(32 * kSceneSize + 32)];
      EXPECT_GE(int(c & 255), 48 - 9) << std::hex << c;
      EXPECT_GE(int((c >> 8) & 255), 29 - 5) << std::hex << c;
    }
    {
      // The blend: cleared to grey 0.3; the 4 by 4 texture on the quad (x and y -1.5 to 1.5 at
      // z 4: pixels 3.0 to 61.0), texels (i + j) odd red at alpha 8/15, even opaque green,
      // point sampled and blended source alpha over the grey; then the triangle at z 3 from
      // (-2, -1) and (2, -1), magenta at alpha 0x80, fog 1 and 0, to (0, 1.2), blue at alpha
      // 0x40, fog 0x80: its colour fogged towards white by (1 - fog), then blended.
      Scene s(kSceneSize, kSceneSize, f);
      DrawBlended(s);
      const std::vector<uint32_t> px = s.Pixels();
      const float grey = 0.3f * 255;
      ExpectColour(px, f, 1, 1, grey, grey, grey, "the background");
      ExpectColour(px, f, 10, 10, 0, 255, 0, "texel (0, 0), opaque green");
      const float a = 8.0f / 15;
      ExpectColour(px, f, 24, 5, a * 255 + (1 - a) * grey, (1 - a) * grey, (1 - a) * grey,
                   "texel (1, 0), red at alpha 8/15 over the grey");
      const float left[2] = {ScreenX(-2, 3), ScreenY(-1, 3)};
      const float right[2] = {ScreenX(2, 3), ScreenY(-1, 3)};
      const float top[2] = {ScreenX(0, 3), ScreenY(1.2f, 3)};
      struct Beneath {
        int x, y;
        float r, g, b;
        const char *what;
      };
      const float redOverGrey[3] = {a * 255 + (1 - a) * grey, (1 - a) * grey, (1 - a) * grey};
      const Beneath beneath[] = {
          {32, 40, 0, 255, 0, "the triangle over texel (2, 2), green"},
          {1, 40, grey, grey, grey, "the triangle over the background"},
          {40, 52, redOverGrey[0], redOverGrey[1], redOverGrey[2],
           "the triangle over texel (2, 3), red over the grey"}};
      for (const Beneath &under : beneath) {
        float w[3];
        Weights(left, right, top, under.x + 0.5f, under.y + 0.5f, w);
        const float alpha = (w[0] * 0x80 + w[1] * 0x80 + w[2] * 0x40) / 255;
        const float fog = (w[0] * 255 + w[1] * 0 + w[2] * 0x80) / 255;
        const float colour[3] = {255 * (w[0] + w[1]), 0, 255};
        const float dest[3] = {under.r, under.g, under.b};
        float out[3];
        for (int k = 0; k < 3; ++k)
          out[k] = alpha * (fog * colour[k] + (1 - fog) * 255) + (1 - alpha) * dest[k];
        ExpectColour(px, f, under.x, under.y, out[0], out[1], out[2], under.what);
      }
    }
  }
}

}  // namespace
