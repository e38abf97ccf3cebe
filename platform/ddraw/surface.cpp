// DirectDraw surfaces: memory, attachments, locks, colour keys, palettes, flipping, lost
// surfaces and presentation of the primary surface through the host.
#include <algorithm>
#include <cstring>
#include <functional>
#include <windows.h>

#include "ddraw/ddraw_internal.h"
#include "host/host.h"
#include "host/pixels.h"
#include "win32/gdi_internal.h"
#include "win32/window_internal.h"

namespace vddraw {

namespace {

// Holds each surface as a block of bytes that locks, device contexts and Direct3D reach directly.
// Calls that touch or swap this memory first wait for band drawing to finish, and locks, flips and
// loss queries check the focus, which may mark the surface lost until Restore. Changes to the
// primary reach the screen through Present, after the last Unlock, a ReleaseDC or a Flip. A
// surface holds references on its DirectDraw object, palette, clipper, z-buffer and back buffer,
// and gives them up when destroyed.
size_t BytesOf(vraster::PixelFormat f) {
  return f == vraster::PixelFormat::Unknown ? 2 : size_t(vraster::BytesPerPixel(f));
}

// Alpha formats of 32 bits are shown as if opaque. A false result leaves *out unset and makes
// Present skip the frame, as for a z-buffer.
bool HostFormat(vraster::PixelFormat f, vhost::PixelFormat *out) {
  switch (f) {
    case vraster::PixelFormat::Rgb565: *out = vhost::PixelFormat::Rgb565; return true;
    case vraster::PixelFormat::Rgb555: *out = vhost::PixelFormat::Rgb555; return true;
    case vraster::PixelFormat::Rgb888: *out = vhost::PixelFormat::Rgb888; return true;
    case vraster::PixelFormat::Xrgb8888:
    case vraster::PixelFormat::Argb8888: *out = vhost::PixelFormat::Xrgb8888; return true;
    case vraster::PixelFormat::Pal8: *out = vhost::PixelFormat::Indexed8; return true;
    default: return false;
  }
}

}  // namespace

Surface::Surface(DirectDraw *owner, const DDSURFACEDESC &desc, vraster::PixelFormat format, bool video)
    : m_Owner(owner),
      m_Caps(desc.ddsCaps.dwCaps),
      m_Width(int(desc.dwWidth)),
      m_Height(int(desc.dwHeight)),
      m_Format(format),
      m_Video(video) {
  // Rows aligned to 4 bytes, as display memory was.
  m_Pitch = int((size_t(m_Width) * BytesOf(format) + 3) & ~size_t(3));
  // The pitch above rounds up: 101 pixels at 2 bytes are 202, plus 3 is 205, masked to 204.
  // Padding is part of the memory and so of the video memory count.
  m_Memory.assign(size_t(m_Pitch) * size_t(m_Height), 0);
  if (format == vraster::PixelFormat::Unknown) {
    // A cleared z-buffer is at the far plane.
    uint16_t *z = reinterpret_cast<uint16_t *>(m_Memory.data());
    std::fill(z, z + m_Memory.size() / 2, uint16_t(0xFFFF));
  }
  m_PixelFormat = PixelFormatRecord(format);
  if (desc.dwFlags & DDSD_CKSRCBLT) {
    m_HasSrcKey = true;
    m_SrcKey = desc.ddckCKSrcBlt;
  }
  // The destructor takes the same size off again. A flip does not upset this, since both buffers
  // of a chain are equally large.
  if (m_Video) VideoMemoryUsed(owner->DriverIndex()) += DWORD(m_Memory.size());
  // This reference keeps the DirectDraw object alive for as long as any of its surfaces exists.
  owner->AddRef();
  owner->AddSurface(this);
}

// The device context and the texture face go first, while the memory they refer to still exists.
Surface::~Surface() {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (m_DcOut) GdiDeleteSurfaceDC(m_Dc);
  if (m_Texture) vd3d::DestroyTextureFace(m_Texture);
  if (m_Back) {
    // The program may hold its own reference to the back buffer, which then outlives this surface
    // and must not look for a palette through it.
    m_Back->m_Front = nullptr;
    m_Back->Release();
  }
  if (m_ZBuffer) m_ZBuffer->Release();
  if (m_Palette) m_Palette->Release();
  if (m_Clipper) m_Clipper->Release();
  if (m_Owner) {
    if (m_Video) {
      DWORD &used = VideoMemoryUsed(m_Owner->DriverIndex());
      used -= std::min(used, DWORD(m_Memory.size()));
    }
    // Must come before the release, which may delete the owner.
    m_Owner->RemoveSurface(this);
    m_Owner->Release();
  }
}

HRESULT Surface::QueryInterface(REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IDirect3DTexture2 || riid == IID_IDirect3DTexture) {
    // Only surfaces created as textures have a texture face. It is made on the first request and
    // kept until the surface is destroyed.
    if (!(m_Caps & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
    if (!m_Texture) m_Texture = vd3d::CreateTextureFace(this);
    if (!m_Texture) return E_NOINTERFACE;
    AddRef();  // the texture face shares this surface's count
    *ppv = m_Texture;
    return S_OK;
  }
  if (riid == IID_IDirectDrawSurface || riid == IID_IDirectDrawSurface2 ||
      riid == IID_IDirectDrawSurface3 || riid == IID_IDirectDrawSurface4) {
    AddRef();
    *ppv = static_cast<IDirectDrawSurface3 *>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// The back buffer's pointer to the front takes no reference; a reference each way would keep both
// alive forever.
void Surface::AttachBackBuffer(Surface *back) {
  m_Back = back;  // takes the creation reference
  back->m_Front = this;
}

// Accepts a single z-buffer, at least as wide and high as this surface so that every pixel has a
// depth value. The cast requires a surface made by this layer.
HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE3 attached) {
  Surface *s = static_cast<Surface *>(attached);
  if (!s || s == this) return DDERR_INVALIDPARAMS;
  if (!s->IsZBuffer()) return DDERR_CANNOTATTACHSURFACE;
  if (m_ZBuffer) return DDERR_SURFACEALREADYATTACHED;
  if (s->m_Width < m_Width || s->m_Height < m_Height) return DDERR_CANNOTATTACHSURFACE;
  s->AddRef();
  m_ZBuffer = s;
  return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE3 attached) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  Surface *s = static_cast<Surface *>(attached);
  // A null argument detaches whatever z-buffer is attached; any other must be the attached one.
  if (!m_ZBuffer || (s && s != m_ZBuffer)) return DDERR_SURFACENOTATTACHED;
  m_ZBuffer->Release();
  m_ZBuffer = nullptr;
  return DD_OK;
}

// Only the front buffer can flip, since the back buffer has no m_Back. The target may be null or
// that back buffer.
HRESULT Surface::Flip(LPDIRECTDRAWSURFACE3 target, DWORD) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!m_Back || !(m_Caps & DDSCAPS_FLIP)) return DDERR_NOTFLIPPABLE;
  if (target && target != m_Back) return DDERR_INVALIDPARAMS;
  // Comes before the lost test, because it may be what marks the surfaces lost.
  if (m_Owner) m_Owner->CheckFocus();
  if (m_Lost || m_Back->m_Lost) return DDERR_SURFACELOST;
  // A program holding a lock or a device context has a direct pointer into the memory, which after
  // the swap would belong to the other surface.
  if (Locked() || m_Back->Locked()) return DDERR_SURFACEBUSY;
  // Exchanges the blocks without copying pixels. The back buffer now holds the previous picture,
  // and an Image() taken earlier points into the other surface's memory.
  m_Memory.swap(m_Back->m_Memory);
  Present();
  return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE3 *attached) {
  if (!caps || !attached) return DDERR_INVALIDPARAMS;
  *attached = nullptr;
  Surface *candidates[2] = {m_Back, m_ZBuffer};
  for (Surface *s : candidates)
    if (s && (s->m_Caps & caps->dwCaps) == caps->dwCaps) {
      s->AddRef();
      *attached = s;
      return DD_OK;
    }
  return DDERR_NOTFOUND;
}

