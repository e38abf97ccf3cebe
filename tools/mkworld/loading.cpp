// The loading screen: its picture "Map\Loading.bmp", the clip "Vmd\ChargOto.vmd" (a bar that
// fills in 18 frames, drawn at (160, 420) of the picture) and the voice heard meanwhile,
// "Sounds\Dozurive.S8B", a few words said while the world loads.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio.h"
#include "shapes.h"
#include "vmd_writer.h"

namespace mkworld {
namespace {

const int kBarX = 160, kBarY = 420, kBarW = 320, kBarH = 24, kBarFrames = 18;

fixtures::Picture LoadingPicture() {
  fixtures::Picture p;
  p.width = 640;
  p.height = 480;
  p.pixels.resize(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t c;
      if (y < 300) {
        float t = y / 300.0f;
        c = (uint32_t)((int)(70 + 140 * t) << 16 | (int)(120 + 100 * t) << 8 | 230);
      } else {
        c = ((x / 40 + y / 40) & 1) ? 0x48902C : 0x5AA238;
      }
      // A road running to the horizon, and the sun.
      float half = (y - 300) * 0.9f;
      if (y >= 300 && std::fabs(x - 320.0f) < half) c = std::fabs(x - 320.0f) < 4 && (y / 20) % 2 ? 0xF0F0F0 : 0x707070;
      if (std::hypot(x - 520.0f, y - 80.0f) < 40) c = 0xFFE040;
      // A dark frame round the bar.
      if (x >= kBarX - 4 && x < kBarX + kBarW + 4 && y >= kBarY - 4 && y < kBarY + kBarH + 4) c = 0x202040;
      p.pixels[size_t(y) * 640 + size_t(x)] = c;
    }
  return p;
}

bool WriteLoading(const World &world) {
  fixtures::BmpOptions options;
  options.bits = 24;
  if (!fixtures::WriteFile(world.Path("Map\\Loading.bmp"), fixtures::WriteBmp(LoadingPicture(), options))) {
    fprintf(stderr, "mkworld: cannot write Map\\Loading.bmp\n");
    return false;
  }
  std::vector<VmdPicture> frames;
  for (int f = 0; f < kBarFrames; ++f) {
    VmdPicture pic;
    pic.width = kBarW;
    pic.height = kBarH;
    pic.bytesPerPixel = 3;
    pic.pixels.resize(size_t(kBarW) * kBarH * 3);
    int filled = kBarW * (f + 1) / kBarFrames;
    for (int y = 0; y < kBarH; ++y)
      for (int x = 0; x < kBarW; ++x) {
        uint8_t *px = pic.Row((uint32_t)y) + size_t(x) * 3;
        bool lit = x < filled;
        px[0] = lit ? 0x20 : 0x50;              // blue
        px[1] = lit ? (uint8_t)(0xC0 + (y & 7) * 8) : 0x40;  // green
        px[2] = lit ? 0xF0 : 0x40;              // red
      }
    frames.push_back(pic);
  }
  VmdEncoding encoding;
  encoding.method = 2;
  VmdClip clip = VmdClipFromPictures(VMD_FLAG_24BIT, kBarX, kBarY, frames, encoding);
  if (!VmdWriteFile(world.Path("Vmd\\ChargOto.vmd"), clip)) {
    fprintf(stderr, "mkworld: cannot write Vmd\\ChargOto.vmd\n");
    return false;
  }
  // The voice: what is going on, spoken when espeak-ng is installed, else a short rising tune
  // of five notes.
  std::vector<float> voice = SpeakFrench(world, {"On prépare la route !"})[0];
  if (voice.empty()) {
    const float notes[] = {392, 440, 494, 523, 587};
    for (float f : notes)
      for (int i = 0; i < kSoundRate * 3 / 10; ++i) {
        float envelope = std::min(1.0f, i / 400.0f) * (1.0f - i / (kSoundRate * 0.3f));
        voice.push_back(0.3f * envelope * std::sin(6.2831853f * f * i / kSoundRate));
      }
  }
  if (!WriteSound(world, "Sounds\\Dozurive.S8B", voice)) return false;
  return true;
}

}  // namespace

MKWORLD_PART(60, "loading screen", WriteLoading);

}  // namespace mkworld
