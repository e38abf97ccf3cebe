// rkSoundDirectX over the layer's DirectSound with the stepped clock: the exact DirectSound
// values of volume, panning and pitch, play, pause and stop, play-through, reloads, lost
// buffers, and sounds without a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsound.h"
#include "rkSound.h"
#include "sound_support.h"

namespace {

HWND FakeWindow() { return reinterpret_cast<HWND>(uintptr_t(0x5678)); }

// Runs the sounds on a DirectSound of their own, without a mixer. The cooperative level is set
// right after creation because DirectSound wants it before buffers are played. TearDown releases
// the object last, so a test has to destroy its sounds before it ends.
class SoundDirectXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSteppedClock();
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_DS, nullptr), DS_OK);
    m_DS->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL);
  }
  void TearDown() override { m_DS->Release(); }

  // A secondary sound loaded from a raw S8B file of `frames` frames at 22050 Hz.
  rkSoundDirectX *Loaded(int frames, int channels = 1) {
    // The caller owns the sound and deletes it. A mono file has 2 bytes per frame, a stereo one 4.
    rkSoundDirectX *sound = new rkSoundDirectX(m_DS, "sound", 1, -1);
    std::string path = WriteS8B("dx.s8b", RawS8B(frames, channels));
    EXPECT_EQ(sound->LoadS8B(path.c_str()), 0);
    return sound;
  }
  static LONG Volume(rkSoundDirectX *s) {
    // DirectSound volumes run from -10000 to 0, so a GetVolume that fails leaves a 1 that no case
    // can mistake for a result.
    LONG v = 1;
    s->m_Buffer->GetVolume(&v);
    return v;
  }
  static LONG Pan(rkSoundDirectX *s) {
    LONG p = 1;
    s->m_Buffer->GetPan(&p);
    return p;
  }
  static DWORD Frequency(rkSoundDirectX *s) {
    DWORD f = 0;
    s->m_Buffer->GetFrequency(&f);
    return f;
  }

  IDirectSound *m_DS = nullptr;
};

TEST_F(SoundDirectXTest, VolumeIsLinearInDecibelsAndCannotAmplify) {
  rkSoundDirectX *sound = Loaded(100);
  Reports reports;
  struct Case {
    float volume;
    LONG buffer;
    float stored;
  };
  // The buffer value, in hundredths of a decibel, is the volume times 10000, cut to a whole
  // number, minus 10000. 0.5 gives 5000 - 10000 = -5000. 0.7f lies just below 0.7, so its product
  // is cut to 6999 and the result is -3001. Volumes outside 0 to 1 are stored as the nearest limit
  // and still answer 0; going above 1 is reported as well.
  const Case cases[] = {{1.0f, 0, 1.0f},     {0.5f, -5000, 0.5f},      {0.0f, -10000, 0.0f},
                        {-0.2f, -10000, 0.0f}, {0.7f, -3001, 0.7f}, {1.5f, 0, 1.0f}};
  for (const Case &c : cases) {
    EXPECT_EQ(sound->SetVolume(c.volume), 0) << c.volume;
    EXPECT_EQ(Volume(sound), c.buffer) << c.volume;
    EXPECT_EQ(sound->m_Volume, c.stored) << c.volume;
  }
  EXPECT_TRUE(
      reports.Has("rkSoundDirectX::SetVolume -> DirectSound ne sait pas augmenter le volume sonore "
                  "d'un son !"));
  delete sound;
}

