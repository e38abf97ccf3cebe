// game-bench's case cars30: the actor step of 30 computer cars on the circuit, each following
// its lane with lane choice and keeping to the circuit ground, every pair of neighbours on the
// grid bumping, for 60 s of stepped time (66 ms frames). Prints
//   case=cars30 frames=<n> ms_per_step=<median> target_ms=1
// with the median time of one actor and collision step.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "QnMoveable.h"
#include "circuit_writer.h"
#include "rkActionAground.h"
#include "rkActionBump.h"
#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkCrashManager.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"
#include "rkStimulus.h"
#include "game_bench.h"

namespace {

// Stepped time in milliseconds, moved only by the frame loop. The actions read it through Clock,
// so their movement does not depend on how fast the machine runs; steady_clock is used just to
// time each step.
uint32_t g_Now = 1000;
uint32_t Clock() { return g_Now; }

const int kCars = 30;
// Integer division: 909 frames, which is 59,994 ms of stepped time.
const int kFrames = 60000 / 66;

}  // namespace

int RunCarsCase() {
  // The process id keeps runs at the same time apart. The trailing slash matters, because file
  // names are appended directly.
  const std::string folder = "/tmp/race-bench-" + std::to_string(getpid()) + "/";
  ::mkdir(folder.c_str(), 0755);
  if (!fixtures::WriteCircuit(folder)) {
    std::printf("case=cars30 failed to write the circuit\n");
    return 1;
  }
  rkSetActionClock(&Clock);
  rkCrashManager *manager = new rkCrashManager();
  manager->m_GameMode = 4;
  rkPathSet *lanes = new rkPathSet(fixtures::kCircuitLanes);
  // This reference, like the one on the ground, is given back by the Release calls after the
  // manager is deleted.
  lanes->Hold();
  for (int k = 0; k < fixtures::kCircuitLanes; ++k) {
    lanes->AddPath(fixtures::CircuitLaneName(folder, k).c_str());
  }
  rkMeshInfo *ground =
      new rkMeshInfo(nullptr, nullptr, (folder + "Circuit90.dph").c_str(), nullptr, 2);
  ground->Hold();

  rkActor *boss = manager->CreateActiveActor(nullptr, "ActRaceManager");
  rkActionRaceMan *race =
      new rkActionRaceMan(new rkActionSequence(boss, "ASeqRaceManager", 0, 0, RKSEQ_NORMAL));
  std::vector<QnMoveable *> bodies;
  std::vector<rkActor *> cars;
  for (int i = 0; i < kCars; ++i) {
    const std::string name = "ActCourse" + std::to_string(i);
    QnMoveable *body = new QnMoveable(name.c_str());
    // Spread along the lanes: car i starts at point 36 i / 30 of lane i mod 21.
    const fixtures::LanePoint start =
        fixtures::CircuitLanePoint((i % fixtures::kCircuitLanes) / 20.0f, (i * 36) / kCars);
    // Car 25, for example, gets lane 4 (4 / 20 = 0.2 across) and point 25 * 36 / 30 = 30. The
    // height is the same -3.4 that rkActionAground is given below.
    body->SetPosition(start.x, -3.4f, start.z);
    bodies.push_back(body);
    rkActor *car = manager->CreateActiveActor(body, name.c_str());
    cars.push_back(car);
    rkActionSequence *follow =
        new rkActionSequence(car, ("ASeqFollowRace" + name).c_str(), RKSEQ_STOPPED, 0, 0);
    follow->LaunchList->AddRear(new rkStimulus(STIM_RACESTATUS, 0, 0));
    rkActionFollowPath *path = new rkActionFollowPath(
        follow, lanes, static_cast<uint32_t>(i % fixtures::kCircuitLanes), 0.3f, 0.015f, 0.0f,
        2, 1, 0, 0.05f, 0.01f, 0.035f, nullptr);
    // Set before Launch, so that the sequence already has its speed choice when it starts.
    follow->m_LaunchParam1 = RKFOLLOW_SPEED_RACE;
    follow->Launch();
    rkActionSequence *keep = new rkActionSequence(car, "ASeqRaceGround", RKSEQ_PERMANENT, 0, 0);
    new rkActionAground(keep, ground, -3.4f, 5.0f, 0.05f, 0.02f, 0.9f, 1, nullptr);
    keep->Launch();
    rkActionSequence *choose = new rkActionSequence(car, "ASeqChoose", RKSEQ_STOPPED, 0, 0);
    new rkActionChoosePath(choose, race);
    // ASeqBump and ASeqChoose have the same name on every car; the collision descriptions below
    // find them by actor and name, so the strings must match.
    rkActionSequence *bump = new rkActionSequence(car, "ASeqBump", RKSEQ_STOPPED, 0, 0);
    new rkActionBump(bump, 0.3f, 1, race, nullptr, 0.0f);
    if (i < 4) race->AddRacer(path, static_cast<uint32_t>(i + 1));
  }
  // Every car bumps and chooses its lane against the next one.
  for (int i = 0; i < kCars; ++i) {
    rkCollisionDesc *desc = new rkCollisionDesc();
    desc->m_Actor1 = cars[i];
    // The modulo closes the ring: car 29 is paired with car 0, giving 30 pairs for 30 cars.
    desc->m_Actor2 = cars[(i + 1) % kCars];
    desc->AddActorSequence(cars[i], "ASeqBump", RKCOLL_COLL, RKCOLL_LAUNCH);
    desc->AddActorSequence(desc->m_Actor2, "ASeqBump", RKCOLL_COLL, RKCOLL_LAUNCH);
    // Added for the first actor only: each car is first in exactly one pair, so it chooses against
    // one neighbour, while its bump is in two pairs.
    desc->AddActorSequence(cars[i], "ASeqChoose", RKCOLL_IACT, RKCOLL_LAUNCH);
    manager->AddActiveCollision(desc);
    // Thresholds are given as squares: 4 for a distance of 2, and 16 for a distance of 4.
    desc->m_CollisionThreshold = 2.0f * 2.0f;
    desc->m_InteractionThreshold = 4.0f * 4.0f;
    desc->m_ThresholdsValid = 1;
  }

  std::vector<double> times;
  // Room for all frames up front, so the vector never reallocates between steps.
  times.reserve(kFrames);
  for (int frame = 0; frame < kFrames; ++frame) {
    // The clock moves before the step, so the first step already sees 66 ms gone by.
    g_Now += 66;
    const auto start = std::chrono::steady_clock::now();
    manager->Step();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  // Sorting puts the median at index 454 of 909, where a few slow steps hardly move it. The target
  // is only printed, and the return value does not depend on it.
  std::sort(times.begin(), times.end());
  std::printf("case=cars30 frames=%d ms_per_step=%.4f target_ms=1\n", kFrames,
              times[times.size() / 2]);
  std::fflush(stdout);

  // The manager goes first, while the bodies, lanes and ground are still held here.
  delete manager;
  for (QnMoveable *body : bodies) body->Release();
  lanes->Release();
  ground->Release();
  // rmdir removes only an empty folder, so the lane files and the ground file go before it.
  for (int k = 0; k < fixtures::kCircuitLanes; ++k) {
    std::remove(fixtures::CircuitLaneName(folder, k).c_str());
  }
  std::remove((folder + "Circuit90.dph").c_str());
  ::rmdir(folder.c_str());
  return 0;
}
