// Sound channels: the voice and what replaces or silences it, the channels' names, loops and
// volumes, the radio and its ghost station, the ambient loops, the random effects by zone, the
// engine pitch and the horn, with and without a mixer.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "game_test_dir.h"
#include "host/clock.h"
#include "ini_writer.h"
#include "rkActor.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "rkZone2D.h"
#include "s8b_writer.h"

namespace {

// The sounds a test writes, each with its own length so that a channel shows which file it
// holds: the n-th file written has 1000 + 10 n sample frames.
class SoundFiles {
 public:
  // Unless a length is given, it comes from the number of names already in the map: the first file
  // gets 1000 frames, the second 1010, the eleventh 1100. Writing a known name again replaces its
  // file and its entry. An explicit length must differ from the others, or Of can't tell the files
  // apart.
  void Write(const std::string &name, int frames = 0) {
    if (frames == 0) frames = 1000 + 10 * (int)m_Frames.size();
    S8BDesc d;
    std::vector<int16_t> samples((size_t)frames, 1000);
    d.data = S8BSamples16(samples);
    ASSERT_TRUE(S8BWriteFile("Sounds/" + name + ".S8B", d));
    m_Frames[name] = frames;
  }
  // The name of the file a sound of this many bytes came from, or "".
  std::string Of(int32_t bytes) const {
    // A 16-bit mono frame takes two bytes, so a sound of 2060 bytes is the 1030-frame file. No
    // entry has zero frames, so a channel left with no data gives "".
    for (const auto &f : m_Frames)
      if (f.second * 2 == bytes) return f.first;
    return "";
  }
  std::map<std::string, int> m_Frames;
};

// Each test starts with a game that has no mixer, on a stepped clock and with freshly written
// files. Tests that need sound call MakeChannels first; the others show what the game does without
// a mixer.
class SoundsTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    vhost::ClockSetStep(1, 100000);
    ASSERT_EQ(mkdir("Data", 0700), 0);
    ASSERT_EQ(mkdir("Sounds", 0700), 0);
    // The eight volumes all differ, so a channel that took its volume from another key fails its
    // comparison.
    ASSERT_TRUE(fixtures::WriteIniFile(
        "Data/Volumes.ini", {"[General]", "Tiraso=0.9", "Moteur=0.8", "Klaxon=0.7", "Radio=0.6",
                             "Campagne=0.5", "MondeFantome=0.4", "Circuit=0.3", "EvtSons=0.2"}));
    // The order of this list fixes the default lengths, from KTRIT07 with 1000 frames to X_EFF01,
    // the 26th, with 1250. Names must stay unique for the lengths to stay distinct.
    const char *names[] = {"KTRIT07",  "KTRIT01",  "KTRIT02",  "KTRIT03",  "KTRIT04",  "KTRIT05",
                           "KTRIT06",  "KTRIT08",  "KTRIT09",  "Dozurive", "RADIO1",   "Radio2",
                           "Radio3",   "Radio4",   "Radio5",   "Radio6",   "Radio7",   "Moteur",
                           "Frein1",   "PneuCrev", "Klaxon01", "Amb_Camp", "Amb_Fant", "Tonerre1",
                           "Amb_Race", "X_EFF01"};
    for (const char *name : names) m_Files.Write(name);
    m_Game.reset(new rkGameManager("x"));
  }
  void TearDown() override {
    // The game goes while the clock is still stepped; only then is the clock put back to real time
    // for whatever test runs next.
    m_Game.reset();
    vhost::ClockSetStep(0, 0);
  }
  // The game with a mixer and every channel, as world loading makes them.
  void MakeChannels() {
    // The window handle is just a number, not a window that exists.
    m_Game->m_pSoundMixer =
        new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(uintptr_t(0x9ABC)), -1,
                                1, nullptr, 0, 1, 0);
    m_Game->m_pSoundMixer->Hold();
    m_Game->CreateVoiceChannel();
    m_Game->CreateInteriorSounds();
    m_Game->CreateAmbientSounds();
    m_Game->CreateRadio();
  }
  // A successful search leaves the list's current item on the sound found, which is where the
  // object is read from. An unknown id gives nullptr, so FileIn and Advance must only be used once
  // the channels they ask about exist.
  rkSound *Sound(uint32_t id) {
    rkSoundMixer *mixer = m_Game->m_pSoundMixer;
    if (mixer->FindSound(mixer->AvailableSoundsList, id) != RKMIXER_FOUND) return nullptr;
    return static_cast<rkSound *>(mixer->AvailableSoundsList->m_Current->m_Object);
  }
  std::string FileIn(uint32_t id) { return m_Files.Of(Sound(id)->m_Length); }
  int32_t State(uint32_t id) { return m_Game->m_pSoundMixer->GetState(id); }
  // The clock moved on in steps of at most 10 ms, the sounds following each step (the output
  // is mixed while some sound plays: a test that waits with every sound stopped starts the
  // engine's loop).
  void Advance(uint32_t ms) {
    while (ms > 0) {
      // The last step is cut to what remains, so 25 ms go as 10, 10 and 5 and the clock lands
      // exactly on the time asked for. The random effects test relies on this to stop one
      // millisecond short of a delay.
      uint32_t step = ms < 10 ? ms : 10;
      // Setting the step with the current time leaves the clock where it is; the presented frame
      // below is what moves it.
      vhost::ClockSetStep(step, vhost::ClockNow());
      vhost::ClockFramePresented();
      // The position itself is not used: asking for it makes the sounds catch up with the clock
      // after each step.
      if (m_Game->m_pSoundMixer != nullptr) Sound(m_Game->m_EngineID)->GetPositionBytes();
      ms -= step;
    }
  }

  SoundFiles m_Files;
  std::unique_ptr<rkGameManager> m_Game;
};

