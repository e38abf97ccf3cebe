// The garage's and the petrol station's scenes (the event-window clips, the full-screen clips
// with their picture behind, their tunes), the cockpit's random event clips of both worlds,
// and the three hidden pictures. Clips move a small figure over a still picture, so that each
// frame changes only a little of it.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "image_writer.h"
#include "mkworld.h"
#include "s8b_writer.h"
#include "screen_art.h"

namespace mkworld {
namespace {

const double kPi = 3.14159265358979;

// The event window's still picture: a road under a sky, or the ghost world's dark violet.
Canvas EventBackdrop(bool ghost) {
  const int w = kEventWidth, h = kEventHeight;
  Canvas c(w, h, ghost ? 0x281838 : 0x6090D0);
  c.Rect(0, 96, w - 1, h - 1, ghost ? 0x182018 : 0x409040);
  c.Rect(0, 108, w - 1, 131, 0x505050);
  for (int x = 8; x < w; x += 40) c.Rect(x, 118, x + 19, 121, 0xE0E0E0);
  c.Frame(0, 0, w - 1, h - 1, 4, 0x606870);
  return c;
}

// Event clip n of a world: a figure crossing the window, each its own path and shape.
std::vector<Canvas> EventClip(bool ghost, int n) {
  std::vector<Canvas> frames;
  const uint32_t colours[5] = {0xE04030, 0xE0C020, 0x30A0E0, 0xE060C0, 0x40D060};
  uint32_t colour = ghost ? Shade(0xB0A0F0, 0.6 + 0.04 * n) : colours[n % 5];
  for (int f = 0; f < 30; ++f) {
    Canvas c = EventBackdrop(ghost);
    double x = 20 + (kEventWidth - 40.0) * f / 29.0;
    double y = 80 - 40 * std::fabs(std::sin(kPi * f * (n % 3 + 1) / 29.0));
    if (ghost) {  // a ghost floating along
      c.Disc(x, y, 14, colour);
      c.Rect((int)x - 14, (int)y, (int)x + 14, (int)y + 16, colour);
      c.Disc(x - 5, y - 3, 3, 0x101010);
      c.Disc(x + 5, y - 3, 3, 0x101010);
    } else if (n % 2) {  // a bouncing ball
      c.Disc(x, y, 12, colour);
    } else {  // a little bird
      c.Triangle(x - 14, y, x + 14, y, x, y - 10 + 8 * (f % 2), colour);
      c.Disc(x + 12, y - 3, 4, colour);
    }
    frames.push_back(c);
  }
  return frames;
}

// The garage's or the station's event-window clip, 24 frames: a spanner turning on the
// wheel, or the pump's nozzle filling the tank.
std::vector<Canvas> SceneIconClip(bool garage) {
  std::vector<Canvas> frames;
  for (int f = 0; f < 24; ++f) {
    Canvas c(kEventWidth, kEventHeight, garage ? 0x707880 : 0x90B0D0);
    c.Frame(0, 0, kEventWidth - 1, kEventHeight - 1, 4, 0x606870);
    if (garage) {
      c.Disc(88, 76, 44, 0x202020);
      c.Disc(88, 76, 20, 0xB0B0B0);
      double a = 2 * kPi * f / 24.0;
      c.Line(88, 76, 88 + 56 * std::cos(a), 76 + 56 * std::sin(a), 8, 0xE0C020);
    } else {
      c.Rect(14, 30, 60, 130, 0xD03020);
      c.Rect(22, 40, 52, 60, 0xF0F0F0);
      c.Rect(96, 60, 162, 130, 0x3050C0);
      c.Rect(104, 120 - 2 * f, 154, 125, 0xE0C020);  // the petrol rising
      c.Line(60, 90, 96, 70, 5, 0x202020);
    }
    frames.push_back(c);
  }
  return frames;
}

// The full-screen clip's 320 x 240 picture, drawn at (160, 120) of the black "Cutvmd": black
// around the figure, so that the picture behind shows through.
std::vector<Canvas> CutClip(bool garage) {
  std::vector<Canvas> frames;
  for (int f = 0; f < 36; ++f) {
    Canvas c(320, 240);
    if (garage) {  // the car lifted, the wheel changed
      double lift = 20 * std::sin(kPi * f / 35.0);
      c.Rect(60, (int)(120 - lift), 260, (int)(170 - lift), 0xC0C0C8);
      c.Disc(100, 180 - lift, 22, f < 18 ? 0x303030 : 0x101018);
      c.Disc(220, 180 - lift, 22, 0x303030);
      c.Disc(100, 180 - lift, 8, 0xA0A0A0);
    } else {  // the petrol flowing into the car
      c.Rect(20, 60, 80, 220, 0xD03020);
      c.Line(80, 120, 200, 140 + 2 * (f % 4), 6, 0x202020);
      c.Rect(200, 200 - 4 * f, 300, 220, 0xE0C020);
    }
    frames.push_back(c);
  }
  return frames;
}

// The picture behind the full-screen clip: the garage or the petrol station, the car in the
// body colour on the floor.
Canvas CutBackground(bool garage, uint32_t body) {
  Canvas c(640, 480, garage ? 0x808890 : 0x80B0E0);
  c.Rect(0, 360, 639, 479, garage ? 0x505058 : 0x606060);
  if (garage) {
    c.Rect(40, 60, 600, 100, 0xE0C020);
    c.Text(200, 70, 4, "GARAGE", 0x202020);
  } else {
    c.Rect(460, 120, 600, 360, 0xD03020);
    c.Text(60, 60, 4, "STATION", 0x202020);
  }
  c.Rect(120, 380, 520, 440, body);
  c.Disc(180, 450, 24, 0x202020);
  c.Disc(460, 450, 24, 0x202020);
  return c;
}

// A tune of rising notes with a soft ending, seconds long.
std::vector<int16_t> Jingle(float seconds, float base) {
  const int rate = 22050, count = (int)(seconds * (float)rate);
  std::vector<int16_t> pcm((size_t)count);
  const float steps[6] = {1.0f, 1.25f, 1.5f, 2.0f, 1.5f, 1.25f};
  for (int i = 0; i < count; ++i) {
    float t = (float)i / (float)rate;
    float f = base * steps[(int)(t * 4.0f) % 6];
    float fade = std::fmin(1.0f, std::fmin(t, seconds - t) * 20.0f);
    pcm[(size_t)i] = (int16_t)(8000.0f * fade * std::sin(6.2831853f * f * t));
  }
  return pcm;
}

bool WriteJingle(const World &world, const std::string &path, float seconds, float base) {
  S8BDesc desc;
  desc.data = S8BSamples16(Jingle(seconds, base));
  if (S8BWriteFile(world.Path(path), desc)) return true;
  fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
  return false;
}

// The hidden pictures: three small portraits, one of them a TGA file.
Canvas Portrait(int width, int height, uint32_t face, uint32_t hair) {
  Canvas c(width, height, 0x283050);
  c.Frame(0, 0, width - 1, height - 1, 3, 0xE0C060);
  double cx = width / 2.0, cy = height / 2.0 + 4, r = height / 3.0;
  c.Disc(cx, cy - r * 0.6, r * 0.9, hair);
  c.Disc(cx, cy, r, face);
  c.Disc(cx - r / 3, cy - r / 5, r / 8, 0x101010);
  c.Disc(cx + r / 3, cy - r / 5, r / 8, 0x101010);
  c.Line(cx - r / 3, cy + r / 2, cx + r / 3, cy + r / 2, 2, 0x802020);
  return c;
}

bool WriteTga(const World &world, const std::string &path, const Canvas &canvas) {
  fixtures::Picture picture;
  picture.width = canvas.Width();
  picture.height = canvas.Height();
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) picture.pixels.push_back(canvas.At(x, y));
  if (fixtures::WriteFile(world.Path(path), fixtures::WriteTga(picture, fixtures::TgaOptions())))
    return true;
  fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
  return false;
}

bool WriteCutScenes(const World &world) {
  char name[64];
  for (int n = 1; n <= 9; ++n) {
    snprintf(name, sizeof name, "Vmd\\CX-EVT%02d.VMD", n);
    if (!SaveClip(world.Path(name), kEventX, kEventY, EventClip(false, n))) return false;
  }
  for (int n = 1; n <= 10; ++n) {
    snprintf(name, sizeof name, "Vmd\\CF-EVT%02d.VMD", n);
    if (!SaveClip(world.Path(name), kEventX, kEventY, EventClip(true, n))) return false;
  }
  if (!SaveClip(world.Path("Vmd\\cx-gar01.vmd"), kEventX, kEventY, SceneIconClip(true)) ||
      !SaveClip(world.Path("Vmd\\cx-pom01.vmd"), kEventX, kEventY, SceneIconClip(false)) ||
      !SaveClip(world.Path("Vmd\\Cx-gar02.vmd"), 160, 120, CutClip(true)) ||
      !SaveClip(world.Path("Vmd\\Cx-pom02.vmd"), 160, 120, CutClip(false)))
    return false;
  // The event-window clips last 24 frames at one every 66 ms; the full-screen clips 36 frames
  // at 12 a second.
  if (!WriteJingle(world, "Sounds\\cx-gar01.s8b", 1.6f, 330.0f) ||
      !WriteJingle(world, "Sounds\\cx-pom01.s8b", 1.6f, 392.0f) ||
      !WriteJingle(world, "Sounds\\Cx-gar02.S8b", 3.0f, 262.0f) ||
      !WriteJingle(world, "Sounds\\Cx-pom02.S8b", 3.0f, 294.0f))
    return false;
  if (!Canvas(640, 480).SaveBmp(world.Path("Map\\Cutvmd.bmp"))) return false;
  const std::pair<char, uint32_t> bodies[4] = {
      {'j', 0xE0C030}, {'r', 0xD04030}, {'v', 0x40A050}, {'b', 0x4070D0}};
  for (const auto &body : bodies) {
    std::string letter(1, body.first);
    if (!CutBackground(true, body.second).SaveBmp(world.Path("Map\\cut" + letter + "pan.bmp")) ||
        !CutBackground(false, body.second).SaveBmp(world.Path("Map\\cut" + letter + "ess.bmp")))
      return false;
  }
  // The first picture goes at (64, 2) of the event window's sprite: its left part, under the
  // roof beside the window, stays empty (transparent).
  Canvas milsek(192, 142);
  milsek.Blit(Portrait(176, 142, 0xE0B090, 0x604020), 0, 0, 176, 142, 16, 0);
  return milsek.SaveBmp(world.Path("Map\\Milsek.bmp")) &&
         WriteTga(world, "Map\\OrvRova.TGA", Portrait(136, 84, 0xD0A080, 0x202020)) &&
         Portrait(176, 134, 0xF0C0A0, 0xC08020).SaveBmp(world.Path("Map\\Kestrane.bmp"));
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(68, "cut scenes, event clips and hidden pictures", mkworld::WriteCutScenes);
