// The sound mixer over the layer's DirectSound with the stepped clock: registration, searches,
// play, stop, pause, reloads, the 100 ms poll, release and restore around sessions, and the
// construction failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dsound.h"
#include "rkFile.h"
#include "rkSoundMixer.h"
#include "sound_support.h"

namespace {

// A made-up handle: no window is created here. It has to be non-null, since the mixer's
// constructor reports a missing parent window and stays without DirectSound when it gets a null
// one.
HWND GameWindow() { return reinterpret_cast<HWND>(uintptr_t(0x9ABC)); }

// Gives each test a fresh mixer that owns its DirectSound, plus two mono 16-bit files at 22050 Hz
// whose lengths make positions easy to compute: 2205 frames are 4410 bytes, 22050 frames are 44100
// bytes. Time moves only through AdvanceClock, so a position read after a step is an exact number.
// If the DirectSound check in SetUp fails, gtest skips the test body but still runs TearDown.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSteppedClock();
    m_Mixer = new rkSoundMixerDirectX("LeMixerDirectX", GameWindow(), -1, 1, nullptr, 0, 1, 0);
    ASSERT_NE(m_Mixer->m_DirectSound, nullptr);
    m_Short = WriteS8B("short.s8b", RawS8B(2205));  // 100 ms
    m_Long = WriteS8B("long.s8b", RawS8B(22050));   // 1 s
  }
  void TearDown() override { m_Mixer->Release(); }

  // Registers a sound the way the game builds its channels; returns its identifier.
  uint32_t Channel(const char *name, const std::string &file) {
    // The sound is built on the mixer's own DirectSound and loaded before it is registered. The
    // checks are EXPECT because gtest's ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    rkSoundDirectX *sound = new rkSoundDirectX(m_Mixer->m_DirectSound, name, 1, -1);
    EXPECT_EQ(sound->LoadS8B(file.c_str()), 0);
    EXPECT_EQ(m_Mixer->AddSound(sound), 0);
    return sound->m_ID;
  }
  // FindSound leaves the list's m_Current on the match, and the object is read from there, so
  // nothing may search or walk the list between the two statements. The result is null for an
  // unregistered identifier; the tests dereference it directly because they have just registered
  // theirs.
  rkSound *Sound(uint32_t id) {
    if (m_Mixer->FindSound(m_Mixer->AvailableSoundsList, id) != RKMIXER_FOUND) return nullptr;
    return static_cast<rkSound *>(m_Mixer->AvailableSoundsList->m_Current->m_Object);
  }
  // Membership in MixedSoundsList, which is not the same as being audible: a paused sound stays in
  // the list, and one that has played to its end stays until a poll, a stop or a reload takes it
  // out.
  bool Started(uint32_t id) {
    return m_Mixer->FindSound(m_Mixer->MixedSoundsList, id) == RKMIXER_FOUND;
  }

  rkSoundMixerDirectX *m_Mixer = nullptr;
  std::string m_Short, m_Long;
};

TEST_F(MixerTest, TheGamesMixerIsWorkingAfterConstruction) {
  EXPECT_EQ(m_Mixer->m_DirectSoundReady, 1);
  ASSERT_NE(m_Mixer->m_OwnSound, nullptr);
  EXPECT_STREQ(m_Mixer->m_OwnSound->m_Name, "DirectSound-PrimaryBuffer");
  EXPECT_EQ(m_Mixer->m_OwnSound->m_Frequency, 22050);
  EXPECT_EQ(m_Mixer->m_OwnSound->m_Channels, 2);
  EXPECT_EQ(m_Mixer->m_OwnSound->m_BitsPerSample, 8);
  EXPECT_EQ(m_Mixer->m_OwnSound->GetState(), RKSOUND_PLAYING);
  EXPECT_EQ(m_Mixer->m_PrimaryFrequency, 22050);
  EXPECT_EQ(m_Mixer->m_CooperativeLevel, 1);
  EXPECT_EQ(m_Mixer->m_PollPeriod, 100u);
  EXPECT_STREQ(m_Mixer->MixedSoundsList->m_Name, "MixedSoundsList");
  EXPECT_STREQ(m_Mixer->AvailableSoundsList->m_Name, "AvailableSoundsList");
  // Without an argument, Pause and Play act on the mixer's own sound, not on registered ones; a
  // mixer that has no own sound answers RKMIXER_NOOWNSOUND instead.
  EXPECT_EQ(m_Mixer->Pause(), 0);
  EXPECT_EQ(m_Mixer->Play(), 0);
}

