// The GDI subset: device contexts, DIB sections, BitBlt with pixel-format conversion, the fixed
// system palette, text in the built-in font, brushes and rectangles.
#include <windows.h>

#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/pixels.h"
#include "win32/gdi_font.h"
#include "win32/gdi_internal.h"

namespace {

// Draws into pixel memory of several formats through device contexts, using bitmaps, brushes and a
// built-in font. Handles are pointers to objects that begin with a magic number and a kind, and As
// checks both before casting. Drawing calls first turn a context into a View with the top row
// first, so filling, text and copying need not know how rows are stored or who owns them. A
// display context has no View: text and rectangles on it succeed without drawing, while BitBlt
// fails. A selected bitmap points back at its context, which blocks its deletion.
const uint32_t kGdiMagic = 0x47444931;

enum class Kind { Dc, Bitmap, Brush };

// The common base of what a handle points at. kind tells which derived type the pointer may be
// cast to, and stock marks the static objects that DeleteObject must refuse.
struct Object {
  uint32_t magic = kGdiMagic;
  Kind kind;
  bool stock = false;
  explicit Object(Kind k) : kind(k) {}
};

struct Dc;

// Owns its pixels. memory gets its size once, in NewBitmap, and must not be resized later, because
// CreateDIBSection hands the caller a pointer into it. The palette holds 0x00RRGGBB words, and
// selectedInto is null while no context holds the bitmap.
struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0, height = 0, bpp = 0;
  vhost::PixelFormat format = vhost::PixelFormat::Xrgb8888;
  bool dibSection = false;
  bool topDown = false;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  int stride = 0;  // bytes per row, a multiple of 4
  std::vector<uint8_t> memory;
  uint32_t palette[256];
  int colours = 0;  // entries of the colour table (8 bits)
  Dc *selectedInto = nullptr;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  COLORREF colour = 0;
  bool hollow = false;
};

enum class DcKind { Display, Memory, Surface };

// dcKind decides which fields count: a memory context draws on its selected bitmap, a surface
// context on memory it does not own, and a display context on nothing. The selected brush is only
// stored and returned; FillRect and FrameRect use the brush passed to them.
struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  DcKind dcKind = DcKind::Display;
  Bitmap *bitmap = nullptr;       // memory DC: the selected bitmap
  Bitmap *firstBitmap = nullptr;  // memory DC: its own 1 x 1 bitmap
  Brush *brush = nullptr;
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backColour = RGB(255, 255, 255);
  int backMode = OPAQUE;
  // Surface DC: the caller's memory.
  uint8_t *surfaceBits = nullptr;
  int surfaceWidth = 0, surfaceHeight = 0, surfacePitch = 0, surfaceBpp = 0;
  vhost::PixelFormat surfaceFormat = vhost::PixelFormat::Xrgb8888;
  // Borrowed, not copied: the table must outlive the context, and changes the caller makes to it
  // take effect at the next drawing call.
  const PALETTEENTRY *surfacePalette = nullptr;
  uint32_t paletteWords[256];  // the surface palette as 0x00RRGGBB, refreshed at each use
};

// Pixels a DC draws on, with the top row first.
struct View {
  uint8_t *top = nullptr;
  // Bytes from one row to the row below it, negative for a bottom-up bitmap.
  long pitch = 0;
  int width = 0, height = 0;
  vhost::PixelFormat format = vhost::PixelFormat::Xrgb8888;
  const uint32_t *palette = nullptr;
};

// Gives null for a null handle, a wrong magic or another kind, so a caller can try one type after
// another, as SelectObject does.
template <typename T>
T *As(HGDIOBJ handle, Kind kind) {
  Object *o = static_cast<Object *>(handle);
  if (!o || o->magic != kGdiMagic || o->kind != kind) return nullptr;
  return static_cast<T *>(o);
}

Dc *AsDc(HDC dc) { return As<Dc>(dc, Kind::Dc); }

