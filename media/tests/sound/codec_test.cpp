// The S8B decoders: every entry of the two MC tables against their rules, the code reader's
// bit order, and the ADPCM decoder against an encoder built here from the same Recommendation
// (adaptive quantizer in front of the decoder's own reconstruction).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rkSoundCodec.h"
#include "s8b_writer.h"

namespace {

// MC sub-type 1: sign bit 7, mantissa bits 6..3, exponent bits 2..0: (128 + 8m) * 2^e.
int ExpectedMC1(int b) {
  int sign = (b >> 7) & 1, mantissa = (b >> 3) & 15, exponent = b & 7;
  int magnitude = int(std::ldexp(128 + 8 * mantissa, exponent));
  return sign ? -magnitude : magnitude;
}

// MC sub-type 2: mantissa bits 7..4, sign bit 3, exponent bits 2..0: 16m for e = 0, else
// (256 + 16m) * 2^(e-1).
int ExpectedMC2(int b) {
  int mantissa = (b >> 4) & 15, sign = (b >> 3) & 1, exponent = b & 7;
  int magnitude =
      exponent == 0 ? 16 * mantissa : int(std::ldexp(256 + 16 * mantissa, exponent - 1));
  return sign ? -magnitude : magnitude;
}

TEST(MCTableTest, AllEntriesOfBothTablesFollowTheirRules) {
  const int16_t *t1 = rkMCTable(1), *t2 = rkMCTable(2);
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(rkMCTable(0), nullptr);
  EXPECT_EQ(rkMCTable(3), nullptr);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(t1[b], ExpectedMC1(b)) << "sub-type 1, byte " << b;
    EXPECT_EQ(t2[b], ExpectedMC2(b)) << "sub-type 2, byte " << b;
    EXPECT_NE(t1[b], 0) << "sub-type 1 has no zero";
  }
  struct Example {
    const int16_t *table;
    int byte, sample;
  };
  const Example examples[] = {{t1, 0x00, 128},  {t1, 0x07, 16384}, {t1, 0x80, -128},
                              {t1, 0xFF, -31744}, {t2, 0x00, 0},    {t2, 0x08, 0},
                              {t2, 0x01, 256},  {t2, 0x10, 16},    {t2, 0x0F, -16384},
                              {t2, 0xF7, 31744}};
  for (const Example &e : examples) EXPECT_EQ(e.table[e.byte], e.sample) << "byte " << e.byte;
}

TEST(MCTableTest, DecodingInterleavesWithAStrideAndReadsZerosPastTheData) {
  const uint8_t data[] = {0x00, 0x07, 0x80, 0xFF};
  std::vector<uint8_t> out(5 * 4, 0xAA);
  rkDecodeMC(rkMCTable(1), data, sizeof data, 5, out.data(), 2);
  auto sample = [&](size_t i) { return int16_t(out[2 * i] | out[2 * i + 1] << 8); };
  EXPECT_EQ(sample(0), 128);
  EXPECT_EQ(sample(2), 16384);
  EXPECT_EQ(sample(4), -128);
  EXPECT_EQ(sample(6), -31744);
  EXPECT_EQ(sample(8), 128) << "a sample past the data decodes byte 0";
  EXPECT_EQ(out[2], 0xAA) << "the other channel's samples are not touched";
}

TEST(CodeReaderTest, CodesRunFromTheLeastSignificantBitAndSpanBytes) {
  const uint8_t nibbles[] = {0x21};
  rkCodeReader four(nibbles, 1);
  EXPECT_EQ(four.Next(4), 1);
  EXPECT_EQ(four.Next(4), 2);
  EXPECT_EQ(four.Next(4), 0) << "past the data the reader gives zero bits";

  const uint8_t threes[] = {0xFA, 0x05};
  rkCodeReader three(threes, 2);
  const int expected[] = {2, 7, 7, 2, 0};
  for (int code : expected) EXPECT_EQ(three.Next(3), code);

  // The fixture writer packs the same way.
  std::vector<int> codes = {1, 30, 17, 0, 31, 5, 12, 9};
  std::vector<uint8_t> packed = S8BPackCodes(codes, 5);
  ASSERT_EQ(packed.size(), rkADPCMBytes(codes.size(), 5));
  rkCodeReader five(packed.data(), packed.size());
  for (int code : codes) EXPECT_EQ(five.Next(5), code);
}

// The encoder of the Recommendation: the difference between the input and the signal estimate
// goes through the log (LOG), is normalized by the scale factor (SUBTB) and quantized against the
// rate's decision levels (QUAN); the encoder then runs the decoder's step on its own code, so
// both sides keep the same state.
class Encoder {
 public:
  explicit Encoder(int bits) : m_Bits(bits) { InitADPCMState(&m_State); }

  int Encode(int16_t sample) {
    rkADPCMPrediction p = rkADPCMPredict(m_State);
    int d = (sample >> 2) - p.se;  // 14-bit linear input
    int magnitude = std::abs(d);
    int exponent = 0;
    while ((magnitude >> (exponent + 1)) != 0) ++exponent;
    int mantissa = ((magnitude << 7) >> exponent) & 127;
    int dln = (exponent << 7) + mantissa - (p.y >> 2);
    const int *levels = Levels();
    int top = (1 << (m_Bits - 1)) - 1;
    int i = 0;
    while (i < top && dln >= levels[i]) ++i;
    int all = (1 << m_Bits) - 1;
    // Negative differences send the one's complement; a positive zero is sent as all ones.
    int code = d < 0 ? all - i : (i == 0 ? all : i);
    rkADPCMDecode(code, m_Bits, &m_State);
    return code;
  }

