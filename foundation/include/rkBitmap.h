// Software bitmaps of five pixel depths with one set of virtual drawing and copying operations.
// Colours given and returned are in the bitmap's own form: 0x00RRGGBB words (rkBitmap32),
// 0xRRGGBB stored blue, green, red (rkBitmap24), 5-6-5 (rkBitmap16), 5-5-5 (rkBitmap15), palette
// indices (rkBitmap08). Rows are reached through lineTable, row 0 being the top of the picture.
// Coordinates outside the clip rectangle are never an error. Sub-pixel values are 21.11 fixed
// point (2048 is one pixel).
#pragma once

#include <cstdint>

#include "rkContainer.h"
#include "rkPalette.h"

// The fixed conversions between the colour forms.
inline uint32_t rk24To15(uint32_t c) {
  return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
}
inline uint32_t rk24To16(uint32_t c) {
  return ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
}
inline uint32_t rk15To24(uint32_t v) {
  return ((v & 0x7C00) << 9) | ((v & 0x3E0) << 6) | ((v & 0x1F) << 3);
}
inline uint32_t rk16To24(uint32_t v) {
  return ((v & 0xF800) << 8) | ((v & 0x7E0) << 5) | ((v & 0x1F) << 3);
}
inline uint32_t rk15To16(uint32_t v) { return ((v & 0x7FE0) << 1) | (v & 0x1F); }
inline uint32_t rk16To15(uint32_t v) { return ((v >> 1) & 0x7FE0) | (v & 0x1F); }

class rkBitmap32;
class rkBitmap24;
class rkBitmap16;
class rkBitmap15;
class rkBitmap08;

struct rkRect {
  int32_t x0, y0, x1, y1;  // inclusive corners
};
struct rkExtent {
  int32_t x, y;
};

class RK_API rkBitmap : public rkContainer {
 public:
  ~rkBitmap() override;