TEST_F(MixerTest, PlayAndStopAddressRegisteredSoundsOnly) {
  Reports reports;
  // This has to run before the lookup by name: reports accumulate in the one object, so the count
  // of 0 can only be checked while nothing else has reported. Stop, unlike Play, reports an
  // unknown identifier too.
  EXPECT_EQ(m_Mixer->Play(77u, 1), RKMIXER_NOTFOUND);
  EXPECT_EQ(reports.Count(), 0u) << "by identifier: no report";
  EXPECT_EQ(m_Mixer->Play("nothing", 1), RKMIXER_NOTFOUND);
  EXPECT_TRUE(reports.Has("rkSoundMixer::Play -> Impossible de trouver le son specifie"));
  EXPECT_EQ(m_Mixer->Stop(77u), RKMIXER_NOTFOUND);
  EXPECT_TRUE(reports.Has("rkSoundMixer::Stop -> Impossible de trouver le son specifie"));
  EXPECT_EQ(m_Mixer->Pause("nothing"), RKMIXER_NOTFOUND);
  EXPECT_TRUE(reports.Has("rkSoundMixer::Pause -> Impossible de trouver le son specifie"));
  // The float getters have no room for a result code, so -999 marks an unknown sound; it lies far
  // outside the volumes and pitches a sound can hold.
  EXPECT_EQ(m_Mixer->GetVolume(77u), -999.0f);
  EXPECT_EQ(m_Mixer->GetPitch("nothing"), -999.0f);
  EXPECT_EQ(m_Mixer->GetState(77u), RKMIXER_NOTFOUND);
  EXPECT_EQ(m_Mixer->SetVolume(77u, 0.5f), RKMIXER_NOTFOUND);

  uint32_t id = Channel("horn", m_Long);
  rkSound *horn = Sound(id);
  // Registering the same object twice is refused and leaves a single list entry.
  EXPECT_EQ(m_Mixer->AddSound(horn), RKMIXER_ALREADY);
  EXPECT_EQ(m_Mixer->AvailableSoundsList->m_Count, 1u);

  // Played directly, not through the mixer: the mixer's Stop leaves it alone.
  horn->Play(RKSOUND_PLAY_RESTART);
  AdvanceClock(10);
  // Stop looks for the sound in the started list, where a direct Play does not enter it. It still
  // answers 0 because the sound is registered, so the result does not tell whether anything was
  // stopped.
  EXPECT_EQ(m_Mixer->Stop(id), 0);
  EXPECT_EQ(horn->GetState(), RKSOUND_PLAYING);
  horn->Stop();

  EXPECT_EQ(m_Mixer->Play(id, 1), 0);
  AdvanceClock(100);
  EXPECT_EQ(m_Mixer->Play("horn", 2), 0) << "mode 2 leaves it playing where it is";
  // 100 ms at 22050 Hz are 2205 frames of 2 bytes, so 4410. A restart by the second Play would
  // have put the position back to 0.
  EXPECT_EQ(m_Mixer->GetPositionBytes(id), 2205 * 2);
  EXPECT_EQ(m_Mixer->MixedSoundsList->m_Count, 1u) << "played twice, started once";
  EXPECT_EQ(m_Mixer->Play(id, 1), 0);
  AdvanceClock(10);
  // 10 ms are 220.5 frames; the position counts whole frames, so 220 frames or 440 bytes. The same
  // figure serves as the proof of a restart in the tests below.
  EXPECT_EQ(m_Mixer->GetPositionBytes(id), 220 * 2) << "mode 1 restarts it";
  EXPECT_EQ(m_Mixer->Pause("horn"), 0);
  EXPECT_TRUE(Started(id)) << "paused sounds stay started";
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_PAUSED);
  EXPECT_EQ(m_Mixer->Stop("horn"), 0);
  EXPECT_FALSE(Started(id));
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_STOPPED);

  EXPECT_EQ(m_Mixer->SetVolume("horn", 0.5f), 0);
  EXPECT_EQ(m_Mixer->GetVolume(id), 0.5f);
  EXPECT_EQ(m_Mixer->GetLengthOfSound("horn"), 44100);
  EXPECT_EQ(m_Mixer->GetFrequence(id), 22050);
  EXPECT_EQ(m_Mixer->SetFrequence(id, 11025), RKSOUND_ERR_FREQUENCY);
}