// Fills the table on the first call: 10 low colours, a cube of 216, 20 greys and 10 high colours
// make 256. The cube starts at index 10, the greys at 226 and the high colours at 246.
const uint32_t *SystemPalette() {
  static uint32_t palette[256];
  static bool ready = false;
  if (!ready) {
    static const uint32_t kLow[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                      0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
    static const uint32_t kHigh[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                       0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 10; ++i) {
      palette[i] = kLow[i];
      palette[246 + i] = kHigh[i];
    }
    int index = 10;
    // A cube colour sits at 10 + 36r + 6g + b, so r = 1 with g = b = 0 is index 46 and holds
    // 0x330000.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          palette[index++] = (uint32_t)(r * 51) << 16 | (uint32_t)(g * 51) << 8 | (uint32_t)(b * 51);
    // Integer division gives 12 for the first grey (0x0C0C0C) and 242 for the last (0xF2F2F2), so
    // black and white are not repeated here.
    for (int i = 0; i < 20; ++i) palette[index++] = (uint32_t)((i + 1) * 255 / 21) * 0x010101u;
    ready = true;
  }
  return palette;
}

// Maps a depth, compression and mask set to a pixel format, or returns false if the combination is
// not supported. The output may be written even then, so callers must test the result before using
// it.
bool FormatOf(int bpp, DWORD compression, const DWORD *masks, vhost::PixelFormat *format) {
  switch (bpp) {
    case 8: *format = vhost::PixelFormat::Indexed8; return compression == BI_RGB;
    case 24: *format = vhost::PixelFormat::Rgb888; return compression == BI_RGB;
    case 16:
      // Plain BI_RGB at 16 bits means 5-5-5 whatever the masks hold; 5-6-5 has to be asked for
      // with BI_BITFIELDS and its exact masks.
      if (compression == BI_RGB || (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F)) {
        *format = vhost::PixelFormat::Rgb555;
        return compression == BI_RGB || compression == BI_BITFIELDS;
      }
      *format = vhost::PixelFormat::Rgb565;
      return compression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x07E0 &&
             masks[2] == 0x1F;
    case 32:
      *format = vhost::PixelFormat::Xrgb8888;
      return compression == BI_RGB ||
             (compression == BI_BITFIELDS && masks[0] == 0xFF0000 && masks[1] == 0xFF00 &&
              masks[2] == 0xFF);
    default: return false;
  }
}

// Returns null unless both sides are 1 to 32768. The pixels start at zero and the palette as the
// system one, which CreateDIBSection replaces for 8 bits.
Bitmap *NewBitmap(int width, int height, int bpp, vhost::PixelFormat format, bool topDown) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
  Bitmap *b = new Bitmap();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->format = format;
  b->topDown = topDown;
  // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3
  // words, so 12 bytes.
  b->stride = ((width * bpp + 31) / 32) * 4;
  b->memory.assign((size_t)b->stride * height, 0);
  memcpy(b->palette, SystemPalette(), sizeof(b->palette));
  b->colours = bpp == 8 ? 256 : 0;
  return b;
}

void ViewOfBitmap(Bitmap *b, View *v) {
  v->width = b->width;
  v->height = b->height;
  v->format = b->format;
  v->palette = b->palette;
  if (b->topDown) {
    v->top = b->memory.data();
    v->pitch = b->stride;
  } else {
    // The lowest row is stored first, so the top row is the last one: with height 3 and stride 12
    // it starts at byte 24, and a pitch of -12 leads down the picture.
    v->top = b->memory.data() + (size_t)b->stride * (b->height - 1);
    v->pitch = -(long)b->stride;
  }
}

