// game-bench [WORLD [CASE]]: the game's frames on the generated world (default: the build's),
// headless with a stepped clock. The view cases move the car's model along a fixed path over the
// roads (world-hal: the same frames on the 3D card's driver, full screen, whose HAL device draws
// on the processors the process may use, at 1024x768, against driver 0's world frames of this
// run); the drive case plays a session: the player's car driven by a fixed input script through
// the world, with the opponents and the scripts running, on one core. For each case and screen
// size it prints
//   case=NAME frames=N ms_per_frame=MEDIAN load_ms=N size=WxH detail=D driver=N [cores=1
//   target_ms=10 driven=UNITS] [driver0_ms=MEDIAN speedup=X]
// (ms_per_frame is the median time of one Tick, load_ms the time of LoadWorld, speedup driver 0's
// frame time over the 3D card's), and first the actor step of 30 racing cars (cars_case.cpp)
// and the game's start, also with INI files of 50 MB, alone and under the launcher's start-up
// (start_case.cpp).
// world-hal-shared runs the world-hal frames and driver 0's in the conditions of kConditions,
// both drivers in turn seven times (driver 0 first in every other run), each line with
// processors=N busy=N run=K, then for each condition
//   case=world-hal-shared processors=N busy=N runs=7 ms_per_frame=MEDIAN driver0_ms=MEDIAN
//   speedup=X
// Each case runs in a process of its own, on a copy of the world; world-hal alone also runs the
// world case at its size. Add a case with a row of kCases.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_bench.h"
#include "host/headless.h"
#include "rkActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkStimulus.h"

namespace {

struct Waypoint {
  float x, z;
};

// From the garage north to the crossroads, east to L3, north up L3 and L2, east along L1,
// south down L5.
const std::vector<Waypoint> kRoadTour = {{0, -30}, {0, -10}, {36, -10}, {40, -6},  {40, 95},
                                         {44, 104}, {72, 143}, {80, 147}, {116, 147}, {120, 143},
                                         {120, -26}};

// The drive: south down L3 from (37.4, 90) past its road signs and the T junction JW, with a
// swerve to the left and back; times in ms from the session's first frame.
const float kDriveStart[3] = {37.4f, 0.0f, 90.0f};
const float kDriveHeading = 3.1415927f;  // south
const char kDriveScript[] =
    "100 keydown UP\n"
    "3000 keydown LEFT\n"
    "3400 keyup LEFT\n"
    "3400 keydown RIGHT\n"
    "3800 keyup RIGHT\n";

struct Case {
  const char *name;
  int detail;
  int frames;
  const std::vector<Waypoint> *path;  // null: the drive
  int width;                          // the one screen width it runs at; 0: every size
  int driver;  // 1: the 3D card's (full screen, the HAL device on every core), else driver 0
};
const Case kCases[] = {
    {"world", 0, 300, &kRoadTour, 0, 0},
    {"world-s", 2, 300, &kRoadTour, 0, 0},
    {"world-hal", 0, 300, &kRoadTour, 1024, 1},
    {"drive", 0, 600, nullptr, 640, 0},
};
const int kSizes[2][2] = {{640, 480}, {1024, 768}};

// The view's place at t in 0..1 along the path, and its heading as a direction.
void Along(const std::vector<Waypoint> &path, float t, float *x, float *z, float *dx, float *dz) {
  std::vector<float> at{0};
  for (size_t i = 1; i < path.size(); ++i)
    at.push_back(at.back() + std::hypot(path[i].x - path[i - 1].x, path[i].z - path[i - 1].z));
  float s = t * at.back();
  size_t i = 1;
  while (i + 1 < path.size() && at[i] < s) ++i;
  float u = at[i] > at[i - 1] ? (s - at[i - 1]) / (at[i] - at[i - 1]) : 0;
  u = std::min(1.0f, std::max(0.0f, u));
  *x = path[i - 1].x + (path[i].x - path[i - 1].x) * u;
  *z = path[i - 1].z + (path[i].z - path[i - 1].z) * u;
  float length = at[i] - at[i - 1];
  *dx = length > 0 ? (path[i].x - path[i - 1].x) / length : 0;
  *dz = length > 0 ? (path[i].z - path[i - 1].z) / length : 1;
}

void Set(const char *file, const char *section, const char *key, int value) {
  WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), file);
}

