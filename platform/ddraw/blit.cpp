// Blt and BltFast: stretching (nearest sample), clipping to the destination and to the
// clipper's window, source colour key, conversion between every pair of formats, colour and
// depth fills, and blits into and out of z-buffers (whose 16-bit values move unchanged to and
// from 16-bit surfaces; other depths go through 5-6-5).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <windows.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ddraw/ddraw_internal.h"

namespace vddraw {

namespace {

using vraster::PixelFormat;

// How a surface's pixels are read and written by blits (z-buffers as 16-bit values).
PixelFormat BlitFormat(const Surface &s) {
  return s.IsZBuffer() ? PixelFormat::Rgb565 : s.Format();
}

struct RowJob {
  const uint8_t *src;  // first pixel of the source row
  uint8_t *dst;        // first pixel of the destination span
  const int *sx;       // source column of each destination pixel
  int n;
  bool unscaled;       // sx[i] == sx[0] + i: the span reads one run of source pixels
  uint32_t key;
  const uint32_t *srcPalette, *dstPalette;
  // Stretched copies between equal formats first gather the source row's samples here (n
  // pixels), kept for the next destination row while it reads the same source row.
  uint8_t *gathered;
  const uint8_t *gatheredFrom;  // source row of `gathered`, or null
};
typedef void (*RowFunc)(RowJob &job);

// A keyed copy of a run of pixels between equal formats: each pixel is the source's unless it is
// the key. A 16-bit run takes eight pixels at a time: eight keyed pixels leave the destination
// untouched, eight others are stored as they are, and only a mix reads the destination.
template <PixelFormat F>
void CopyRunKeyed(const uint8_t *src, uint8_t *dst, int n, uint32_t key) {
  constexpr int Bytes = vraster::BytesPerPixel(F);
  int i = 0;
#if defined(__SSE2__)
  if constexpr (Bytes == 2) {
    if (key > 0xFFFF) {  // no 16-bit pixel equals it
      std::memcpy(dst, src, size_t(n) * 2);
      return;
    }
    const __m128i k = _mm_set1_epi16(short(key));
    for (; i + 8 <= n; i += 8) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i));
      const __m128i keyed = _mm_cmpeq_epi16(s, k);
      const int mask = _mm_movemask_epi8(keyed);
      if (mask == 0xFFFF) continue;
      __m128i *to = reinterpret_cast<__m128i *>(dst + 2 * i);
      if (mask == 0) {
        _mm_storeu_si128(to, s);
        continue;
      }
      const __m128i d = _mm_loadu_si128(to);
      _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, s)));
    }
  }
#endif
  for (; i < n; ++i)
    if (vraster::LoadRaw<F>(src + i * Bytes) != key) std::memcpy(dst + i * Bytes, src + i * Bytes, Bytes);
}

template <PixelFormat Fs, PixelFormat Fd, bool Key, bool Raw>
void CopyRow(RowJob &j) {
  constexpr int sb = vraster::BytesPerPixel(Fs), db = vraster::BytesPerPixel(Fd);
  if constexpr (Raw) {
    const uint8_t *run = j.src + j.sx[0] * sb;
    if (!j.unscaled) {
      if (j.gatheredFrom != j.src) {
        const uint8_t *src = j.src;
        const int *sx = j.sx;
        uint8_t *out = j.gathered;
        for (int i = 0, n = j.n; i < n; ++i) std::memcpy(out + i * sb, src + sx[i] * sb, sb);
        j.gatheredFrom = j.src;
      }
      run = j.gathered;
    }
    if (Key) CopyRunKeyed<Fs>(run, j.dst, j.n, j.key);
    else std::memcpy(j.dst, run, size_t(j.n) * sb);
    return;
  }
  for (int i = 0; i < j.n; ++i) {
    uint32_t raw = vraster::LoadRaw<Fs>(j.src + j.sx[i] * sb);
    if (Key && raw == j.key) continue;
    uint32_t out = Raw ? raw : vraster::ArgbToRaw<Fd>(vraster::RawToArgb<Fs>(raw, j.srcPalette), j.dstPalette);
    vraster::StoreRaw<Fd>(j.dst + i * db, out);
  }
}

