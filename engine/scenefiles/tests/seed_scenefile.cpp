// Writes a scene-file fuzzer's seeds into the folder given: small whole files of its format.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "image_writer.h"
#include "q3d_writer.h"
#include "tds_writer.h"
#include "xbin_writer.h"

#ifndef SCENE_EXTENSION
#error "SCENE_EXTENSION names the format to seed"
#endif

namespace {

// Copies the bytes unchanged, in binary mode both ways; false when the source cannot be opened or
// the copy cannot be written.
bool Copy(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  return fixtures::WriteFile(to, fixtures::Bytes(text.begin(), text.end()));
}

}  // namespace

// The exit code is 2 without exactly one folder argument, 1 when at least one seed could not be
// written, and 0 otherwise.
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const std::string ext = SCENE_EXTENSION;
  bool ok = true;
  if (ext == ".3ds") {
    // The write stands left of "&& ok", so a failure neither stops the later seeds from being
    // written nor gets lost from the result.
    ok = fixtures::WriteFile(folder + "cube.3ds", fixtures::TdsCubeFile(false)) && ok;
    ok = fixtures::WriteFile(folder + "grouped.3ds", fixtures::TdsCubeFile(true)) && ok;
    ok = fixtures::WriteFile(folder + "hierarchy.3ds", fixtures::TdsHierarchyFile()) && ok;
  } else if (ext == ".x") {
    for (const char *name : {"one_mesh.x", "frames.x", "polygons.x"})
      ok = Copy(std::string(SCENEFILES_TEST_DATA) + "/" + name, folder + name) && ok;
    ok = fixtures::WriteFile(folder + "square.x", fixtures::XBinSquare()) && ok;
  } else {
    // Reached for every extension but ".3ds" and ".x", so a new format needs a branch of its own
    // above.
    fixtures::Q3dScene q;
    q.identifiers = 8;
    // An identity matrix except for 4, 5, 6 in the last row.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    const float red[4] = {1, 0, 0, 1};
    q.objects = {{0x801, fixtures::Q3dMaterialRecord("Paint", 1, red)},
                 {0x201, fixtures::Q3dMoveableRecord("Root", 2, 0, 0, world)},
                 {0x201, fixtures::Q3dMoveableRecord("Child", 3, 2, 0, world)},
                 {0x40101, {4, 0, 0, 0}}};
    ok = fixtures::WriteFile(folder + "scene.q3d", fixtures::Q3dWrite(q)) && ok;
    // A default scene, to which no object was added, seeds the shortest path.
    ok = fixtures::WriteFile(folder + "empty.q3d", fixtures::Q3dWrite(fixtures::Q3dScene())) && ok;
  }
  return ok ? 0 : 1;
}