TEST_F(SoundsTest, ChannelsHaveTheirNamesFirstFilesLoopsAndVolumes) {
  MakeChannels();
  rkGameManager &g = *m_Game;
  struct Case {
    uint32_t id;
    const char *name, *file;
    int32_t loops;
    float volume;
  };
  // These are the values right after creation. The voice, the radio and the effects still have
  // volume 1 here and take 0.9, 0.6 and 0.2 from the settings only when they are played; the radio
  // likewise loops only once switched on.
  const Case cases[] = {
      {g.m_VoiceID, "Voix Tiraso", "KTRIT07", 0, 1.0f},
      {g.m_RadioID, "Radio", "RADIO1", 0, 1.0f},
      {g.m_EngineID, "INTSND_Moteur", "Moteur", 1, 0.8f},
      {g.m_BrakeID, "INTSND_Frein", "Frein1", 0, 1.0f},
      {g.m_PunctureID, "INTSND_Crevaison", "PneuCrev", 0, 1.0f},
      {g.m_HornID, "INTSND_Klaxon", "Klaxon01", 0, 0.7f},
      {g.m_AmbientID[0], "AMBSND_Camp", "Amb_Camp", 1, 0.5f},
      {g.m_AmbientID[1], "AMBSND_Fant", "Amb_Fant", 1, 0.4f},
      {g.m_AmbientID[2], "AMBSND_FantStorm", "Tonerre1", 0, 1.0f},
      {g.m_AmbientID[3], "AMBSND_Circuit", "Amb_Race", 1, 0.3f},
      {g.m_EffectsID, "AMBSND_Bruitage", "X_EFF01", 0, 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rkSound *sound = Sound(c.id);
    ASSERT_NE(sound, nullptr);
    EXPECT_STREQ(sound->m_Name, c.name);
    EXPECT_EQ(FileIn(c.id), c.file);
    // Only zero against nonzero is compared, so the flag may hold any nonzero value for a looping
    // channel.
    EXPECT_EQ(sound->m_Loop != 0, c.loops != 0);
    EXPECT_FLOAT_EQ(sound->m_Volume, c.volume);
    EXPECT_EQ(State(c.id), RKSOUND_STOPPED);
  }
  EXPECT_EQ(g.m_RadioOn, 0);
}

TEST_F(SoundsTest, SayReplacesSilencesAndUsesTheVoiceVolume) {
  MakeChannels();
  rkGameManager &g = *m_Game;
  g.Say("Sounds\\Dozurive.S8B");
  EXPECT_EQ(FileIn(g.m_VoiceID), "Dozurive");
  EXPECT_EQ(State(g.m_VoiceID), RKSOUND_PLAYING);
  EXPECT_FLOAT_EQ(Sound(g.m_VoiceID)->m_Volume, 0.9f);

  // Dozurive lasts about 49 ms, so it is cut off in mid-line. At 22050 frames a second, 20 ms are
  // 441 frames or 882 bytes, well past the 100 bytes allowed below if the new line kept the old
  // position.
  Advance(20);
  g.Say("Sounds\\KTRIT03.S8B");  // cuts the first line off and starts from its own beginning
  EXPECT_EQ(FileIn(g.m_VoiceID), "KTRIT03");
  EXPECT_EQ(State(g.m_VoiceID), RKSOUND_PLAYING);
  EXPECT_LT(Sound(g.m_VoiceID)->GetPositionBytes(), 100);

  g.Say(nullptr);
  EXPECT_EQ(State(g.m_VoiceID), RKSOUND_STOPPED);
  EXPECT_EQ(FileIn(g.m_VoiceID), "KTRIT03");  // nothing new loaded
}

TEST_F(SoundsTest, ALineWhoseFileDoesNotLoadIsNotHeardNorTheLineBeforeIt) {
  // This file exists but its header is wrong, whereas Absent.S8B is not there at all: the two ways
  // a load can fail are both tried.
  S8BDesc broken;
  broken.magic = "XYZ";
  broken.data.assign(4000, 0);
  ASSERT_TRUE(S8BWriteFile("Sounds/Broken.S8B", broken));
  MakeChannels();
  rkGameManager &g = *m_Game;
  for (const char *file : {"Sounds\\Absent.S8B", "Sounds\\Broken.S8B"}) {
    g.Say("Sounds\\KTRIT03.S8B");
    // KTRIT03 lasts about 47 ms, so after 20 ms it is still playing, and the silence checked below
    // comes from the failed load and not from the line's own end.
    Advance(20);
    ASSERT_EQ(State(g.m_VoiceID), RKSOUND_PLAYING);
    g.Say(file);
    // The character falls silent: a wait for the line ends at once.
    EXPECT_EQ(State(g.m_VoiceID), RKSOUND_STOPPED) << file;
    EXPECT_EQ(Sound(g.m_VoiceID)->m_Length, 0) << file << ": nothing left of KTRIT03";
    Advance(20);
    EXPECT_EQ(State(g.m_VoiceID), RKSOUND_STOPPED) << file;
  }
  g.Say("Sounds\\KTRIT04.S8B");
  EXPECT_EQ(FileIn(g.m_VoiceID), "KTRIT04");
  EXPECT_EQ(State(g.m_VoiceID), RKSOUND_PLAYING) << "the next line is said as ever";
}

TEST_F(SoundsTest, WithoutAMixerOnlyTheHornStimulusRemains) {
  rkGameManager &g = *m_Game;
  rkActor *car = new rkActor(&g, nullptr, "ActVoiture");
  car->Hold();
  // The horn's stimulus is sent to the car in this slot, so an actor is needed even though no
  // sound is made.
  g.m_CarActors[0] = car;
  g.CreateVoiceChannel();
  g.CreateInteriorSounds();
  g.CreateAmbientSounds();
  g.CreateRadio();
  g.Say("Sounds\\Dozurive.S8B");
  g.ToggleRadio();
  g.PlayAmbient(1);
  g.UpdateRandomEffects();
  g.UpdateEnginePitch();
  EXPECT_EQ(g.m_VoiceID, 0u);
  EXPECT_EQ(g.m_RadioOn, 0);
  EXPECT_EQ(g.m_EffectArmed, 0);

  g.Horn();
  ASSERT_EQ(car->StimuliiToComputeList->m_Count, 1);
  rkStimulus *horn = static_cast<rkStimulus *>(car->StimuliiToComputeList->m_Head->m_Object);
  EXPECT_EQ(horn->m_Type, STIM_HORN);
  EXPECT_EQ(horn->m_Param1, 0);
  EXPECT_EQ(horn->m_Param2, 0);
  // The game's pointer is cleared before the car is released, so that TearDown does not destroy a
  // game that still refers to it.
  g.m_CarActors[0] = nullptr;
  car->Release();
}

TEST_F(SoundsTest, RadioStationsAndTheGhostStation) {
  MakeChannels();
  rkGameManager &g = *m_Game;
  for (int i = 0; i < 40; ++i) {
    g.ToggleRadio();
    ASSERT_EQ(g.m_RadioOn, 1);
    ASSERT_GE(g.m_RadioStation, 1u);
    ASSERT_LE(g.m_RadioStation, 6u);
    // The first station's file is written in capitals and the others are not, and the comparison
    // with the names in m_Files is case-sensitive.
    std::string expected =
        g.m_RadioStation == 1 ? "RADIO1" : "Radio" + std::to_string(g.m_RadioStation);
    ASSERT_EQ(FileIn(g.m_RadioID), expected);
    ASSERT_EQ(State(g.m_RadioID), RKSOUND_PLAYING);
    ASSERT_NE(Sound(g.m_RadioID)->m_Loop, 0);
    ASSERT_FLOAT_EQ(Sound(g.m_RadioID)->m_Volume, 0.6f);
    g.ToggleRadio();
    ASSERT_EQ(g.m_RadioOn, 0);
    ASSERT_EQ(State(g.m_RadioID), RKSOUND_STOPPED);
  }

  // Switched on in the ghost world: station 7, the earlier choice kept for the way back.
  g.ToggleRadio();
  uint32_t chosen = g.m_RadioStation;
  g.m_bGhostWorld = 1;
  // The radio is on at this point, so the first toggle switches it off and the second switches it
  // on again, now in the ghost world.
  g.ToggleRadio();
  g.ToggleRadio();
  EXPECT_EQ(FileIn(g.m_RadioID), "Radio7");
  EXPECT_EQ(g.m_RadioStation, chosen);
  g.m_bGhostWorld = 0;
  g.TuneChosenStation();
  EXPECT_EQ(FileIn(g.m_RadioID), chosen == 1 ? "RADIO1" : "Radio" + std::to_string(chosen));
  EXPECT_EQ(State(g.m_RadioID), RKSOUND_PLAYING);

  // Stopping for a session end keeps it on; the next change of world plays it again.
  g.StopRadio();
  EXPECT_EQ(State(g.m_RadioID), RKSOUND_STOPPED);
  EXPECT_EQ(g.m_RadioOn, 1);
  g.ResumeRadio();
  EXPECT_EQ(State(g.m_RadioID), RKSOUND_PLAYING);

  // Switched off, the tunings leave it silent.
  g.ToggleRadio();
  // Three ways of starting the radio again are tried in a row, and none may do so while m_RadioOn
  // is 0.
  g.TuneGhostStation();
  g.TuneChosenStation();
  g.ResumeRadio();
  EXPECT_EQ(State(g.m_RadioID), RKSOUND_STOPPED);
}

TEST_F(SoundsTest, AmbientLoopIsNotRestartedAndSwitchesChannel) {
  MakeChannels();
  rkGameManager &g = *m_Game;
  g.PlayAmbient(0);
  EXPECT_EQ(State(g.m_AmbientID[0]), RKSOUND_PLAYING);
  Advance(20);
  int32_t position = Sound(g.m_AmbientID[0])->GetPositionBytes();
  EXPECT_GT(position, 0);
  // The clock does not move between the two readings, so a loop started again would read less than
  // the earlier position.
  g.PlayAmbient(0);
  EXPECT_GE(Sound(g.m_AmbientID[0])->GetPositionBytes(), position);

  g.PlayAmbient(1);
  EXPECT_EQ(g.m_AmbientIndex, 1);
  EXPECT_EQ(State(g.m_AmbientID[0]), RKSOUND_STOPPED);
  EXPECT_EQ(State(g.m_AmbientID[1]), RKSOUND_PLAYING);

  g.StopAmbient();
  EXPECT_EQ(State(g.m_AmbientID[1]), RKSOUND_STOPPED);
  g.PlayAmbient(-1);  // the current one again
  EXPECT_EQ(g.m_AmbientIndex, 1);
  EXPECT_EQ(State(g.m_AmbientID[1]), RKSOUND_PLAYING);
}

TEST_F(SoundsTest, EffectRowsOfTheZones) {
  struct Case {
    int32_t ghost, zone;
    char letter;
  };
  // The cases sit mostly on the edges of the zone ranges, such as 25 and 29 for E, with 24 just
  // outside falling back to X. The ghost flag outranks the zone: zone 1 gives C in the ordinary
  // world and F in the ghost one.
  const Case cases[] = {
      {0, 0, 'X'},  {0, 5, 'X'},  {0, 1, 'C'},  {0, 4, 'C'},  {0, 49, 'C'}, {0, 25, 'E'},
      {0, 29, 'E'}, {0, 30, 'L'}, {0, 33, 'L'}, {0, 8, 'V'},  {0, 11, 'V'}, {0, 19, 'M'},
      {0, 23, 'M'}, {0, 53, 'G'}, {0, 55, 'G'}, {0, 50, 'D'}, {0, 52, 'D'}, {0, 56, 'D'},
      {0, 58, 'D'}, {0, 66, 'D'}, {0, 67, 'D'}, {0, 24, 'X'}, {0, 59, 'X'}, {1, 1, 'F'},
      {1, 0, 'F'},  {1, 60, 'F'},
  };
  rkGameManager &g = *m_Game;
  g.InitRandomEffects();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.zone) + (c.ghost ? " ghost" : ""));
    EXPECT_EQ((char)g.m_EffectSets[rkGameManager::EffectSetOfZone(c.ghost, c.zone)].m_Letter,
              c.letter);
  }
  const uint32_t files[] = {7, 11, 9, 10, 6, 3, 5, 9, 5};
  for (int i = 0; i < RKGAME_EFFECTSETS; ++i) {
    EXPECT_EQ(g.m_EffectSets[i].m_Count, files[i]);
    EXPECT_EQ(g.m_EffectSets[i].m_MinDelay, 1000u);
    EXPECT_EQ(g.m_EffectSets[i].m_MaxDelay, 5000u);
  }
}

