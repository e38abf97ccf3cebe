// DirectSound of the layer on the headless host, with the stepped clock: buffer creation and
// formats, positions that advance with the clock, play-through to position 0, looping,
// resampling, the setters' ranges, lost buffers, and captured mixes at known volume and pan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dsound.h"
#include "host/clock.h"
#include "windows.h"

namespace {

const DWORD kOutputRate = 44100;  // what the layer asks of the host

// The stepped clock moves `ms` milliseconds at once.
void AdvanceClock(uint32_t ms) {
  // Keeps the present time as the start and makes the step the whole span, so that one presented
  // frame covers it. The step stays at `ms` afterwards.
  vhost::ClockSetStep(ms, vhost::ClockNow());
  vhost::ClockFramePresented();
}

// No window is behind this handle; it only has to be non-null, as SetCooperativeLevel refuses
// null.
HWND FakeWindow() { return reinterpret_cast<HWND>(uintptr_t(0x1234)); }

// A consistent PCM format; tests that need a bad one alter a field afterwards. For two channels of
// 16 bits the block alignment is 4, and the byte rate is worked out from it, so the order of the
// two lines matters.
WAVEFORMATEX Format(WORD channels, WORD bits, DWORD rate) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.wBitsPerSample = bits;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

const DWORD kAllControls =
    DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;

// A secondary buffer of `ds` with `flags`, filled with `bytes`.
IDirectSoundBuffer *Filled(IDirectSound *ds, const WAVEFORMATEX &format,
                           const std::vector<uint8_t> &bytes, DWORD flags = kAllControls) {
  // The description takes a pointer to a format that is not const, hence the copy.
  WAVEFORMATEX f = format;
  DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), flags, DWORD(bytes.size()), 0, &f};
  IDirectSoundBuffer *buffer = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  // The EXPECT above has already reported the failure; callers get null and must check for it.
  // Otherwise they own the buffer and release it.
  if (!buffer) return nullptr;
  LPVOID p1, p2;
  DWORD n1, n2;
  // With DSBLOCK_ENTIREBUFFER the size argument of 0 does not count, and from offset 0 the whole
  // buffer comes back as the first part. The copy below relies on that and writes through p1
  // alone.
  EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, bytes.size());
  std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t *>(p1));
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  return buffer;
}

// Gives each test a DirectSound object on a clock that starts at 1000 and moves only when told to,
// and releases the buffers obtained from Make.
class DirectSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vhost::ClockSetStep(1, 1000);
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_DS, nullptr), DS_OK);
    ASSERT_EQ(m_DS->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // Buffers go before the object that made them. gtest calls TearDown even when SetUp failed, so
    // m_DS may be null here.
    for (IDirectSoundBuffer *b : m_Buffers) b->Release();
    if (m_DS) m_DS->Release();
  }

  // A secondary buffer filled with `samples` (16-bit) or bytes (8-bit).
  IDirectSoundBuffer *Make(const WAVEFORMATEX &format, const std::vector<uint8_t> &bytes,
                           DWORD flags = kAllControls) {
    IDirectSoundBuffer *buffer = Filled(m_DS, format, bytes, flags);
    // From here the fixture owns the buffer; a test that released it as well would release it
    // twice.
    if (buffer) m_Buffers.push_back(buffer);
    return buffer;
  }

  static DWORD Position(IDirectSoundBuffer *b) {
    // A value that no test expects, so a call that leaves the position unwritten is noticed.
    DWORD play = 12345;
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
  }
  static bool Playing(IDirectSoundBuffer *b) {
    DWORD status = 0;
    b->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
  }

  IDirectSound *m_DS = nullptr;
  std::vector<IDirectSoundBuffer *> m_Buffers;
};

// Little-endian 16-bit samples, all alike: 1000 is 0x03E8 and becomes E8 03. The cast to unsigned
// comes before the shift so that negative values split into their two bytes as well.
std::vector<uint8_t> Constant16(size_t frames, int channels, int16_t value) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames * size_t(channels); ++i) {
    out.push_back(uint8_t(uint16_t(value)));
    out.push_back(uint8_t(uint16_t(value) >> 8));
  }
  return out;
}

