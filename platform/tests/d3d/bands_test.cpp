// The multi-threaded HAL device against the same device on one thread: reference scenes and a
// table of random primitives under many states give the same pixels and depths to the bit, and
// surfaces touched from outside see every primitive drawn before; copies onto the card and its
// frames shown come out as on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "d3d/raster/raster.h"
#include "host/headless.h"
#include "scenes.h"
#include "win32/window_internal.h"

namespace {

using namespace d3dscenes;

const DDPIXELFORMAT k565 = RgbFormat(16, 0xF800, 0x07E0, 0x001F);

// Target (0x00RRGGBB) and z-buffer contents of a picture.
struct Picture {
  std::vector<uint32_t> pixels;
  std::vector<uint16_t> depth;
};

std::vector<uint16_t> Depths(Scene &s) {
  DDSURFACEDESC l{};
  l.dwSize = sizeof l;
  std::vector<uint16_t> out;
  if (s.zbuffer->Lock(nullptr, &l, DDLOCK_WAIT, nullptr) != DD_OK) return out;
  for (int y = 0; y < s.height; ++y) {
    const uint16_t *row = reinterpret_cast<const uint16_t *>(static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch);
    out.insert(out.end(), row, row + s.width);
  }
  s.zbuffer->Unlock(nullptr);
  return out;
}

// Draws with `draw` on a HAL device of `threads` threads.
template <typename Draw>
Picture DrawWith(int threads, int w, int h, const DDPIXELFORMAT &format, Draw draw) {
  setenv("VELMOR_RASTER_THREADS", std::to_string(threads).c_str(), 1);
  Picture p;
  {
    Scene s(w, h, format, true);
    draw(s);
    p.pixels = s.Pixels();
    p.depth = Depths(s);
  }
  unsetenv("VELMOR_RASTER_THREADS");
  return p;
}

size_t Differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST(D3DBands, ReferenceScenesMatchOneThread) {
  // 150 x 110: bands of rows end inside the picture and the last one is short.
  for (const NamedScene &scene : kScenes)
    for (const NamedFormat &format : kFormats) {
      const Picture one = DrawWith(1, 150, 110, format.format, scene.draw);
      // Something was drawn over the background.
      size_t distinct = 0;
      for (uint32_t p : one.pixels) distinct += p != one.pixels[0];
      EXPECT_GT(distinct, 100u) << scene.name;
      for (int threads : {2, 5, 15}) {
        const Picture many = DrawWith(threads, 150, 110, format.format, scene.draw);
        EXPECT_EQ(Differing(one.pixels, many.pixels), 0u) << scene.name << "-" << format.name << " threads " << threads;
        EXPECT_EQ(one.depth, many.depth) << scene.name << "-" << format.name << " threads " << threads;
      }
    }
}

// Numbers from lo to hi, the same sequence for a seed on every machine.
struct Random {
  unsigned seed;
  float operator()(float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
  }
};

// Random triangles, lines and points in screen space and through clipping, each draw under
// states picked from the table: depth functions and writing, blend factor pairs, fog, flat
// shading, fill modes, textures with both filters, addressing and colour key.
void DrawRandom(Scene &s) {
  Random rnd{2027};
  auto pick = [&rnd](int n) { return std::min(n - 1, int(rnd(0, float(n)))); };
  s.Clear(0.2f, 0.25f, 0.3f);
  const D3DTEXTUREHANDLE textures[] = {
      0,
      s.Texture(16, k565, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | uint32_t((x ^ y) * 16); }),
      s.Texture(8, RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
                [](int x, int y) { return (x + y) & 1 ? 0x80FF4000u : 0xF000C0FFu; }),
      s.Texture(32, RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
                [](int x, int y) { return uint32_t(x * 8) << 24 | uint32_t(y * 8) << 16 | 0x8040u; }),
  };
  const DWORD blends[][2] = {{D3DBLEND_ONE, D3DBLEND_ZERO},         {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                             {D3DBLEND_ONE, D3DBLEND_ONE},          {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                             {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR}, {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO}};
  const DWORD addresses[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER};
  const DWORD maps[] = {D3DTBLEND_MODULATE, D3DTBLEND_DECAL, D3DTBLEND_MODULATEALPHA, D3DTBLEND_DECALALPHA, D3DTBLEND_ADD};
  IDirect3DDevice2 *d = s.device;
  d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  d->BeginScene();
  for (int draw = 0; draw < 60; ++draw) {
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, DWORD(1 + pick(8)));
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, DWORD(pick(3) != 0));
    const int blend = pick(6);
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend != 0);
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, blends[blend][0]);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, blends[blend][1]);
    d->SetRenderState(D3DRENDERSTATE_FOGENABLE, DWORD(pick(3) == 0));
    d->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00C0A080);
    d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, DWORD(pick(2)));
    d->SetRenderState(D3DRENDERSTATE_SHADEMODE, pick(4) == 0 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
    const int fill = pick(8);
    d->SetRenderState(D3DRENDERSTATE_FILLMODE, fill == 0 ? D3DFILL_POINT : fill == 1 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, textures[pick(4)]);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, pick(2) ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREADDRESS, addresses[pick(4)]);
    d->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, maps[pick(5)]);
    d->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, DWORD(pick(2)));
    auto colour = [&] { return uint32_t(rnd(0, 255)) << 24 | uint32_t(rnd(0, 255)) << 16 | uint32_t(rnd(0, 255)) << 8 | uint32_t(rnd(0, 255)); };
    if (draw % 3 != 2) {
      // Screen-space triangles, some reaching past the target's edges.
      std::vector<D3DTLVERTEX> v(15);
      for (D3DTLVERTEX &t : v) {
        t = D3DTLVERTEX{};
        t.sx = rnd(-20, float(s.width) + 20), t.sy = rnd(-20, float(s.height) + 20), t.sz = rnd(0, 1);
        t.rhw = rnd(0.2f, 2), t.color = colour(), t.specular = colour(), t.tu = rnd(-2, 3), t.tv = rnd(-2, 3);
      }
      d->DrawPrimitive(draw % 3 == 0 ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v.data(), 15, D3DDP_WAIT);
    } else {
      // Pre-lit triangles around the camera's axis, clipped by the near plane and the sides.
      std::vector<D3DLVERTEX> v(12);
      for (D3DLVERTEX &l : v) l = LV(rnd(-6, 6), rnd(-5, 5), rnd(-1, 12), colour(), rnd(-1, 2), rnd(-1, 2), colour());
      d->DrawPrimitive(pick(4) == 0 ? D3DPT_LINELIST : D3DPT_TRIANGLELIST, D3DVT_LVERTEX, v.data(), 12, D3DDP_WAIT);
    }
  }
  d->EndScene();
}

