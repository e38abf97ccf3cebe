// Drawing of the cockpit and screen pictures.
#include "screen_art.h"

#include <cmath>
#include <initializer_list>

namespace mkworld {
namespace {

const double kPi = 3.14159265358979;
const uint32_t kInk = 0x181818;  // outlines: dark, but not the transparent black
const uint32_t kWhite = 0xF0F0F0;
// The boards behind the buttons, also behind the buttons' own corners.
const uint32_t kYesNoBoard = 0xF0E0B0, kCircuitBoard = 0xD0D8E8, kLevelBoard = 0xF0A0C0;

// The bounce of an animated symbol: 0 at rest, up to amplitude pixels.
int Bounce(int phase, int amplitude) {
  return int(std::lround(-amplitude * std::sin(phase * kPi / 4.0)));
}

// A rounded panel filling the canvas, darker at the rim.
void Panel(Canvas &c, uint32_t colour, int inset = 0) {
  int w = c.Width(), h = c.Height();
  double r = std::min(w, h) / 5.0;
  c.Rect(inset + int(r), inset, w - 1 - inset - int(r), h - 1 - inset, Shade(colour, 0.6));
  c.Rect(inset, inset + int(r), w - 1 - inset, h - 1 - inset - int(r), Shade(colour, 0.6));
  for (double cx : {inset + r, w - 1 - inset - r})
    for (double cy : {inset + r, h - 1 - inset - r}) c.Disc(cx + 0.5, cy + 0.5, r, Shade(colour, 0.6));
  int b = 3;
  c.Rect(inset + int(r), inset + b, w - 1 - inset - int(r), h - 1 - inset - b, colour);
  c.Rect(inset + b, inset + int(r), w - 1 - inset - b, h - 1 - inset - int(r), colour);
  for (double cx : {inset + r, w - 1 - inset - r})
    for (double cy : {inset + r, h - 1 - inset - r}) c.Disc(cx + 0.5, cy + 0.5, r - b, colour);
}

void CentredText(Canvas &c, int cy, int scale, const std::string &text, uint32_t colour) {
  c.Text((c.Width() - Canvas::TextWidth(text, scale)) / 2, cy - 7 * scale / 2, scale, text, colour);
}

void Door(Canvas &c, double x, double y, double w, double h, uint32_t colour, double open) {
  c.Rect(int(x), int(y), int(x + w), int(y + h), kInk);
  double dw = w * (1.0 - 0.5 * open);
  c.Rect(int(x + 2), int(y + 2), int(x + dw - 2), int(y + h - 2), colour);
  c.Rect(int(x + 5), int(y + 5), int(x + dw - 5), int(y + h * 0.4), 0x90C8F0);  // window
  c.Rect(int(x + dw - 10), int(y + h * 0.55), int(x + dw - 5), int(y + h * 0.6), kWhite);
}

void Camera(Canvas &c, double cx, double cy, double size, uint32_t colour, bool inwards) {
  c.Rect(int(cx - size), int(cy - size * 0.6), int(cx + size * 0.6), int(cy + size * 0.6), kInk);
  c.Rect(int(cx - size + 2), int(cy - size * 0.6 + 2), int(cx + size * 0.6 - 2),
         int(cy + size * 0.6 - 2), colour);
  c.Disc(cx - size * 0.2, cy, size * 0.4, kInk);
  c.Disc(cx - size * 0.2, cy, size * 0.25, 0x60A0E0);
  c.Triangle(cx + size * 0.6, cy, cx + size * 1.1, cy - size * 0.5, cx + size * 1.1,
             cy + size * 0.5, kInk);
  // An arrow tells the way: into the car, or out of it.
  double ay = cy + size * 0.95, dir = inwards ? 1.0 : -1.0;
  c.Line(cx - size * 0.6, ay, cx + size * 0.6, ay, 3, kWhite);
  c.Triangle(cx + dir * size * 0.9, ay, cx + dir * size * 0.5, ay - 5, cx + dir * size * 0.5,
             ay + 5, kWhite);
}

void Car(Canvas &c, double cx, double cy, double size, uint32_t colour) {
  c.Rect(int(cx - size), int(cy - size * 0.2), int(cx + size), int(cy + size * 0.3), colour);
  c.Rect(int(cx - size * 0.5), int(cy - size * 0.55), int(cx + size * 0.45), int(cy - size * 0.2),
         colour);
  c.Rect(int(cx - size * 0.4), int(cy - size * 0.48), int(cx + size * 0.35), int(cy - size * 0.25),
         0x90C8F0);
  for (double wx : {cx - size * 0.55, cx + size * 0.55}) {
    c.Disc(wx, cy + size * 0.3, size * 0.25, kInk);
    c.Disc(wx, cy + size * 0.3, size * 0.1, 0xA0A0A0);
  }
}

void Map(Canvas &c, double x, double y, double w, double h) {
  for (int i = 0; i < 3; ++i) {
    uint32_t fold = i % 2 ? 0xD8D0A0 : 0xF0E8B8;
    c.Rect(int(x + w * i / 3), int(y), int(x + w * (i + 1) / 3), int(y + h), fold);
  }
  c.Line(x + w * 0.1, y + h * 0.8, x + w * 0.45, y + h * 0.3, 3, 0xC03030);
  c.Line(x + w * 0.45, y + h * 0.3, x + w * 0.9, y + h * 0.6, 3, 0xC03030);
  c.Disc(x + w * 0.3, y + h * 0.4, w * 0.06, 0x30A040);
  c.Disc(x + w * 0.75, y + h * 0.3, w * 0.06, 0x3050C0);
}

void Stairs(Canvas &c, int steps, int lit, uint32_t colour) {
  int w = c.Width(), h = c.Height();
  int stepW = (w - 24) / 3, stepH = (h - 24) / 3;
  for (int i = 0; i < 3; ++i) {
    uint32_t col = i < steps ? (i == lit ? kWhite : colour) : Shade(colour, 0.45);
    c.Rect(12 + i * stepW, h - 12 - (i + 1) * stepH, 12 + (i + 1) * stepW - 2, h - 12, col);
  }
}

}  // namespace

const ClipPlace kYesPlace{Icon::Yes, 54, 38, 96, 176};
const ClipPlace kNoPlace{Icon::No, 186, 36, 96, 180};
const ClipPlace kMapPlace{Icon::BackToMap, 54, 99, 280, 140};
const ClipPlace kCarPlace{Icon::BackToCar, 56, 243, 280, 140};
const ClipPlace kLadderPlaces[3] = {{Icon::Ladder1, 83, 132, 84, 216},
                                    {Icon::Ladder2, 180, 35, 84, 240},
                                    {Icon::Ladder3, 278, 87, 84, 264}};

Canvas DrawIcon(Icon icon, int width, int height, int phase) {
  Canvas c(width, height);
  const int b = Bounce(phase, 4);
  const double cx = width / 2.0, cy = height / 2.0;
  switch (icon) {
    case Icon::Sheet:
      Panel(c, 0x40A0A0);
      c.Rect(int(cx - 18), int(cy - 26 + b), int(cx + 18), int(cy + 26 + b), kWhite);
      for (int i = 0; i < 5; ++i)
        c.Rect(int(cx - 12), int(cy - 18 + i * 9 + b), int(cx + 12), int(cy - 16 + i * 9 + b),
               0x5070A0);
      break;
    case Icon::Level:
      Panel(c, 0x8050C0);
      Stairs(c, 3, -1, 0xE0C040);
      break;
    case Icon::Level1:
    case Icon::Level2:
    case Icon::Level3: {
      int level = icon == Icon::Level1 ? 1 : icon == Icon::Level2 ? 2 : 3;
      Panel(c, 0x8050C0);
      Stairs(c, level, phase % 4 == 1 ? level - 1 : -1, 0xE0C040);
      c.Text(10, 8 + b / 2, 3, std::to_string(level), kWhite);
      break;
    }
    case Icon::Help:
    case Icon::CockpitHelp: {
      bool bar = icon == Icon::Help;
      if (bar) Panel(c, 0x3060D0);
      else c.Ellipse(cx, cy, cx - 2, cy - 2, 0xE0B020);
      int scale = bar ? 7 : 5;
      CentredText(c, int(cy) + b, scale, "?", bar ? kWhite : 0x203080);
      break;
    }
    case Icon::Quit:
      Panel(c, 0xC03030);
      Door(c, cx - 22, 10, 44, height - 20, 0xE8A040, (phase % 8) / 7.0);
      break;
    case Icon::CockpitDoor:
      Door(c, 4, 2, width - 8, height - 5, 0xD04040, (phase % 8) / 7.0);
      break;
    case Icon::CameraIn:
    case Icon::CameraOut:
      c.Ellipse(cx, cy, cx - 1, cy - 1, icon == Icon::CameraIn ? 0x40A050 : 0x4070C0);
      Camera(c, cx - 6 + b / 2, cy - 6, 20, 0xB0B0B0, icon == Icon::CameraIn);
      break;
    case Icon::Yes:
    case Icon::No: {
      c.Fill(kYesNoBoard);
      bool yes = icon == Icon::Yes;
      uint32_t colour = yes ? 0x30B040 : 0xD03030;
      Panel(c, Shade(colour, phase == 0 ? 1.0 : 1.0 + 0.2 * std::sin(phase * kPi / 4)));
      if (yes) {  // a tick
        c.Line(cx - 28, cy + b, cx - 8, cy + 24 + b, 12, kWhite);
        c.Line(cx - 8, cy + 24 + b, cx + 30, cy - 30 + b, 12, kWhite);
      } else {  // a cross
        c.Line(cx - 26, cy - 26 + b, cx + 26, cy + 26 + b, 12, kWhite);
        c.Line(cx + 26, cy - 26 + b, cx - 26, cy + 26 + b, 12, kWhite);
      }
      break;
    }
    case Icon::BackToMap:
      c.Fill(kCircuitBoard);
      Panel(c, 0xE0A030);
      Map(c, 20, 20 + b, 110, 100);
      c.Text(150, 55 + b, 3, "CARTE", kInk);
      break;
    case Icon::BackToCar:
      c.Fill(kCircuitBoard);
      Panel(c, 0x40A0E0);
      Car(c, 70 + b, 75, 45, 0xE04040);
      c.Text(135, 60, 3, "VOITURE", kInk);
      break;
    case Icon::Ladder1:
    case Icon::Ladder2:
    case Icon::Ladder3: {
      int n = icon == Icon::Ladder1 ? 1 : icon == Icon::Ladder2 ? 2 : 3;
      uint32_t colour = n == 1 ? 0x40C060 : n == 2 ? 0xE0C040 : 0xE05040;
      c.Fill(kLevelBoard);
      Panel(c, colour);
      int rungs = height / 30;
      for (int i = 0; i < rungs; ++i)
        c.Rect(12, 20 + i * 30, width - 13, 24 + i * 30, Shade(colour, 0.5));
      c.Disc(cx, height - 40 + b, 18, kWhite);
      CentredText(c, height - 40 + b, 3, std::to_string(n), kInk);
      break;
    }
  }
  return c;
}

Canvas DrawEyes(double look, double open) {
  Canvas c(80, 40);
  for (double ex : {20.0, 60.0}) {
    c.Ellipse(ex, 20, 17, 17 * open + 1, kInk);
    if (open > 0.2) {
      c.Ellipse(ex, 20, 15, 15 * open, kWhite);
      c.Disc(ex + look * 7, 21, 6 * open, 0x2050A0);
      c.Disc(ex + look * 7, 21, 3 * open, 0x101820);
    }
  }
  return c;
}

Canvas DrawKeyboard(int litKey) {
  Canvas c(256, 144);
  Panel(c, 0x505868);
  int key = 0;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 10; ++col, ++key) {
      int x = 14 + col * 23 + (row % 2) * 8, y = 14 + row * 28;
      c.Rect(x, y, x + 19, y + 23, kInk);
      c.Rect(x + 1, y + 1, x + 18, y + 21, key == litKey ? 0xF0D040 : 0xC8C8C8);
    }
  }
  // The arrows, the drive keys.
  c.Rect(100, 124, 156, 136, litKey == 40 ? 0xF0D040 : 0xC8C8C8);
  return c;
}

