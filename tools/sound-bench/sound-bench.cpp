// sound-bench: decoding speed of every S8B codec and mixing speed of 32 playing buffers.
// Prints one line per case: "case=<codec> msamples_per_s=<n>" (millions of decoded samples,
// or for mix32 of buffer samples mixed, per second of this machine's time).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "dsound.h"
#include "host/clock.h"
#include "rkSound.h"
#include "s8b_writer.h"

namespace {

// 1,048,576 samples, a multiple of 8, so codes of 3, 4 or 5 bits fill whole bytes: at 3 bits they
// take 393,216.
const int kSamples = 1 << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loads the clip once, then decodes it repeatedly, so writing and loading the file stay outside
// the timed span. A clip that fails to load gets its own line and the remaining cases still run.
void Decoding(const char *name, S8BDesc desc) {
  std::string path = "/tmp/sound-bench-" + std::to_string(getpid()) + ".s8b";
  S8BWriteFile(path, desc);
  rkSound sound("bench");
  if (sound.LoadS8B(path.c_str()) != 0) {
    std::printf("case=%s failed to load\n", name);
    return;
  }
  std::remove(path.c_str());
  long samples = 0;
  auto start = std::chrono::steady_clock::now();
  do {
    sound.Decompress();
    // m_Length counts bytes of 16-bit samples, hence the halving. The clock is read after a full
    // pass, so at least one decode is counted however slow it is.
    samples += sound.m_Length / 2;
  } while (Seconds(start) < 0.5);
  std::printf("case=%s msamples_per_s=%.1f\n", name, samples / Seconds(start) / 1e6);
}

void Mixing() {
  vhost::ClockSetStep(1, 0);
  IDirectSound *ds = nullptr;
  if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) return;
  std::vector<IDirectSoundBuffer *> buffers;
  for (int i = 0; i < 32; ++i) {
    // Even buffers are mono with 2-byte blocks, odd ones stereo with 4-byte blocks; each holds one
    // second, 44,100 or 88,200 bytes.
    WAVEFORMATEX f = {WAVE_FORMAT_PCM, WORD(1 + i % 2), 22050, 0, WORD(2 * (1 + i % 2)), 16, 0};
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                                   DSBCAPS_CTRLFREQUENCY,
                         22050u * f.nBlockAlign, 0, &f};
    IDirectSoundBuffer *b = nullptr;
    ds->CreateSoundBuffer(&desc, &b, nullptr);
    b->SetVolume(-300 * (i % 4));
    b->SetPan((i % 5 - 2) * 2000);
    // Rates run from 11,025 to 42,025 Hz, all different and all below the 44,100 frames counted
    // per pass.
    b->SetFrequency(11025 + 1000 * i);
    b->Play(0, 0, DSBPLAY_LOOPING);
    buffers.push_back(b);
  }
  long frames = 0;
  auto start = std::chrono::steady_clock::now();
  do {
    vhost::ClockSetStep(1000, vhost::ClockNow());
    vhost::ClockFramePresented();
    DWORD play;
    buffers[0]->GetCurrentPosition(&play, nullptr);  // the host pulls the second that is due
    frames += 44100;
  } while (Seconds(start) < 0.5);
  // A stereo frame counts once, so each pass adds 32 * 44,100 = 1,411,200 buffer samples.
  std::printf("case=mix32 msamples_per_s=%.1f\n", 32.0 * frames / Seconds(start) / 1e6);
  for (IDirectSoundBuffer *b : buffers) b->Release();
  ds->Release();
}

}  // namespace

int main() {
  // The final 0 keeps a value already set in the environment, so both settings can be overridden
  // from outside.
  setenv("VELMOR_PACE", "0", 0);  // drawing is measured, not the pace of presents
  setenv("VELMOR_HOST", "headless", 0);
  std::vector<int16_t> tone(kSamples);
  for (int i = 0; i < kSamples; ++i) tone[i] = int16_t(12000 * std::sin(i * 0.05));

  S8BDesc raw;
  raw.data = S8BSamples16(tone);
  Decoding("raw", raw);

  S8BDesc mc;
  mc.compression = 2;
  mc.subType = 1;
  mc.length = 2 * int64_t(kSamples);
  // One code byte per sample, while length gives the decoded size at two bytes each. As 7 is odd,
  // the codes run through all 256 values.
  for (int i = 0; i < kSamples; ++i) mc.data.push_back(uint8_t(i * 7));
  Decoding("mc", mc);

  const struct {
    const char *name;
    int subType, bits;
  } rates[] = {{"adpcm24", 16, 3}, {"adpcm32", 32, 4}, {"adpcm40", 64, 5}};
  for (const auto &r : rates) {
    S8BDesc a;
    a.compression = 4;
    a.subType = r.subType;
    a.length = 2 * int64_t(kSamples);
    std::vector<int> codes(kSamples);
    // The i / 7 term shifts the pattern every seven samples; the mask keeps each code within its
    // width: at 3 bits, i = 10 gives 111 & 7 = 7.
    for (int i = 0; i < kSamples; ++i) codes[i] = (i * 11 + i / 7) & ((1 << r.bits) - 1);
    a.data = S8BPackCodes(codes, r.bits);
    Decoding(r.name, a);
  }
  Mixing();
  return 0;
}
