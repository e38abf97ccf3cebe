// What the five bitmap classes share: construction, the row table, the dirty rectangle, the
// clipping of lines, triangles and copies.
#include "rkBitmap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rkBitmapPixels.h"

namespace {

// One in the 21.11 fixed-point format: 2048 is 2 to the 11th, so this value must agree with the
// shifts by 11 and the literal factors of 2048 further down.
const int32_t kFixedOne = 2048;
// Largest pixel memory a bitmap allocates for itself, and the largest side: clip rectangles in
// 21.11 fixed point must fit 32 bits.
const uint64_t kMaxBytes = uint64_t(1) << 31;
// With a side of 2^20 the last column is 2^20 - 1, and times 2048 that gives 2^31 - 2048, which
// still fits a signed 32-bit integer. A larger limit would overflow the fixed-point clip
// rectangle.
const uint32_t kMaxSide = uint32_t(1) << 20;

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

void Order(int32_t &a, int32_t &b) {
  if (a > b) {
    int32_t t = a;
    a = b;
    b = t;
  }
}

}  // namespace

// Sets up geometry only; pixels and row table stay NULL until Allocate runs. A size over the
// limits is not reported: the bitmap becomes 0 x 0 with the clip rectangle {0, 0, -1, -1}, which
// the clipping code treats as empty.
rkBitmap::rkBitmap(uint32_t width, uint32_t height, int32_t bits, int32_t bytes, const char *name)
    : rkContainer(name), externalData(0), transIndex(0), trans15(0), trans16(0), trans24(0),
      trans32(0), data(nullptr), lineTable(nullptr), invertY(0), bitsPerPixel(bits),
      bytesPerPixel(bytes), pitch(0), sizeX(0), sizeY(0) {
  // Rows are padded to a multiple of 8 bytes: 5 pixels of 3 bytes take 15 and become 16. The
  // product is taken in 64 bits so that a huge width cannot wrap past the test below.
  uint64_t rowBytes = (uint64_t(width) * uint64_t(bytes) + 7) & ~uint64_t(7);
  if (width <= kMaxSide && height <= kMaxSide && rowBytes * height <= kMaxBytes) {
    sizeX = int32_t(width);
    sizeY = int32_t(height);
    pitch = int32_t(rowBytes);
  }
  clipRect = {0, 0, sizeX - 1, sizeY - 1};
  clipExtent = {sizeX - 1, sizeY - 1};
  clipRectFixed = {0, 0, (sizeX - 1) * kFixedOne, (sizeY - 1) * kFixedOne};
  clipExtentFixed = {clipExtent.x * kFixedOne, clipExtent.y * kFixedOne};
  // Has to follow the clip rectangles, because the empty dirty rectangle is built from them.
  ResetDirtyRect();
}

// Second half of construction, using the size and pitch the constructor accepted. When memory runs
// out it still goes on to the end: UpdateLineTable returns at once without a table, and with a
// transparent colour of 0 the dirty mark stays empty because it is clamped to the empty clip
// rectangle.
void rkBitmap::Allocate(int32_t invert, uint32_t transparent) {
  size_t bytes = size_t(pitch) * size_t(sizeY);
  // At least one byte is requested because calloc may answer NULL for a size of zero, which would
  // be taken for a lack of memory.
  data = static_cast<uint8_t *>(std::calloc(bytes ? bytes : 1, 1));
  lineTable = static_cast<uint8_t **>(std::calloc(sizeY ? size_t(sizeY) : 1, sizeof(uint8_t *)));
  if (data == nullptr || lineTable == nullptr) {
    // No memory: a bitmap without pixels, outside of which everything falls.
    std::free(data);
    // Either allocation may have succeeded alone; free accepts NULL, so both are released without
    // a test.
    std::free(lineTable);
    data = nullptr;
    lineTable = nullptr;
    sizeX = sizeY = pitch = 0;
    clipRect = {0, 0, -1, -1};
    clipExtent = {-1, -1};
    clipRectFixed = {0, 0, -kFixedOne, -kFixedOne};
    clipExtentFixed = {-kFixedOne, -kFixedOne};
    ResetDirtyRect();
  }
  invertY = invert;
  externalData = 0;
  UpdateLineTable();
  // The memory comes zeroed: a transparent colour of 0 needs only the mark a fill leaves, and
  // writing the zeros again would touch every page of a large bitmap for nothing.
  if (transparent == 0)
    AddDirtyRect(0, 0, sizeX - 1, sizeY - 1);
  else
    Clear(transparent);
}