template <bool Key, bool Raw>
RowFunc RowFor(PixelFormat s, PixelFormat d) {
  return vraster::DispatchFormat(s, [d](auto st) {
    return vraster::DispatchFormat(d, [](auto dt) -> RowFunc {
      constexpr PixelFormat Fs = decltype(st)::value, Fd = decltype(dt)::value;
      if constexpr (Raw && vraster::BytesPerPixel(Fs) != vraster::BytesPerPixel(Fd)) return nullptr;
      else return &CopyRow<Fs, Fd, Key, Raw>;
    });
  });
}

bool Intersect(RECT *a, const RECT &b) {
  a->left = std::max(a->left, b.left);
  a->top = std::max(a->top, b.top);
  a->right = std::min(a->right, b.right);
  a->bottom = std::min(a->bottom, b.bottom);
  return a->left < a->right && a->top < a->bottom;
}

bool ValidRect(const RECT &r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace

// The rows of one copy, drawn band by band on any thread, each band with a job of its own.
struct CopyRows {
  RowFunc row;
  RowJob job;
  std::vector<int> sx;
  size_t gathered;  // bytes of a job's gathered samples
  const uint8_t *src;
  int srcPitch, srcTop, sh;
  uint8_t *dst;  // the area's left column
  int dstPitch, dstTop, dh;
  int SourceRow(int y) const { return srcTop + int((int64_t(y - dstTop) * 2 + 1) * sh / (int64_t(dh) * 2)); }
  void Rows(int y0, int y1) const {
    RowJob j = job;
    j.sx = sx.data();
    std::vector<uint8_t> own(gathered);
    j.gathered = own.data();
    j.gatheredFrom = nullptr;
    for (int y = y0; y < y1; ++y) {
      j.src = src + size_t(SourceRow(y)) * size_t(srcPitch);
      j.dst = dst + size_t(y) * size_t(dstPitch);
      row(j);
    }
  }
};

// Copies src's srcRect onto dstRect of dst (stretching), drawing only inside clip. The 3D
// card's copies between two surfaces of the same format join the HAL device's recording where
// nothing it holds reads the destination or writes the source: they are drawn with its
// primitives, band by band on its threads, before anything reads or shows the surfaces. Other
// copies onto the card of a few thousand pixels or more are shared by its threads in bands of
// rows (copies of that size wait on memory more than they compute: a narrow one touches a few
// lines of each row, and the threads wait in parallel). Everything else is drawn here, after
// what the devices have recorded.
static void CopyRect(Surface &dst, const RECT &dstRect, Surface &src, const RECT &srcRect,
                     const RECT &clip, bool keyed, uint32_t key) {
  RECT area = dstRect;
  if (!Intersect(&area, clip)) return;
  PixelFormat fs = BlitFormat(src), fd = BlitFormat(dst);
  bool zInvolved = src.IsZBuffer() || dst.IsZBuffer();
  bool raw = fs == fd || (zInvolved && vraster::BytesPerPixel(fs) == 2 && vraster::BytesPerPixel(fd) == 2);
  if (raw) fs = fd;
  RowFunc row = keyed ? (raw ? RowFor<true, true>(fs, fd) : RowFor<true, false>(fs, fd))
                      : (raw ? RowFor<false, true>(fs, fd) : RowFor<false, false>(fs, fd));
  if (!row) return;
  const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  const int n = area.right - area.left;
  const int db = vraster::BytesPerPixel(fd);
  auto copy = std::make_shared<CopyRows>();
  CopyRows &c = *copy;
  // Destination pixel centres map to source pixels (nearest sample), computed from the whole
  // rectangles so clipping does not move the picture.
  c.sx.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int dx = area.left + i - dstRect.left;
    c.sx[size_t(i)] = srcRect.left + int((int64_t(dx) * 2 + 1) * sw / (int64_t(dw) * 2));
  }
  c.row = row;
  c.job.n = n;
  c.job.unscaled = sw == dw;
  c.job.key = key;
  c.job.srcPalette = src.PaletteColors();
  c.job.dstPalette = dst.PaletteColors();
  c.gathered = raw && !c.job.unscaled ? size_t(n) * size_t(db) : 0;
  c.src = src.Pixels(), c.srcPitch = src.Pitch(), c.srcTop = srcRect.top, c.sh = sh;
  c.dst = dst.Pixels() + size_t(area.left) * size_t(db), c.dstPitch = dst.Pitch(), c.dstTop = dstRect.top, c.dh = dh;
  vraster::BandRasterizer *threads = &src != &dst && dst.OnCard() ? vraster::BandRasterizer::Any() : nullptr;
  if (threads && fs == fd && !zInvolved) {
    // The copy's source rows, and the destination's.
    const size_t lastSource = size_t(c.SourceRow(area.bottom - 1)), firstSource = size_t(c.SourceRow(area.top));
    const vraster::BandRasterizer::Span reads = {src.Pixels() + firstSource * size_t(src.Pitch()),
                                                 src.Pixels() + (lastSource + 1) * size_t(src.Pitch())};
    const vraster::BandRasterizer::Span writes = {dst.Pixels() + size_t(area.top) * size_t(dst.Pitch()),
                                                  dst.Pixels() + size_t(area.bottom) * size_t(dst.Pitch())};
    if (threads->RowWork(area.top, area.bottom, writes, reads, [copy](int y0, int y1) { copy->Rows(y0, y1); })) return;
  }
  vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
  const int rows = area.bottom - area.top;
  constexpr int kBandRows = 16;
  if (threads && int64_t(n) * rows >= 4096) {
    threads->ForEach((rows + kBandRows - 1) / kBandRows, [&](int band, int) {
      c.Rows(area.top + band * kBandRows, std::min(area.bottom, area.top + (band + 1) * kBandRows));
    });
    return;
  }
  if (&src != &dst) {
    c.Rows(area.top, area.bottom);
    return;
  }
  // Rows in an order that is safe when source and destination are the same surface, each read
  // from a copy of its source row.
  RowJob job = c.job;
  job.sx = c.sx.data();
  std::vector<uint8_t> gathered(c.gathered);
  job.gathered = gathered.data();
  bool upward = area.top > srcRect.top;
  std::vector<uint8_t> line(size_t(src.Pitch()));
  for (int k = 0; k < rows; ++k) {
    int y = upward ? area.bottom - 1 - k : area.top + k;
    const uint8_t *from = src.Pixels() + size_t(c.SourceRow(y)) * size_t(src.Pitch());
    std::copy(from, from + src.Pitch(), line.begin());
    job.src = line.data();
    job.dst = c.dst + size_t(y) * size_t(dst.Pitch());
    job.gatheredFrom = nullptr;  // the same buffer holds another row each time
    row(job);
  }
}

