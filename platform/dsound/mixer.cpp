// The software mixer: resamples every playing buffer to the output rate (linear interpolation),
// applies volume (linear in decibels) and pan (linear balance), sums into 32-bit accumulators
// and clips to 16 bits.
#include "dsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host.h"
#include "windows.h"

namespace vdsound {

namespace {

const int kWantedRate = 44100;
const int kWantedChannels = 2;
const int kUnity = 1 << 16;  // gains are 16.16 fixed point

void HostCallback(void *user, int16_t *out, int frames) {
  static_cast<Mixer *>(user)->Mix(out, frames);
}

// Amplitude of a volume in hundredths of a decibel; the minimum is silence.
double VolumeGain(LONG volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0;
  if (volume >= 0) return 1.0;
  return std::pow(10.0, volume / 2000.0);
}

// Linear balance: the side the sound is panned away from falls linearly to silence at full
// pan; the other side keeps its level, so a centred sound plays unchanged.
void PanGains(LONG pan, double *left, double *right) {
  pan = std::clamp<LONG>(pan, DSBPAN_LEFT, DSBPAN_RIGHT);
  *left = pan > 0 ? (10000 - pan) / 10000.0 : 1.0;
  *right = pan < 0 ? (10000 + pan) / 10000.0 : 1.0;
}

// One source frame as 16-bit left and right samples.
template <int Bits, int Channels>
inline void Fetch(const uint8_t *data, DWORD frame, int32_t *left, int32_t *right) {
  if (Bits == 8) {
    const uint8_t *p = data + frame * Channels;
    *left = (int32_t(p[0]) - 128) * 256;
    *right = Channels == 2 ? (int32_t(p[1]) - 128) * 256 : *left;
  } else {
    const uint8_t *p = data + frame * Channels * 2;
    *left = int16_t(p[0] | (p[1] << 8));
    *right = Channels == 2 ? int16_t(p[2] | (p[3] << 8)) : *left;
  }
}

// Mixes one voice into the accumulator (stereo or mono output); returns false when a
// non-looping voice has played to its end.
template <int Bits, int Channels>
bool MixVoice(Voice &v, int32_t *acc, int frames, int outChannels, int outRate) {
  DWORD rate = v.frequency ? v.frequency : v.rate;
  uint64_t step = (uint64_t(rate) << 32) / uint64_t(outRate);
  uint64_t end = uint64_t(v.frames) << 32;
  double volume = VolumeGain(v.volume), panLeft, panRight;
  PanGains(v.pan, &panLeft, &panRight);
  int32_t gainLeft = int32_t(volume * panLeft * kUnity + 0.5);
  int32_t gainRight = int32_t(volume * panRight * kUnity + 0.5);
  uint64_t pos = v.position;
  for (int i = 0; i < frames; ++i) {
    if (pos >= end) {
      if (!v.looping) {
        v.position = 0;
        return false;
      }
      pos %= end;
    }
    DWORD frame = DWORD(pos >> 32);
    DWORD next = frame + 1;
    if (next >= v.frames) next = v.looping ? 0 : frame;
    int32_t l0, r0, l1, r1;
    Fetch<Bits, Channels>(v.data, frame, &l0, &r0);
    Fetch<Bits, Channels>(v.data, next, &l1, &r1);
    int32_t frac = int32_t((pos >> 16) & 0xFFFF);
    int32_t l = l0 + int32_t((int64_t(l1 - l0) * frac) >> 16);
    int32_t r = r0 + int32_t((int64_t(r1 - r0) * frac) >> 16);
    if (outChannels == 2) {
      acc[2 * i] += int32_t((int64_t(l) * gainLeft) >> 16);
      acc[2 * i + 1] += int32_t((int64_t(r) * gainRight) >> 16);
    } else {
      acc[i] += int32_t(((int64_t(l) * gainLeft + int64_t(r) * gainRight) / 2) >> 16);
    }
    pos += step;
  }
  if (pos >= end) {
    if (!v.looping) {
      v.position = 0;
      return false;
    }
    pos %= end;
  }
  v.position = pos;
  return true;
}

typedef bool (*MixFunction)(Voice &, int32_t *, int, int, int);

MixFunction ChooseMix(const Voice &v) {
  if (v.bits == 8) return v.channels == 2 ? MixVoice<8, 2> : MixVoice<8, 1>;
  return v.channels == 2 ? MixVoice<16, 2> : MixVoice<16, 1>;
}

// Advances the primary buffer, which is never mixed: it only keeps a running position.
void AdvancePrimary(Voice &v, int frames, int outRate) {
  if (v.frames == 0) return;
  uint64_t step = (uint64_t(v.rate) << 32) / uint64_t(outRate);
  v.position = (v.position + step * uint64_t(frames)) % (uint64_t(v.frames) << 32);
}

}  // namespace

Mixer &Mixer::Get() {
  // Never destroyed: the host's audio thread may still call in while the process exits.
  static Mixer *mixer = new Mixer();
  return *mixer;
}

void Mixer::AddUser() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Users++ == 0) OpenOutput();
}

