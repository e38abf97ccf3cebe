// platform-demo: opens a window with the selected host (VELMOR_HOST), presents a moving test
// pattern through the host's presentation path at a logical 320 x 240 scaled into a 640 x 480
// window, prints the logical position of each mouse click, and quits on Escape or when the
// window is closed. Options: --frames N stops after N frames (the default for the headless
// host is 60, so VELMOR_FRAMES=DIR writes them and the program ends); --cube runs the 3D demo.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo.h"
#include "host/host.h"
#include "win32/gdi_internal.h"
#include "win32/window_internal.h"

__attribute__((weak)) int RunCubeDemo(int, char **) {
  puts("cube mode is not built");
  return 1;
}

namespace {

const int kLogicalWidth = 320, kLogicalHeight = 240;
bool g_Quit = false;

LRESULT DemoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      printf("%s click at %d,%d\n", message == WM_LBUTTONDOWN ? "left" : "right",
             (int)LOWORD(lParam), (int)HIWORD(lParam));
      fflush(stdout);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) g_Quit = true;
      return 0;
    case WM_CLOSE:
      g_Quit = true;
      return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

uint16_t Rgb565(int r, int g, int b) { return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// Colour bars, a grey ramp, a square moving with the clock, and the frame number as text.
void DrawPattern(std::vector<uint16_t> *pixels, DWORD time, long frame) {
  static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                  {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int y = 0; y < kLogicalHeight; ++y)
    for (int x = 0; x < kLogicalWidth; ++x) {
      uint16_t c;
      if (y < kLogicalHeight * 2 / 3) {
        const int *bar = kBars[x * 8 / kLogicalWidth];
        c = Rgb565(bar[0], bar[1], bar[2]);
      } else {
        int grey = x * 255 / (kLogicalWidth - 1);
        c = Rgb565(grey, grey, grey);
      }
      (*pixels)[(size_t)y * kLogicalWidth + x] = c;
    }
  int period = 4000, span = kLogicalWidth - 40;
  int phase = (int)(time % (DWORD)period);
  int left = phase < period / 2 ? phase * span * 2 / period : (period - phase) * span * 2 / period;
  for (int y = 90; y < 130; ++y)
    for (int x = left; x < left + 40; ++x) (*pixels)[(size_t)y * kLogicalWidth + x] = Rgb565(255, 128, 0);

  HDC dc = GdiCreateSurfaceDC(pixels->data(), kLogicalWidth, kLogicalHeight, kLogicalWidth * 2,
                              16, 0xF800, 0x07E0, 0x001F, nullptr);
  if (dc) {
    char text[64];
    int n = snprintf(text, sizeof(text), "frame %ld  %lu ms", frame, (unsigned long)time);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, 4, kLogicalHeight - 12, text, n);
    HBRUSH frameBrush = CreateSolidBrush(RGB(255, 0, 0));
    RECT border = {0, 0, kLogicalWidth, kLogicalHeight};
    FrameRect(dc, &border, frameBrush);
    DeleteObject(frameBrush);
    GdiDeleteSurfaceDC(dc);
  }
}

}  // namespace

int main(int argc, char **argv) {
  long maxFrames = -1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--cube") == 0) return RunCubeDemo(argc, argv);
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      maxFrames = atol(argv[++i]);
    } else {
      fprintf(stderr, "usage: %s [--frames N] [--cube ...]\n", argv[0]);
      return 2;
    }
  }
  bool headless = strcmp(vhost::Current().Name(), "headless") == 0;
  if (maxFrames < 0 && headless) maxFrames = 60;
  printf("platform-demo on the %s host\n", vhost::Current().Name());

  WNDCLASSA wc = {};
  wc.lpfnWndProc = DemoWindowProc;
  wc.lpszClassName = "PlatformDemoClass";
  if (!RegisterClassA(&wc)) return 1;
  HWND window = CreateWindowExA(0, "PlatformDemoClass", "platform-demo", WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);

  std::vector<uint16_t> pixels((size_t)kLogicalWidth * kLogicalHeight);
  vhost::Frame frame = {pixels.data(), vhost::PixelFormat::Rgb565, kLogicalWidth * 2,
                        kLogicalWidth, kLogicalHeight, nullptr};
  long count = 0;
  while (!g_Quit && (maxFrames < 0 || count < maxFrames)) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (g_Quit) break;
    DrawPattern(&pixels, timeGetTime(), count);
    vhost::Current().Present(WindowHostId(window), frame);
    ++count;
    if (!headless) Sleep(16);
  }
  DestroyWindow(window);
  printf("%ld frames\n", count);
  return 0;
}
