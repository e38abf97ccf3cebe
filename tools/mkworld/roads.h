// The road network of the demo world: cross-sections of every road with their two end vertices
// (shared at junctions) and the quads between them, as the ground files and the road models
// need them. Built once, the same on every run.
#pragma once

#include <vector>

#include "shapes.h"

namespace mkworld {

struct RoadVertex {
  float cx = 0, cz = 0;  // centre of its cross-section
  float dx = 0, dz = 0;  // unit direction from the centre to this end
  // The vertex at `halfWidth` from the centre (3.4 for the road ground, 2.6 for the drive
  // line, 4 for the drawn road).
  float X(float halfWidth) const { return cx + dx * halfWidth; }
  float Z(float halfWidth) const { return cz + dz * halfWidth; }
};

struct RoadQuadIndices {
  int a, b, c, d;  // a, b one cross-section (a on the left of the travel), c, d the next one
};

struct RoadNetwork {
  std::vector<RoadVertex> vertices;  // 0 and 1 are far dummies in no quad
  std::vector<RoadQuadIndices> quads;
  // Distance from (x, z) to the nearest road centreline point (sections and their midpoints).
  float DistanceToRoad(float x, float z) const;
};

// The one network of the world.
const RoadNetwork &Roads();

// Half widths of the road files and of the drawn road.
const float kGroundHalfWidth = 3.4f;
const float kDriveHalfWidth = 2.6f;
const float kRoadHalfWidth = 4.0f;

}  // namespace mkworld