TEST_F(MixerTest, RemovingStopsAndUnregisters) {
  uint32_t id = Channel("engine", m_Long);
  ASSERT_EQ(m_Mixer->Play(id, 1), 0);
  rkSoundDirectX *kept = Sound(id)->DirectX();
  // The mixer's removal gives up its reference, which could free the sound. The extra one keeps
  // the pointer valid for the state check and for the removal by pointer, and is given back by the
  // Release at the end.
  ++kept->m_RefCount;  // hold it to look at it after removal
  EXPECT_EQ(m_Mixer->RemoveSound("engine"), 0);
  EXPECT_EQ(kept->m_State, RKSOUND_STOPPED);
  EXPECT_EQ(m_Mixer->MixedSoundsList->m_Count, 0u);
  EXPECT_EQ(m_Mixer->AvailableSoundsList->m_Count, 0u);
  // The entry went with the removal by name, so the identifier and the object itself are both
  // unknown now, even though the object still exists.
  EXPECT_EQ(m_Mixer->RemoveSound(id), RKMIXER_NOTREGISTERED);
  EXPECT_EQ(m_Mixer->RemoveSound(kept), RKMIXER_NOTREGISTERED);
  kept->Release();
}

TEST_F(MixerTest, ReloadByIdentifierAndFileNameRestartsOnlyARunningVoice) {
  uint32_t id = Channel("Synchro", m_Long);
  ASSERT_EQ(m_Mixer->Play(id, 1), 0);
  // 50 ms into a 1 s sound: the voice is still running, which is the one state in which a mode 2
  // reload by identifier starts it again.
  AdvanceClock(50);
  // Running, not looping: stopped, reloaded, restarted from the start, still started.
  EXPECT_EQ(m_Mixer->LoadS8B(id, m_Short.c_str(), 2), 0);
  EXPECT_TRUE(Started(id));
  EXPECT_EQ(m_Mixer->GetLengthOfSound(id), 4410);
  AdvanceClock(10);
  EXPECT_EQ(m_Mixer->GetPositionBytes(id), 220 * 2);
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_PLAYING);

  // Finished (position 0): taken out, reloaded, not started.
  AdvanceClock(200);
  // 10 + 200 ms have gone by on a 100 ms file, so the voice has ended. No Update ran in between,
  // so the sound is still in the started list and it is the reload that takes it out.
  EXPECT_EQ(m_Mixer->LoadS8B(id, m_Long.c_str(), 2), 0);
  EXPECT_FALSE(Started(id));
  EXPECT_EQ(m_Mixer->GetLengthOfSound(id), 44100);
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_STOPPED);

  // Looping: the same.
  ASSERT_EQ(m_Mixer->Play(id, 1), 0);
  // A loop value of -1 repeats without end. The voice is running at the reload, so the loop
  // setting alone is what keeps it from being restarted.
  Sound(id)->SetLoop(-1);
  AdvanceClock(30);
  EXPECT_EQ(m_Mixer->LoadS8B(id, m_Short.c_str(), 2), 0);
  EXPECT_FALSE(Started(id));
  EXPECT_EQ(Sound(id)->m_Loop, 0) << "a reload plays once";

  // By name the exception does not apply: reloaded and restarted in both cases.
  ASSERT_EQ(m_Mixer->Play(id, 1), 0);
  AdvanceClock(200);
  // The 100 ms file loaded just above has ended after 200 ms, the same state that kept the reload
  // by identifier from restarting. By name, being in the started list is enough.
  EXPECT_EQ(m_Mixer->LoadS8B("Synchro", m_Long.c_str(), 2), 0);
  EXPECT_TRUE(Started(id));
  AdvanceClock(10);
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_PLAYING);

  // Another mode: reloaded, stopped, still in the started list until the poll.
  EXPECT_EQ(m_Mixer->LoadS8B("Synchro", m_Short.c_str(), 1), 0);
  EXPECT_TRUE(Started(id));
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_STOPPED);

  // A registered sound that was not started is reloaded, never played.
  m_Mixer->Stop(id);
  EXPECT_EQ(m_Mixer->LoadS8B("Synchro", m_Long.c_str(), 2), 0);
  EXPECT_FALSE(Started(id));
  EXPECT_EQ(m_Mixer->GetLengthOfSound(id), 44100);
  // The answer is 0 as for a successful load, so a caller cannot tell from it that the name is
  // unknown.
  EXPECT_EQ(m_Mixer->LoadS8B("nobody", m_Long.c_str(), 2), 0) << "unregistered: nothing done";
}

