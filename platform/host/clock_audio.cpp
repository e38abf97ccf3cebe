// Audio pulled by the clock, for hosts without a sound device.
#include "host/clock_audio.h"

#include <cstring>

#include "host/clock.h"

namespace vhost {

bool ClockAudio::Open(const AudioSpec &want, AudioSpec *got, AudioCallback callback, void *user) {
  if (!callback) return false;
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (m_Callback) return false;
  m_Spec.rate = want.rate >= 8000 && want.rate <= 96000 ? want.rate : 22050;
  m_Spec.channels = want.channels == 1 ? 1 : 2;
  if (got) *got = m_Spec;
  m_Callback = callback;
  m_User = user;
  m_Start = ClockNow();
  m_Delivered = 0;
  // A capture that goes on keeps the clock's time line: the time the output was closed is
  // silence.
  if (m_Capture.OpenFromEnvironment(m_Spec.rate, m_Spec.channels) && m_Capture.Continued())
    m_Capture.WriteSilence((uint64_t)(m_Start - m_ClosedAt) * (uint64_t)m_Spec.rate / 1000u);
  return true;
}

void ClockAudio::Close() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_Callback = nullptr;
  m_User = nullptr;
  m_ClosedAt = ClockNow();
  m_Capture.Close();
}

void ClockAudio::Pump() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (!m_Callback) return;
  uint32_t elapsed = ClockNow() - m_Start;
  uint64_t due = (uint64_t)elapsed * (uint64_t)m_Spec.rate / 1000u;
  int16_t buffer[4096];
  int chunk = (int)(sizeof(buffer) / sizeof(buffer[0])) / m_Spec.channels;
  while (m_Delivered < due) {
    uint64_t left = due - m_Delivered;
    int frames = left < (uint64_t)chunk ? (int)left : chunk;
    memset(buffer, 0, sizeof(buffer));
    m_Callback(m_User, buffer, frames);
    m_Capture.Write(buffer, frames);
    m_Delivered += (uint64_t)frames;
  }
}

}  // namespace vhost
