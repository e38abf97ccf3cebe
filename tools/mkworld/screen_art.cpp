// Drawing of the cockpit and screen pictures.
#include "screen_art.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mkworld {
namespace {

const double kPi = 3.14159265358979;
const uint32_t kInk = 0x181818;  // outlines: dark, but not the transparent black
const uint32_t kWhite = 0xF0F0F0;
// The boards behind the buttons, also behind the buttons' own corners.
const uint32_t kYesNoBoard = 0xF0E0B0, kCircuitBoard = 0xD0D8E8, kLevelBoard = 0xF0A0C0;
// The dashboard's wells: the plain parts under the wheel and around the buttons.
const double kWellShade = 0.7;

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

// A five-pointed star.
void Star(Canvas &c, double cx, double cy, double r, uint32_t colour) {
  for (int i = 0; i < 5; ++i) {
    const double a = -kPi / 2 + i * 2 * kPi / 5;
    const double tx = cx + r * std::cos(a), ty = cy + r * std::sin(a);
    for (double side : {kPi / 5, -kPi / 5}) {
      const double b = a + side;
      c.Triangle(cx, cy, tx, ty, cx + r * 0.4 * std::cos(b), cy + r * 0.4 * std::sin(b), colour);
    }
  }
}

// A button filling the rectangle (inclusive): a rounded panel in its colour, brighter while
// its clip plays.
void Button(Canvas &c, int x0, int y0, int x1, int y1, uint32_t colour, int phase) {
  Canvas panel(x1 - x0 + 1, y1 - y0 + 1);
  Panel(panel, Shade(colour, phase == 0 ? 1.0 : 1.0 + 0.15 * std::sin(phase * kPi / 4)));
  for (int y = 0; y < panel.Height(); ++y)
    for (int x = 0; x < panel.Width(); ++x)
      if (panel.At(x, y) != 0) c.Set(x0 + x, y0 + y, panel.At(x, y));
}

void Tick(Canvas &c, double cx, double cy, double size, uint32_t colour) {
  c.Line(cx - size, cy, cx - size * 0.3, cy + size * 0.7, size * 0.35, colour);
  c.Line(cx - size * 0.3, cy + size * 0.7, cx + size, cy - size * 0.8, size * 0.35, colour);
}

void Cross(Canvas &c, double cx, double cy, double size, uint32_t colour) {
  c.Line(cx - size, cy - size, cx + size, cy + size, size * 0.35, colour);
  c.Line(cx + size, cy - size, cx - size, cy + size, size * 0.35, colour);
}

// The level buttons: one, two or three stars over the level's number.
const uint32_t kLevelColours[3] = {0x40C060, 0xE0C040, 0xE05040};

void LevelButton(Canvas &c, int level, int x0, int y0, int x1, int y1, int phase) {
  Button(c, x0, y0, x1, y1, kLevelColours[level - 1], phase);
  const int b = Bounce(phase, 4);
  const double cx = (x0 + x1) / 2.0, w = x1 - x0 + 1;
  const double r = std::min(w / 7.0, 12.0);
  for (int i = 0; i < level; ++i) {
    double sx = cx + (i - (level - 1) / 2.0) * (2.2 * r);
    Star(c, sx, y0 + 4 + r * 1.2 + b, r, kWhite);
  }
  const int scale = w >= 70 ? 8 : 6;
  std::string n = std::to_string(level);
  c.Text(int(cx) - Canvas::TextWidth(n, scale) / 2, (y0 + y1) / 2 - 7 * scale / 2 + 10 - b, scale,
         n, kWhite);
}

}  // namespace