TEST_F(MixerTest, AReloadWhoseFileDoesNotLoadAnswersItsFailureAndLeavesTheSoundSilent) {
  S8BDesc bad = RawS8B(100);
  bad.magic = "XYZ";
  const std::string unknown = WriteS8B("unknown.s8b", bad);
  const std::string missing = TempPath("missing.s8b");
  // Opened once and shared: the last case alone reads it, through the overload that takes an open
  // file. The lambdas capture it and the two paths by reference, so all three must outlive the
  // loop.
  rkFile open;
  ASSERT_EQ(open.Open(unknown.c_str(), 0x60000001), 1);
  // Each reload in mode 2 of a sound still playing its 1 s file, which a file that loads would
  // restart.
  struct Case {
    const char *what;
    std::function<int32_t(uint32_t)> reload;
    int32_t result;
  };
  // A file that cannot be opened gives -997 and one whose magic is not recognised gives -996,
  // whichever of the identifier, name or open file forms is used.
  const Case cases[] = {
      {"missing, by identifier",
       [&](uint32_t id) { return m_Mixer->LoadS8B(id, missing.c_str(), 2); }, -997},
      {"missing, by name",
       [&](uint32_t) { return m_Mixer->LoadSound("voice", missing.c_str(), 2); }, -997},
      {"not an S8B file, by name",
       [&](uint32_t) { return m_Mixer->LoadS8B("voice", unknown.c_str(), 2); }, -996},
      {"not an S8B file, open", [&](uint32_t id) { return m_Mixer->LoadSound(id, &open, 2); },
       -996},
  };
  for (const Case &c : cases) {
    // Registered afresh under the same name in each round and removed at its end, so the cases
    // that look up "voice" find this round's sound and not a leftover.
    uint32_t id = Channel("voice", m_Long);
    ASSERT_EQ(m_Mixer->Play(id, 1), 0);
    AdvanceClock(50);
    EXPECT_EQ(c.reload(id), c.result) << c.what;
    // Nothing of the sound that was there before is played again in the file's place.
    EXPECT_EQ(m_Mixer->GetLengthOfSound(id), 0) << c.what;
    EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_STOPPED) << c.what;
    // The result is left unchecked on purpose of the state check after it: what counts is that
    // asking for the sound does not bring it to life.
    m_Mixer->Play(id, 1);
    AdvanceClock(10);
    EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_STOPPED) << c.what;
    // The next file that loads plays as before.
    EXPECT_EQ(m_Mixer->LoadS8B(id, m_Short.c_str(), 1), 0) << c.what;
    ASSERT_EQ(m_Mixer->Play(id, 1), 0);
    AdvanceClock(10);
    EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_PLAYING) << c.what;
    EXPECT_EQ(m_Mixer->RemoveSound(id), 0);
  }
}

