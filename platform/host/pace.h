// The pace of presented frames. Internal to platform/.
// A host whose display gives no vertical sync, and the headless host on the real clock, show a
// frame no sooner than one refresh (1/60 s on the headless host) after the one before, sleeping
// meanwhile, so that a frame loop does not spend a processor on frames nobody sees. Not paced:
// the stepped clock (VELMOR_CLOCK=step:N, whose time is the frames themselves) and runs with
// VELMOR_PACE=0 (the benchmarks, which measure drawing).
#pragma once

#include <chrono>

namespace vhost {

class PresentPace {
 public:
  // Sleeps until `period` after the previous Wait returned (not for the first one, nor when
  // frames are not paced).
  void Wait(std::chrono::microseconds period);

 private:
  std::chrono::steady_clock::time_point m_Last;
  bool m_Started = false;
};

// Whether presents are paced: not with the stepped clock or VELMOR_PACE=0.
bool PresentsPaced();

}  // namespace vhost
