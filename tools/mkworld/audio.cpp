#include "audio.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ini_writer.h"
#include "s8b_writer.h"

namespace mkworld {

bool WriteSound(const World &world, const std::string &name, const std::vector<float> &samples,
                int rate) {
  std::vector<int16_t> pcm;
  pcm.reserve(samples.size());
  for (float v : samples) pcm.push_back((int16_t)(std::max(-1.0f, std::min(1.0f, v)) * 30000.0f));
  S8BDesc desc;
  desc.frequency = (uint32_t)rate;
  desc.data = S8BSamples16(pcm);
  if (!S8BWriteFile(world.Path(name), desc)) {
    fprintf(stderr, "mkworld: cannot write %s\n", name.c_str());
    return false;
  }
  return true;
}

namespace {

using Samples = std::vector<float>;

std::string FindProgram(const char *name) {
  const char *path = getenv("PATH");
  if (path == nullptr) return "";
  std::string dirs = path;
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t colon = dirs.find(':', at);
    std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return "";
}

// The 16-bit mono samples of a WAV file as espeak-ng writes it; empty when it is not one.
Samples ReadSpokenWav(const std::string &path, int *rate) {
  std::string bytes = fixtures::ReadRawFile(path);
  Samples s;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return s;
  auto word = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
  };
  size_t at = 12;
  int channels = 0, bits = 0;
  while (at + 8 <= bytes.size()) {
    uint32_t size = word(at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size()) {
      channels = (int)word(at + 10, 2);
      *rate = (int)word(at + 12, 4);
      bits = (int)word(at + 22, 2);
    } else if (bytes.compare(at, 4, "data") == 0) {
      if (channels != 1 || bits != 16) return s;
      size_t end = std::min(bytes.size(), at + 8 + (size_t)size);
      // espeak-ng streaming to a file leaves the size unset: the data runs to the end.
      if (size == 0 || size == 0xFFFFFFFFu) end = bytes.size();
      for (size_t i = at + 8; i + 1 < end; i += 2) s.push_back((int16_t)word(i, 2) / 32768.0f);
      return s;
    }
    at += 8 + size + (size & 1);
  }
  return s;
}

// The same loudness for every line: the peak brought to full scale, then a soft limit that
// raises the quiet syllables (about 6 dB) and keeps the loudest just under 0.95. The silence
// espeak-ng leaves before and after the words is cut to 10 and 50 ms, so that a screen that
// waits for a line goes on as soon as it is said.
void EvenOut(Samples &s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  if (peak <= 0) return;
  const float kQuiet = 0.01f * peak;
  size_t first = 0, last = s.size();
  while (first < last && std::fabs(s[first]) < kQuiet) ++first;
  while (last > first && std::fabs(s[last - 1]) < kQuiet) --last;
  last = std::min(s.size(), last + (size_t)kSoundRate / 20);
  first = first > (size_t)kSoundRate / 100 ? first - (size_t)kSoundRate / 100 : 0;
  s = Samples(s.begin() + (long)first, s.begin() + (long)last);
  const float kDrive = 2.0f, kTop = 0.95f / std::tanh(kDrive);
  for (float &v : s) v = kTop * std::tanh(kDrive * v / peak);
}

}  // namespace

std::vector<Samples> SpeakFrench(const World &world, const std::vector<std::string> &texts) {
  std::vector<Samples> voices(texts.size());
  const std::string espeak = FindProgram("espeak-ng");
  const std::string folder = world.root + "mkworld-voices";
  if (espeak.empty() || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) return voices;
  // Every text at once, each in a child process of its own; a slightly slow voice, for a child.
  std::vector<pid_t> children(texts.size(), -1);
  auto wavOf = [&](size_t i) { return folder + "/" + std::to_string(i) + ".wav"; };
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string out = wavOf(i);
    pid_t pid = fork();
    if (pid == 0) {
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      execl(espeak.c_str(), espeak.c_str(), "-v", "fr", "-s", "150", "-w", out.c_str(),
            texts[i].c_str(), (char *)nullptr);
      _exit(127);
    }
    children[i] = pid;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    int status = 0;
    bool spoken = children[i] > 0 && waitpid(children[i], &status, 0) == children[i] &&
                  WIFEXITED(status) && WEXITSTATUS(status) == 0;
    int rate = kSoundRate;
    if (spoken) voices[i] = ReadSpokenWav(wavOf(i), &rate);
    if (rate != kSoundRate) voices[i].clear();
    EvenOut(voices[i]);
    unlink(wavOf(i).c_str());
  }
  rmdir(folder.c_str());
  return voices;
}

std::vector<uint16_t> MouthTable(const Samples &voice) {
  const uint16_t kOpening[5] = {3, 5, 2, 4, 1};
  std::vector<uint16_t> table;
  const size_t step = kSoundRate / 20;
  for (size_t at = 0; at < voice.size(); at += step) {
    double sum = 0;
    const size_t end = std::min(voice.size(), at + step);
    for (size_t i = at; i < end; ++i) sum += (double)voice[i] * voice[i];
    const double rms = std::sqrt(sum / (double)(end - at));
    table.push_back(rms < 0.02 ? 0 : kOpening[std::min(4, (int)(rms * 15.0))]);
  }
  return table;
}

}  // namespace mkworld
