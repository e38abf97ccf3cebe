// The host: the one small interface between the platform layer and the desktop (windows,
// presentation, input events, audio output, desktop metrics). Two hosts exist, "sdl" and
// "headless", chosen once per process by VELMOR_HOST or by whether a display is available.
// Internal to platform/: the system's code never includes this header.
// Threads: every call comes from the one thread that owns the windows, except the audio
// callback, which the host may call from its own audio thread between LockAudio/UnlockAudio.
#pragma once

#include <cstdint>

namespace vhost {

// Pixel formats of presented frames. Rgb888 is 3 bytes per pixel stored blue, green, red;
// Xrgb8888 is a 32-bit word 0x00RRGGBB; Indexed8 needs a 256-entry palette of 0x00RRGGBB words.
enum class PixelFormat { Indexed8, Rgb555, Rgb565, Rgb888, Xrgb8888 };

struct Frame {
  const void *pixels;
  PixelFormat format;
  int pitch;  // bytes from one row to the next
  int width;  // logical resolution
  int height;
  const uint32_t *palette;  // Indexed8 only, else NULL
};

enum class EventType {
  None,
  MouseMove,
  MouseDown,
  MouseUp,
  KeyDown,
  KeyUp,
  Close,      // the user asked to close the window
  FocusGained,
  FocusLost,
};

struct Event {
  EventType type = EventType::None;
  int window = 0;  // host window identifier
  int x = 0, y = 0;    // mouse position in the logical resolution of the last presented frame
  int button = 0;      // 1 left, 2 right, 3 middle
  int vk = 0;          // Windows virtual-key number for key events
};

struct WindowDesc {
  const char *title;
  int width, height;  // client size in pixels
  bool visible;
};

struct AudioSpec {
  int rate;      // samples per second
  int channels;  // 1 or 2; samples are signed 16-bit, interleaved
};

// Fills `frames` frames of interleaved signed 16-bit samples.
typedef void (*AudioCallback)(void *user, int16_t *out, int frames);

class Host {
 public:
  virtual ~Host() = default;
  virtual const char *Name() const = 0;

  // Windows are named by positive identifiers; 0 means failure.
  virtual int CreateWindow(const WindowDesc &desc) = 0;
  virtual void DestroyWindow(int window) = 0;
  virtual void ShowWindow(int window, bool visible) = 0;
  virtual void SetWindowTitle(int window, const char *title) = 0;
  virtual void MoveWindow(int window, int x, int y, int width, int height) = 0;
  // Full screen shows the logical resolution scaled to the desktop; windowed scales it into
  // the window. Neither changes the monitor's real mode.
  virtual bool SetDisplayMode(int window, bool fullscreen, int width, int height) = 0;
  // Shows the frame (its pixels are read during the call only). Every host counts the call as
  // one presented frame for the stepped clock (VELMOR_CLOCK, host/clock.h), also when the window
  // is unknown.
  virtual void Present(int window, const Frame &frame) = 0;
  virtual bool PollEvent(Event *event) = 0;
  virtual void DesktopSize(int *width, int *height, int *bitsPerPixel) const = 0;
  // The system cursor over the host's windows (SetCursor(NULL) and ShowCursor hide it).
  virtual void ShowCursor(bool visible) { (void)visible; }

  virtual bool OpenAudio(const AudioSpec &want, AudioSpec *got, AudioCallback callback,
                         void *user) = 0;
  virtual void CloseAudio() = 0;
  virtual void LockAudio() = 0;
  virtual void UnlockAudio() = 0;
  // Gives a host without an audio thread the chance to pull the samples that are due by the
  // clock; the sound layer calls it whenever it looks at play positions.
  virtual void PumpAudio() = 0;
};

// The process's host, created on first use from the bootstrap table (host/bootstrap.h) and
// kept to the end of the process. Tests reach the headless host's seams through
// host/headless.h (vhost::CurrentHeadless()).
Host &Current();

}  // namespace vhost