TEST(DirectSoundCreateTest, DefaultDeviceOnlyAndTheFailureSeam) {
  IDirectSound *ds = nullptr;
  GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  // Makes just the next creation fail; the one after it succeeds.
  VelmorDirectSoundFailCreate(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  DSCAPS caps = {};
  caps.dwSize = sizeof caps - 1;
  EXPECT_EQ(ds->GetCaps(&caps), DSERR_INVALIDPARAM) << "a wrong structure size is refused";
  caps.dwSize = sizeof caps;
  EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
  EXPECT_TRUE(caps.dwFlags & DSCAPS_PRIMARY16BIT);
  EXPECT_TRUE(caps.dwFlags & DSCAPS_PRIMARYSTEREO);
  EXPECT_TRUE(caps.dwFlags & DSCAPS_CERTIFIED);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
  // 5 lies past the four cooperative levels, which run from 1 to 4.
  EXPECT_EQ(ds->SetCooperativeLevel(FakeWindow(), 5), DSERR_INVALIDPARAM);
  // Nothing else holds a reference, so the count reaches 0.
  EXPECT_EQ(ds->Release(), 0u);

  int devices = 0;
  // Captures nothing, so it converts to the plain callback the call takes; the counter travels
  // through the context pointer instead. The one device reported is the default, which has a null
  // GUID. Returning TRUE asks for further devices.
  auto count = [](LPGUID guid, LPCSTR description, LPCSTR, LPVOID context) -> BOOL {
    EXPECT_EQ(guid, nullptr);
    EXPECT_NE(description, nullptr);
    ++*static_cast<int *>(context);
    return TRUE;
  };
  EXPECT_EQ(DirectSoundEnumerateA(count, &devices), DS_OK);
  EXPECT_EQ(devices, 1);
}

TEST_F(DirectSoundTest, BufferDescriptionsAndFormatsThatAreRefused) {
  struct Case {
    const char *what;
    WAVEFORMATEX format;
    DWORD bytes;
    HRESULT expected;
  };
  WAVEFORMATEX badTag = Format(1, 16, 22050);
  badTag.wFormatTag = 2;
  WAVEFORMATEX badAlign = Format(2, 16, 22050);
  // Two channels of 16 bits make frames of 4 bytes, so 2 contradicts the other fields.
  badAlign.nBlockAlign = 2;
  const Case cases[] = {
      {"16-bit stereo", Format(2, 16, 22050), 4000, DS_OK},
      {"8-bit mono at the lowest rate", Format(1, 8, 100), 4, DS_OK},
      {"compressed format tag", badTag, 4000, DSERR_BADFORMAT},
      {"three channels", Format(3, 16, 22050), 6000, DSERR_BADFORMAT},
      {"24-bit samples", Format(1, 24, 22050), 3000, DSERR_BADFORMAT},
      {"block alignment not the frame size", badAlign, 4000, DSERR_BADFORMAT},
      {"rate above 100000 Hz", Format(1, 16, 100001), 4000, DSERR_BADFORMAT},
      {"empty buffer", Format(1, 16, 22050), 0, DSERR_INVALIDPARAM},
      {"smaller than one frame", Format(2, 16, 22050), 2, DSERR_INVALIDPARAM},
  };
  for (const Case &c : cases) {
    // Each case changes one thing in a description that would otherwise be accepted, so the result
    // points at that thing.
    WAVEFORMATEX f = c.format;
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), kAllControls, c.bytes, 0, &f};
    IDirectSoundBuffer *b = nullptr;
    EXPECT_EQ(m_DS->CreateSoundBuffer(&desc, &b, nullptr), c.expected) << c.what;
    // The pointer is set exactly when the call succeeds.
    EXPECT_EQ(b != nullptr, c.expected == DS_OK) << c.what;
    if (b) b->Release();
  }
  DSBUFFERDESC wrongSize = {sizeof(DSBUFFERDESC) + 1, 0, 0, 0, nullptr};
  IDirectSoundBuffer *b = nullptr;
  EXPECT_EQ(m_DS->CreateSoundBuffer(&wrongSize, &b, nullptr), DSERR_INVALIDPARAM);

  // The one primary buffer: asked twice, the same object.
  DSBUFFERDESC primary = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  IDirectSoundBuffer *p1 = nullptr, *p2 = nullptr;
  ASSERT_EQ(m_DS->CreateSoundBuffer(&primary, &p1, nullptr), DS_OK);
  ASSERT_EQ(m_DS->CreateSoundBuffer(&primary, &p2, nullptr), DS_OK);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p1->Play(0, 0, 0), DSERR_INVALIDPARAM) << "a primary buffer plays only looping";
  EXPECT_EQ(p1->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The primary buffer was asked for without DSBCAPS_CTRLVOLUME, so the volume cannot be set
  // although -100 is in range.
  EXPECT_EQ(p1->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  // Both requests gave the same object, but each took a reference, so it is released twice.
  p2->Release();
  p1->Release();
}

TEST_F(DirectSoundTest, PositionsFollowTheClockAndAPlayedThroughBufferReportsZero) {
  // 100 ms of 16-bit mono at the output rate: 4410 frames, 8820 bytes.
  IDirectSoundBuffer *b = Make(Format(1, 16, kOutputRate), Constant16(4410, 1, 1000));
  EXPECT_EQ(Position(b), 0u);
  AdvanceClock(50);
  EXPECT_EQ(Position(b), 0u) << "a buffer that is not playing stays where it is";
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Position(b), 2u) << "just started: one frame fetched, so it is not taken for done";
  AdvanceClock(40);
  // 40 ms at 44100 Hz are 40 * 441 / 10 = 1764 frames of 2 bytes, so 3528. Multiplying before
  // dividing keeps the integer arithmetic exact.
  EXPECT_EQ(Position(b), 40u * 441 / 10 * 2);
  EXPECT_TRUE(Playing(b));
  ASSERT_EQ(b->Stop(), DS_OK);
  AdvanceClock(40);
  EXPECT_EQ(Position(b), 3528u) << "Stop keeps the position";
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // Play resumes from the 40 ms already played. 60 ms are left, so 70 run past the end and the
  // buffer stops by itself.
  AdvanceClock(70);
  EXPECT_EQ(Position(b), 0u) << "played to its end";
  EXPECT_FALSE(Playing(b));

  // 8818 is where the last frame begins; 8820 is the size and already outside. An offset inside a
  // frame is rounded down, 3 to 2.
  ASSERT_EQ(b->SetCurrentPosition(8818), DS_OK);
  EXPECT_EQ(Position(b), 8818u);
  EXPECT_EQ(b->SetCurrentPosition(8820), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->SetCurrentPosition(3), DS_OK);
  EXPECT_EQ(Position(b), 2u) << "positions are whole frames";

  // Looping: it wraps and keeps playing.
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  AdvanceClock(130);
  EXPECT_TRUE(Playing(b));
  // The buffer lasts 100 ms, so after 130 the position is 30 ms into the second round: 1323
  // frames, 2646 bytes.
  EXPECT_EQ(Position(b), (130u - 100u) * 441 / 10 * 2);
}