TEST_F(MixerTest, LoadSoundChoosesTheReaderByAnUpperCaseWavInTheName) {
  uint32_t id = Channel("radio", m_Short);
  WavDesc wav;
  // The WAV file holds 1000 bytes of samples and the S8B files 300 frames of 2 bytes, 600 in all,
  // so the length after a load tells which reader ran. "track.wav" holds S8B data: its lower-case
  // ending must lead to the S8B reader.
  wav.data.assign(1000, 0);
  std::string upper = WriteWav("music.WAV", wav);
  S8BDesc s8b = RawS8B(300);
  struct Case {
    std::string file;
    int32_t length;
  };
  const Case cases[] = {{upper, 1000},
                        {WriteS8B("track.wav", s8b), 600},
                        {WriteS8B("track.s8b", s8b), 600},
                        {WriteS8B("TRACK.S8B", s8b), 600}};
  for (const Case &c : cases) {
    EXPECT_EQ(m_Mixer->LoadSound(id, c.file.c_str(), 1), 0) << c.file;
    EXPECT_EQ(m_Mixer->GetLengthOfSound(id), c.length) << c.file;
  }
  rkFile file;
  ASSERT_EQ(file.Open(upper.c_str(), 0x60000001), 1);
  EXPECT_EQ(m_Mixer->LoadSound("radio", &file, 1), 0);
  EXPECT_EQ(m_Mixer->GetLengthOfSound(id), 1000) << "an open file by its name";
}

TEST_F(MixerTest, ThePollDropsFinishedSoundsAtMostEvery100Milliseconds) {
  uint32_t first = Channel("first", m_Short);
  uint32_t second = Channel("second", m_Short);
  uint32_t third = Channel("third", m_Long);
  // All three start at the same moment, so 150 ms later the two 100 ms sounds are over and the 1 s
  // sound has 850 ms left.
  for (uint32_t id : {first, second, third}) ASSERT_EQ(m_Mixer->Play(id, 1), 0);
  AdvanceClock(150);  // the two short sounds have played through
  EXPECT_EQ(m_Mixer->Update(), 0);
  EXPECT_FALSE(Started(first));
  EXPECT_FALSE(Started(second));
  EXPECT_TRUE(Started(third));

  ASSERT_EQ(m_Mixer->Play(first, 1), 0);
  AdvanceClock(99);
  EXPECT_EQ(m_Mixer->Update(), 0);
  EXPECT_TRUE(Started(first)) << "within 100 ms of the last poll nothing happens";
  // Now exactly 100 ms have passed since the poll at 150 ms, and the sound has played its 100 ms:
  // the poll is due at a gap equal to the period, not just beyond it.
  AdvanceClock(1);
  EXPECT_EQ(m_Mixer->Update(), 0);
  EXPECT_FALSE(Started(first));
  EXPECT_TRUE(Started(third));
}