// The source of a copy: usable, and the rectangle (NULL: all of it) inside it.
static HRESULT SourceRect(const Surface &dst, Surface *src, const RECT *rect, RECT *out) {
  if (!src) return DDERR_INVALIDPARAMS;
  if (src->Lost()) return DDERR_SURFACELOST;
  if (src != &dst && src->Locked()) return DDERR_SURFACEBUSY;
  *out = rect ? *rect : RECT{0, 0, src->Width(), src->Height()};
  if (!ValidRect(*out, src->Width(), src->Height())) return DDERR_INVALIDRECT;
  return DD_OK;
}

static RECT ClipFor(Surface &dst, IDirectDrawClipper *clipper) {
  RECT clip = {0, 0, dst.Width(), dst.Height()};
  HWND window = nullptr;
  if (clipper) clipper->GetHWnd(&window);
  if (window) {
    RECT w{};
    if (dst.Caps() & DDSCAPS_PRIMARYSURFACE) GetWindowRect(window, &w);
    else GetClientRect(window, &w);
    Intersect(&clip, w);
  }
  return clip;
}

bool Surface::FillArea(const RECT &d, RECT *area) {
  if (m_Lost || Locked() || d.left >= d.right || d.top >= d.bottom) return false;
  *area = d;
  return Intersect(area, ClipFor(*this, m_Clipper));
}

