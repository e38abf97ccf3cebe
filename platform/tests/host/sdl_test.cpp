// The SDL host under Xvfb: a frame presented through a window of the Win32 subset reaches the
// X server scaled into the window, and the pointer comes back in the frame's coordinates. Runs
// only where Xvfb exists; the test starts itself again on an X server of its own to be the X
// client.
#include <SDL.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "win32/window_internal.h"
#include "x11_capture.h"
#include "xvfb_rerun.h"

namespace {

const char *const kChildVariable = "VELMOR_SDL_TEST_MARKER";
const char *const kTitle = "velmor sdl test";

// Frame blocks: 8 x 6 pixels of one colour each, 4 x 4 blocks.
const uint32_t kBlockColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                  0xFFFF00, 0x00FFFF, 0xFF00FF, 0x000000};
uint32_t BlockColour(int bx, int by) { return kBlockColours[(bx + 3 * by) % 8]; }

uint16_t To565(uint32_t c) {
  return (uint16_t)(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
}

TEST(SdlHost, PresentedFrameReachesTheXServer) {
  if (!XvfbMarker(kChildVariable)) {
    return ExpectPassedUnderXvfb(kChildVariable, "SdlHost.PresentedFrameReachesTheXServer");
  }

  // Under Xvfb, with the renderer the host chooses itself.
  unsetenv("SDL_RENDER_DRIVER");
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  ASSERT_STREQ(vhost::Current().Name(), "sdl");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "SdlTestClass";
  ASSERT_NE(RegisterClassA(&wc), 0);
  const int kLogicalWidth = 32, kLogicalHeight = 24, kScale = 3;
  HWND w = CreateWindowExA(0, "SdlTestClass", kTitle, WS_CAPTION, 0, 0, kLogicalWidth * kScale,
                           kLogicalHeight * kScale, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);

  std::vector<uint16_t> pixels(kLogicalWidth * kLogicalHeight);
  for (int y = 0; y < kLogicalHeight; ++y)
    for (int x = 0; x < kLogicalWidth; ++x)
      pixels[y * kLogicalWidth + x] = To565(BlockColour(x / 8, y / 6));
  vhost::Frame frame = {pixels.data(), vhost::PixelFormat::Rgb565, kLogicalWidth * 2,
                        kLogicalWidth, kLogicalHeight, nullptr};

  bool matched = false, seen = false;
  int mismatches = 0;
  std::vector<uint32_t> shot;
  // The window is mapped asynchronously: present and look until the picture is there.
  for (int attempt = 0; attempt < 100 && !matched; ++attempt) {
    vhost::Current().Present(WindowHostId(w), frame);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    usleep(20000);
    if (!CaptureXWindow(kTitle, kLogicalWidth * kScale, kLogicalHeight * kScale, &shot)) continue;
    seen = true;
    mismatches = 0;
    for (int by = 0; by < 4; ++by)
      for (int bx = 0; bx < 4; ++bx) {
        // The centre of each block, scaled.
        int x = (bx * 8 + 4) * kScale, y = (by * 6 + 3) * kScale;
        if (shot[(size_t)y * kLogicalWidth * kScale + x] != BlockColour(bx, by)) ++mismatches;
      }
    matched = mismatches == 0;
  }
  EXPECT_TRUE(seen) << "the host window is shown on the X server";
  EXPECT_TRUE(matched) << mismatches << " blocks differ";

  // Xvfb has no graphics card: any OpenGL it offers is drawn by the processor, in threads of
  // its own, and the host presents with SDL's own renderer instead.
  SDL_Window *sdlWindow = nullptr;
  for (Uint32 id = 1; id < 64 && sdlWindow == nullptr; ++id)
    if (SDL_Window *each = SDL_GetWindowFromID(id))
      if (strcmp(SDL_GetWindowTitle(each), kTitle) == 0) sdlWindow = each;
  SDL_RendererInfo info = {};
  ASSERT_NE(sdlWindow, nullptr);
  ASSERT_NE(SDL_GetRenderer(sdlWindow), nullptr);
  ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(sdlWindow), &info), 0);
  EXPECT_STREQ(info.name, "software");

  // The pointer over window pixel (31, 16) is at logical (10, 5) of the frame.
  EXPECT_TRUE(MovePointerInXWindow(kTitle, 10 * kScale + 1, 5 * kScale + 1));
  EXPECT_TRUE(ClickInXWindow(kTitle, 10 * kScale + 1, 5 * kScale + 1));
  bool moved = false, clicked = false;
  for (int attempt = 0; attempt < 100 && !(moved && clicked); ++attempt) {
    MSG msg;
    while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_MOUSEMOVE && LOWORD(msg.lParam) == 10 && HIWORD(msg.lParam) == 5)
        moved = true;
      if (msg.message == WM_LBUTTONDOWN) {
        EXPECT_EQ(LOWORD(msg.lParam), 10);
        EXPECT_EQ(HIWORD(msg.lParam), 5);
        clicked = true;
      }
    }
    usleep(20000);
  }
  EXPECT_TRUE(moved) << "a mouse move in logical coordinates";
  EXPECT_TRUE(clicked) << "a click in logical coordinates";

  // A frame of another shape keeps its aspect: 40 x 24 in a 120 x 120 window is scaled by 3,
  // with black bars of 24 rows above and below. (Full screen scales onto the desktop the same
  // way; without a window manager Xvfb does not resize a window to full screen, so the windowed
  // case stands for both here.)
  const int kWide = 40, kSide = 120, kWideScale = 3;
  const int kBar = (kSide - 24 * kWideScale) / 2;
  ASSERT_TRUE(MoveWindow(w, 0, 0, kSide, kSide, TRUE));
  std::vector<uint16_t> wide(kWide * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < kWide; ++x) wide[y * kWide + x] = To565(BlockColour(x / 10, y / 6));
  vhost::Frame wideFrame = {wide.data(), vhost::PixelFormat::Rgb565, kWide * 2, kWide, 24,
                            nullptr};
  bool letterboxed = false;
  mismatches = -1;
  for (int attempt = 0; attempt < 100 && !letterboxed; ++attempt) {
    vhost::Current().Present(WindowHostId(w), wideFrame);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    usleep(20000);
    if (!CaptureXWindow(kTitle, kSide, kSide, &shot)) continue;
    mismatches = 0;
    for (int by = 0; by < 4; ++by)
      for (int bx = 0; bx < 4; ++bx) {
        int x = (bx * 10 + 5) * kWideScale, y = kBar + (by * 6 + 3) * kWideScale;
        if (shot[(size_t)y * kSide + x] != BlockColour(bx, by)) ++mismatches;
      }
    for (int x : {0, kSide / 2, kSide - 1}) {
      if (shot[(size_t)(kBar / 2) * kSide + x] != 0) ++mismatches;
      if (shot[(size_t)(kSide - kBar / 2) * kSide + x] != 0) ++mismatches;
    }
    letterboxed = mismatches == 0;
  }
  EXPECT_TRUE(letterboxed) << mismatches << " places differ in the letterboxed window";
  EXPECT_TRUE(vhost::Current().SetDisplayMode(WindowHostId(w), true, kWide, 24));
  DestroyWindow(w);
  if (matched && !HasFailure()) MarkXvfbPassed(kChildVariable);
}

}  // namespace
