// Writes the seed corpus of the sound readers' fuzz targets into the folder given as the one
// argument: S8B files of every compression and layout (SEED_WAV: WAV files of every format).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "s8b_writer.h"
#include "wav_writer.h"

namespace {

// A sine of amplitude 8000 with a period of about 21 samples, so the 64 samples used below cover
// three waves. Sample 5 is 8000 * sin(1.5), cut to 7979.
std::vector<int16_t> Tone(int n) {
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(int16_t(8000 * std::sin(i * 0.3)));
  return out;
}

#ifndef SEED_WAV
void Seeds(const std::string &dir) {
  int n = 0;
  // The shared counter gives each seed its own file name, seed0 upwards, in the order of the
  // calls.
  auto put = [&](const S8BDesc &d) {
    S8BWriteFile(dir + "/seed" + std::to_string(n++) + ".s8b", d);
  };
  S8BDesc raw;
  raw.data = S8BSamples16(Tone(64));
  put(raw);
  S8BDesc stereo8 = raw;
  stereo8.bitsPerSample = 8;
  stereo8.channels = 2;
  stereo8.bytesPerSample = 2;
  put(stereo8);
  // Declares 128 bytes of sound but carries none, so the length and the data disagree by design of
  // this layout.
  S8BDesc nodata = raw;
  nodata.compression = 8;
  nodata.data.clear();
  nodata.length = 128;
  put(nodata);
  for (int subType : {1, 2}) {
    for (int channels : {1, 3}) {
      S8BDesc mc;
      mc.compression = 2;
      mc.subType = subType;
      mc.channels = channels;
      mc.bytesPerSample = channels == 1 ? 2 : 4;
      // The product is cut to a byte and wraps: i = 20 gives 260, stored as 4.
      for (int i = 0; i < 32; ++i) mc.data.push_back(uint8_t(i * 13));
      mc.length = channels == 1 ? 64 : 64;
      put(mc);
    }
  }
  // Paired by index: sub-type 16 goes with 3-bit codes, 32 with 4 and 64 with 5.
  const int subTypes[] = {16, 32, 64}, bits[] = {3, 4, 5};
  for (int r = 0; r < 3; ++r) {
    for (int channels : {1, 2, 3}) {
      S8BDesc a;
      a.compression = 4;
      a.subType = subTypes[r];
      a.channels = channels;
      a.bytesPerSample = channels == 1 ? 2 : 4;
      std::vector<int> codes;
      // The mask keeps each code within its width; with 3 bits the run starts 0, 5, 2, 7. Packed,
      // 48 codes take 18, 24 or 30 bytes.
      for (int i = 0; i < 48; ++i) codes.push_back((i * 5) & ((1 << bits[r]) - 1));
      std::vector<uint8_t> block = S8BPackCodes(codes, bits[r]);
      a.data = block;
      // Channel value 3 means two blocks one after the other, so the same block is written twice.
      if (channels == 3) a.data.insert(a.data.end(), block.begin(), block.end());
      a.length = int64_t(a.bytesPerSample) * 48;
      put(a);
    }
  }
}
#else
void Seeds(const std::string &dir) {
  int n = 0;
  auto put = [&](const WavDesc &d) {
    WavWriteFile(dir + "/seed" + std::to_string(n++) + ".wav", d);
  };
  WavDesc mono;
  // Low byte first, as WAV stores 16-bit samples. The variants below reuse these 128 bytes and
  // change the header fields alone.
  for (int16_t s : Tone(64)) {
    mono.data.push_back(uint8_t(uint16_t(s)));
    mono.data.push_back(uint8_t(uint16_t(s) >> 8));
  }
  put(mono);
  WavDesc stereo = mono;
  stereo.channels = 2;
  put(stereo);
  WavDesc eight = mono;
  eight.bitsPerSample = 8;
  put(eight);
  WavDesc extended = mono;
  extended.formatSize = 18;
  put(extended);
  WavDesc listed = mono;
  listed.extraChunkId = "LIST";
  put(listed);
}
#endif

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  Seeds(argv[1]);
  return 0;
}
