// The world's model files at the three detail levels (x, l, s): the ground, sky and mountains
// with the creatures (envi), the places (chateau, espace with the laboratory, ferme, garage with
// the petrol station, ville), the orchard (verger), the fir trees (sapin) and the random
// script's balloon (alea). Each place is a root placed at its centre; the l set has fewer faces,
// the s set no trees.
#include <cmath>

#include "roads.h"
#include "shapes.h"

namespace mkworld {
namespace {

// Builds the world's models out of simple solids and writes them level by level. Each writer loops
// over levels 0 to 2 and gives each file a fresh ModelBuilder and a Palette made from it. Shapes
// are gathered in MeshBuilders, attached as roots with a Placement, and saved, and the first
// failed write ends the writer with false. The Palette must come from the same builder as the
// roots that use it, since it holds that builder's material numbers. The circuit's distance
// function ties two parts together: it decides which ground cells sink and where no fir may grow.
const float kPi = 3.14159265f;
const float kMapHalf = 212.8f;

// Faces per round shape by level.
int Sides(int level) { return level == 0 ? 12 : level == 1 ? 8 : 6; }

// Distance from (x, z) to the circuit's middle segment, in the circuit's frame.
float DistanceToCircuit(float x, float z) {
  // Turns the point into axes along (s) and across (t) the segment. The two factors are the cosine
  // and sine of one angle, their squares adding up to 1, so lengths are unchanged and the result
  // is a true distance in map units.
  float s = 0.848048f * x - 0.529919f * z, t = 0.529919f * x + 0.848048f * z;
  // The segment runs from s = -62 to -22 at t = 44.4. Between its ends ds is 0 and only the
  // sideways distance counts; beyond them ds is the overshoot, so s = -72 gives 10. Points at
  // equal distance therefore form a band with round ends.
  float ds = s < -62 ? -62 - s : s > -22 ? s - -22 : 0;
  return std::hypot(ds, t - 44.4f);
}

// The shared materials of a model file.
struct Palette {
  int grass, stone, brick, roof, wood, leaves, bark, window, metal, white, red, sand, dark;
  // Registers the whole set in the given builder, used or not. The numbers index that model's own
  // material list, so a Palette must not be carried over to another ModelBuilder.
  explicit Palette(ModelBuilder &m) {
    grass = m.Material("Herbe", 0x5A9A3A, m.Texture("TXGRAS.BMP"));
    stone = m.Material("Pierre", 0xB0A898, m.Texture("TXPIER.BMP"));
    brick = m.Material("Brique", 0xC07050, m.Texture("TXBRIQ.BMP"));
    roof = m.Material("Tuiles", 0xB04030, m.Texture("TXTUIL.BMP"));
    wood = m.Material("Bois", 0xA07040, m.Texture("TXBOIS.BMP"));
    leaves = m.Material("Feuilles", 0x3A8A2A, m.Texture("TXFEUI.BMP"));
    bark = m.Material("Ecorce", 0x7A5030, m.Texture("TXECOR.BMP"));
    window = m.Material("Facade", 0xE8E0C8, m.Texture("TXVITR.BMP"));
    metal = m.Material("Metal", 0xC0C8D0, m.Texture("TXMETA.BMP"));
    white = m.Material("Blanc", 0xF0F0F0);
    red = m.Material("Rouge", 0xD03030);
    sand = m.Material("Sable", 0xD8C890, m.Texture("TXSABL.BMP"));
    dark = m.Material("Sombre", 0x404040);
  }
};

// Builds on the point given, with all sizes in proportion to the height. A fir of 8 has a trunk of
// 3.2, a lower cone from 2 to 6 and, at level 0 only, an upper cone from 4.4 to 8; at level 1 the
// same fir therefore ends at 6.
void Tree(MeshBuilder &mesh, const Palette &p, Vec3 at, float height, int level, bool fir) {
  mesh.Cylinder(at, 0.3f, 0.25f, height * 0.4f, level == 0 ? 6 : 4, p.bark, false);
  if (fir) {
    mesh.Cylinder(at + V3(0, height * 0.25f, 0), height * 0.3f, 0, height * 0.5f, Sides(level), p.leaves);
    if (level == 0) mesh.Cylinder(at + V3(0, height * 0.55f, 0), height * 0.22f, 0, height * 0.45f, Sides(level), p.leaves);
  } else {
    mesh.Sphere(at + V3(0, height * 0.6f, 0), height * 0.3f, level == 0 ? 5 : 3, Sides(level), p.leaves);
  }
}

// The roof starts where the walls end and rises half their height: walls of 6 give a ridge at 9.
void House(MeshBuilder &mesh, const Palette &p, Vec3 at, float sx, float sy, float sz) {
  mesh.Box(at, sx, sy, sz, p.window, 1, false);
  mesh.GableRoof(at + V3(0, sy, 0), sx, sz, sy * 0.5f, p.roof);
}

// The level picks the letter put before the stem, so it must be 0 to 2.
bool Write(ModelBuilder &model, const World &world, const char *stem, int level) {
  return model.Write(world, std::string("Models\\") + kDetailLetters[level] + stem + ".ddd");
}

// --- envi: ground, sky, mountains, the ghost area, the storm sprite and the creatures

struct Creature {
  const char *name;
  float x, z;
  uint32_t colour;
  // Scales the whole body, the head and the eyes included.
  float size;
};
// Positions are world coordinates. The name serves three times, for the mesh, the root and, after
// \"Vie\", the body's material, so it has to stay unique.
const Creature kCreatures[22] = {
    {"Taupe", 9, -30, 0x604030, 0.8f},        {"Lapin", -30, -19, 0xE0E0E0, 0.8f},
    {"Periscope", 50, 60, 0x808890, 1.2f},    {"Xserpent", -100, 140, 0x50C050, 1.0f},
    {"Xpoisson", -80, 185, 0x60A0F0, 1.0f},   {"Xgrenouille", -50, 174, 0x40E040, 0.9f},
    {"Champi", -140, -1, 0xE03030, 1.0f},     {"Plop1", 130, 30, 0xF0A0F0, 1.2f},
    {"Plop2", 110, 110, 0xA0A0F0, 1.2f},      {"Monstre1", 60, -40, 0x8040C0, 1.6f},
    {"Monstre2", 90, -100, 0xC04080, 1.6f},   {"Vache", -165, -20, 0xF8F8F8, 1.6f},
    {"Elephant", 70, 176, 0x9090A0, 2.2f},    {"Kangourou", 20, 155, 0xC08040, 1.4f},
    {"Tortue", -66, 2, 0x408040, 0.9f},       {"Plante", 28, -20, 0x30B030, 1.2f},
    {"Dragon", 165, 74, 0x30A060, 2.0f},      {"Araignee", 150, -139, 0x202020, 1.0f},
    {"Serpent", 50, -20, 0xA0C020, 1.0f},     {"Escargot", 130, 140, 0xC0A060, 0.8f},
    {"Grenouille", -9, 10, 0x20C020, 0.8f},   {"Canard", -90, -10, 0xF0E020, 0.8f},
};

void AddTerrain(ModelBuilder &model, const Palette &p, int level) {
  MeshBuilder terrain("Terrain");
  // Fewer, larger cells at the lower levels: 13.3 units wide at level 0, about 17.7 at level 1 and
  // 26.6 at level 2. The pit follows cell borders, so its outline differs from level to level.
  int n = level == 0 ? 32 : level == 1 ? 24 : 16;
  float cell = 2 * kMapHalf / n;
  // The circuit's pit: the cells near the circuit are sunk, with walls where they meet the
  // ground.
  auto sunk = [&](int i, int j) {
    // Cells off the grid count as not sunk, so a sunk cell at the map's edge would still get its
    // wall.
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    float x0 = -kMapHalf + cell * i, z0 = -kMapHalf + cell * j;
    // Samples the corners, the middles of the sides and the centre; one sample nearer than 28
    // sinks the whole cell.
    for (float dx : {0.0f, cell / 2, cell})
      for (float dz : {0.0f, cell / 2, cell})
        if (DistanceToCircuit(x0 + dx, z0 + dz) < 28) return true;
    return false;
  };
  const float pit = -3.45f;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      float x0 = -kMapHalf + cell * i, z0 = -kMapHalf + cell * j, x1 = x0 + cell, z1 = z0 + cell;
      if (!sunk(i, j)) {
        // Just under 0, the height at which the places and creatures stand.
        terrain.Ground(x0, z0, x1, z1, -0.02f, cell, 8, p.grass);
        continue;
      }
      terrain.Ground(x0, z0, x1, z1, pit, cell, 8, p.grass);
      const float top = -0.02f;
      // Only the sunk cell draws a wall, and only towards a neighbour that is not sunk, so each
      // border gets one wall and two sunk cells stay open to each other. The wall spans from the
      // pit floor to the ground's height, and the vector passed with it points into the pit.
      if (!sunk(i - 1, j)) terrain.Quad(V3(x0, pit, z0), V3(x0, pit, z1), V3(x0, top, z1), V3(x0, top, z0), p.grass, V3(1, 0, 0), 2, 1);
      if (!sunk(i + 1, j)) terrain.Quad(V3(x1, pit, z0), V3(x1, pit, z1), V3(x1, top, z1), V3(x1, top, z0), p.grass, V3(-1, 0, 0), 2, 1);
      if (!sunk(i, j - 1)) terrain.Quad(V3(x0, pit, z0), V3(x1, pit, z0), V3(x1, top, z0), V3(x0, top, z0), p.grass, V3(0, 0, 1), 2, 1);
      if (!sunk(i, j + 1)) terrain.Quad(V3(x0, pit, z1), V3(x1, pit, z1), V3(x1, top, z1), V3(x0, top, z1), p.grass, V3(0, 0, -1), 2, 1);
    }
  // Beyond the map, out to the mountains.
  const float far = 320;
  // The first two strips take the full width, corners included; the other two fill only the span
  // between them, so nothing overlaps.
  terrain.Ground(-far, -far, far, -kMapHalf, -0.02f, 2 * far, 40, p.grass);
  terrain.Ground(-far, kMapHalf, far, far, -0.02f, 2 * far, 40, p.grass);
  terrain.Ground(-far, -kMapHalf, -kMapHalf, kMapHalf, -0.02f, 2 * far, 40, p.grass);
  terrain.Ground(kMapHalf, -kMapHalf, far, kMapHalf, -0.02f, 2 * far, 40, p.grass);
  model.Root("Terrain", terrain);
}

void AddSky(ModelBuilder &model, int level) {
  int sky = model.Material("CielMat", 0xFFFFFF, model.Texture("CIEL256C.BMP"), 0, 1.0f);
  int mountains = model.Material("MontagnesMat", 0xFFFFFF, model.Texture("MONTAGN.BMP"), 0x20, 1.0f);
  // Done after both materials exist, since it changes them in the model by number. The low diffuse
  // value leaves the scene's light little effect on the two pictures.
  for (int m : {sky, mountains})
    for (int c = 0; c < 3; ++c) model.Model().materials[m].diffuse[c] = 0.1f;
  MeshBuilder dome("Ciel");
  int sides = level == 0 ? 16 : 12, rings = level == 0 ? 4 : 3;
  const float r = 600;
  for (int k = 0; k < rings; ++k) {
    // The dome starts 0.08 radians below the horizon, about 48 units down at radius 600, and ends
    // straight overhead, so its lower rim is not at eye level.
    float p0 = -0.08f + (kPi / 2 + 0.08f) * k / rings, p1 = -0.08f + (kPi / 2 + 0.08f) * (k + 1) / rings;
    for (int s = 0; s < sides; ++s) {
      float a0 = 2 * kPi * s / sides, a1 = 2 * kPi * (s + 1) / sides;
      auto at = [&](float p, float a) {
        return V3(r * std::cos(p) * std::cos(a), r * std::sin(p), r * std::cos(p) * std::sin(a));
      };
      // The picture goes round the sky four times, and v runs from 1 at the rim to 0 at the top.
      float u0 = 4.0f * s / sides, u1 = 4.0f * (s + 1) / sides;
      float v0 = 1 - (float)k / rings, v1 = 1 - (float)(k + 1) / rings;
      // The sum of two opposite corners, reversed, points back towards the middle: the dome is
      // seen from inside.
      Vec3 in = (at(p0, a0) + at(p1, a1)) * -1.0f;
      dome.Triangle(at(p0, a0), at(p0, a1), at(p1, a1), sky, in, u0, v0, u1, v0, u1, v1);
      // In the last ring both upper corners meet at the top, so a second triangle would have no
      // area.
      if (k < rings - 1) dome.Triangle(at(p0, a0), at(p1, a1), at(p1, a0), sky, in, u0, v0, u1, v1, u0, v1);
    }
  }
  model.Root("Ciel", dome);
  MeshBuilder ring("Montagnes");
  int parts = level == 0 ? 24 : 16;
  for (int s = 0; s < parts; ++s) {
    float a0 = 2 * kPi * s / parts, a1 = 2 * kPi * (s + 1) / parts;
    // The foot is at -2, below the ground at -0.02, so no gap shows under the mountains; the top
    // is at 30.
    Vec3 b0 = V3(300 * std::cos(a0), -2, 300 * std::sin(a0)), b1 = V3(300 * std::cos(a1), -2, 300 * std::sin(a1));
    Vec3 t0 = b0 + V3(0, 32, 0), t1 = b1 + V3(0, 32, 0);
    float u0 = 6.0f * s / parts, u1 = 6.0f * (s + 1) / parts;
    Vec3 in = (b0 + b1) * -1.0f;
    ring.Triangle(b0, b1, t1, mountains, in, u0, 1, u1, 1, u1, 0);
    ring.Triangle(b0, t1, t0, mountains, in, u0, 1, u1, 0, u0, 0);
  }
  model.Root("Montagnes", ring);
}

void AddGhostArea(ModelBuilder &model, const Palette &p, int level) {
  MeshBuilder envi("Envi");
  int grey = model.Material("Fantome", 0x8090A0, model.Texture("TXPIER.BMP"));
  // A ruined tower, graves and dead trees round (-90, 200), in the place's own frame.
  envi.Cylinder(V3(18, 0, 4), 4, 3.5f, 12, Sides(level), grey);
  // Rows of four, 5 units apart: grave 5 stands at x = -15, z = -11. Level 2 keeps three of the
  // first row.
  for (int g = 0; g < (level == 2 ? 3 : 8); ++g)
    envi.Box(V3(-20.0f + 5.0f * (float)(g % 4), 0, -6.0f - 5.0f * (float)(g / 4)), 1.5f, 2, 0.4f, grey);
  if (level < 2)
    for (int t = 0; t < 6; ++t) {
      Vec3 at = V3(-25.0f + 9.0f * t, 0, 10.0f + 4.0f * (t % 2));
      envi.Cylinder(at, 0.4f, 0.1f, 6, 4, p.bark);
      envi.Box(at + V3(0.8f, 3.5f, 0), 1.8f, 0.3f, 0.3f, p.bark);
    }
  model.Root("Envi", envi, Placement(-90, 0, 200, 0));
}

void AddCreatures(ModelBuilder &model, int level) {
  for (const Creature &c : kCreatures) {
    MeshBuilder mesh(c.name);
    int body = model.Material(std::string("Vie") + c.name, c.colour);
    int eyes = model.Material("VieYeux", 0x101010);
    float s = c.size;
    // Raised by its own radius, so the body rests on the ground.
    mesh.Sphere(V3(0, s * 0.6f, 0), s * 0.6f, level == 0 ? 5 : 3, Sides(level), body);
    mesh.Sphere(V3(0, s * 1.4f, s * 0.3f), s * 0.4f, level == 0 ? 4 : 3, Sides(level), body);
    // The eyes sit at the front of the head, which itself leans forward, so the creature looks
    // towards +z in its own frame.
    mesh.Box(V3(-s * 0.15f, s * 1.5f, s * 0.65f), s * 0.12f, s * 0.12f, s * 0.12f, eyes);
    mesh.Box(V3(s * 0.15f, s * 1.5f, s * 0.65f), s * 0.12f, s * 0.12f, s * 0.12f, eyes);
    model.Root(c.name, mesh, Placement(c.x, 0, c.z, 0));
  }
}

bool WriteEnvi(const World &world) {
  for (int level = 0; level < 3; ++level) {
    ModelBuilder model;
    Palette p(model);
    AddTerrain(model, p, level);
    AddSky(model, level);
    AddGhostArea(model, p, level);
    // The storm's sprite: a black picture, drawn through its colour key until lightning.
    int storm = model.Material("Orage", 0xFFFFFF, model.Texture("TXST00.BMP"), 0x20, 1.0f);
    model.Sprite("x3ds_s-storm", storm, V3(-40, 40, 140), 1, 5);
    AddCreatures(model, level);
    // Levels already written stay on disk when a later one fails.
    if (!Write(model, world, "envi", level)) return false;
  }
  return true;
}

// --- the places

bool WritePlaces(const World &world) {
  for (int level = 0; level < 3; ++level) {
    int sides = Sides(level);
    {  // The castle, east of S2.
      // Each block has its own builder and palette, so materials and roots do not pass from one
      // file to the next.
      ModelBuilder model;
      Palette p(model);
      MeshBuilder m("Chateau");
      m.Box(V3(0, 0, 0), 18, 9, 18, p.stone, 2, true);
      for (float x : {-9.0f, 9.0f})
        for (float z : {-9.0f, 9.0f}) {
          m.Cylinder(V3(x, 0, z), 2.8f, 2.8f, 13, sides, p.stone);
          m.Cylinder(V3(x, 13, z), 3.4f, 0, 6, sides, p.roof);
        }
      // One unit thick round x = -9.2, it stands out from the wall at -9.
      m.Box(V3(-9.2f, 0, 0), 1, 5, 5, p.wood, 1, true);  // the gate, facing the road
      if (level == 0) m.Box(V3(0, 9, 0), 6, 6, 6, p.stone, 2, true);
      model.Root("Chateau", m, Placement(185, 0, 64, 0));
      if (!Write(model, world, "chateau", level)) return false;
    }
    {  // The space centre, east of S1, and the laboratory, east of B1.
      ModelBuilder model;
      Palette p(model);
      MeshBuilder m("Espace");
      m.Cylinder(V3(0, 0, 0), 2.2f, 2.2f, 20, sides, p.white);
      m.Cylinder(V3(0, 20, 0), 2.2f, 0, 6, sides, p.red);
      for (int f = 0; f < 4; ++f) {
        float a = kPi / 2 * f;
        m.Box(V3(3 * std::cos(a), 0, 3 * std::sin(a)), 1.4f, 5, 1.4f, p.red, 1, true);
      }
      // As tall as the rocket beside it, 20 of hull and 6 of nose.
      m.Box(V3(-8, 0, 0), 2, 26, 2, p.metal, 1, true);
      m.Sphere(V3(10, 0, 10), 6, level == 0 ? 6 : 4, sides, p.white);
      model.Root("Espace", m, Placement(170, 0, -10, 0));
      // A second root in the same file, with its own centre and placement.
      MeshBuilder labo("Labo");
      labo.Box(V3(0, 0, 0), 20, 6, 12, p.window, 1, true);
      // Centred at roof height, so only the upper half shows as a dome.
      labo.Sphere(V3(4, 6, 0), 4, level == 0 ? 6 : 4, sides, p.metal);
      labo.Cylinder(V3(-6, 6, 0), 0.2f, 0.2f, 8, 4, p.metal);
      model.Root("Labo", labo, Placement(185, 0, -140, 0));
      if (!Write(model, world, "espace", level)) return false;
    }
    {  // The farm, at the end of F1.
      ModelBuilder model;
      Palette p(model);
      MeshBuilder m("Ferme");
      House(m, p, V3(0, 0, 10), 10, 5, 8);
      m.Box(V3(6, 0, -14), 14, 7, 10, p.brick, 1, false);
      m.GableRoof(V3(6, 7, -14), 14, 10, 3.5f, p.roof);
      m.Cylinder(V3(-10, 0, -14), 3, 3, 12, sides, p.metal);
      m.Cylinder(V3(-10, 12, -14), 3.3f, 0, 2, sides, p.red);
      if (level < 2)
        for (int f = 0; f < 10; ++f) m.Box(V3(-20.0f + 4.0f * f, 0, 22), 0.3f, 1.2f, 0.3f, p.wood, 1, true);
      model.Root("Ferme", m, Placement(-185, 0, -30, 0));
      if (!Write(model, world, "ferme", level)) return false;
    }
    {  // The garage at the end of G1, the petrol station beside C2.
      ModelBuilder model;
      Palette p(model);
      int door = model.Material("Porte", 0x4060C0, model.Texture("TXPORT.BMP"));
      MeshBuilder m("Garage");
      m.Box(V3(0, 0, 0), 16, 6, 10, p.brick, 1, false);
      m.GableRoof(V3(0, 6, 0), 16, 10, 2.5f, p.roof);
      // The wall is at z = 5; the door lies 0.02 in front of it so that the two surfaces do not
      // flicker through each other.
      m.Quad(V3(-3, 0, 5.02f), V3(3, 0, 5.02f), V3(3, 4.5f, 5.02f), V3(-3, 4.5f, 5.02f), door, V3(0, 0, 1));
      model.Root("Garage", m, Placement(0, 0, -58, 0));
      MeshBuilder s("Station");
      // The canopy rests on the four posts below, which are 4 high.
      s.Box(V3(0, 4, 0), 12, 0.6f, 8, p.red, 1, true);
      for (float x : {-5.0f, 5.0f})
        for (float z : {-3.0f, 3.0f}) s.Box(V3(x, 0, z), 0.5f, 4, 0.5f, p.white, 1, false);
      s.Box(V3(-2, 0, 0), 1, 1.6f, 0.6f, p.red, 1, true);
      s.Box(V3(2, 0, 0), 1, 1.6f, 0.6f, p.red, 1, true);
      s.Box(V3(0, 0, -8), 8, 3.5f, 4, p.window, 1, true);
      model.Root("Station", s, Placement(-47, 0, -23, 0));
      if (!Write(model, world, "garage", level)) return false;
    }
    {  // The town, east of V1.
      ModelBuilder model;
      Palette p(model);
      MeshBuilder m("Ville");
      // A fixed seed, started afresh at each level, instead of one that changes with each run.
      Random random(7);
      int rows = level == 0 ? 4 : 3, cols = level == 0 ? 5 : 4;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          if (r == 1 && c == 1) continue;  // the square with the church
          // Spreads the houses evenly from -28 to 32 and from -20 to 22 whatever their number:
          // steps of 15 and 14 at level 0, 20 and 21 at level 1. Rows and columns must be at least
          // 2 because of the divisions.
          float x = -28.0f + 60.0f * c / (cols - 1), z = -20.0f + 42.0f * r / (rows - 1);
          House(m, p, V3(x, 0, z), random.Uniform(7, 10), random.Uniform(5, 9), random.Uniform(6, 8));
        }
      // The same formula for row 1 and column 1, the cell skipped above; change both together. At
      // level 0 it gives (-13, -6).
      float cx = -28.0f + 60.0f / (cols - 1), cz = -20.0f + 42.0f / (rows - 1);
      m.Box(V3(cx, 0, cz), 8, 8, 14, p.stone, 1, false);
      m.GableRoof(V3(cx, 8, cz), 8, 14, 4, p.roof);
      // The nave reaches 7 from its centre and the tower is 4 deep, so at 9 the tower just touches
      // the nave's end.
      m.Box(V3(cx, 0, cz - 9), 4, 16, 4, p.stone, 1, true);
      m.Cylinder(V3(cx, 16, cz - 9), 2.8f, 0, 6, 4, p.roof);
      model.Root("Ville", m, Placement(162, 0, 178, 0));
      if (!Write(model, world, "ville", level)) return false;
    }
  }
  return true;
}

