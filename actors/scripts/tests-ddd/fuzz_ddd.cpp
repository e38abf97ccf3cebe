// Fuzzing the DDD loader: the bytes are opened as a model and built into a fresh scene, once
// alone and once under a given parent with a list of the objects.
#include <cstdint>

#include "Quon.h"
#include "fuzz_input.h"
#include "rkDDDLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = FuzzInputPath(".ddd", data, size);
  if (path == nullptr) return 0;

  rkDDDLoader *loader = new rkDDDLoader("LOADER", path);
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
