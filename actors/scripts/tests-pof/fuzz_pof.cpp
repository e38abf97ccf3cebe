// Fuzzing the POF loader: the bytes are read as a collision script into a manager whose actors
// and sequences carry the names of the world's scripts (the player's car, the three computer
// cars, the balloon), then the collision tests run a few frames with every body at one place.
#include <cstdint>

#include "QnMoveable.h"
#include "fuzz_input.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkCrashManager.h"
#include "rkFile.h"
#include "rkPOFLoader.h"

namespace {

const char *const kActors[] = {"ActVelmor", "ActCourse1", "ActCourse2", "ActCourse3", "Ballon"};
const char *const kSequences[] = {"ASeqBump",    "ASeqBump1",   "ASeqBump2",   "ASeqBump3",
                                  "ASeqChoose1", "ASeqChoose2", "ASeqChoose3", "ASeqSalut"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QnMoveable *bodies[5] = {};
  if (bodies[0] == nullptr)
    for (int i = 0; i < 5; ++i) bodies[i] = new QnMoveable(kActors[i]);
  const char *path = FuzzInputPath(".pof", data, size);
  if (path == nullptr) return 0;

  rkCrashManager *manager = new rkCrashManager(nullptr);
  for (int i = 0; i < 5; ++i) {
    rkActor *actor = new rkActor(manager, bodies[i], kActors[i]);
    if (i < 4)
      manager->AddActiveActor(actor);
    else
      manager->AddPassiveActor(actor);  // the balloon stands by the road
    if (i == 0) manager->m_PlayerActor = actor;
    for (const char *sequence : kSequences)
      new rkActionSequence(actor, sequence, RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
  }
  rkFile *file = new rkFile();
  if (file->Open(path, rkFile::RKFILE_READ | rkFile::RKFILE_WHOLEFILE | rkFile::RKFILE_READCACHE) ==
      rkFile::RKFILE_OK) {
    rkPOFLoader *loader = new rkPOFLoader();
    loader->Load(file, manager);
    delete loader;
  }
  file->Release();
  for (int frame = 0; frame < 3; ++frame) manager->Step();
  delete manager;
  return 0;
}