// --- trees: the orchard west of E1 and the fir trees everywhere the roads and places leave
// room

struct Clearing {
  float x, z, radius;
};
// World centres repeated by hand from the Placement calls, the last entry being where the Canard
// stands. A place that is moved needs its entry moved too, or firs will grow in it.
const Clearing kClearings[] = {
    {185, 64, 22}, {170, -10, 22}, {185, -140, 20}, {-185, -30, 28}, {0, -58, 14},
    {-47, -23, 12}, {162, 178, 45}, {-90, 200, 30}, {-130, 40, 25}, {-90, -10, 22},
};

// True if a fir may stand here: at least 10 from a road, 34 from the circuit's segment and outside
// each clearing. The point (0, -45) is 13 from the garage's centre, within its 14, and is refused.
bool Clear(float x, float z) {
  if (Roads().DistanceToRoad(x, z) < 10) return false;
  if (DistanceToCircuit(x, z) < 34) return false;
  for (const Clearing &c : kClearings)
    if (std::hypot(x - c.x, z - c.z) < c.radius) return false;
  return true;
}

bool WriteTrees(const World &world) {
  for (int level = 0; level < 3; ++level) {
    {
      ModelBuilder model;
      Palette p(model);
      int fruit = model.Material("Fruits", 0xE02020);
      MeshBuilder m("Verger");
      // Level 2 adds no trees, but the root and the file are still written, with an empty mesh.
      if (level < 2)
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < (level == 0 ? 5 : 3); ++c) {
            // Level 1 doubles the column step, so its three columns cover the same width as the
            // five of level 0, from -16 to 16.
            Vec3 at = V3(-16.0f + 8.0f * c * (level == 0 ? 1 : 2), 0, -12.0f + 8.0f * r);
            Tree(m, p, at, 4, level, false);
            if (level == 0) m.Box(at + V3(0.9f, 2.3f, 0.6f), 0.35f, 0.35f, 0.35f, fruit);
          }
      model.Root("Verger", m, Placement(-130, 0, 40, 0));
      if (!Write(model, world, "verger", level)) return false;
    }
    {
      ModelBuilder model;
      Palette p(model);
      MeshBuilder m("Sapins");
      // The same seed and the same order of draws at each level make the 60 firs of level 1 the
      // first 60 of level 0, in position and height. A draw that depended on the level would break
      // this.
      Random random(1234);
      int wanted = level == 0 ? 140 : level == 1 ? 60 : 0;
      // The limit on tries ends the loop even if too little room is left; the file then simply has
      // fewer firs. At level 2 none are wanted and the loop does not run.
      for (int planted = 0, tries = 0; planted < wanted && tries < 20000; ++tries) {
        // Stays inside the map's half width of 212.8.
        float x = random.Uniform(-205, 205), z = random.Uniform(-205, 205);
        if (!Clear(x, z)) continue;
        Tree(m, p, V3(x, 0, z), random.Uniform(5, 9), level, true);
        ++planted;
      }
      model.Root("Sapins", m);
      if (!Write(model, world, "sapin", level)) return false;
    }
    {
      ModelBuilder model;
      Palette p(model);
      int silk = model.Material("BallonMat", 0xF0C020, model.Texture("TXRAYE.BMP"));
      MeshBuilder m("Ballon");
      m.Sphere(V3(0, 4, 0), 2.5f, level == 0 ? 6 : 4, Sides(level), silk);
      m.Box(V3(0, 0, 0), 1.2f, 1, 1.2f, p.wood, 1, true);
      // The ropes run from the basket's top at 1 up to 2.6, past the silk's underside at about
      // 1.5, so no gap shows.
      for (float x : {-0.5f, 0.5f}) m.Box(V3(x, 1, 0), 0.05f, 1.6f, 0.05f, p.dark, 1, false);
      model.Root("Ballon", m, Placement(22, 6, -26, 0));
      // The level 0 file carries no letter, unlike the others, so the shared Write function cannot
      // name it.
      std::string path = level == 0 ? "Models\\alea.ddd" : std::string("Models\\") + kDetailLetters[level] + "alea.ddd";
      if (!model.Write(world, path)) return false;
    }
  }
  return true;
}

}  // namespace

// The three writers do not read each other's files; the firs avoid the places only through the
// table of clearings.
MKWORLD_PART(40, "ground, sky and creatures", WriteEnvi);
MKWORLD_PART(41, "places", WritePlaces);
MKWORLD_PART(42, "trees and the balloon", WriteTrees);

}  // namespace mkworld
