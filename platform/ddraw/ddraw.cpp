// DirectDraw: the two display drivers, the DirectDraw object (cooperative levels, display modes,
// surface creation), palettes and clippers.
#include <algorithm>
#include <cstring>
#include <windows.h>

#include "ddraw/ddraw_internal.h"
#include "host/host.h"
#include "win32/module_internal.h"
#include "win32/window_internal.h"

namespace vddraw {

namespace {

// Carries the DirectDraw entry points: DirectDrawCreate matches a GUID to the driver table and
// builds a DirectDraw object, which then hands out surfaces, palettes and clippers. For full
// screen, SetCooperativeLevel must come first, since SetDisplayMode and flipping chains are
// refused without exclusive mode. The mode set, or else the desktop, gives primary surfaces their
// size and format and other surfaces their default format. Objects on one driver share its video
// memory count, and a list of live objects lets one see that another holds exclusive mode.
// Surfaces register with their object, so losing the focus can mark them lost.
constexpr DWORD kMiB = 1024 * 1024;
// The position in this table is the driver number used everywhere else, including in g_VideoUsed.
// A null GUID selects the entry without one in DirectDrawCreate; if two entries matched, the later
// would win.
const DriverInfo kDrivers[kDriverCount] = {
    {nullptr, "Primary Display Driver", "display", false, 4 * kMiB},
    {&DDGUID_QUON3D, "Quon 3D Accelerator", "quon3d", true, 16 * kMiB},
};

struct Mode {
  int width, height;
};
const Mode kModes[] = {{320, 240}, {512, 384}, {640, 480}, {800, 600}, {1024, 768}};
// Read by the enumeration only. SetDisplayMode tests for 16 and 32 itself, so a new depth has to
// be added in both places.
const int kModeBits[] = {16, 32};
// Reported for every mode. SetDisplayMode accepts this rate, or 0 for no preference.
constexpr DWORD kRefreshRate = 60;

// Bytes in use, indexed by driver number. Surfaces add their size when created and take it off
// when destroyed; CreateSurface only reads the count to decide placement.
DWORD g_VideoUsed[kDriverCount];
// Every live DirectDraw object (not owned). Never destroyed, so objects released during the
// program's exit still find it.
std::vector<DirectDraw *> &g_Objects = *new std::vector<DirectDraw *>;

// Depths without a case of their own, 16 among them, become Rgb565, so a desktop of unusual depth
// still yields a usable format.
vraster::PixelFormat FormatForBits(int bits) {
  switch (bits) {
    case 8: return vraster::PixelFormat::Pal8;
    case 15: return vraster::PixelFormat::Rgb555;
    case 24: return vraster::PixelFormat::Rgb888;
    case 32: return vraster::PixelFormat::Xrgb8888;
    default: return vraster::PixelFormat::Rgb565;
  }
}

// Fills both records of GetCaps. With hel set, the 3D bit and the video memory amounts stay out,
// as they belong to the card. The caller's dwSize is carried across the clearing.
void FillCaps(int driver, bool hel, DDCAPS *caps) {
  DWORD size = caps->dwSize;
  std::memset(caps, 0, sizeof *caps);
  caps->dwSize = size;
  caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_PALETTE | DDCAPS_ZBLTS |
                 DDCAPS_BLTCOLORFILL | DDCAPS_BLTDEPTHFILL;
  if (Driver(driver).has3D && !hel) caps->dwCaps |= DDCAPS_3D;
  caps->dwCaps2 = DDCAPS2_NOPAGELOCKREQUIRED;
  caps->dwCKeyCaps = DDCKEYCAPS_SRCBLT;
  caps->dwPalCaps = DDPCAPS_4BIT | DDPCAPS_8BIT;
  if (!hel) {
    caps->dwVidMemTotal = Driver(driver).vidMemTotal;
    // The min keeps the unsigned subtraction from wrapping to a huge amount should the count ever
    // exceed the total.
    caps->dwVidMemFree = caps->dwVidMemTotal - std::min(caps->dwVidMemTotal, g_VideoUsed[driver]);
  }
  caps->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_PRIMARYSURFACE |
                         DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE |
                         DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER;
}

// Shared tail of the QueryInterface methods: a match in ids adds a reference for the caller, and a
// miss clears *ppv so that no stale pointer is left behind.
template <typename T>
HRESULT Answer(T *object, REFIID riid, const GUID *const *ids, int count, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  for (int i = 0; i < count; ++i)
    if (riid == *ids[i]) {
      object->AddRef();
      *ppv = static_cast<IUnknown *>(object);
      return S_OK;
    }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

const DriverInfo &Driver(int index) { return kDrivers[index]; }
DWORD &VideoMemoryUsed(int driver) { return g_VideoUsed[driver]; }

// Format Unknown stands for a 16-bit z-buffer throughout this layer, hence the early branch before
// any colour masks are asked for.
DDPIXELFORMAT PixelFormatRecord(vraster::PixelFormat format) {
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  if (format == vraster::PixelFormat::Unknown) {
    pf.dwFlags = DDPF_ZBUFFER;
    pf.dwZBufferBitDepth = 16;
    return pf;
  }
  vraster::FormatMasks m = vraster::MasksOf(format);
  pf.dwRGBBitCount = m.bits;
  if (format == vraster::PixelFormat::Pal8) {
    pf.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    return pf;
  }
  // The alpha flag follows the mask: a format whose alpha mask is 0 is described as plain RGB.
  pf.dwFlags = DDPF_RGB | (m.a ? DDPF_ALPHAPIXELS : 0);
  pf.dwRBitMask = m.r, pf.dwGBitMask = m.g, pf.dwBBitMask = m.b, pf.dwRGBAlphaBitMask = m.a;
  return pf;
}

// ---- DirectDraw -------------------------------------------------------------------------------

DirectDraw::DirectDraw(int driver) : m_Driver(driver) { g_Objects.push_back(this); }

// The mode is restored first because that still needs m_Window. The Direct3D object is destroyed
// directly rather than released, as it has no count of its own.
DirectDraw::~DirectDraw() {
  RestoreDisplayMode();  // a program that ends in full screen gives the host its window back
  g_Objects.erase(std::remove(g_Objects.begin(), g_Objects.end(), this), g_Objects.end());
  for (Surface *s : m_Surfaces) s->Forget();
  if (m_Direct3D) vd3d::DestroyDirect3D(m_Direct3D);
}

HRESULT DirectDraw::QueryInterface(REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IDirect3D2 || riid == IID_IDirect3D) {
    IUnknown *d3d = Direct3D();
    if (!d3d) return E_NOINTERFACE;
    AddRef();  // the Direct3D object shares this object's count
    *ppv = d3d;
    return S_OK;
  }
  static const GUID *const ids[] = {&IID_IDirectDraw, &IID_IDirectDraw2};
  return Answer(this, riid, ids, 2, ppv);
}

// Creation is tried again on the next call if it returned null, so a null result is not
// remembered.
IUnknown *DirectDraw::Direct3D() {
  if (!m_Direct3D) m_Direct3D = vd3d::CreateDirect3D(this);
  return m_Direct3D;
}

// A new object starts with a count of one, and that reference becomes the caller's. Palettes and
// surfaces are handed out the same way. Aggregation through outer is refused.
HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) {
  if (!clipper || outer) return DDERR_INVALIDPARAMS;
  *clipper = new Clipper();
  return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE *palette,
                                  IUnknown *outer) {
  // At least one of the two size flags is required. A null entries pointer is allowed and leaves
  // the palette black.
  if (!palette || outer || !(flags & (DDPCAPS_4BIT | DDPCAPS_8BIT))) return DDERR_INVALIDPARAMS;
  *palette = new Palette(flags, entries);
  return DD_OK;
}

// The mode set by SetDisplayMode wins; otherwise the host is asked on each call, so the answer
// follows the desktop.
void DirectDraw::DisplayFormat(int *width, int *height, vraster::PixelFormat *format) const {
  if (m_ModeSet) {
    *width = m_ModeWidth, *height = m_ModeHeight;
    *format = FormatForBits(m_ModeBits);
    return;
  }
  int bits = 16;
  vhost::Current().DesktopSize(width, height, &bits);
  *format = FormatForBits(bits);
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE *out, IUnknown *outer) {
  if (!desc || !out || outer) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Worked on as a copy, because size and capabilities are rewritten below and the caller's
  // description must stay as it was.
  DDSURFACEDESC d = *desc;
  DWORD caps = (d.dwFlags & DDSD_CAPS) ? d.ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
  int displayW, displayH;
  vraster::PixelFormat displayFormat;
  DisplayFormat(&displayW, &displayH, &displayFormat);

  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // One primary per DirectDraw object. RemoveSurface clears m_Primary when it is destroyed,
    // after which another can be made.
    if (m_Primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    bool chain = (caps & DDSCAPS_FLIP) != 0;
    if (chain && !m_Exclusive) return DDERR_NOEXCLUSIVEMODE;
    // A chain is exactly one front and one back buffer, so the count must be present and equal to
    // 1.
    if (chain && (!(d.dwFlags & DDSD_BACKBUFFERCOUNT) || d.dwBackBufferCount != 1))
      return DDERR_INVALIDPARAMS;
    // A primary takes the display's size, whatever the caller put in the description.
    d.dwWidth = DWORD(displayW), d.dwHeight = DWORD(displayH);
    d.ddsCaps.dwCaps = (caps | DDSCAPS_VISIBLE | (chain ? DDSCAPS_FRONTBUFFER : 0)) &
                       ~DDSCAPS_SYSTEMMEMORY;
    Surface *front = new Surface(this, d, displayFormat, false);
    if (chain) {
      DDSURFACEDESC bd = d;
      // Built from the caller's capabilities, not the front's, so the visible and front bits added
      // above do not carry over. Without the primary bit, Present does nothing on the back buffer.
      bd.ddsCaps.dwCaps =
          (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY)) | DDSCAPS_BACKBUFFER;
      // The front buffer takes over the creation reference, so the back buffer needs no release
      // here.
      front->AttachBackBuffer(new Surface(this, bd, displayFormat, false));
    }
    m_Primary = front;
    *out = front;
    return DD_OK;
  }

