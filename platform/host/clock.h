// The layer's one millisecond clock, behind timeGetTime. Internal to platform/.
// Real time by default; with VELMOR_CLOCK=step:N[,start:T] it advances N ms at each frame a host
// presents, starting at T (default 0), so headless runs are deterministic.
#pragma once

#include <cstdint>

namespace vhost {

// Milliseconds, unsigned 32-bit, wrapping.
uint32_t ClockNow();
// Every host's Present calls this once per frame.
void ClockFramePresented();
// Whether the clock is the stepped one (presents then need not wait for real time).
bool ClockIsStepped();
// For tests: step > 0 switches to the stepped clock at `start`; step 0 goes back to real time
// (continuing from the current value).
void ClockSetStep(uint32_t step, uint32_t start);

}  // namespace vhost