HRESULT Surface::GetCaps(LPDDSCAPS caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  caps->dwCaps = m_Caps;
  return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER *clipper) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = m_Clipper;
  // Without a clipper the caller gets both a null pointer and an error.
  if (!m_Clipper) return DDERR_NOCLIPPERATTACHED;
  m_Clipper->AddRef();
  return DD_OK;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
  Clipper *c = static_cast<Clipper *>(clipper);
  // Adding before releasing keeps the clipper alive when the same one is set again. SetPalette
  // follows the same order.
  if (c) c->AddRef();
  if (m_Clipper) m_Clipper->Release();
  m_Clipper = c;
  return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (!key) return DDERR_INVALIDPARAMS;
  // Source keys are the only kind kept, so asking for another kind reports that there is none.
  if (!(flags & DDCKEY_SRCBLT) || !m_HasSrcKey) return DDERR_NOCOLORKEY;
  *key = m_SrcKey;
  return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (!(flags & DDCKEY_SRCBLT)) return (flags & (DDCKEY_DESTBLT | DDCKEY_SRCOVERLAY | DDCKEY_DESTOVERLAY))
                                           ? DD_OK  // accepted, not used
                                           : DDERR_INVALIDPARAMS;
  // A null key switches keying off.
  m_HasSrcKey = key != nullptr;
  if (key) m_SrcKey = *key;
  return DD_OK;
}

