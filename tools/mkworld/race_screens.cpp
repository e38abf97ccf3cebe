// The pictures and clips of the map, the podium and the race start: the drawn map of the world
// with its places, the icon bar, the car markers blinking in the four body colours, the podium
// staircase, the racers' portraits at three sizes, the photo frame and the child's photo, the
// dance, and the five countdown clips of the start lights.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mkworld.h"
#include "racers.h"
#include "screen_art.h"

namespace mkworld {
namespace {

const uint32_t kInk = 0x181818;
const uint32_t kWhite = 0xF0F0F0;

// The map's ground, and the places in the rectangles the map's zones give them.
const uint32_t kMapGround = 0x58A048;
// The names are cut in two where a line of letters large enough to be read at 512 x 384 would
// not fit in the zone.
struct MapPlace {
  const char *lines[2];
  int x0, y0, x1, y1;
  uint32_t colour;
};
const MapPlace kMapPlaces[] = {
    {{"GA-", "RAGE"}, 290, 220, 354, 280, 0xC06030},
    {{"CIR-", "CUIT"}, 286, 100, 366, 150, 0x808890},
    {{"FERME"}, 56, 186, 176, 276, 0xC09030},
    {{"CHA-", "TEAU"}, 484, 110, 564, 170, 0x9070B0},
    {{"ES-", "PACE"}, 435, 174, 487, 244, 0x3050A0},
    {{"LABO"}, 456, 300, 531, 370, 0x309090},
    {{"VILLE"}, 390, 5, 512, 65, 0xB04040},
    {{"ENVI"}, 190, 10, 300, 66, 0x305830},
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
} kRacers[] = {{"Map\\PodPlo", kRacerColours[0]},
               {"Map\\PodMon", kRacerColours[1]},
               {"Map\\PodFan", kRacerColours[2]}};

Canvas MapPicture() {
  Canvas c(640, 400, kMapGround);
  // The roads between the places, light grey, under them; the ground around each place keeps
  // the place apart from its road.
  const int centres[][2] = {{322, 250}, {326, 125}, {116, 231}, {524, 140},
                            {461, 209}, {493, 335}, {451, 35},  {245, 38}};
  for (const auto &p : centres) c.Line(320, 200, p[0], p[1], 6, 0xB0B0A0);
  for (const MapPlace &p : kMapPlaces) c.Rect(p.x0 - 4, p.y0 - 4, p.x1 + 4, p.y1 + 4, kMapGround);
  for (const MapPlace &p : kMapPlaces) {
    c.Rect(p.x0, p.y0, p.x1, p.y1, p.colour);
    c.Frame(p.x0, p.y0, p.x1, p.y1, 2, kInk);
    const int lines = p.lines[1] != nullptr ? 2 : 1;
    int widest = 0;
    for (int i = 0; i < lines; ++i) widest = std::max(widest, Canvas::TextWidth(p.lines[i], 1));
    // The largest letters that fit, at least two pixels a dot.
    int scale = 3;
    while (scale > 2 && (widest * scale > p.x1 - p.x0 - 8 || lines * 9 * scale > p.y1 - p.y0 - 6))
      --scale;
    const int height = lines * 7 * scale + (lines - 1) * 2 * scale;
    int y = (p.y0 + p.y1 + 1 - height) / 2;
    for (int i = 0; i < lines; ++i, y += 9 * scale) {
      int w = Canvas::TextWidth(p.lines[i], scale);
      int x = (p.x0 + p.x1 + 1 - w) / 2;
      c.Text(x + 1, y + 1, scale, p.lines[i], kInk);  // a shadow under the letters
      c.Text(x, y, scale, p.lines[i], kWhite);
    }
  }
  return c;
}

// The podium's places: the top left corners where the game draws the portraits, and the size
// every portrait picture has. The portraits stand side by side, each narrower than the step
// from one place to the next, so that none covers another and every step's number shows.
const int kPlaceAt[4][2] = {{13, 9}, {150, 54}, {288, 118}, {427, 176}};
const int kPortraitWidth = 132, kPortraitHeight = 168;

Canvas PodiumPicture() {
  Canvas c(640, 400, 0x80B8E8);
  // The staircase: a step under each portrait, the first place highest, each step reaching to
  // the next place; the steps go without outlines.
  for (int i = 0; i < 4; ++i) {
    const int left = kPlaceAt[i][0], top = kPlaceAt[i][1] + kPortraitHeight + 2;
    const int right = i < 3 ? kPlaceAt[i + 1][0] - 1 : left + kPortraitWidth + 4;
    c.Rect(left, top, right, 399, Shade(0xD0A060, 1.0 - 0.08 * i));
    // The number below the place's zone, which reaches 180 rows down: it is no button.
    std::string n = std::to_string(i + 1);
    c.Text(left + kPortraitWidth / 2 - Canvas::TextWidth(n, 3) / 2, kPlaceAt[i][1] + 184, 3, n,
           kWhite);
  }
  return c;
}

// A racer's face in a frame: bigger and happier at the first place. The first column stays
// transparent: the zones begin one pixel right of the portraits.
Canvas Portrait(uint32_t colour, char size) {
  Canvas c(kPortraitWidth, kPortraitHeight);
  c.Rect(2, 2, kPortraitWidth - 3, kPortraitHeight - 3, Shade(colour, 0.5));
  c.Frame(2, 2, kPortraitWidth - 3, kPortraitHeight - 3, 4, kWhite);
  const double radius = size == 'G' ? 54 : size == 'N' ? 44 : 38;
  const double cx = kPortraitWidth / 2.0, cy = kPortraitHeight / 2.0;
  c.Disc(cx, cy, radius, colour);
  c.Disc(cx - radius * 0.35, cy - 12, radius * 0.12, kInk);
  c.Disc(cx + radius * 0.35, cy - 12, radius * 0.12, kInk);
  double smile = size == 'G' ? 0.5 : size == 'N' ? 0.35 : 0.2;
  c.Ellipse(cx, cy + radius * 0.35, radius * 0.45, radius * smile * 0.5, kInk);
  return c;
}

// The frame of the player's photo, the size of the other portraits: a wooden border around an
// empty (black) window at (11, 10), where the game puts the photo.
const int kPhotoWidth = kPortraitWidth - 22, kPhotoHeight = kPortraitHeight - 20;
Canvas PhotoFrame() {
  Canvas c(kPortraitWidth, kPortraitHeight, 0xA07040);
  c.Rect(11, 10, 10 + kPhotoWidth, 9 + kPhotoHeight, 0x000000);
  c.Frame(1, 0, kPortraitWidth - 1, kPortraitHeight - 1, 3, 0x603818);
  c.Rect(0, 0, 0, kPortraitHeight - 1, 0x000000);
  return c;
}

// The child's photo, filling the frame's window.
Canvas ChildPhoto() {
  Canvas c(kPhotoWidth, kPhotoHeight, 0xF0E8A0);
  const double cx = kPhotoWidth / 2.0;
  c.Disc(cx, 80, 42, 0xF0C0A0);
  c.Ellipse(cx, 42, 46, 20, 0x803818);
  c.Disc(cx - 15, 74, 5, kInk);
  c.Disc(cx + 15, 74, 5, kInk);
  c.Ellipse(cx, 102, 16, 6, 0xC03030);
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

// The start lights of a countdown clip, filling the cockpit's event window: clip 0 switches
// the board on, clips 1 to 3 light one more red light each (three, two, one), clip 4 turns
// them green.
Canvas StartLights(int clip, int frame) {
  Canvas c(kEventWidth, kEventHeight, 0x6090D0);
  c.Frame(0, 0, kEventWidth - 1, kEventHeight - 1, 4, 0x606870);
  c.Rect(12, 30, kEventWidth - 13, 114, 0x303030);
  c.Frame(12, 30, kEventWidth - 13, 114, 3, 0x181818);
  int lit = clip == 0 ? 0 : clip == 4 ? 3 : clip;
  for (int i = 0; i < 3; ++i) {
    uint32_t colour = 0x402020;
    if (clip == 4) colour = frame % 4 < 2 ? 0x20E020 : 0x108010;
    else if (i < lit) colour = 0xF02020;
    else if (clip == 0 && frame > 7) colour = 0x603030;
    c.Disc(40 + 48 * i, 72, 20, colour);
  }
  return c;
}

bool WriteRaceScreens(const World &world) {
  std::vector<std::pair<std::string, Canvas>> pictures = {
      {"Map\\Carte.BMP", MapPicture()},     {"Map\\Barico.bmp", DrawIconBar()},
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
    // The marker blinks between its colour and a darker one: it is the car's zone, always seen.
    Canvas lit(16, 16), dim(16, 16);
    lit.Disc(8, 8, 8, kInk);
    lit.Disc(8, 8, 6.5, marker.colour);
    dim.Disc(8, 8, 8, kInk);
    dim.Disc(8, 8, 6.5, Shade(marker.colour, 0.55));
    if (!SaveClip(world.Path(marker.clip), 0, 0, {lit, dim})) return false;
  }
  std::vector<Canvas> dance;
  for (int f = 0; f < 24; ++f) dance.push_back(DanceFrame(f));
  if (!SaveClip(world.Path("Vmd\\Danse15.vmd"), 0, 0, dance)) return false;
  for (int clip = 0; clip < 5; ++clip) {
    std::vector<Canvas> frames;
    for (int f = 0; f < 15; ++f) frames.push_back(StartLights(clip, f));
    if (!SaveClip(world.Path("Vmd\\depar" + std::to_string(clip) + ".vmd"), kEventX, kEventY,
                  frames))
      return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(62, "map, podium and race start pictures and clips", WriteRaceScreens);

}  // namespace mkworld