// *msPerFrame: the case's median frame time (shared with the parent process); `condition` is
// printed after the driver.
int RunCase(const Case &c, int width, int height, const std::string &folder, double *msPerFrame,
            const std::string &condition) {
  if (chdir(folder.c_str()) != 0) return 1;
  Set(".\\Velmor.ini", "General", "Width", width);
  Set(".\\Velmor.ini", "General", "Height", height);
  Set(".\\Velmor.ini", "General", "Break", 1);
  for (const char *key : {"3DHALSizeX", "3DHELSizeX"}) Set(".\\ini\\VELMOR.C3D", "Config", key, width);
  for (const char *key : {"3DHALSizeY", "3DHELSizeY"}) Set(".\\ini\\VELMOR.C3D", "Config", key, height);
  Set(".\\ini\\VELMOR.C3D", "Config", "Models", c.detail);
  Set(".\\ini\\VELMOR.C3D", "Config", "3DCard", c.driver);

  HINSTANCE instance = GetModuleHandleA(nullptr);
  g_pGame = new rkGameManager("Dozurive Tiraso");
  if (!RegisterMainWindowClass(instance) || !CreateMainWindow(instance)) return 1;
  // The 3D card is chosen in full screen only.
  g_pGame->m_Windowed = c.driver == 0;
  if (!g_pGame->Init3D(g_hMainWnd)) {
    fprintf(stderr, "game-bench: the display set-up failed\n");
    return 1;
  }
  ShowWindow(g_hMainWnd, SW_SHOW);
  auto start = std::chrono::steady_clock::now();
  int32_t loaded = g_pGame->LoadWorld("models\\*.ddd");
  double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  QnMoveable *car = g_pGame->m_CarModels[0];
  if (!loaded || car == nullptr) {
    fprintf(stderr, "game-bench: the world did not load\n");
    return 1;
  }
  float driven = 0, last[3] = {0, 0, 0};
  if (c.path == nullptr) {
    // A session with the world's actors, the car put at the drive's start; arriving in the
    // open world starts the ground following and the third opponent's driving.
    WritePrivateProfileStringA("DEV", "Lieu", "0", ".\\shared\\VELMOR.PHO");
    for (int i = 0; i < 3; ++i) g_pGame->m_CarPosition[i] = g_pGame->m_PrevCarPosition[i] = kDriveStart[i];
    g_pGame->m_Heading = kDriveHeading * 180.0f / 3.1415927f;
    g_pGame->StartSession(1);
    g_pGame->StartSession(0);
    rkStimulus *open = new rkStimulus(STIM_OPENWORLD, 0, 0);
    open->Hold();
    g_pGame->PostToKernelActors(open);
    open->Release();
    std::string script;
    uint32_t now = timeGetTime();
    for (const char *line = kDriveScript; *line != '\0';) {
      const char *end = strchr(line, '\n');
      script += std::to_string(now + (uint32_t)atoi(line)) + std::string(strchr(line, ' '), end) + "\n";
      line = end + 1;
    }
    vhost::CurrentHeadless()->SetInputScript(script);
    if (g_pCarActor != nullptr) g_pCarActor->GetPosition(last[0], last[1], last[2]);
  }
  std::vector<double> times;
  for (int f = 0; f < c.frames; ++f) {
    if (c.path != nullptr) {
      float x, z, dx, dz;
      Along(*c.path, (float)f / (float)std::max(1, c.frames - 1), &x, &z, &dx, &dz);
      // The car's axes: right, up, ahead, then its place.
      QnMatrix m = {{{dz, 0, -dx, 0}, {0, 1, 0, 0}, {dx, 0, dz, 0}, {x, 0, z, 1}}};
      car->SetLocalMatrix(m);
    }
    PumpMessages(0);
    auto t0 = std::chrono::steady_clock::now();
    if (!g_pGame->Tick()) break;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (c.path == nullptr && g_pCarActor != nullptr) {
      float p[3];
      g_pCarActor->GetPosition(p[0], p[1], p[2]);
      driven += std::hypot(p[0] - last[0], p[2] - last[2]);
      std::copy(p, p + 3, last);
    }
  }
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  *msPerFrame = times[times.size() / 2];
  printf("case=%s frames=%d ms_per_frame=%.2f load_ms=%.0f size=%dx%d detail=%d driver=%d%s", c.name,
         (int)times.size(), *msPerFrame, loadMs, width, height, c.detail, c.driver, condition.c_str());
  if (c.path == nullptr) printf(" cores=1 target_ms=10 driven=%.1f", driven);
  // The 3D card against driver 0 on the same frames, measured earlier in this run.
  if (c.driver == 1 && msPerFrame[1] > 0) printf(" driver0_ms=%.2f speedup=%.2f", msPerFrame[1], msPerFrame[1] / *msPerFrame);
  printf("\n");
  fflush(stdout);
  return 0;
}