// Returns false and leaves the view untouched for a display context. The view borrows its
// pointers, so it must not be kept after the context or its bitmap goes away.
bool ViewOf(Dc *dc, View *v) {
  if (!dc) return false;
  if (dc->dcKind == DcKind::Memory && dc->bitmap) {
    ViewOfBitmap(dc->bitmap, v);
    return true;
  }
  if (dc->dcKind == DcKind::Surface) {
    v->top = dc->surfaceBits;
    v->pitch = dc->surfacePitch;
    v->width = dc->surfaceWidth;
    v->height = dc->surfaceHeight;
    v->format = dc->surfaceFormat;
    if (dc->surfacePalette) {
      for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY &p = dc->surfacePalette[i];
        dc->paletteWords[i] = (uint32_t)p.peRed << 16 | (uint32_t)p.peGreen << 8 | p.peBlue;
      }
      v->palette = dc->paletteWords;
    } else {
      v->palette = SystemPalette();
    }
    return true;
  }
  return false;
}

// A COLORREF keeps red in its low byte, so red and blue trade places: RGB(255, 0, 0) is 0x0000FF
// and becomes 0xFF0000.
uint32_t ToXrgb(COLORREF c) {
  return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}

// The colour as the view's pixel bytes.
void PixelOf(const View &v, COLORREF colour, uint8_t out[4]) {
  uint32_t word = ToXrgb(colour);
  // Converts a row of one pixel, so solid colours go through the same conversion as BitBlt.
  vhost::RowFromXrgb(v.format)(&word, 1, v.palette, out);
}

// Fills the rectangle (clipped to the view) with one pixel value.
void Fill(const View &v, int left, int top, int right, int bottom, const uint8_t *pixel) {
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > v.width) right = v.width;
  if (bottom > v.height) bottom = v.height;
  // Also catches empty and inverted rectangles, so callers need not test for them.
  if (left >= right || top >= bottom) return;
  int bytes = vhost::BytesPerPixel(v.format);
  for (int y = top; y < bottom; ++y) {
    uint8_t *p = v.top + (long)y * v.pitch + (long)left * bytes;
    for (int x = left; x < right; ++x, p += bytes) memcpy(p, pixel, (size_t)bytes);
  }
}

// Indexed by the Win32 stock number, 0 to 5; other stock objects give null. The brushes are
// static, and their stock flag keeps DeleteObject from calling delete on them.
Brush *StockBrush(int index) {
  static Brush brushes[6];
  static bool ready = false;
  if (!ready) {
    static const COLORREF kColours[6] = {RGB(255, 255, 255), RGB(192, 192, 192),
                                         RGB(128, 128, 128), RGB(64, 64, 64),
                                         RGB(0, 0, 0),       RGB(0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
      brushes[i].stock = true;
      brushes[i].colour = kColours[i];
    }
    brushes[NULL_BRUSH].hollow = true;
    ready = true;
  }
  return index >= 0 && index < 6 ? &brushes[index] : nullptr;
}

Dc *NewDc(DcKind kind) {
  Dc *dc = new Dc();
  dc->dcKind = kind;
  dc->brush = StockBrush(WHITE_BRUSH);
  return dc;
}

void DesktopCaps(int *width, int *height, int *bits) {
  vhost::Current().DesktopSize(width, height, bits);
}

}  // namespace

// ---- surface DCs (internal) ----------------------------------------------------------------

HDC GdiCreateSurfaceDC(void *bits, int width, int height, int pitch, int bitsPerPixel,
                       DWORD redMask, DWORD greenMask, DWORD blueMask,
                       const PALETTEENTRY *palette) {
  if (!bits || width <= 0 || height <= 0) return nullptr;
  vhost::PixelFormat format;
  DWORD masks[3] = {redMask, greenMask, blueMask};
  bool ok;
  // Any mask at 16 bits makes FormatOf insist on exact 5-5-5 or 5-6-5 masks, while all zero means
  // 5-5-5. At other depths the masks are ignored.
  if (bitsPerPixel == 16 && (redMask | greenMask | blueMask))
    ok = FormatOf(16, BI_BITFIELDS, masks, &format);
  else
    ok = FormatOf(bitsPerPixel, BI_RGB, masks, &format);
  if (!ok) return nullptr;
  Dc *dc = NewDc(DcKind::Surface);
  // The pixels stay the caller's: they must remain valid until the context is deleted, and bits
  // must point at the top row.
  dc->surfaceBits = static_cast<uint8_t *>(bits);
  dc->surfaceWidth = width;
  dc->surfaceHeight = height;
  dc->surfacePitch = pitch;
  dc->surfaceBpp = bitsPerPixel;
  dc->surfaceFormat = format;
  dc->surfacePalette = palette;
  return (HDC)dc;
}

