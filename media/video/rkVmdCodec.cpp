// LZSS unpacking and the skip/copy, raw and word-run methods of VMD video parts.
#include "rkVmdCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// Assembles the value byte by byte with the lowest byte first, so it works at any alignment and on
// any host byte order.
inline uint32_t ReadU32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The ring size is a power of two, so this mask wraps a position: 4095 + 1 becomes 0.
const uint32_t kRingMask = RKVMD_LZSS_RING - 1;

// A coded word-run block of `k` bytes whose 0xFF has been stepped over. Writes at most `room`
// bytes at d; returns the input position after the block (or `end` when the input ran out).
const uint8_t *DecodeWordBlock(const uint8_t *p, const uint8_t *end, uint8_t *d, size_t room,
                               size_t k) {
  // Only writes stop at the limit. Input is still consumed for the whole block, so the caller's
  // next control byte is read from the right place.
  const size_t limit = std::min(room, k);
  size_t pos = 0;
  // An odd length starts with one single byte, because the rest is counted in two-byte units: k =
  // 5 is one byte and two units.
  if (k & 1) {
    if (p >= end) return end;
    if (pos < limit) d[pos] = *p;
    ++p;
    pos = 1;
  }
  const size_t units = k / 2;
  size_t done = 0;
  while (done < units) {
    if (p >= end) return end;
    const unsigned code = *p++;
    const size_t count = code & 0x7F;
    // A unit count of 0 would never finish the block: it ends the block instead.
    if (count == 0) break;
    // With the high bit set, the units follow literally; otherwise one pair is repeated. 0x83
    // takes six input bytes, while 0x03 takes two and writes them three times.
    if (code & 0x80) {
      const size_t bytes = count * 2;
      const size_t avail = size_t(end - p);
      const size_t have = std::min(bytes, avail);
      if (pos < limit) memcpy(d + pos, p, std::min(have, limit - pos));
      p += have;
      if (have < bytes) return end;
    } else {
      if (end - p < 2) return end;
      const uint8_t lo = p[0], hi = p[1];
      p += 2;
      if (pos < limit) {
        uint8_t *o = d + pos;
        const size_t bytes = std::min(count * 2, limit - pos);
        size_t i = 0;
        for (; i + 1 < bytes; i += 2) {
          o[i] = lo;
          o[i + 1] = hi;
        }
        // When the room ends in the middle of a pair, the low byte still fills the last position.
        if (i < bytes) o[i] = lo;
      }
    }
    pos += count * 2;
    done += count;
  }
  return p;
}

}  // namespace

size_t rkVmdUnpack(const uint8_t *src, size_t srcSize, uint8_t *dst, size_t dstSize) {
  if (src == nullptr || dst == nullptr || srcSize < 4) return 0;
  const uint8_t *p = src + 4;
  const uint8_t *const end = src + srcSize;
  const size_t want = std::min<size_t>(ReadU32(src), dstSize);

  uint8_t ring[RKVMD_LZSS_RING];
  // 4078 is 4096 - 18, where 18 is the longest match without the escape. With the marker, the
  // start 273 equals the longest escaped match, 255 + 18.
  uint32_t r = 4078;
  bool escape = false;
  if (end - p >= 4 && ReadU32(p) == RKVMD_LZSS_MARKER) {
    p += 4;
    r = 273;
    escape = true;
  }
  // Positions before the start hold spaces; the others read as 0 until written.
  memset(ring, 0x20, r);
  memset(ring + r, 0, RKVMD_LZSS_RING - r);

  size_t out = 0;
  while (out < want && p < end) {
    unsigned flags = *p++;
    // Eight literals at once, away from every end.
    if (flags == 0xFF && want - out > 8 && end - p >= 8) {
      // Below this bound the eight bytes fit without wrapping, and r ends at 4095 at most, so it
      // needs no mask.
      if (r < RKVMD_LZSS_RING - 8) {
        memcpy(ring + r, p, 8);
        r += 8;
      } else {
        for (int i = 0; i < 8; ++i) ring[(r + i) & kRingMask] = p[i];
        r = (r + 8) & kRingMask;
      }
      memcpy(dst + out, p, 8);
      out += 8;
      p += 8;
      continue;
    }
    // Flag bits are used from the lowest up: 1 is a literal byte, 0 a two-byte match.
    for (int bit = 0; bit < 8 && out < want; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (p >= end) return out;
        const uint8_t b = *p++;
        dst[out++] = b;
        ring[r] = b;
        r = (r + 1) & kRingMask;
        continue;
      }
      if (end - p < 2) return out;
      const uint32_t lo = p[0], hi = p[1];
      p += 2;
      // A match names an absolute ring position of 12 bits, not a distance back. Bytes 0x34, 0x52
      // give position 0x534 and code 2, which is a length of 5.
      const uint32_t pos = lo | (hi & 0xF0) << 4;
      const uint32_t code = hi & 0x0F;
      size_t length = code + 3;
      // In escape mode code 15 takes its length from a third byte, giving 18 to 273. Without
      // escape mode it simply means 18.
      if (escape && code == 15) {
        if (p >= end) return out;
        length = size_t(*p++) + 18;
      }
      const size_t count = std::min(length, want - out);
      uint8_t *d = dst + out;
      if (pos + count <= RKVMD_LZSS_RING && r + count <= RKVMD_LZSS_RING) {
        // No wrap: byte by byte all the same, so overlapping copies repeat bytes.
        for (size_t k = 0; k < count; ++k) {
          const uint8_t b = ring[pos + k];
          ring[r + k] = b;
          d[k] = b;
        }
        // r + count can be exactly 4096 here, which the mask turns into 0.
        r = (r + uint32_t(count)) & kRingMask;
      } else {
        for (size_t k = 0; k < count; ++k) {
          const uint8_t b = ring[(pos + k) & kRingMask];
          ring[r] = b;
          r = (r + 1) & kRingMask;
          d[k] = b;
        }
      }
      out += count;
    }
  }
  return out;
}