 private:
  // Decision levels of log2 of the normalized difference, 7 fraction bits.
  const int *Levels() const {
    static const int k24[] = {8, 218, 331};
    static const int k32[] = {-124, 80, 178, 246, 300, 349, 400};
    static const int k40[] = {-122, -16, 68, 139, 198, 250, 298, 339,
                              378,  413, 445, 475, 502, 528, 553};
    return m_Bits == 3 ? k24 : m_Bits == 4 ? k32 : k40;
  }
  int m_Bits;
  rkADPCMState m_State;
};

std::vector<int16_t> Sine(size_t n, double frequency, double rate, double amplitude) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)));
  return out;
}

std::vector<int16_t> Decode(const std::vector<uint8_t> &packed, size_t n, int bits) {
  std::vector<uint8_t> bytes(2 * n);
  rkDecodeADPCM(bits, packed.data(), packed.size(), n, bytes.data(), 1);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

double SnrDb(const std::vector<int16_t> &reference, const std::vector<int16_t> &decoded,
             size_t skip) {
  double signal = 0, noise = 0;
  for (size_t i = skip; i < reference.size(); ++i) {
    double r = reference[i], e = r - decoded[i];
    signal += r * r;
    noise += e * e;
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// A 440 Hz sine at 8000 samples per second, amplitude 12000, after the first 200 samples (the
// adaptation). The thresholds sit some 6 dB under what the codec reaches, and rise with the
// rate as the quantizer gets finer.
TEST(ADPCMTest, AnEncodedSineRoundTripsWithTheSignalToNoiseRatioOfItsRate) {
  struct Rate {
    int subType;
    double minimumDb;
  };
  const Rate rates[] = {
      {RKSOUND_ADPCM_24, 30.0}, {RKSOUND_ADPCM_32, 38.0}, {RKSOUND_ADPCM_40, 44.0}};
  std::vector<int16_t> sine = Sine(8000, 440.0, 8000.0, 12000.0);
  double previous = 0;
  for (const Rate &r : rates) {
    int bits = rkADPCMCodeBits(r.subType);
    Encoder encoder(bits);
    std::vector<int> codes;
    for (int16_t s : sine) codes.push_back(encoder.Encode(s));
    std::vector<int16_t> decoded = Decode(S8BPackCodes(codes, bits), sine.size(), bits);
    double snr = SnrDb(sine, decoded, 200);
    EXPECT_GE(snr, r.minimumDb) << bits << "-bit codes";
    EXPECT_GT(snr, previous) << bits << "-bit codes do better than the rate below";
    previous = snr;
  }
}

TEST(ADPCMTest, SpeechLikeSweepAndSilenceAfterItStayTracked) {
  // A chirp from 200 to 3000 Hz with a falling envelope, then silence: the quantizer must adapt
  // up and back down (the scale factor's limits and the speed control). The codec reaches
  // about 30, 38 and 43 dB; the thresholds sit some 6 dB under.
  std::vector<int16_t> signal(16000, 0);
  for (size_t i = 0; i < 12000; ++i) {
    double t = double(i) / 8000.0;
    double f = 200.0 + 2800.0 * t / 1.5;
    signal[i] = int16_t(std::lround(20000.0 * (1.0 - t / 1.6) * std::sin(2 * M_PI * f * t)));
  }
  for (int bits = 3; bits <= 5; ++bits) {
    Encoder encoder(bits);
    std::vector<int> codes;
    for (int16_t s : signal) codes.push_back(encoder.Encode(s));
    std::vector<int16_t> decoded = Decode(S8BPackCodes(codes, bits), signal.size(), bits);
    const double minimumDb[] = {24.0, 32.0, 37.0};
    EXPECT_GE(SnrDb(signal, decoded, 200), minimumDb[bits - 3]) << bits << "-bit codes";
    int tail = 0;
    for (size_t i = 15000; i < signal.size(); ++i) tail = std::max(tail, std::abs(int(decoded[i])));
    EXPECT_LE(tail, 64) << bits << "-bit codes: silence decodes near silent";
  }
}

TEST(ADPCMTest, DecodingIsDeterministicAndZeroCodesDecodeToSilenceFromZero) {
  std::vector<int> codes;
  srand(7);
  for (int i = 0; i < 3000; ++i) codes.push_back(rand() & 31);
  for (int bits = 3; bits <= 5; ++bits) {
    std::vector<uint8_t> packed = S8BPackCodes(codes, bits);
    EXPECT_EQ(Decode(packed, codes.size(), bits), Decode(packed, codes.size(), bits))
        << "the state starts afresh at every block";
    std::vector<uint8_t> zeros(rkADPCMBytes(2000, bits), 0);
    std::vector<int16_t> quiet = Decode(zeros, 2000, bits);
    EXPECT_EQ(quiet[0], 0);
    int loudest = 0;
    for (int16_t s : quiet) loudest = std::max(loudest, std::abs(int(s)));
    EXPECT_LE(loudest, 16) << bits << "-bit zero codes";
  }
}

TEST(ADPCMTest, ResetStateIsTheRecommendationsOwn) {
  rkADPCMState s;
  std::memset(&s, 0x55, sizeof s);
  InitADPCMState(&s);
  EXPECT_EQ(s.yl, 34816);
  EXPECT_EQ(s.yu, 544);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(s.dq[n], 32);
    EXPECT_EQ(s.b[n], 0);
  }
  EXPECT_EQ(s.sr[0], 32);
  EXPECT_EQ(s.sr[1], 32);
  EXPECT_EQ(s.a[0] | s.a[1] | s.pk[0] | s.pk[1] | s.dms | s.dml | s.ap | s.td, 0);
  rkADPCMPrediction p = rkADPCMPredict(s);
  EXPECT_EQ(p.se, 0);
  EXPECT_EQ(p.y, 544) << "the scale factor starts at its lower limit";
}

}  // namespace
