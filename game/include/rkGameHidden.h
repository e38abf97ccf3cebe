// The hidden functions of the cockpit's eyes, switched on by [NekCheats] "Activate" in the
// game's INI file: a left click shows the hidden pictures whose keys hold their codes, a right
// click switches the ghost world on or off everywhere.
#pragma once

#include <cstdint>

#include "rkZone2D.h"

// The value of [NekCheats] "Activate" that gives the eyes their two functions.
#define RKHIDDEN_ACTIVATION 705318

class rkHiddenPictureFunc : public rkZone2DFunc {
 public:
  rkHiddenPictureFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};

class rkGhostToggleFunc : public rkZone2DFunc {
 public:
  rkGhostToggleFunc() : rkZone2DFunc("") {}
  int32_t Execute(rkZone2D *zone, void *data) override;
};
