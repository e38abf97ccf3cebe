// Fuzzing the DDD loader: the bytes are opened as a model and built into a fresh scene, once
// alone and once under a given parent with a list of the objects.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Quon.h"
#include "rkDDDLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/fuzz-ddd-" + std::to_string(getpid()) + ".ddd";
    atexit([] { unlink(path.c_str()); });
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) return 0;

  rkDDDLoader *loader = new rkDDDLoader("LOADER", path.c_str());
  QnSceneManager *scene = QuonCreateSceneManager("Fuzz");
  if (scene != nullptr) {
    loader->Build(scene, nullptr, nullptr);
    QnMoveable *root = QuonCreateMoveable(scene, "root");
    QnObjectArray list;
    loader->Build(scene, root, &list);
    list.Clear();
  }
  loader->Release();
  QuonDeleteAllObjects();
  return 0;
}
