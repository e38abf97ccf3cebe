// The drawing surface of the generated pictures and clips.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image_writer.h"

namespace mkworld {
namespace {

// A canvas is one row-major array of 0xRRGGBB pixels, and the drawing methods paint over it in
// call order with no blending. Bounds are checked at the lowest level, in At and Set, so shapes
// may hang over the edges. The larger shapes build on smaller ones: Line stamps Discs, Disc is an
// Ellipse with equal radii, and Text and Frame are made of Rects. Finished canvases leave through
// SaveBmp as one picture, or through ToVmdPicture and SaveClip as the frames of a clip.
struct Glyph {
  char c;
  // Top row first. Text reads columns 0 to 4 of each row without looking for the end of the
  // string, so every row needs five characters.
  const char *rows[7];
};

// 5 x 7 dots; '#' is a dot.
const Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}},
    {'X', {"#   #", " # # ", "  #  ", "  #  ", "  #  ", " # # ", "#   #"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", "     ", "  #  "}},
};

const Glyph *FindGlyph(char c) {
  // A linear search by exact character; a space or a lowercase letter has no entry and gives null,
  // which Text draws as an empty cell.
  for (const Glyph &g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

// Neither size may be negative: each is converted to size_t before the multiplication.
Canvas::Canvas(int width, int height, uint32_t colour)
    : m_Width(width), m_Height(height), m_Pixels(size_t(width) * size_t(height), colour) {}

uint32_t Canvas::At(int x, int y) const {
  // Outside reads as black, so Blit paints black where its rectangle reaches past the source.
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return 0;
  return m_Pixels[size_t(y) * size_t(m_Width) + size_t(x)];
}

void Canvas::Set(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return;
  m_Pixels[size_t(y) * size_t(m_Width) + size_t(x)] = colour;
}

void Canvas::Fill(uint32_t colour) { std::fill(m_Pixels.begin(), m_Pixels.end(), colour); }

void Canvas::Rect(int x0, int y0, int x1, int y1, uint32_t colour) {
  // The corners may come in either order; the loops below need them ascending.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Clamping the loops keeps a mostly hidden rectangle cheap: x from -3 to 2 visits only columns 0
  // to 2.
  for (int y = std::max(y0, 0); y <= std::min(y1, m_Height - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, m_Width - 1); ++x) Set(x, y, colour);
}

void Canvas::Frame(int x0, int y0, int x1, int y1, int thickness, uint32_t colour) {
  // The border grows inward from the inclusive corners: with y0 = 10 and thickness 2 the top bar
  // is rows 10 and 11. Thickness must be at least 1, because with 0 Rect would swap y0 and y0 - 1
  // and paint two rows.
  Rect(x0, y0, x1, y0 + thickness - 1, colour);
  Rect(x0, y1 - thickness + 1, x1, y1, colour);
  Rect(x0, y0, x0 + thickness - 1, y1, colour);
  Rect(x1 - thickness + 1, y0, x1, y1, colour);
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, uint32_t colour) {
  // Also keeps the divisions below away from zero.
  if (rx <= 0 || ry <= 0) return;
  for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y) {
    for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
      // Pixels are tested at their centres, hence the 0.5. A radius of 1 around (10, 10) takes
      // columns 9 and 10, each 0.5 away, but not column 8, which is 1.5 away.
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Set(x, y, colour);
    }
  }
}

void Canvas::Disc(double cx, double cy, double radius, uint32_t colour) {
  Ellipse(cx, cy, radius, radius, colour);
}

void Canvas::Ring(double cx, double cy, double inner, double outer, uint32_t colour) {
  for (int y = int(std::floor(cy - outer)); y <= int(std::ceil(cy + outer)); ++y) {
    for (int x = int(std::floor(cx - outer)); x <= int(std::ceil(cx + outer)); ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::sqrt(dx * dx + dy * dy);
      // Both radii are inclusive, and pixels nearer than inner keep what was drawn there before.
      if (d >= inner && d <= outer) Set(x, y, colour);
    }
  }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour) {
  double length = std::hypot(x1 - x0, y1 - y0);
  // Two discs per pixel of length make the stamps overlap into a solid stroke: a length of 3 gives
  // 6 steps, 0.5 apart. At least one step avoids dividing by zero when both ends coincide. The
  // ends are round and reach half the thickness beyond the end points.
  int steps = std::max(1, int(length * 2));
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps;
    Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, colour);
  }
}