// Walks the rectangle row by row with one input position running through all of it. A control byte
// below 0x80 skips b + 1 bytes, leaving the previous picture there; any other introduces (b &
// 0x7F) + 1 bytes of data. The counts are bytes, not pixels.
void rkVmdDecodeRuns(const uint8_t *src, size_t size, const rkVmdRows &out, const rkVmdRect &r,
                     bool wordRuns) {
  if (src == nullptr) return;
  const uint8_t *p = src;
  const uint8_t *const end = src + size;
  const size_t rowBytes = size_t(r.w) * out.bytesPerPixel;
  const size_t left = size_t(r.x) * out.bytesPerPixel;
  for (uint32_t row = 0; row < r.h; ++row) {
    uint8_t *d = out.rows[r.y + row] + left;
    // Runs do not carry over into the next row: what reaches past the right edge is dropped, and
    // the next row starts with a new control byte.
    size_t covered = 0;
    while (covered < rowBytes) {
      if (p >= end) return;
      const unsigned b = *p++;
      if (!(b & 0x80)) {
        covered += b + 1;  // left unchanged
        continue;
      }
      const size_t k = (b & 0x7F) + 1;
      const size_t room = rowBytes - covered;
      // Only with wordRuns does 0xFF after the control byte announce a coded block. Otherwise it
      // is an ordinary data byte.
      if (wordRuns && p < end && *p == 0xFF) {
        p = DecodeWordBlock(p + 1, end, d + covered, room, k);
      } else {
        const size_t have = std::min(k, size_t(end - p));
        memcpy(d + covered, p, std::min(have, room));
        // The input advances by the whole run even when the row took less of it.
        p += have;
      }
      covered += k;
    }
  }
}

void rkVmdDecodeRaw(const uint8_t *src, size_t size, const rkVmdRows &out, const rkVmdRect &r) {
  if (src == nullptr) return;
  const size_t rowBytes = size_t(r.w) * out.bytesPerPixel;
  const size_t left = size_t(r.x) * out.bytesPerPixel;
  for (uint32_t row = 0; row < r.h && size > 0; ++row) {
    // Short input fills the last row it reaches only in part, and the rows below keep their old
    // pixels.
    const size_t n = std::min(rowBytes, size);
    memcpy(out.rows[r.y + row] + left, src, n);
    src += n;
    size -= n;
  }
}

bool rkVmdDecodeMethod(uint32_t method, const uint8_t *src, size_t size, const rkVmdRows &out,
                       const rkVmdRect &r) {
  switch (method) {
    case 1:
      rkVmdDecodeRuns(src, size, out, r, false);
      return true;
    case 2:
      rkVmdDecodeRaw(src, size, out, r);
      return true;
    case 3:
      rkVmdDecodeRuns(src, size, out, r, true);
      return true;
    default:
      return false;
  }
}
