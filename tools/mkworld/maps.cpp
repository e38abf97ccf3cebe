// The two top views of the world the game reads under the car: the zone map "MAP\PLANVIEW.BMP"
// (palette index = view zone) and the trigger map "Map\planinter.bmp" (palette index = row of
// the road-rule table). Both span the same square of the world, centred on its origin: a map of
// width W puts world (x, z) at column trunc(x s) + W/2 and row W/2 - trunc(z s), s = W x
// 0.002349624. Each pixel takes the value of the last shape painted over its centre. Both maps
// go into the one "Map" folder, which the game's names reach whatever their letter case.
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "image_writer.h"
#include "mkworld.h"
#include "zones.h"

namespace mkworld {
namespace {

const int kZoneMapWidth = 512;
const int kTriggerMapWidth = 1024;

// An 8-bit top view being painted.
class TopView {
 public:
  explicit TopView(int width)
      : m_Width(width), m_Scale(width * 0.002349624f), m_Pixels(size_t(width) * width, 0) {}

  // World position of the centre of a pixel.
  float X(int column) const { return (column - m_Width / 2) / m_Scale; }
  float Z(int row) const { return (m_Width / 2 - row) / m_Scale; }

  // Paints `value` on the pixels whose centres lie in the world rectangle and pass `inside`.
  void Paint(float x0, float x1, float z0, float z1, uint8_t value,
             const std::function<bool(float, float)> &inside = nullptr) {
    if (x0 > x1) std::swap(x0, x1);
    if (z0 > z1) std::swap(z0, z1);
    int c0 = Clamp((int)std::floor(x0 * m_Scale) + m_Width / 2 - 1);
    int c1 = Clamp((int)std::ceil(x1 * m_Scale) + m_Width / 2 + 1);
    int r0 = Clamp(m_Width / 2 - (int)std::ceil(z1 * m_Scale) - 1);
    int r1 = Clamp(m_Width / 2 - (int)std::floor(z0 * m_Scale) + 1);
    for (int row = r0; row <= r1; ++row) {
      float z = Z(row);
      if (z < z0 || z >= z1) continue;
      for (int column = c0; column <= c1; ++column) {
        float x = X(column);
        if (x < x0 || x >= x1) continue;
        if (inside && !inside(x, z)) continue;
        m_Pixels[size_t(row) * m_Width + column] = value;
      }
    }
  }

  bool Write(const std::string &path) const {
    fixtures::BmpOptions options;
    options.bits = 8;
    // Painted in large flat areas: run-length coding keeps the files small.
    options.compression = fixtures::BMP_RLE8;
    // A palette that tells neighbouring values apart when the map is looked at.
    for (uint32_t i = 0; i < 256; ++i)
      options.colours.push_back(i == 0 ? 0 : ((i * 97) & 0xFF) << 16 | ((i * 57) & 0xFF) << 8 |
                                                 ((i * 31 + 64) & 0xFF));
    std::vector<uint32_t> pixels(m_Pixels.begin(), m_Pixels.end());
    return fixtures::WriteFile(
        path, fixtures::WriteBmp(fixtures::Picture(m_Width, m_Width, pixels), options));
  }

