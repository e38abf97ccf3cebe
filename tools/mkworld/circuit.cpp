// The race circuit: a stadium 12 wide sunk to y -3.4 north-west of the crossroads, driven
// anticlockwise. Its 21 lanes, its ground strip and its models (floor, track, kerbs, start
// line, barrier, stands, and the arch over the entry road), and the third opponent's route.
#include <cmath>
#include <cstdio>

#include "circuit_track.h"
#include "ground_writer.h"
#include "ini_writer.h"
#include "path_writer.h"
#include "shapes.h"

namespace mkworld {
namespace {

const float kPi = 3.14159265f;
const float kTrackY = -3.4f;
const int kPoints = kTrackPoints;

Vec3 At(int i, float off, float y) {
  fixtures::LanePoint p = TrackPoint(i, off);
  return V3(p.x, y, p.z);
}

// A band between two lines of the track, all round, facing up.
void Band(MeshBuilder &mesh, float off0, float off1, float y, int material, bool alternate = false,
          int other = -1) {
  for (int i = 0; i < kPoints; ++i) {
    int m = alternate && (i & 1) ? other : material;
    mesh.Quad(At(i, off0, y), At(i + 1, off0, y), At(i + 1, off1, y), At(i, off1, y), m,
              V3(0, 1, 0), 1, 1);
  }
}

// A wall along a line of the track, from y0 to y1, facing the way `inward` says.
void Wall(MeshBuilder &mesh, float off, float y0, float y1, int material, bool facingTrack) {
  for (int i = 0; i < kPoints; ++i) {
    Vec3 a = At(i, off, y0), b = At(i + 1, off, y0);
    Vec3 mid = (a + b) * 0.5f;
    Vec3 towardTrack = At(i, off - 1, y0) + At(i + 1, off - 1, y0);
    Vec3 inward = towardTrack * 0.5f - mid;
    mesh.Quad(a, b, At(i + 1, off, y1), At(i, off, y1), material,
              facingTrack ? inward : inward * -1.0f, 2, 1);
  }
}

bool WriteLanes(const World &world) {
  for (int k = 0; k <= 20; ++k) {
    std::vector<fixtures::LanePoint> points;
    for (int i = 0; i < kPoints; ++i) points.push_back(TrackPoint(i, 0.6f * k));
    std::string path = "Pathes\\Circuit" + std::to_string(5 * k) + ".pth";
    if (!fixtures::WritePathFile(world.Path(path), points, 1)) {
      fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
      return false;
    }
  }
  // The circuit ground: each cross-section from 5 % (on the left) to 95 % of the width.
  std::vector<fixtures::LanePoint> strip;
  for (int i = 0; i < kPoints; ++i) {
    strip.push_back(TrackPoint(i, 0.6f));
    strip.push_back(TrackPoint(i, 11.4f));
  }
  if (!fixtures::WriteStripFile(world.Path("Pathes\\Circuit90.dph"), strip, 1)) {
    fprintf(stderr, "mkworld: cannot write the circuit ground\n");
    return false;
  }
  return true;
}

bool WriteCircuitModels(const World &world) {
  for (int level = 0; level < 3; ++level) {
    ModelBuilder model;
    int grass = model.Material("CircHerbe", 0x5A9A3A, model.Texture("TXGRAS.BMP"));
    int asphalt = model.Material("CircPiste", 0x9A9A9A, model.Texture("TXPIST.BMP"));
    int red = model.Material("CircRouge", 0xD02020);
    int white = model.Material("CircBlanc", 0xF0F0F0);
    int checker = model.Material("CircDamier", 0xFFFFFF, model.Texture("TXDAMI.BMP"));
    int barrier = model.Material("CircBarriere", 0xE0E0E0, model.Texture("TXBARR.BMP"));
    int wood = model.Material("CircGradins", 0xB08050, model.Texture("TXPLAN.BMP"));
    int crowd = model.Material("CircFoule", 0xFFFFFF, model.Texture("TXFOUL.BMP"));

    MeshBuilder circuit("Circuit");
    // The floor of the pit, in the circuit's frame.
    {
      const int n = level == 0 ? 8 : 4;
      float s0 = -100, s1 = 16, t0 = 6, t1 = 84;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          auto p = [&](int a, int b) {
            fixtures::LanePoint w = FromCircuit(s0 + (s1 - s0) * a / n, t0 + (t1 - t0) * b / n);
            return V3(w.x, kTrackY - 0.02f, w.z);
          };
          circuit.Quad(p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1), grass, V3(0, 1, 0), 4, 4);
        }
    }
    Band(circuit, 0, 12, kTrackY, asphalt);
    if (level < 2) {
      Band(circuit, -0.6f, 0, kTrackY, red, true, white);
      Band(circuit, 12, 12.6f, kTrackY, red, true, white);
    }
    // The start line at point 0.
    {
      fixtures::LanePoint a = FromCircuit(-42.6f, 34.4f), b = FromCircuit(-41.4f, 34.4f);
      fixtures::LanePoint c = FromCircuit(-41.4f, 22.4f), d = FromCircuit(-42.6f, 22.4f);
      float y = kTrackY + 0.02f;
      circuit.Quad(V3(a.x, y, a.z), V3(b.x, y, b.z), V3(c.x, y, c.z), V3(d.x, y, d.z), checker,
                   V3(0, 1, 0), 1, 6);
    }
    // The barrier all round, a little outside the track, taller than the world's ground.
    Wall(circuit, 14, kTrackY, 0.6f, barrier, true);
    Wall(circuit, 15, kTrackY, 0.6f, barrier, false);
    Band(circuit, 14, 15, 0.6f, white);
    // The arch over the entry road at (0, 0, 24).
    circuit.Box(V3(-5.5f, 0, 24), 1, 6, 1, red);
    circuit.Box(V3(5.5f, 0, 24), 1, 6, 1, red);
    circuit.Box(V3(0, 6, 24), 12, 1.5f, 1.2f, checker);
    model.Root("Circuit", circuit);

