// Decoders of the S8B sound data: the two "MC" byte-to-sample tables and the ADPCM decoder of
// ITU-T G.721/G.723 (G.726 at 24, 32 and 40 kbit/s), with the code reader that unpacks 3-, 4- and
// 5-bit codes from the least significant bit of each byte. Integer arithmetic only; every
// function is reentrant (the state lives in the objects passed in).
#pragma once

#include <cstddef>
#include <cstdint>

// ADPCM sub-types of the S8B compression sub-header and their code widths.
#define RKSOUND_ADPCM_24 16  // 3-bit codes, 24 kbit/s
#define RKSOUND_ADPCM_32 32  // 4-bit codes, 32 kbit/s
#define RKSOUND_ADPCM_40 64  // 5-bit codes, 40 kbit/s

// Bits per code of an ADPCM sub-type; 0 for an unknown sub-type.
int rkADPCMCodeBits(int32_t subType);

// Decoder state of one channel block, in the Recommendations' own variables. 16-bit values
// except yl; dq1..dq6 and sr1, sr2 in the floating form: sign << 10 | exponent << 6 | mantissa.
struct rkADPCMState {
  int32_t yl;     // locked scale factor
  int16_t yu;     // unlocked scale factor
  int16_t dms;    // short-term average of F(I)
  int16_t dml;    // long-term average of F(I)
  int16_t ap;     // speed-control parameter
  int16_t a[2];   // pole predictor coefficients a1, a2
  int16_t b[6];   // zero predictor coefficients b1..b6
  int16_t pk[2];  // signs of the two latest partial reconstructed signals
  int16_t dq[6];  // the six latest quantized differences
  int16_t sr[2];  // the two latest reconstructed signals
  int16_t td;     // tone detector flag
};

// The Recommendations' reset state.
void InitADPCMState(rkADPCMState *state);

// What the predictor and the scale factor give for the next code, before it is known: the
// signal estimate se and its zero-predictor part sez (both 15-bit), and the scale factor y.
struct rkADPCMPrediction {
  int se;
  int sez;
  int y;
};
rkADPCMPrediction rkADPCMPredict(const rkADPCMState &state);

// Inverse adaptive quantizer: the quantized difference for a code of `bits` bits at scale
// factor y; *negative tells its sign (a code of magnitude 0 may be negative).
int rkADPCMInverseQuantize(int code, int bits, int y, int *negative);

// One decoder step: the code of `bits` bits (3, 4 or 5) becomes one signed 16-bit sample and
// the state moves on.
int16_t rkADPCMDecode(int code, int bits, rkADPCMState *state);

// Unpacks b-bit codes: a code takes the lowest bits not yet used, and may span two bytes.
// Bits past the end of the data read as 0; the reader never looks past `size` bytes.
class rkCodeReader {
 public:
  rkCodeReader(const uint8_t *data, size_t size) : m_Data(data), m_Size(size) {}
  int Next(int bits) {
    if (m_Count < bits) {
      uint32_t byte = m_Pos < m_Size ? m_Data[m_Pos] : 0;
      ++m_Pos;
      m_Accumulator |= byte << m_Count;
      m_Count += 8;
    }
    int code = int(m_Accumulator & ((1u << bits) - 1));
    m_Accumulator >>= bits;
    m_Count -= bits;
    return code;
  }

 private:
  const uint8_t *m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
  uint32_t m_Accumulator = 0;  // bits not yet used, lowest first
  int m_Count = 0;             // how many
};

// Bytes that `codes` codes of `bits` bits take.
inline size_t rkADPCMBytes(size_t codes, int bits) { return (codes * size_t(bits) + 7) / 8; }

// The 256-entry table of an MC sub-type (1 or 2), built once; NULL for another sub-type.
const int16_t *rkMCTable(int32_t subType);

// Decode `count` samples of one channel block into `out`, one signed 16-bit little-endian
// sample every `stride` samples. MC reads `count` bytes, ADPCM `rkADPCMBytes(count, bits)`
// bytes; past `size` bytes of input the decoders read zero bytes.
void rkDecodeMC(const int16_t *table, const uint8_t *in, size_t size, size_t count, uint8_t *out,
                size_t stride);
void rkDecodeADPCM(int bits, const uint8_t *in, size_t size, size_t count, uint8_t *out,
                   size_t stride);
