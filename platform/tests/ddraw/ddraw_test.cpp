// DirectDraw: the driver list, display modes, surface memory, blits (stretch, clip, colour key,
// conversion, fills, into a z-buffer), video memory, GetDC, lost surfaces and flipping.
#include <gtest/gtest.h>

#include <cstring>
#include <d3d.h>
#include <ddraw.h>
#include <vector>
#include <windows.h>

#include "tests/d3d/scenes.h"


namespace {

// Drives DirectDraw through its COM interfaces and compares what comes back with values worked out
// by hand or with a small software model. The usual path is a Driver for the interface, Make or
// MakeZ for surfaces, Put to write raw pixels, one call under test, then Get to read pixels back.
// Put and Get lock the surface themselves, so they need one that is neither locked, lost nor lent
// out through GetDC. Driver releases its interface at the end of the scope, after the test has
// released its surfaces by hand.
struct Driver {
  IDirectDraw2 *dd = nullptr;
  // Index 0 passes a null GUID, which selects the primary display driver; any other index selects
  // the 3D one by its GUID. The check is an EXPECT because gtest's ASSERT macros return from the
  // function, which a constructor does not allow.
  explicit Driver(int index = 0) {
    GUID guid = DDGUID_QUON3D;
    EXPECT_EQ(DirectDrawCreate(index ? &guid : nullptr, &dd, nullptr), DD_OK);
  }
  ~Driver() {
    if (dd) dd->Release();
  }
};

using d3dscenes::RgbFormat;
// The masks are red, green, blue and, for k8888 alone, alpha. k888 has no alpha mask, so a
// conversion from it has to supply one.
const DDPIXELFORMAT k565 = RgbFormat(16, 0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT k555 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F);
const DDPIXELFORMAT k888 = RgbFormat(24, 0xFF0000, 0xFF00, 0xFF);
const DDPIXELFORMAT k8888 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

// The caller owns the surface returned and must release it. The default caps put it in system
// memory, so it neither uses up video memory nor gets lost with the display. Fatal assertions need
// a void function, hence EXPECT here and in the other helpers that return a value.
IDirectDrawSurface3 *Make(IDirectDraw2 *dd, int w, int h, const DDPIXELFORMAT &pf,
                          DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
  IDirectDrawSurface3 *s = d3dscenes::MakeSurface(dd, w, h, pf, caps);
  EXPECT_NE(s, nullptr);
  return s;
}

// The depth goes in dwZBufferBitDepth with its own flag, not in a pixel format. It stays at 16
// bits because Get and Put take two bytes per pixel for any z-buffer.
IDirectDrawSurface3 *MakeZ(IDirectDraw2 *dd, int w, int h) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  d.dwWidth = DWORD(w), d.dwHeight = DWORD(h);
  d.dwZBufferBitDepth = 16;
  d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface *s = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
  return s;
}

// Raw pixel access through Lock.
uint32_t Get(IDirectDrawSurface3 *s, int x, int y) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // A z-buffer's format is not an RGB one, so its size is fixed here instead of being read from
  // dwRGBBitCount.
  int bpp = int(d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER ? 16 : d.ddpfPixelFormat.dwRGBBitCount) / 8;
  const uint8_t *p = static_cast<uint8_t *>(d.lpSurface) + y * d.lPitch + x * bpp;
  uint32_t v = 0;
  // The lowest byte comes first: bytes 1F F8 give 0xF81F. Going byte by byte also handles
  // three-byte pixels without alignment trouble or reading into the next pixel.
  for (int k = 0; k < bpp; ++k) v |= uint32_t(p[k]) << (8 * k);
  s->Unlock(nullptr);
  return v;
}
// Stores the low bytes of v in the surface's own format and drops the rest, with no colour
// conversion. A failed ASSERT leaves Put but not the test that called it.
void Put(IDirectDrawSurface3 *s, int x, int y, uint32_t v) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  int bpp = int(d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER ? 16 : d.ddpfPixelFormat.dwRGBBitCount) / 8;
  uint8_t *p = static_cast<uint8_t *>(d.lpSurface) + y * d.lPitch + x * bpp;
  for (int k = 0; k < bpp; ++k) p[k] = uint8_t(v >> (8 * k));
  s->Unlock(nullptr);
}

using d3dscenes::TestWindow;