  if (!(d.dwFlags & DDSD_WIDTH) || !(d.dwFlags & DDSD_HEIGHT) || d.dwWidth == 0 || d.dwHeight == 0)
    return DDERR_INVALIDPARAMS;
  // The limit keeps sizes within 32 bits: 16384 x 16384 at 4 bytes is 1 GiB.
  if (d.dwWidth > 16384 || d.dwHeight > 16384) return DDERR_TOOBIGSIZE;

  vraster::PixelFormat format = displayFormat;
  if (caps & DDSCAPS_ZBUFFER) {
    DWORD depth = (d.dwFlags & DDSD_ZBUFFERBITDEPTH) ? d.dwZBufferBitDepth : 16;
    // A pixel format record marked as z-buffer overrides the separate depth field. With neither
    // given the depth is 16, the one depth accepted.
    if ((d.dwFlags & DDSD_PIXELFORMAT) && (d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER))
      depth = d.ddpfPixelFormat.dwZBufferBitDepth;
    if (depth != 16) return DDERR_INVALIDPIXELFORMAT;
    format = vraster::PixelFormat::Unknown;
  } else if (d.dwFlags & DDSD_PIXELFORMAT) {
    const DDPIXELFORMAT &pf = d.ddpfPixelFormat;
    if (pf.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) format = vraster::PixelFormat::Pal8;
    else
      format = vraster::FormatFromMasks(pf.dwRGBBitCount, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask,
                                        (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0);
    // Unknown here means that no colour format has these masks. It must not go further, since the
    // rest of the layer would take the surface for a z-buffer.
    if (format == vraster::PixelFormat::Unknown) return DDERR_INVALIDPIXELFORMAT;
  }
  // Direct3D draws in true colour only, so palettized and z-buffer formats cannot be 3D targets.
  if ((caps & DDSCAPS_3DDEVICE) &&
      (format == vraster::PixelFormat::Pal8 || format == vraster::PixelFormat::Unknown))
    return DDERR_INVALIDPIXELFORMAT;

  // Memory: video memory when asked (or when nothing is said and there is room), counted
  // against the driver's amount; system memory otherwise.
  size_t bytes = size_t(d.dwWidth) * d.dwHeight *
                 size_t(format == vraster::PixelFormat::Unknown ? 2 : vraster::BytesPerPixel(format));
  bool wantVideo = (caps & DDSCAPS_VIDEOMEMORY) != 0;
  bool wantSystem = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
  DWORD total = Driver(m_Driver).vidMemTotal;
  // With 4 MiB (4194304 bytes), six 640 x 480 surfaces at 16 bits take 3686400 bytes and fit; a
  // seventh would make 4300800 and does not.
  bool fits = g_VideoUsed[m_Driver] + bytes <= total;
  bool video = wantVideo || (!wantSystem && fits);
  // Reached only when video memory was asked for by name; a surface without a preference has
  // already fallen back to system memory.
  if (video && !fits) return DDERR_OUTOFVIDEOMEMORY;
  // The caller's placement bits are replaced by where the surface really went. LoseSurfaces relies
  // on them later.
  caps &= ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_LOCALVIDMEM);
  caps |= video ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
  d.ddsCaps.dwCaps = caps;
  *out = new Surface(this, d, format, video);
  return DD_OK;
}

