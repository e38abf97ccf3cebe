// Opaque copy of a bitmap rectangle into a destination of any depth: the Move overload is
// chosen by the destination's bitsPerPixel. Internal to media/.
#pragma once

#include "rkBitmap.h"

// False (nothing drawn) for a depth without a copy.
inline bool rkMoveByDepth(rkBitmap *source, rkBitmap *dest, int32_t sx0, int32_t sy0,
                          int32_t sx1, int32_t sy1, int32_t dx, int32_t dy) {
  switch (dest->bitsPerPixel) {
    case 8: source->Move(static_cast<rkBitmap08 *>(dest), sx0, sy0, sx1, sy1, dx, dy); return true;
    case 15: source->Move(static_cast<rkBitmap15 *>(dest), sx0, sy0, sx1, sy1, dx, dy); return true;
    case 16: source->Move(static_cast<rkBitmap16 *>(dest), sx0, sy0, sx1, sy1, dx, dy); return true;
    case 24: source->Move(static_cast<rkBitmap24 *>(dest), sx0, sy0, sx1, sy1, dx, dy); return true;
    case 32: source->Move(static_cast<rkBitmap32 *>(dest), sx0, sy0, sx1, sy1, dx, dy); return true;
    default: return false;
  }
}