// The prefix records whether the driver came with a GUID; the primary driver is reported with a
// null one. Returning TRUE keeps the enumeration going, while FALSE would end it after this
// driver.
BOOL Collect(GUID *guid, LPSTR description, LPSTR name, LPVOID context) {
  auto *out = static_cast<std::vector<std::string> *>(context);
  out->push_back(std::string(guid ? "guid " : "null ") + description + "/" + name);
  return TRUE;
}

TEST(DirectDrawDrivers, TwoDriversWithTheirCapabilities) {
  std::vector<std::string> names;
  ASSERT_EQ(DirectDrawEnumerateA(&Collect, &names), DD_OK);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "null Primary Display Driver/display");
  EXPECT_EQ(names[1], "guid Quon 3D Accelerator/quon3d");
  for (int i = 0; i < 2; ++i) {
    Driver d(i);
    DDCAPS caps{}, hel{};
    // Both structures must carry their size before the call, which is how DirectDraw tells
    // structure versions apart.
    caps.dwSize = hel.dwSize = sizeof caps;
    ASSERT_EQ(d.dd->GetCaps(&caps, &hel), DD_OK);
    EXPECT_EQ((caps.dwCaps & DDCAPS_3D) != 0, i == 1);
    // 16 MiB for the 3D driver and 4 MiB for the primary one; the video memory test below counts
    // on the 4 MiB.
    EXPECT_EQ(caps.dwVidMemTotal, i ? 16u << 20 : 4u << 20);
    // Both drivers hand out Direct3D, although just the second reports DDCAPS_3D.
    IUnknown *d3d = nullptr;
    EXPECT_EQ(d.dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d)), S_OK);
    if (d3d) d3d->Release();
  }
  IDirectDraw *dd = nullptr;
  // A well-formed GUID that names an interface and no driver, so creation must refuse it rather
  // than fall back to the primary display.
  GUID bogus = IID_IDirectDraw;
  EXPECT_EQ(DirectDrawCreate(&bogus, &dd, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
}

// Writes a mode as width, height, bits and refresh rate, such as 640x480x16@60, so that one vector
// comparison checks them all.
HRESULT CountMode(LPDDSURFACEDESC d, LPVOID context) {
  auto *out = static_cast<std::vector<std::string> *>(context);
  out->push_back(std::to_string(d->dwWidth) + "x" + std::to_string(d->dwHeight) + "x" +
                 std::to_string(d->ddpfPixelFormat.dwRGBBitCount) + "@" + std::to_string(d->dwRefreshRate));
  return DDENUMRET_OK;
}

TEST(DirectDrawModes, FiveSizesAtTwoDepths) {
  Driver d;
  std::vector<std::string> modes;
  // With DDEDM_REFRESHRATES, modes that differ just in refresh rate are listed separately, so a
  // second rate would show up as extra entries.
  ASSERT_EQ(d.dd->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &modes, &CountMode), DD_OK);
  std::vector<std::string> want = {"320x240x16@60",  "320x240x32@60",  "512x384x16@60", "512x384x32@60",
                                   "640x480x16@60",  "640x480x32@60",  "800x600x16@60", "800x600x32@60",
                                   "1024x768x16@60", "1024x768x32@60"};
  // Comparing whole vectors checks the order as well as the set: sizes ascending, 16 bits before
  // 32.
  EXPECT_EQ(modes, want);
  // No exclusive cooperative level has been set on this driver, and changing the mode requires
  // one.
  EXPECT_EQ(d.dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
}

TEST(DirectDrawBlt, StretchDoublesEachSourcePixel) {
  Driver d;
  IDirectDrawSurface3 *src = Make(d.dd, 2, 2, k8888), *dst = Make(d.dd, 4, 4, k8888);
  // The pixels are numbered 1 to 4 along the rows, so the expected value follows from the
  // position: at (3, 2) it is 1 + 1 + 2 = 4, the bottom right source pixel.
  Put(src, 0, 0, 0xFF000001), Put(src, 1, 0, 0xFF000002), Put(src, 0, 1, 0xFF000003), Put(src, 1, 1, 0xFF000004);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(dst, x, y), 0xFF000001u + (x / 2) + 2 * (y / 2)) << x << "," << y;
  // Shrinking takes the pixel under each destination centre.
  IDirectDrawSurface3 *small = Make(d.dd, 1, 1, k8888);
  // The centre of the single pixel falls on column 4 / 2 = 2 and row 2 of the 4x4 surface, inside
  // the block that holds 4.
  ASSERT_EQ(small->Blt(nullptr, dst, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Get(small, 0, 0), 0xFF000004u);
  small->Release();
  src->Release();
  dst->Release();
}

TEST(DirectDrawBlt, ClippingKeepsThePictureInPlace) {
  Driver d;
  IDirectDrawSurface3 *src = Make(d.dd, 4, 1, k8888), *dst = Make(d.dd, 4, 1, k8888);
  for (int x = 0; x < 4; ++x) Put(src, x, 0, 0xFF000010u + x);
  // The rectangle is as wide as the source, so nothing is scaled: destination column 0 lies two
  // pixels in and must show source column 2, value 0x12. Restarting the source at the clipped edge
  // would give 0x10.
  RECT r = {-2, 0, 2, 1};  // the left half falls outside
  ASSERT_EQ(dst->Blt(&r, src, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(Get(dst, 0, 0), 0xFF000012u);
  EXPECT_EQ(Get(dst, 1, 0), 0xFF000013u);
  // Column 2 is past the rectangle's right edge and keeps the zero that the new surface started
  // with.
  EXPECT_EQ(Get(dst, 2, 0), 0u);
  // One pixel wider than the source. A destination is clipped, but a source rectangle that leaves
  // its surface is refused.
  RECT outside = {0, 0, 5, 1};
  EXPECT_EQ(dst->Blt(nullptr, src, &outside, 0, nullptr), DDERR_INVALIDRECT);
  src->Release();
  dst->Release();
}

TEST(DirectDrawBlt, SourceColourKeySkipsKeyedPixels) {
  Driver d;
  IDirectDrawSurface3 *src = Make(d.dd, 3, 1, k565), *dst = Make(d.dd, 3, 1, k565);
  Put(src, 0, 0, 0x1234), Put(src, 1, 0, 0xF81F), Put(src, 2, 0, 0x4321);
  for (int x = 0; x < 3; ++x) Put(dst, x, 0, 0x0707);
  // Asking for keying before the source has a key is an error, not a plain copy.
  EXPECT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
  // Low and high ends are equal, so the range is a single colour.
  DDCOLORKEY key = {0xF81F, 0xF81F};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Get(dst, 0, 0), 0x1234u);
  EXPECT_EQ(Get(dst, 1, 0), 0x0707u);
  EXPECT_EQ(Get(dst, 2, 0), 0x4321u);
  // Puts the background back, so that the BltFast check does not rest on what the first blit left
  // there.
  Put(dst, 1, 0, 0x0707);
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(Get(dst, 1, 0), 0x0707u);
  src->Release();
  dst->Release();
}

// Equal-format copies, plain and keyed, against a pixel-by-pixel model of the nearest-sample
// copy: unscaled and stretched, odd widths and odd starting columns, a rectangle cut by the
// surface's edge, a key that no 16-bit pixel can equal, and copies within one surface whose
// rectangles do not overlap.
TEST(DirectDrawBlt, EqualFormatCopiesMatchThePixelModel) {
  struct Case {
    const char *name;
    const DDPIXELFORMAT *format;
    int bytes;
    // The key goes to SetColorKey unmasked. With 0x1F81F the source pixels hold 0xF81F, which is a
    // different value, so all of them must be copied.
    uint32_t key;  // 0: no key
    RECT from, to;
    bool sameSurface;
    bool runs;  // the key in runs: stretches of keyed pixels, of others, and of both
  };
  const Case cases[] = {
      {"565 unscaled", &k565, 2, 0, {3, 1, 40, 9}, {5, 2, 42, 10}, false, false},
      {"565 keyed unscaled", &k565, 2, 0xF81F, {0, 0, 37, 7}, {1, 3, 38, 10}, false, false},
      {"565 keyed stretched", &k565, 2, 0xF81F, {2, 1, 21, 9}, {3, 0, 50, 23}, false, false},
      {"565 keyed shrunk", &k565, 2, 0xF81F, {0, 0, 53, 21}, {7, 4, 30, 13}, false, false},
      {"565 key beyond 16 bits", &k565, 2, 0x1F81F, {0, 0, 19, 5}, {1, 1, 20, 6}, false, false},
      {"565 stretched past the edge", &k565, 2, 0, {1, 1, 30, 12}, {-9, -3, 61, 20}, false, false},
      {"565 keyed within one surface", &k565, 2, 0xF81F, {0, 0, 20, 6}, {27, 8, 54, 20}, true, false},
      {"565 within one surface", &k565, 2, 0, {1, 2, 24, 9}, {29, 11, 52, 18}, true, false},
      {"888 keyed stretched", &k888, 3, 0x00FF00FF, {1, 0, 17, 8}, {0, 2, 45, 19}, false, false},
      {"8888 keyed unscaled", &k8888, 4, 0xFF00FF00, {0, 1, 33, 9}, {3, 4, 36, 12}, false, false},
      {"565 keyed in runs", &k565, 2, 0xF81F, {0, 0, 56, 20}, {1, 2, 57, 22}, false, true},
      {"565 keyed in runs stretched", &k565, 2, 0xF81F, {3, 1, 40, 17}, {0, 0, 57, 24}, false, true},
  };
  // The odd width leaves padding at the row ends: 57 pixels of 2 bytes take 114 bytes, and rows
  // are aligned to 4, giving 116. Code that takes width times bytes for the pitch fails here.
  const int w = 57, h = 24;
  for (const Case &c : cases) {
    Driver d;
    IDirectDrawSurface3 *src = Make(d.dd, w, h, *c.format);
    IDirectDrawSurface3 *dst = c.sameSurface ? src : Make(d.dd, w, h, *c.format);
    // Both names then stand for one surface, and the extra reference balances the two Release
    // calls at the end of the case.
    if (c.sameSurface) dst->AddRef();
    // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = c.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bytes)) - 1;
    // Pseudo-random pixels, about one in four equal to the key; the destination its own pattern.
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing case repeats exactly. The
    // shift drops the lowest bits, which repeat after short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::vector<uint32_t> before(size_t(w) * h), dstBefore(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = next() & mask;
        // Runs of nine: all keyed, none keyed, then about one in four.
        const int run = c.runs ? (x + 2 * y) / 9 % 3 : 2;
        if (c.key && (run == 0 || (run == 2 && (v & 3) == 0))) v = c.key & mask;
        // A random value may happen to equal the key; flipping its lowest bit keeps the unkeyed
        // stretch free of it.
        if (c.key && run == 1 && v == (c.key & mask)) v ^= 1;
        before[size_t(y) * w + x] = v;
        Put(src, x, y, v);
      }
    // With one shared surface, a second pattern would overwrite the source, so the destination's
    // earlier content is the source pattern itself.
    if (!c.sameSurface)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(dst, x, y, dstBefore[size_t(y) * w + x] = next() & mask);
    else
      dstBefore = before;
    DWORD flags = DDBLT_WAIT;
    if (c.key) {
      DDCOLORKEY key = {c.key, c.key};
      ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
      flags |= DDBLT_KEYSRC;
    }
    // Copies, because Blt takes pointers to non-const rectangles and the case is const.
    RECT from = c.from, to = c.to;
    ASSERT_EQ(dst->Blt(&to, src, &from, flags, nullptr), DD_OK) << c.name;
    const int sw = from.right - from.left, sh = from.bottom - from.top;
    const int dw = to.right - to.left, dh = to.bottom - to.top;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Starts from the old content, which must survive outside the rectangle and under keyed
        // pixels.
        uint32_t expected = dstBefore[size_t(y) * w + x];
        if (x >= to.left && x < to.right && y >= to.top && y < to.bottom) {
          // Samples at the destination pixel's centre, in integers, measured from the uncut
          // rectangle. For the case past the edge, column 0 gives (2 * 9 + 1) * 29 / 140 = 3, so
          // source column 4. Unscaled, the formula gives the offset itself.
          int sx = from.left + (2 * (x - to.left) + 1) * sw / (2 * dw);
          int sy = from.top + (2 * (y - to.top) + 1) * sh / (2 * dh);
          uint32_t v = before[size_t(sy) * w + sx];
          // Compares with the full key, not the masked one, which is what makes the key beyond 16
          // bits match nothing.
          if (!c.key || v != c.key) expected = v;
        }
        // The count rises on mismatches alone, and the first five of a case are reported, so one
        // broken blit does not flood the log.
        if (Get(dst, x, y) != expected && wrong++ < 5)
          ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << Get(dst, x, y)
                        << " instead of " << expected;
      }
    src->Release();
    dst->Release();
  }
}