Canvas DrawIcon(Icon icon, int width, int height, int phase) {
  Canvas c(width, height);
  const int b = Bounce(phase, 4);
  const double cx = width / 2.0, cy = height / 2.0;
  switch (icon) {
    case Icon::Sheet:
      c.Fill(kBarColour);
      Panel(c, 0x40A0A0);
      c.Rect(int(cx - 18), int(cy - 26 + b), int(cx + 18), int(cy + 26 + b), kWhite);
      for (int i = 0; i < 5; ++i)
        c.Rect(int(cx - 12), int(cy - 18 + i * 9 + b), int(cx + 12), int(cy - 16 + i * 9 + b),
               0x5070A0);
      break;
    case Icon::Level:
      c.Fill(kBarColour);
      Panel(c, 0x8050C0);
      Stairs(c, 3, -1, 0xE0C040);
      break;
    case Icon::Level1:
    case Icon::Level2:
    case Icon::Level3: {
      int level = icon == Icon::Level1 ? 1 : icon == Icon::Level2 ? 2 : 3;
      c.Fill(kBarColour);
      Panel(c, 0x8050C0);
      Stairs(c, level, phase % 4 == 1 ? level - 1 : -1, 0xE0C040);
      c.Text(10, 8 + b / 2, 3, std::to_string(level), kWhite);
      break;
    }
    case Icon::Help:
      c.Fill(kBarColour);
      Panel(c, 0x3060D0);
      CentredText(c, int(cy) + b, 7, "?", kWhite);
      break;
    case Icon::CockpitHelp:  // a yellow button filling the icon, on the dashboard's well
      Panel(c, 0xE0B020);
      CentredText(c, int(cy) + b, 5, "?", 0x203080);
      break;
    case Icon::Quit:
      c.Fill(kBarColour);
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
    case Icon::No:
    case Icon::BackToMap:
    case Icon::BackToCar:
    case Icon::Ladder1:
    case Icon::Ladder2:
    case Icon::Ladder3:
      break;  // the buttons of the boards: DrawBoard
  }
  return c;
}

Canvas DrawEmptyBarSlot(int width, int height) {
  Canvas c = DrawIconBar();
  Canvas slot(width, height);
  slot.Blit(c, 0, 0, width, height, 0, 0);
  return slot;
}

Canvas DrawIconBar() { return Canvas(640, 80, kBarColour); }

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

Canvas DrawKeyboard(Key lit, bool pressed) {
  Canvas c(kEventWidth, kEventHeight, 0x404858);
  c.Frame(0, 0, kEventWidth - 1, kEventHeight - 1, 4, 0x606870);
  // The arrow keys as an inverted T, the space bar under them.
  struct Cap {
    Key key;
    int x, y, w, h;
  };
  const Cap caps[] = {{Key::Up, 66, 10, 44, 40},    {Key::Left, 18, 54, 44, 40},
                      {Key::Down, 66, 54, 44, 40},  {Key::Right, 114, 54, 44, 40},
                      {Key::Space, 18, 100, 140, 32}};
  for (const Cap &k : caps) {
    bool on = k.key == lit;
    int down = on && pressed ? 3 : 0;
    c.Rect(k.x, k.y + 4, k.x + k.w - 1, k.y + k.h - 1, kInk);
    c.Rect(k.x + 1, k.y + down, k.x + k.w - 2, k.y + k.h - 5 + down, on ? 0xF0D040 : 0xC8C8C8);
    double mx = k.x + k.w / 2.0, my = k.y + (k.h - 4) / 2.0 + down;
    uint32_t mark = on ? 0x803010 : 0x505050;
    switch (k.key) {
      case Key::Up: c.Triangle(mx, my - 10, mx - 10, my + 8, mx + 10, my + 8, mark); break;
      case Key::Down: c.Triangle(mx, my + 10, mx - 10, my - 8, mx + 10, my - 8, mark); break;
      case Key::Left: c.Triangle(mx - 10, my, mx + 8, my - 10, mx + 8, my + 10, mark); break;
      case Key::Right: c.Triangle(mx + 10, my, mx - 8, my - 10, mx - 8, my + 10, mark); break;
      default: c.Rect(int(mx) - 30, int(my) - 2, int(mx) + 30, int(my) + 2, mark); break;
    }
  }
  return c;
}

