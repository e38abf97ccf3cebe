// timeGetTime and its relatives over the layer's clock, and the 15-bit random source.
#include <windows.h>

#include <time.h>

#include "host/clock.h"

// Serves both time reads from one host clock and keeps the random state per thread.
DWORD timeGetTime() { return vhost::ClockNow(); }
DWORD GetTickCount() { return vhost::ClockNow(); }
UINT timeBeginPeriod(UINT) { return 0; }
UINT timeEndPeriod(UINT) { return 0; }

void Sleep(DWORD milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
  // When a signal interrupts it, nanosleep writes the time left back into ts, so each retry sleeps
  // only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

namespace {
thread_local uint32_t t_RandomState = 1;
}

int PlatformRand() {
  t_RandomState = t_RandomState * 214013u + 2531011u;
  return (int)((t_RandomState >> 16) & 0x7FFF);
}

void PlatformSrand(unsigned int seed) { t_RandomState = seed; }