// Goes through sizes from small to large, each at 16 and then 32 bits. Of the filter, only width
// and height are looked at, and only when their flags are set.
HRESULT DirectDraw::EnumDisplayModes(DWORD, LPDDSURFACEDESC filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  for (const Mode &m : kModes)
    for (int bits : kModeBits) {
      if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != DWORD(m.width)) continue;
      if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != DWORD(m.height)) continue;
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
      d.dwWidth = DWORD(m.width), d.dwHeight = DWORD(m.height);
      // Bytes per row: 640 pixels at 16 bits give 1280.
      d.lPitch = m.width * bits / 8;
      d.dwRefreshRate = kRefreshRate;
      d.ddpfPixelFormat = PixelFormatRecord(FormatForBits(bits));
      // A callback that cancels ends the enumeration early, which still counts as success.
      if (callback(&d, context) == DDENUMRET_CANCEL) return DD_OK;
    }
  return DD_OK;
}

// Either record may be null, but not both.
HRESULT DirectDraw::GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) {
  if (!driverCaps && !helCaps) return DDERR_INVALIDPARAMS;
  if (driverCaps) FillCaps(m_Driver, false, driverCaps);
  if (helCaps) FillCaps(m_Driver, true, helCaps);
  return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  int w, h;
  vraster::PixelFormat f;
  DisplayFormat(&w, &h, &f);
  DWORD size = desc->dwSize;
  std::memset(desc, 0, sizeof *desc);
  // A caller that left dwSize at 0 gets the full size filled in.
  desc->dwSize = size ? size : sizeof *desc;
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  desc->dwWidth = DWORD(w), desc->dwHeight = DWORD(h);
  desc->lPitch = w * vraster::BytesPerPixel(f);
  desc->dwRefreshRate = kRefreshRate;
  desc->ddpfPixelFormat = PixelFormatRecord(f);
  return DD_OK;
}