void GdiDeleteSurfaceDC(HDC handle) {
  Dc *dc = AsDc(handle);
  if (!dc || dc->dcKind != DcKind::Surface) return;
  dc->magic = 0;
  delete dc;
}

bool GdiIsSurfaceDC(HDC handle) {
  Dc *dc = AsDc(handle);
  return dc && dc->dcKind == DcKind::Surface;
}

// ---- DCs -----------------------------------------------------------------------------------

HDC GetDC(HWND) { return (HDC)NewDc(DcKind::Display); }

// Accepts display contexts only and returns 0 for the other kinds, which are freed by DeleteDC.
int ReleaseDC(HWND, HDC handle) {
  Dc *dc = AsDc(handle);
  if (!dc || dc->dcKind != DcKind::Display) return 0;
  dc->magic = 0;
  delete dc;
  return 1;
}

// The context starts with its own 1 x 1 bitmap selected, so it has pixels to draw on and the first
// SelectObject has an old bitmap to return.
HDC CreateCompatibleDC(HDC) {
  Dc *dc = NewDc(DcKind::Memory);
  dc->firstBitmap = NewBitmap(1, 1, 32, vhost::PixelFormat::Xrgb8888, false);
  dc->firstBitmap->selectedInto = dc;
  dc->bitmap = dc->firstBitmap;
  return (HDC)dc;
}

BOOL DeleteDC(HDC handle) {
  Dc *dc = AsDc(handle);
  if (!dc) return FALSE;
  if (dc->dcKind == DcKind::Surface) {
    GdiDeleteSurfaceDC(handle);
    return TRUE;
  }
  // A caller's bitmap is only let go here and stays alive for later use. This must come before the
  // delete below, because the selected bitmap may be the context's own one.
  if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
  if (dc->firstBitmap) {
    dc->firstBitmap->magic = 0;
    delete dc->firstBitmap;
  }
  dc->magic = 0;
  delete dc;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                         DWORD offset) {
  // Cleared first, so each failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset) return nullptr;
  const BITMAPINFOHEADER &h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes > 1) return nullptr;
  DWORD masks[3] = {0, 0, 0};
  // With BI_BITFIELDS the three masks stand where the colour table would otherwise begin.
  if (h.biCompression == BI_BITFIELDS) memcpy(masks, info->bmiColors, sizeof(masks));
  vhost::PixelFormat format;
  if (!FormatOf(h.biBitCount, h.biCompression, masks, &format)) return nullptr;
  // This value has no positive counterpart in 32 bits, so the negation below would overflow.
  if (h.biHeight == INT32_MIN) return nullptr;
  bool topDown = h.biHeight < 0;
  Bitmap *b = NewBitmap(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount, format,
                        topDown);
  if (!b) return nullptr;
  b->dibSection = true;
  b->compression = h.biCompression;
  if (h.biCompression == BI_BITFIELDS) memcpy(b->masks, masks, sizeof(masks));
  if (h.biBitCount == 8) {
    // A count of 0 or above 256 is taken as 256, and the caller's table must hold that many
    // entries. The rest of the palette stays black, and the colour table calls stop at this count.
    int count = h.biClrUsed && h.biClrUsed <= 256 ? (int)h.biClrUsed : 256;
    memset(b->palette, 0, sizeof(b->palette));
    for (int i = 0; i < count; ++i) {
      const RGBQUAD &q = info->bmiColors[i];
      b->palette[i] = (uint32_t)q.rgbRed << 16 | (uint32_t)q.rgbGreen << 8 | q.rgbBlue;
    }
    b->colours = count;
  }
  // Points at the first stored row, which is the bottom one unless the height was negative. It is
  // valid until the bitmap is deleted.
  if (bits) *bits = b->memory.data();
  return (HBITMAP)(Object *)b;
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
  Dc *dc = AsDc(handle);
  View v;
  int bpp = 0;
  vhost::PixelFormat format;
  // ViewOf fails for a display context, so this branch serves surfaces only; display and null
  // handles fall through to the desktop format.
  if (dc && ViewOf(dc, &v) && dc->dcKind != DcKind::Memory) {
    format = v.format;
    bpp = vhost::BytesPerPixel(format) * 8;
  } else if (dc && dc->dcKind == DcKind::Memory && dc->bitmap) {
    format = dc->bitmap->format;
    bpp = dc->bitmap->bpp;
  } else {
    int w, h, bits;
    DesktopCaps(&w, &h, &bits);
    bpp = bits;
    DWORD masks[3] = {0xF800, 0x07E0, 0x1F};
    if (!FormatOf(bits, bits == 16 ? BI_BITFIELDS : BI_RGB, masks, &format)) {
      bpp = 32;
      format = vhost::PixelFormat::Xrgb8888;
    }
  }
  Bitmap *b = NewBitmap(width, height, bpp, format, false);
  // Takes over the selected bitmap's colours, so copied 8-bit indexes keep their meaning.
  if (b && dc && dc->dcKind == DcKind::Memory && dc->bitmap && bpp == 8)
    memcpy(b->palette, dc->bitmap->palette, sizeof(b->palette));
  return (HBITMAP)(Object *)b;
}

