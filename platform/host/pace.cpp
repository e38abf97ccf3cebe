// The pace of presented frames: a sleep to one period after the previous present.
#include "host/pace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/clock.h"

namespace vhost {

bool PresentsPaced() {
  const char *pace = std::getenv("VELMOR_PACE");
  return !(pace && std::strcmp(pace, "0") == 0) && !ClockIsStepped();
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kShareWindow = std::chrono::milliseconds(100);
constexpr Clock::duration kStale = std::chrono::milliseconds(500);

// The waits of the current window, and the share of the last whole one with its end (written by
// the presenting thread, read by any).
struct Share {
  std::mutex lock;
  Clock::time_point start{}, last{};
  Clock::duration waited{};
  double share = 0;
};
Share &Shared() {
  static Share s;
  return s;
}

void NoteWait(Clock::time_point now, Clock::duration waited, bool paced) {
  Share &s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  if (!paced || s.start == Clock::time_point{} || now - s.start > kStale) {
    // A new window: the first present, or the first after a long while without any.
    s.start = now, s.waited = Clock::duration::zero();
    if (!paced || now - s.last > kStale) s.share = 0;
    s.last = now;
    return;
  }
  s.waited += waited;
  s.last = now;
  if (now - s.start < kShareWindow) return;
  s.share = std::min(1.0, std::chrono::duration<double>(s.waited).count() /
                              std::chrono::duration<double>(now - s.start).count());
  s.start = now, s.waited = Clock::duration::zero();
}

}  // namespace

double PresentWaitShare() {
  Share &s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  return Clock::now() - s.last > kStale ? 0.0 : s.share;
}

void PresentPace::Wait(std::chrono::microseconds period, Clock::duration waited) {
  if (!PresentsPaced()) {
    m_Started = false;
    NoteWait(Clock::now(), Clock::duration::zero(), false);
    return;
  }
  const Clock::time_point before = Clock::now();
  if (m_Started) std::this_thread::sleep_until(m_Last + period);
  m_Last = Clock::now();
  m_Started = true;
  NoteWait(m_Last, waited + (m_Last - before), true);
}

}  // namespace vhost