// Copies finish the drawing under way themselves, or join it (CopyRect).
HRESULT Surface::Blt(LPRECT dstRect, LPDIRECTDRAWSURFACE3 source, LPRECT srcRect, DWORD flags,
                     LPDDBLTFX fx) {
  if (m_Owner) m_Owner->CheckFocus();
  if (m_Lost) return DDERR_SURFACELOST;
  if (Locked()) return DDERR_SURFACEBUSY;
  RECT whole = {0, 0, m_Width, m_Height};
  RECT d = dstRect ? *dstRect : whole;
  if (d.left >= d.right || d.top >= d.bottom) return DDERR_INVALIDRECT;
  RECT clip = ClipFor(*this, m_Clipper);

  if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
    if (!fx) return DDERR_INVALIDPARAMS;
    if ((flags & DDBLT_DEPTHFILL) && !IsZBuffer()) return DDERR_INVALIDPARAMS;
    uint32_t value = (flags & DDBLT_DEPTHFILL) ? (fx->dwFillDepth & 0xFFFF) : fx->dwFillColor;
    vraster::BandRasterizer::FinishAll();  // drawing still under way ends first
    RECT area = d;
    if (Intersect(&area, clip)) {
      PixelFormat f = BlitFormat(*this);
      vraster::DispatchFormat(f, [&](auto tag) {
        constexpr PixelFormat F = decltype(tag)::value;
        constexpr int bpp = vraster::BytesPerPixel(F);
        // The first row pixel by pixel, the others copies of it.
        const size_t rowBytes = size_t(area.right - area.left) * bpp;
        uint8_t *first = Pixels() + size_t(area.top) * size_t(m_Pitch) + size_t(area.left) * bpp;
        for (size_t x = 0; x < rowBytes; x += bpp) vraster::StoreRaw<F>(first + x, value);
        for (LONG y = area.top + 1; y < area.bottom; ++y)
          std::memcpy(first + size_t(y - area.top) * size_t(m_Pitch), first, rowBytes);
      });
    }
    Present();
    return DD_OK;
  }

  Surface *src = static_cast<Surface *>(source);
  RECT s;
  if (HRESULT hr = SourceRect(*this, src, srcRect, &s)) return hr;
  bool keyed = false;
  uint32_t key = 0;
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx) return DDERR_INVALIDPARAMS;
    keyed = true, key = fx->ddckSrcColorkey.dwColorSpaceLowValue;
  } else if (flags & DDBLT_KEYSRC) {
    if (!src->m_HasSrcKey) return DDERR_NOCOLORKEY;
    keyed = true, key = src->m_SrcKey.dwColorSpaceLowValue;
  }
  CopyRect(*this, d, *src, s, clip, keyed, key);
  Present();
  return DD_OK;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE3 source, LPRECT srcRect, DWORD trans) {
  if (m_Owner) m_Owner->CheckFocus();
  if (m_Lost) return DDERR_SURFACELOST;
  if (Locked()) return DDERR_SURFACEBUSY;
  Surface *src = static_cast<Surface *>(source);
  RECT s;
  if (HRESULT hr = SourceRect(*this, src, srcRect, &s)) return hr;
  if (x > DWORD(m_Width) || y > DWORD(m_Height)) return DDERR_INVALIDRECT;
  bool keyed = (trans & DDBLTFAST_SRCCOLORKEY) != 0;
  if (keyed && !src->m_HasSrcKey) return DDERR_NOCOLORKEY;
  RECT d = {LONG(x), LONG(y), LONG(x) + (s.right - s.left), LONG(y) + (s.bottom - s.top)};
  RECT clip = {0, 0, m_Width, m_Height};
  CopyRect(*this, d, *src, s, clip, keyed, src->m_SrcKey.dwColorSpaceLowValue);
  Present();
  return DD_OK;
}

}  // namespace vddraw