// Swaps in a bitmap or brush and returns the previous one, or null on refusal. Bitmaps go only
// into memory contexts, and into one at a time.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  Dc *dc = AsDc(handle);
  if (!dc) return nullptr;
  if (Bitmap *b = As<Bitmap>(object, Kind::Bitmap)) {
    if (dc->dcKind != DcKind::Memory || (b->selectedInto && b->selectedInto != dc)) return nullptr;
    Bitmap *old = dc->bitmap;
    // Cleared before the new link is set: when the bitmap is already selected here, the reverse
    // order would leave it marked as free.
    if (old) old->selectedInto = nullptr;
    dc->bitmap = b;
    b->selectedInto = dc;
    return (HGDIOBJ)(Object *)old;
  }
  if (Brush *b = As<Brush>(object, Kind::Brush)) {
    Brush *old = dc->brush;
    dc->brush = b;
    return (HGDIOBJ)(Object *)old;
  }
  return nullptr;
}

// Describes bitmaps only. A null buffer asks for the size needed, and a DIB section given room for
// just a BITMAP gets the short form.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  Bitmap *b = As<Bitmap>(object, Kind::Bitmap);
  if (!b) return 0;
  if (!buffer) return b->dibSection ? (int)sizeof(DIBSECTION) : (int)sizeof(BITMAP);
  if (size < (int)sizeof(BITMAP)) return 0;
  BITMAP bm;
  memset(&bm, 0, sizeof(bm));
  bm.bmWidth = b->width;
  bm.bmHeight = b->height;
  bm.bmWidthBytes = b->stride;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = (WORD)b->bpp;
  bm.bmBits = b->dibSection ? b->memory.data() : nullptr;
  if (!b->dibSection || size < (int)sizeof(DIBSECTION)) {
    memcpy(buffer, &bm, sizeof(bm));
    return (int)sizeof(BITMAP);
  }
  DIBSECTION ds;
  memset(&ds, 0, sizeof(ds));
  ds.dsBm = bm;
  ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
  ds.dsBmih.biWidth = b->width;
  // The sign carries the row order, as in the header given to CreateDIBSection.
  ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
  ds.dsBmih.biPlanes = 1;
  ds.dsBmih.biBitCount = (WORD)b->bpp;
  ds.dsBmih.biCompression = b->compression;
  ds.dsBmih.biSizeImage = (DWORD)b->memory.size();
  ds.dsBmih.biClrUsed = b->bpp == 8 ? (DWORD)b->colours : 0;
  memcpy(ds.dsBitfields, b->masks, sizeof(ds.dsBitfields));
  memcpy(buffer, &ds, sizeof(ds));
  return (int)sizeof(DIBSECTION);
}

