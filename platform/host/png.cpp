// A small PNG writer (fixed-code deflate with back references) and reader (full inflate, all row filters).
#include "host/png.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vhost {
namespace {

// Writes and reads PNG files, with its own checksums, deflate and inflate. WritePng lays the rows
// out unfiltered, compresses them with Deflate through a BitWriter, wraps the result in chunks and
// moves the finished file into place. DecodePng goes the other way: it checks and gathers the
// chunks, lets an Inflater unpack them up to the exact size the header implies, then undoes the
// row filters line by line. The CRC can be continued over several pieces by passing the previous
// result as crc, since the inversion on entry undoes the one on return.
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 255] ^ (crc >> 8);
  return ~crc;
}

// Both sums are reduced at every byte, so neither can overflow. The single byte 0x61 gives a = 98
// and b = 98, hence 0x00620062.
uint32_t Adler32(const uint8_t *data, size_t size) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521u;
    b = (b + a) % 65521u;
  }
  return b << 16 | a;
}

void PutBe32(std::string *out, uint32_t v) {
  out->push_back((char)(v >> 24));
  out->push_back((char)(v >> 16));
  out->push_back((char)(v >> 8));
  out->push_back((char)v);
}

uint32_t GetBe32(const uint8_t *p) {
  // The casts come before the shifts because a byte of 128 or more shifted by 24 would not fit a
  // signed int.
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The length field counts the data alone, while the CRC covers the four type letters and the data,
// so the two are joined first.
void PutChunk(std::string *out, const char *type, const std::string &data) {
  PutBe32(out, (uint32_t)data.size());
  std::string body(type, 4);
  body += data;
  *out += body;
  PutBe32(out, Crc32(reinterpret_cast<const uint8_t *>(body.data()), body.size()));
}

// ---- inflate --------------------------------------------------------------------------------

struct Huffman {
  // counts[n] is the number of codes n bits long. symbols lists the coded symbols by code length
  // and, within one length, by value; Decode needs no other table.
  uint16_t counts[16];
  uint16_t symbols[320];
};

// Unpacks a deflate stream from in to out. The failed flag stays set once the input runs out or a
// code is invalid; Bit then keeps returning 0, so callers can read several fields and test the
// flag once. limit bounds the size of out, so a small stream cannot unpack to more than the caller
// expects.
struct Inflater {
  const uint8_t *in;
  size_t size;
  size_t pos = 0;
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  bool failed = false;
  std::vector<uint8_t> *out;
  size_t limit;

  int Bit() {
    if (bitCount == 0) {
      if (pos >= size) {
        failed = true;
        return 0;
      }
      bitBuffer = in[pos++];
      bitCount = 8;
    }
    int b = bitBuffer & 1;
    bitBuffer >>= 1;
    --bitCount;
    return b;
  }

  uint32_t Bits(int n) {
    uint32_t v = 0;
    // The first bit read is the lowest of the value. Huffman codes arrive highest bit first
    // instead, so Decode takes its bits singly.
    for (int i = 0; i < n; ++i) v |= (uint32_t)Bit() << i;
    return v;
  }

  // Builds a canonical code from code lengths; false when the lengths are over-subscribed.
  static bool Build(Huffman *h, const uint8_t *lengths, int n) {
    memset(h->counts, 0, sizeof(h->counts));
    for (int i = 0; i < n; ++i) h->counts[lengths[i]]++;
    // Length 0 means that a symbol has no code, so those must not count as codes.
    h->counts[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      // left is the number of codes of this length still free: it doubles with each extra bit and
      // falls by those used. Three codes of length 1 give 2 - 3 = -1 and are refused. Codes left
      // over are accepted, as the fixed distance code uses 30 of 32; Decode fails if it meets an
      // unused one.
      left <<= 1;
      left -= h->counts[len];
      if (left < 0) return false;
    }
    // offsets[len] is where the symbols of that length begin. Going through the symbols in rising
    // order then sorts them by value within each length.
    uint16_t offsets[16];
    offsets[1] = 0;
    for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + h->counts[len];
    for (int i = 0; i < n; ++i)
      if (lengths[i]) h->symbols[offsets[lengths[i]]++] = (uint16_t)i;
    return true;
  }

  // Reads one bit at a time and asks at each length whether the code falls among those of that
  // length. first is the lowest such code and index the place of its symbol. In the fixed code,
  // 0011000 is 24 after seven bits, just past the 24 codes of that length; first becomes 48, the
  // next 0 bit makes the code 48, and symbols[24] is literal 0.
  int Decode(const Huffman &h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= Bit();
      int count = h.counts[len];
      if (code - count < first) return h.symbols[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
      if (failed) return -1;
    }
    failed = true;
    return -1;
  }

  bool Codes(const Huffman &lengthCode, const Huffman &distanceCode) {
    static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                             15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t kDistanceBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int symbol = Decode(lengthCode);
      if (failed || symbol < 0) return false;
      if (symbol < 256) {
        if (out->size() >= limit) return false;
        out->push_back((uint8_t)symbol);
        continue;
      }
      if (symbol == 256) return true;
      symbol -= 257;
      if (symbol >= 29) return false;
      // Symbol 265 has index 8, base 11 and one extra bit, so it stands for a length of 11 or 12.
      size_t length = kLengthBase[symbol] + Bits(kLengthExtra[symbol]);
      int d = Decode(distanceCode);
      if (failed || d < 0 || d >= 30) return false;
      size_t distance = kDistanceBase[d] + Bits(kDistanceExtra[d]);
      // A reference may not reach back before the start of the output, nor carry it past limit.
      if (failed || distance > out->size() || out->size() + length > limit) return false;
      size_t from = out->size() - distance;
      // Copies byte by byte because the source may overlap what is being written: distance 1 and
      // length 5 repeat the last byte five times.
      for (size_t i = 0; i < length; ++i) out->push_back((*out)[from + i]);
    }
  }

  bool Stored() {
    // A stored block starts on a byte boundary. Bit loads one byte at a time, so only the rest of
    // the current byte is dropped and pos already points at the length field.
    bitBuffer = 0;
    bitCount = 0;
    if (pos + 4 > size) return false;
    unsigned length = in[pos] | in[pos + 1] << 8;
    unsigned check = in[pos + 2] | in[pos + 3] << 8;
    pos += 4;
    // The length is followed by its complement. Both the input left and the room in the output are
    // checked before anything is copied.
    if ((length ^ 0xFFFFu) != check || pos + length > size || out->size() + length > limit)
      return false;
    out->insert(out->end(), in + pos, in + pos + length);
    pos += length;
    return true;
  }

  bool Fixed() {
    uint8_t lengths[320];
    int i = 0;
    for (; i < 144; ++i) lengths[i] = 8;
    for (; i < 256; ++i) lengths[i] = 9;
    for (; i < 280; ++i) lengths[i] = 7;
    for (; i < 288; ++i) lengths[i] = 8;
    Huffman lengthCode, distanceCode;
    // All 288 lengths are needed to give the codes their right values, although Codes refuses
    // symbols 286 and 287.
    Build(&lengthCode, lengths, 288);
    for (i = 0; i < 30; ++i) lengths[i] = 5;
    Build(&distanceCode, lengths, 30);
    return Codes(lengthCode, distanceCode);
  }

  bool Dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                       11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = (int)Bits(5) + 257, ndist = (int)Bits(5) + 1, ncode = (int)Bits(4) + 4;
    if (failed || nlen > 286 || ndist > 30) return false;
    // Used twice: first for the 19 lengths of the code that describes the others, then, once Build
    // has taken those into lengthCode, for the literal and distance lengths themselves. At most
    // 286 + 30 = 316 entries are filled.
    uint8_t lengths[320] = {0};
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = (uint8_t)Bits(3);
    Huffman lengthCode, distanceCode;
    if (failed || !Build(&lengthCode, lengths, 19)) return false;
    int index = 0;
    // Literal and distance lengths form one sequence, so a repeat may run from the first set into
    // the second.
    while (index < nlen + ndist) {
      int symbol = Decode(lengthCode);
      if (failed || symbol < 0) return false;
      if (symbol < 16) {
        lengths[index++] = (uint8_t)symbol;
        continue;
      }
      int repeat;
      uint8_t value = 0;
      // 16 repeats the previous length 3 to 6 times and so cannot come first; 17 writes 3 to 10
      // zeros and 18 writes 11 to 138.
      if (symbol == 16) {
        if (index == 0) return false;
        value = lengths[index - 1];
        repeat = 3 + (int)Bits(2);
      } else if (symbol == 17) {
        repeat = 3 + (int)Bits(3);
      } else {
        repeat = 11 + (int)Bits(7);
      }
      if (index + repeat > nlen + ndist) return false;
      while (repeat--) lengths[index++] = value;
    }
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return false;
    if (!Build(&lengthCode, lengths, nlen)) return false;
    if (!Build(&distanceCode, lengths + nlen, ndist)) return false;
    return Codes(lengthCode, distanceCode);
  }

  bool Run() {
    int last;
    do {
      last = Bit();
      int type = (int)Bits(2);
      if (failed) return false;
      // Type 3 is not a valid block type. All blocks append to the same output, so references can
      // reach into earlier blocks.
      bool ok = type == 0 ? Stored() : type == 1 ? Fixed() : type == 2 ? Dynamic() : false;
      if (!ok || failed) return false;
    } while (!last);
    return true;
  }
};

