// The sky and mountain clips and the storm's lightning pictures. Each clip has 16 frames that
// loop: frame 0 is the day look, frame 8 the ghost-world look, the frames between blend from one
// to the other. The clips are drawn whole into the textures CIEL256C.BMP (256 x 128 at the
// highest detail, 128 x 64 at the middle one) and MONTAGN.BMP (256 x 64, black above the
// ridge, where the texture is transparent). The storm pictures are white and blue lightning on
// black, the size of the storm sprite's texture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "image_writer.h"
#include "mkworld.h"
#include "vmd_writer.h"

namespace mkworld {
namespace {

const int kFrames = 16;

struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb day, Rgb ghost, float t) {
  return {day.r + (ghost.r - day.r) * t, day.g + (ghost.g - day.g) * t,
          day.b + (ghost.b - day.b) * t};
}

// How far frame f is towards the ghost look: 0 at frame 0, 1 at frame 8, back to 0 at 16.
float GhostAmount(int frame) {
  return frame <= kFrames / 2 ? (float)frame / (kFrames / 2) : (float)(kFrames - frame) / (kFrames / 2);
}

VmdPicture Picture(uint32_t w, uint32_t h) {
  VmdPicture p;
  p.width = w;
  p.height = h;
  p.bytesPerPixel = 3;
  p.pixels.assign(size_t(w) * h * 3, 0);
  return p;
}

// Blue, green, red, as the 24-bit frame bitmap holds them.
void Put(VmdPicture &p, uint32_t x, uint32_t y, Rgb c) {
  uint8_t *at = p.Row(y) + size_t(x) * 3;
  at[0] = (uint8_t)(std::fmax(0.0f, std::fmin(1.0f, c.b)) * 255.0f);
  at[1] = (uint8_t)(std::fmax(0.0f, std::fmin(1.0f, c.g)) * 255.0f);
  at[2] = (uint8_t)(std::fmax(0.0f, std::fmin(1.0f, c.r)) * 255.0f);
}

// The sky: a gradient from the zenith (top row) to the horizon, with soft clouds by day and a
// red glow under purple in the ghost world.
VmdPicture Sky(uint32_t w, uint32_t h, int frame) {
  float t = GhostAmount(frame);
  VmdPicture p = Picture(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float v = (float)y / (float)(h - 1);  // 0 top, 1 horizon
      float u = (float)x / (float)w;
      Rgb day = Mix({0.25f, 0.45f, 0.95f}, {0.75f, 0.88f, 1.0f}, v);
      float cloud = std::sin(u * 6.2831853f * 3.0f + v * 4.0f) * std::sin(v * 9.0f + u * 20.0f);
      if (cloud > 0.55f) day = Mix(day, {1, 1, 1}, (cloud - 0.55f) * 2.0f);
      Rgb ghost = Mix({0.15f, 0.02f, 0.2f}, {0.6f, 0.12f, 0.08f}, v * v);
      Put(p, x, y, Mix(day, ghost, t));
    }
  return p;
}

// The mountains: a ridge of peaks; above it black (transparent), below it rock, snow-capped by
// day and dark red in the ghost world.
VmdPicture Mountains(uint32_t w, uint32_t h, int frame) {
  float t = GhostAmount(frame);
  VmdPicture p = Picture(w, h);
  for (uint32_t x = 0; x < w; ++x) {
    float u = (float)x / (float)w * 6.2831853f;
    float ridge = 0.35f + 0.2f * std::sin(u * 3.0f) + 0.1f * std::sin(u * 7.0f + 1.0f) +
                  0.05f * std::sin(u * 17.0f);
    uint32_t top = (uint32_t)(ridge * (float)h);
    for (uint32_t y = top; y < h; ++y) {
      float depth = (float)(y - top) / (float)h;
      Rgb day = depth < 0.08f ? Rgb{0.95f, 0.95f, 0.98f} : Mix({0.45f, 0.5f, 0.55f}, {0.3f, 0.45f, 0.3f}, depth);
      Rgb ghost = Mix({0.35f, 0.08f, 0.1f}, {0.12f, 0.02f, 0.08f}, depth);
      Rgb c = Mix(day, ghost, t);
      if (c.r + c.g + c.b < 0.05f) c = {0.02f, 0.02f, 0.02f};  // never the transparent black
      Put(p, x, y, c);
    }
  }
  return p;
}

bool WriteClip(const World &world, const char *name, uint32_t w, uint32_t h,
               VmdPicture (*frame)(uint32_t, uint32_t, int)) {
  std::vector<VmdPicture> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(frame(w, h, f));
  VmdEncoding encoding;
  encoding.method = 2;
  if (!VmdWriteFile(world.Path(name), VmdClipFromPictures(VMD_FLAG_24BIT, 0, 0, frames, encoding))) {
    fprintf(stderr, "mkworld: cannot write %s\n", name);
    return false;
  }
  return true;
}

// Lightning n: a jagged bolt from the top to the bottom with a branch, 32 x 128.
bool WriteStormPicture(const World &world, int n) {
  const int w = 32, h = 128;
  std::vector<uint32_t> pixels(size_t(w) * h, 0);
  uint32_t seed = 97u * (uint32_t)n + 13u;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 16) % 7) - 3;
  };
  auto bolt = [&](int x, int y0, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y) {
      x = std::max(2, std::min(w - 3, x + next()));
      for (int dx = -1; dx <= 1; ++dx) pixels[size_t(y) * w + size_t(x + dx)] = dx == 0 ? 0xFFFFFF : colour;
    }
    return x;
  };
  int x = bolt(w / 2, 0, h, 0x8080FF);
  (void)x;
  bolt(w / 2 + (n % 2 ? 6 : -6), h / 3, h / 3 + 30 + 5 * n, 0x6060C0);
  char name[32];
  snprintf(name, sizeof(name), "Textures\\Storm%d.bmp", n);
  fixtures::BmpOptions options;
  options.bits = 24;
  if (!fixtures::WriteFile(world.Path(name), fixtures::WriteBmp(fixtures::Picture(w, h, pixels), options))) {
    fprintf(stderr, "mkworld: cannot write %s\n", name);
    return false;
  }
  return true;
}

bool WriteSky(const World &world) {
  bool ok = WriteClip(world, "Vmd\\Ciel.vmd", 256, 128, Sky) &&
            WriteClip(world, "Vmd\\LCiel.vmd", 128, 64, Sky) &&
            WriteClip(world, "Vmd\\Montagn.vmd", 256, 64, Mountains);
  for (int n = 1; ok && n <= 5; ++n) ok = WriteStormPicture(world, n);
  return ok;
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(66, "sky, mountain clips and lightning", mkworld::WriteSky);