rkBitmap::~rkBitmap() {
  std::free(lineTable);
  lineTable = nullptr;
  // A block given through SetData stays the caller's and is left alone; the row table is the
  // bitmap's own in both cases.
  if (externalData == 0) std::free(data);
  data = nullptr;
}

// Formats the common report for the depth classes. The palette line also appears for an 8-bit
// bitmap whose palette is NULL. Text beyond 2047 characters is cut, and nothing is reported when
// the buffer cannot be allocated.
void rkBitmap::Dump(const char *className, const void *palette, const char *message,
                    int32_t style) {
  char *text = static_cast<char *>(std::malloc(2048));
  if (text == nullptr) return;
  const char *m = message ? message : "";
  if (palette != nullptr || bitsPerPixel == 8)
    std::snprintf(text, 2048,
                  "Type de Container : %s\nsizeX, sizeY : %ld, %ld\ninvertY : %ld\ndata : 0x%lX\n"
                  "Palette : 0x%lX\n%s",
                  className, long(sizeX), long(sizeY), long(invertY),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(palette)), m);
  else
    std::snprintf(text, 2048,
                  "Type de Container : %s\nsizeX, sizeY : %ld, %ld\ninvertY : %ld\ndata : 0x%lX\n%s",
                  className, long(sizeX), long(sizeY), long(invertY),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)), m);
  // The class name makes this a direct call, so a derived class's Error override is not entered
  // from here.
  rkContainer::Error(text, style);
  std::free(text);
}

// Entry i is the address of picture row i, whatever the order in memory. With invertY and 4 rows,
// entry 0 points at data + 3 * pitch. It must be rerun after a change of data or invertY, or the
// entries keep pointing at the old places.
void rkBitmap::UpdateLineTable() {
  if (lineTable == nullptr) return;
  for (int32_t i = 0; i < sizeY; ++i) {
    ptrdiff_t row = invertY ? sizeY - 1 - i : i;
    lineTable[i] = data + row * ptrdiff_t(pitch);
  }
}

void rkBitmap::SetInvertY(int32_t flag) {
  // Compares truth values, so going from 1 to 2 changes nothing. A real change moves no pixels:
  // the same memory is then read upside down.
  if ((flag != 0) == (invertY != 0)) return;
  invertY = flag;
  UpdateLineTable();
}

// Switches to a block the caller keeps owning; it must cover pitch * sizeY bytes in this bitmap's
// row layout and outlive its use here.
void rkBitmap::SetData(uint8_t *pointer) {
  // Passing the current pointer again must stop here, otherwise the bitmap's own block would be
  // freed and then kept as its data.
  if (pointer == nullptr || pointer == data) return;
  if (externalData == 0) std::free(data);
  data = pointer;
  UpdateLineTable();
  externalData = 1;
}

namespace {

// Grows a dirty rectangle by the rectangle of the corners, clamped to the clip rectangle.
void Grow(rkRect &dirty, const rkRect &clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Order(x0, x1);
  Order(y0, y1);
  // Union first, then clamp. With a clip of 0 to 99 and an empty dirty range of 99 to 0, adding 10
  // to 20 gives min(10, 99) = 10 and max(20, 0) = 20.
  dirty.x0 = Max(Min(x0, dirty.x0), clip.x0);
  dirty.y0 = Max(Min(y0, dirty.y0), clip.y0);
  dirty.x1 = Min(Max(x1, dirty.x1), clip.x1);
  dirty.y1 = Min(Max(y1, dirty.y1), clip.y1);
}

}  // namespace

// Corners are inclusive and may come in either order. The fixed-point copy is rebuilt from the
// whole-pixel one so that both describe the same area.
void rkBitmap::AddDirtyRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Grow(dirtyRect, clipRect, x0, y0, x1, y1);
  dirtyRectFixed = {dirtyRect.x0 * kFixedOne, dirtyRect.y0 * kFixedOne, dirtyRect.x1 * kFixedOne,
                    dirtyRect.y1 * kFixedOne};
}

// The mirror of AddDirtyRect: the fixed-point rectangle grows and the whole-pixel one follows. The
// shift rounds down, so an edge at 5.5 (11264) marks pixel 5.
void rkBitmap::AddDirtyRectFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Grow(dirtyRectFixed, clipRectFixed, x0, y0, x1, y1);
  dirtyRect = {dirtyRectFixed.x0 >> 11, dirtyRectFixed.y0 >> 11, dirtyRectFixed.x1 >> 11,
               dirtyRectFixed.y1 >> 11};
}

