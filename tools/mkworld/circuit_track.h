// The race circuit's track: a stadium driven anticlockwise, described in the circuit's frame
// (s along the starting grid's heading of 238 degrees, t to its left) and turned into the
// world. The circuit's writer draws and lays its lanes with it; the game's tests drive it.
#pragma once

#include <cmath>

#include "path_writer.h"

namespace mkworld {

inline constexpr int kTrackPoints = 36;

// The world position of a point of the circuit's frame.
inline fixtures::LanePoint FromCircuit(float s, float t) {
  return fixtures::LanePoint{0.848048f * s + 0.529919f * t, -0.529919f * s + 0.848048f * t};
}

// Point i of the line lying `off` units out from the track's inner edge (the lanes' points).
inline fixtures::LanePoint TrackPoint(int i, float off) {
  const float kPi = 3.14159265f;
  i = ((i % kTrackPoints) + kTrackPoints) % kTrackPoints;
  if (i <= 4) return FromCircuit(-42.0f + 5.0f * i, 34.4f - off);
  if (i <= 14) {
    float a = (-90.0f + 18.0f * (i - 4)) * kPi / 180;
    return FromCircuit(-22 + (10 + off) * std::cos(a), 44.4f + (10 + off) * std::sin(a));
  }
  if (i <= 22) return FromCircuit(-22.0f - 5.0f * (i - 14), 54.4f + off);
  if (i <= 32) {
    float a = (90.0f + 18.0f * (i - 22)) * kPi / 180;
    return FromCircuit(-62 + (10 + off) * std::cos(a), 44.4f + (10 + off) * std::sin(a));
  }
  return FromCircuit(-62.0f + 5.0f * (i - 32), 34.4f - off);
}

}  // namespace mkworld