TEST_F(SoundsTest, RandomEffectsWaitThenPlayAndNeverOverlap) {
  // The lengths run from 30001 to 30011 frames, distinct from each other and from the other files.
  // Each lasts about 1.36 s, so an effect is still playing when it is looked at 500 ms after its
  // start.
  for (int n = 1; n <= 11; ++n) {
    char name[16];
    snprintf(name, sizeof(name), "F_EFF%02d", n);
    m_Files.Write(name, 30000 + n);  // longer than the waits
  }
  MakeChannels();
  rkGameManager &g = *m_Game;
  // The engine's loop keeps the output mixed during the waits, when the effects channel is
  // stopped.
  g.StartEngineSound();
  g.m_bGhostWorld = 1;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    g.UpdateRandomEffects();
    ASSERT_EQ(g.m_EffectArmed, 1);
    ASSERT_GE(g.m_EffectDelay, 1000u);
    // The upper limit of 5000 is itself never drawn.
    ASSERT_LE(g.m_EffectDelay, 4999u);
    uint32_t delay = g.m_EffectDelay;
    // Both sides of the limit are checked: with a delay of 1234 ms the effect must be silent at
    // 1233 and playing at 1234.
    Advance(delay - 1);
    g.UpdateRandomEffects();
    ASSERT_EQ(State(g.m_EffectsID), RKSOUND_STOPPED);
    Advance(1);
    g.UpdateRandomEffects();
    ASSERT_EQ(g.m_EffectArmed, 0);
    ASSERT_EQ(State(g.m_EffectsID), RKSOUND_PLAYING);
    // The two prefixes cover F_EFF01 to F_EFF09 and F_EFF10 to F_EFF11; a file of another row
    // would mean the ghost world was ignored.
    ASSERT_EQ(FileIn(g.m_EffectsID).compare(0, 6, "F_EFF0") == 0 ||
                  FileIn(g.m_EffectsID).compare(0, 6, "F_EFF1") == 0,
              true);
    ASSERT_FLOAT_EQ(Sound(g.m_EffectsID)->m_Volume, 0.2f);
    // While it plays no new wait starts.
    Advance(500);
    g.UpdateRandomEffects();
    ASSERT_EQ(g.m_EffectArmed, 0);
    // The effect is cut short here because the next round expects its first update to arm a new
    // wait, which does not happen while one plays.
    g.m_pSoundMixer->Stop(g.m_EffectsID);
  }
}

