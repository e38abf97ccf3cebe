// The view zones of the demo world: the rectangles painted into the zone map, in painting order
// over a base of zone 5. The zone map and the view-zone files are made from the same table.
#pragma once

#include <cstdint>

namespace mkworld {

struct ZoneRect {
  uint8_t zone;
  float x0, x1, z0, z1;  // world units; +-212 reaches the map's edge
};

inline constexpr uint8_t kBaseZone = 5;

inline constexpr ZoneRect kZoneRects[] = {
    {1, -212, -150, -80, 40},  {2, -150, -110, -45, 25}, {3, -212, -110, -212, -80},
    {4, -212, -110, 40, 120},  {49, -110, -60, -45, 25}, {7, -60, -30, -50, 25},
    {6, -30, 20, -20, 25},     {19, -30, 20, -212, -20}, {51, 20, 60, -50, 25},
    {50, 30, 60, 25, 120},     {60, -60, 30, 25, 100},   {41, -110, -60, 25, 120},
    {42, -212, -60, 120, 212}, {47, -60, -30, 120, 212}, {36, -30, 90, 120, 212},
    {58, 50, 95, 95, 160},     {8, 90, 125, 120, 212},   {9, 125, 212, 140, 212},
    {57, 90, 140, 40, 120},    {56, 90, 140, -15, 40},   {52, 60, 140, -50, -15},
    {53, 140, 212, 30, 140},   {25, 140, 212, -40, 30},  {30, 80, 140, -212, -50},
    {31, 140, 212, -212, -100},
};

}  // namespace mkworld