TEST_F(MixerTest, ReleaseAndRestoreAroundASession) {
  Reports reports;
  m_Mixer->RestoreDirectX();
  EXPECT_EQ(reports.Count(), 0u) << "never released: nothing to do";
  IDirectSound *first = m_Mixer->m_DirectSound;

  uint32_t loop = Channel("loop", m_Long);
  uint32_t once = Channel("once", m_Long);
  uint32_t idle = Channel("idle", m_Short);
  ASSERT_EQ(m_Mixer->Play(loop, 1), 0);
  // Set while the voice is running. It separates this sound from "once" below: both are playing at
  // the release, but only the endless one is kept as started.
  Sound(loop)->SetLoop(-1);
  ASSERT_EQ(m_Mixer->Play(once, 1), 0);
  AdvanceClock(300);

  // Gives up the DirectSound object, the mixer's own sound and the buffers of the registered
  // sounds, playing or not. The sounds stay registered and keep their file data, from which new
  // buffers can be made without the files.
  m_Mixer->ReleaseDirectX();
  EXPECT_EQ(m_Mixer->m_DirectSound, nullptr);
  EXPECT_EQ(m_Mixer->m_OwnSound, nullptr);
  EXPECT_TRUE(Started(loop)) << "a sound looping for good stays started";
  EXPECT_FALSE(Started(once));
  for (uint32_t id : {loop, once, idle}) EXPECT_EQ(Sound(id)->DirectX()->m_Buffer, nullptr);
  EXPECT_NE(Sound(once)->m_MasterBuffer, nullptr) << "the data stays";
  m_Mixer->ReleaseDirectX();  // nothing left: does nothing

  // The argument is the number of coming DirectSoundCreate calls that fail, so 0 makes sure that
  // the restore gets its object.
  VelmorDirectSoundFailCreate(0);
  m_Mixer->RestoreDirectX();
  ASSERT_NE(m_Mixer->m_DirectSound, nullptr);
  ASSERT_NE(m_Mixer->m_OwnSound, nullptr);
  for (uint32_t id : {loop, once, idle}) {
    // Read again after the restore: a buffer belongs to the DirectSound that made it, so each
    // sound needs both the new object and a new buffer, including those that were not playing.
    rkSoundDirectX *dx = Sound(id)->DirectX();
    EXPECT_NE(dx->m_Buffer, nullptr);
    EXPECT_EQ(dx->m_DirectSound, m_Mixer->m_DirectSound) << "built on the new DirectSound";
  }
  (void)first;
  AdvanceClock(10);
  EXPECT_EQ(m_Mixer->GetState(loop), RKSOUND_PLAYING);
  // 440 bytes are 10 ms from the start. Had the voice resumed at the 300 ms it had reached, the
  // position would be beyond 13230.
  EXPECT_EQ(m_Mixer->GetPositionBytes(loop), 220 * 2) << "the looping sound starts again";
  EXPECT_EQ(m_Mixer->GetState(once), RKSOUND_STOPPED);
  ASSERT_EQ(m_Mixer->Play(idle, 1), 0);
  AdvanceClock(10);
  EXPECT_EQ(m_Mixer->GetState(idle), RKSOUND_PLAYING) << "every sound plays again when asked";
}

TEST_F(MixerTest, RestoreRetriesDirectSoundAndSoundsReportWithoutIt) {
  uint32_t id = Channel("voice", m_Long);
  m_Mixer->ReleaseDirectX();
  Reports reports;
  // One failure only: the first restore uses it up and the second one succeeds.
  VelmorDirectSoundFailCreate(1);
  m_Mixer->RestoreDirectX();
  EXPECT_EQ(m_Mixer->m_DirectSound, nullptr);
  EXPECT_TRUE(reports.Has("Creation impossible de l'object DirectSound"));
  // The registered sound is still asked to make its buffer, and it reports for itself that there
  // is no DirectSound to make it on.
  EXPECT_TRUE(
      reports.Has("rkSoundDirectX::CreateSecondaryBuffer -> DirectSound n'est pas initialize"));
  EXPECT_EQ(m_Mixer->Play(id, 1), 0) << "the mixer answers, the sound reports";
  EXPECT_TRUE(
      reports.Has("rkSoundDirectX::Play -> le son DirectX n'est pas initialize comme il faut"));
  EXPECT_EQ(m_Mixer->Play(), RKMIXER_NOOWNSOUND);
  // A failed restore must leave the mixer counted as released; otherwise this call would do
  // nothing, as a restore without a release does.
  m_Mixer->RestoreDirectX();
  EXPECT_NE(m_Mixer->m_DirectSound, nullptr) << "the next session tries again";
  EXPECT_EQ(m_Mixer->Play(id, 1), 0);
  AdvanceClock(10);
  EXPECT_EQ(m_Mixer->GetState(id), RKSOUND_PLAYING);
}