// A colour fill covers its rectangle on every row (cut by the surface's edge) and nothing else.
TEST(DirectDrawBlt, ColourFillCoversEveryRowOfItsRectangle) {
  struct Case {
    const DDPIXELFORMAT *format;
    uint32_t colour;
    RECT to;
  };
  // The last rectangle sticks out on the left, right and bottom of the 57x24 surface, so the fill
  // has to be cut on three sides.
  const Case cases[] = {{&k565, 0xF81F, {3, 2, 40, 9}},
                        {&k888, 0x123456, {1, 5, 22, 23}},
                        {&k8888, 0xFF00FF00, {-4, 20, 60, 30}}};
  const int w = 57, h = 24;
  for (const Case &c : cases) {
    Driver d;
    IDirectDrawSurface3 *s = Make(d.dd, w, h, *c.format);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(s, x, y, 0x0101u * uint32_t(x + y));
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // The fill colour is a raw pixel in the surface's own format and must arrive unconverted.
    fx.dwFillColor = c.colour;
    RECT to = c.to;
    ASSERT_EQ(s->Blt(&to, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
        uint32_t expected = inside ? c.colour : 0x0101u * uint32_t(x + y);
        if (Get(s, x, y) != expected && wrong++ < 5)
          ADD_FAILURE() << std::hex << c.colour << " at " << std::dec << x << "," << y;
      }
    s->Release();
  }
}

TEST(DirectDrawBlt, ConversionsBetweenFormats) {
  struct Case {
    const char *name;
    DDPIXELFORMAT from, to;
    // Raw pixels in each format's own layout. For 0xFF8040C7 to 565, red 0x80 becomes 16, green
    // 0x40 becomes 16 and blue 0xC7 becomes 24, which packs to 0x8000 + 0x0200 + 0x18 = 0x8218.
    uint32_t in, out;
  } cases[] = {
      {"565 to 8888 widens by repeating high bits", k565, k8888, 0xF81F, 0xFFFF00FF},
      {"8888 to 565 drops low bits", k8888, k565, 0xFF8040C7, 0x8218},
      {"555 to 565", k555, k565, 0x7FFF, 0xFFFF},
      {"565 to 555", k565, k555, 0x07E0, 0x03E0},
      {"888 to 8888 gains opaque alpha", k888, k8888, 0x123456, 0xFF123456},
      {"8888 to 888", k8888, k888, 0x80ABCDEF, 0xABCDEF},
  };
  Driver d;
  for (const Case &c : cases) {
    IDirectDrawSurface3 *src = Make(d.dd, 1, 1, c.from), *dst = Make(d.dd, 1, 1, c.to);
    Put(src, 0, 0, c.in);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DD_OK) << c.name;
    EXPECT_EQ(Get(dst, 0, 0), c.out) << c.name;
    src->Release();
    dst->Release();
  }
}