TEST(D3DBands, RandomPrimitivesUnderManyStatesMatchOneThread) {
  for (const NamedFormat &format : kFormats) {
    const Picture one = DrawWith(1, 173, 131, format.format, DrawRandom);
    size_t distinct = 0;
    for (uint32_t p : one.pixels) distinct += p != one.pixels[0];
    EXPECT_GT(distinct, 1000u) << format.name;
    for (int threads : {3, 8}) {
      const Picture many = DrawWith(threads, 173, 131, format.format, DrawRandom);
      EXPECT_EQ(Differing(one.pixels, many.pixels), 0u) << format.name << " threads " << threads;
      EXPECT_EQ(one.depth, many.depth) << format.name << " threads " << threads;
    }
  }
}

// A lit, textured, bumped grid of 48 x 32 vertices in one draw.
void DrawLitGrid(Scene &s) {
  s.Clear(0.1f, 0.1f, 0.1f);
  D3DMATERIAL m{};
  m.diffuse = {{0.8f}, {0.7f}, {0.5f}, {1}};
  m.specular = {{1}, {1}, {1}, {1}};
  m.power = 12;
  IDirect3DLight *light = PointLightAndMaterial(s, {{1}, {0.9f}, {0.7f}, {1}}, {{1}, {2}, {-1}}, m);
  s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
  s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE,
                           s.Texture(16, k565, [](int x, int y) { return ((x ^ y) & 4) ? 0xFFE0C080u : 0xFF4060A0u; }));
  const int cols = 48, rows = 32;
  std::vector<D3DVERTEX> v;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const float px = -3 + 6.0f * float(x) / (cols - 1), py = -2 + 4.0f * float(y) / (rows - 1);
      v.push_back(VX(px, py, 5 + 0.3f * std::sin(px * 2 + py), 0.2f * std::cos(px), 0.1f, -1, float(x) / 8, float(y) / 8));
    }
  std::vector<WORD> idx;
  for (int y = 0; y + 1 < rows; ++y)
    for (int x = 0; x + 1 < cols; ++x) {
      const WORD a = WORD(y * cols + x), b = WORD(a + 1), c = WORD(a + cols), d = WORD(c + 1);
      idx.insert(idx.end(), {a, b, d, a, d, c});
    }
  s.device->BeginScene();
  s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, v.data(), DWORD(v.size()), idx.data(), DWORD(idx.size()),
                                 D3DDP_WAIT);
  s.device->EndScene();
  s.viewport->DeleteLight(light);
  light->Release();
}

// The 5-6-5 picture of `draw` on one thread, with more than `distinct` pixels unlike its first,
// and the same pixels and depths on each of the thread counts.
template <typename Draw>
void ExpectSameOnThreads(int w, int h, Draw draw, std::initializer_list<int> counts, size_t distinct) {
  const Picture one = DrawWith(1, w, h, k565, draw);
  size_t unlike = 0;
  for (uint32_t p : one.pixels) unlike += p != one.pixels[0];
  EXPECT_GT(unlike, distinct);
  for (int threads : counts) {
    const Picture many = DrawWith(threads, w, h, k565, draw);
    EXPECT_EQ(Differing(one.pixels, many.pixels), 0u) << "threads " << threads;
    EXPECT_EQ(one.depth, many.depth) << "threads " << threads;
  }
}

