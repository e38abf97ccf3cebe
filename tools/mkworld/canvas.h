// A small 24-bit drawing surface for the generated pictures and clips: filled shapes, thick
// lines and a blocky capital font, written out as BMP files or turned into VMD frames. Black
// (0x000000) is the transparent colour of the game's sprites, so opaque parts of a picture use
// colours whose channels stay visible in a 5-6-5 texture (8 or more).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vmd_writer.h"

namespace mkworld {

class Canvas {
 public:
  Canvas(int width, int height, uint32_t colour = 0);

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  uint32_t At(int x, int y) const;
  void Set(int x, int y, uint32_t colour);  // outside: nothing

  void Fill(uint32_t colour);
  void Rect(int x0, int y0, int x1, int y1, uint32_t colour);  // inclusive corners
  void Frame(int x0, int y0, int x1, int y1, int thickness, uint32_t colour);
  void Disc(double cx, double cy, double radius, uint32_t colour);
  void Ring(double cx, double cy, double inner, double outer, uint32_t colour);
  void Ellipse(double cx, double cy, double rx, double ry, uint32_t colour);
  void Line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour);
  void Triangle(double x0, double y0, double x1, double y1, double x2, double y2,
                uint32_t colour);
  // Capitals, digits and "?/-!." in a 5 x 7 font, each dot scale x scale pixels, one dot apart.
  void Text(int x, int y, int scale, const std::string &text, uint32_t colour);
  static int TextWidth(const std::string &text, int scale);
  // Copies the rectangle of source at (sx, sy) of size w x h to (dx, dy); black is copied too.
  void Blit(const Canvas &source, int sx, int sy, int w, int h, int dx, int dy);

  // The picture as a 24-bit BMP file at the world path; false when it cannot be written.
  bool SaveBmp(const std::string &path) const;
  VmdPicture ToVmdPicture() const;  // 24-bit, blue, green, red

 private:
  int m_Width, m_Height;
  std::vector<uint32_t> m_Pixels;  // 0xRRGGBB, row 0 on top
};

// A 24-bit looped or plain clip of frames drawn by the caller, placed at (x, y) of its
// destination; each frame is one raw part over the pixels that changed.
bool SaveClip(const std::string &path, uint16_t x, uint16_t y, const std::vector<Canvas> &frames);

// Scales every channel of a colour by factor (0..1 and above, clamped to 255).
uint32_t Shade(uint32_t colour, double factor);

}  // namespace mkworld
