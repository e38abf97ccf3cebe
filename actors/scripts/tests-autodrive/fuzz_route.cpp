// Fuzzing the route reader of the automatic driver: the bytes are read as a route file by the
// game's third computer car on a small town (a main road with a junction, a roundabout), which
// then drives its route from the start for a few seconds of 66 ms frames.
#include <cstdint>
#include <string>

#include "QnMoveable.h"
#include "fuzz_input.h"
#include "rkActionAutoDrive.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkMeshInfo.h"
#include "road_mesh.h"

namespace {

uint32_t g_Now = 1000;
uint32_t Clock() { return g_Now; }

struct Town {
  rkActorManager *manager = nullptr;
  rkActionSequence *sequence = nullptr;
  rkActionAutoDrive *drive = nullptr;

  // The town's road ground (mesh Route: two faces per quad at y 0) and drive line, and the car
  // with its driver as the game makes them.
  Town() {
    rkSetActionClock(&Clock);
    const fixtures::RoadNetwork town = fixtures::SmallTown();
    const std::string folder = FuzzDirectory() + "/";
    if (!fixtures::WriteNetwork(folder, town)) std::abort();
    rkMeshInfo *road = new rkMeshInfo(RoadMesh(town, 3.4f), nullptr,
                                      (folder + "Route85.vrt").c_str(),
                                      (folder + "Rvelmor.qad").c_str(), 2);
    rkMeshInfo *line = new rkMeshInfo(nullptr, nullptr, (folder + "Route65.vrt").c_str(),
                                      (folder + "Rvelmor.qad").c_str(), 2);
    manager = new rkActorManager(nullptr);
    QnMoveable *body = new QnMoveable("ActCourse3");
    body->SetPosition(0.0f, 0.0f, 2.0f);
    rkActor *car = new rkActor(manager, body, "ActCourse3");
    manager->AddActiveActor(car);
    sequence = new rkActionSequence(car, "ASeqAutoDrive3", RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
    drive = new rkActionAutoDrive(sequence, road, line, 0.3f, 0.025f, 0.1f, 0.1f, 0.02f, 1, 0.0f,
                                  0.9f, 1, 2.0f, nullptr);
    drive->Activate();
    sequence->Launch();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Town *town = new Town();
  const char *path = FuzzInputPath(".dod", data, size);
  if (path == nullptr) return 0;
  town->drive->ReadRoute(path, 0.0f, 0.0f, 2.0f, 0.0f);
  // From the route's start, as after a reset of the sequence.
  town->sequence->Reset();
  town->sequence->Launch();
  for (int frame = 0; frame < 60; ++frame) {
    g_Now += 66;
    town->manager->Step();
  }
  return 0;
}