// Does nothing more when no mode is set, so the destructor and SetCooperativeLevel can call it
// freely. The host is told to leave full screen and gets the window's client size.
HRESULT DirectDraw::RestoreDisplayMode() {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!m_ModeSet) return DD_OK;
  m_ModeSet = false;
  if (int host = m_Window ? WindowHostId(m_Window) : 0) {
    RECT r{};
    GetClientRect(m_Window, &r);
    vhost::Current().SetDisplayMode(host, false, r.right - r.left, r.bottom - r.top);
  }
  return DD_OK;
}

// Checks everything before changing any state, so a refused call leaves the former level in force.
HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exclusive and full screen must be given together; either one alone is invalid.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  if (exclusive && !window) return DDERR_NOHWND;
  if (exclusive) {
    // Another object may be exclusive at the same time only if it uses the same window.
    for (DirectDraw *other : g_Objects)
      if (other != this && other->m_Exclusive && other->m_Window != window) return DDERR_NOEXCLUSIVEMODE;
  }
  // Must run before m_Window changes, as the mode is undone on the window it was set for.
  if (m_Exclusive && !exclusive) RestoreDisplayMode();
  m_Exclusive = exclusive;
  // The new window has to gain the focus once before its absence counts as a loss.
  m_HadFocus = false;
  m_Window = window;
  return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!m_Exclusive) return DDERR_NOEXCLUSIVEMODE;
  bool known = false;
  for (const Mode &m : kModes)
    if (DWORD(m.width) == width && DWORD(m.height) == height) known = true;
  // For example 640 x 480 at 16 bits with refresh 0 or 60 passes, while 24 bits or refresh 75 is
  // refused.
  if (!known || (bits != 16 && bits != 32) || (refresh != 0 && refresh != kRefreshRate))
    return DDERR_INVALIDMODE;
  // Recorded even when the window has no host id; DisplayFormat reports the new mode either way.
  m_ModeSet = true;
  m_ModeWidth = int(width), m_ModeHeight = int(height), m_ModeBits = int(bits);
  if (int host = WindowHostId(m_Window))
    vhost::Current().SetDisplayMode(host, true, int(width), int(height));
  return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD, HANDLE) { return DD_OK; }

