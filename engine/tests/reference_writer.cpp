// Writes the reference images of the engine's rendered checks: quon-reference-writer DIR writes
// DIR/<scene>.png for every scene of RenderScenes.h. Look at them before committing them.
#include <cstdio>
#include <string>

#include "RenderScenes.h"
#include "host/png.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quon-reference-writer DIR\n");
    return 2;
  }
  for (const renderscenes::NamedScene &scene : renderscenes::kScenes) {
    std::vector<uint32_t> pixels;
    std::string path = std::string(argv[1]) + "/" + scene.name + ".png";
    if (!renderscenes::Draw(scene.build, &pixels) ||
        !vhost::WritePng(path.c_str(), pixels.data(), renderscenes::kWidth, renderscenes::kHeight,
                         renderscenes::kWidth)) {
      std::fprintf(stderr, "cannot draw or write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