TEST(D3DBands, LargeLitBatchMatchesOneThread) { ExpectSameOnThreads(160, 120, DrawLitGrid, {2, 7}, 5000); }

// A black target, then triangles blended over it in the order they come (no face culled, no
// depth test deciding).
IDirect3DDevice2 *BlendInOrder(Scene &s) {
  s.Clear(0, 0, 0);
  IDirect3DDevice2 *d = s.device;
  d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  return d;
}

// Enough blended, overlapping triangles for batches to be drawn by the workers while the next
// ones are recorded: the order between batches shows in every pixel. Every other draw wraps its
// coordinates, so its triangles are recorded with copies of their vertices among those taken by
// number from the draws' vertex blocks.
void DrawManyBlended(Scene &s) {
  Random rnd{99};
  IDirect3DDevice2 *d = BlendInOrder(s);
  d->BeginScene();
  for (int draw = 0; draw < 4; ++draw) {
    d->SetRenderState(D3DRENDERSTATE_WRAPU, DWORD(draw & 1));
    std::vector<D3DTLVERTEX> v(3 * 1500);
    for (D3DTLVERTEX &t : v) {
      t = D3DTLVERTEX{};
      t.sx = rnd(-5, float(s.width) + 5), t.sy = rnd(-5, float(s.height) + 5), t.sz = rnd(0, 1), t.rhw = 1;
      t.color = uint32_t(rnd(40, 200)) << 24 | uint32_t(rnd(0, 0xFFFFFF));
      t.specular = 0xFF000000;
    }
    d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v.data(), DWORD(v.size()), D3DDP_WAIT);
  }
  d->EndScene();
}

TEST(D3DBands, BatchesDrawnWhileRecordingKeepTheirOrder) { ExpectSameOnThreads(90, 70, DrawManyBlended, {3, 15}, 1000); }

// One draw of more blended triangles than a batch holds, those across the view's edges clipped
// among those inside it: the clipped ones are recorded with copies of their vertices, the others
// by number from the draw's vertex block, which must stay where the numbers point until the draw
// ends.
void DrawClippedAmongWhole(Scene &s) {
  Random rnd{7};
  IDirect3DDevice2 *d = BlendInOrder(s);
  std::vector<D3DLVERTEX> v;
  for (int t = 0; t < 3000; ++t) {
    const float z = rnd(3, 8), cx = rnd(-0.6f, 0.6f) * z, cy = rnd(-0.45f, 0.45f) * z, r = 0.08f * z;
    const D3DCOLOR c = uint32_t(rnd(40, 200)) << 24 | uint32_t(rnd(0, 0xFFFFFF));
    for (int k = 0; k < 3; ++k) {
      const float a = float(k) * 2.0943951f + rnd(0, 1);
      v.push_back(LV(cx + r * std::cos(a), cy + r * std::sin(a), z, c));
    }
  }
  d->BeginScene();
  d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, v.data(), DWORD(v.size()), D3DDP_WAIT);
  d->EndScene();
}

TEST(D3DBands, ClippedAndWholeTrianglesOfALargeDrawKeepTheirOrder) {
  ExpectSameOnThreads(120, 90, DrawClippedAmongWhole, {3, 8}, 5000);
}