// Gives the same figures as GetCaps does for the driver. Either pointer may be null.
HRESULT DirectDraw::GetAvailableVidMem(LPDDSCAPS, LPDWORD total, LPDWORD free) {
  DWORD t = Driver(m_Driver).vidMemTotal;
  if (total) *total = t;
  if (free) *free = t - std::min(t, g_VideoUsed[m_Driver]);
  return DD_OK;
}

void DirectDraw::AddSurface(Surface *surface) { m_Surfaces.push_back(surface); }
// Called from the surface's destructor. Forgetting the primary here is what allows a new one to be
// created.
void DirectDraw::RemoveSurface(Surface *surface) {
  m_Surfaces.erase(std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface), m_Surfaces.end());
  if (m_Primary == surface) m_Primary = nullptr;
}
// Acts on the change, not the state: one departure of the focus loses the surfaces once. After
// Restore they stay usable until the window has regained the focus and lost it again.
void DirectDraw::CheckFocus() {
  if (!m_Exclusive || !m_Window) return;
  bool has = false;
  // Climbs from the focused window through its parents, so focus in a child control still counts
  // as the window's own.
  for (HWND w = GetFocus(); w && !has; w = GetParent(w)) has = w == m_Window;
  if (has) m_HadFocus = true;
  else if (m_HadFocus) {
    m_HadFocus = false;
    LoseSurfaces();
  }
}

// Surfaces in system memory keep their contents. The primary and its back buffer never carry the
// system memory bit when made by CreateSurface, so they are lost too.
void DirectDraw::LoseSurfaces() {
  for (Surface *s : m_Surfaces)
    if (!(s->Caps() & DDSCAPS_SYSTEMMEMORY)) s->MarkLost();
}

// ---- palettes and clippers --------------------------------------------------------------------

Palette::Palette(DWORD caps, const PALETTEENTRY *entries)
    : m_Caps(caps), m_Size((caps & DDPCAPS_8BIT) ? 256 : 16) {
  // Cleared first so entries the caller never sets read as black, including those above 15 in a
  // 16-entry palette.
  std::memset(m_Entries, 0, sizeof m_Entries);
  std::memset(m_Colors, 0, sizeof m_Colors);
  if (entries) SetEntries(0, 0, DWORD(m_Size), const_cast<LPPALETTEENTRY>(entries));
}

HRESULT Palette::QueryInterface(REFIID riid, LPVOID *ppv) {
  static const GUID *const ids[] = {&IID_IDirectDrawPalette};
  return Answer(this, riid, ids, 1, ppv);
}

HRESULT Palette::GetCaps(LPDWORD caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = m_Caps;
  return DD_OK;
}