TEST(DirectDrawBlt, PalettisedSourcesGoThroughTheirPalette) {
  Driver d;
  DDPIXELFORMAT pal{};
  pal.dwSize = sizeof pal;
  pal.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  pal.dwRGBBitCount = 8;
  IDirectDrawSurface3 *src = Make(d.dd, 1, 1, pal), *dst = Make(d.dd, 1, 1, k8888);
  PALETTEENTRY entries[256] = {};
  // The fields are red, green, blue and flags. The remaining entries are black, so looking up a
  // wrong index shows.
  entries[7] = {0x11, 0x22, 0x33, 0};
  IDirectDrawPalette *p = nullptr;
  ASSERT_EQ(d.dd->CreatePalette(DDPCAPS_8BIT, entries, &p, nullptr), DD_OK);
  ASSERT_EQ(src->SetPalette(p), DD_OK);
  // A 32-bit surface has no use for a palette and must refuse it.
  EXPECT_EQ(dst->SetPalette(p), DDERR_NOTPALETTIZED);
  Put(src, 0, 0, 7);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(Get(dst, 0, 0), 0xFF112233u);
  PALETTEENTRY back[2];
  // Reads entries 6 and 7, so back[1] is the one set above.
  EXPECT_EQ(p->GetEntries(0, 6, 2, back), DD_OK);
  EXPECT_EQ(back[1].peBlue, 0x33);
  // Two entries from 255 would run past the last of 256; the call is refused, not shortened.
  EXPECT_EQ(p->GetEntries(0, 255, 2, back), DDERR_INVALIDPARAMS);
  p->Release();
  src->Release();
  dst->Release();
}