Canvas DrawCockpit(uint32_t body) {
  Canvas c(640, 480, 0);
  const uint32_t dash = Shade(body, 0.55), trim = Shade(body, 0.8);
  // Roof, pillars and dashboard; the windscreen between them stays black (transparent).
  c.Rect(0, 0, 639, 89, body);
  c.Rect(0, 70, 639, 89, trim);
  c.Rect(0, 90, 35, 283, body);
  c.Rect(600, 90, 639, 283, body);
  c.Triangle(36, 90, 80, 90, 36, 140, body);   // rounded windscreen corners
  c.Triangle(599, 90, 560, 90, 599, 140, body);
  c.Triangle(36, 283, 36, 240, 80, 283, body);
  c.Triangle(599, 283, 599, 240, 560, 283, body);
  c.Rect(0, 284, 639, 479, dash);
  c.Rect(0, 284, 639, 296, trim);
  // Rear-view mirror.
  c.Rect(270, 10, 370, 40, kInk);
  c.Rect(274, 14, 366, 36, 0x7090B0);
  // Radio under "Cockpit Radio".
  c.Rect(35, 355, 156, 412, kInk);
  c.Rect(39, 359, 152, 408, 0x303840);
  c.Rect(46, 366, 116, 382, 0x40D070);
  c.Disc(136, 374, 10, 0xB0B0B0);
  for (int i = 0; i < 4; ++i) c.Rect(46 + i * 18, 392, 58 + i * 18, 402, 0xB0B0B0);
  // The folded map under "Cockpit Carte".
  Map(c, 22, 424, 144, 52);
  // Petrol gauge: CockDn's rectangle (190..199, 118..178) in the whole picture.
  c.Rect(186, 398, 203, 466, kInk);
  c.Rect(190, 402, 199, 462, 0x302020);
  c.Text(188, 468, 1, "E", kWhite);
  // Dials behind the wheel.
  for (double dx : {250.0, 390.0}) {
    c.Disc(dx, 330, 26, kInk);
    c.Disc(dx, 330, 23, 0xE8E8E0);
    c.Line(dx, 330, dx + 14, 316, 2, 0xC02020);
  }
  // The computer's face under "Cockpit Yeux" (eyes at 508, 328, mouth at 530, 370).
  c.Rect(490, 315, 590, 395, kInk);
  c.Rect(493, 318, 587, 392, 0x8090A0);
  // Help and door buttons' wells.
  c.Rect(470, 410, 525, 479, Shade(dash, 0.7));
  c.Rect(537, 411, 605, 479, Shade(dash, 0.7));
  return c;
}

