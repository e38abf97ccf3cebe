// The ADPCM decoder of G.721/G.723 and the MC tables. Variable names follow the
// Recommendations' block diagrams (FMULT, ACCUM, MIX, RECONST, ANTILOG, UPA1, UPA2, UPB, LIMC,
// LIMD, TONE, TRANS, FILTA..FILTE, SUBTC, FLOATA/B). Arithmetic is in plain ints with the
// Recommendations' word widths: 16-bit two's-complement sums wrap, shifts of negative
// values floor, as the fixed-width adders and sign-extended shifters do.
#include "rkSoundCodec.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Per-rate tables, indexed by the magnitude |I| of the code (the code's top bit is its sign;
// a negative code holds the one's complement of its magnitude).
struct RateTables {
  int bits;
  const int16_t *dqln;  // log2 of the normalized quantizer output, 7 fraction bits
  const int16_t *w;     // scale-factor multiplier W(I), 4 fraction bits
  const int16_t *f;     // transition factor F(I)
  int leak;             // zero-predictor leak: b -= b >> leak
};

const int16_t kDqln24[4] = {-2048, 135, 273, 373};
const int16_t kW24[4] = {-4, 30, 137, 582};
const int16_t kF24[4] = {0, 1, 2, 7};

const int16_t kDqln32[8] = {-2048, 4, 135, 213, 273, 323, 373, 425};
const int16_t kW32[8] = {-12, 18, 41, 64, 112, 198, 355, 1122};
const int16_t kF32[8] = {0, 0, 0, 1, 1, 1, 3, 7};

const int16_t kDqln40[16] = {-2048, -66, 28, 104, 169, 224, 274, 318,
                             358,   395, 429, 459, 488, 514, 539, 566};
