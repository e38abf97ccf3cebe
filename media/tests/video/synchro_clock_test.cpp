// Lip-sync against a real voice in the DirectSound mixer, on the stepped clock
// (VELMOR_CLOCK=step:100): every frame presented on a DirectDraw primary surface moves the
// voice on by 100 ms, and the mouth follows the TAC table until the voice ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ddraw.h"
#include "rkBitmap.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "s8b_writer.h"
#include "tac_writer.h"
#include "vmd_test_util.h"
#include "windows.h"

namespace {

// The stepped clock, also when the test runner does not pass VELMOR_CLOCK on; set before the
// layer first reads its clock.
const bool kSteppedClock = setenv("VELMOR_CLOCK", "step:100", 0) == 0;

// A window with a primary surface; each Present shows one frame and moves the clock.
class Screen {
 public:
  Screen() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VelmorSynchroClock";
    RegisterClassA(&wc);
    m_Window = CreateWindowExA(0, "VelmorSynchroClock", "synchro", 0, 0, 0, 64, 48, nullptr,
                               nullptr, nullptr, nullptr);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (m_Window && DirectDrawCreate(nullptr, &m_DirectDraw, nullptr) == DD_OK &&
        m_DirectDraw->SetCooperativeLevel(m_Window, DDSCL_NORMAL) == DD_OK)
      m_DirectDraw->CreateSurface(&desc, &m_Primary, nullptr);
  }
  ~Screen() {
    if (m_Primary) m_Primary->Release();
    if (m_DirectDraw) m_DirectDraw->Release();
    if (m_Window) DestroyWindow(m_Window);
  }
  bool Ready() const { return m_Primary != nullptr; }
  HWND Window() const { return m_Window; }
  void Present() {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    m_Primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  }

 private:
  HWND m_Window = nullptr;
  IDirectDraw *m_DirectDraw = nullptr;
  IDirectDrawSurface *m_Primary = nullptr;
};

TEST(SynchroClock, MouthFollowsTheVoiceUntilItEnds) {
  ASSERT_TRUE(kSteppedClock);
  Screen screen;
  ASSERT_TRUE(screen.Ready());
  // One second of 16-bit mono voice at 22050 Hz: 44100 bytes; ten TAC entries of 100 ms.
  S8BDesc voice;
  voice.frequency = 22050;
  std::vector<int16_t> samples(22050);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 97) % 8000 - 4000);
  voice.data = S8BSamples16(samples);
  const std::string s8b = TestFolder() + "voice.s8b";
  ASSERT_TRUE(S8BWriteFile(s8b, voice));
  const std::vector<uint16_t> entries = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
  WriteBytes("voice.tac", TacWrite(entries));

  rkSoundMixerDirectX *mixer =
      new rkSoundMixerDirectX("LeMixerDirectX", screen.Window(), -1, 1, nullptr, 0, 1, 0);
  rkBitmap16 *target = new rkBitmap16(32, 32);
  ++mixer->m_RefCount;
  ++target->m_RefCount;
  {
    rkSynchroManager manager("Synchro Ordi", target, mixer);
    for (uint32_t k = 0; k < 6; ++k)
      manager.m_Images.Add(new rkBitmap16(2, 2, 0, nullptr, 0x0841 * (k + 1)));
    auto shown = [target]() -> int {
      const uint32_t c = target->GetPixel16(4, 6);
      return c % 0x0841 == 0 && c != 0 ? int(c / 0x0841) - 1 : -1;
    };
    manager.InitSynchro(s8b.c_str(), 4, 6, nullptr);  // reads voice.TAC beside it
    ASSERT_NE(manager.m_SoundID, 0u);
    ASSERT_EQ(manager.m_EntryCount, 10u);
    ASSERT_EQ(mixer->GetLengthOfSound(manager.m_SoundID), 44100);
    manager.StartSynchro();
    EXPECT_EQ(shown(), 1);
    for (uint32_t frame = 1; frame < 10; ++frame) {
      SCOPED_TRACE(frame);
      screen.Present();
      manager.UpdateSynchro();
      EXPECT_EQ(manager.m_Playing, 1);
      EXPECT_EQ(manager.m_Step, frame);
      EXPECT_EQ(shown(), int(entries[frame]));
    }
    // The voice plays out: the mouth closes and the manager stops.
    for (int frame = 0; frame < 3 && manager.m_Playing; ++frame) {
      screen.Present();
      manager.UpdateSynchro();
    }
    EXPECT_EQ(manager.m_Playing, 0);
    EXPECT_EQ(shown(), 0);
    // Started again, the voice plays from its start.
    manager.StartSynchro();
    screen.Present();
    screen.Present();
    manager.UpdateSynchro();
    EXPECT_EQ(manager.m_Step, 2u);
    manager.StopSynchro();
    EXPECT_EQ(shown(), 0);
  }
  EXPECT_EQ(mixer->AvailableSoundsList->m_Count, 0u);
  target->Release();
  mixer->Release();
}

}  // namespace