    // The stands in the infield, facing the grid straight.
    MeshBuilder stands("Tribune");
    int steps = level == 0 ? 4 : level == 1 ? 2 : 1;
    for (int k = 0; k < steps; ++k) {
      float depth = 6.0f / steps, h = 1.5f * (k + 1);
      float ta = 38.5f + depth * k, tb = ta + depth;
      auto p = [&](float s, float t, float y) {
        fixtures::LanePoint w = FromCircuit(s, t);
        return V3(w.x, y, w.z);
      };
      float sa = -54, sb = -30, y0 = kTrackY, y1 = kTrackY + h;
      stands.Quad(p(sa, ta, y1), p(sb, ta, y1), p(sb, tb, y1), p(sa, tb, y1), wood, V3(0, 1, 0), 6, 1);
      Vec3 front = p(0, -1, 0) - p(0, 0, 0);
      stands.Quad(p(sa, ta, y0), p(sb, ta, y0), p(sb, ta, y1), p(sa, ta, y1), crowd, front, 6, 1);
      Vec3 side = p(-1, 0, 0) - p(0, 0, 0);
      stands.Quad(p(sa, ta, y0), p(sa, tb, y0), p(sa, tb, y1), p(sa, ta, y1), wood, side, 1, 1);
      stands.Quad(p(sb, ta, y0), p(sb, tb, y0), p(sb, tb, y1), p(sb, ta, y1), wood, side * -1.0f, 1, 1);
      if (k == steps - 1)
        stands.Quad(p(sa, tb, y0), p(sb, tb, y0), p(sb, tb, y1), p(sa, tb, y1), wood, front * -1.0f, 6, 1);
    }
    model.Root("Tribune", stands);
    if (!model.Write(world, std::string("Models\\") + kDetailLetters[level] + "circuit.ddd")) return false;
  }
  return true;
}

bool WriteCircuit(const World &world) { return WriteLanes(world) && WriteCircuitModels(world); }

}  // namespace

MKWORLD_PART(30, "circuit", WriteCircuit);

}  // namespace mkworld
