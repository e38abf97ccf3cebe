// play-sound FILE...: plays S8B and WAV files through the sound mixer, one after the other
// (--together: all at once), on the host's audio output. With VELMOR_HOST=headless and
// VELMOR_AUDIO_CAPTURE=OUT.wav the mixed sound is written to OUT.wav instead.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rkSoundMixer.h"
#include "windows.h"

namespace {

bool IsWav(const char *path) {
  size_t n = std::strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".wav") == 0;
}

// What a loader's result means, for the user.
const char *LoadResultText(bool wav, int32_t result) {
  switch (result) {
    case 0: return "loaded";
    case -990: return "not enough memory, or no sound data in the file";
    case -991: return wav ? "a compressed WAV file (only PCM is read)" : "the buffer refused to stop";
    case -992: return wav ? "not a WAV file (RIFF, WAVE, fmt and data headers)" : "damaged file";
    case -993: return "the file could not be read";
    case -995: return "the WAV file was not recognised";
    case -996: return wav ? "not a WAV file, or a damaged one" : "not an S8B file, or a damaged one";
    case -997: return "the file does not exist or cannot be opened";
    case -998: return "no file name, or the sound has no buffer";
    case -999: return "DirectSound refused the sound's buffer";
    case -1000: return "the sound data could not be decoded";
    default: return "unknown result";
  }
}

// Waits until every sound is stopped, polling the mixer as the game's frame loop does; a sound
// gets its own length and two more seconds at most.
void WaitFor(rkSoundMixerDirectX &mixer, const std::vector<rkSoundDirectX *> &sounds) {
  int32_t longest = 0;
  for (rkSoundDirectX *s : sounds) longest = s->m_Time > longest ? s->m_Time : longest;
  DWORD start = timeGetTime();
  for (;;) {
    bool playing = false;
    for (rkSoundDirectX *s : sounds)
      playing = playing || mixer.GetState(s->m_ID) == RKSOUND_PLAYING;
    if (!playing || timeGetTime() - start > DWORD(longest) + 2000) return;
    mixer.Update();
    Sleep(10);
  }
}

}  // namespace

int main(int argc, char **argv) {
  bool together = false;
  std::vector<const char *> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--together") == 0)
      together = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--together] FILE...\n", argv[0]);
    return 2;
  }
  // DirectSound only ties its cooperative level to the window handle; no window is shown.
  HWND window = reinterpret_cast<HWND>(uintptr_t(1));
  rkSoundMixerDirectX *mixer =
      new rkSoundMixerDirectX("LeMixerDirectX", window, -1, 1, nullptr, 0, 1, 0);
  if (!mixer->m_DirectSound) {
    std::fprintf(stderr, "play-sound: no DirectSound\n");
    mixer->Release();
    return 1;
  }
  int status = 0;
  std::vector<rkSoundDirectX *> sounds;
  for (const char *path : files) {
    rkSoundDirectX *sound = new rkSoundDirectX(mixer->m_DirectSound, path, 1, -1);
    int32_t result = IsWav(path) ? sound->LoadWAV(path) : sound->LoadS8B(path);
    std::printf("%s: %s, %d Hz, %d bits, %d channels, %d ms, result %d (%s)\n", path,
                IsWav(path) ? "WAV" : "S8B", sound->m_Frequency, sound->m_BitsPerSample,
                sound->m_Channels, sound->m_Time, result, LoadResultText(IsWav(path), result));
    mixer->AddSound(sound);
    if (result != 0) {
      status = 1;
      continue;
    }
    sounds.push_back(sound);
  }
  for (rkSoundDirectX *sound : sounds) {
    mixer->Play(sound->m_ID, RKSOUND_PLAY_RESTART);
    if (!together) WaitFor(*mixer, {sound});
  }
  if (together) WaitFor(*mixer, sounds);
  mixer->Release();
  return status;
}