void Canvas::Triangle(double x0, double y0, double x1, double y1, double x2, double y2,
                      uint32_t colour) {
  int minX = int(std::floor(std::min({x0, x1, x2}))), maxX = int(std::ceil(std::max({x0, x1, x2})));
  int minY = int(std::floor(std::min({y0, y1, y2}))), maxY = int(std::ceil(std::max({y0, y1, y2})));
  // The sign tells on which side of the line a-b the point lies; zero is on the line.
  auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  for (int y = minY; y <= maxY; ++y) {
    for (int x = minX; x <= maxX; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double a = edge(x0, y0, x1, y1, px, py), b = edge(x1, y1, x2, y2, px, py),
             c = edge(x2, y2, x0, y0, px, py);
      // Accepting all signs positive or all negative makes the corner order irrelevant. For (0,0),
      // (4,0), (0,4), pixel (1,1) gives 6, 4, 6 and is filled, while pixel (3,3) gives b = -12
      // with a = 14 and is not. Counting zero as inside leaves no gap between triangles that share
      // an edge.
      if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) Set(x, y, colour);
    }
  }
}

int Canvas::TextWidth(const std::string &text, int scale) {
  // Each character takes 6 dots, five of glyph and one of gap, and the gap after the last is taken
  // off: two characters at scale 2 give 24 - 2 = 22 pixels.
  return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void Canvas::Text(int x, int y, int scale, const std::string &text, uint32_t colour) {
  for (char c : text) {
    if (const Glyph *g = FindGlyph(c)) {
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row][col] == '#')
            Rect(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                 y + row * scale + scale - 1, colour);
    }
    // Advances for characters without a glyph too, which keeps the drawn text in step with
    // TextWidth.
    x += 6 * scale;
  }
}

void Canvas::Blit(const Canvas &source, int sx, int sy, int w, int h, int dx, int dy) {
  // Pixels are copied one by one from the top left, so blitting a canvas onto an overlapping area
  // further down or right of itself would read pixels already overwritten.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(dx + x, dy + y, source.At(sx + x, sy + y));
}

bool Canvas::SaveBmp(const std::string &path) const {
  fixtures::Picture picture(m_Width, m_Height, m_Pixels);
  fixtures::BmpOptions options;
  options.bits = 24;
  if (fixtures::WriteFile(path, fixtures::WriteBmp(picture, options))) return true;
  fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
  return false;
}

VmdPicture Canvas::ToVmdPicture() const {
  VmdPicture picture;
  picture.width = uint32_t(m_Width);
  picture.height = uint32_t(m_Height);
  picture.bytesPerPixel = 3;
  picture.pixels.resize(size_t(m_Width) * size_t(m_Height) * 3);
  for (size_t i = 0; i < m_Pixels.size(); ++i) {
    // Lowest byte first: 0xE8D020 is stored as 20, D0, E8. Rows follow each other without padding,
    // as the resize above reckons.
    picture.pixels[i * 3 + 0] = uint8_t(m_Pixels[i]);
    picture.pixels[i * 3 + 1] = uint8_t(m_Pixels[i] >> 8);
    picture.pixels[i * 3 + 2] = uint8_t(m_Pixels[i] >> 16);
  }
  return picture;
}

bool SaveClip(const std::string &path, uint16_t x, uint16_t y, const std::vector<Canvas> &frames) {
  std::vector<VmdPicture> pictures;
  for (const Canvas &frame : frames) pictures.push_back(frame.ToVmdPicture());
  VmdEncoding encoding;
  encoding.method = 2;
  if (VmdWriteFile(path, VmdClipFromPictures(VMD_FLAG_24BIT, x, y, pictures, encoding)))
    return true;
  fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
  return false;
}

uint32_t Shade(uint32_t colour, double factor) {
  auto channel = [factor](uint32_t c) {
    double v = double(c) * factor;
    // Clamping before the conversion keeps a bright channel from spilling into its neighbour: 0xC0
    // at 1.5 is 288 and becomes 255. Fractions are cut off, so a small factor can take a dark
    // channel below the visible 8: 0x10 at 0.4 becomes 6.
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  return (channel((colour >> 16) & 0xFF) << 16) | (channel((colour >> 8) & 0xFF) << 8) |
         channel(colour & 0xFF);
}

}  // namespace mkworld