Canvas DrawCockpit(uint32_t body) {
  Canvas c(640, 480, 0);
  const uint32_t dash = Shade(body, 0.55), trim = Shade(body, 0.8), well = Shade(dash, kWellShade);
  // Roof, pillars and dashboard; the windscreen between them stays black (transparent), and so
  // does the roof over the event window, which a frame surrounds.
  c.Rect(0, 0, 639, 89, body);
  c.Rect(0, 70, 639, 89, trim);
  c.Rect(kEventX - 4, 0, kEventX + kEventWidth + 3, 89, kInk);
  c.Rect(kEventX, 0, kEventX + kEventWidth - 1, 89, 0);
  c.Rect(0, 90, 35, 283, body);
  c.Rect(600, 90, 639, 283, body);
  c.Triangle(36, 90, 80, 90, 36, 140, body);   // rounded windscreen corners
  c.Triangle(599, 90, 560, 90, 599, 140, body);
  c.Triangle(36, 283, 36, 240, 80, 283, body);
  c.Triangle(599, 283, 599, 240, 560, 283, body);
  c.Rect(0, 284, 639, 479, dash);
  c.Rect(0, 284, 639, 296, trim);
  // Rear-view mirror, clear of the event window.
  c.Rect(300, 10, 400, 40, kInk);
  c.Rect(304, 14, 396, 36, 0x7090B0);
  // Radio filling "Cockpit Radio".
  c.Rect(35, 355, 156, 412, kInk);
  c.Rect(39, 359, 152, 408, 0x303840);
  c.Rect(46, 366, 116, 382, 0x40D070);
  c.Disc(136, 374, 10, 0xB0B0B0);
  for (int i = 0; i < 4; ++i) c.Rect(46 + i * 18, 392, 58 + i * 18, 402, 0xB0B0B0);
  // The folded map in "Cockpit Carte".
  Map(c, 20, 422, 148, 56);
  // The petrol gauge filling the help's "Cockpit Aide Essence": a pump over the tube in which
  // the game draws the level (CockDn's 190..199, 118..178 in the whole picture).
  c.Rect(180, 370, 210, 470, kInk);
  c.Rect(183, 373, 207, 467, 0x505860);
  c.Rect(189, 376, 201, 392, 0xD03020);  // the pump
  c.Rect(192, 379, 198, 384, kWhite);
  c.Rect(190, 402, 199, 462, 0x302020);
  // The well under the wheel, the help's "Cockpit Aide Volant".
  c.Rect(215, 340, 425, 479, well);
  // The computer's face filling "Cockpit Yeux" (eyes at 508, 328, mouth at 530, 370).
  c.Rect(490, 315, 590, 390, kInk);
  c.Rect(493, 318, 587, 387, 0x8090A0);
  // The wells of the help and door buttons, their zones.
  c.Rect(450, 405, 520, 479, well);
  c.Rect(532, 408, 600, 479, well);
  return c;
}

Canvas DrawWheel() {
  Canvas c(208, 210, 0);
  const double cx = 104, cy = 105;
  c.Ring(cx, cy, 64, 78, kInk);
  c.Ring(cx, cy, 66, 76, 0x383838);
  // The spokes stop short of the hub: the hub alone is the horn.
  for (double a : {0.0, kPi, kPi / 2})
    c.Line(cx + 40 * std::cos(a), cy + 40 * std::sin(a), cx + 68 * std::cos(a),
           cy + 68 * std::sin(a), 12, 0x383838);
  c.Disc(cx, cy, 35, kInk);
  c.Disc(cx, cy, 32, 0xD0A020);
  c.Disc(cx, cy, 24, 0xE8C040);
  c.Text(int(cx) - 11, int(cy) - 7, 2, "OO", 0x603010);  // the horn's badge
  c.Rect(int(cx) - 4, int(cy) - 78, int(cx) + 4, int(cy) - 66, 0xE0C020);  // top mark
  return c;
}

// --- the boards