Canvas DrawWheel() {
  Canvas c(208, 160, 0);
  const double cx = 104, cy = 80;
  c.Ring(cx, cy, 62, 76, kInk);
  c.Ring(cx, cy, 64, 74, 0x383838);
  for (double a : {0.0, kPi, kPi / 2}) {
    c.Line(cx, cy, cx + 66 * std::cos(a), cy + 66 * std::sin(a), 12, 0x383838);
  }
  c.Disc(cx, cy, 26, kInk);
  c.Disc(cx, cy, 23, 0x505050);
  c.Text(int(cx) - 11, int(cy) - 7, 2, "OO", 0xD0A020);  // the horn's badge
  c.Rect(int(cx) - 4, int(cy) - 76, int(cx) + 4, int(cy) - 64, 0xE0C020);  // top mark
  return c;
}

static void PlaceButtons(Canvas &board, std::initializer_list<const ClipPlace *> places) {
  for (const ClipPlace *p : places)
    board.Blit(DrawIcon(p->icon, p->width, p->height, 0), 0, 0, p->width, p->height, p->x, p->y);
}

Canvas DrawYesNoBoard() {
  Canvas c(300, 240);
  Panel(c, kYesNoBoard);
  PlaceButtons(c, {&kYesPlace, &kNoPlace});
  return c;
}

Canvas DrawCircuitBoard() {
  Canvas c(400, 400);
  Panel(c, kCircuitBoard);
  c.Text(54, 40, 3, "RETOUR", kInk);
  PlaceButtons(c, {&kMapPlace, &kCarPlace});
  return c;
}

Canvas DrawLevelBoard() {
  Canvas c(450, 400);
  Panel(c, kLevelBoard);
  c.Disc(60, 70, 40, 0xF0D0B0);  // the clown's face
  c.Disc(60, 76, 9, 0xE02020);
  c.Disc(46, 60, 5, kInk);
  c.Disc(74, 60, 5, kInk);
  PlaceButtons(c, {&kLadderPlaces[0], &kLadderPlaces[1], &kLadderPlaces[2]});
  return c;
}

}  // namespace mkworld
