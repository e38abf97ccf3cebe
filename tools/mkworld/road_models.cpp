// The drawn roads ("Models\?troute0.ddd"): the roads at their full width just above the ground,
// the roundabout's island, the road signs and the three traffic lights of the crossroads J0.
#include <cmath>

#include "roads.h"
#include "shapes.h"

namespace mkworld {
namespace {

struct Sign {
  float x, z, heading;
};
// Signs beside the roads, before the places and junctions; heading: the traffic they face.
const Sign kSigns[] = {
    {-6, 12, 180}, {26, -5, 90},  {-40, -15, 270}, {-28, -5, 90},  {45, 22, 0},   {35, -22, 180},
    {68, -35, 270}, {116, -25, 90}, {125, 12, 0},   {115, 96, 180}, {111, 152, 90}, {-52, 170, 270},
    {-95, 113, 0},  {-134, -5, 270},
};

// A traffic light: pole, box, red and green lamps facing traffic coming from `heading`.
void TrafficLight(ModelBuilder &model, int k, float x, float z, float heading) {
  char name[16];
  snprintf(name, sizeof name, "Feu%02d", k);
  char red[16], green[16];
  snprintf(red, sizeof red, "FeuRouge%02d", k);
  snprintf(green, sizeof green, "FeuVert%02d", k);
  int pole = model.Material("FeuPoteau", 0x606060);
  int box = model.Material("FeuBoite", 0x202020);
  int r = model.Material(red, 0xFF2020, -1, 0, 0.5f);
  int g = model.Material(green, 0x20FF20, -1, 0, 0.5f);
  MeshBuilder mesh(name);
  mesh.Box(V3(0, 0, 0), 0.2f, 3, 0.2f, pole, 1, false);
  mesh.Box(V3(0, 3, 0), 0.6f, 1.4f, 0.4f, box, 1, true);
  mesh.Box(V3(0, 3.8f, 0.2f), 0.35f, 0.35f, 0.1f, r, 1, true);
  mesh.Box(V3(0, 3.2f, 0.2f), 0.35f, 0.35f, 0.1f, g, 1, true);
  model.Root(name, mesh, Placement(x, 0, z, heading));
}

bool WriteRoadModels(const World &world) {
  const RoadNetwork &net = Roads();
  for (int level = 0; level < 3; ++level) {
    ModelBuilder model;
    int asphalt = model.Material("Asphalte", 0x9A9A9A, model.Texture("TXROUT.BMP"));
    int grass = model.Material("Ilot", 0x70B040, model.Texture("TXFLEU.BMP"));
    MeshBuilder roads("Routes");
    const float y = 0.02f;
    for (const RoadQuadIndices &q : net.quads) {
      auto at = [&](int i) {
        const RoadVertex &v = net.vertices[i];
        return V3(v.X(kRoadHalfWidth), y, v.Z(kRoadHalfWidth));
      };
      // u across the road (its edge lines), v along it (the dashes).
      roads.Quad(at(q.a), at(q.b), at(q.d), at(q.c), asphalt, V3(0, 1, 0), 1, 1);
    }
    // The roundabout's island, radius 8, a little above the road.
    int parts = level == 0 ? 16 : 8;
    for (int s = 0; s < parts; ++s) {
      float a0 = 6.2831853f * s / parts, a1 = 6.2831853f * (s + 1) / parts;
      roads.Triangle(V3(-90, 0.05f, -10), V3(-90 + 8 * std::cos(a0), 0.05f, -10 + 8 * std::sin(a0)),
                     V3(-90 + 8 * std::cos(a1), 0.05f, -10 + 8 * std::sin(a1)), grass, V3(0, 1, 0),
                     0.5f, 0.5f, 0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0),
                     0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
    }
    model.Root("Routes", roads);

    int pole = model.Material("PanneauPoteau", 0x808080);
    int face = model.Material("Panneau", 0xFFFFFF, model.Texture("TXPANN.BMP"));
    MeshBuilder signs("Panneaux");
    for (const Sign &s : kSigns) {
      float h = s.heading * 3.14159265f / 180;
      Vec3 ahead = V3(-std::sin(h), 0, std::cos(h));
      Vec3 right = V3(std::cos(h), 0, std::sin(h));
      Vec3 base = V3(s.x, 0, s.z);
      signs.Box(base, 0.15f, 2.2f, 0.15f, pole, 1, false);
      // The face looks back at the traffic coming along the heading.
      Vec3 c = base + V3(0, 2.6f, 0) - ahead * 0.1f;
      signs.Quad(c - right * 0.5f - V3(0, 0.5f, 0), c + right * 0.5f - V3(0, 0.5f, 0),
                 c + right * 0.5f + V3(0, 0.5f, 0), c - right * 0.5f + V3(0, 0.5f, 0), face,
                 ahead * -1.0f);
    }
    model.Root("Panneaux", signs);
    // The crossroads' lights, each facing its traffic: from the east, the west, the south.
    TrafficLight(model, 1, 7, -4.5f, 270);
    TrafficLight(model, 2, -7, -15.5f, 90);
    TrafficLight(model, 3, 5.5f, -17, 180);
    if (!model.Write(world, std::string("Models\\") + kDetailLetters[level] + "troute0.ddd")) return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(25, "drawn roads, signs and lights", WriteRoadModels);

}  // namespace mkworld
