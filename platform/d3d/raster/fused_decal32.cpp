// The fused front routines of DECAL/COPY shading into 0x00RRGGBB targets.
#include "d3d/raster/span_parts.h"

namespace vraster {

FastRoutines FastFrontDecal32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage32<Shade::Decal>(tf, bilinear, zTest, specular, out);
}

}  // namespace vraster
