// Fuzzing a scene-file reader: the bytes are loaded as a file of the reader's extension into a
// fresh scene, under a parent moveable, and everything made is deleted again.
#include <cstdint>

#include "Quon.h"
#include "QuonSceneFile.h"
#include "fuzz_input.h"

#ifndef SCENE_EXTENSION
#error "SCENE_EXTENSION names the reader's file extension"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = FuzzInputPath(SCENE_EXTENSION, data, size);
  if (path == nullptr) return 0;

  QnSceneManager *scene = QuonCreateSceneManager("Fuzz");
  QnMoveable *parent = QuonCreateMoveable(scene, "Parent");
  parent->SetPosition(1, 2, 3);
  QnObjectArray list;
  QuonLoadSceneFile(path, scene, parent, &list);
  scene->BuildHierarchies();
  scene->ZoomAll();
  parent->Release();
  list.Clear();
  QuonDeleteAllObjects();
  return 0;
}