TEST(MixerConstructionTest, FailuresLeaveAMixerWithoutDirectSound) {
  StartSteppedClock();
  struct Case {
    const char *what;
    HWND window;
    int32_t own, level, failCreates;
    const char *report;
    bool directSound;
  };
  HWND w = GameWindow();
  // The priority level is the odd one out: it is reported as not coded, yet the mixer keeps its
  // DirectSound and a working own sound. The other rows end without either.
  const Case cases[] = {
      {"no window", nullptr, 1, 1, 0,
       "rkSoundMixerDirectX::rkSoundMixerDirectX -> Il manque le Handle de la fenetre parent "
       "associe a l'application",
       false},
      {"DirectSound cannot be made", w, 1, 1, 1,
       "rkSoundMixerDirectX::rkSoundMixerDirectX -> Creation impossible de l'object DirectSound",
       false},
      {"unknown cooperative level", w, 1, 9, 0,
       "rkSoundMixerDirectX::InitDirectX -> Demande de niveau de cooperation inconnu", false},
      {"priority level", w, 1, 2, 0,
       "rkSoundMixerDirectX::InitDirectXCoopPriority -> non encore code", true},
      {"no parent to borrow", w, 0, 1, 0,
       "rkSoundMixerDirectX::rkSoundMixerDirectX -> Il manque le DirectSoundParent associe a "
       "l'application",
       false},
  };
  for (const Case &c : cases) {
    Reports reports;
    // Set in each round, so a failure count from one row cannot reach the next. It is global to
    // the layer, which is why it is also cleared after the loop.
    VelmorDirectSoundFailCreate(c.failCreates);
    rkSoundMixerDirectX *mixer =
        new rkSoundMixerDirectX("m", c.window, -1, c.own, nullptr, 0, c.level, 0);
    EXPECT_TRUE(reports.Has(c.report)) << c.what;
    EXPECT_EQ(mixer->m_DirectSound != nullptr, c.directSound) << c.what;
    EXPECT_EQ(mixer->Play(), c.directSound ? 0 : RKMIXER_NOOWNSOUND) << c.what;
    // Registration does not depend on DirectSound: the mixer takes the sound and answers 0 even
    // when no buffer can be made for it.
    EXPECT_EQ(mixer->AddSound("s", WriteS8B("m.s8b", RawS8B(10)).c_str()), 0) << c.what;
    EXPECT_EQ(mixer->AvailableSoundsList->m_Count, 1u) << "registered all the same: " << c.what;
    mixer->ReleaseDirectX();
    delete mixer;
  }
  VelmorDirectSoundFailCreate(0);
}

TEST(MixerConstructionTest, ABorrowingMixerMakesItsSoundsOnTheParentAndKeepsIt) {
  StartSteppedClock();
  IDirectSound *parent = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &parent, nullptr), DS_OK);
  // The fourth argument, 0, asks for a borrowed DirectSound, given as the fifth. No window is
  // needed in this mode, and the own sound is a mixer buffer instead of the primary one.
  rkSoundMixerDirectX *mixer = new rkSoundMixerDirectX("m", nullptr, -1, 0, parent, 1, 1, 0);
  EXPECT_EQ(mixer->m_DirectSound, parent);
  EXPECT_EQ(mixer->m_DirectSoundReady, 0);
  ASSERT_NE(mixer->m_OwnSound, nullptr);
  EXPECT_STREQ(mixer->m_OwnSound->m_Name, "DirectSound-MixerBuffer");
  ASSERT_EQ(mixer->AddSound("s", WriteS8B("b.s8b", RawS8B(22050)).c_str()), 0);
  EXPECT_EQ(mixer->Play("s", 1), 0);
  mixer->ReleaseDirectX();
  EXPECT_EQ(mixer->m_DirectSound, parent) << "the parent's object is not the mixer's to release";
  // With the borrowed object still in place, the restore only has to bring back the own sound and
  // the buffers.
  mixer->RestoreDirectX();
  EXPECT_NE(mixer->m_OwnSound, nullptr);
  EXPECT_EQ(mixer->Play("s", 1), 0);
  AdvanceClock(10);
  EXPECT_EQ(mixer->GetState("s"), RKSOUND_PLAYING);
  delete mixer;
  // Release answers the references left. 0 shows that the test held the last one, so the parent
  // must outlive the mixer; hence the delete comes first.
  EXPECT_EQ(parent->Release(), 0u) << "the mixer took no reference on its parent";
}

}  // namespace
