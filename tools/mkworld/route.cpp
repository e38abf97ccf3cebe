// The third opponent's route "Pathes\nekzy.dod": from its start on L2 (51, 114, heading 144)
// down L3, right at JW onto the road west, ahead over the crossroads J0, right into the
// roundabout (driven anticlockwise), right at its north arm up E1, right at JE east along E2,
// right at JV south down V2, and right at the T on L1 west, back to the start. Every junction on
// the way takes the decision in this order, so the car goes round for ever.
#include <cstdio>

#include "mkworld.h"
#include "route_writer.h"

namespace mkworld {
namespace {

bool WriteRoute(const World &world) {
  const int kRight = fixtures::kRouteTurn2, kAhead = fixtures::kRouteAhead;
  const std::vector<int> route = {
      kRight,  // JW: from L3 southbound onto the road west
      kAhead,  // J0: over the crossroads
      kRight,  // into the roundabout, anticlockwise
      kRight,  // out at its north arm, E1
      kRight,  // JE: onto E2 east
      kRight,  // JV: onto V2 south
      kRight,  // the T on L1: west, towards L2
  };
  if (!fixtures::WriteRouteFile(world.Path("Pathes\\nekzy.dod"), route)) {
    fprintf(stderr, "mkworld: cannot write the route\n");
    return false;
  }
  return true;
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(31, "the third opponent's route", mkworld::WriteRoute);
