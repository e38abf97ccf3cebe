// The fused front routines of MODULATE with the vertex alpha and untextured shading.
#include "d3d/raster/span_parts.h"

namespace vraster {

FastRoutines FastFrontModulateVertexAlpha(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage<Shade::ModulateVertexAlpha>(tf, bilinear, zTest, specular, out);
}

FastRoutines FastFrontVertex(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage<Shade::Vertex>(tf, bilinear, zTest, specular, out);
}

}  // namespace vraster
