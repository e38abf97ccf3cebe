// The pictures of the cockpit and of the 2D screens: icons, cockpit panel in its four colours,
// wheel, question boards, race display, arrows, badges and numbers, and the mouse cursors at
// both sizes.
#include <cmath>
#include <functional>
#include <string>

#include "mkworld.h"
#include "racers.h"
#include "screen_art.h"

namespace mkworld {
namespace {

const uint32_t kInk = 0x181818;
const uint32_t kWhite = 0xF0F0F0;

struct Job {
  std::string path;
  Canvas picture;
};

bool SaveAll(const World &world, const std::vector<Job> &jobs) {
  for (const Job &job : jobs)
    if (!job.picture.SaveBmp(world.Path(job.path))) return false;
  return true;
}

// The four cockpit pieces cut from the whole picture, as the game cuts them.
Canvas Piece(const Canvas &whole, int x0, int y0, int x1, int y1) {
  Canvas piece(x1 - x0 + 1, y1 - y0 + 1);
  piece.Blit(whole, x0, y0, piece.Width(), piece.Height(), 0, 0);
  return piece;
}

// The circuit part of the zone map (pixels from 180, 100 of a 512-pixel map) with the track.
Canvas CircuitMap() {
  Canvas c(144, 128, 0x204020);
  const double scale = 512 * 0.002349624;
  auto pixel = [scale](double x, double z, double *col, double *row) {
    *col = std::trunc(x * scale) + 256 - 180;
    *row = 256 - std::trunc(z * scale) - 100;
  };
  // The stadium of the track in its local frame (s along the grid, t to the left).
  auto world = [](double s, double t, double *x, double *z) {
    *x = 0.848048 * s + 0.529919 * t;
    *z = -0.529919 * s + 0.848048 * t;
  };
  std::vector<std::pair<double, double>> line;
  for (int i = 0; i <= 20; ++i) line.push_back({-62 + 2.0 * i, 28.4});
  for (int i = 0; i <= 18; ++i) {
    double a = -3.14159265 / 2 + 3.14159265 * i / 18;
    line.push_back({-22 + 16 * std::cos(a), 44.4 + 16 * std::sin(a)});
  }
  for (int i = 0; i <= 20; ++i) line.push_back({-22 - 2.0 * i, 60.4});
  for (int i = 0; i <= 18; ++i) {
    double a = 3.14159265 / 2 + 3.14159265 * i / 18;
    line.push_back({-62 + 16 * std::cos(a), 44.4 + 16 * std::sin(a)});
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 1; i < line.size(); ++i) {
      double x0, z0, x1, z1, c0, r0, c1, r1;
      world(line[i - 1].first, line[i - 1].second, &x0, &z0);
      world(line[i].first, line[i].second, &x1, &z1);
      pixel(x0, z0, &c0, &r0);
      pixel(x1, z1, &c1, &r1);
      c.Line(c0, r0, c1, r1, pass == 0 ? 12 : 8, pass == 0 ? 0xE0E0E0 : 0x707070);
    }
  }
  // The picture is drawn at (488, 8): its edges stay transparent, so that what shows lies in
  // the help's zone over it (490, 11 - 632, 134).
  c.Frame(0, 0, 143, 127, 1, 0);
  c.Rect(0, 0, 1, 127, 0);
  c.Rect(0, 0, 143, 2, 0);
  return c;
}

Canvas Arrow(uint32_t colour) {
  Canvas c(11, 11);  // points north; the border pixels stay empty
  c.Triangle(5.5, 1, 9.5, 9.5, 1.5, 9.5, colour);
  c.Rect(4, 6, 6, 9, Shade(colour, 0.6));
  return c;
}

Canvas Badge(uint32_t colour, bool car) {
  Canvas c(32, 32);
  c.Disc(16, 16, 15, kInk);
  c.Disc(16, 16, 13, colour);
  if (car) {
    c.Rect(7, 14, 25, 21, kWhite);
    c.Rect(11, 10, 21, 14, kWhite);
    c.Disc(11, 22, 3, kInk);
    c.Disc(21, 22, 3, kInk);
  } else {  // a creature's face
    c.Disc(11, 13, 3, kWhite);
    c.Disc(21, 13, 3, kWhite);
    c.Line(10, 22, 22, 22, 2, kInk);
  }
  return c;
}

Canvas Number(const std::string &text) {
  Canvas c(32, 32);
  c.Disc(16, 16, 15, 0x303060);
  c.Text(16 - Canvas::TextWidth(text, 3) / 2, 6, 3, text, kWhite);
  return c;
}

// Cursor pictures are drawn on a 32 grid and scaled to the size asked (32, or 16 for LC).
enum class Pointer { Hand, Finger, Press, Wait, Help, HelpActive, Click1, Click2, Click3 };

Canvas DrawPointer(Pointer kind, int size) {
  Canvas c(size, size);
  const double k = size / 32.0;
  auto arrow = [&](uint32_t fill) {
    c.Triangle(1 * k, 1 * k, 1 * k, 24 * k, 17 * k, 17 * k, kWhite);
    c.Triangle(3 * k, 5 * k, 3 * k, 20 * k, 13 * k, 16 * k, fill);
    c.Line(8 * k, 18 * k, 13 * k, 28 * k, 4 * k, kWhite);
  };
  switch (kind) {
    case Pointer::Hand: arrow(0x303030); break;
    case Pointer::Finger:
    case Pointer::Press: {
      bool press = kind == Pointer::Press;
      double tip = press ? 8 : 1;
      c.Rect(int(10 * k), int(tip * k), int(15 * k), int(16 * k), kWhite);  // the finger
      c.Rect(int(7 * k), int(14 * k), int(25 * k), int(30 * k), kWhite);    // the hand
      c.Rect(int(11 * k), int((tip + 1) * k), int(14 * k), int(15 * k), 0xF0C8A0);
      c.Rect(int(8 * k), int(15 * k), int(24 * k), int(29 * k), 0xF0C8A0);
      if (press) c.Ring(12.5 * k, 5 * k, 3 * k, 5 * k, 0xF0D020);
      break;
    }
    case Pointer::Wait:
      c.Triangle(6 * k, 2 * k, 26 * k, 2 * k, 16 * k, 16 * k, 0xE0C040);
      c.Triangle(6 * k, 30 * k, 26 * k, 30 * k, 16 * k, 16 * k, 0xE0C040);
      c.Rect(int(5 * k), int(1 * k), int(27 * k), int(3 * k), kWhite);
      c.Rect(int(5 * k), int(29 * k), int(27 * k), int(31 * k), kWhite);
      break;
    case Pointer::Help:
    case Pointer::HelpActive:
      if (kind == Pointer::HelpActive) c.Disc(23 * k, 10 * k, 9 * k, 0xF0D020);
      arrow(0x303030);
      c.Text(int(20 * k), int(4 * k), size >= 32 ? 2 : 1, "?",
             kind == Pointer::HelpActive ? kInk : 0xF0D020);
      break;
    case Pointer::Click1:
    case Pointer::Click2:
    case Pointer::Click3: {
      // A mouse whose left button flashes: the game waits for a click.
      int step = kind == Pointer::Click1 ? 0 : kind == Pointer::Click2 ? 1 : 2;
      c.Ellipse(16 * k, 18 * k, 11 * k, 13 * k, kWhite);
      c.Ellipse(16 * k, 18 * k, 9 * k, 11 * k, 0x4060C0);
      c.Rect(int(8 * k), int(6 * k), int(15 * k), int(15 * k), step == 1 ? 0x4060C0 : 0xF0D020);
      c.Line(16 * k, 6 * k, 16 * k, 15 * k, 1.5 * k, kWhite);
      c.Line(7 * k, 15 * k, 25 * k, 15 * k, 1.5 * k, kWhite);
      if (step != 1) {  // the click's rays
        c.Line(2 * k, 2 * k, 6 * k, 6 * k, 2 * k, 0xF0D020);
        c.Line(11 * k, 0, 11 * k, 4 * k, 2 * k, 0xF0D020);
      }
      break;
    }
  }
  return c;
}

bool WritePictures(const World &world) {
  std::vector<Job> jobs;
  // Icons of the bars and of the cockpit at rest.
  jobs.push_back({"Map\\IcoFiche.bmp", DrawIcon(Icon::Sheet, 90, 80, 0)});
  // The level icon is narrower than its zone (270..358) and the help icon leaves the bar's
  // colour between it and the quit icon.
  jobs.push_back({"Map\\IcoNiv.bmp", DrawIcon(Icon::Level, 88, 80, 0)});
  jobs.push_back({"Map\\IcoHelp.bmp", DrawIcon(Icon::Help, 84, 80, 0)});
  jobs.push_back({"Map\\IcoQuit.bmp", DrawIcon(Icon::Quit, 100, 80, 0)});
  jobs.push_back({"Map\\IcoCroix.bmp", DrawEmptyBarSlot(90, 80)});
  jobs.push_back({"Map\\FondClwn.bmp", DrawBoard(Board::Level)});
  Canvas event(256, 144);
  event.Frame(kEventX, kEventY, kEventX + kEventWidth - 1, kEventY + kEventHeight - 1, 4, 0x606870);
  jobs.push_back({"Map\\CokEvnt.bmp", event});
  jobs.push_back({"Map\\CokYeux.bmp", DrawEyes(0, 1)});
  Canvas mouth(40, 20);
  mouth.Line(8, 10, 32, 10, 3, 0x602020);
  jobs.push_back({"Map\\OrdiRien.bmp", mouth});
  jobs.push_back({"Map\\CokAide.bmp", DrawIcon(Icon::CockpitHelp, 45, 64, 0)});
  jobs.push_back({"Map\\CokPort.bmp", DrawIcon(Icon::CockpitDoor, 58, 64, 0)});
  jobs.push_back({"Map\\COkCam.bmp", DrawIcon(Icon::CameraOut, 72, 60, 0)});
  jobs.push_back({"Map\\CokVolan.bmp", DrawWheel()});
  jobs.push_back({"Map\\FondOn.bmp", DrawBoard(Board::YesNo)});
  jobs.push_back({"Map\\FondCirc.bmp", DrawBoard(Board::Circuit)});
  Canvas car(16, 16);
  car.Disc(8, 8, 7, 0x3050E0);
  jobs.push_back({"Map\\MapCarB.bmp", car});
  // The heading arrow, drawn over the car's marker and of its size (the marker is the zone),
  // small enough to stay inside it when turned, and centred on the marker's middle.
  Canvas mapArrow(16, 16);
  mapArrow.Triangle(8, 1, 13, 11.5, 3, 11.5, kInk);
  mapArrow.Triangle(8, 3, 11.5, 10.5, 4.5, 10.5, kWhite);
  jobs.push_back({"Map\\MapArrow.bmp", mapArrow});
  jobs.push_back({"Map\\LitCirc.bmp", CircuitMap()});
  jobs.push_back({"Map\\Class.bmp", Canvas(64, 128)});
  jobs.push_back({"Map\\Laps.bmp", Canvas(96, 32)});
  // The question's words, one picture per display size, each word on the lower part of its
  // button: the pictures are drawn at fixed screen rectangles (224, 234), (176, 180) and
  // (100, 100), whose words' places (OUI at 4, 3, 5 and NON at 136, 108, 71) are the buttons'.
  struct Words {
    const char *file;
    int width, yes, no;
  };
  const Words words[3] = {{"Map\\OuiNon640.bmp", 179, 4, 136},
                          {"Map\\OuiNon512.bmp", 151, 3, 108},
                          {"Map\\OuiNon320.bmp", 111, 5, 71}};
  for (const Words &w : words) {
    Canvas picture(w.width, 49);
    picture.Text(w.yes, 30, 2, "OUI", kWhite);
    picture.Text(w.no, 30, 2, "NON", kWhite);
    jobs.push_back({w.file, picture});
  }
  // Race display.
  jobs.push_back({"Map\\Fleche1.bmp", Arrow(0xF0E020)});
  jobs.push_back({"Map\\Fleche2.bmp", Arrow(0xE04030)});
  jobs.push_back({"Map\\Classble.bmp", Badge(0x3060E0, true)});
  jobs.push_back({"Map\\Classplo.bmp", Badge(kRacerColours[0], false)});
  jobs.push_back({"Map\\Classmon.bmp", Badge(kRacerColours[1], false)});
  jobs.push_back({"Map\\Classfan.bmp", Badge(kRacerColours[2], false)});
  jobs.push_back({"Map\\ClassJon.bmp", Badge(0xE0D020, true)});
  jobs.push_back({"Map\\ClassRou.bmp", Badge(0xE03030, true)});
  jobs.push_back({"Map\\ClassVer.bmp", Badge(0x30B040, true)});
  for (int n = 1; n <= 6; ++n)
    jobs.push_back({"Map\\Class" + std::to_string(n) + ".bmp", Number(std::to_string(n))});
  jobs.push_back({"Map\\Slash.bmp", Number("/")});
  // The cockpit in its four body colours, and its four pieces as the sprites' first pictures.
  const std::pair<const char *, uint32_t> bodies[4] = {{"Map\\cokjaun1.bmp", 0xE0C030},
                                                       {"Map\\cokroug1.bmp", 0xD04030},
                                                       {"Map\\cokvert1.bmp", 0x40A050},
                                                       {"Map\\cokbleu1.bmp", 0x4070D0}};
  for (const auto &body : bodies) jobs.push_back({body.first, DrawCockpit(body.second)});
  Canvas cockpit = DrawCockpit(bodies[0].second);
  jobs.push_back({"Map\\CockUp.bmp", Piece(cockpit, 0, 0, 639, 89)});
  jobs.push_back({"Map\\CockDn.bmp", Piece(cockpit, 0, 284, 639, 479)});
  jobs.push_back({"Map\\CockLf.bmp", Piece(cockpit, 0, 90, 35, 283)});
  jobs.push_back({"Map\\CockRg.bmp", Piece(cockpit, 600, 90, 639, 283)});
  // Cursors at both sizes.
  const std::pair<const char *, Pointer> pointers[] = {
      {"CMain", Pointer::Hand},   {"CDoigt", Pointer::Finger}, {"CClic", Pointer::Press},
      {"CWait", Pointer::Wait},   {"CHelp", Pointer::Help},    {"CHAct", Pointer::HelpActive},
      {"CWclc1", Pointer::Click1}, {"CWclc2", Pointer::Click2}, {"CWclc3", Pointer::Click3}};
  for (const auto &p : pointers) {
    jobs.push_back({std::string("Map\\") + p.first + ".bmp", DrawPointer(p.second, 32)});
    jobs.push_back({std::string("Map\\L") + p.first + ".bmp", DrawPointer(p.second, 16)});
  }
  return SaveAll(world, jobs);
}

}  // namespace

MKWORLD_PART(60, "screen pictures", WritePictures);

}  // namespace mkworld