TEST(DirectDrawBlt, FillsAndBlitsIntoTheZBuffer) {
  Driver d;
  IDirectDrawSurface3 *z = MakeZ(d.dd, 2, 1), *sprite = Make(d.dd, 2, 1, k565);
  EXPECT_EQ(Get(z, 0, 0), 0xFFFFu);  // a new z-buffer is at the far plane
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillDepth = 0x1234;
  ASSERT_EQ(z->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, &fx), DD_OK);
  EXPECT_EQ(Get(z, 1, 0), 0x1234u);
  Put(sprite, 0, 0, 0xABCD), Put(sprite, 1, 0, 0x0042);
  // DDBLT_ASYNC lets the blit finish later; Get locks with DDLOCK_WAIT, so the values read are the
  // finished ones.
  ASSERT_EQ(z->Blt(nullptr, sprite, nullptr, DDBLT_ASYNC, nullptr), DD_OK);
  EXPECT_EQ(Get(z, 0, 0), 0xABCDu);  // 16-bit values move unchanged
  EXPECT_EQ(Get(z, 1, 0), 0x0042u);
  fx.dwFillColor = 0x07E0;
  ASSERT_EQ(sprite->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(Get(sprite, 1, 0), 0x07E0u);
  z->Release();
  sprite->Release();
}

