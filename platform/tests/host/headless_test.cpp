// The headless host: frames written as PNG images, the stepped clock, the input script.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/headless.h"
#include "host/live_heap.h"
#include "host/pace.h"
#include "host/png.h"
#include "ini_writer.h"
#include "one_pixel_frame.h"
#include "temp_dir.h"

namespace {

TEST(HeadlessHost, PresentedFrameIsWrittenAsMatchingImage) {
  std::string dir = fixtures::MakeTempDir("host");
  setenv("VELMOR_FRAMES", dir.c_str(), 1);
  vhost::HeadlessHost host;  // reads VELMOR_FRAMES at construction
  unsetenv("VELMOR_FRAMES");
  vhost::WindowDesc desc = {"frames", 7, 5, true};
  int window = host.CreateWindow(desc);
  ASSERT_GT(window, 0);

  // 5-6-5 pixels with every channel at its extremes and in between; odd width and padded rows.
  const int width = 7, height = 5, pitch = 16;
  std::vector<uint8_t> pixels(pitch * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t p = (uint16_t)((x * 4 + y) << 11 | (x * 9 + y * 3) << 5 | (31 - x * 4));
      pixels[y * pitch + 2 * x] = (uint8_t)p;
      pixels[y * pitch + 2 * x + 1] = (uint8_t)(p >> 8);
    }
  vhost::Frame frame = {pixels.data(), vhost::PixelFormat::Rgb565, pitch, width, height, nullptr};
  host.Present(window, frame);

  std::vector<uint32_t> image;
  int w = 0, h = 0;
  ASSERT_TRUE(vhost::ReadPng((dir + "/frame-000000.png").c_str(), &image, &w, &h));
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[y * pitch + 2 * x] | pixels[y * pitch + 2 * x + 1] << 8;
      uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      uint32_t want = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
      EXPECT_EQ(image[y * width + x], want) << "pixel " << x << "," << y;
    }
  vhost::HeadlessWindow state;
  ASSERT_TRUE(host.GetWindow(window, &state));
  EXPECT_EQ(state.frame, image);
}

TEST(HeadlessHost, FramesEveryNthOnly) {
  std::string dir = fixtures::MakeTempDir("host");
  setenv("VELMOR_FRAMES", (dir + ":3").c_str(), 1);
  vhost::HeadlessHost host;
  unsetenv("VELMOR_FRAMES");
  vhost::WindowDesc desc = {"every", 2, 2, true};
  int window = host.CreateWindow(desc);
  uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  vhost::Frame frame = {pixels, vhost::PixelFormat::Xrgb8888, 8, 2, 2, nullptr};
  for (int i = 0; i < 7; ++i) host.Present(window, frame);
  for (int i = 0; i < 7; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "/frame-%06d.png", i);
    FILE *f = fopen((dir + name).c_str(), "rb");
    EXPECT_EQ(f != nullptr, i % 3 == 0) << name;
    if (f) fclose(f);
  }
}