  // --- single pixels (outside the clip rectangle: reads give the transparent colour) ---
  virtual uint8_t *GetPixelPtr(int32_t x, int32_t y) = 0;  // NULL outside; marks the pixel dirty
  virtual void SetTransColor(uint32_t colour) = 0;         // own form; writes all five fields
  virtual uint32_t GetPixel08(int32_t x, int32_t y) = 0;
  virtual uint32_t GetPixel15(int32_t x, int32_t y) = 0;
  virtual uint32_t GetPixel16(int32_t x, int32_t y) = 0;
  virtual uint32_t GetPixel24(int32_t x, int32_t y) = 0;
  virtual uint32_t GetPixel32(int32_t x, int32_t y) = 0;
  virtual void SetPixelRGB(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) = 0;
  virtual void SetPixel08(int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void SetPixel15(int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void SetPixel16(int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void SetPixel24(int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void SetPixel32(int32_t x, int32_t y, uint32_t colour) = 0;

  // --- fills and lines (own-form colour; each grows the dirty rectangle by what it may change)
  virtual void Clear(uint32_t colour) = 0;
  virtual void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
  // Alpha 0.0..1.0 (0: transparent colour, 1: plain fill); rkBitmap08 lays a stipple instead.
  virtual void FillRectAlpha(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                             float alpha) = 0;
  virtual void FillRectAlpha255(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                                uint32_t alpha) = 0;
  virtual void FillRectFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             uint32_t colour) = 0;  // corners in 21.11
  virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
  virtual void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);

  // --- copies: this bitmap is the source; inclusive source corners in any order; (dx, dy) is
  // where the source rectangle's top-left lands. Pick the overload by dest->bitsPerPixel. A true-
  // colour source onto rkBitmap08 is refused with a report. NULL dest: nothing happens.
  virtual void MoveTrans(rkBitmap32 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                         int32_t dx, int32_t dy) = 0;
  virtual void MoveTrans(rkBitmap24 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                         int32_t dx, int32_t dy) = 0;
  virtual void MoveTrans(rkBitmap16 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                         int32_t dx, int32_t dy) = 0;
  virtual void MoveTrans(rkBitmap15 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                         int32_t dx, int32_t dy) = 0;
  virtual void MoveTrans(rkBitmap08 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                         int32_t dx, int32_t dy) = 0;
  virtual void Move(rkBitmap32 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                    int32_t dx, int32_t dy) = 0;
  virtual void Move(rkBitmap24 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                    int32_t dx, int32_t dy) = 0;
  virtual void Move(rkBitmap16 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                    int32_t dx, int32_t dy) = 0;
  virtual void Move(rkBitmap15 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                    int32_t dx, int32_t dy) = 0;
  virtual void Move(rkBitmap08 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                    int32_t dx, int32_t dy) = 0;

  // --- rotated copies: the source rectangle turned by angle degrees (positive turns counter-
  // clockwise as shown) about its middle, into a box of the same size at (dx, dy).
  virtual void MoveRotClip(rkBitmap32 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                           int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotClip(rkBitmap24 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                           int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotClip(rkBitmap16 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                           int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotClip(rkBitmap15 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                           int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotClip(rkBitmap08 *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                           int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotTransClip(rkBitmap32 *dest, int32_t sx0, int32_t sy0, int32_t sx1,
                                int32_t sy1, int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotTransClip(rkBitmap24 *dest, int32_t sx0, int32_t sy0, int32_t sx1,
                                int32_t sy1, int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotTransClip(rkBitmap16 *dest, int32_t sx0, int32_t sy0, int32_t sx1,
                                int32_t sy1, int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotTransClip(rkBitmap15 *dest, int32_t sx0, int32_t sy0, int32_t sx1,
                                int32_t sy1, int32_t dx, int32_t dy, int32_t angle) = 0;
  virtual void MoveRotTransClip(rkBitmap08 *dest, int32_t sx0, int32_t sy0, int32_t sx1,
                                int32_t sy1, int32_t dx, int32_t dy, int32_t angle) = 0;

  // --- triangle fill, clipped; vertices in pixels, any order.
  virtual void FillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, uint32_t colour) = 0;

  // --- the copies above with the overload chosen from dest->bitsPerPixel; a null dest or an
  // unknown depth copies nothing.
  void MoveTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx,
              int32_t dy);
  void MoveTransTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx,
                   int32_t dy);
  void MoveRotClipTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                     int32_t dx, int32_t dy, int32_t angle);
  void MoveRotTransClipTo(rkBitmap *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                          int32_t dx, int32_t dy, int32_t angle);

  // --- non-virtual
  void UpdateLineTable();  // after writing pitch or data
  void SetInvertY(int32_t flag);
  // Wraps outside memory (never freed by the bitmap); NULL or the current pointer: no change.
  void SetData(uint8_t *pointer);
  void AddDirtyRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void AddDirtyRectFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void ResetDirtyRect();
  void GetDirtyRect(int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1) const;
  // Moves the line's ends onto the clip rectangle; 1 when some part lies inside (and the dirty
  // rectangle has grown by it), else 0.
  int32_t ClipLine(int32_t &x0, int32_t &y0, int32_t &x1, int32_t &y1);
  // Clips the triangle in the first six values of buffer (room for 30) into at most five
  // triangles inside the clip rectangle, each ordered by rising y; returns their number and
  // grows the dirty rectangle.
  int32_t ClipTriangle(int32_t *buffer);

  uint32_t externalData;  // 1: data was handed in by SetData and is never freed here
  uint32_t transIndex;    // transparent colour, index form (rkBitmap08; else 0)
  uint32_t trans15;       // 5-5-5 form
  uint32_t trans16;       // 5-6-5 form
  uint32_t trans24;       // 0xRRGGBB
  uint32_t trans32;       // 32-bit word
  uint8_t *data;          // sizeY rows of pitch bytes
  uint8_t **lineTable;    // owned; first byte of each picture row
  int32_t invertY;        // non-zero: rows lie bottom-up in memory
  int32_t bitsPerPixel;   // 32, 24, 16, 15 or 8
  int32_t bytesPerPixel;  // 4, 3, 2, 2 or 1
  int32_t pitch;          // bytes from one row to the next
  int32_t sizeX;
  int32_t sizeY;
  rkRect clipRect;        // (0, 0, sizeX - 1, sizeY - 1)
  rkExtent clipExtent;
  rkRect dirtyRect;       // empty when x0 > x1 or y0 > y1
  rkRect clipRectFixed;
  rkExtent clipExtentFixed;
  rkRect dirtyRectFixed;

 protected:
  // Sets sizes, clip and dirty rectangles and the depth; the pixel memory comes with Allocate.
  rkBitmap(uint32_t width, uint32_t height, int32_t bitsPerPixel, int32_t bytesPerPixel,
           const char *name);
  // Allocates data and the row table, then clears to the transparent colour. A size whose
  // memory cannot be had (or a side above 2^20 pixels) leaves a 0 x 0 bitmap.
  void Allocate(int32_t invert, uint32_t transparent);
  // Formats the dump of the bitmap's fields (with the palette line when palette is given) and
  // passes it to rkContainer::Error.
  void Dump(const char *className, const void *palette, const char *message, int32_t style);
};

// Overrides of every pure operation, declared the same way in each of the five classes.
#define RK_BITMAP_OPERATIONS                                                                   \
  uint8_t *GetPixelPtr(int32_t x, int32_t y) override;                                         \
  void SetTransColor(uint32_t colour) override;                                                \
  uint32_t GetPixel08(int32_t x, int32_t y) override;                                          \
  uint32_t GetPixel15(int32_t x, int32_t y) override;                                          \
  uint32_t GetPixel16(int32_t x, int32_t y) override;                                          \
  uint32_t GetPixel24(int32_t x, int32_t y) override;                                          \
  uint32_t GetPixel32(int32_t x, int32_t y) override;                                          \
  void SetPixelRGB(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) override;            \
  void SetPixel08(int32_t x, int32_t y, uint32_t colour) override;                             \
  void SetPixel15(int32_t x, int32_t y, uint32_t colour) override;                             \
  void SetPixel16(int32_t x, int32_t y, uint32_t colour) override;                             \
  void SetPixel24(int32_t x, int32_t y, uint32_t colour) override;                             \
  void SetPixel32(int32_t x, int32_t y, uint32_t colour) override;                             \
  void Clear(uint32_t colour) override;                                                        \
  void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;     \
  void FillRectAlpha(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,          \
                     float alpha) override;                                                    \
  void FillRectAlpha255(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,       \
                        uint32_t alpha) override;                                              \
  void FillRectFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override; \
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;     \
  RK_BITMAP_COPIES(MoveTrans)                                                                \
  RK_BITMAP_COPIES(Move)                                                                     \
  RK_BITMAP_ROT_COPIES(MoveRotClip)                                               \
  RK_BITMAP_ROT_COPIES(MoveRotTransClip)                                          \
  void FillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,    \
                    uint32_t colour) override;                                                 \
  void Error(const char *message, int32_t style) override;

#define RK_BITMAP_COPY(op, Dest) \
  void op(Dest *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx, \
          int32_t dy) override;
#define RK_BITMAP_ROT_COPY(op, Dest) \
  void op(Dest *dest, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx, \
          int32_t dy, int32_t angle) override;
#define RK_BITMAP_COPIES(op)      \
  RK_BITMAP_COPY(op, rkBitmap32) \
  RK_BITMAP_COPY(op, rkBitmap24) \
  RK_BITMAP_COPY(op, rkBitmap16) \
  RK_BITMAP_COPY(op, rkBitmap15) \
  RK_BITMAP_COPY(op, rkBitmap08)
#define RK_BITMAP_ROT_COPIES(op)      \
  RK_BITMAP_ROT_COPY(op, rkBitmap32) \
  RK_BITMAP_ROT_COPY(op, rkBitmap24) \
  RK_BITMAP_ROT_COPY(op, rkBitmap16) \
  RK_BITMAP_ROT_COPY(op, rkBitmap15) \
  RK_BITMAP_ROT_COPY(op, rkBitmap08)

// 0x00RRGGBB words; the top byte is kept as written.
class RK_API rkBitmap32 : public rkBitmap {
 public:
  rkBitmap32(uint32_t width, uint32_t height, int32_t invertY = 0, const char *name = nullptr,
             uint32_t transparent = 0);
  ~rkBitmap32() override;
  RK_BITMAP_OPERATIONS
};

// Three bytes per pixel: blue, green, red.
class RK_API rkBitmap24 : public rkBitmap {
 public:
  rkBitmap24(uint32_t width, uint32_t height, int32_t invertY = 0, const char *name = nullptr,
             uint32_t transparent = 0);
  ~rkBitmap24() override;
  RK_BITMAP_OPERATIONS
};

// 16-bit words, red 11-15, green 5-10, blue 0-4.
class RK_API rkBitmap16 : public rkBitmap {
 public:
  rkBitmap16(uint32_t width, uint32_t height, int32_t invertY = 0, const char *name = nullptr,
             uint32_t transparent = 0);
  ~rkBitmap16() override;
  RK_BITMAP_OPERATIONS
};

// 16-bit words, red 10-14, green 5-9, blue 0-4.
class RK_API rkBitmap15 : public rkBitmap {
 public:
  rkBitmap15(uint32_t width, uint32_t height, int32_t invertY = 0, const char *name = nullptr,
             uint32_t transparent = 0);
  ~rkBitmap15() override;
  RK_BITMAP_OPERATIONS
};

// Palette indices. Given no palette, the bitmap makes its own (0..255, default colours) and is
// its owner; a palette handed in gains one reference held for the bitmap's life.
class RK_API rkBitmap08 : public rkBitmap {
 public:
  rkBitmap08(uint32_t width, uint32_t height, int32_t invertY = 0, rkPalette *palette = nullptr,
             const char *name = nullptr, uint32_t transparent = 0);
  ~rkBitmap08() override;
  RK_BITMAP_OPERATIONS

  rkPalette *palette;  // one reference held; never NULL after construction
};
