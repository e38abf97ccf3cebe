// game-soak: the game on the generated world under the launcher, headless with a stepped clock,
// driven by random mouse moves, clicks and key presses for a stretch of stepped time. It fails
// when the game crashes, hangs, prints a sanitizer report, does not end cleanly when its window
// is closed at the end, or when its memory still grows after the first minute.
//
//   game-soak [--minutes M | --seconds S] [--seed N] [--step MS] [--real-clock] [--dir DIR]
//             [--keep] [--growth-kib K] [--timeout SECONDS] [--stall SECONDS]
//
// The seed (default 1) is printed first; giving it again replays the same input. The clock moves
// MS ms (default 10) at each presented frame; with --real-clock the game runs on real time
// instead, its frames paced at 60 a second, the input's events still spaced by MS. The play
// folder is DIR (default a new temporary folder, removed after a run that passed unless --keep
// is given). The game's memory is sampled every ten seconds' worth of presented frames (a frame
// is written then, frames/frame-NNNNNN.png), or every ten seconds on the real clock: its
// resident memory, read from /proc, and on a build with AddressSanitizer (this program's build)
// also the allocator's live bytes, which the game writes into the play folder's file heap
// (VELMOR_HEAP). The growth allowed from the first minute to the end is K KiB (default 4096), of
// the live bytes on a sanitized build, whose resident memory also holds the sanitizer's
// quarantine of freed blocks, its shadow memory and its caches, else of the resident memory.
// The caller's ASAN_OPTIONS are left as they are.
//
// Early on and now and then the input visits the help (its icon, one of its zones, its exit).
// Now and then it leaves through the door (its question answered "Oui"); a session it ends that
// way or by chance (a place's gate answered yes, say) is followed by the next one of the
// launcher, and the sessions ended are counted. A game that presents less than ten seconds'
// worth of frames in --stall seconds of real time (default 300) has hung: its stack is printed
// (with gdb, when installed) and it is ended. --timeout bounds the whole run's real time
// (default 120 s plus ten times the stepped time).
// Exit codes: 0 passed, 1 failed, 2 bad options or no generated world.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/live_heap.h"
#include "temp_dir.h"
#include "world_run.h"

namespace {

struct Options {
  double seconds = 600;
  unsigned long seed = 1;
  int stepMs = 10;
  bool realClock = false;
  std::string dir;
  bool keep = false;
  long growthKiB = 4096;
  long timeoutSeconds = 0;  // 0: by the stepped time
  long stallSeconds = 300;  // real time without ten seconds' worth of frames: a hang
};

bool ParseOptions(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--keep" || a == "--real-clock") {
      (a == "--keep" ? o->keep : o->realClock) = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char *v = argv[++i];
    char *end = nullptr;
    if (a == "--minutes") o->seconds = strtod(v, &end) * 60;
    else if (a == "--seconds") o->seconds = strtod(v, &end);
    else if (a == "--seed") o->seed = strtoul(v, &end, 10);
    else if (a == "--step") o->stepMs = (int)strtol(v, &end, 10);
    else if (a == "--growth-kib") o->growthKiB = strtol(v, &end, 10);
    else if (a == "--timeout") o->timeoutSeconds = strtol(v, &end, 10);
    else if (a == "--stall") o->stallSeconds = strtol(v, &end, 10);
    else if (a == "--dir") { o->dir = v; continue; }
    else return false;
    if (end == nullptr || *end != '\0') return false;
  }
  return o->seconds > 0 && o->stepMs > 0;
}

struct Event {
  long time;
  std::string what;
};

// Where the help's zones are (design pixels): the lines, the horn's and the wheel's keyboard
// clips; and its exit, and the cockpit's help icon.
const int kHelpZones[][2] = {{100, 450}, {100, 380}, {540, 350}, {195, 420},
                             {30, 30},   {485, 440}, {320, 425}, {240, 360}};
const int kHelpExit[2] = {566, 440};
const int kHelpIcon[2] = {485, 440};