TEST(HeadlessHost, SteppedClockAdvancesPerPresent) {
  vhost::ClockSetStep(16, 1000);
  vhost::HeadlessHost host;
  vhost::WindowDesc desc = {"clock", 1, 1, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  EXPECT_EQ(timeGetTime(), 1000u);
  EXPECT_EQ(timeGetTime(), 1000u) << "the stepped clock stands still between frames";
  host.Present(window, frame);
  EXPECT_EQ(timeGetTime(), 1016u);
  for (int i = 0; i < 10; ++i) host.Present(window, frame);
  EXPECT_EQ(timeGetTime(), 1176u);
  // Wrapping: differences stay right in unsigned 32-bit arithmetic.
  vhost::ClockSetStep(16, 0xFFFFFFF0u);
  DWORD before = timeGetTime();
  host.Present(window, frame);
  host.Present(window, frame);
  EXPECT_EQ(timeGetTime(), 0x10u);
  EXPECT_EQ(timeGetTime() - before, 32u);
  vhost::ClockSetStep(0, 0);
}

// On the real clock a present comes no sooner than 1/60 s after the one before (the host
// sleeps); the stepped clock and VELMOR_PACE=0 leave presents unpaced.
TEST(HeadlessHost, OnTheRealClockPresentsComeASixtiethOfASecondApart) {
  vhost::ClockSetStep(0, 0);
  unsetenv("VELMOR_PACE");
  EXPECT_TRUE(vhost::PresentsPaced());
  vhost::HeadlessHost host;
  vhost::WindowDesc desc = {"pace", 1, 1, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  std::vector<std::chrono::steady_clock::time_point> shown;
  for (int i = 0; i < 6; ++i) {
    host.Present(window, frame);
    shown.push_back(std::chrono::steady_clock::now());
  }
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(shown[i] - shown[i - 1]).count(), 16666 - 500)
        << "present " << i;
  setenv("VELMOR_PACE", "0", 1);
  EXPECT_FALSE(vhost::PresentsPaced());
  unsetenv("VELMOR_PACE");
  vhost::ClockSetStep(16, 0);
  EXPECT_FALSE(vhost::PresentsPaced());
  vhost::ClockSetStep(0, 0);
}

// The share of time the frames spend waiting for the refresh: nearly all of it for frames that
// draw nothing, under half for frames that take most of a sixtieth, none once presents stop or
// are not paced.
TEST(HeadlessHost, PresentsTellTheShareOfTimeSpentWaitingForTheRefresh) {
  vhost::ClockSetStep(0, 0);
  unsetenv("VELMOR_PACE");
  vhost::HeadlessHost host;
  vhost::WindowDesc desc = {"share", 1, 1, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  for (int i = 0; i < 15; ++i) host.Present(window, frame);
  EXPECT_GT(vhost::PresentWaitShare(), 0.85) << "frames that draw nothing";
  // Frames busy for 12 of every 16.7 ms wait about 28 % of the time.
  for (int i = 0; i < 15; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    host.Present(window, frame);
  }
  EXPECT_LT(vhost::PresentWaitShare(), 0.5) << "frames busy most of the refresh";
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(vhost::PresentWaitShare(), 0.0) << "no present for a while";
  for (int i = 0; i < 15; ++i) host.Present(window, frame);
  setenv("VELMOR_PACE", "0", 1);
  host.Present(window, frame);
  EXPECT_EQ(vhost::PresentWaitShare(), 0.0) << "presents not paced";
  unsetenv("VELMOR_PACE");
}

TEST(HeadlessHost, InputScriptEventsComeAtTheirTime) {
  vhost::ClockSetStep(10, 0);
  vhost::HeadlessHost host;
  host.SetInputScript(
      "# comment\n"
      "0 move 10 20\r\n"
      "15 down 11 21 right\n"
      "15 key space\n"
      "not a line\n"
      "30 keydown F3\n"
      "30 close\n");
  vhost::WindowDesc desc = {"input", 64, 64, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();

  vhost::Event e;
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, vhost::EventType::MouseMove);
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 20);
  EXPECT_EQ(e.window, window);
  EXPECT_FALSE(host.PollEvent(&e)) << "the next event is due at 15 ms";
  host.Present(window, frame);
  host.Present(window, frame);  // 20 ms
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, vhost::EventType::MouseDown);
  EXPECT_EQ(e.button, 2);
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, vhost::EventType::KeyDown);
  EXPECT_EQ(e.vk, VK_SPACE);
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, vhost::EventType::KeyUp);
  EXPECT_FALSE(host.PollEvent(&e));
  host.Present(window, frame);  // 30 ms
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.vk, VK_F3);
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, vhost::EventType::Close);
  EXPECT_FALSE(host.PollEvent(&e));
  vhost::ClockSetStep(0, 0);
}