// Runs the function in a child process of its own; true when it ended well.
template <class Function>
bool InChild(Function function) {
  pid_t child = fork();
  if (child == 0) _exit(function());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process and the threads it starts on one core, and the rasterizer with one thread.
void OneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &set);
  sched_setaffinity(0, sizeof set, &set);
  setenv("VELMOR_RASTER_THREADS", "1", 1);
}

// A copy of the world with a runtime folder "run" in it.
bool CopyWorld(const std::string &world, const std::string &copy) {
  std::string command = "cp -r '" + world + "' '" + copy + "' && mkdir -p '" + copy + "/run'";
  if (system(command.c_str()) == 0) return true;
  fprintf(stderr, "game-bench: cannot copy the world %s\n", world.c_str());
  return false;
}

// The process limited to the first n processors it may use (all of them for n = 0).
void Processors(const cpu_set_t &all, int n) {
  if (n == 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0, k = 0; cpu < CPU_SETSIZE && k < n; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &set), ++k;
  sched_setaffinity(0, sizeof set, &set);
}

// Another process with n threads that never stop computing; killed with its pid (or with this
// process).
pid_t BusyProcess(int n) {
  pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([] {
      volatile uint64_t x = 1;
      for (;;) x = x * 6364136223846793005u + 1442695040888963407u;
    });
  for (;;) pause();
}

// Where the world-hal-shared case runs the world on both drivers: on 1, 2 and 4 of the
// processors, and on all of them beside as many busy threads of another process.
struct Condition {
  int processors;  // 0: all
  bool busy;
};
const Condition kConditions[] = {{1, false}, {2, false}, {4, false}, {0, true}};
const int kRepeats = 7;

}  // namespace