// Empty is stored as an inverted rectangle, low corner at the clip's far edge and high corner at
// its near edge, so the first rectangle added inside the clip replaces it without a special case.
void rkBitmap::ResetDirtyRect() {
  dirtyRect = {clipRect.x1, clipRect.y1, clipRect.x0, clipRect.y0};
  dirtyRectFixed = {clipRectFixed.x1, clipRectFixed.y1, clipRectFixed.x0, clipRectFixed.y0};
}

// Any pointer may be NULL. After a reset the values come out inverted, x0 above x1 for a clip
// wider than one pixel, so a reader has to test for that before using them as an area.
void rkBitmap::GetDirtyRect(int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1) const {
  if (x0) *x0 = dirtyRect.x0;
  if (y0) *y0 = dirtyRect.y0;
  if (x1) *x1 = dirtyRect.x1;
  if (y1) *y1 = dirtyRect.y1;
}

void rkBitmap::DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  // The shift rounds towards minus infinity, so -1 lands on pixel -1 and not on 0; division would
  // fold both sides of zero onto one pixel.
  DrawLine(x0 >> 11, y0 >> 11, x1 >> 11, y1 >> 11, colour);
}

// --- copies chosen by the destination's depth ---------------------------------------------------

namespace {

// Turns the run-time depth into a concrete class. The casts are unchecked, so bitsPerPixel must
// match the object's real type. A NULL destination or another depth does nothing.
template <class Call>
void ByDepth(rkBitmap *dest, Call call) {
  if (dest == nullptr) return;
  switch (dest->bitsPerPixel) {
    case 32: call(static_cast<rkBitmap32 *>(dest)); break;
    case 24: call(static_cast<rkBitmap24 *>(dest)); break;
    case 16: call(static_cast<rkBitmap16 *>(dest)); break;
    case 15: call(static_cast<rkBitmap15 *>(dest)); break;
    case 8: call(static_cast<rkBitmap08 *>(dest)); break;
    default: break;
  }
}

}  // namespace

void rkBitmap::MoveTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                      int32_t dx, int32_t dy) {
  // The generic lambda is compiled once per destination class, so d has its exact type and the
  // matching Move is picked by overload. The three functions below work the same way.
  ByDepth(dest, [&](auto *d) { Move(d, sx0, sy0, sx1, sy1, dx, dy); });
}

void rkBitmap::MoveTransTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                           int32_t dx, int32_t dy) {
  ByDepth(dest, [&](auto *d) { MoveTrans(d, sx0, sy0, sx1, sy1, dx, dy); });
}

void rkBitmap::MoveRotClipTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                             int32_t dx, int32_t dy, int32_t angle) {
  ByDepth(dest, [&](auto *d) { MoveRotClip(d, sx0, sy0, sx1, sy1, dx, dy, angle); });
}

void rkBitmap::MoveRotTransClipTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1,
                                  int32_t sy1, int32_t dx, int32_t dy, int32_t angle) {
  ByDepth(dest, [&](auto *d) { MoveRotTransClip(d, sx0, sy0, sx1, sy1, dx, dy, angle); });
}

// --- line clipping ------------------------------------------------------------------------------