TEST_F(DirectSoundTest, FrequencyScalesHowFastThePositionMoves) {
  // One second of 8-bit stereo. Samples of 8 bits are unsigned, so silence is 0x80, and a frame is
  // 2 bytes.
  IDirectSoundBuffer *b = Make(Format(2, 8, 22050), std::vector<uint8_t>(22050 * 2, 0x80));
  DWORD frequency = 0;
  ASSERT_EQ(b->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u) << "a new buffer plays at its format's rate";
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  AdvanceClock(100);
  EXPECT_EQ(Position(b), 2205u * 2);
  ASSERT_EQ(b->SetFrequency(44100), DS_OK);
  AdvanceClock(100);
  // The new rate counts from its call and leaves the position as it was: 2205 frames from the
  // first 100 ms plus 4410 from the second, 13230 bytes in all.
  EXPECT_EQ(Position(b), (2205u + 4410u) * 2);
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  ASSERT_EQ(b->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u);
}

TEST_F(DirectSoundTest, SettersKeepTheirRangesAndNeedTheirControls) {
  IDirectSoundBuffer *b = Make(Format(1, 16, 22050), Constant16(100, 1, 0));
  struct Case {
    const char *what;
    HRESULT got, expected;
  };
  // The setters run while the array is being filled, in the order written. The last accepted
  // volume is therefore the minimum and the last accepted pan full right, which the getters
  // confirm below.
  const Case cases[] = {
      {"volume 0", b->SetVolume(0), DS_OK},
      {"volume at the minimum", b->SetVolume(DSBVOLUME_MIN), DS_OK},
      {"volume above 0", b->SetVolume(1), DSERR_INVALIDPARAM},
      {"volume below the minimum", b->SetVolume(-10001), DSERR_INVALIDPARAM},
      {"pan full right", b->SetPan(DSBPAN_RIGHT), DS_OK},
      {"pan beyond the left", b->SetPan(-10001), DSERR_INVALIDPARAM},
      {"frequency 100", b->SetFrequency(100), DS_OK},
      {"frequency 99", b->SetFrequency(99), DSERR_INVALIDPARAM},
      {"frequency 100001", b->SetFrequency(100001), DSERR_INVALIDPARAM},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  LONG volume = 1, pan = 0;
  EXPECT_EQ(b->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, DSBVOLUME_MIN) << "refused values change nothing";
  EXPECT_EQ(b->GetPan(&pan), DS_OK);
  EXPECT_EQ(pan, DSBPAN_RIGHT);

  // Made with no control flags. The values below are all in range, so the refusals come from the
  // missing controls.
  IDirectSoundBuffer *plain = Make(Format(1, 16, 22050), Constant16(100, 1, 0), 0);
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
}

TEST_F(DirectSoundTest, ALostBufferRefusesUntilRestoredAndComesBackSilent) {
  IDirectSoundBuffer *b = Make(Format(1, 16, 22050), Constant16(100, 1, 5000));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Acts on the buffers as a whole, not on one given buffer; b is playing at this moment.
  VelmorDirectSoundLoseBuffers();
  EXPECT_FALSE(Playing(b)) << "a lost buffer stops";
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_TRUE(status & DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  LPVOID p1, p2;
  DWORD n1, n2;
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DSERR_BUFFERLOST);
  // Restoring brings back the memory but not the samples, so whoever restores a buffer has to fill
  // it again.
  ASSERT_EQ(b->Restore(), DS_OK);
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  const uint8_t *bytes = static_cast<const uint8_t *>(p1);
  EXPECT_EQ(std::count(bytes, bytes + n1, 0), long(n1)) << "restored memory is silent";
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
}

TEST_F(DirectSoundTest, LockWrapsPastTheEndAndUnlockChecksWhatItGets) {
  IDirectSoundBuffer *b = Make(Format(1, 16, 22050), Constant16(100, 1, 0));
  LPVOID p1, p2;
  DWORD n1, n2;
  // The buffer has 200 bytes. 100 bytes from offset 150 give 50 up to the end and 50 more from the
  // start, the second part at p2.
  ASSERT_EQ(b->Lock(150, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 50u);
  EXPECT_EQ(n2, 50u);
  EXPECT_NE(p2, nullptr);
  // Separate variables, so that the refused Lock cannot overwrite the pointers the Unlock below
  // needs.
  LPVOID q1, q2;
  DWORD m1, m2;
  EXPECT_EQ(b->Lock(0, 10, &q1, &m1, &q2, &m2, 0), DSERR_INVALIDCALL) << "locked twice";
  int outside = 0;
  // A refused Unlock leaves the lock in place: the correct one that follows still succeeds.
  EXPECT_EQ(b->Unlock(&outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(b->Lock(200, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM) << "offset at the end";
}

// The captured output of the headless host, as 16-bit frames (left, right).
std::vector<int16_t> ReadCapture(const std::string &path, int *channels) {
  std::vector<int16_t> samples;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return samples;
  uint8_t header[44];
  // The samples follow a 44-byte WAV header, whose byte 22 is the low byte of the channel count.
  // If the file is missing or shorter than that, `channels` keeps the caller's value and the
  // result is empty.
  if (std::fread(header, 1, 44, f) == 44) {
    *channels = header[22];
    uint8_t b[2];
    while (std::fread(b, 1, 2, f) == 2) samples.push_back(int16_t(b[0] | b[1] << 8));
  }
  std::fclose(f);
  return samples;
}

// A DirectSound object whose output the headless host captures into `path`, on the stepped
// clock from `start`; the output opens with it.
IDirectSound *CapturedDirectSound(const std::string &path, uint32_t start) {
  // A capture left by an earlier run must not be read as this one's.
  std::remove(path.c_str());
  // Has to be set before DirectSoundCreate, since the output opens there. Callers unset it when
  // they are done, so that later tests do not capture.
  setenv("VELMOR_AUDIO_CAPTURE", path.c_str(), 1);
  vhost::ClockSetStep(1, start);
  IDirectSound *ds = nullptr;
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  return ds;
}

TEST(DirectSoundCaptureTest, TwoBuffersAtKnownVolumeAndPanMixToTheExpectedLevels) {
  std::string path = ::testing::TempDir() + "dsound_capture.wav";
  IDirectSound *ds = CapturedDirectSound(path, 5000);
  ASSERT_NE(ds, nullptr);
  auto make = [&](const WAVEFORMATEX &format, const std::vector<uint8_t> &bytes) {
    return Filled(ds, format, bytes);
  };
  // A: mono 8000 at full volume panned full left. B: mono 4000 at -6 dB in the centre,
  // at half the output rate (resampled). The linear balance keeps the near side whole.
  IDirectSoundBuffer *a = make(Format(1, 16, 44100), Constant16(44100, 1, 8000));
  IDirectSoundBuffer *b = make(Format(1, 16, 22050), Constant16(22050, 1, 4000));
  ASSERT_EQ(a->SetPan(DSBPAN_LEFT), DS_OK);
  ASSERT_EQ(b->SetVolume(-600), DS_OK);
  // C: stereo 8-bit panned half right: left at half, right whole.
  std::vector<uint8_t> c8;
  for (int i = 0; i < 22050; ++i) {
    // An 8-bit sample counts from 0x80 and is scaled by 256: 16 above gives 4096, 16 below gives
    // -4096.
    c8.push_back(0x80 + 16);  // left 4096
    c8.push_back(0x80 - 16);  // right -4096
  }
  IDirectSoundBuffer *c = make(Format(2, 8, 22050), c8);
  // Half of the full pan of 10000 halves the far side: the left falls from 4096 to 2048 and the
  // right stays at -4096.
  ASSERT_EQ(c->SetPan(5000), DS_OK);
  ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(c->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  AdvanceClock(100);
  DWORD play;
  a->GetCurrentPosition(&play, nullptr);  // lets the host pull the 100 ms that are due
  a->Release();
  b->Release();
  c->Release();
  ds->Release();  // the last user: the output closes and the capture is complete
  unsetenv("VELMOR_AUDIO_CAPTURE");

  int channels = 0;
  std::vector<int16_t> samples = ReadCapture(path, &channels);
  ASSERT_EQ(channels, 2);
  // 100 ms at 44100 Hz are 4410 frames of two samples, so nothing was written before the first
  // read or after the last.
  ASSERT_EQ(samples.size(), 4410u * 2);
  // Volumes are in hundredths of a decibel, and 20 dB are a factor of 10, hence the 2000. -600
  // gives about 0.501.
  double gain = std::pow(10.0, -600 / 2000.0);  // -6 dB
  // Left: 8000 from A, 2004 from B and 2048 from C, 12052. Right: nothing from A, 2004 from B and
  // -4096 from C, -2092. The tolerance of 3 below leaves room for rounding in gain and resampling.
  int expectLeft = 8000 + int(4000 * gain) + 4096 / 2;
  int expectRight = int(4000 * gain) - 4096;
  for (size_t i = 0; i < samples.size(); i += 2) {
    ASSERT_NEAR(samples[i], expectLeft, 3) << "left at frame " << i / 2;
    ASSERT_NEAR(samples[i + 1], expectRight, 3) << "right at frame " << i / 2;
  }
}

// The stereo capture of a centred mono sound at 6000 (44100 Hz, looping when played) driven by
// `script` from the moment the output opens; the output is read once, at the end. Empty when
// something failed.
std::vector<int16_t> CaptureOf(const std::function<void(IDirectSoundBuffer *)> &script) {
  std::string path = ::testing::TempDir() + "dsound_script.wav";
  IDirectSound *ds = CapturedDirectSound(path, 7000);
  if (!ds) return {};
  // 441 frames are 10 ms, so the sound wraps many times in each capture and a fault at the seam
  // would show as a wrong sample.
  IDirectSoundBuffer *b = Filled(ds, Format(1, 16, 44100), Constant16(441, 1, 6000));
  const bool made = b != nullptr;
  if (made) {
    // A failed ASSERT in the script returns only from the script, so the buffer and the output are
    // still released below.
    script(b);
    DWORD play;
    b->GetCurrentPosition(&play, nullptr);  // the host pulls up to now
    b->Release();
  }
  // The output closes with the last user, and only then is the file complete enough to read.
  ds->Release();
  unsetenv("VELMOR_AUDIO_CAPTURE");
  int channels = 0;
  std::vector<int16_t> samples = ReadCapture(path, &channels);
  EXPECT_EQ(channels, 2);
  // An empty result fails the size check that each caller makes first, so no caller indexes into
  // missing samples.
  return made && channels == 2 ? samples : std::vector<int16_t>();
}

TEST(DirectSoundCaptureTest, ASoundStartsAndStopsAtTheClockTimeOfItsCallsAfterAQuietSpell) {
  // Nothing reads the output between the calls: the first read after a quiet spell must not
  // put the start, nor the end, of a sound at the time of the read before.
  std::vector<int16_t> samples = CaptureOf([](IDirectSoundBuffer *b) {
    AdvanceClock(100);                                 // quiet
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);  // at 100 ms
    AdvanceClock(100);
    ASSERT_EQ(b->Stop(), DS_OK);  // at 200 ms
    AdvanceClock(100);
  });
  ASSERT_EQ(samples.size(), 13230u * 2) << "300 ms at 44100 Hz";
  for (size_t frame = 0; frame < 13230; ++frame) {
    // 100 ms is frame 4410 and 200 ms frame 8820. The sound fills the frames from the first up to
    // but not including the second, exact to the frame and with no fade.
    int16_t expect = frame >= 4410 && frame < 8820 ? 6000 : 0;
    ASSERT_EQ(samples[2 * frame], expect) << "left at frame " << frame;
    ASSERT_EQ(samples[2 * frame + 1], expect) << "right at frame " << frame;
  }
}

TEST(DirectSoundCaptureTest, AChangeToAPlayingSoundIsHeardFromTheTimeOfItsCall) {
  // The sound plays from the start; after 100 ms with nothing reading the output, one change;
  // 100 ms later the output is read. The first 100 ms keep the level from before.
  struct Case {
    const char *what;
    // A plain function pointer; the lambdas in the table capture nothing and so convert to it.
    HRESULT (*change)(IDirectSoundBuffer *);
    int16_t left, right;
  };
  // The levels after the change come from 6000: the minimum volume gives exact silence, -2000 is
  // -20 dB or a tenth, 600, and full right empties the left side and leaves the right whole.
  const Case cases[] = {
      {"silenced", [](IDirectSoundBuffer *b) { return b->SetVolume(DSBVOLUME_MIN); }, 0, 0},
      {"at -20 dB", [](IDirectSoundBuffer *b) { return b->SetVolume(-2000); }, 600, 600},
      {"panned right", [](IDirectSoundBuffer *b) { return b->SetPan(DSBPAN_RIGHT); }, 0, 6000},
  };
  for (const Case &c : cases) {
    std::vector<int16_t> samples = CaptureOf([&](IDirectSoundBuffer *b) {
      ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
      AdvanceClock(100);
      ASSERT_EQ(c.change(b), DS_OK) << c.what;
      AdvanceClock(100);
    });
    ASSERT_EQ(samples.size(), 8820u * 2) << c.what;
    for (size_t frame = 0; frame < 8820; ++frame) {
      // The change is due at 100 ms, frame 4410. A layer that applied it from the last read of the
      // output would already fail at frame 0, since nothing read the output before the call.
      const bool after = frame >= 4410;
      ASSERT_EQ(samples[2 * frame], after ? c.left : 6000) << c.what << ", left at " << frame;
      ASSERT_EQ(samples[2 * frame + 1], after ? c.right : 6000) << c.what << ", right at " << frame;
    }
  }
}

}  // namespace
