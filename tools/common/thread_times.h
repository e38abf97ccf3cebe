// Thread times for the tests and benchmarks of thread pools: work that runs for a stretch of the
// calling thread's own processor time, and the kernel's count of a thread's time on a processor
// and waiting on a run queue for one.
#pragma once

#include <time.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace thread_times {

// Runs for `micros` of the calling thread's own processor time.
inline void SpinProcessor(int64_t micros) {
  auto own = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
  };
  const int64_t end = own() + micros;
  volatile uint64_t x = 0;
  while (own() < end)
    for (int i = 0; i < 200; ++i) x = x + uint64_t(i);
}

// What the kernel counts of a thread (the schedstat file of /proc/self/task/ID or
// /proc/thread-self): nanoseconds on a processor, and waiting on a run queue for one. False
// where the kernel keeps no such count.
struct Scheduled {
  int64_t ran = 0, queued = 0;
};
inline bool ReadScheduled(const std::string &path, Scheduled *s) {
  std::ifstream in(path);
  return bool(in >> s->ran >> s->queued);
}
inline std::string ScheduledPath(int threadId) { return "/proc/self/task/" + std::to_string(threadId) + "/schedstat"; }

}  // namespace thread_times
