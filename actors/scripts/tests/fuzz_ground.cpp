// Fuzzing the path and ground readers: the bytes are read as a lane file, as road vertices,
// quads and strip, and as near faces of a small mesh.
#include <cstdint>

#include "QnTriMesh.h"
#include "fuzz_input.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QnTriMesh *mesh = nullptr;
  if (mesh == nullptr) {
    mesh = new QnTriMesh("Route");
    mesh->SetVertexCount(6);
    mesh->SetFaceCount(4);
    for (int f = 0; f < 4; ++f) mesh->SetFaceVertexIndex(f, f, f + 1, f + 2);
  }
  const char *path = FuzzInputPath(".txt", data, size);
  if (path == nullptr) return 0;

  rkPathSet *lanes = new rkPathSet(2);
  lanes->AddPath(path);
  lanes->AddPath(path);
  for (uint32_t i = 0; i < lanes->m_PointCount && i < 64; ++i) lanes->GetPoint(1, i);
  delete lanes;

  rkMeshInfo *ground = new rkMeshInfo(mesh, path, path, path, 2);
  ground->ReadStrip(path);
  for (uint32_t q = 0; q < ground->m_QuadCount && q < 64; ++q) {
    rkQuad *quad = ground->GetQuad(q);
    ground->GetVertex(quad->m_A);
    ground->GetVertex(quad->m_D);
  }
  for (uint32_t face = 0; face < ground->GetFaceCount(); ++face) ground->GetNearFace(face, 3);
  delete ground;
  return 0;
}
