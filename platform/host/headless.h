// The headless host: no display, no sound card. Frames stay in memory (VELMOR_FRAMES also writes
// them as PNG files), audio is pulled by the clock into nothing (or VELMOR_AUDIO_CAPTURE), and
// input comes from the test (PushEvent) or from the script of VELMOR_INPUT.
// Internal to platform/, reachable for tests of the layer (include "host/headless.h").
//
// VELMOR_FRAMES=DIR[:EVERY]: frame n (counted from 0 over all windows) is written as
// DIR/frame-NNNNNN.png when n is a multiple of EVERY (default 1). DIR is made when missing
// (its parent must exist).
//
// VELMOR_INPUT=FILE: one event a line, "TIME EVENT ARGS", TIME in ms of timeGetTime; an event is
// delivered by the first poll at or after its time, in file order (with the stepped clock, a
// wait that presents no frame reaches it too: host/clock.h). Blank lines and lines
// starting with '#' are skipped, and so are lines that do not parse.
//   move X Y            mouse moved to (X, Y) in the logical resolution
//   down X Y [BUTTON]   button pressed at (X, Y); BUTTON left (default), right or middle
//   up X Y [BUTTON]     button released
//   keydown KEY / keyup KEY / key KEY (down then up)
//                       KEY: a virtual-key number (decimal or 0x hex), one letter or digit, or
//                       a name: SPACE RETURN ESCAPE LEFT UP RIGHT DOWN CONTROL SHIFT TAB F1..F12
//   focus / unfocus     the window gains or loses the focus
//   close               the user closes the window
// Events go to the visible window created last (else the window created last).
//
// VELMOR_DESKTOP=WxHxBITS sets the desktop the host reports (default 1024x768x16).
//
// VELMOR_HEAP=FILE, on a build with AddressSanitizer: the allocator's live bytes are written
// into FILE at presented frames, ten times a second at most (host/live_heap.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/clock_audio.h"
#include "host/live_heap.h"
#include "host/pace.h"

namespace vhost {

struct HeadlessWindow {
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool fullscreen = false;
  int modeWidth = 0, modeHeight = 0;  // of the last SetDisplayMode
  int order = 0;                      // creation order
  // The last presented frame, converted to 0x00RRGGBB, top row first.
  std::vector<uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
};

class HeadlessHost : public Host {
 public:
  HeadlessHost();
  ~HeadlessHost() override;

  const char *Name() const override { return "headless"; }
  int CreateWindow(const WindowDesc &desc) override;
  void DestroyWindow(int window) override;
  void ShowWindow(int window, bool visible) override;
  void SetWindowTitle(int window, const char *title) override;
  void MoveWindow(int window, int x, int y, int width, int height) override;
  bool SetDisplayMode(int window, bool fullscreen, int width, int height) override;
  void Present(int window, const Frame &frame) override;
  bool PollEvent(Event *event) override;
  void DesktopSize(int *width, int *height, int *bitsPerPixel) const override;

  bool OpenAudio(const AudioSpec &want, AudioSpec *got, AudioCallback callback,
                 void *user) override;
  void CloseAudio() override;
  void LockAudio() override;
  void UnlockAudio() override;
  void PumpAudio() override;

  // Test seams.
  void PushEvent(const Event &event);  // delivered by the next PollEvent, before script events
  bool GetWindow(int window, HeadlessWindow *out) const;
  int LastCreatedWindow() const;  // 0 when there is none
  long PresentCount() const { return m_Presents; }
  void SetDesktop(int width, int height, int bitsPerPixel);
  // Replaces the input script (the text of a VELMOR_INPUT file).
  void SetInputScript(const std::string &text);
  bool AudioOpen() const { return m_Audio.IsOpen(); }

 private:
  struct TimedEvent {
    uint32_t time;
    Event event;
  };
  int EventTarget() const;

  std::map<int, HeadlessWindow> m_Windows;
  int m_NextWindow = 1;
  std::deque<Event> m_Pushed;
  std::vector<TimedEvent> m_Script;
  size_t m_ScriptPos = 0;
  long m_Presents = 0;
  std::string m_FramesDir;  // empty: frames are not written
  long m_FramesEvery = 1;
  bool m_FrameErrorShown = false;
  int m_DesktopWidth = 1024, m_DesktopHeight = 768, m_DesktopBits = 16;

  ClockAudio m_Audio;
  PresentPace m_Pace;  // 60 frames a second on the real clock
  LiveHeapFile m_LiveHeap;
};

// The current host when it is the headless one, else NULL.
HeadlessHost *CurrentHeadless();

// Parses one line of an input script; false for a line that is not an event.
bool ParseInputLine(const std::string &line, uint32_t *time, Event *event, bool *alsoKeyUp);

}  // namespace vhost
