// A mouse-cursor picture of one or more bitmap frames, drawn by the game itself each frame;
// several frames animate, one frame every m_FramePeriod ms of the clock, tested at each Draw.
#pragma once

#include "rkContainer.h"

class rkBitmap;
class rkList;

// The millisecond clock of the zones and cursors: timeGetTime, unless a test has put its own.
// Values wrap; differences are unsigned 32-bit.
typedef uint32_t (*rkClockFunc)();
RK_API uint32_t rkTime();
// Installs a clock (NULL goes back to timeGetTime); returns the previous one.
RK_API rkClockFunc rkSetClock(rkClockFunc clock);

class RK_API rkCursor : public rkContainer {
 public:
  // A null or empty name gives "CURSOR". The frames (NULL: none) are copied into the cursor's
  // own list, each frame gaining one reference; more than one frame animates.
  rkCursor(const char *name, rkList *frames);
  // One frame (NULL: none), never animated.
  rkCursor(const char *name, rkBitmap *frame);
  ~rkCursor() override;  // deletes the frame list, releasing the frames

  // Copies the current frame opaquely with its top-left corner at (x, y) of the destination
  // (the copy of the destination's depth; other depths draw nothing), then advances the
  // animation when a period has passed since the last change. NULL destination: nothing.
  void Draw(int32_t x, int32_t y, rkBitmap *dest);

  uint32_t m_FrameCount;   // frames at construction
  rkList *m_Frames;        // owned; the current node is the frame shown
  uint32_t m_FrameIndex;   // 0 to count - 1
  int32_t m_Animated;      // 1 with more than one frame
  uint32_t m_LastChange;   // clock of the last frame change, or of construction
  uint32_t m_FramePeriod;  // 100 ms

 private:
  explicit rkCursor(const char *name);  // no frames yet
  void Start();                         // counts the frames and starts on the first
};
