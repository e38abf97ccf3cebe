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
  // frames are not paced). `waited`: how long the present itself already waited for the
  // display's refresh (a renderer with vertical sync), counted with the sleep.
  void Wait(std::chrono::microseconds period,
            std::chrono::steady_clock::duration waited = std::chrono::steady_clock::duration::zero());

 private:
  std::chrono::steady_clock::time_point m_Last;
  bool m_Started = false;
};

// Whether presents are paced: not with the stepped clock or VELMOR_PACE=0.
bool PresentsPaced();

// The share, 0 to 1, of the last tenth of a second or so that the frames spent waiting for the
// display's refresh: 0 when presents are not paced, or when none came for a while. The 3D card's
// device draws with fewer threads where frames have much time to spare.
double PresentWaitShare();

}  // namespace vhost