TEST(DirectDrawSurfaces, VideoMemoryIsLimitedAndGivenBack) {
  Driver d;  // 4 MiB
  std::vector<IDirectDrawSurface3 *> made;
  HRESULT last = DD_OK;
  // Four surfaces of 1024 * 512 * 2 bytes fill the 4 MiB and the fifth attempt fails, ending the
  // loop. The limit of 8 stops it if nothing is ever refused.
  for (int i = 0; i < 8 && last == DD_OK; ++i) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 1024, desc.dwHeight = 512;  // 1 MiB at 16 bits
    // Asking for video memory explicitly rules out a fallback to system memory, which would hide
    // the limit.
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
    desc.ddpfPixelFormat = k565;
    IDirectDrawSurface *s = nullptr;
    last = d.dd->CreateSurface(&desc, &s, nullptr);
    if (s) made.push_back(s);
  }
  EXPECT_EQ(last, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(made.size(), 4u);
  DWORD total = 0, free = 0;
  d.dd->GetAvailableVidMem(nullptr, &total, &free);
  // Nothing left over means that each surface was charged exactly for its pixels.
  EXPECT_EQ(free, 0u);
  for (IDirectDrawSurface3 *s : made) s->Release();
  d.dd->GetAvailableVidMem(nullptr, &total, &free);
  EXPECT_EQ(free, total);
}

