// Fuzzing a scene-file reader: the bytes are loaded as a file of the reader's extension into a
// fresh scene, under a parent moveable, and everything made is deleted again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Quon.h"
#include "QuonSceneFile.h"

#ifndef SCENE_EXTENSION
#error "SCENE_EXTENSION names the reader's file extension"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/fuzz-input-" + std::to_string(getpid()) + SCENE_EXTENSION;
    atexit([] { unlink(path.c_str()); });
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) return 0;

  QnSceneManager *scene = QuonCreateSceneManager("Fuzz");
  QnMoveable *parent = QuonCreateMoveable(scene, "Parent");
  parent->SetPosition(1, 2, 3);
  QnObjectArray list;
  QuonLoadSceneFile(path.c_str(), scene, parent, &list);
  scene->BuildHierarchies();
  scene->ZoomAll();
  parent->Release();
  list.Clear();
  QuonDeleteAllObjects();
  return 0;
}
