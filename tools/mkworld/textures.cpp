// The models' textures: the shared ones in Textures (found by name ending, so every name is
// "TX" + four letters), the sky and the mountains in two sizes in TexNorm (detail 0) and
// TexLight (details 1 and 2).
#include <cmath>

#include "shapes.h"

namespace mkworld {
namespace {

struct TextureRow {
  const char *name;
  Pattern pattern;
  int size;
  uint32_t base, other;
};
const TextureRow kTextures[] = {
    {"TXGRAS.BMP", Pattern::Noise, 64, 0x4E8A30, 0x78B048},
    {"TXPIST.BMP", Pattern::Noise, 64, 0x707070, 0x8C8C8C},
    {"TXDAMI.BMP", Pattern::Checker, 64, 0x101010, 0xF8F8F8},
    {"TXBARR.BMP", Pattern::Stripes, 64, 0xE02020, 0xF0F0F0},
    {"TXPLAN.BMP", Pattern::Planks, 64, 0x8A6034, 0xC09060},
    {"TXFOUL.BMP", Pattern::Leaves, 64, 0x3050C0, 0xF0D040},
    {"TXPIER.BMP", Pattern::Bricks, 64, 0xA8A090, 0xD8D0C0},
    {"TXBRIQ.BMP", Pattern::Bricks, 64, 0xA04830, 0xD8D0C8},
    {"TXTUIL.BMP", Pattern::Tiles, 64, 0xA83828, 0x702018},
    {"TXBOIS.BMP", Pattern::Planks, 64, 0x7A5028, 0xA87840},
    {"TXFEUI.BMP", Pattern::Leaves, 64, 0x206A18, 0x58A838},
    {"TXECOR.BMP", Pattern::Stripes, 64, 0x5A3A20, 0x7A5030},
    {"TXVITR.BMP", Pattern::Windows, 64, 0xE8DCC0, 0x5080C0},
    {"TXMETA.BMP", Pattern::Noise, 64, 0xA8B0B8, 0xD0D8E0},
    {"TXSABL.BMP", Pattern::Noise, 64, 0xC8B880, 0xE0D4A0},
    {"TXPORT.BMP", Pattern::Planks, 64, 0x3050A0, 0x6080D0},
    {"TXFLEU.BMP", Pattern::Leaves, 64, 0x60A040, 0xF0E040},
    {"TXRAYE.BMP", Pattern::Stripes, 64, 0xF0C020, 0xE03030},
    {"TXGLAC.BMP", Pattern::Noise, 64, 0x90B0D0, 0xB0D0F0},
};

// The road: grey with its edges and a dashed middle line along v.
fixtures::Picture RoadTexture() {
  fixtures::Picture p = MakeTexture(Pattern::Noise, 64, 0x8E8E8E, 0xA8A8A8, 11);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      bool edge = x < 3 || x > 60;
      bool middle = x >= 31 && x <= 32 && y < 32;
      if (edge || middle) p.pixels[size_t(y) * 64 + size_t(x)] = 0xF0F0F0;
    }
  return p;
}

// A sign: a white board with a blue border.
fixtures::Picture SignTexture() {
  fixtures::Picture p = MakeTexture(Pattern::Plain, 64, 0xF8F8F8, 0, 1);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (x < 6 || x > 57 || y < 6 || y > 57 || (y > 28 && y < 36 && x > 14 && x < 50))
        p.pixels[size_t(y) * 64 + size_t(x)] = 0x2050D0;
  return p;
}

// The day sky: deep blue above, pale at the horizon (the picture's bottom), a few clouds.
fixtures::Picture SkyTexture(int w, int h) {
  fixtures::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(size_t(w) * size_t(h));
  Random random(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float t = (float)y / (float)(h - 1);
      int r = (int)(60 + 150 * t), g = (int)(110 + 110 * t), b = (int)(210 + 40 * t);
      float cloud = std::sin(x * 6.2831853f * 3 / w) * std::sin(y * 6.2831853f * 2 / h + 1.0f);
      if (cloud > 0.55f) r = g = b = 240;
      (void)random;
      p.pixels[size_t(y) * size_t(w) + size_t(x)] = (uint32_t)(r << 16 | g << 8 | b);
    }
  return p;
}

// Mountains on black (the transparent colour): blue-grey peaks with snow.
fixtures::Picture MountainTexture(int w, int h) {
  fixtures::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign(size_t(w) * size_t(h), 0);
  for (int x = 0; x < w; ++x) {
    float a = x * 6.2831853f / w;
    float top = h * (0.25f + 0.2f * std::sin(a * 3) + 0.12f * std::sin(a * 7 + 1) + 0.06f * std::sin(a * 17));
    for (int y = 0; y < h; ++y) {
      if (y < top) continue;
      uint32_t colour = y < top + h * 0.08f ? 0xF0F0F8 : 0x607088 + (uint32_t)((y * 40 / h) << 8);
      p.pixels[size_t(y) * size_t(w) + size_t(x)] = colour;
    }
  }
  return p;
}

bool WriteTextures(const World &world) {
  uint32_t seed = 100;
  for (const TextureRow &row : kTextures)
    if (!WriteTexture(world, "Textures", row.name, MakeTexture(row.pattern, row.size, row.base, row.other, seed++)))
      return false;
  fixtures::Picture storm(32, 128, std::vector<uint32_t>(32 * 128, 0));
  return WriteTexture(world, "Textures", "TXROUT.BMP", RoadTexture()) &&
         WriteTexture(world, "Textures", "TXPANN.BMP", SignTexture()) &&
         WriteTexture(world, "Textures", "TXST00.BMP", storm) &&
         WriteTexture(world, "TexNorm", "CIEL256C.BMP", SkyTexture(256, 128)) &&
         WriteTexture(world, "TexLight", "CIEL256C.BMP", SkyTexture(128, 64)) &&
         WriteTexture(world, "TexNorm", "MONTAGN.BMP", MountainTexture(256, 64)) &&
         WriteTexture(world, "TexLight", "MONTAGN.BMP", MountainTexture(256, 64));
}

}  // namespace

MKWORLD_PART(10, "textures", WriteTextures);

}  // namespace mkworld