const std::vector<BoardButton> &BoardButtons(Board board) {
  // The zones' rectangles less the board's place: (140, 87) yes/no, (120, 16) circuit, (95, 0)
  // level; the clips' positions are where the game puts the clips.
  static const std::vector<BoardButton> yesNo = {{Icon::Yes, 62, 128, 148, 212, 54, 38},
                                                 {Icon::No, 196, 128, 278, 214, 186, 36}};
  static const std::vector<BoardButton> circuit = {{Icon::BackToMap, 115, 53, 275, 173, 54, 99},
                                                   {Icon::BackToCar, 115, 194, 275, 314, 56, 243}};
  static const std::vector<BoardButton> level = {{Icon::Ladder1, 78, 240, 160, 340, 83, 132},
                                                 {Icon::Ladder2, 170, 170, 252, 268, 180, 35},
                                                 {Icon::Ladder3, 275, 250, 355, 350, 278, 87}};
  return board == Board::YesNo ? yesNo : board == Board::Circuit ? circuit : level;
}

namespace {

// A word across the foot of a board's button.
void CentredWord(Canvas &c, const BoardButton &k, const std::string &word) {
  c.Text((k.x0 + k.x1 + 1 - Canvas::TextWidth(word, 3)) / 2, k.y1 - 28, 3, word, kInk);
}

void DrawBoardButton(Canvas &c, const BoardButton &k, int phase) {
  const int b = Bounce(phase, 4);
  const double cx = (k.x0 + k.x1) / 2.0;
  switch (k.icon) {
    case Icon::Yes:
    case Icon::No: {
      // The mark in the upper half; the question's words ("OUI", "NON") come over the lower.
      bool yes = k.icon == Icon::Yes;
      Button(c, k.x0, k.y0, k.x1, k.y1, yes ? 0x30B040 : 0xD03030, phase);
      if (yes) Tick(c, cx, k.y0 + 24 + b, 16, kWhite);
      else Cross(c, cx, k.y0 + 24 + b, 13, kWhite);
      break;
    }
    case Icon::BackToMap:
      Button(c, k.x0, k.y0, k.x1, k.y1, 0xE0A030, phase);
      Map(c, k.x0 + 40, k.y0 + 10 + b, 80, 60);
      CentredWord(c, k, "CARTE");
      break;
    case Icon::BackToCar:
      Button(c, k.x0, k.y0, k.x1, k.y1, 0x40A0E0, phase);
      Car(c, k.x0 + 80 + b, k.y0 + 40, 36, 0xE04040);
      CentredWord(c, k, "VOITURE");
      break;
    case Icon::Ladder1:
    case Icon::Ladder2:
    case Icon::Ladder3:
      LevelButton(c, k.icon == Icon::Ladder1 ? 1 : k.icon == Icon::Ladder2 ? 2 : 3, k.x0, k.y0,
                  k.x1, k.y1, phase);
      break;
    default: break;
  }
}

}  // namespace

Canvas DrawBoard(Board board, int lit, int phase) {
  Canvas c = board == Board::YesNo     ? Canvas(300, 240)
             : board == Board::Circuit ? Canvas(400, 330)
                                       : Canvas(450, 400);
  switch (board) {
    case Board::YesNo:  // the question's mark over the two answers
      Panel(c, kYesNoBoard);
      c.Disc(170, 62, 44, Shade(kYesNoBoard, 0.85));
      CentredText(c, 62, 8, "?", 0x705030);
      break;
    case Board::Circuit:
      Panel(c, kCircuitBoard);
      break;
    case Board::Level:
      Panel(c, kLevelBoard);
      c.Disc(60, 70, 40, 0xF0D0B0);  // the clown's face
      c.Disc(60, 76, 9, 0xE02020);
      c.Disc(46, 60, 5, kInk);
      c.Disc(74, 60, 5, kInk);
      break;
  }
  const std::vector<BoardButton> &buttons = BoardButtons(board);
  for (size_t i = 0; i < buttons.size(); ++i)
    DrawBoardButton(c, buttons[i], int(i) == lit ? phase : 0);
  return c;
}

}  // namespace mkworld