BOOL DeleteObject(HGDIOBJ object) {
  Object *o = static_cast<Object *>(object);
  if (!o || o->magic != kGdiMagic || o->kind == Kind::Dc || o->stock) return FALSE;
  if (o->kind == Kind::Bitmap) {
    Bitmap *b = static_cast<Bitmap *>(o);
    // The context would be left pointing at freed pixels, so the caller must select another bitmap
    // first.
    if (b->selectedInto) return FALSE;
    b->magic = 0;
    delete b;
    return TRUE;
  }
  Brush *brush = static_cast<Brush *>(o);
  brush->magic = 0;
  delete brush;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return (HGDIOBJ)(Object *)StockBrush(index); }

UINT GetDIBColorTable(HDC handle, UINT start, UINT count, RGBQUAD *colours) {
  Dc *dc = AsDc(handle);
  if (!dc || !colours || dc->dcKind != DcKind::Memory || !dc->bitmap || dc->bitmap->bpp != 8)
    return 0;
  Bitmap *b = dc->bitmap;
  UINT n = 0;
  // Stops at the end of the table or at count, whichever comes first: start 250 and count 10 on
  // 256 colours return 6.
  for (UINT i = start; i < (UINT)b->colours && n < count; ++i, ++n) {
    colours[n].rgbRed = (BYTE)(b->palette[i] >> 16);
    colours[n].rgbGreen = (BYTE)(b->palette[i] >> 8);
    colours[n].rgbBlue = (BYTE)b->palette[i];
    colours[n].rgbReserved = 0;
  }
  return n;
}

UINT SetDIBColorTable(HDC handle, UINT start, UINT count, const RGBQUAD *colours) {
  Dc *dc = AsDc(handle);
  if (!dc || !colours || dc->dcKind != DcKind::Memory || !dc->bitmap || dc->bitmap->bpp != 8)
    return 0;
  Bitmap *b = dc->bitmap;
  UINT n = 0;
  // Only the colours change, not the stored indexes, so a later BitBlt to a different format shows
  // the same pixels in the new colours.
  for (UINT i = start; i < (UINT)b->colours && n < count; ++i, ++n)
    b->palette[i] = (uint32_t)colours[n].rgbRed << 16 | (uint32_t)colours[n].rgbGreen << 8 |
                    colours[n].rgbBlue;
  return n;
}