// A wait that presents no frame (for a button to come up) polls and polls: every
// kIdlePollsPerStep polls that find nothing count as a frame of the stepped clock, so the
// wait reaches the script's next event; a presented frame starts the count again, and polls of
// a wait that follows the real clock count nothing.
TEST(HeadlessHost, PollsWithoutFramesMoveTheSteppedClockToTheScriptsNextEvent) {
  vhost::ClockSetStep(10, 0);
  vhost::HeadlessHost host;
  host.SetInputScript("0 down 5 5\n25 up 5 5\n");
  vhost::WindowDesc desc = {"wait", 64, 64, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  vhost::Event e;
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, vhost::EventType::MouseDown);
  const unsigned n = vhost::kIdlePollsPerStep;
  for (unsigned i = 0; i + 1 < n; ++i) ASSERT_FALSE(host.PollEvent(&e));
  EXPECT_EQ(timeGetTime(), 0u) << "a frame polls far fewer times";
  host.Present(window, frame);
  EXPECT_EQ(timeGetTime(), 10u);
  for (unsigned i = 0; i + 1 < n; ++i) ASSERT_FALSE(host.PollEvent(&e));
  EXPECT_EQ(timeGetTime(), 10u) << "the count starts again at each frame";
  {
    vhost::ClockRealTimeWait wait;
    for (unsigned i = 0; i < 2 * n; ++i) ASSERT_FALSE(host.PollEvent(&e));
  }
  EXPECT_EQ(timeGetTime(), 10u) << "a wait on the real clock moves nothing";
  ASSERT_FALSE(host.PollEvent(&e));
  EXPECT_EQ(timeGetTime(), 20u);
  // From here on, with no frame at all: the release at 25 ms comes at 30.
  unsigned polls = 0;
  while (!host.PollEvent(&e) && polls < 10 * n) ++polls;
  EXPECT_EQ(e.type, vhost::EventType::MouseUp);
  EXPECT_EQ(polls, n);
  EXPECT_EQ(timeGetTime(), 30u);
  EXPECT_EQ(host.PresentCount(), 1);
  vhost::ClockSetStep(0, 0);
}

}  // namespace

namespace {

struct Ramp {
  int next = 0;
  int calls = 0;
};

void RampCallback(void *user, int16_t *out, int frames) {
  Ramp *ramp = static_cast<Ramp *>(user);
  ++ramp->calls;
  for (int i = 0; i < frames; ++i) {
    out[2 * i] = (int16_t)ramp->next;
    out[2 * i + 1] = (int16_t)-ramp->next;
    ++ramp->next;
  }
}

uint32_t Le32(const std::string &b, size_t at) {
  return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}

TEST(HeadlessHost, AudioIsPulledByTheClockAndCaptured) {
  std::string dir = fixtures::MakeTempDir("audio");
  std::string wav = dir + "/out.wav";
  setenv("VELMOR_AUDIO_CAPTURE", wav.c_str(), 1);
  vhost::ClockSetStep(100, 0);
  vhost::HeadlessHost host;
  Ramp ramp;
  vhost::AudioSpec want = {22050, 2}, got = {0, 0};
  ASSERT_TRUE(host.OpenAudio(want, &got, RampCallback, &ramp));
  EXPECT_EQ(got.rate, 22050);
  EXPECT_EQ(got.channels, 2);
  EXPECT_FALSE(host.OpenAudio(want, &got, RampCallback, &ramp)) << "one output at a time";
  host.PumpAudio();
  EXPECT_EQ(ramp.next, 0) << "nothing is due before the clock moves";

  vhost::WindowDesc desc = {"audio", 1, 1, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  for (int i = 0; i < 3; ++i) host.Present(window, frame);
  host.LockAudio();  // the sound layer may pump while it holds the lock
  host.PumpAudio();
  host.UnlockAudio();
  EXPECT_EQ(ramp.next, 6615) << "300 ms at 22050 Hz";
  host.PumpAudio();
  EXPECT_EQ(ramp.next, 6615);

  std::string bytes = fixtures::ReadRawFile(wav);
  ASSERT_EQ(bytes.size(), 44u + 6615u * 4u) << "the header is whole while the capture runs";
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), 36u + 6615u * 4u);
  EXPECT_EQ(Le32(bytes, 24), 22050u);
  EXPECT_EQ(Le32(bytes, 40), 6615u * 4u);
  int16_t last[2];
  memcpy(last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last[0], 6614);
  EXPECT_EQ(last[1], -6614);
  host.CloseAudio();
  unsetenv("VELMOR_AUDIO_CAPTURE");
  vhost::ClockSetStep(0, 0);
}

