// The pictures and clips of the map, the podium and the race start: the drawn map of the world
// with its places, the icon bar, the car markers blinking in the four body colours, the podium
// staircase, the racers' portraits at three sizes, the photo frame and the child's photo, the
// dance, and the five countdown clips of the start lights.
#include <cmath>
#include <string>
#include <vector>

#include "mkworld.h"
#include "canvas.h"

namespace mkworld {
namespace {

const uint32_t kInk = 0x181818;
const uint32_t kWhite = 0xF0F0F0;

// The map's ground, and the places in the rectangles the map's zones give them.
const uint32_t kMapGround = 0x58A048;
struct MapPlace {
  const char *label;
  int x0, y0, x1, y1;
  uint32_t colour;
};
const MapPlace kMapPlaces[] = {
    {"GARAGE", 290, 220, 354, 280, 0xC06030},  {"CIRCUIT", 286, 100, 366, 150, 0x909090},
    {"FERME", 56, 186, 176, 276, 0xC0A040},    {"CHATEAU", 484, 110, 564, 170, 0xA080C0},
    {"ESPACE", 435, 174, 487, 244, 0x3050A0},  {"LABO", 456, 300, 531, 370, 0x40A0A0},
    {"VILLE", 390, 5, 512, 65, 0xB04040},      {"ENVI", 190, 10, 300, 66, 0x406040},
};

// The body colours of the markers: 1 yellow, 2 red, 3 green, 4 blue.
struct Marker {
  const char *clip;
  uint32_t colour;
};
const Marker kMarkers[] = {
    {"Vmd\\CLignJ.vmd", 0xF0D020}, {"Vmd\\CLignR.vmd", 0xE02020},
    {"Vmd\\CLignV.vmd", 0x20C020}, {"Vmd\\CLignB.vmd", 0x2040F0},
};

// The racers of the portraits (1 to 3) by their badge colours, and the sizes G, N, P.
const struct {
  const char *stem;
  uint32_t colour;
} kRacers[] = {{"Map\\PodPlo", 0xE08020}, {"Map\\PodMon", 0x8040C0}, {"Map\\PodFan", 0x20A0A0}};

Canvas MapPicture() {
  Canvas c(640, 400, kMapGround);
  // The roads between the places, light grey, under them.
  const int centres[][2] = {{322, 250}, {326, 125}, {116, 231}, {524, 140},
                            {461, 209}, {493, 335}, {451, 35},  {245, 38}};
  for (const auto &p : centres) c.Line(320, 200, p[0], p[1], 6, 0xB0B0A0);
  for (const MapPlace &p : kMapPlaces) {
    c.Rect(p.x0, p.y0, p.x1, p.y1, p.colour);
    c.Frame(p.x0, p.y0, p.x1, p.y1, 2, kInk);
    int w = Canvas::TextWidth(p.label, 1);
    c.Text((p.x0 + p.x1 - w) / 2, (p.y0 + p.y1) / 2 - 3, 1, p.label, kWhite);
  }
  return c;
}

Canvas IconBar() {
  Canvas c(640, 80, 0x504438);
  c.Rect(0, 0, 639, 3, 0x807060);
  return c;
}

Canvas PodiumPicture() {
  Canvas c(640, 400, 0x80B8E8);
  // The staircase: one step under each portrait, the first place highest.
  const int tops[4] = {189, 234, 298, 355};
  const int lefts[4] = {13, 150, 288, 427};
  for (int i = 0; i < 4; ++i) {
    c.Rect(lefts[i], tops[i], lefts[i] + 200, 399, Shade(0xD0A060, 1.0 - 0.08 * i));
    c.Frame(lefts[i], tops[i], lefts[i] + 200, 399, 2, kInk);
    std::string n = std::to_string(i + 1);
    c.Text(lefts[i] + 100 - Canvas::TextWidth(n, 3) / 2, tops[i] + 8, 3, n, kWhite);
  }
  return c;
}

// A racer's face in a frame: bigger and happier at the first place.
Canvas Portrait(uint32_t colour, char size) {
  Canvas c(200, 180);
  c.Rect(4, 4, 195, 175, Shade(colour, 0.5));
  c.Frame(4, 4, 195, 175, 4, kWhite);
  double radius = size == 'G' ? 70 : size == 'N' ? 60 : 50;
  c.Disc(100, 92, radius, colour);
  c.Disc(100 - radius * 0.35, 80, radius * 0.12, kInk);
  c.Disc(100 + radius * 0.35, 80, radius * 0.12, kInk);
  double smile = size == 'G' ? 0.5 : size == 'N' ? 0.35 : 0.2;
  c.Ellipse(100, 92 + radius * 0.35, radius * 0.45, radius * smile * 0.5, kInk);
  return c;
}

// The frame of the player's photo: a wooden border around an empty (black) window at (11, 10).
Canvas PhotoFrame() {
  Canvas c(200, 180, 0xA07040);
  c.Rect(11, 10, 188, 169, 0x000000);
  c.Frame(0, 0, 199, 179, 3, 0x603818);
  return c;
}

Canvas ChildPhoto() {
  Canvas c(178, 160, 0xF0E8A0);
  c.Disc(89, 84, 56, 0xF0C0A0);
  c.Ellipse(89, 40, 60, 24, 0x803818);
  c.Disc(68, 76, 7, kInk);
  c.Disc(110, 76, 7, kInk);
  c.Ellipse(89, 110, 22, 8, 0xC03030);
  return c;
}

// A dancing figure on black, its arms and legs at the phase.
Canvas DanceFrame(int phase) {
  Canvas c(160, 160);
  double a = std::sin(phase * 3.14159265 / 6.0);
  double x = 80 + 12 * a;
  c.Disc(x, 36, 16, 0xF0C0A0);
  c.Line(x, 52, 80, 104, 10, 0xE02020);
  c.Line(x, 62, x - 34, 40 - 20 * a, 6, 0xF0C0A0);
  c.Line(x, 62, x + 34, 40 + 20 * a, 6, 0xF0C0A0);
  c.Line(80, 104, 56 - 10 * a, 150, 7, 0x2040F0);
  c.Line(80, 104, 104 - 10 * a, 150, 7, 0x2040F0);
  return c;
}

// The start lights of a countdown clip, in the part of the event window that the windscreen
// shows (below row 90): clip 0 switches the board on, clips 1 to 3 light one more red light
// each (three, two, one), clip 4 turns them green.
Canvas StartLights(int clip, int frame) {
  Canvas c(256, 144);
  c.Rect(60, 94, 235, 140, 0x303030);
  c.Frame(60, 94, 235, 140, 3, 0x181818);
  int lit = clip == 0 ? 0 : clip == 4 ? 3 : clip;
  for (int i = 0; i < 3; ++i) {
    uint32_t colour = 0x402020;
    if (clip == 4) colour = frame % 4 < 2 ? 0x20E020 : 0x108010;
    else if (i < lit) colour = 0xF02020;
    else if (clip == 0 && frame > 7) colour = 0x603030;
    c.Disc(98 + 50 * i, 117, 19, colour);
  }
  return c;
}

bool WriteRaceScreens(const World &world) {
  std::vector<std::pair<std::string, Canvas>> pictures = {
      {"Map\\Carte.BMP", MapPicture()},     {"Map\\Barico.bmp", IconBar()},
      {"Map\\PodFond.bmp", PodiumPicture()}, {"Map\\PodFoto.bmp", PhotoFrame()},
      {"Map\\Danse15.bmp", Canvas(160, 160)},
  };
  for (const auto &racer : kRacers)
    for (char size : {'G', 'N', 'P'})
      pictures.push_back({std::string(racer.stem) + size + ".Bmp", Portrait(racer.colour, size)});
  for (const auto &picture : pictures)
    if (!picture.second.SaveBmp(world.Path(picture.first))) return false;
  if (!ChildPhoto().SaveBmp(world.sharedDir + "VELMOR.BMP")) return false;

  for (const Marker &marker : kMarkers) {
    Canvas lit(16, 16);
    lit.Disc(7.5, 7.5, 7, marker.colour);
    lit.Ring(7.5, 7.5, 5.5, 7.5, kInk);
    if (!SaveClip(world.Path(marker.clip), 0, 0, {lit, Canvas(16, 16)})) return false;
  }
  std::vector<Canvas> dance;
  for (int f = 0; f < 24; ++f) dance.push_back(DanceFrame(f));
  if (!SaveClip(world.Path("Vmd\\Danse15.vmd"), 0, 0, dance)) return false;
  for (int clip = 0; clip < 5; ++clip) {
    std::vector<Canvas> frames;
    for (int f = 0; f < 15; ++f) frames.push_back(StartLights(clip, f));
    if (!SaveClip(world.Path("Vmd\\depar" + std::to_string(clip) + ".vmd"), 0, 0, frames))
      return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(62, "map, podium and race start pictures and clips", WriteRaceScreens);

}  // namespace mkworld