bool ReadFile(const char *path, std::vector<uint8_t> *data) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
    // Refuses files above 1 GiB before the buffer grows past that size.
    if (data->size() + n > (size_t)1 << 30) {
      fclose(f);
      return false;
    }
    data->insert(data->end(), buffer, buffer + n);
  }
  fclose(f);
  return true;
}

// Bits of a deflate stream, first bit in the lowest place of each byte.
class BitWriter {
 public:
  explicit BitWriter(std::string *out) : m_Out(out) {}
  void Bits(uint32_t value, int count) {  // value's low bits, lowest first
    // Fewer than 8 bits remain between calls, so the 64-bit buffer has ample room. value must have
    // no bits set above count, or they would be mixed into what follows.
    m_Buffer |= (uint64_t)value << m_Count;
    m_Count += count;
    while (m_Count >= 8) {
      m_Out->push_back((char)(m_Buffer & 255));
      m_Buffer >>= 8;
      m_Count -= 8;
    }
  }
  void Code(uint32_t code, int length) {  // a Huffman code, highest bit first
    uint32_t reversed = 0;
    // Bits sends the lowest bit first, so the code is mirrored: 0x30 in 8 bits, 00110000, goes out
    // as 0x0C.
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    Bits(reversed, length);
  }
  void Flush() {
    // The unused high bits of the last byte are zero.
    if (m_Count > 0) m_Out->push_back((char)(m_Buffer & 255));
    m_Buffer = 0;
    m_Count = 0;
  }