 private:
  int Clamp(int v) const { return v < 0 ? 0 : v >= m_Width ? m_Width - 1 : v; }
  int m_Width;
  float m_Scale;
  std::vector<uint8_t> m_Pixels;
};

// --- the zone map


bool WriteZoneMap(const World &world) {
  TopView map(kZoneMapWidth);
  const float kEdge = 220.0f;  // a little past the square the map covers
  map.Paint(-kEdge, kEdge, -kEdge, kEdge, kBaseZone);
  for (const ZoneRect &r : kZoneRects) {
    // The outer rectangles reach the map's edge.
    float x0 = r.x0 <= -212 ? -kEdge : r.x0, x1 = r.x1 >= 212 ? kEdge : r.x1;
    float z0 = r.z0 <= -212 ? -kEdge : r.z0, z1 = r.z1 >= 212 ? kEdge : r.z1;
    map.Paint(x0, x1, z0, z1, r.zone);
  }
  return map.Write(world.Path("Map\\PLANVIEW.BMP"));
}

// --- the trigger map

const float kHalfRoad = 4.0f;  // roads are 8 wide

// A band across a road running along x (at z) from x0 to x1, or along z (at x) from z0 to z1.
void AcrossX(TopView &map, float z, float x0, float x1, uint8_t value) {
  map.Paint(x0, x1, z - kHalfRoad, z + kHalfRoad, value);
}
void AcrossZ(TopView &map, float x, float z0, float z1, uint8_t value) {
  map.Paint(x - kHalfRoad, x + kHalfRoad, z0, z1, value);
}

// A sign pair met when driving from `from` towards `to` (2 units each): the first row is the
// farther band from the sign, met first.
void PairAlongX(TopView &map, float z, float from, float to, uint8_t first) {
  float middle = (from + to) / 2;
  AcrossX(map, z, from, middle, first);
  AcrossX(map, z, middle, to, uint8_t(first + 1));
}
void PairAlongZ(TopView &map, float x, float from, float to, uint8_t first) {
  float middle = (from + to) / 2;
  AcrossZ(map, x, from, middle, first);
  AcrossZ(map, x, middle, to, uint8_t(first + 1));
}

// The roundabout around (-90, -10): ring radius 12 with an island of 8.
const float kRingX = -90.0f, kRingZ = -10.0f;
const float kPi = 3.14159265f;

// Paints the band of radii [r0, r1) on the arm leaving the ring at angle `arm` (radians,
// counter-clockwise from east), full road width.
void ArmBand(TopView &map, float arm, float r0, float r1, uint8_t value) {
  float ux = std::cos(arm), uz = std::sin(arm);
  float reach = r1 + kHalfRoad;
  map.Paint(kRingX - reach, kRingX + reach, kRingZ - reach, kRingZ + reach, value,
            [=](float x, float z) {
              float dx = x - kRingX, dz = z - kRingZ;
              float along = dx * ux + dz * uz, across = -dx * uz + dz * ux;
              return along >= r0 && along < r1 && std::fabs(across) <= kHalfRoad;
            });
}

bool WriteTriggerMap(const World &world) {
  TopView map(kTriggerMapWidth);

  // Junction boxes reset the sign pairs.
  const float kBoxes[][2] = {{0, -10},  {40, -10}, {95, 165},  {-90, 165},
                             {95, 147}, {100, -30}, {120, 0}, {120, 64}};
  for (const auto &b : kBoxes)
    map.Paint(b[0] - kHalfRoad, b[0] + kHalfRoad, b[1] - kHalfRoad, b[1] + kHalfRoad, 255);

  // Module gates, 6 deep.
  AcrossZ(map, -90, 180, 186, 10);    // Envi, on O1
  AcrossX(map, 165, 115, 121, 11);    // Ville, on V1
  AcrossX(map, 64, 146, 152, 12);     // Chateau, on S2
  AcrossX(map, 0, 146, 152, 13);      // Espace, on S1
  AcrossX(map, -130, 150, 156, 14);   // Labo, on B1
  AcrossX(map, -10, -156, -150, 15);  // Ferme, on F1
  AcrossZ(map, 0, -42, -36, 16);      // Garage, on G1
  AcrossZ(map, 0, 14, 20, 17);        // Circuit, on N1

  // Traffic lights at J0: from the east (C1), the west (C2) and the south (G1).
  AcrossX(map, -10, 18, 20, 110);
  AcrossX(map, -10, 16, 18, 111);
  AcrossX(map, -10, 6, 16, 130);
  AcrossX(map, -10, 4, 6, 140);
  AcrossX(map, -10, -20, -18, 112);
  AcrossX(map, -10, -18, -16, 113);
  AcrossX(map, -10, -16, -6, 131);
  AcrossX(map, -10, -6, -4, 141);
  AcrossZ(map, 0, -26, -24, 114);
  AcrossZ(map, 0, -24, -22, 115);
  AcrossZ(map, 0, -22, -16, 132);
  AcrossZ(map, 0, -16, -14, 142);

  // The stop sign on B1, northbound.
  AcrossZ(map, 100, -50, -48, 21);
  AcrossZ(map, 100, -48, -46, 22);
  AcrossZ(map, 100, -46, -35, 82);

  // The roundabout: on each arm (C2 east, E1 north, F1 west) the sign pair, the approach and
  // the entry; on the ring the eight sectors, counter-clockwise from the east.
  for (float arm : {0.0f, kPi / 2, kPi}) {
    ArmBand(map, arm, 36, 38, 65);
    ArmBand(map, arm, 34, 36, 66);
    ArmBand(map, arm, 19, 22, 89);
    ArmBand(map, arm, 16, 19, 90);
  }
  map.Paint(kRingX - 16, kRingX + 16, kRingZ - 16, kRingZ + 16, 91, [](float x, float z) {
    float dx = x - kRingX, dz = z - kRingZ;
    float r = std::sqrt(dx * dx + dz * dz);
    return r >= 7 && r < 16;
  });
  for (int s = 2; s <= 8; ++s) {
    float from = -22.5f + 45.0f * (s - 1), to = from + 45.0f;
    map.Paint(kRingX - 16, kRingX + 16, kRingZ - 16, kRingZ + 16, uint8_t(90 + s),
              [=](float x, float z) {
                float dx = x - kRingX, dz = z - kRingZ;
                float r = std::sqrt(dx * dx + dz * dz);
                float angle = std::atan2(dz, dx) * 180.0f / kPi;
                if (angle < -22.5f) angle += 360.0f;
                return r >= 7 && r < 16 && angle >= from && angle < to;
              });
  }

  // No petrol used beside the station.
  AcrossX(map, -10, -50, -44, 100);

  // Sign pairs, first band then second in the driving direction.
  PairAlongX(map, -10, 24, 20, 27);     // C1 west: MG01
  PairAlongX(map, -10, -42, -38, 33);   // C2 east: NG01
  PairAlongX(map, -10, -32, -28, 29);   // C2 east: MD01
  PairAlongZ(map, 0, 12, 8, 23);        // N1 south: CD01
  PairAlongZ(map, 40, 42, 38, 71);      // L3 south: ND02
  PairAlongZ(map, 40, 32, 28, 79);      // L3 south: MD02
  PairAlongZ(map, 40, 22, 18, 31);      // L3 south: ND01
  PairAlongZ(map, 40, -22, -18, 77);    // L3 north: MG02
  PairAlongX(map, -30, 68, 72, 39);     // L4 east: LD01
  PairAlongX(map, -30, 116, 112, 41);   // L4 west: LG01
  PairAlongZ(map, 120, -20, -16, 43);   // L5 north: ED01
  PairAlongZ(map, 120, 12, 16, 47);     // L5 north: GD02
  PairAlongZ(map, 120, 32, 36, 49);     // L5 north: GD01
  PairAlongZ(map, 120, 32, 28, 45);     // L5 south: EG01
  PairAlongZ(map, 120, 96, 92, 73);     // L5 south: GG01
  PairAlongX(map, 147, 117, 113, 55);   // L1 west: OG01
  PairAlongX(map, 147, 111, 107, 51);   // L1 west: VD01
  PairAlongX(map, 147, 79, 83, 63);     // L1 east: V101
  PairAlongX(map, 165, -48, -52, 53);   // E2 west: OD02
  PairAlongX(map, 165, -58, -62, 25);   // E2 west: CG01
  PairAlongX(map, 165, 63, 67, 61);     // E2 east: V201
  PairAlongZ(map, -90, 113, 117, 37);   // E1 north: FG01
  PairAlongZ(map, -90, 133, 137, 75);   // E1 north: OD01
  PairAlongZ(map, -90, 38, 34, 69);     // E1 south: LI01
  PairAlongX(map, -10, -138, -134, 35); // F1 east: FD01

  return map.Write(world.Path("Map\\planinter.bmp"));
}

bool WriteMaps(const World &world) {
  if (!WriteZoneMap(world) || !WriteTriggerMap(world)) {
    fprintf(stderr, "mkworld: cannot write the zone and trigger maps\n");
    return false;
  }
  return true;
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(70, "zone and trigger maps", mkworld::WriteMaps);
