// Fuzzing the SMA loader: the bytes are read from memory as a script, on a scene with the
// moveables, texture and material the seeds name, then the world is stepped a few frames.
#include <cstdint>
#include <cstdlib>

#include "Quon.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkList.h"
#include "rkSMALoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  QnSceneManager *scene = QuonCreateSceneManager("Fuzz");
  if (scene == nullptr) return 0;
  for (const char *name : {"Lutin", "Ogre", "Feu01"}) QuonCreateMoveable(scene, name);
  QuonCreateTexture(scene, "ecran");
  QuonCreateMaterial(scene, "Phare");
  rkActorManager *manager = new rkActorManager(nullptr);
  manager->m_SceneManager = scene;
  QnDevice *device = nullptr;
  rkSMALoader *loader = new rkSMALoader(nullptr);
  loader->LoadText("fuzz.sma", data, static_cast<uint32_t>(size), manager, 1,
                   &manager->m_SceneManager, &device, nullptr);
  delete loader;
  for (int frame = 0; frame < 3; ++frame) manager->Step();
  // Send actions hold their receivers, their own actor among them: the sequences go first so
  // that no actor is kept alive by an action of its own past the manager.
  for (rkList *list : {manager->ActiveActorsList, manager->PassiveActorsList})
    for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next)
      static_cast<rkActor *>(node->m_Object)->SequencesList->RemoveAll();
  delete manager;
  QuonDeleteAllObjects();
  return 0;
}