TEST(DirectDrawSurfaces, LockGivesPitchAndRefusesBadRectangles) {
  Driver d;
  IDirectDrawSurface3 *s = Make(d.dd, 3, 2, k565);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // Three pixels of 2 bytes take 6, rounded up to 8.
  EXPECT_EQ(desc.lPitch, 8);  // rows aligned to 4 bytes
  EXPECT_EQ(desc.dwWidth, 3u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
  HDC dc = nullptr;
  // A locked surface lends out no device context; the next test checks the same exclusion the
  // other way round.
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  // Its right edge is 4 on a surface 3 wide.
  RECT bad = {0, 0, 4, 1};
  EXPECT_EQ(s->Lock(&bad, &desc, 0, nullptr), DDERR_INVALIDRECT);
  s->Release();
}

TEST(DirectDrawSurfaces, GetDCDrawsIntoSurfaceMemory) {
  Driver d;
  IDirectDrawSurface3 *s = Make(d.dd, 4, 4, k565);
  HDC dc = nullptr;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  ASSERT_NE(dc, nullptr);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(s->Lock(nullptr, &desc, 0, nullptr), DDERR_SURFACEBUSY);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT r = {0, 0, 4, 4};
  // Draws a border one pixel thick, so (0, 0) turns white and (1, 1) keeps its zero. The brush is
  // passed in and never selected into the context, so it can be deleted straight away.
  FrameRect(dc, &r, white);
  DeleteObject(white);
  // Has to come before Get, whose Lock would be refused while the context is out.
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  EXPECT_EQ(Get(s, 0, 0), 0xFFFFu);
  EXPECT_EQ(Get(s, 1, 1), 0u);
  s->Release();
}

TEST(DirectDrawSurfaces, LostSurfacesRefuseUseUntilRestored) {
  Driver d;
  HWND window = TestWindow(320, 240), other = TestWindow(100, 100);
  ASSERT_NE(window, nullptr);
  SetFocus(window);
  // The exclusive level comes first, since SetDisplayMode is refused without it.
  ASSERT_EQ(d.dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT), DD_OK);
  ASSERT_EQ(d.dd->SetDisplayMode(320, 240, 16, 0, 0), DD_OK);
  IDirectDrawSurface *primary = d3dscenes::FlipChain(d.dd);
  ASSERT_NE(primary, nullptr);
  DDSCAPS back = {DDSCAPS_BACKBUFFER};
  IDirectDrawSurface3 *backBuffer = nullptr;
  // The attached surface comes with a reference of its own, released at the end of the test.
  ASSERT_EQ(primary->GetAttachedSurface(&back, &backBuffer), DD_OK);
  DDSURFACEDESC got{};
  got.dwSize = sizeof got;
  backBuffer->GetSurfaceDesc(&got);
  EXPECT_EQ(got.dwWidth, 320u);
  Put(backBuffer, 0, 0, 0x1234);
  // The flip exchanges the memory behind the two surfaces, so the pixel put into the back buffer
  // is then read from the primary.
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(Get(primary, 0, 0), 0x1234u);
  IDirectDrawSurface3 *plain = Make(d.dd, 2, 2, k565);

  EXPECT_EQ(primary->IsLost(), DD_OK);
  SetFocus(other);  // the full-screen window loses the focus: the display is gone
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(backBuffer->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(plain->IsLost(), DD_OK);  // system memory stays
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(backBuffer->Blt(nullptr, plain, nullptr, 0, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Lock(nullptr, &got, 0, nullptr), DDERR_SURFACELOST);
  // Restoring the primary brings back the attached back buffer too, which the next check relies
  // on. The pixels are not compared, as restored memory need not hold its old picture.
  EXPECT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(backBuffer->IsLost(), DD_OK);
  EXPECT_EQ(backBuffer->Blt(nullptr, plain, nullptr, 0, nullptr), DD_OK);

  plain->Release();
  backBuffer->Release();
  primary->Release();
  // The mode and the exclusive level are given up while the window they were set with still
  // exists.
  d.dd->RestoreDisplayMode();
  d.dd->SetCooperativeLevel(window, DDSCL_NORMAL);
  DestroyWindow(other);
  DestroyWindow(window);
}

}  // namespace

namespace {

// The configuration tool's DirectX probe: the library, its entry point, the second DirectDraw
// interface, a primary surface and its third and fourth interfaces.
TEST(DirectDrawProbe, LibraryEntryPointAndInterfaceVersions) {
  HMODULE module = LoadLibraryA("DDRAW.DLL");
  ASSERT_NE(module, nullptr);
  typedef HRESULT (*CreateFn)(GUID *, LPDIRECTDRAW *, IUnknown *);
  // The cast goes through a plain function pointer type because compilers may warn about a direct
  // cast between unlike function types.
  CreateFn create = reinterpret_cast<CreateFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DirectDrawCreate")));
  ASSERT_NE(create, nullptr);
  IDirectDraw *dd = nullptr;
  ASSERT_EQ(create(nullptr, &dd, nullptr), DD_OK);
  IDirectDraw2 *dd2 = nullptr;
  ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
  // The normal level needs no window, but a level has to be set before surfaces can be created.
  ASSERT_EQ(dd2->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  // Caps alone suffice: a primary surface takes its size and format from the current display mode.
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface *primary = nullptr;
  ASSERT_EQ(dd2->CreateSurface(&d, &primary, nullptr), DD_OK);
  IDirectDrawSurface *second = nullptr;
  // One primary surface exists at a time, and a second request fails instead of sharing the first.
  EXPECT_EQ(dd2->CreateSurface(&d, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
  IDirectDrawSurface3 *s3 = nullptr;
  IDirectDrawSurface4 *s4 = nullptr;
  EXPECT_EQ(primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&s3)), S_OK);
  EXPECT_EQ(primary->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&s4)), S_OK);
  if (s3) s3->Release();
  if (s4) s4->Release();
  primary->Release();
  // The interfaces' code lives in the library, so they are released before FreeLibrary may unload
  // it.
  dd2->Release();
  dd->Release();
  FreeLibrary(module);
}

}  // namespace