HRESULT Surface::GetPalette(LPDIRECTDRAWPALETTE *palette) {
  if (!palette) return DDERR_INVALIDPARAMS;
  *palette = m_Palette;
  if (!m_Palette) return DDERR_NOPALETTEATTACHED;
  m_Palette->AddRef();
  return DD_OK;
}

HRESULT Surface::SetPalette(LPDIRECTDRAWPALETTE palette) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  // Removing a palette with null is allowed for every format.
  if (m_Format != vraster::PixelFormat::Pal8 && palette) return DDERR_NOTPALETTIZED;
  Palette *p = static_cast<Palette *>(palette);
  if (p) p->AddRef();
  if (m_Palette) m_Palette->Release();
  m_Palette = p;
  // Passes the palette to the back buffer too, so both draw in the same colours. The recursion
  // ends there, as a back buffer has none of its own.
  if (m_Back) m_Back->SetPalette(palette);
  return DD_OK;
}

// A back buffer without its own palette borrows the front's. Null means that neither has one.
const uint32_t *Surface::PaletteColors() const {
  if (m_Palette) return m_Palette->Colors();
  if (m_Front && m_Front->m_Palette) return m_Front->m_Palette->Colors();
  return nullptr;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
  if (!format) return DDERR_INVALIDPARAMS;
  *format = m_PixelFormat;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  DWORD size = desc->dwSize;
  std::memset(desc, 0, sizeof *desc);
  // As in GetDisplayMode, a dwSize of 0 is replaced by the full size.
  desc->dwSize = size ? size : sizeof *desc;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = DWORD(m_Width);
  desc->dwHeight = DWORD(m_Height);
  desc->lPitch = m_Pitch;
  desc->ddsCaps.dwCaps = m_Caps;
  desc->ddpfPixelFormat = m_PixelFormat;
  if (IsZBuffer()) {
    desc->dwFlags |= DDSD_ZBUFFERBITDEPTH;
    desc->dwZBufferBitDepth = 16;
  }
  if (m_Back) {
    desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwBackBufferCount = 1;
  }
  if (m_HasSrcKey) {
    desc->dwFlags |= DDSD_CKSRCBLT;
    desc->ddckCKSrcBlt = m_SrcKey;
  }
  return DD_OK;
}

HRESULT Surface::IsLost() {
  if (m_Owner) m_Owner->CheckFocus();
  return m_Lost ? DDERR_SURFACELOST : DD_OK;
}

// Makes the memory usable again but does not bring the picture back: colours become 0 and depths
// 0xFFFF, the far plane. The program has to redraw. Restoring the front restores its back buffer
// as well.
HRESULT Surface::Restore() {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!m_Lost) return DD_OK;
  m_Lost = false;
  std::fill(m_Memory.begin(), m_Memory.end(), uint8_t(IsZBuffer() ? 0xFF : 0));
  if (m_Back) m_Back->Restore();
  return DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!desc) return DDERR_INVALIDPARAMS;
  if (m_Owner) m_Owner->CheckFocus();
  if (m_Lost) return DDERR_SURFACELOST;
  if (m_DcOut) return DDERR_SURFACEBUSY;
  int x = 0, y = 0;
  if (rect) {
    // The rectangle must lie wholly inside the surface and not be empty; it is refused rather than
    // clipped.
    if (rect->left < 0 || rect->top < 0 || rect->right > m_Width || rect->bottom > m_Height ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return DDERR_INVALIDRECT;
    x = rect->left, y = rect->top;
  }
  GetSurfaceDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  // With a pitch of 1280 and 2 bytes per pixel, a rectangle starting at (10, 2) gives offset 2 x
  // 1280 + 10 x 2 = 2580. The description still gives the whole surface's size.
  desc->lpSurface = m_Memory.data() + size_t(y) * size_t(m_Pitch) + size_t(x) * BytesOf(m_Format);
  // Locks are counted, so several may be open at once and each needs its own Unlock.
  ++m_Locks;
  return DD_OK;
}

HRESULT Surface::Unlock(LPVOID) {
  if (m_Locks == 0) return DDERR_NOTLOCKED;
  --m_Locks;
  // Shown only after the last lock is gone, so overlapping locks cause one presentation.
  if (m_Locks == 0 && (m_Caps & DDSCAPS_PRIMARYSURFACE)) Present();
  return DD_OK;
}

