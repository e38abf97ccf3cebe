// The SDL2 host: one SDL window and renderer per host window; each presented frame is converted
// to 0x00RRGGBB, streamed into a texture and drawn scaled to the window (windowed) or the
// desktop (full screen), keeping its aspect with black bars. Mouse positions come back in the
// frame's logical resolution, clamped to it. A present waits for the display's next refresh, as
// a flip waits for the vertical blank, so a frame loop runs at the display's rate, sleeping where
// the display gives no vertical sync (host/pace.h; not with the stepped clock, whose time is the
// frames themselves, nor with VELMOR_PACE=0). Audio goes to the default device; without
// one it is pulled by the clock as on the headless host (with one line said about it).
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "host/bootstrap.h"
#include "host/clock.h"
#include "host/clock_audio.h"
#include "host/pace.h"
#include "host/pixels.h"
#include "host/wav_capture.h"

namespace vhost {
namespace {

// Standard error sent to /dev/null for the life of the object, or until Restore.
class StandardErrorMuted {
 public:
  StandardErrorMuted() {
    fflush(stderr);
    m_Saved = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_Saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~StandardErrorMuted() { Restore(); }
  void Restore() {
    if (m_Saved < 0) return;
    fflush(stderr);
    dup2(m_Saved, 2);
    close(m_Saved);
    m_Saved = -1;
  }

 private:
  int m_Saved = -1;
};

struct SdlWindow {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  SDL_Texture *texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  int logicalWidth = 0, logicalHeight = 0;  // of the last presented frame
  bool fullscreen = false;
  bool vsync = false;  // the renderer's present waits for the refresh
};

int VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0: return 0x60;
    case SDLK_SPACE: return 0x20;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_TAB: return 0x09;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_LSHIFT: return 0xA0;
    case SDLK_RSHIFT: return 0xA1;
    case SDLK_LCTRL: return 0xA2;
    case SDLK_RCTRL: return 0xA3;
    case SDLK_LALT: return 0xA4;
    case SDLK_RALT: return 0xA5;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    default: return 0;
  }
}

class SdlHost : public Host {
 public:
  ~SdlHost() override {
    CloseAudio();
    for (auto &entry : m_Windows) Release(entry.second);
    SDL_Quit();
  }

  const char *Name() const override { return "sdl"; }

  int CreateWindow(const WindowDesc &desc) override {
    SdlWindow w;
    Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    w.window = SDL_CreateWindow(desc.title ? desc.title : "", SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, desc.width > 0 ? desc.width : 1,
                                desc.height > 0 ? desc.height : 1, flags);
    if (!w.window) {
      fprintf(stderr, "platform: SDL_CreateWindow: %s\n", SDL_GetError());
      return 0;
    }
    // An OpenGL drawn by the processor (a display without a graphics card) costs far more
    // than SDL's own scaling of one rectangle a frame, in threads of its own: there the
    // windows get SDL's software renderer, whose window surface is then the display's own
    // shared memory rather than another OpenGL texture.
    if (!m_SoftwareOpenGl) {
      w.renderer =
          SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
      if (w.renderer && DrawsOnTheProcessor(w.renderer)) {
        SDL_DestroyRenderer(w.renderer);
        w.renderer = nullptr;
        m_SoftwareOpenGl = true;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      }
    }
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
      fprintf(stderr, "platform: SDL_CreateRenderer: %s\n", SDL_GetError());
      SDL_DestroyWindow(w.window);
      return 0;
    }
    SDL_RendererInfo info;
    w.vsync = SDL_GetRendererInfo(w.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    int id = m_NextWindow++;
    m_Windows[id] = w;
    return id;
  }

  void DestroyWindow(int window) override {
    auto it = m_Windows.find(window);
    if (it == m_Windows.end()) return;
    Release(it->second);
    m_Windows.erase(it);
  }

  void ShowWindow(int window, bool visible) override {
    if (SdlWindow *w = Find(window)) {
      if (visible) {
        SDL_ShowWindow(w->window);
        SDL_RaiseWindow(w->window);
      } else {
        SDL_HideWindow(w->window);
      }
    }
  }

  void SetWindowTitle(int window, const char *title) override {
    if (SdlWindow *w = Find(window)) SDL_SetWindowTitle(w->window, title ? title : "");
  }

  void MoveWindow(int window, int x, int y, int width, int height) override {
    SdlWindow *w = Find(window);
    if (!w || w->fullscreen) return;
    SDL_SetWindowPosition(w->window, x, y);
    if (width > 0 && height > 0) SDL_SetWindowSize(w->window, width, height);
  }

