// The four car models: the player's car (x3ds_velmor, its body of x3ds_mat_bcarros, at the
// garage's entry point) and the three opponents (on the circuit's grid and on L2). A car's
// origin is at its wheels; it faces its local +z.
#include "racers.h"
#include "shapes.h"

namespace mkworld {
namespace {

struct Car {
  const char *file;
  const char *root;
  const char *body;  // body material
  uint32_t colour;
  float x, y, z, heading;
};
const Car kCars[4] = {
    {"Models\\carplop.ddd", "x3ds_carplop", "x3ds_mat_bplop", kRacerColours[0], -23.32f, -3.4f,
     49.68f, 238},
    {"Models\\velmor.ddd", "x3ds_velmor", "x3ds_mat_bcarros", 0xE8D020, 0, 0, -28, 0},
    {"Models\\carglou.ddd", "x3ds_carglou", "x3ds_mat_bglou", kRacerColours[1], -24.77f, -3.4f,
     47.35f, 238},
    {"Models\\carfan.ddd", "x3ds_carfan", "x3ds_mat_bfan", kRacerColours[2], 51, 0, 114, 144},
};

bool WriteCars(const World &world) {
  for (const Car &car : kCars) {
    ModelBuilder model;
    int body = model.Material(car.body, car.colour, -1, 0, 0.25f);
    int glass = model.Material("x3ds_mat_vitre", 0x90B0D0, model.Texture("TXGLAC.BMP"));
    int tyre = model.Material("x3ds_mat_pneu", 0x202020);
    int lamp = model.Material("x3ds_mat_phare", 0xFFFFC0, -1, 0, 0.8f);
    MeshBuilder mesh(std::string(car.root).substr(5));
    mesh.Box(V3(0, 0.3f, 0), 1.7f, 0.6f, 3.6f, body, 1, true);
    mesh.Box(V3(0, 0.9f, -0.3f), 1.5f, 0.55f, 1.8f, glass, 1, true);
    for (float x : {-0.8f, 0.8f}) {
      for (float z : {-1.15f, 1.15f}) mesh.Box(V3(x, 0, z), 0.3f, 0.6f, 0.6f, tyre, 1, true);
      mesh.Box(V3(x * 0.7f, 0.6f, 1.8f), 0.3f, 0.18f, 0.05f, lamp, 1, true);
    }
    model.Root(car.root, mesh, Placement(car.x, car.y, car.z, car.heading));
    if (!model.Write(world, car.file)) return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(50, "cars", WriteCars);

}  // namespace mkworld
