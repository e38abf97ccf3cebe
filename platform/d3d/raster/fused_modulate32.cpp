// The fused front routines of MODULATE with the vertex alpha and untextured shading into
// 0x00RRGGBB targets.
#include "d3d/raster/span_parts.h"

namespace vraster {

FastRoutines FastFrontModulateVertexAlpha32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage32<Shade::ModulateVertexAlpha>(tf, bilinear, zTest, specular, out);
}

FastRoutines FastFrontVertex32(PixelFormat tf, bool bilinear, bool zTest, bool specular, FastOut out) {
  return FastFrontStage32<Shade::Vertex>(tf, bilinear, zTest, specular, out);
}

}  // namespace vraster