const int16_t kW40[16] = {14, 14, 24, 39, 40, 41, 58, 100, 141, 179, 219, 280, 358, 440, 529, 696};
const int16_t kF40[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

const RateTables kRate24 = {3, kDqln24, kW24, kF24, 8};
const RateTables kRate32 = {4, kDqln32, kW32, kF32, 8};
const RateTables kRate40 = {5, kDqln40, kW40, kF40, 9};

const RateTables &Tables(int bits) {
  return bits == 3 ? kRate24 : bits == 5 ? kRate40 : kRate32;
}

// The exponent of the floating form: the number of powers of two (1, 2, 4 ... 16384) not above
// a magnitude of at most 15 bits, i.e. its bit length.
inline int Exponent(int magnitude) {
  return magnitude ? 32 - __builtin_clz(unsigned(magnitude)) : 0;
}

// FLOATA / FLOATB: sign, 4-bit exponent and 6-bit mantissa of a 15-bit magnitude.
inline int16_t ToFloat(int negative, int magnitude) {
  int exponent = Exponent(magnitude);
  int mantissa = magnitude ? (magnitude << 6) >> exponent : 1 << 5;
  return int16_t((negative << 10) | (exponent << 6) | mantissa);
}

inline int Wrap16(int v) { return int16_t(uint16_t(v)); }

// FMULT: a 16-bit coefficient times a value in floating form; 16-bit result.
inline int FMult(int an, int srn) {
  int anS = an < 0;
  int anMag = anS ? (-(an >> 2)) & 0x1FFF : an >> 2;
  int anExp = Exponent(anMag);
  int anMant = anMag ? (anMag << 6) >> anExp : 1 << 5;
  int srnS = (srn >> 10) & 1, srnExp = (srn >> 6) & 15, srnMant = srn & 63;
  int wanExp = srnExp + anExp;
  int wanMant = (srnMant * anMant + 48) >> 4;
  int wanMag = wanExp <= 26 ? (wanMant << 7) >> (26 - wanExp)
                            : ((wanMant << 7) << (wanExp - 26)) & 0x7FFF;
  return (anS ^ srnS) ? -wanMag : wanMag;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int rkADPCMCodeBits(int32_t subType) {
  switch (subType) {
    case RKSOUND_ADPCM_24: return 3;
    case RKSOUND_ADPCM_32: return 4;
    case RKSOUND_ADPCM_40: return 5;
    default: return 0;
  }
}

void InitADPCMState(rkADPCMState *s) {
  s->yl = 34816;
  s->yu = 544;
  s->dms = s->dml = s->ap = 0;
  s->a[0] = s->a[1] = 0;
  for (int n = 0; n < 6; ++n) {
    s->b[n] = 0;
    s->dq[n] = 32;
  }
  s->pk[0] = s->pk[1] = 0;
  s->sr[0] = s->sr[1] = 32;
  s->td = 0;
}

rkADPCMPrediction rkADPCMPredict(const rkADPCMState &s) {
  // ACCUM: zero predictor, then the pole predictor on top; 16-bit sums.
  int sezi = 0;
  for (int n = 0; n < 6; ++n) sezi = Wrap16(sezi + FMult(s.b[n], s.dq[n]));
  int sei = Wrap16(sezi + FMult(s.a[1], s.sr[1]) + FMult(s.a[0], s.sr[0]));
  // MIX: the scale factor between the locked and unlocked factors by the speed control.
  int al = s.ap >= 256 ? 64 : s.ap >> 2;
  int yl = s.yl >> 6;
  int dif = s.yu - yl;
  int prod = (std::abs(dif) * al) >> 6;
  return {sei >> 1, sezi >> 1, yl + (dif < 0 ? -prod : prod)};
}

int rkADPCMInverseQuantize(int code, int bits, int y, int *negative) {
  const RateTables &t = Tables(bits);
  int half = 1 << (bits - 1);
  int sign = (code & half) != 0;
  int magnitude = sign ? (2 * half - 1 - code) : code;
  *negative = sign;
  // RECONST, ADDA, ANTILOG.
  int dql = t.dqln[magnitude] + (y >> 2);
  if (dql < 0) return 0;
  int dex = (dql >> 7) & 15;
  int dqt = 128 + (dql & 127);
  return (dqt << 7) >> (14 - dex);
}

namespace {

template <int Bits>
int16_t DecodeStep(int code, rkADPCMState *state) {
  const RateTables &t = Tables(Bits);
  rkADPCMState &s = *state;
  const int half = 1 << (Bits - 1);
  code &= (1 << Bits) - 1;
  int magnitudeIndex = (code & half) ? (2 * half - 1 - code) : code;

  rkADPCMPrediction p = rkADPCMPredict(s);
  int dqs;
  int dqMag = rkADPCMInverseQuantize(code, Bits, p.y, &dqs);
  int dq = dqs ? -dqMag : dqMag;
  int sr = Wrap16(p.se + dq);      // ADDB
  int dqsez = Wrap16(dq + p.sez);  // ADDC: the partial reconstructed signal

  // TRANS: a transition while a tone was detected.
  int ylint = s.yl >> 15;
  int ylfrac = (s.yl >> 10) & 31;
  int thr1 = (32 + ylfrac) << ylint;
  int thr2 = ylint > 9 ? 31 << 10 : thr1;
  int dqthr = (thr2 + (thr2 >> 1)) >> 1;
  int tr = s.td && dqMag > dqthr;

  // UPA2, LIMC: second pole coefficient.
  int pk0 = dqsez < 0;
  int sigpk = dqsez == 0;
  int pks1 = pk0 ^ s.pk[0];
  int pks2 = pk0 ^ s.pk[1];
  int a1 = s.a[0], a2 = s.a[1];
  int fa1 = Clamp(a1, -8191, 8191) * 4;
  int uga2 = sigpk ? 0 : ((pks2 ? -16384 : 16384) + (pks1 ? fa1 : -fa1)) >> 7;
  int a2p = Clamp(Wrap16(a2 + uga2 - (a2 >> 7)), -12288, 12288);
  // UPA1, LIMD: first pole coefficient, bounded by the second.
  int uga1 = sigpk ? 0 : (pks1 ? -192 : 192);
  int a1p = Clamp(Wrap16(a1 + uga1 - (a1 >> 8)), a2p - 15360, 15360 - a2p);
  // TONE, TRIGB.
  int tdp = a2p < -11776;

  if (tr) {
    s.a[0] = s.a[1] = 0;
    for (int n = 0; n < 6; ++n) s.b[n] = 0;
  } else {
    s.a[0] = int16_t(a1p);
    s.a[1] = int16_t(a2p);
    // UPB: zero predictor, sign-sign gradient with leak.
    for (int n = 0; n < 6; ++n) {
      int bn = s.b[n];
      int ugb = dqMag == 0 ? 0 : ((((s.dq[n] >> 10) & 1) ^ dqs) ? -128 : 128);
      s.b[n] = int16_t(Wrap16(bn + ugb - (bn >> t.leak)));
    }
  }

  // Delay lines.
  for (int n = 5; n > 0; --n) s.dq[n] = s.dq[n - 1];
  s.dq[0] = ToFloat(dqs, dqMag);
  s.sr[1] = s.sr[0];
  s.sr[0] = ToFloat(sr < 0, sr < 0 ? (-sr) & 0x7FFF : sr);
  s.pk[1] = s.pk[0];
  s.pk[0] = int16_t(pk0);

  // FUNCTW, FILTD, LIMB, FILTE: scale factors.
  int y = p.y;
  int yut = y + ((t.w[magnitudeIndex] * 32 - y) >> 5);
  int yup = Clamp(yut, 544, 5120);
  int ylp = s.yl + (((yup << 6) - s.yl) >> 6);

  // FUNCTF, FILTA, FILTB, SUBTC, FILTC, TRIGA: speed control.
  int fi = t.f[magnitudeIndex];
  int dmsp = s.dms + (((fi << 9) - s.dms) >> 5);
  int dmlp = s.dml + (((fi << 11) - s.dml) >> 7);
  int tdr = tr ? 0 : tdp;
  int ax = (y < 1536 || tdr || std::abs((dmsp << 2) - dmlp) >= (dmlp >> 3)) ? 1 : 0;
  int app = s.ap + (((ax << 9) - s.ap) >> 4);

  s.yu = int16_t(yup);
  s.yl = ylp;
  s.dms = int16_t(dmsp);
  s.dml = int16_t(dmlp);
  s.ap = int16_t(tr ? 256 : app);
  s.td = int16_t(tdr);

  return int16_t(Clamp(sr * 4, -32768, 32767));
}

template <int Bits>
void DecodeBlock(const uint8_t *in, size_t size, size_t count, uint8_t *out, size_t stride) {
  rkADPCMState state;
  InitADPCMState(&state);
  rkCodeReader reader(in, size);
  for (size_t i = 0; i < count; ++i, out += 2 * stride) {
    int16_t sample = DecodeStep<Bits>(reader.Next(Bits), &state);
    out[0] = uint8_t(uint16_t(sample));
    out[1] = uint8_t(uint16_t(sample) >> 8);
  }
}

struct MCTables {
  int16_t table[2][256];
  MCTables() {
    for (int b = 0; b < 256; ++b) {
      // Sub-type 1: sign in bit 7, mantissa in bits 6..3, exponent in bits 2..0.
      int m = (b >> 3) & 15, e = b & 7;
      int v = (128 + 8 * m) << e;
      table[0][b] = int16_t((b & 0x80) ? -v : v);
      // Sub-type 2: mantissa in bits 7..4, sign in bit 3, exponent in bits 2..0.
      m = b >> 4;
      v = e == 0 ? 16 * m : (256 + 16 * m) << (e - 1);
      table[1][b] = int16_t((b & 0x08) ? -v : v);
    }
  }
};

}  // namespace

int16_t rkADPCMDecode(int code, int bits, rkADPCMState *state) {
  switch (bits) {
    case 3: return DecodeStep<3>(code, state);
    case 5: return DecodeStep<5>(code, state);
    default: return DecodeStep<4>(code, state);
  }
}

void rkDecodeADPCM(int bits, const uint8_t *in, size_t size, size_t count, uint8_t *out,
                   size_t stride) {
  switch (bits) {
    case 3: DecodeBlock<3>(in, size, count, out, stride); break;
    case 5: DecodeBlock<5>(in, size, count, out, stride); break;
    default: DecodeBlock<4>(in, size, count, out, stride); break;
  }
}

const int16_t *rkMCTable(int32_t subType) {
  static const MCTables tables;
  if (subType == 1) return tables.table[0];
  if (subType == 2) return tables.table[1];
  return nullptr;
}

void rkDecodeMC(const int16_t *table, const uint8_t *in, size_t size, size_t count, uint8_t *out,
                size_t stride) {
  for (size_t i = 0; i < count; ++i, out += 2 * stride) {
    int16_t sample = table[i < size ? in[i] : 0];
    out[0] = uint8_t(uint16_t(sample));
    out[1] = uint8_t(uint16_t(sample) >> 8);
  }
}