// Many short rounds of pieces on the pool, of every size from none to more pieces than
// threads: each piece of a round runs exactly once before the round returns.
// Work on rows joins the recording only where nothing recorded reads what it writes or writes
// what it reads, and no other recording is alive, and is finished before a later state reads
// what it writes (a texture) or a later target or fill writes what it reads.
TEST(D3DBands, RowWorkStaysInOrderWithWhatTouchesItsMemory) {
  using Span = vraster::BandRasterizer::Span;
  std::vector<uint16_t> target(64 * 64), texels(16 * 16), source(16 * 16), other(16 * 16), spare(16 * 16);
  auto surface = [](std::vector<uint16_t> &m, int side) {
    vraster::Surface s;
    s.pixels = reinterpret_cast<uint8_t *>(m.data()), s.pitch = 2 * side, s.width = s.height = side;
    s.format = vraster::PixelFormat::Rgb565;
    return s;
  };
  auto span = [](std::vector<uint16_t> &m) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(m.data());
    return Span{p, p + 2 * m.size()};
  };
  const vraster::Surface onTarget = surface(target, 64), texture = surface(texels, 16), read = surface(source, 16);
  vraster::Texture t;
  t.image = texture;
  vraster::RasterState textured;
  textured.texture = &t;
  const Span targetRows = {span(target).from + 128 * 8, span(target).from + 128 * 24};
  std::atomic<int> ran{0};  // bands run on several threads
  const auto rows = [&ran](int, int) { ++ran; };
  struct Case {
    const char *name;
    Span writes, reads;
    bool taken;
  };
  {
    vraster::BandRasterizer b(4);
    b.SetTarget(onTarget, nullptr, 0);
    b.SetState(textured);
    const Case cases[] = {
        {"onto the texture in use", span(texels), span(source), false},
        {"from the target drawn to", span(other), span(target), false},
        {"onto the target's rows", targetRows, span(source), true},
        {"from the texture in use", span(other), span(texels), true},
        {"onto what a row job reads", span(source), span(texels), false},
        {"from what a row job writes", span(spare), span(other), false},
    };
    for (const Case &c : cases) EXPECT_EQ(b.RowWork(8, 24, c.writes, c.reads, rows), c.taken) << c.name;
    EXPECT_EQ(ran, 0) << "drawn before the recording is";
    b.Finish();
    EXPECT_EQ(ran, 4) << "two row jobs in two bands each";
  }
  // Finished first: a texture a row job writes, a target or a fill on what one reads.
  const std::function<void(vraster::BandRasterizer &)> laters[] = {
      [&](vraster::BandRasterizer &b) { b.SetState(textured); },
      [&](vraster::BandRasterizer &b) { b.SetTarget(read, nullptr, 0); },
      [&](vraster::BandRasterizer &b) { b.Fill(read, {0, 0, 4, 4}, 0); },
  };
  for (const auto &later : laters) {
    vraster::BandRasterizer b(4);
    b.SetTarget(onTarget, nullptr, 0);
    ran = 0;
    ASSERT_TRUE(b.RowWork(0, 16, span(texels), span(source), rows));
    EXPECT_EQ(ran, 0);
    later(b);
    EXPECT_EQ(ran, 1) << "finished first";
    b.Finish();
  }
  // Two recordings would not keep one order: row work stays out of both.
  vraster::BandRasterizer one(2), two(2);
  one.SetTarget(onTarget, nullptr, 0);
  EXPECT_FALSE(one.RowWork(0, 16, targetRows, span(source), rows));
}

// Every piece runs once, and the first two (which the caller needs first) on the caller's
// thread, the workers taking the others from the last back.
TEST(D3DBands, EveryPieceOfEveryRoundRunsOnce) {
  vraster::BandRasterizer pool(6);
  std::vector<std::atomic<int>> runs(64), threads(64);
  for (int round = 0; round < 2000; ++round) {
    const int count = round % 41;
    for (auto &r : runs) r.store(0);
    pool.ForEach(count, [&](int item, int thread) {
      runs[size_t(item)].fetch_add(1);
      threads[size_t(item)].store(thread);
    });
    for (int i = 0; i < 64; ++i) ASSERT_EQ(runs[size_t(i)].load(), i < count ? 1 : 0) << "round " << round << " piece " << i;
    for (int i = 0; i < std::min(count, 2); ++i) ASSERT_EQ(threads[size_t(i)].load(), 0) << "round " << round << " piece " << i;
  }
}

// Pieces used as they come: once NeedPiece(k) returns, piece k's plain writes are there to
// read, whatever order the pieces are needed in; every piece runs once by EndPieces.
TEST(D3DBands, ANeededPieceHasRunAndItsWritesAreSeen) {
  vraster::BandRasterizer pool(6);
  std::vector<int> out;
  for (int round = 0; round < 500; ++round) {
    const int count = 1 + round % 47;
    out.assign(size_t(count), 0);
    const std::function<void(int, int)> fn = [&](int k, int) { out[size_t(k)] += k + 1; };
    pool.StartPieces(count, fn);
    // In order on even rounds (as a draw's primitives need them), scattered on odd ones.
    for (int i = 0; i < count; ++i) {
      const int k = round & 1 ? (i * 7 + 3) % count : i;
      pool.NeedPiece(k);
      ASSERT_EQ(out[size_t(k)], k + 1) << "round " << round << " piece " << k;
    }
    pool.EndPieces();
    for (int k = 0; k < count; ++k) ASSERT_EQ(out[size_t(k)], k + 1) << "round " << round << " piece " << k;
  }
}