TEST_F(SoundsTest, EnginePitchFollowsTheSpeed) {
  MakeChannels();
  rkGameManager &g = *m_Game;
  rkActor *car = new rkActor(&g, nullptr, "ActVoiture");
  car->Hold();
  g.m_CarActors[0] = car;
  g.StartEngineSound();
  EXPECT_EQ(State(g.m_EngineID), RKSOUND_PLAYING);
  EXPECT_FLOAT_EQ(Sound(g.m_EngineID)->m_Pitch, 0.5f);
  // The sign of the speed must not matter: 0.25 and -0.25 both give a pitch of 1, 0 gives 0.5 and
  // 0.75 gives 2.
  const float speeds[] = {0.0f, 0.25f, -0.25f, 0.75f};
  for (float speed : speeds) {
    car->m_Speed = speed;
    g.UpdateEnginePitch();
    EXPECT_FLOAT_EQ(Sound(g.m_EngineID)->m_Pitch, 2.0f * std::fabs(speed) + 0.5f);
  }
  g.StopEngineSound();
  EXPECT_EQ(State(g.m_EngineID), RKSOUND_STOPPED);
  g.m_CarActors[0] = nullptr;
  car->Release();
}

// Counts its runs.
class CountingFunc : public rkZone2DFunc {
 public:
  int32_t Execute(rkZone2D *, void *) override {
    ++m_Runs;
    return 0;
  }
  int m_Runs = 0;
};