// The random input: a stream of actions a fraction of a second to two seconds apart, over the
// whole 640 x 480 window, then the window closed at the end. Early on, and now and then after,
// a visit of the help: its icon, one of its zones, then its exit.
std::vector<std::string> RandomInput(unsigned long seed, long endMs, int stepMs) {
  std::mt19937 random((uint32_t)seed);
  auto below = [&random](long n) { return (long)(random() % (uint32_t)n); };
  static const char *const kArrows[] = {"UP", "DOWN", "LEFT", "RIGHT"};
  std::vector<Event> events;
  auto at = [](long x, long y) { return std::to_string(x) + " " + std::to_string(y); };
  // A click there, pressed a frame later. A third of the clicks are quick ones, released 0 to
  // 10 ms after the press (0: in the same event time, so that press and release come to the
  // game together); the others are held from one frame to a good part of a second: the screens
  // wait for the release without presenting a frame, and the stepped clock goes on during such
  // a wait.
  auto click = [&](long t, long x, long y, const char *button) {
    long hold = below(3) == 0 ? below(11) : stepMs * (1 + (below(4) == 0 ? below(60) : 0));
    events.push_back({t, "move " + at(x, y)});
    events.push_back({t + stepMs, "down " + at(x, y) + button});
    events.push_back({t + stepMs + hold, "up " + at(x, y) + button});
    return t + 2 * stepMs + hold;
  };
  auto helpVisit = [&](long t) {
    click(t, kHelpIcon[0], kHelpIcon[1], "");
    const int *zone = kHelpZones[below(8)];
    click(t + 1500, zone[0], zone[1], "");
    return click(t + 1500 + 3000 + below(6000), kHelpExit[0], kHelpExit[1], "");
  };
  long t = 500;
  bool helped = false;
  while (t < endMs - 1000) {
    long roll = below(1000);
    long x = below(640), y = below(480);
    if (!helped && t >= 3000) {
      helped = true;
      t = helpVisit(t);
    } else if (roll < 350) {
      events.push_back({t, "move " + at(x, y)});
    } else if (roll < 630) {
      t = click(t, x, y, below(10) == 0 ? " right" : "");
    } else if (roll < 650) {
      t = helpVisit(t);
    } else if (roll < 900) {
      // An arrow held, or the accelerator held long to get somewhere.
      const char *key = kArrows[below(10) < 5 ? 0 : below(4)];
      long hold = 100 + below(roll < 800 ? 3000 : 8000);
      events.push_back({t, std::string("keydown ") + key});
      events.push_back({t + hold, std::string("keyup ") + key});
    } else if (roll < 970) {
      events.push_back({t, "key SPACE"});
    } else if (roll < 978) {
      events.push_back({t, "key RETURN"});
    } else if (roll < 980) {
      events.push_back({t, "key ESCAPE"});  // no key of the game's: nothing happens
    } else {
      // Out through the door, the next event after its "Oui".
      for (const std::string &line : QuitInput((int)t, 1, stepMs)) {
        char *rest = nullptr;
        long time = strtol(line.c_str(), &rest, 10);
        events.push_back({time, std::string(rest + 1)});
      }
      t += 13L * stepMs;
    }
    t += std::max(50L, 3L * stepMs) + below(1500);  // a click's release comes before the next
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event &a, const Event &b) { return a.time < b.time; });
  std::vector<std::string> lines;
  for (const Event &e : events)
    if (e.time < endMs) lines.push_back(std::to_string(e.time) + " " + e.what);
  lines.push_back(std::to_string(endMs) + " close");
  return lines;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game's process number, from the launcher's line "game ... started (process N)".
long GamePid(const std::string &output) {
  size_t at = output.find("(process ");
  return at == std::string::npos ? 0 : strtol(output.c_str() + at + 9, nullptr, 10);
}