// A 96 x 64 5-6-5 target drawn through a BandRasterizer (with the blocks' room given) and
// another drawn by one Rasterizer, triangles blended over one another in the order they come.
struct BandedAndOne {
  static constexpr int w = 96, h = 64;
  std::vector<uint16_t> banded = std::vector<uint16_t>(size_t(w * h), 0), single = banded;
  vraster::RasterState state;
  vraster::BandRasterizer bands;
  vraster::Rasterizer one;
  explicit BandedAndOne(size_t blockRoom) : bands(5, blockRoom) {
    state.cull = vraster::Cull::None;
    state.blendEnable = true;
    state.srcBlend = vraster::Blend::SrcAlpha, state.destBlend = vraster::Blend::InvSrcAlpha;
    bands.SetTarget(Surface(banded), nullptr, 0), one.SetTarget(Surface(single), nullptr, 0);
    bands.SetState(state), one.SetState(state);
  }
  static vraster::Surface Surface(std::vector<uint16_t> &px) {
    vraster::Surface s;
    s.pixels = reinterpret_cast<uint8_t *>(px.data()), s.pitch = w * 2, s.width = w, s.height = h;
    s.format = vraster::PixelFormat::Rgb565;
    return s;
  }
  // Vertices anywhere on the target and `spill` rows beyond it; with a step, each within that
  // many pixels of the one before (one that would leave starts anywhere again).
  std::vector<vraster::ScreenVertex> Vertices(Random &rnd, int count, float spill, float step = 0) const {
    std::vector<vraster::ScreenVertex> v(static_cast<size_t>(count));
    for (size_t i = 0; i < v.size(); ++i) {
      vraster::ScreenVertex &p = v[i];
      p = vraster::ScreenVertex{};
      p.x = rnd(-4, float(w) + 4), p.y = rnd(-spill, float(h) + spill), p.z = 0.5f, p.rhw = 1, p.fog = 1;
      p.r = rnd(0, 255), p.g = rnd(0, 255), p.b = rnd(0, 255), p.a = rnd(40, 200);
      if (step > 0 && i > 0) {
        const float x = v[i - 1].x + rnd(-step, step), y = v[i - 1].y + rnd(-step, step);
        if (x > -4 && x < float(w) + 4 && y > -spill && y < float(h) + spill) p.x = x, p.y = y;
      }
    }
    return v;
  }
  // Once all is drawn: a picture of many colours, the same on both.
  void ExpectSame() {
    bands.Finish();
    size_t unlike = 0;
    for (uint16_t p : single) unlike += p != single[0];
    EXPECT_GT(unlike, size_t(w * h / 2));
    size_t differing = 0;
    for (size_t i = 0; i < banded.size(); ++i) differing += banded[i] != single[i];
    EXPECT_EQ(differing, 0u);
  }
};

// Blocks of vertices recorded by number, on a rasterizer whose blocks hold 100 vertices: a
// block that fills the room exactly, one that no longer fits (all before it is drawn first)
// and one larger than the room (its triangles go with their vertices), with enough blended
// triangles for batches to be handed to the workers in the middle of a block. The picture is
// that of one rasterizer drawing the same triangles in the same order.
TEST(D3DBands, VertexBlocksBeyondTheirRoomMatchOneRasterizer) {
  BandedAndOne two(100);
  vraster::BandRasterizer &bands = two.bands;
  vraster::Rasterizer &one = two.one;
  Random rnd{7};
  // 30 + 70 fill the room, 40 starts it again, 150 never fits, 60 fills it again with the 40.
  for (int size : {30, 70, 40, 150, 60}) {
    const std::vector<vraster::ScreenVertex> v = two.Vertices(rnd, size, 4);
    uint32_t first = 0;
    vraster::ScreenVertex *to = bands.ReserveVertices(size, &first);
    EXPECT_EQ(to == nullptr, size > 100) << "block of " << size;
    if (to) vraster::BandRasterizer::WriteVertices(to, v.data(), size);
    for (int t = 0; t < 700; ++t) {
      const uint32_t a = uint32_t(rnd(0, float(size) - 0.01f)), b = uint32_t(rnd(0, float(size) - 0.01f)),
                     c = uint32_t(rnd(0, float(size) - 0.01f));
      bands.DrawTriangleOf(v.data(), first, a, b, c, v[a].y, v[b].y, v[c].y);
      one.DrawTriangleFlat(v[a], v[b], v[c], v[a]);
    }
  }
  two.ExpectSame();
}