void Mixer::RemoveUser() {
  bool close;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    close = --m_Users == 0;
  }
  // Closing the host's output waits for its callback, which takes the lock.
  if (close) CloseOutput();
}

void Mixer::OpenOutput() {
  vhost::AudioSpec want{kWantedRate, kWantedChannels}, got{0, 0};
  m_HostOutput = vhost::Current().OpenAudio(want, &got, &HostCallback, this) &&
                 got.rate > 0 && (got.channels == 1 || got.channels == 2);
  if (m_HostOutput) {
    m_Rate = got.rate;
    m_Channels = got.channels;
  } else {
    m_Rate = kWantedRate;
    m_Channels = kWantedChannels;
  }
  m_ClockStart = timeGetTime();
  m_ClockFrames = 0;
}

void Mixer::CloseOutput() {
  if (m_HostOutput) vhost::Current().CloseAudio();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_HostOutput = false;
}

void Mixer::Attach(Voice *voice) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Voices.push_back(voice);
}

void Mixer::Detach(Voice *voice) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Voices.erase(std::remove(m_Voices.begin(), m_Voices.end(), voice), m_Voices.end());
}

void Mixer::Mix(int16_t *out, int frames) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  MixLocked(out, frames);
}

void Mixer::MixLocked(int16_t *out, int frames) {
  if (frames <= 0) return;
  size_t samples = size_t(frames) * size_t(m_Channels);
  m_Accumulator.assign(samples, 0);
  for (Voice *v : m_Voices) {
    if (!v->playing || v->lost) continue;
    v->fresh = false;
    if (v->primary) {
      AdvancePrimary(*v, frames, m_Rate);
      continue;
    }
    if (v->frames == 0 || !v->data) {
      v->playing = false;
      v->position = 0;
      continue;
    }
    if (!ChooseMix(*v)(*v, m_Accumulator.data(), frames, m_Channels, m_Rate)) v->playing = false;
  }
  for (size_t i = 0; i < samples; ++i)
    out[i] = int16_t(std::clamp<int32_t>(m_Accumulator[i], -32768, 32767));
}

void Mixer::Pump() {
  bool host;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    host = m_HostOutput;
  }
  if (host) {
    vhost::Current().PumpAudio();
    return;
  }
  // No output from the host: the mixer keeps time itself, and the mixed samples go nowhere.
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Users == 0) return;
  uint64_t elapsed = DWORD(timeGetTime() - m_ClockStart);
  uint64_t due = elapsed * uint64_t(m_Rate) / 1000;
  if (due <= m_ClockFrames) return;
  uint64_t frames = due - m_ClockFrames;
  m_ClockFrames = due;
  std::vector<int16_t> scratch;
  const uint64_t kChunk = 4096;
  while (frames > 0) {
    int n = int(std::min(frames, kChunk));
    scratch.resize(size_t(n) * size_t(m_Channels));
    MixLocked(scratch.data(), n);
    frames -= uint64_t(n);
  }
}

void Mixer::LoseAll() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (Voice *v : m_Voices) {
    v->lost = true;
    v->playing = false;
  }
}

}  // namespace vdsound
