// Writes the seed corpus of the ground fuzzer: a lane, road vertices, quads, a strip and near
// faces, into the folder given as the one argument.
#include <string>

#include "ground_writer.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::vector<fixtures::LanePoint> points = {{0, 0}, {4, 0}, {0, 10}, {4, 10},
                                                   {0, 20}, {4, 20}};
  bool ok = fixtures::WritePathFile(dir + "/lane.pth", points, 1);
  ok = fixtures::WriteVerticesFile(dir + "/road.vrt", points) && ok;
  ok = fixtures::WriteQuadsFile(dir + "/road.qad", {{0, 1, 2, 3, {1}}, {2, 3, 4, 5, {0, 0}}}) &&
       ok;
  ok = fixtures::WriteStripFile(dir + "/road.dph", points, 1, fixtures::LineEnd::Lf) && ok;
  ok = fixtures::WriteNearFacesFile(dir + "/road.nfa", {{1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2}},
                                    {"Faces voisines"}) &&
       ok;
  return ok ? 0 : 1;
}