// Triangle lists recorded by number, on a rasterizer whose blocks hold 1000 vertices and 3000
// indices: lists that fill the indices' room, one that no longer fits (all before it is drawn
// first), one without indices, and one with more indices than the room (not kept: its triangles
// go one by one). Among a list's triangles come gaps, triangles with their vertices, fills,
// state changes and triangles off the target, each of which ends a run of them or lies in one,
// and enough blended triangles for batches to be handed to the workers in the middle of a run.
// The picture is that of one rasterizer drawing the same triangles in the same order.
TEST(D3DBands, TriangleListsMatchOneRasterizer) {
  BandedAndOne two(1000);
  vraster::BandRasterizer &bands = two.bands;
  vraster::Rasterizer &one = two.one;
  vraster::RasterState &st = two.state;
  const int w = two.w;
  Random rnd{11};
  struct List {
    int vertices, indices;  // indices 0: none, the vertices in order
    bool kept, drawnFirst;  // all recorded before it is drawn as it is reserved
  };
  // The fourth fills the indices' room, with a batch handed in the middle of its run; the
  // fifth's vertices still find room, but not its indices.
  const List lists[] = {{300, 1500, true, false},
                        {400, 0, true, false},
                        {100, 3600, false, false},
                        {100, 1500, true, false},
                        {100, 2700, true, true}};
  int ran = 0;
  for (const List &list : lists) {
    // Small triangles, of neighbouring vertices: few layers to a pixel, where a triangle drawn
    // out of order shows.
    const std::vector<vraster::ScreenVertex> v = two.Vertices(rnd, list.vertices, 12, 7);
    std::vector<uint16_t> idx(size_t(list.indices));
    for (size_t t = 0; 3 * t < idx.size(); ++t) {
      const int base = int(rnd(0, float(list.vertices - 3) - 0.01f)), turn = int(rnd(0, 2.99f));
      for (int k = 0; k < 3; ++k) idx[3 * t + size_t(k)] = uint16_t(base + (k + turn) % 3);
    }
    uint32_t first = 0;
    vraster::ScreenVertex *to = bands.ReserveVertices(list.vertices, &first, list.indices ? idx.data() : nullptr,
                                                     size_t(list.indices));
    ASSERT_NE(to, nullptr);
    vraster::BandRasterizer::WriteVertices(to, v.data(), list.vertices);
    const std::string what = std::to_string(list.vertices) + " vertices, " + std::to_string(list.indices) + " indices";
    EXPECT_EQ(bands.ListReady(), list.kept) << what;
    EXPECT_EQ(bands.Pending(), ran > 0 && !list.drawnFirst) << what;
    const int triangles = (list.indices ? list.indices : list.vertices) / 3;
    for (int t = 0; t < triangles; ++t) {
      const uint32_t a = list.indices ? idx[size_t(3 * t)] : uint32_t(3 * t);
      const uint32_t b = list.indices ? idx[size_t(3 * t + 1)] : uint32_t(3 * t + 1);
      const uint32_t c = list.indices ? idx[size_t(3 * t + 2)] : uint32_t(3 * t + 2);
      const float pick = rnd(0, 100);
      if (pick < 4) continue;  // a gap in the run
      if (pick < 6) {  // a triangle with its vertices
        const vraster::ScreenVertex q[3] = {v[c], v[a], v[(b + 9) % v.size()]};
        bands.DrawTriangleFlat(q[0], q[1], q[2], q[0]), one.DrawTriangleFlat(q[0], q[1], q[2], q[0]);
      } else if (pick < 7) {  // another state
        st.srcBlend = st.srcBlend == vraster::Blend::SrcAlpha ? vraster::Blend::One : vraster::Blend::SrcAlpha;
        bands.SetState(st), one.SetState(st);
      } else if (pick < 7.5f) {
        const vraster::Rect r = {int(rnd(0, 20)), int(rnd(0, 16)), int(rnd(70, 96)), int(rnd(48, 64))};
        const uint32_t value = uint32_t(rnd(0, 65535));
        bands.Fill(two.Surface(two.banded), r, value);
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x) two.single[size_t(y * w + x)] = uint16_t(value);
      }
      if (bands.ListReady()) bands.DrawListTriangle(uint32_t(t), v[a].y, v[b].y, v[c].y);
      else bands.DrawTriangleOf(v.data(), first, a, b, c, v[a].y, v[b].y, v[c].y);
      one.DrawTriangleFlat(v[a], v[b], v[c], v[a]);
      ++ran;
    }
  }
  EXPECT_GT(ran, 3000);
  two.ExpectSame();

  // A run's triangles keep their bands in a byte each: lists are kept for targets of up to 256
  // bands of 16 rows.
  for (int rows : {4096, 4097}) {
    std::vector<uint16_t> tall(size_t(8 * rows));
    vraster::Surface s;
    s.pixels = reinterpret_cast<uint8_t *>(tall.data()), s.pitch = 16, s.width = 8, s.height = rows;
    s.format = vraster::PixelFormat::Rgb565;
    vraster::BandRasterizer b(2);
    b.SetTarget(s, nullptr, 0);
    uint32_t at = 0;
    ASSERT_NE(b.ReserveVertices(3, &at), nullptr);
    EXPECT_EQ(b.ListReady(), rows <= 4096) << rows << " rows";
  }
}

