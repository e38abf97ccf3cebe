// The layer's one millisecond clock, behind timeGetTime. Internal to platform/.
// Real time by default; with VELMOR_CLOCK=step:N[,start:T] it advances N ms at each frame a host
// presents, starting at T (default 0), so headless runs are deterministic. A wait that presents
// no frame (for a mouse button to come up, say) moves the stepped clock too: every
// kIdlePollsPerStep polls of the input that find nothing, with no frame presented in between,
// count as one frame, so the wait reaches the input script's next event. A frame polls far
// fewer times. The message functions' own waits (WaitMessage, MsgWaitForMultipleObjects) follow
// the real clock and count no polls.
#pragma once

#include <cstdint>

namespace vhost {

// Milliseconds, unsigned 32-bit, wrapping.
uint32_t ClockNow();
// Every host's Present calls this once per frame.
void ClockFramePresented();
// The headless host calls this for each poll of its input that found nothing due.
void ClockInputIdle();
constexpr unsigned kIdlePollsPerStep = 1000;
// While one of these lives (a wait that follows the real clock), ClockInputIdle counts nothing.
class ClockRealTimeWait {
 public:
  ClockRealTimeWait();
  ~ClockRealTimeWait();
  ClockRealTimeWait(const ClockRealTimeWait &) = delete;
  ClockRealTimeWait &operator=(const ClockRealTimeWait &) = delete;
};
// Whether the clock is the stepped one (presents then need not wait for real time).
bool ClockIsStepped();
// For tests: step > 0 switches to the stepped clock at `start`; step 0 goes back to real time
// (continuing from the current value). The count of idle polls starts again.
void ClockSetStep(uint32_t step, uint32_t start);

}  // namespace vhost