TEST_F(SoundDirectXTest, PanningOfStereoSoundsOnlyWithTruncatedProducts) {
  rkSoundDirectX *mono = Loaded(100);
  // Answers 0 although nothing is changed, so the stored panning and the buffer are what show that
  // a mono sound ignores it.
  EXPECT_EQ(mono->SetPanning(0.75f), 0);
  EXPECT_EQ(mono->m_Panning, 0.0f) << "mono sounds are never panned";
  EXPECT_EQ(Pan(mono), 0);
  delete mono;

  rkSoundDirectX *stereo = Loaded(100, 2);
  struct Case {
    float panning;
    LONG buffer;
  };
  // The panning times 10000, limited to -10000 on the left and 10000 on the right. 0.7f gives 6999
  // for the same reason as with the volume.
  const Case cases[] = {{0.75f, 7500}, {3.0f, 10000}, {-3.0f, -10000}, {0.7f, 6999}, {0.0f, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(stereo->SetPanning(c.panning), 0) << c.panning;
    EXPECT_EQ(Pan(stereo), c.buffer) << c.panning;
  }
  delete stereo;
}

TEST_F(SoundDirectXTest, PitchIsAFrequencyFactorWithinDirectSoundsRange) {
  rkSoundDirectX *sound = Loaded(100);
  struct Case {
    float pitch;
    DWORD frequency;
    float stored;
  };
  // The factor applies to the file's 22050 Hz, and the result is held between 100 and 100000 Hz. A
  // pitch of 10 asks for 220500, so the stored pitch becomes 100000 / 22050. As a float that is
  // slightly too small, and multiplying back gives 99999 after the cut. For 0.001 the float is
  // slightly too large, so 100 survives. The last row puts 22050 back for the checks below.
  const Case cases[] = {{2.0f, 44100, 2.0f},
                        {10.0f, 99999, float(100000.0 / 22050.0)},
                        {0.001f, 100, float(100.0 / 22050.0)},
                        {1.0f, 22050, 1.0f}};
  for (const Case &c : cases) {
    EXPECT_EQ(sound->SetPitch(c.pitch), 0) << c.pitch;
    EXPECT_EQ(Frequency(sound), c.frequency) << c.pitch;
    EXPECT_FLOAT_EQ(sound->m_Pitch, c.stored) << c.pitch;
  }
  Reports reports;
  EXPECT_EQ(sound->SetFrequence(22050), 0);
  EXPECT_EQ(sound->SetFrequence(11025), RKSOUND_ERR_FREQUENCY);
  EXPECT_TRUE(reports.Has("rkSoundDirectX::SetFrequence -> Frequence inconnu"));
  EXPECT_EQ(Frequency(sound), 22050u);

  // Before a load there is no file frequency to multiply, so the pitch is refused and stays 1.
  rkSoundDirectX empty(m_DS, "empty", 1, -1);
  EXPECT_EQ(empty.SetPitch(2.0f), RKSOUND_ERR_PITCH) << "no format: nothing to scale";
  EXPECT_EQ(empty.m_Pitch, 1.0f);
  delete sound;
}

TEST_F(SoundDirectXTest, PlayPauseStopAndPlayingThrough) {
  rkSoundDirectX *sound = Loaded(2205);  // 100 ms, 4410 bytes
  ASSERT_EQ(sound->Play(RKSOUND_PLAY_RESTART), 0);
  AdvanceClock(20);
  // 20 ms at 22050 Hz are 441 frames of 2 bytes.
  EXPECT_EQ(sound->GetPositionBytes(), 441 * 2);
  EXPECT_EQ(sound->Play(RKSOUND_PLAY_RESUME), 0);
  EXPECT_EQ(sound->GetPositionBytes(), 441 * 2) << "mode 2 leaves a playing sound alone";
  AdvanceClock(20);
  EXPECT_EQ(sound->Pause(), 0);
  EXPECT_EQ(sound->GetState(), RKSOUND_PAUSED);
  EXPECT_EQ(sound->Pause(), 0) << "a paused sound pauses again without harm";
  AdvanceClock(30);
  EXPECT_EQ(sound->GetPositionBytes(), 882 * 2) << "paused: the position is kept";
  EXPECT_EQ(sound->Play(RKSOUND_PLAY_RESUME), 0);
  AdvanceClock(10);
  // Paused at 40 ms, which is frame 882; 10 ms more add 220 whole frames. The 30 ms spent in pause
  // do not count.
  EXPECT_EQ(sound->GetPositionBytes(), (882 + 220) * 2) << "resumed where it paused";
  EXPECT_EQ(sound->Play(RKSOUND_PLAY_RESTART), 0);
  AdvanceClock(10);
  EXPECT_EQ(sound->GetPositionBytes(), 220 * 2) << "mode 1 restarts from the beginning";
  // A jump while playing moves the position and lets the voice run on: 440 + 2000 leaves 1970 of
  // the 4410 bytes, about 45 ms, so the 100 ms step below passes the end.
  EXPECT_EQ(sound->ForwardBytes(2000), 0);
  EXPECT_EQ(sound->GetState(), RKSOUND_PLAYING);
  EXPECT_EQ(sound->GetPositionBytes(), 440 + 2000);
  AdvanceClock(100);
  EXPECT_EQ(sound->GetState(), RKSOUND_STOPPED) << "played through";
  EXPECT_EQ(sound->Stop(), 0) << "a stopped sound stops again without harm";

  sound->SetLoop(-1);
  ASSERT_EQ(sound->Play(RKSOUND_PLAY_RESTART), 0);
  AdvanceClock(250);
  EXPECT_EQ(sound->GetState(), RKSOUND_PLAYING) << "a looping sound keeps playing";
  // 250 ms are 5512 whole frames; less two passes of 2205 that leaves frame 1102, byte 2204.
  EXPECT_EQ(sound->GetPositionBytes(), (5512 - 2 * 2205) * 2) << "wrapped twice";
  EXPECT_EQ(sound->Stop(), 0);
  EXPECT_EQ(sound->GetPositionBytes(), 0);
  // Stop has put the position at 0, and a jump back from there would land before the start, so it
  // is refused.
  EXPECT_EQ(sound->BackwardBytes(2), RKSOUND_ERR_JUMP);

  // Moved away from 1 so that the check after the reload proves a reset and not just an untouched
  // default.
  sound->SetVolume(0.5f);
  ASSERT_EQ(sound->LoadS8B(WriteS8B("reload.s8b", RawS8B(400)).c_str()), 0);
  EXPECT_EQ(sound->m_Loop, 0) << "a reload plays once again";
  EXPECT_EQ(sound->m_Volume, 1.0f);
  EXPECT_EQ(sound->m_Pitch, 1.0f);
  EXPECT_EQ(sound->m_Length, 800);
  delete sound;
}

TEST_F(SoundDirectXTest, TheBufferHoldsTheDecodedSoundAndALostBufferIsRefilledAndPlayed) {
  rkSoundDirectX *sound = Loaded(1000);
  S8BDesc desc = RawS8B(1000);
  LPVOID p1, p2;
  DWORD n1, n2;
  // With DSBLOCK_ENTIREBUFFER the offset and size of 0 are ignored and the whole buffer comes
  // back. Starting at offset 0 it does not wrap, so the first part holds all 1000 frames. Each
  // Lock needs its Unlock with the same pointers and sizes.
  ASSERT_EQ(sound->m_Buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 2000u);
  EXPECT_EQ(std::memcmp(p1, desc.data.data(), 2000), 0);
  sound->m_Buffer->Unlock(p1, n1, p2, n2);
  EXPECT_EQ(sound->m_PCM, nullptr) << "the PCM goes once it is in the buffer";
  EXPECT_NE(sound->m_MasterBuffer, nullptr) << "the file data stays for refills";

  // DirectSound does not keep the contents of a lost buffer. Play has to restore it, decode the
  // file data again, since the PCM is gone, and fill it before starting; without the refill the
  // second comparison would fail.
  VelmorDirectSoundLoseBuffers();
  ASSERT_EQ(sound->Play(RKSOUND_PLAY_RESTART), 0);
  AdvanceClock(10);
  EXPECT_EQ(sound->GetPositionBytes(), 220 * 2) << "the restored buffer plays at once";
  ASSERT_EQ(sound->m_Buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(std::memcmp(p1, desc.data.data(), 2000), 0) << "and holds the sound again";
  sound->m_Buffer->Unlock(p1, n1, p2, n2);
  delete sound;
}

TEST_F(SoundDirectXTest, SoundsWithoutBufferOrDirectSoundRefuseAndReport) {
  Reports reports;
  // The constructor cannot return a code, so it reports and leaves m_Ready at 0, which later calls
  // answer with -998.
  rkSoundDirectX orphan(nullptr, "orphan", 1, -1);
  EXPECT_TRUE(
      reports.Has("rkSoundDirectX::rkSoundDirectX -> Il me faut l'objet DirectSound parent"));
  EXPECT_EQ(orphan.m_Ready, 0);
  EXPECT_EQ(orphan.LoadS8B(WriteS8B("orphan.s8b", RawS8B(10)).c_str()), -998);
  EXPECT_TRUE(reports.Has(
      "rkSoundDirectX::LoadS8B -> le son DirectX n'est pas initialize comme il faut"));

  rkSoundDirectX unknown(m_DS, "unknown", 7, -1);
  EXPECT_TRUE(reports.Has("rkSoundDirectX::rkSoundDirectX -> Type de buffer DirectSound inconnu"));
  EXPECT_EQ(unknown.m_Ready, 0);

  // Ready but without a buffer, a separate state from the two above: Play, Stop and Pause answer
  // -998, while volume and position have error codes of their own.
  rkSoundDirectX fresh(m_DS, "fresh", 1, -1);
  ASSERT_EQ(fresh.m_Ready, 1);
  EXPECT_EQ(fresh.m_Buffer, nullptr) << "no buffer before the first load";
  EXPECT_EQ(fresh.m_BufferDesc->dwFlags, 0x000100E0u);
  EXPECT_EQ(fresh.Play(RKSOUND_PLAY_RESTART), -998);
  EXPECT_EQ(fresh.Stop(), -998);
  EXPECT_EQ(fresh.Pause(), -998);
  EXPECT_EQ(fresh.SetVolume(0.25f), RKSOUND_ERR_VOLUME);
  EXPECT_EQ(fresh.m_Volume, 0.25f) << "kept for the next Play";
  EXPECT_TRUE(reports.Has("rkSoundDirectX::SetVolume -> Buffer non initialise"));
  EXPECT_EQ(fresh.GetPositionBytes(), RKSOUND_ERR_GETPOSITION);
  EXPECT_EQ(fresh.SetPositionBytes(0), RKSOUND_ERR_SETPOSITION);

  // Empties the list so that the checks below match reports of these loads and not of the calls
  // before.
  reports.Clear();
  EXPECT_EQ(fresh.LoadS8B(TempPath("missing.s8b").c_str()), -997);
  EXPECT_TRUE(reports.Has("rkSoundDirectX::LoadS8B -> le fichier n'existe pas"));
  S8BDesc bad = RawS8B(10);
  bad.magic = "XYZ";
  EXPECT_EQ(fresh.LoadS8B(WriteS8B("bad.s8b", bad).c_str()), -996);
  EXPECT_TRUE(reports.Has("rkSoundDirectX::LoadS8B -> le fichier n'a pu etre reconnu"));
  S8BDesc nodata = RawS8B(10);
  // A sound of length 0 without data is recognised as an S8B file but leaves nothing to make a
  // buffer of.
  nodata.compression = RKSOUND_S8B_NODATA;
  nodata.length = 0;
  // By name, every failure of the load from the open file answers -996.
  EXPECT_EQ(fresh.LoadS8B(WriteS8B("empty.s8b", nodata).c_str()), -996);
  EXPECT_TRUE(reports.Has("rkSoundDirectX::LoadS8B -> Le SecondaryBuffer n'a pu etre initialise"));

  WavDesc wav;
  wav.channels = 2;
  wav.data.assign(4000, 0);
  // The failed loads above do not spoil the object: it takes a good file afterwards. 4 bytes per
  // stereo frame at 22050 Hz make 88200 bytes per second.
  EXPECT_EQ(fresh.LoadWAV(WriteWav("dx.wav", wav).c_str()), 0);
  EXPECT_EQ(fresh.m_WaveFormat->nChannels, 2);
  EXPECT_EQ(fresh.m_WaveFormat->nAvgBytesPerSec, 22050u * 4);
  EXPECT_EQ(fresh.m_BufferDesc->dwBufferBytes, 4000u);
}

TEST_F(SoundDirectXTest, TwoBlockSoundsPlayAsInterleavedStereo) {
  // 200 data bytes in two blocks of 100, one block per side; each byte decodes to one 16-bit
  // sample, which makes 100 frames of 4 bytes. The sound keeps the file's channel value 3, while
  // the wave format has to say 2, the real number of channels.
  S8BDesc d;
  d.compression = RKSOUND_S8B_MC;
  d.subType = 2;
  d.channels = 3;
  d.bytesPerSample = 4;
  d.length = 4 * 100;
  d.data.assign(200, 0x01);
  rkSoundDirectX sound(m_DS, "blocks", 1, -1);
  ASSERT_EQ(sound.LoadS8B(WriteS8B("blocks.s8b", d).c_str()), 0);
  EXPECT_EQ(sound.m_WaveFormat->nChannels, 2);
  EXPECT_EQ(sound.m_Channels, 3);
  ASSERT_EQ(sound.Play(RKSOUND_PLAY_RESTART), 0);
  AdvanceClock(1);
  EXPECT_GT(sound.GetPositionBytes(), 0);
}

TEST_F(SoundDirectXTest, ThePrimarySoundPlaysLoopingFromConstruction) {
  // Type 0 makes the primary buffer, which DirectSound plays in looping mode only; the loop value
  // -1 matches that. No file is loaded and no Play is called.
  rkSoundDirectX primary(m_DS, "DirectSound-PrimaryBuffer", 0, -1);
  ASSERT_EQ(primary.m_Ready, 1);
  EXPECT_EQ(primary.m_Secondary, 0);
  EXPECT_EQ(primary.m_Loop, -1);
  EXPECT_EQ(primary.GetState(), RKSOUND_PLAYING);
  DWORD status = 0;
  primary.m_Buffer->GetStatus(&status);
  EXPECT_TRUE(status & DSBSTATUS_LOOPING);
}

}  // namespace

namespace {

// Two sounds through the whole chain (S8B file, sound, DirectSound buffer, mixer, host
// capture): full volume panned full left, and -3 dB (volume 0.97) panned half right.
TEST(SoundCaptureTest, TwoSoundsAtKnownVolumeAndPanningReachTheOutputAtTheirLevels) {
  std::string capture = TempPath("sounds_capture.wav");
  // Clears a capture from an earlier run, so that the file read below can only come from this one.
  std::remove(capture.c_str());
  setenv("VELMOR_AUDIO_CAPTURE", capture.c_str(), 1);
  StartSteppedClock();
  IDirectSound *ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  // Half a second of one constant sample value in both channels. With a flat signal, every
  // captured frame must hold the same two levels, whatever frame the output starts on.
  auto constant = [](int16_t value) {
    S8BDesc d = RawS8B(22050, 2, 44100);
    d.data = S8BSamples16(std::vector<int16_t>(2 * 22050, value));
    return d;
  };
  rkSoundDirectX *a = new rkSoundDirectX(ds, "a", 1, -1);
  rkSoundDirectX *b = new rkSoundDirectX(ds, "b", 1, -1);
  ASSERT_EQ(a->LoadS8B(WriteS8B("a.s8b", constant(10000)).c_str()), 0);
  ASSERT_EQ(b->LoadS8B(WriteS8B("b.s8b", constant(8000)).c_str()), 0);
  a->SetLoop(-1);
  b->SetLoop(-1);
  a->SetPanning(-1.0f);
  // 0.97 gives 9700 - 10000 = -300 hundredths of a decibel, the -3 dB used in the expected gain.
  b->SetVolume(0.97f);
  b->SetPanning(0.5f);
  ASSERT_EQ(a->Play(RKSOUND_PLAY_RESTART), 0);
  ASSERT_EQ(b->Play(RKSOUND_PLAY_RESTART), 0);
  AdvanceClock(50);
  a->GetPositionBytes();  // the host pulls what is due
  // The sounds and DirectSound go before the file is opened, so that the capture is complete when
  // it is read. The variable is then unset to keep later tests from capturing.
  delete a;
  delete b;
  ds->Release();
  unsetenv("VELMOR_AUDIO_CAPTURE");

  FILE *f = std::fopen(capture.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  // A 44-byte header, then 50 ms at 44100 Hz, which are 2205 frames of 4 bytes.
  ASSERT_EQ(bytes.size(), 44u + 2205u * 4u) << "50 ms of 44100 Hz stereo";
  // 2000 is 20 times 100, for an amplitude ratio from hundredths of a decibel: 10^-0.15 is about
  // 0.708. Sound b alone reaches the right with 5663; on the left it is halved by its panning and
  // added to a's full 10000, making 12831.
  double gainB = std::pow(10.0, -300 / 2000.0);
  int left = 10000 + int(8000 * gainB * 0.5), right = int(8000 * gainB);
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) {
    // Samples are stored low byte first; the cast restores the sign. The margin of 3 absorbs the
    // rounding of the gains.
    ASSERT_NEAR(int16_t(bytes[i] | bytes[i + 1] << 8), left, 3) << "frame " << (i - 44) / 4;
    ASSERT_NEAR(int16_t(bytes[i + 2] | bytes[i + 3] << 8), right, 3) << "frame " << (i - 44) / 4;
  }
}

}  // namespace