// Copies onto the 3D card's target while its HAL device has threads give the pixels of the same
// copies on driver 0: large ones keyed and unscaled, stretched (rows gathered), and converted
// from another format with its key, each cut by the target's edge; smaller keyed ones, a narrow
// column and a block cut by the bottom edge, from a source whose key comes in runs (eight
// pixels all keyed, none keyed, or some).
std::vector<uint32_t> CopiedPicture(bool card) {
  setenv("VELMOR_RASTER_THREADS", "6", 1);
  std::vector<uint32_t> out;
  {
    Scene s(400, 300, k565, card);
    s.Clear(0.2f, 0.4f, 0.6f);
    const DDPIXELFORMAT k555 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F);
    struct Copy {
      const DDPIXELFORMAT *format;
      bool stretched, runs;
      RECT from, to;
    };
    const Copy copies[] = {
        {&k565, true, false, {0, 0, 330, 250}, {-40, 20, 420, 290}},
        {&k565, false, false, {0, 0, 330, 250}, {90, 70, 420, 320}},
        {&k555, false, false, {0, 0, 330, 250}, {90, 70, 420, 320}},
        {&k565, false, true, {3, 0, 60, 250}, {5, 30, 62, 280}},
        {&k565, false, true, {100, 40, 192, 142}, {300, 240, 392, 342}},
    };
    for (const Copy &copy : copies) {
      IDirectDrawSurface3 *src = MakeSurface(s.dd, 330, 250, *copy.format);
      DDSURFACEDESC l{};
      l.dwSize = sizeof l;
      src->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
      for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 330; ++x) {
          // Every seventh pixel holds the key, or runs of ten keyed, ten not, ten every seventh.
          const int run = copy.runs ? (x + y) / 10 % 3 : 2;
          const bool keyed = run == 0 || (run == 2 && (x + 3 * y) % 7 == 0);
          const uint16_t v = keyed ? 0x0821 : uint16_t(x * 37 + y * 91) == 0x0821 ? 0 : uint16_t(x * 37 + y * 91);
          reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch)[x] = v;
        }
      src->Unlock(nullptr);
      DDCOLORKEY key = {0x0821, 0x0821};
      src->SetColorKey(DDCKEY_SRCBLT, &key);
      RECT from = copy.from, to = copy.to;
      s.target->Blt(&to, src, &from, copy.stretched ? DDBLT_WAIT : DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
      s.owned.push_back(src);
    }
    out = s.Pixels();
  }
  unsetenv("VELMOR_RASTER_THREADS");
  return out;
}

TEST(D3DBands, LargeCopiesOnTheCardMatchDriverZero) {
  const std::vector<uint32_t> zero = CopiedPicture(false), card = CopiedPicture(true);
  size_t distinct = 0;
  for (uint32_t p : zero) distinct += p != zero[0];
  EXPECT_GT(distinct, size_t(100000));
  EXPECT_EQ(Differing(zero, card), 0u);
}

// Copies in the middle of a scene on the 3D card, against the same on driver 0: one from the
// target onto another surface, rows moved up, after primitives not yet drawn; one onto a
// texture that the next primitives draw with; one onto the target under a blended triangle
// drawn after it. Each must see, or be seen by, the primitives in the order they were asked.
std::vector<uint32_t> CopiesAmongPrimitives(bool card) {
  setenv("VELMOR_RASTER_THREADS", "5", 1);
  std::vector<uint32_t> out;
  {
    Scene s(160, 120, k565, card);
    s.Clear(0.1f, 0.2f, 0.4f);
    const D3DTEXTUREHANDLE tex = s.Texture(8, k565, [](int x, int y) { return (x + y) & 1 ? 0xFF000000u : 0xFFFFFFFFu; });
    IDirectDrawSurface3 *texture = nullptr;
    s.owned.back()->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&texture));
    auto make = [&](int w, int h, DWORD caps) {
      IDirectDrawSurface3 *surface = MakeSurface(s.dd, w, h, k565, caps);
      s.owned.push_back(surface);
      return surface;
    };
    IDirectDrawSurface3 *picture = make(64, 64, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface3 *aside = make(160, 120, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    DDSURFACEDESC l{};
    l.dwSize = sizeof l;
    picture->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch)[x] = uint16_t(x * 997 + y * 61);
    picture->Unlock(nullptr);
    s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    s.device->BeginScene();
    D3DLVERTEX sky[3] = {LV(-2, -1, 5, 0xFFFF0000), LV(2, -1, 5, 0xFF00FF00), LV(0, 2, 5, 0xFF0000FF)};
    s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, sky, 3, D3DDP_WAIT);
    RECT up = {0, 20, 160, 120}, top = {0, 0, 160, 100};
    aside->Blt(&top, s.target, &up, DDBLT_WAIT, nullptr);
    RECT part = {5, 9, 13, 17}, whole = {0, 0, 8, 8};
    texture->Blt(&whole, picture, &part, DDBLT_WAIT, nullptr);
    s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, tex);
    D3DLVERTEX floor[4] = {LV(-3, -1.2f, 3, 0xFFFFFFFF, 0, 0), LV(3, -1.2f, 3, 0xFFFFFFFF, 1, 0),
                           LV(3, -1.2f, 9, 0xFFFFFFFF, 1, 1), LV(-3, -1.2f, 9, 0xFFFFFFFF, 0, 1)};
    s.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, floor, 4, D3DDP_WAIT);
    s.device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    RECT from = {10, 10, 90, 70}, to = {70, 50, 150, 110};
    s.target->Blt(&to, aside, &from, DDBLT_WAIT, nullptr);
    s.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    s.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    s.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    s.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    D3DLVERTEX veil[3] = {LV(0, -2, 4, 0x80FFFF00), LV(3, -2, 4, 0x80FFFF00), LV(3, 1, 4, 0x8000FFFF)};
    s.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, veil, 3, D3DDP_WAIT);
    s.device->EndScene();
    texture->Release();
    out = s.Pixels();
  }
  unsetenv("VELMOR_RASTER_THREADS");
  return out;
}