namespace {

// Bits: 1 above, 2 below, 4 left, 8 right; a corner region is a sum, such as 5 for above and left.
// Edges count as inside. If two points share a bit, the segment between them lies wholly beyond
// that edge.
int OutCode(int64_t x, int64_t y, const rkRect &c) {
  int code = x < c.x0 ? 4 : x > c.x1 ? 8 : 0;
  code |= y < c.y0 ? 1 : y > c.y1 ? 2 : 0;
  return code;
}

// An end of a line in coordinates relative to the clip corner. The products are taken wide, so
// long lines are clipped exactly instead of wrapping.
struct LineEnd {
  int64_t x, y;
};

int64_t FloorShift11(__int128 v) { return int64_t(v >> 11); }

// Slides p along the line through o until its y is e. From (0, -10) towards (20, 10) with e = 0: q
// = 10 * 20 * 2048 / 20 = 20480, and 20480 >> 11 gives x = 10. A level line keeps its x, which
// also avoids dividing by zero.
void ToHorizontal(LineEnd &p, const LineEnd &o, int64_t e) {
  if (p.y != o.y) {
    __int128 q = (__int128(e - p.y) * (o.x - p.x) * 2048) / (o.y - p.y);
    p.x = FloorShift11(__int128(p.x) * 2048 + q);
  }
  p.y = e;
}

void ToVertical(LineEnd &p, const LineEnd &o, int64_t e) {
  if (p.x != o.x) {
    __int128 q = (__int128(e - p.x) * (o.y - p.y) * 2048) / (o.x - p.x);
    p.y = FloorShift11(__int128(p.y) * 2048 + q);
  }
  p.x = e;
}

// Moves one end onto the clip edge named by its code, with edges at 0 and w or h. False means the
// line misses the rectangle.
bool ClipEnd(LineEnd &p, const LineEnd &o, int code, int64_t w, int64_t h) {
  switch (code) {
    case 0: return true;
    case 1:
    case 2:
      ToHorizontal(p, o, code == 1 ? 0 : h);
      return p.x >= 0 && p.x <= w;
    case 4:
    case 8:
      ToVertical(p, o, code == 4 ? 0 : w);
      return p.y >= 0 && p.y <= h;
    case 5:
    case 6:
    case 9:
    case 10:
      ToHorizontal(p, o, (code & 1) ? 0 : h);
      // A corner end may cross the horizontal edge's line beside the rectangle; it is then moved
      // on to the vertical edge, starting from the point already reached on the same line.
      if (p.x < 0 || p.x > w) {
        ToVertical(p, o, (code & 4) ? 0 : w);
        if (p.y < 0 || p.y > h) return false;
      }
      return true;
    default: return false;
  }
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

}  // namespace

// Clips in place and marks the drawn part dirty. The coordinates change only when it returns 1,
// since the work is done on copies.
int32_t rkBitmap::ClipLine(int32_t &x0, int32_t &y0, int32_t &x1, int32_t &y1) {
  const rkRect &c = clipRect;
  int code0 = OutCode(x0, y0, c), code1 = OutCode(x1, y1, c);
  if (code0 == 0 && code1 == 0) {
    AddDirtyRect(x0, y0, x1, y1);
    return 1;
  }
  if (code0 & code1) return 0;
  // On an empty clip rectangle two ends can lie on opposite sides and share no bit, so the test
  // above does not catch it.
  if (c.x1 < c.x0 || c.y1 < c.y0) return 0;
  LineEnd a{int64_t(x0) - c.x0, int64_t(y0) - c.y0}, b{int64_t(x1) - c.x0, int64_t(y1) - c.y0};
  // The extent must equal the clip rectangle's far corner minus its near one, as the constructor
  // sets it, because the ends are now relative to the near corner.
  const int64_t w = clipExtent.x, h = clipExtent.y;
  if (!ClipEnd(a, b, code0, w, h)) return 0;
  if (!ClipEnd(b, a, code1, w, h)) return 0;
  // Back to bitmap coordinates; never outside the clip rectangle.
  x0 = Clamp(a.x + c.x0, c.x0, c.x1);
  y0 = Clamp(a.y + c.y0, c.y0, c.y1);
  x1 = Clamp(b.x + c.x0, c.x0, c.x1);
  y1 = Clamp(b.y + c.y0, c.y0, c.y1);
  AddDirtyRect(x0, y0, x1, y1);
  return 1;
}

// --- triangle clipping --------------------------------------------------------------------------

namespace {

// Polygon vertices are kept wide while clipping, so crossings of far-away edges stay exact.
struct Vertex {
  int64_t x, y;
};

// Orders three x, y pairs by rising y with three compare-and-swap steps: the first two bring the
// lowest point to the end, the last orders the other two. The winding may change.
void SortByY(int32_t *t) {
  auto swap = [t](int i, int j) {
    if (t[2 * i + 1] > t[2 * j + 1]) {
      int32_t x = t[2 * i], y = t[2 * i + 1];
      t[2 * i] = t[2 * j];
      t[2 * i + 1] = t[2 * j + 1];
      t[2 * j] = x;
      t[2 * j + 1] = y;
    }
  };
  swap(1, 2);
  swap(0, 2);
  swap(0, 1);
}

// One pass of the polygon clipper against one edge: kind 0 keeps y >= e, 1 keeps x <= e,
// 2 keeps y <= e, 3 keeps x >= e.
int ClipPass(const Vertex *in, int n, Vertex *out, int kind, int32_t e) {
  auto inside = [kind, e](const Vertex &v) {
    switch (kind) {
      case 0: return v.y >= e;
      case 1: return v.x <= e;
      case 2: return v.y <= e;
      default: return v.x >= e;
    }
  };
  auto cross = [kind, e](const Vertex &a, const Vertex &b, const Vertex &o) {
    Vertex p;
    if (kind == 0 || kind == 2) {
      // The divisor is not zero, since one end is inside and the other outside. The start o is the
      // outside end: from (0, -4) to (8, 4) with e = 0, q = 4 * 8 * 2048 / 8 = 8192, so x = 4.
      __int128 q = (__int128(e - o.y) * (b.x - a.x) * 2048) / (b.y - a.y);
      p.x = int64_t((q + __int128(o.x) * 2048) >> 11);
      p.y = e;
    } else {
      __int128 q = (__int128(e - o.x) * (b.y - a.y) * 2048) / (b.x - a.x);
      p.y = int64_t((q + __int128(o.y) * 2048) >> 11);
      p.x = e;
    }
    return p;
  };
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Vertex &a = in[i], &b = in[(i + 1) % n];
    bool ia = inside(a), ib = inside(b);
    if (ia) out[m++] = a;
    if (ia && !ib) out[m++] = cross(a, b, b);
    else if (!ia && ib) out[m++] = cross(a, b, a);
  }
  return m;
}

}  // namespace

