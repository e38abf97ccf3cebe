// Writes the reference images of the device tests: d3d-reference-writer DIR writes
// DIR/<scene>-<format>.png for every scene and target format of scenes.h. Look at them before
// committing them.
#include <cstdio>
#include <string>

#include "host/png.h"
#include "scenes.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: d3d-reference-writer DIR\n");
    return 2;
  }
  using namespace d3dscenes;
  for (const NamedScene &scene : kScenes)
    for (const NamedFormat &format : kFormats) {
      Scene s(kSceneSize, kSceneSize, format.format);
      scene.draw(s);
      std::vector<uint32_t> px = s.Pixels();
      std::string path = std::string(argv[1]) + "/" + scene.name + "-" + format.name + ".png";
      if (!vhost::WritePng(path.c_str(), px.data(), kSceneSize, kSceneSize, kSceneSize)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  return 0;
}
