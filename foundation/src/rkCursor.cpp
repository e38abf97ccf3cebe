// Animated mouse cursors and the clock of the zones and cursors.
#include "rkCursor.h"

#include <new>

#include "rkBitmap.h"
#include "rkList.h"
#include "windows.h"

namespace {

// Shows a cursor as a list of bitmaps and steps through them by time. There is no timer: Draw
// copies the current frame, then moves on if the period has passed. rkTime reads a replaceable
// clock, which all cursors share.
const uint32_t kFramePeriod = 100;

uint32_t SystemClock() { return timeGetTime(); }

rkClockFunc g_Clock = SystemClock;

const char *CursorName(const char *name) {
  return (name == nullptr || name[0] == '\0') ? "CURSOR" : name;
}

}  // namespace

uint32_t rkTime() { return g_Clock(); }

// Null brings back the system clock, so g_Clock is never null and rkTime can call it unchecked.
rkClockFunc rkSetClock(rkClockFunc clock) {
  rkClockFunc previous = g_Clock;
  g_Clock = clock != nullptr ? clock : SystemClock;
  return previous;
}

rkCursor::rkCursor(const char *name)
    : rkContainer(CursorName(name)),
      m_FrameCount(0),
      m_Frames(new (std::nothrow) rkList()),
      m_FrameIndex(0),
      m_Animated(0),
      m_LastChange(0),
      m_FramePeriod(kFramePeriod) {}

rkCursor::rkCursor(const char *name, rkList *frames) : rkCursor(name) {
  if (m_Frames != nullptr && frames != nullptr) m_Frames->CopyFrom(*frames);
  Start();
}

rkCursor::rkCursor(const char *name, rkBitmap *frame) : rkCursor(name) {
  if (m_Frames != nullptr && frame != nullptr) m_Frames->AddRear(frame);
  Start();
}

// Has to run after the frames are in, as it takes their count; a single frame never animates.
void rkCursor::Start() {
  if (m_Frames != nullptr) {
    m_FrameCount = m_Frames->m_Count;
    m_Frames->m_Current = m_Frames->m_Head;
  }
  m_FrameIndex = 0;
  m_Animated = m_FrameCount > 1 ? 1 : 0;
  m_LastChange = rkTime();
}

rkCursor::~rkCursor() { delete m_Frames; }

void rkCursor::Draw(int32_t x, int32_t y, rkBitmap *dest) {
  if (m_Frames == nullptr || m_Frames->m_Current == nullptr || dest == nullptr) return;
  // Every node of the frame list holds a bitmap.
  rkBitmap *frame = static_cast<rkBitmap *>(m_Frames->m_Current->m_Object);
  frame->MoveTo(dest, 0, 0, frame->sizeX - 1, frame->sizeY - 1, x, y);  // opaque copy

  const uint32_t now = rkTime();
  // Unsigned subtraction keeps the elapsed time right when the clock wraps: from 0xFFFFFFF0 to
  // 0x60 is 112, enough for a period of 100. A late call still advances one frame only.
  if (m_Animated != 1 || now - m_LastChange < m_FramePeriod) return;
  m_LastChange = now;
  ++m_FrameIndex;
  if (m_FrameIndex >= m_Frames->m_Count || m_Frames->m_Current->m_Next == nullptr) {
    m_Frames->m_Current = m_Frames->m_Head;
    m_FrameIndex = 0;
  } else {
    m_Frames->m_Current = m_Frames->m_Current->m_Next;
  }
}