// Resident memory of a process in KiB; 0 when it is gone.
long ResidentKiB(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The live bytes the game last wrote into its VELMOR_HEAP file, in KiB; 0 before it wrote any.
long LiveHeapKiB(const std::string &path) {
  return (long)(strtoll(ReadFile(path).c_str(), nullptr, 10) / 1024);
}

// One of the game's memory figures over the samples from the first minute on.
struct Growth {
  long atMinute = 0, highest = 0, last = 0;
};
Growth GrowthOf(const std::vector<std::pair<long, long>> &samples) {
  Growth g;
  for (const auto &s : samples) {
    if (s.first == 60) g.atMinute = s.second;
    if (s.first >= 60 && s.second > 0) g.highest = std::max(g.highest, s.second), g.last = s.second;
  }
  return g;
}

size_t FramesWritten(const std::string &dir) {
  size_t count = 0;
  if (DIR *folder = opendir((dir + "/frames").c_str())) {
    while (dirent *entry = readdir(folder))
      if (strstr(entry->d_name, ".png") != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

// Lines of a sanitizer's report in the output.
bool SanitizerReport(const std::string &output) {
  static const char *const kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                       "runtime error:", "WARNING: AddressSanitizer",
                                       "ERROR: UndefinedBehaviorSanitizer"};
  for (const char *mark : kMarks)
    if (output.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    fprintf(stderr,
            "usage: game-soak [--minutes M | --seconds S] [--seed N] [--step MS] [--real-clock]\n"
            "                 [--dir DIR] [--keep] [--growth-kib K] [--timeout SECONDS]\n"
            "                 [--stall SECONDS]\n");
    return 2;
  }
  const long endMs = (long)(o.seconds * 1000);
  if (o.realClock)
    printf("game-soak: seed %lu, %.1f s of real time\n", o.seed, o.seconds);
  else
    printf("game-soak: seed %lu, %.1f s of stepped time at %d ms a frame\n", o.seed, o.seconds,
           o.stepMs);
  fflush(stdout);
  bool madeDir = o.dir.empty();
  if (madeDir) o.dir = fixtures::MakeTempDir("soak");
  WorldRun run;
  if (o.dir.empty() || !run.Prepare(o.dir)) {
    fprintf(stderr, "game-soak: the generated world is missing or cannot be copied\n");
    return 2;
  }
  printf("game-soak: play folder %s\n", run.m_Dir.c_str());
  run.m_StepMs = o.stepMs;
  run.m_RealClock = o.realClock;
  run.m_Sessions = 100000;
  run.m_CaptureAudio = false;
  // A frame written every 10 s of stepped time, or of real time at 60 frames a second.
  run.m_FrameEvery = o.realClock ? 600 : std::max(1, 10000 / o.stepMs);
  // Real time allowed: generous against the stepped time (a sanitized build is slow).
  run.m_TimeoutSeconds =
      (int)(o.timeoutSeconds > 0 ? o.timeoutSeconds : 120 + (long)(o.seconds * 10));
  // On the real clock a frame takes what the game needs, a sixtieth of a second at the least
  // and more on a slow (sanitized) build: the input counts a frame as 50 ms there, so that the
  // door's question is up before its "Oui" comes (quick clicks stay as quick).
  run.m_Input = RandomInput(o.seed, endMs, o.realClock ? std::max(o.stepMs, 50) : o.stepMs);
  if (!run.WriteInput()) {
    fprintf(stderr, "game-soak: cannot write the input script\n");
    return 2;
  }
  // A sanitized build (this program's and the game's) tells its live heap.
  const bool sanitized = vhost::LiveHeapKnown();
  const std::string heapFile = run.m_Dir + "/heap";
  if (sanitized) setenv("VELMOR_HEAP", heapFile.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (run.m_Dir + "/run").c_str(), 1);

  const std::string command = run.Command();
  fflush(stdout);
  pid_t shell = fork();
  if (shell == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
    _exit(127);
  }
  if (shell < 0) return 2;

  // Samples of the game's resident memory and of its live heap (on a sanitized build), each
  // with its second of play: of presented frames (from the frames written) on the stepped
  // clock, of real time from the game's start on the real clock.
  std::vector<std::pair<long, long>> samples, heapSamples;
  long pid = 0;
  int status = 0;
  const auto started = std::chrono::steady_clock::now();
  auto lastProgress = started, gameSeen = started;
  size_t lastFrames = 0;
  bool stalled = false;
  for (;;) {
    if (waitpid(shell, &status, WNOHANG) == shell) break;
    if (pid == 0 && (pid = GamePid(ReadFile(run.m_Dir + "/run.out"))) != 0)
      gameSeen = std::chrono::steady_clock::now();
    size_t frames = FramesWritten(run.m_Dir);
    const auto now = std::chrono::steady_clock::now();
    if (frames > lastFrames) lastFrames = frames, lastProgress = now;
    const size_t due =
        o.realClock ? (size_t)((now - gameSeen) / std::chrono::seconds(10)) + 1 : frames;
    if (pid != 0 && !stalled && now - lastProgress > std::chrono::seconds(o.stallSeconds)) {
      // No ten seconds' worth of frames in that long: the game waits for something that does
      // not come, or loops without presenting. Where it is, then it is ended.
      stalled = true;
      printf("game-soak: no frame for %ld s of real time; the game's stack:\n", o.stallSeconds);
      fflush(stdout);
      system(("gdb -p " + std::to_string(pid) +
              " -batch -ex 'thread apply all bt 25' 2>/dev/null | grep '^#'").c_str());
      kill((pid_t)pid, SIGKILL);
    }
    if (pid != 0 && due > samples.size()) {
      const long kib = ResidentKiB(pid), heapKiB = sanitized ? LiveHeapKiB(heapFile) : 0;
      while (samples.size() < due) {
        long played = (long)samples.size() * 10;
        samples.push_back({played, kib});
        if (sanitized) heapSamples.push_back({played, heapKiB});
        if (played % 60 != 0) continue;
        printf("game-soak: %3ld s of play, %4lld s real, resident %ld KiB", played,
               (long long)std::chrono::duration_cast<std::chrono::seconds>(now - started).count(),
               kib);
        if (sanitized) printf(", live heap %ld KiB", heapKiB);
        printf("\n");
      }
      fflush(stdout);
    }
    usleep(50000);
  }
  run.Collect();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::vector<std::string> failures;
  if (stalled) failures.push_back("the game hung");
  if (code != 0) failures.push_back("the launcher ended with " + std::to_string(code));
  if (SanitizerReport(run.m_Output)) failures.push_back("a sanitizer report");
  if (run.m_Output.find("game gone, exit code 0") == std::string::npos)
    failures.push_back("the game did not end cleanly");
  // On the stepped clock the samples count presented frames; the stepped time spent in waits
  // that present none (for a mouse button to come up) is a small part of the whole. On the real
  // clock they count the time the game lived.
  const size_t expected = (size_t)(endMs / 10000) * 3 / 4;
  if (samples.size() < expected)
    failures.push_back("only " + std::to_string(samples.size() * 10) +
                       " s of play were sampled");
  size_t sessions = 0;
  for (size_t at = 0; (at = run.m_Output.find("ended\n", at)) != std::string::npos; ++at)
    ++sessions;
  printf("game-soak: %zu input events, %zu sessions ended, %zu samples, %zu frames written\n",
         run.m_Input.size(), sessions, samples.size(), lastFrames);
  // Memory: from the first minute on, the highest sample against the one at one minute. The
  // live heap is checked where the game tells it, else the resident memory.
  auto report = [&](const char *what, const std::vector<std::pair<long, long>> &figures,
                    bool checked) {
    const Growth g = GrowthOf(figures);
    if (g.atMinute <= 0) return;
    printf("game-soak: %s at 1 min %ld KiB, highest after %ld KiB, last %ld KiB (growth %ld KiB",
           what, g.atMinute, g.highest, g.last, g.highest - g.atMinute);
    if (checked) printf(", %ld allowed", o.growthKiB);
    printf(")\n");
    if (checked && g.highest - g.atMinute > o.growthKiB)
      failures.push_back(std::string(what) + " grew by " + std::to_string(g.highest - g.atMinute) +
                         " KiB after the first minute");
  };
  report("resident memory", samples, !sanitized);
  if (sanitized) {
    report("live heap", heapSamples, true);
    if (GrowthOf(samples).atMinute > 0 && GrowthOf(heapSamples).atMinute <= 0)
      failures.push_back("the game wrote no live heap figure");
  }
  for (const std::string &f : failures) printf("game-soak: FAILED: %s\n", f.c_str());
  if (!failures.empty()) {
    printf("game-soak: replay with --seed %lu; the output:\n%s\n", o.seed, run.m_Output.c_str());
    printf("game-soak: the play folder is kept: %s\n", run.m_Dir.c_str());
    return 1;
  }
  printf("game-soak: passed\n");
  if (madeDir && !o.keep) system(("rm -rf '" + run.m_Dir + "'").c_str());
  return 0;
}