// Takes one triangle as six numbers and writes the clipped result over it as a list of triangles,
// returning their number. Up to 7 vertices make 5 triangles, so the array needs room for 30
// numbers. On 0 the input is unchanged.
int32_t rkBitmap::ClipTriangle(int32_t *t) {
  const rkRect &c = clipRect;
  int code[3];
  for (int i = 0; i < 3; ++i) code[i] = OutCode(t[2 * i], t[2 * i + 1], c);
  const int32_t bx0 = Min(Min(t[0], t[2]), t[4]), bx1 = Max(Max(t[0], t[2]), t[4]);
  const int32_t by0 = Min(Min(t[1], t[3]), t[5]), by1 = Max(Max(t[1], t[3]), t[5]);
  if ((code[0] | code[1] | code[2]) == 0) {
    SortByY(t);
    AddDirtyRect(bx0, by0, bx1, by1);
    return 1;
  }
  if (code[0] & code[1] & code[2]) return 0;
  // Marks the whole bounding box, cut to the clip rectangle, before the real shape is known; it
  // can therefore cover more than is drawn.
  AddDirtyRect(bx0, by0, bx1, by1);
  if (c.x1 < c.x0 || c.y1 < c.y0) return 0;

  Vertex a[8], b[8];
  for (int i = 0; i < 3; ++i) a[i] = {t[2 * i], t[2 * i + 1]};
  int n = 3;
  // The passes alternate between the two arrays, and after an even number the result is back in a.
  n = ClipPass(a, n, b, 0, c.y0);
  n = ClipPass(b, n, a, 1, c.x1);
  n = ClipPass(a, n, b, 2, c.y1);
  n = ClipPass(b, n, a, 3, c.x0);
  if (n < 3) return 0;
  // Rounding never takes a vertex out, but the spans must not leave the clip rectangle whatever
  // the input was.
  for (int i = 0; i < n; ++i) {
    a[i].x = Clamp(a[i].x, c.x0, c.x1);
    a[i].y = Clamp(a[i].y, c.y0, c.y1);
  }

  // Fan centre: of the vertices that are neither highest nor lowest, the one nearest the middle
  // height.
  int order[8];
  // Only indices are sorted: the vertices must keep their order around the polygon for the fan
  // below.
  for (int i = 0; i < n; ++i) order[i] = i;
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && a[order[j - 1]].y > a[order[j]].y; --j) {
      int s = order[j];
      order[j] = order[j - 1];
      order[j - 1] = s;
    }
  const int64_t ymin = a[order[0]].y, ymax = a[order[n - 1]].y;
  // The middle is rounded up: heights 0 to 5 give 3.
  const int64_t mid = ymin + (ymax - ymin + 1) / 2;
  int v = order[1];
  int64_t best = -1;
  for (int k = 1; k < n - 1; ++k) {
    int64_t d = a[order[k]].y - mid;
    if (d < 0) d = -d;
    if (best < 0 || d < best) {
      best = d;
      v = order[k];
    }
  }
  for (int k = 0; k < n - 2; ++k) {
    // Consecutive vertices after v are joined to v. With n = 5 and v = 2 the triangles are (3, 4,
    // 2), (4, 0, 2) and (0, 1, 2).
    const Vertex &p = a[(v + 1 + k) % n], &q = a[(v + 2 + k) % n], &r = a[v];
    int32_t *out = t + 6 * k;
    out[0] = int32_t(p.x);
    out[1] = int32_t(p.y);
    out[2] = int32_t(q.x);
    out[3] = int32_t(q.y);
    out[4] = int32_t(r.x);
    out[5] = int32_t(r.y);
    SortByY(out);
  }
  return n - 2;
}