 private:
  std::string *m_Out;
  uint64_t m_Buffer = 0;
  int m_Count = 0;
};

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385,
                                    24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A literal or length symbol in the fixed Huffman code.
void FixedSymbol(BitWriter *bits, int symbol) {
  // Codes of one length are consecutive, so each range is a start plus an offset: literal 144 is
  // 0x190 in nine bits, and the end mark 256 is seven zero bits.
  if (symbol < 144) bits->Code(0x30 + symbol, 8);
  else if (symbol < 256) bits->Code(0x190 + symbol - 144, 9);
  else if (symbol < 280) bits->Code(symbol - 256, 7);
  else bits->Code(0xC0 + symbol - 280, 8);
}

// Needs a length of 3 to 258 and a distance of 1 to 32768, or the searches run off the tables.
// Searching from the top gives 258 its own symbol, 285, without extra bits, while 257 becomes
// symbol 284 with 257 - 227 = 30 in five extra bits.
void FixedMatch(BitWriter *bits, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  FixedSymbol(bits, 257 + l);
  bits->Bits((uint32_t)(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  bits->Code((uint32_t)d, 5);
  bits->Bits((uint32_t)(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// Deflate in one block of fixed Huffman codes, with back references found through a table of
// the last place of each three-byte hash: frames have long runs and rows like the one above,
// which this shrinks many times over at little cost.
void Deflate(const uint8_t *data, size_t size, std::string *out) {
  const size_t kWindow = 32768, kMaxMatch = 258;
  const int kHashBits = 15;
  std::vector<int64_t> last((size_t)1 << kHashBits, -1);
  auto hash = [&](size_t i) {
    uint32_t v = (uint32_t)data[i] | (uint32_t)data[i + 1] << 8 | (uint32_t)data[i + 2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  BitWriter bits(out);
  bits.Bits(1, 1);  // the last block
  bits.Bits(1, 2);  // fixed Huffman codes
  size_t i = 0;
  while (i < size) {
    size_t bestLength = 0, bestDistance = 0;
    // The hash reads three bytes, so the last two places of the data are not looked up.
    if (i + 3 <= size) {
      uint32_t h = hash(i);
      int64_t candidate = last[h];
      last[h] = (int64_t)i;
      // Different bytes can share a hash, so the candidate is only a hint and the loop below
      // compares the actual bytes. It may run past i: 100 equal bytes become one literal and a
      // match of length 99 at distance 1.
      if (candidate >= 0 && i - (size_t)candidate <= kWindow) {
        size_t limit = std::min(kMaxMatch, size - i), n = 0;
        while (n < limit && data[(size_t)candidate + n] == data[i + n]) ++n;
        if (n >= 3) {
          bestLength = n;
          bestDistance = i - (size_t)candidate;
        }
      }
    }
    if (bestLength == 0) {
      FixedSymbol(&bits, data[i]);
      ++i;
      continue;
    }
    FixedMatch(&bits, (int)bestLength, (int)bestDistance);
    // The places inside the match go into the table too, so that the next match can start there.
    for (size_t k = i + 1; k < i + bestLength && k + 3 <= size; ++k) last[hash(k)] = (int64_t)k;
    i += bestLength;
  }
  FixedSymbol(&bits, 256);
  bits.Flush();
}

// Picks whichever of left, above and upper left is nearest to a + b - c, ties going in that order.
// For 10, 20 and 15 the estimate is 15, so c is taken.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool WritePng(const char *path, const uint32_t *pixels, int width, int height, int pitch) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  std::string raw;
  raw.reserve((size_t)height * (1 + 3 * (size_t)width));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    // pitch counts words, not bytes, and may exceed width; the words beyond width are not written.
    const uint32_t *row = pixels + (size_t)y * pitch;
    for (int x = 0; x < width; ++x) {
      raw.push_back((char)(row[x] >> 16));
      raw.push_back((char)(row[x] >> 8));
      raw.push_back((char)row[x]);
    }
  }
  std::string zlib;
  // The two zlib header bytes: 0x7801 is 30721 = 31 * 991, the multiple of 31 that DecodePng also
  // demands.
  zlib.push_back(0x78);
  zlib.push_back(0x01);
  Deflate(reinterpret_cast<const uint8_t *>(raw.data()), raw.size(), &zlib);
  // The checksum is taken over the rows before compression, filter bytes included.
  PutBe32(&zlib, Adler32(reinterpret_cast<const uint8_t *>(raw.data()), raw.size()));

  std::string file("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBe32(&header, (uint32_t)width);
  PutBe32(&header, (uint32_t)height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(&file, "IHDR", header);
  PutChunk(&file, "IDAT", zlib);
  PutChunk(&file, "IEND", std::string());

  // Written under another name and renamed once complete, so a failed write does not leave half an
  // image under path.
  std::string temporary = std::string(path) + ".part";
  FILE *f = fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose writes out what is still buffered, so its failure counts too. It comes first in the
  // expression so that the file is closed even after a short write.
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), path) == 0;
  if (!ok) remove(temporary.c_str());
  return ok;
}

bool ReadPng(const char *path, std::vector<uint32_t> *pixels, int *width, int *height) {
  pixels->clear();
  *width = *height = 0;
  std::vector<uint8_t> file;
  if (!path || !ReadFile(path, &file)) return false;
  return DecodePng(file.data(), file.size(), pixels, width, height);
}

bool DecodePng(const uint8_t *file, size_t size, std::vector<uint32_t> *pixels, int *width,
               int *height) {
  pixels->clear();
  *width = *height = 0;
  if (!file || size < 8 || memcmp(file, "\x89PNG\r\n\x1a\n", 8) != 0) return false;

  uint32_t w = 0, h = 0;
  int channels = 0;
  bool haveHeader = false, ended = false;
  std::vector<uint8_t> compressed;
  size_t pos = 8;
  while (!ended) {
    // A chunk takes 12 bytes besides its data: length, type and CRC. This check comes first so
    // that the subtraction in the next one cannot wrap below zero.
    if (size - pos < 12) return false;
    uint32_t length = GetBe32(file + pos);
    if (length > size - pos - 12) return false;
    const uint8_t *type = file + pos + 4;
    const uint8_t *data = file + pos + 8;
    if (Crc32(type, length + 4) != GetBe32(data + length)) return false;
    if (memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return false;
      w = GetBe32(data);
      h = GetBe32(data + 4);
      if (data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
      if (data[9] == 2)
        channels = 3;
      else if (data[9] == 6)
        channels = 4;
      else
        return false;
      haveHeader = true;
    } else if (memcmp(type, "IDAT", 4) == 0) {
      // The compressed stream may be split over several IDAT chunks at any byte, so they are
      // joined before inflating.
      compressed.insert(compressed.end(), data, data + length);
    } else if (memcmp(type, "IEND", 4) == 0) {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      return false;  // an unknown critical chunk
    }
    pos += 12 + length;
  }
  if (!haveHeader || w == 0 || h == 0 || w > 16384 || h > 16384) return false;
  // The low four bits must name deflate, the two bytes as one number must divide by 31, and a
  // preset dictionary is refused.
  if (compressed.size() < 6 || (compressed[0] & 0x0F) != 8 ||
      ((compressed[0] << 8) | compressed[1]) % 31 != 0 || (compressed[1] & 0x20))
    return false;

  size_t rowBytes = (size_t)w * channels;
  // One filter byte comes before each row. With sides of at most 16384 this stays below 2^31.
  size_t expected = (rowBytes + 1) * h;
  std::vector<uint8_t> raw;
  raw.reserve(expected);
  Inflater inflater;
  inflater.in = compressed.data() + 2;
  inflater.size = compressed.size() - 2;
  inflater.out = &raw;
  inflater.limit = expected;
  // Too much output stops at limit inside Run; too little is caught by the size comparison.
  if (!inflater.Run() || raw.size() != expected) return false;

  // The row above the first counts as all zero.
  std::vector<uint8_t> previous(rowBytes, 0), current(rowBytes);
  pixels->resize((size_t)w * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t *line = &raw[y * (rowBytes + 1)];
    int filter = line[0];
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the same channel of the pixel to the left, b the byte above and c the one above a;
      // left of the first pixel they count as 0. All three are bytes already unfiltered, which is
      // why the rows must be handled in order.
      int a = i >= (size_t)channels ? current[i - channels] : 0;
      int b = previous[i];
      int c = i >= (size_t)channels ? previous[i - channels] : 0;
      int x = line[1 + i];
      switch (filter) {
        case 0: break;
        case 1: x += a; break;
        case 2: x += b; break;
        case 3: x += (a + b) / 2; break;
        case 4: x += Paeth(a, b, c); break;
        default: pixels->clear(); return false;
      }
      // Filter sums wrap at 256: 250 with a left neighbour of 10 gives 260, stored as 4.
      current[i] = (uint8_t)x;
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *p = &current[(size_t)x * channels];
      (*pixels)[(size_t)y * w + x] = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    // The finished row becomes the one above; the old buffer is fully overwritten by the next row.
    previous.swap(current);
  }
  *width = (int)w;
  *height = (int)h;
  return true;
}

}  // namespace vhost
