// The road ground: the hidden model "Models\route.ddd" (root x3ds_Route with the mesh Route,
// two faces per road quad on the road-ground vertices) and the files the ground followers and
// the automatic driver read: near faces, the vertices at 85 % and 65 % of the half width, and
// the quads with their near quads: every quad sharing a corner, so that the quad before a
// junction already sees the side roads the driver turns into.
#include <set>

#include "ground_writer.h"
#include "road_network_writer.h"
#include "roads.h"

namespace mkworld {
namespace {

bool WriteGrounds(const World &world) {
  const RoadNetwork &net = Roads();

  ModelBuilder model;
  int material = model.Material("RouteSol", 0x808080);
  MeshBuilder route("Route");
  fixtures::DddMesh &mesh = route.Mesh();
  for (const RoadVertex &v : net.vertices)
    mesh.vertices.push_back(fixtures::DddLitVertex(v.X(kGroundHalfWidth), 0, v.Z(kGroundHalfWidth),
                                                   0, 1, 0, 0, 0));
  for (const RoadQuadIndices &q : net.quads) {
    // Seen from above both faces turn clockwise, so their front is up.
    for (auto abc : {std::array<int, 3>{q.a, q.c, q.d}, std::array<int, 3>{q.a, q.d, q.b}}) {
      fixtures::DddFace face;
      face.a = abc[0];
      face.b = abc[1];
      face.c = abc[2];
      face.normal[0] = 0;
      face.normal[1] = 1;
      face.normal[2] = 0;
      face.material = material;
      mesh.faces.push_back(face);
    }
  }
  model.Root("x3ds_Route", route);
  if (!model.Write(world, "Models\\route.ddd")) return false;

  // Near faces: the faces sharing a vertex with each face.
  std::vector<std::vector<int>> facesOfVertex(net.vertices.size());
  for (size_t f = 0; f < mesh.faces.size(); ++f)
    for (int v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c}) facesOfVertex[v].push_back((int)f);
  std::vector<std::vector<int>> nearFaces(mesh.faces.size());
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    std::set<int> near;
    for (int v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c})
      for (int other : facesOfVertex[v])
        if (other != (int)f) near.insert(other);
    nearFaces[f].assign(near.begin(), near.end());
  }

  std::vector<fixtures::LanePoint> v85, v65;
  for (const RoadVertex &v : net.vertices) {
    v85.push_back(fixtures::LanePoint{v.X(kGroundHalfWidth), v.Z(kGroundHalfWidth)});
    v65.push_back(fixtures::LanePoint{v.X(kDriveHalfWidth), v.Z(kDriveHalfWidth)});
  }
  std::vector<fixtures::RoadQuad> quads;
  for (const RoadQuadIndices &q : net.quads) quads.push_back(fixtures::RoadQuad{q.a, q.b, q.c, q.d, {}});
  fixtures::ShareCornersAsNear(quads);
  struct {
    const char *path;
    bool written;
  } files[] = {
      {"Ground\\Road.nfa", fixtures::WriteNearFacesFile(world.Path("Ground\\Road.nfa"), nearFaces,
                                                        {"Road near faces"})},
      {"Quads\\Route85.vrt", fixtures::WriteVerticesFile(world.Path("Quads\\Route85.vrt"), v85)},
      {"Quads\\Route65.vrt", fixtures::WriteVerticesFile(world.Path("Quads\\Route65.vrt"), v65)},
      {"Quads\\Rvelmor.qad", fixtures::WriteQuadsFile(world.Path("Quads\\Rvelmor.qad"), quads)},
  };
  for (const auto &file : files)
    if (!file.written) {
      fprintf(stderr, "mkworld: cannot write %s\n", file.path);
      return false;
    }
  return true;
}

}  // namespace

MKWORLD_PART(20, "road ground", WriteGrounds);

}  // namespace mkworld