// --- copies -------------------------------------------------------------------------------------

namespace rkpix {

// Cuts a copy first to the source's clip rectangle, then to the destination's, shifting the
// opposite side by the same amount each time. Corners are inclusive. The area is written only when
// something is left to copy; that part is also marked dirty here.
bool ClipCopy(const rkBitmap &src, rkBitmap &dst, int32_t sx0, int32_t sy0, int32_t sx1,
              int32_t sy1, int32_t dx, int32_t dy, CopyArea *area) {
  Order(sx0, sx1);
  Order(sy0, sy1);
  const rkRect &sc = src.clipRect, &dc = dst.clipRect;
  if (sc.x1 < sc.x0 || sc.y1 < sc.y0 || dc.x1 < dc.x0 || dc.y1 < dc.y0) return false;
  if (sx0 > sc.x1 || sy0 > sc.y1 || sx1 < sc.x0 || sy1 < sc.y0) return false;
  int64_t x = dx, y = dy;
  if (sx0 < sc.x0) {
    // Cutting the source's left edge moves the target too: with sx0 = -5, a clip starting at 0 and
    // dx = 10, the copy starts at source 0 and lands at 15.
    x += int64_t(sc.x0) - sx0;
    sx0 = sc.x0;
  }
  if (sy0 < sc.y0) {
    y += int64_t(sc.y0) - sy0;
    sy0 = sc.y0;
  }
  if (sx1 > sc.x1) sx1 = sc.x1;
  if (sy1 > sc.y1) sy1 = sc.y1;
  int64_t ex = x + (int64_t(sx1) - sx0), ey = y + (int64_t(sy1) - sy0);
  if (x > dc.x1 || y > dc.y1 || ex < dc.x0 || ey < dc.y0) return false;
  if (x < dc.x0) {
    // Columns left of the destination are skipped in the source: a target x of -3 against a clip
    // at 0 starts 3 source columns later.
    sx0 += int32_t(dc.x0 - x);
    x = dc.x0;
  }
  if (y < dc.y0) {
    sy0 += int32_t(dc.y0 - y);
    y = dc.y0;
  }
  if (ex > dc.x1) {
    sx1 -= int32_t(ex - dc.x1);
    ex = dc.x1;
  }
  if (ey > dc.y1) {
    sy1 -= int32_t(ey - dc.y1);
    ey = dc.y1;
  }
  dst.AddDirtyRect(int32_t(x), int32_t(y), int32_t(ex), int32_t(ey));
  *area = {sx0, sy0, sx1, sy1, int32_t(x), int32_t(y)};
  return true;
}

void ReportRefused(rkBitmap &src, const char *className, const char *operation,
                   const char *suffix) {
  char text[128];
  // Text beyond 127 characters is cut.
  std::snprintf(text, sizeof text, "%s::%s -> Remappage interdit%s", className, operation, suffix);
  src.Error(text, 0);
}

namespace {
// One turn is 4096 steps and 1.0 is stored as 4096: entry 1024 of the sine is 4096 and entry 512
// is 2896.
struct Trig {
  int32_t sine[4096];
  int32_t cosine[4096];
  Trig() {
    const double step = 2.0 * 3.14159265358979323846 / 4096.0;
    for (int i = 0; i < 4096; ++i) {
      sine[i] = int32_t(std::lround(4096.0 * std::sin(step * i)));
      cosine[i] = int32_t(std::lround(4096.0 * std::cos(step * i)));
    }
  }
};
// The tables are built on the first call and live until the program ends, so code running during
// static initialisation can use them too.
const Trig &Tables() {
  static const Trig tables;
  return tables;
}
}  // namespace

// Indices must lie in 0 to 4095; nothing here wraps an angle.
const int32_t *SineTable() { return Tables().sine; }
const int32_t *CosineTable() { return Tables().cosine; }

}  // namespace rkpix