TEST_F(SoundsTest, RandomLineAfterAChangeOfWorld) {
  MakeChannels();
  rkGameManager &g = *m_Game;
  std::map<std::string, int> said;
  // With eight lines drawn evenly, the chance that 200 draws miss one is around two in a hundred
  // billion, so the count below does not fail by bad luck.
  for (int i = 0; i < 200; ++i) {
    g.SayRandomLine();
    said[FileIn(g.m_VoiceID)]++;
  }
  EXPECT_EQ(said.size(), 8u);
  // The numbers have two digits, so string order is number order. Eight different names within
  // this range mean that each line from 02 to 09 was said.
  for (const auto &s : said) EXPECT_TRUE(s.first >= "KTRIT02" && s.first <= "KTRIT09") << s.first;
  EXPECT_EQ(said.count("KTRIT07"), 1u);
}

TEST_F(SoundsTest, FirstVisitLineWithoutMixerOpensTheHelp) {
  rkGameManager &g = *m_Game;
  rkZone2DManager *manager = new rkZone2DManager("CockpitManager", nullptr, 2, 3);
  manager->Hold();
  rkZone2D *help = new rkZone2D("Help", manager, 0, 0, 10, 10, 0, nullptr);
  help->Hold();
  CountingFunc *open = new CountingFunc;
  open->Hold();
  help->m_ClickFuncs[0] = open;
  // The first Hold is the test's own reference, given back at the end; this second one stands for
  // the zone's slot, which was filled directly.
  open->Hold();
  g.m_pCockpitManager = manager;
  g.m_pHelpZone = help;
  g.m_FirstTime = 1;
  g.SayRandomLine();
  EXPECT_EQ(g.m_FirstTime, 0);
  // The help is opened by running the zone's own click function, once, with no voice line to wait
  // for.
  EXPECT_EQ(open->m_Runs, 1);
  EXPECT_EQ(manager->m_Disabled, 0);
  g.m_pCockpitManager = nullptr;
  g.m_pHelpZone = nullptr;
  open->Release();
  help->Release();
  manager->Release();
}