// Supports SRCCOPY alone and needs a View on both sides. Pixels pass through 0x00RRGGBB words when
// the formats differ, and a rectangle clipped to nothing still counts as success.
BOOL BitBlt(HDC destHandle, int x, int y, int width, int height, HDC sourceHandle, int sourceX,
            int sourceY, DWORD rop) {
  if (rop != SRCCOPY) return FALSE;
  View d, s;
  if (!ViewOf(AsDc(destHandle), &d) || !ViewOf(AsDc(sourceHandle), &s)) return FALSE;
  // Clip against both bitmaps, moving both rectangles together.
  if (sourceX < 0) { x -= sourceX; width += sourceX; sourceX = 0; }
  if (sourceY < 0) { y -= sourceY; height += sourceY; sourceY = 0; }
  // With x = -3, sourceX = 0 and width = 10 this gives x = 0, sourceX = 3 and width = 7. It
  // follows the source checks because those move x, and it can only raise sourceX.
  if (x < 0) { sourceX -= x; width += x; x = 0; }
  if (y < 0) { sourceY -= y; height += y; y = 0; }
  if (width > s.width - sourceX) width = s.width - sourceX;
  if (height > s.height - sourceY) height = s.height - sourceY;
  if (width > d.width - x) width = d.width - x;
  if (height > d.height - y) height = d.height - y;
  if (width <= 0 || height <= 0) return TRUE;

  int sb = vhost::BytesPerPixel(s.format), db = vhost::BytesPerPixel(d.format);
  // Equal formats are copied byte for byte, so 8-bit indexes move unchanged even if the two
  // palettes differ.
  bool same = s.format == d.format;
  // Rows of one bitmap onto itself: go from the side that is not yet overwritten.
  bool backwards = d.top == s.top && y > sourceY;
  std::vector<uint8_t> rowCopy;
  std::vector<uint32_t> words;
  if (!same) words.resize((size_t)width);
  vhost::RowToXrgbFunc toWords = vhost::RowToXrgb(s.format);
  vhost::RowFromXrgbFunc fromWords = vhost::RowFromXrgb(d.format);
  for (int i = 0; i < height; ++i) {
    // Moving a picture down one row from the top would overwrite row 1 before it was read, so the
    // last row goes first.
    int row = backwards ? height - 1 - i : i;
    const uint8_t *from = s.top + (long)(sourceY + row) * s.pitch + (long)sourceX * sb;
    uint8_t *to = d.top + (long)(y + row) * d.pitch + (long)x * db;
    if (same) {
      // memmove, because source and target may overlap within one row when a bitmap is copied
      // sideways onto itself.
      memmove(to, from, (size_t)width * sb);
    } else {
      toWords(from, width, s.palette, words.data());
      fromWords(words.data(), width, d.palette, to);
    }
  }
  return TRUE;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY *entries) {
  // Without a buffer the answer is the palette size.
  if (!entries) return 256;
  const uint32_t *palette = SystemPalette();
  UINT n = 0;
  for (UINT i = start; i < 256 && n < count; ++i, ++n) {
    entries[n].peRed = (BYTE)(palette[i] >> 16);
    entries[n].peGreen = (BYTE)(palette[i] >> 8);
    entries[n].peBlue = (BYTE)palette[i];
    entries[n].peFlags = 0;
  }
  return n;
}

// Memory and surface contexts report their own size and depth; a display, null or unknown handle
// reports the desktop.
int GetDeviceCaps(HDC handle, int index) {
  Dc *dc = AsDc(handle);
  int width = 0, height = 0, bits = 0;
  if (dc && dc->dcKind == DcKind::Memory && dc->bitmap) {
    width = dc->bitmap->width;
    height = dc->bitmap->height;
    bits = dc->bitmap->bpp;
  } else if (dc && dc->dcKind == DcKind::Surface) {
    width = dc->surfaceWidth;
    height = dc->surfaceHeight;
    bits = dc->surfaceBpp;
  } else {
    DesktopCaps(&width, &height, &bits);
  }
  switch (index) {
    case HORZRES: return width;
    case VERTRES: return height;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMCOLORS: return bits == 8 ? 20 : -1;
    case RASTERCAPS: return bits == 8 ? RC_PALETTE : 0;
    case SIZEPALETTE: return bits == 8 ? 256 : 0;
    default: return 0;
  }
}

namespace {
// Gives the setters below their Win32 result, the value that was set before.
template <typename T>
T Exchange(T *field, T value) {
  T old = *field;
  *field = value;
  return old;
}
}  // namespace

COLORREF SetTextColor(HDC handle, COLORREF colour) {
  Dc *dc = AsDc(handle);
  return dc ? Exchange(&dc->textColour, colour) : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
  Dc *dc = AsDc(handle);
  return dc ? Exchange(&dc->backColour, colour) : CLR_INVALID;
}

// An unknown mode returns 0 and leaves the current one in place.
int SetBkMode(HDC handle, int mode) {
  Dc *dc = AsDc(handle);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return Exchange(&dc->backMode, mode);
}