// Lends out the memory and palette without copying. The result is good only until the surface is
// flipped or destroyed.
vraster::Surface Surface::Image() {
  vraster::Surface s;
  s.pixels = m_Memory.data();
  s.pitch = m_Pitch;
  s.width = m_Width;
  s.height = m_Height;
  s.format = m_Format;
  s.palette = PaletteColors();
  return s;
}

// Returns silently whenever there is nothing to show, so callers need not test for a primary
// first.
void Surface::Present() {
  if (!m_Owner || !(m_Caps & DDSCAPS_PRIMARYSURFACE) || m_Lost) return;
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  vhost::PixelFormat format;
  if (!HostFormat(m_Format, &format)) return;
  HWND window = m_Owner->Window();
  RECT area = {0, 0, m_Width, m_Height};
  // In a window the primary stands for the whole desktop, and the window's screen rectangle picks
  // the part to show. The clipper's window goes before the cooperative one. On 640 x 480, a window
  // from (500, 100) to (700, 300) is cut to 140 x 200.
  if (!m_Owner->Exclusive()) {
    if (m_Clipper && m_Clipper->Window()) window = m_Clipper->Window();
    if (!window || !GetWindowRect(window, &area)) return;
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, m_Width);
    area.bottom = std::min<LONG>(area.bottom, m_Height);
    if (area.right <= area.left || area.bottom <= area.top) return;
  }
  int host = window ? WindowHostId(window) : 0;
  if (!host) return;
  vhost::Frame frame;
  // The frame points at its first visible pixel and keeps the full pitch, so the host steps over
  // the rest of each row. No pixels are copied here.
  frame.pixels = m_Memory.data() + size_t(area.top) * size_t(m_Pitch) +
                 size_t(area.left) * BytesOf(m_Format);
  frame.format = format;
  frame.pitch = m_Pitch;
  frame.width = area.right - area.left;
  frame.height = area.bottom - area.top;
  frame.palette = format == vhost::PixelFormat::Indexed8 ? PaletteColors() : nullptr;
  // The 3D card's threads, idle now, convert a frame of its surface for the host.
  vraster::BandRasterizer *threads = OnCard() ? vraster::BandRasterizer::Any() : nullptr;
  const vhost::FrameBands bands = [threads](int count, const std::function<void(int)> &run) {
    threads->ForEach(count, [&run](int band, int) { run(band); });
  };
  // The function object is declared before this one and so outlives it. Without threads a null is
  // passed, and the lambda, which would use the null pointer, is not installed.
  vhost::ScopedFrameBands scoped(threads ? &bands : nullptr);
  vhost::Current().Present(host, frame);
}

HRESULT Surface::GetDC(HDC *dc) {
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  if (!dc) return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  if (m_Lost) return DDERR_SURFACELOST;
  // A device context excludes locks and a second context, just as Lock and Flip refuse while one
  // is out.
  if (m_DcOut || m_Locks) return DDERR_SURFACEBUSY;
  int bits = 0;
  DWORD r = 0, g = 0, b = 0;
  switch (m_Format) {
    case vraster::PixelFormat::Pal8: bits = 8; break;
    // The masks give red the top five bits, green the middle six and blue the low five. Depths of
    // 8, 24 and 32 bits pass zero masks.
    case vraster::PixelFormat::Rgb565: bits = 16, r = 0xF800, g = 0x07E0, b = 0x001F; break;
    case vraster::PixelFormat::Rgb555: bits = 16, r = 0x7C00, g = 0x03E0, b = 0x001F; break;
    case vraster::PixelFormat::Rgb888: bits = 24; break;
    case vraster::PixelFormat::Xrgb8888: bits = 32; break;
    default: return DDERR_CANTCREATEDC;  // alpha formats and z-buffers
  }
  const PALETTEENTRY *palette = m_Palette ? m_Palette->Entries() : nullptr;
  HDC h = GdiCreateSurfaceDC(m_Memory.data(), m_Width, m_Height, m_Pitch, bits, r, g, b, palette);
  if (!h) return DDERR_CANTCREATEDC;
  m_Dc = h;
  // Set only once creation has succeeded, so a failed call leaves the surface free for locking.
  m_DcOut = true;
  *dc = h;
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  // Only the context handed out by GetDC is accepted, and only once.
  if (!m_DcOut || dc != m_Dc) return DDERR_NODC;
  GdiDeleteSurfaceDC(m_Dc);
  m_Dc = nullptr;
  m_DcOut = false;
  // Drawing through the context went into the surface's memory, so a primary is shown now.
  Present();
  return DD_OK;
}

}  // namespace vddraw
