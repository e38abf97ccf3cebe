// The fused front routines of DECAL/COPY shading and MODULATE with the texture's alpha.
#include "d3d/raster/span_parts.h"

namespace vraster {

FastRoutines FastFrontDecal(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage<Shade::Decal>(tf, bilinear, zTest, specular, out);
}

FastRoutines FastFrontModulateTexAlpha(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage<Shade::ModulateTexAlpha>(tf, bilinear, zTest, specular, out);
}

}  // namespace vraster