TEST(D3DBands, CopiesAmongPrimitivesKeepTheirOrder) {
  const std::vector<uint32_t> zero = CopiesAmongPrimitives(false), card = CopiesAmongPrimitives(true);
  std::vector<uint32_t> colours = zero;
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 500);
  EXPECT_EQ(Differing(zero, card), 0u);
}

// A frame of the 3D card shown while its HAL device has threads (which convert it for the host
// in bands) reaches the host as drawn: each 5-6-5 pixel of the back buffer flipped widened to
// 0x00RRGGBB, on every row down to the last band's, which is short.
TEST(D3DBands, AFlippedFrameOfTheCardReachesTheHostAsDrawn) {
  setenv("VELMOR_RASTER_THREADS", "4", 1);
  HWND window = TestWindow(320, 240);
  ASSERT_NE(window, nullptr);
  SetFocus(window);
  GUID card = DDGUID_QUON3D;
  IDirectDraw2 *dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(&card, &dd, nullptr), DD_OK);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT), DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(320, 240, 16, 0, 0), DD_OK);
  IDirectDrawSurface *primary = d3dscenes::FlipChain(dd);
  ASSERT_NE(primary, nullptr);
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  IDirectDrawSurface3 *back = nullptr;
  ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
  IDirect3D2 *d3d = nullptr;
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d)), DD_OK);
  IDirect3DDevice2 *device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device), D3D_OK);
  ASSERT_NE(vraster::BandRasterizer::Any(), nullptr);
  DDSURFACEDESC l{};
  l.dwSize = sizeof l;
  ASSERT_EQ(back->Lock(nullptr, &l, DDLOCK_WAIT, nullptr), DD_OK);
  auto value = [](int x, int y) { return uint16_t(x * 73 + y * 1031 + (x * y) % 17); };
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(l.lpSurface) + y * l.lPitch)[x] = value(x, y);
  back->Unlock(nullptr);
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  vhost::HeadlessWindow shown;
  ASSERT_TRUE(vhost::CurrentHeadless()->GetWindow(WindowHostId(window), &shown));
  ASSERT_EQ(shown.frameWidth, 320);
  ASSERT_EQ(shown.frameHeight, 240);
  auto widen = [](uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
  size_t wrong = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t v = value(x, y);
      const uint32_t expected = widen(v >> 11, 5) << 16 | widen((v >> 5) & 63, 6) << 8 | widen(v & 31, 5);
      if (shown.frame[size_t(y) * 320 + x] != expected && wrong++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shown.frame[size_t(y) * 320 + x]
                      << " instead of " << expected;
    }
  EXPECT_EQ(wrong, 0u);
  device->Release();
  d3d->Release();
  back->Release();
  primary->Release();
  dd->RestoreDisplayMode();
  dd->SetCooperativeLevel(window, DDSCL_NORMAL);
  dd->Release();
  DestroyWindow(window);
  unsetenv("VELMOR_RASTER_THREADS");
}

// A lock, a blit from the target or a viewport clear in the middle of a scene comes after the
// primitives drawn before it.
TEST(D3DBands, OutsideAccessSeesEarlierPrimitives) {
  setenv("VELMOR_RASTER_THREADS", "4", 1);
  {
    Scene s(64, 64, k565, true);
    s.Clear(0, 0, 0);
    D3DTLVERTEX q[4] = {};
    const float xy[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    for (int i = 0; i < 4; ++i) {
      q[i].sx = xy[i][0], q[i].sy = xy[i][1], q[i].sz = 0.5f, q[i].rhw = 1;
      q[i].color = 0xFFFFFFFF, q[i].specular = 0xFF000000;
    }
    s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    s.device->BeginScene();
    s.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, q, 4, D3DDP_WAIT);
    EXPECT_EQ(s.Pixels()[size_t(40 * 64 + 20)], 0xFFFFFFu) << "lock";
    // A viewport clear of the left half follows the white quad.
    s.Clear(0, 0, 0);
    for (D3DTLVERTEX &t : q) t.color = 0xFFFF0000;
    q[1].sx = q[2].sx = 32;
    s.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, q, 4, D3DDP_WAIT);
    s.device->EndScene();
    const std::vector<uint32_t> px = s.Pixels();
    EXPECT_EQ(px[size_t(40 * 64 + 20)], 0xFF0000u);
    EXPECT_EQ(px[size_t(40 * 64 + 50)], 0u);
  }
  unsetenv("VELMOR_RASTER_THREADS");
}

}  // namespace