BOOL TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
  Dc *dc = AsDc(handle);
  if (!dc || (length > 0 && !text)) return FALSE;
  View v;
  if (!ViewOf(dc, &v)) return TRUE;  // a display DC: nothing to draw on
  if (length <= 0) return TRUE;
  uint8_t fore[4], back[4];
  PixelOf(v, dc->textColour, fore);
  PixelOf(v, dc->backColour, back);
  // The background goes down first for the whole run, as the glyph loop writes only set bits; in
  // TRANSPARENT mode the old pixels show between them.
  if (dc->backMode == OPAQUE)
    Fill(v, x, y, x + length * kGdiFontWidth, y + kGdiFontHeight, back);
  // Drawn for characters outside 32 to 126.
  static const uint8_t kBox[8] = {0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};
  int bytes = vhost::BytesPerPixel(v.format);
  for (int i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    const uint8_t *glyph = c >= 32 && c <= 126 ? kGdiFont[c - 32] : kBox;
    int cellX = x + i * kGdiFontWidth;
    // Later cells lie further right, so the loop can end here, whereas a cell left of the view is
    // only skipped because later ones may be visible.
    if (cellX >= v.width) break;
    if (cellX + kGdiFontWidth <= 0) continue;
    for (int row = 0; row < kGdiFontHeight; ++row) {
      int py = y + row;
      if (py < 0 || py >= v.height) continue;
      for (int col = 0; col < kGdiFontWidth; ++col) {
        int px = cellX + col;
        // The highest bit of a glyph row is its leftmost pixel.
        if (px < 0 || px >= v.width || !(glyph[row] & (0x80 >> col))) continue;
        memcpy(v.top + (long)py * v.pitch + (long)px * bytes, fore, (size_t)bytes);
      }
    }
  }
  return TRUE;
}

// All cells have the same width, so the text itself is not read.
BOOL GetTextExtentPoint32A(HDC, LPCSTR, int length, SIZE *size) {
  if (!size || length < 0) return FALSE;
  size->cx = length * kGdiFontWidth;
  size->cy = kGdiFontHeight;
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  Brush *b = new Brush();
  b->colour = colour;
  return (HBRUSH)(Object *)b;
}

int FrameRect(HDC handle, const RECT *rect, HBRUSH brushHandle) {
  Dc *dc = AsDc(handle);
  Brush *brush = As<Brush>(brushHandle, Kind::Brush);
  if (!dc || !rect || !brush) return 0;
  View v;
  if (!ViewOf(dc, &v) || brush->hollow) return 1;
  // Needed because each strip below is one pixel thick by itself: a rectangle of zero height would
  // otherwise still get its top line.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  uint8_t pixel[4];
  PixelOf(v, brush->colour, pixel);
  Fill(v, rect->left, rect->top, rect->right, rect->top + 1, pixel);
  // Right and bottom are exclusive: for a rectangle from 0, 0 to 10, 5 the last row is 4 and the
  // last column 9.
  Fill(v, rect->left, rect->bottom - 1, rect->right, rect->bottom, pixel);
  Fill(v, rect->left, rect->top, rect->left + 1, rect->bottom, pixel);
  Fill(v, rect->right - 1, rect->top, rect->right, rect->bottom, pixel);
  return 1;
}

// Returns 0 only for a bad handle or a null rectangle; a hollow brush or a display context draws
// nothing and returns 1. Right and bottom are exclusive, so 0 to 10 covers ten columns.
int FillRect(HDC handle, const RECT *rect, HBRUSH brushHandle) {
  Dc *dc = AsDc(handle);
  Brush *brush = As<Brush>(brushHandle, Kind::Brush);
  if (!dc || !rect || !brush) return 0;
  View v;
  if (!ViewOf(dc, &v) || brush->hollow) return 1;
  uint8_t pixel[4];
  PixelOf(v, brush->colour, pixel);
  Fill(v, rect->left, rect->top, rect->right, rect->bottom, pixel);
  return 1;
}
