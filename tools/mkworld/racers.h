// The colours of the three computer-driven cars, racers 1 to 3 ("plo", "mon" and "fan"): each
// car's body on the road, its badge in the race's ranking and its podium portrait share one.
#pragma once

#include <cstdint>

namespace mkworld {

inline constexpr uint32_t kRacerColours[3] = {0xE060D0, 0x30C0D0, 0xF07020};

}  // namespace mkworld