int main(int argc, char **argv) {
  setenv("VELMOR_PACE", "0", 0);  // drawing is measured, not the pace of presents
  std::string world = argc > 1 && argv[1][0] != '\0' ? argv[1] : VELMOR_WORLD_DIR;
  // A second argument runs that case only.
  const std::string only = argc > 2 ? argv[2] : "";
  struct stat folderStat;
  if (argc > 3 || world[0] == '-' || stat(world.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
    fprintf(stderr, "usage: game-bench [WORLD [CASE]]  (WORLD: the folder of a generated world, \"\" for the build's)\n");
    return 2;
  }
  setenv("VELMOR_HOST", "headless", 0);
  setenv("VELMOR_CLOCK", "step:16", 0);
  bool known = only.empty() || only == "cars30" || only == "start" || only == "start-bigini" ||
               only == "start-launcher" || only == "world-hal-shared";
  for (const Case &c : kCases) known = known || only == c.name;
  if (!known) {
    fprintf(stderr, "game-bench: no case %s\n", only.c_str());
    return 2;
  }
  char pattern[] = "/tmp/game-bench-XXXXXX";
  const char *folder = mkdtemp(pattern);
  if (folder == nullptr) return 1;
  int failures = 0;
  if ((only.empty() || only == "cars30") && !InChild([] {
        OneCore();
        return RunCarsCase();
      }))
    ++failures;
  const std::pair<const char *, StartCase> starts[] = {{"start", StartCase::kPlain},
                                                       {"start-bigini", StartCase::kBigIni},
                                                       {"start-launcher", StartCase::kLauncher}};
  for (const auto &[name, kind] : starts) {
    if (!only.empty() && only != name) continue;
    std::string copy = std::string(folder) + "/" + name;
    if (!CopyWorld(world, copy)) return 1;
    if (!InChild([&, kind = kind] {
          setenv("XDG_RUNTIME_DIR", (copy + "/run").c_str(), 1);
          return chdir(copy.c_str()) == 0 ? RunStartCase(copy, kind) : 1;
        }))
      ++failures;
  }
  // Frame times written by the children: [0] a case's own, [1] the driver 0 figure it is
  // compared with (the first case's at its size, when it ran).
  double *shared = static_cast<double *>(
      mmap(nullptr, 2 * sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (shared == MAP_FAILED) return 1;
  // Runs the case at the size in a child on a copy of the world of its own, removed afterwards,
  // with `before` called in the child first; false when the world cannot be copied.
  int copies = 0;
  auto runCopy = [&](const Case &c, const int *size, const std::string &condition, auto before) {
    std::string copy = std::string(folder) + "/" + c.name + std::to_string(size[0]) + "-" + std::to_string(copies++);
    if (!CopyWorld(world, copy)) return false;
    if (!InChild([&] {
          setenv("XDG_RUNTIME_DIR", (copy + "/run").c_str(), 1);
          before();
          return RunCase(c, size[0], size[1], copy, shared, condition);
        }))
      ++failures;
    const std::string clean = "rm -rf '" + copy + "'";
    return system(clean.c_str()) == 0;
  };
  double driver0[2] = {0, 0};  // kCases[0] at each of kSizes
  for (const Case &c : kCases)
    for (size_t k = 0; k < 2; ++k) {
      const int *size = kSizes[k];
      if (c.width != 0 && size[0] != c.width) continue;
      // The 3D card's case alone also runs the first case at its size, its reference.
      const bool reference = &c == &kCases[0] && size[0] == 1024 && only == "world-hal";
      if (!only.empty() && only != c.name && !reference) continue;
      shared[0] = 0, shared[1] = driver0[k];
      if (!runCopy(c, size, "", [&] {
            if (c.path == nullptr) OneCore();
          }))
        return 1;
      if (&c == &kCases[0]) driver0[k] = shared[0];
    }
  // The world-hal frames where the processors are fewer or shared, each against driver 0's
  // frames in the same condition.
  if (only.empty() || only == "world-hal-shared") {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return 1;
    const int processors = CPU_COUNT(&all);
    const Case &world0 = kCases[0], &hal = kCases[2];
    const int *size = kSizes[1];
    for (const Condition &at : kConditions) {
      if (at.processors > processors) continue;
      const int busy = at.busy ? processors : 0;
      const std::string condition = " processors=" + std::to_string(at.processors ? at.processors : processors) +
                                    " busy=" + std::to_string(busy);
      const pid_t load = busy ? BusyProcess(busy) : 0;
      const Case shared0 = {"world-hal-shared", world0.detail, world0.frames, world0.path, size[0], 0};
      const Case sharedHal = {"world-hal-shared", hal.detail, hal.frames, hal.path, size[0], 1};
      // The two drivers one after the other, kRepeats times: the medians of each.
      std::vector<double> times[2];
      bool copied = true;
      for (int run = 0; run < kRepeats && copied; ++run) {
        const std::string each = condition + " run=" + std::to_string(run + 1);
        // Driver 0 first in every other run, so that a drift of the machine's speed over the
        // runs weighs on both alike.
        double t[2] = {0, 0};
        for (int k = 0; k < 2 && copied; ++k) {
          const int driver = (k + run) % 2;
          shared[0] = 0, shared[1] = driver == 1 ? t[0] : 0;
          copied = runCopy(driver ? sharedHal : shared0, size, each, [&] { Processors(all, at.processors); });
          t[driver] = shared[0];
        }
        times[0].push_back(t[0]);
        times[1].push_back(t[1]);
      }
      if (load > 0) kill(load, SIGKILL), waitpid(load, nullptr, 0);
      if (!copied) return 1;
      for (std::vector<double> &t : times) std::sort(t.begin(), t.end());
      const double d0 = times[0][times[0].size() / 2], d1 = times[1][times[1].size() / 2];
      printf("case=world-hal-shared%s runs=%d ms_per_frame=%.2f driver0_ms=%.2f speedup=%.2f\n", condition.c_str(),
             kRepeats, d1, d0, d1 > 0 ? d0 / d1 : 0.0);
      fflush(stdout);
    }
  }
  std::string clean = std::string("rm -rf '") + folder + "'";
  if (system(clean.c_str()) != 0) return 1;
  return failures == 0 ? 0 : 1;
}