  bool SetDisplayMode(int window, bool fullscreen, int width, int height) override {
    SdlWindow *w = Find(window);
    if (!w || width <= 0 || height <= 0) return false;
    if (SDL_SetWindowFullscreen(w->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      return false;
    w->fullscreen = fullscreen;
    if (!fullscreen) SDL_SetWindowSize(w->window, width, height);
    SDL_RenderSetLogicalSize(w->renderer, width, height);
    w->logicalWidth = width;
    w->logicalHeight = height;
    return true;
  }

  void Present(int window, const Frame &frame) override {
    SdlWindow *w = Find(window);
    if (w && frame.pixels && frame.width > 0 && frame.height > 0) {
      std::chrono::steady_clock::duration vsyncWait{};  // the renderer's wait for the refresh
      if (!w->texture || w->textureWidth != frame.width || w->textureHeight != frame.height) {
        if (w->texture) SDL_DestroyTexture(w->texture);
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        w->textureWidth = frame.width;
        w->textureHeight = frame.height;
      }
      if (w->texture) {
        m_Words.resize((size_t)frame.width * frame.height);
        FrameToXrgb(frame, m_Words.data());
        SDL_UpdateTexture(w->texture, nullptr, m_Words.data(), frame.width * 4);
        if (w->logicalWidth != frame.width || w->logicalHeight != frame.height) {
          SDL_RenderSetLogicalSize(w->renderer, frame.width, frame.height);
          w->logicalWidth = frame.width;
          w->logicalHeight = frame.height;
        }
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        SDL_RenderClear(w->renderer);
        SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
        const auto before = std::chrono::steady_clock::now();
        SDL_RenderPresent(w->renderer);
        if (w->vsync) vsyncWait = std::chrono::steady_clock::now() - before;
      }
      WaitForRefresh(w, vsyncWait);
    }
    ClockFramePresented();
  }

  // Waits until the display's next refresh after the previous present (the renderer may have
  // waited already, `waited`: a vertical-blank present leaves no time to wait here).
  void WaitForRefresh(SdlWindow *w, std::chrono::steady_clock::duration waited) {
    if (!PresentsPaced()) return;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(w->window);
    int rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
                       mode.refresh_rate > 0
                   ? mode.refresh_rate
                   : 60;
    m_Pace.Wait(std::chrono::microseconds(1000000 / rate), waited);
  }

  bool PollEvent(Event *event) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, event)) return true;
    }
    return false;
  }

  void DesktopSize(int *width, int *height, int *bitsPerPixel) const override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      mode.w = 1024;
      mode.h = 768;
      mode.format = SDL_PIXELFORMAT_RGB888;
    }
    int bits = (int)SDL_BITSPERPIXEL(mode.format);
    if (bits == 24) bits = 32;  // a true-colour desktop has 32-bit pixels
    if (bits == 15) bits = 16;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    if (bitsPerPixel) *bitsPerPixel = bits;
  }

  void ShowCursor(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

  bool OpenAudio(const AudioSpec &want, AudioSpec *got, AudioCallback callback,
                 void *user) override {
    if (!callback || m_AudioDevice || m_ClockAudio.IsOpen()) return false;
    // The sound libraries below SDL talk on standard error when there is no sound card; the
    // host says it once, in one line, instead.
    StandardErrorMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      muted.Restore();
      fprintf(stderr, "platform: no sound card (%s); the game plays without sound\n",
              SDL_GetError());
    } else {
      SDL_AudioSpec wanted, have;
      SDL_zero(wanted);
      wanted.freq = want.rate;
      wanted.format = AUDIO_S16SYS;
      wanted.channels = (Uint8)(want.channels == 1 ? 1 : 2);
      wanted.samples = 1024;
      wanted.callback = &SdlHost::AudioThunk;
      wanted.userdata = this;
      m_AudioCallback = callback;
      m_AudioUser = user;
      m_AudioChannels = wanted.channels;
      m_AudioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &have, 0);
      muted.Restore();
      if (m_AudioDevice) {
        if (got) {
          got->rate = wanted.freq;
          got->channels = wanted.channels;
        }
        m_Capture.OpenFromEnvironment(wanted.freq, wanted.channels);
        SDL_PauseAudioDevice(m_AudioDevice, 0);
        return true;
      }
      fprintf(stderr, "platform: no sound card (%s); the game plays without sound\n",
              SDL_GetError());
    }
    return m_ClockAudio.Open(want, got, callback, user);
  }

  void CloseAudio() override {
    if (m_AudioDevice) {
      SDL_CloseAudioDevice(m_AudioDevice);
      m_AudioDevice = 0;
      m_Capture.Close();
    }
    m_ClockAudio.Close();
  }

  void LockAudio() override {
    if (m_AudioDevice)
      SDL_LockAudioDevice(m_AudioDevice);
    else
      m_ClockAudio.Lock();
  }

  void UnlockAudio() override {
    if (m_AudioDevice)
      SDL_UnlockAudioDevice(m_AudioDevice);
    else
      m_ClockAudio.Unlock();
  }

  void PumpAudio() override {
    if (!m_AudioDevice) m_ClockAudio.Pump();
  }

 private:
  static void AudioThunk(void *userdata, Uint8 *stream, int length) {
    SdlHost *self = static_cast<SdlHost *>(userdata);
    SDL_memset(stream, 0, (size_t)length);
    int frames = length / (2 * self->m_AudioChannels);
    int16_t *samples = reinterpret_cast<int16_t *>(stream);
    self->m_AudioCallback(self->m_AudioUser, samples, frames);
    self->m_Capture.Write(samples, frames);
  }

  SdlWindow *Find(int window) {
    auto it = m_Windows.find(window);
    return it == m_Windows.end() ? nullptr : &it->second;
  }

  int IdOf(Uint32 sdlWindowId, SdlWindow **out) {
    SDL_Window *sdlWindow = SDL_GetWindowFromID(sdlWindowId);
    for (auto &entry : m_Windows)
      if (entry.second.window == sdlWindow) {
        if (out) *out = &entry.second;
        return entry.first;
      }
    return 0;
  }

  static void Clamp(const SdlWindow *w, int *x, int *y) {
    if (!w || w->logicalWidth <= 0) return;
    if (*x < 0) *x = 0;
    if (*y < 0) *y = 0;
    if (*x >= w->logicalWidth) *x = w->logicalWidth - 1;
    if (*y >= w->logicalHeight) *y = w->logicalHeight - 1;
  }

  bool Translate(const SDL_Event &e, Event *out) {
    *out = Event();
    SdlWindow *w = nullptr;
    switch (e.type) {
      case SDL_MOUSEMOTION:
        out->type = EventType::MouseMove;
        out->window = IdOf(e.motion.windowID, &w);
        out->x = e.motion.x;
        out->y = e.motion.y;
        Clamp(w, &out->x, &out->y);
        return out->window != 0;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        out->type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
        out->window = IdOf(e.button.windowID, &w);
        out->x = e.button.x;
        out->y = e.button.y;
        Clamp(w, &out->x, &out->y);
        out->button = e.button.button == SDL_BUTTON_LEFT     ? 1
                      : e.button.button == SDL_BUTTON_RIGHT  ? 2
                      : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                             : 0;
        return out->window != 0 && out->button != 0;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out->type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        out->window = IdOf(e.key.windowID, nullptr);
        out->vk = VirtualKey(e.key.keysym.sym);
        return out->vk != 0;
      case SDL_WINDOWEVENT:
        out->window = IdOf(e.window.windowID, nullptr);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out->type = EventType::Close; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out->type = EventType::FocusGained; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: out->type = EventType::FocusLost; break;
          default: return false;
        }
        return out->window != 0;
      default: return false;
    }
  }

  // Whether the renderer's OpenGL is one that the processor draws (Mesa's llvmpipe, softpipe,
  // swrast), read from the renderer's own context, current after its creation.
  static bool DrawsOnTheProcessor(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        strncmp(info.name, "opengl", 6) != 0)
      return false;
    using GetString = const unsigned char *(*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER
    const char *name = reinterpret_cast<const char *>(getString(kGlRenderer));
    if (name == nullptr) return false;
    for (const char *software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
      if (strstr(name, software) != nullptr) return true;
    return false;
  }

  static void Release(SdlWindow &w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w = SdlWindow();
  }

  std::map<int, SdlWindow> m_Windows;
  int m_NextWindow = 1;
  bool m_SoftwareOpenGl = false;  // the display's OpenGL is drawn by the processor
  std::vector<uint32_t> m_Words;
  PresentPace m_Pace;

  SDL_AudioDeviceID m_AudioDevice = 0;
  AudioCallback m_AudioCallback = nullptr;
  void *m_AudioUser = nullptr;
  int m_AudioChannels = 2;
  WavCapture m_Capture;
  ClockAudio m_ClockAudio;
};

bool SdlAvailable() {
  const char *x11 = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

Host *CreateSdl() {
  // The programs keep their own signal handling: Ctrl+C is not turned into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    fprintf(stderr, "platform: SDL video: %s\n", SDL_GetError());
    return nullptr;
  }
  return new SdlHost();
}

}  // namespace

const HostBootstrap kSdlHostBootstrap = {"sdl", "SDL2 windows, presentation, input and audio",
                                         SdlAvailable, CreateSdl};

}  // namespace vhost
