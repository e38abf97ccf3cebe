// The millisecond clock: real monotonic time, or stepped per presented frame.
#include "host/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vhost {
namespace {

// Keeps one 32-bit millisecond count, taken either from monotonic time or from a stepped value
// that moves with presented frames and idle polls. Each public function locks the one shared
// state, and those that read or move the time run InitLocked first, so VELMOR_CLOCK is read once,
// by whichever comes first. Helpers ending in Locked expect the caller to hold the mutex, which is
// not recursive.
struct ClockState {
  std::mutex lock;
  bool initialised = false;
  uint32_t step = 0;     // 0: real time
  uint32_t stepped = 0;  // the stepped clock's value
  uint64_t realBase = 0; // monotonic ms at the start
  uint32_t realStart = 0;
  unsigned idlePolls = 0;      // polls that found nothing since the last presented frame
  unsigned realTimeWaits = 0;  // ClockRealTimeWait objects alive
};

ClockState &State() {
  static ClockState state;
  return state;
}

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// Parses "step:N" with an optional ",start:T"; anything else leaves real time.
void InitLocked(ClockState &s) {
  if (s.initialised) return;
  s.initialised = true;
  s.realBase = MonotonicMs();
  const char *env = getenv("VELMOR_CLOCK");
  if (!env) return;
  // "step:16,start:1000" gives a clock that begins at 1000 and gains 16 a frame; parsing stops at
  // the first unknown word.
  const char *p = env;
  uint32_t step = 0, start = 0;
  while (*p) {
    char *end = nullptr;
    if (strncmp(p, "step:", 5) == 0) {
      step = (uint32_t)strtoul(p + 5, &end, 10);
    } else if (strncmp(p, "start:", 6) == 0) {
      start = (uint32_t)strtoul(p + 6, &end, 10);
      // Without a step, real time begins at this value too.
      s.realStart = start;
    } else {
      break;
    }
    p = end;
    if (*p == ',') ++p;
  }
  s.step = step;
  s.stepped = start;
}

uint32_t NowLocked(ClockState &s) {
  if (s.step) return s.stepped;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return (uint32_t)(MonotonicMs() - s.realBase) + s.realStart;
}

}  // namespace

uint32_t ClockNow() {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  InitLocked(s);
  return NowLocked(s);
}

void ClockFramePresented() {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  InitLocked(s);
  s.idlePolls = 0;
  if (s.step) s.stepped += s.step;
}

void ClockInputIdle() {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  InitLocked(s);
  // Polls in real time or during a ClockRealTimeWait leave the count alone, as the increment comes
  // last. Polls 1 to 999 return here; the 1000th adds a step.
  if (!s.step || s.realTimeWaits != 0 || ++s.idlePolls < kIdlePollsPerStep) return;
  s.idlePolls = 0;
  s.stepped += s.step;
}

ClockRealTimeWait::ClockRealTimeWait() {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.realTimeWaits;
}

ClockRealTimeWait::~ClockRealTimeWait() {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  --s.realTimeWaits;
}

bool ClockIsStepped() {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  InitLocked(s);
  return s.step != 0;
}

void ClockSetStep(uint32_t step, uint32_t start) {
  ClockState &s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  InitLocked(s);
  s.idlePolls = 0;
  if (step) {
    s.step = step;
    s.stepped = start;
  } else if (s.step) {
    // The stepped value becomes the real clock's start and the base becomes now, so the time does
    // not jump. If the clock is already real, step 0 leaves both as they are.
    s.realStart = s.stepped;
    s.realBase = MonotonicMs();
    s.step = 0;
  }
}

}  // namespace vhost
