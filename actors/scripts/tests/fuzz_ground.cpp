// Fuzzing the path and ground readers: the bytes are read as a lane file, as road vertices,
// quads and strip, and as near faces of a small mesh.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QnTriMesh.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path;
  static QnTriMesh *mesh = nullptr;
  if (path.empty()) {
    path = "/tmp/fuzz-ground-" + std::to_string(getpid()) + ".txt";
    atexit([] { unlink(path.c_str()); });
    mesh = new QnTriMesh("Route");
    mesh->SetVertexCount(6);
    mesh->SetFaceCount(4);
    for (int f = 0; f < 4; ++f) mesh->SetFaceVertexIndex(f, f, f + 1, f + 2);
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) return 0;

  rkPathSet *lanes = new rkPathSet(2);
  lanes->AddPath(path.c_str());
  lanes->AddPath(path.c_str());
  for (uint32_t i = 0; i < lanes->m_PointCount && i < 64; ++i) lanes->GetPoint(1, i);
  delete lanes;

  rkMeshInfo *ground = new rkMeshInfo(mesh, path.c_str(), path.c_str(), path.c_str(), 2);
  ground->ReadStrip(path.c_str());
  for (uint32_t q = 0; q < ground->m_QuadCount && q < 64; ++q) {
    rkQuad *quad = ground->GetQuad(q);
    ground->GetVertex(quad->m_A);
    ground->GetVertex(quad->m_D);
  }
  for (uint32_t face = 0; face < ground->GetFaceCount(); ++face) ground->GetNearFace(face, 3);
  delete ground;
  return 0;
}