TEST_F(SoundsTest, FirstVisitLineEndsWhenTheVoiceEnds) {
  // This replaces the short KTRIT01 written by SetUp, and must come before the line is said.
  m_Files.Write("KTRIT01", 2205);  // 100 ms
  MakeChannels();
  rkGameManager &g = *m_Game;
  g.m_FirstTime = 1;
  vhost::ClockSetStep(0, 0);  // real time: the wait presents no frame without a device
  g.SayRandomLine();
  EXPECT_EQ(FileIn(g.m_VoiceID), "KTRIT01");
  // The state is read as soon as the call returns, so a stopped voice shows that the call waited
  // for the line's end.
  EXPECT_EQ(State(g.m_VoiceID), RKSOUND_STOPPED);
}

}  // namespace

namespace {

TEST_F(SoundsTest, FirstVisitWaitEndsWhenTheMixerDoesNotKnowTheVoice) {
  rkGameManager &g = *m_Game;
  // The mixer is made by hand instead of through MakeChannels, so that it exists but holds no
  // channel at all.
  g.m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(0x9ABC), -1,
                                             1, nullptr, 0, 1, 0);
  g.m_pSoundMixer->Hold();
  g.m_FirstTime = 1;  // no voice channel was made: its state reads -999
  // If the wait took the unknown state for a line still playing, this call would not return.
  g.SayRandomLine();
  EXPECT_EQ(g.m_FirstTime, 0);
}

}  // namespace
