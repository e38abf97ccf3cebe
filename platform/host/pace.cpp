// The pace of presented frames: a sleep to one period after the previous present.
#include "host/pace.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/clock.h"

namespace vhost {

bool PresentsPaced() {
  const char *pace = std::getenv("VELMOR_PACE");
  return !(pace && std::strcmp(pace, "0") == 0) && !ClockIsStepped();
}

void PresentPace::Wait(std::chrono::microseconds period) {
  if (!PresentsPaced()) {
    m_Started = false;
    return;
  }
  if (m_Started) std::this_thread::sleep_until(m_Last + period);
  m_Last = std::chrono::steady_clock::now();
  m_Started = true;
}

}  // namespace vhost