HRESULT Palette::GetEntries(DWORD, DWORD start, DWORD count, LPPALETTEENTRY entries) {
  // Testing start first keeps the subtraction from wrapping. With 256 entries and start 250, a
  // count of 6 passes and 7 is refused.
  if (!entries || start >= DWORD(m_Size) || count > DWORD(m_Size) - start) return DDERR_INVALIDPARAMS;
  std::memcpy(entries, m_Entries + start, count * sizeof *entries);
  return DD_OK;
}

// Keeps two copies in step: the entries as given, for GetEntries and device contexts, and packed
// colours for drawing and presentation. Drawing must finish first because surfaces hand out a
// pointer to the packed colours, not a copy.
HRESULT Palette::SetEntries(DWORD, DWORD start, DWORD count, LPPALETTEENTRY entries) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!entries || start >= DWORD(m_Size) || count > DWORD(m_Size) - start) return DDERR_INVALIDPARAMS;
  std::memcpy(m_Entries + start, entries, count * sizeof *entries);
  // Red 0x12, green 0x34 and blue 0x56 become 0x00123456.
  for (DWORD i = start; i < start + count; ++i)
    m_Colors[i] = uint32_t(m_Entries[i].peRed) << 16 | uint32_t(m_Entries[i].peGreen) << 8 |
                  m_Entries[i].peBlue;
  return DD_OK;
}

HRESULT Clipper::QueryInterface(REFIID riid, LPVOID *ppv) {
  static const GUID *const ids[] = {&IID_IDirectDrawClipper};
  return Answer(this, riid, ids, 1, ppv);
}

// The window is only stored. Surface::Present reads it at each windowed presentation, so a change
// takes effect with the next one.
HRESULT Clipper::SetHWnd(DWORD, HWND window) {
  m_Window = window;
  return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND *window) {
  if (!window) return DDERR_INVALIDPARAMS;
  *window = m_Window;
  return DD_OK;
}

}  // namespace vddraw

// ---- entry points -------------------------------------------------------------------------------

extern "C" HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  for (int i = 0; i < vddraw::kDriverCount; ++i) {
    const vddraw::DriverInfo &d = vddraw::Driver(i);
    // The callback gets pointers to local copies, valid only during the call; the table itself
    // stays out of its reach.
    GUID guid = d.guid ? *d.guid : GUID{};
    char description[64], name[32];
    std::strncpy(description, d.description, sizeof description - 1);
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    description[sizeof description - 1] = 0;
    std::strncpy(name, d.name, sizeof name - 1);
    name[sizeof name - 1] = 0;
    // A callback that returns zero stops the enumeration. The primary driver is announced with a
    // null GUID.
    if (!callback(d.guid ? &guid : nullptr, description, name, context)) break;
  }
  return DD_OK;
}

extern "C" HRESULT DirectDrawCreate(GUID *guid, LPDIRECTDRAW *directDraw, IUnknown *outer) {
  if (!directDraw || outer) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  int driver = -1;
  for (int i = 0; i < vddraw::kDriverCount; ++i) {
    const GUID *g = vddraw::Driver(i).guid;
    // Two nulls match, as do two equal GUIDs; a null on one side only does not. An unknown GUID
    // leaves driver at -1 and is refused.
    if ((!guid && !g) || (guid && g && *guid == *g)) driver = i;
  }
  if (driver < 0) return DDERR_INVALIDDIRECTDRAWGUID;
  *directDraw = new vddraw::DirectDraw(driver);
  return DD_OK;
}

// The tool's DirectX probe finds the entry points through LoadLibraryA("DDRAW.DLL").
namespace {
// The constructor of the single global instance registers both names during static initialization,
// so no other code has to call it.
struct ExportEntryPoints {
  ExportEntryPoints() {
    // Through void (*)(), the generic function pointer type, as GetProcAddress callers cast back.
    PlatformExportProc("DDRAW", "DirectDrawCreate",
                       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DirectDrawCreate)));
    PlatformExportProc("DDRAW", "DirectDrawEnumerateA",
                       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DirectDrawEnumerateA)));
  }
} g_ExportEntryPoints;
}  // namespace