TEST(HeadlessHost, AnOutputOpenedAgainGoesOnInTheSameCaptureAfterSilence) {
  // The game gives up its sound at the end of a session and takes it again at the next: one
  // capture holds both, on the clock's time line.
  std::string dir = fixtures::MakeTempDir("audio");
  std::string wav = dir + "/out.wav";
  setenv("VELMOR_AUDIO_CAPTURE", wav.c_str(), 1);
  vhost::ClockSetStep(100, 0);
  vhost::HeadlessHost host;
  vhost::WindowDesc desc = {"audio", 1, 1, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  Ramp first, second;
  vhost::AudioSpec want = {22050, 2}, got = {0, 0};
  ASSERT_TRUE(host.OpenAudio(want, &got, RampCallback, &first));
  host.Present(window, frame);
  host.PumpAudio();  // 100 ms of the first ramp
  host.CloseAudio();
  for (int i = 0; i < 2; ++i) host.Present(window, frame);  // 200 ms closed
  ASSERT_TRUE(host.OpenAudio(want, &got, RampCallback, &second));
  host.Present(window, frame);
  host.PumpAudio();  // 100 ms of the second ramp
  host.CloseAudio();
  std::string bytes = fixtures::ReadRawFile(wav);
  ASSERT_EQ(bytes.size(), 44u + 8820u * 4u) << "400 ms at 22050 Hz";
  EXPECT_EQ(Le32(bytes, 40), 8820u * 4u);
  auto sample = [&](size_t frame) {
    int16_t v;
    memcpy(&v, bytes.data() + 44 + frame * 4, 2);
    return v;
  };
  EXPECT_EQ(sample(2204), 2204) << "the first opening's end";
  EXPECT_EQ(sample(2205), 0) << "silence while closed";
  EXPECT_EQ(sample(6614), 0);
  EXPECT_EQ(sample(6615), 0) << "the second opening's start";
  EXPECT_EQ(sample(8819), 2204);
  // Another file name starts a capture of its own.
  std::string other = dir + "/other.wav";
  setenv("VELMOR_AUDIO_CAPTURE", other.c_str(), 1);
  ASSERT_TRUE(host.OpenAudio(want, &got, RampCallback, &first));
  host.CloseAudio();
  EXPECT_EQ(fixtures::ReadRawFile(other).size(), 44u);
  unsetenv("VELMOR_AUDIO_CAPTURE");
  vhost::ClockSetStep(0, 0);
}

// On a build with AddressSanitizer, VELMOR_HEAP holds the allocator's live bytes from the
// presented frames: a block held shows in it, and leaves it once freed, though the sanitizer
// keeps freed blocks in its quarantine. Other builds write no such file.
TEST(HeadlessHost, HeapFileHoldsTheLiveBytesOfASanitizedBuild) {
  const std::string path = fixtures::MakeTempDir("heap") + "/heap";
  setenv("VELMOR_HEAP", path.c_str(), 1);
  vhost::HeadlessHost host;
  unsetenv("VELMOR_HEAP");
  vhost::WindowDesc desc = {"heap", 1, 1, true};
  int window = host.CreateWindow(desc);
  const vhost::Frame frame = OnePixelFrame();
  // The figure after a frame presented once the file may be written again; -1 without a file.
  auto figure = [&]() {
    std::this_thread::sleep_for(vhost::kLiveHeapEvery);
    host.Present(window, frame);
    std::string text = fixtures::ReadRawFile(path);
    return text.empty() ? -1LL : strtoll(text.c_str(), nullptr, 10);
  };
  const long long before = figure();
  if (!vhost::LiveHeapKnown()) {
    EXPECT_EQ(before, -1) << "a build without the sanitizer writes nothing";
    return;
  }
  ASSERT_GT(before, 0);
  const long long block = 16LL << 20, slack = 1LL << 20;
  std::vector<char> held((size_t)block, 1);
  const long long holding = figure();
  EXPECT_EQ(held.back(), 1);
  EXPECT_GE(holding - before, block);
  EXPECT_LT(holding - before, block + slack);
  std::vector<char>().swap(held);
  EXPECT_LT(figure(), before + slack) << "a freed block no longer counts";
}

}  // namespace
