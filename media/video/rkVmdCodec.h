// Decoding core of VMD video parts over plain buffers: LZSS unpacking and the three pixel
// methods. Internal to media/video; rkVmd feeds it the frame bitmap's row table.
// Every routine is bounded by its input end and its output size: damaged data stops early or
// is cut, never read or written past a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// Unpack marker: after the unpacked size, selects start position 273 and the length escape.
#define RKVMD_LZSS_MARKER 0x56781234u
#define RKVMD_LZSS_RING 4096u

// Rows of the picture a method writes into, row 0 at the top (the bitmap's lineTable).
struct rkVmdRows {
  uint8_t *const *rows;    // `height` row pointers
  uint32_t bytesPerPixel;  // 1, 2 or 3
  uint32_t width;          // pixels per row
  uint32_t height;
};

// Rectangle of a part inside the frame, in pixels; callers check that it lies inside.
struct rkVmdRect {
  uint32_t x, y, w, h;
};

// Unpacks an LZSS stream (u32 unpacked size, optional marker, code stream) from src into dst.
// Produces at most dstSize bytes (a last match is cut) and stops early at the input's end.
// Returns the number of bytes written to dst.
size_t rkVmdUnpack(const uint8_t *src, size_t srcSize, uint8_t *dst, size_t dstSize);

// Method 1 (skip and copy runs) and, with wordRuns, method 3 (the same with coded word runs).
void rkVmdDecodeRuns(const uint8_t *src, size_t size, const rkVmdRows &out, const rkVmdRect &r,
                     bool wordRuns);
// Method 2: raw rows of r.w pixels.
void rkVmdDecodeRaw(const uint8_t *src, size_t size, const rkVmdRows &out, const rkVmdRect &r);

// Dispatches on a method number (1, 2, 3); any other method changes no pixel. Returns false
// for an unknown method.
bool rkVmdDecodeMethod(uint32_t method, const uint8_t *src, size_t size, const rkVmdRows &out,
                       const rkVmdRect &r);
