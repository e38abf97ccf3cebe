// Replays on the generated world: the car is driven along the roads of the demo world, frame
// by frame, and what the world around it does is watched: the road rules' lines, the ghost
// world's radio, ambience, lights and sky, and in the captured sound the engine's pitch and the
// computer's voice.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuonImageSearch.h"
#include "game_test_dir.h"
#include "host/clock.h"
#include "ini_writer.h"
#include "mkworld_run.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkVmd.h"

namespace {

const uint32_t kFrameMs = 20;

struct Capture {
  int rate = 0, channels = 0;
  std::vector<int16_t> samples;  // interleaved
  // Mean absolute level of the first channel between two times, in seconds.
  double Level(double from, double to) const {
    size_t a = (size_t)(from * rate), b = (size_t)(to * rate);
    double sum = 0;
    size_t n = 0;
    for (size_t i = a; i < b && i * channels < samples.size(); ++i, ++n)
      sum += std::fabs((double)samples[i * channels]);
    return n ? sum / (double)n : 0;
  }
  // The level of the first channel between two times: its mean power, in decibels under full
  // scale.
  double Decibels(double from, double to) const { return PowerDecibels(Power(from, to)); }
  double Power(double from, double to) const {
    size_t a = (size_t)(from * rate), b = (size_t)(to * rate);
    double sum = 0;
    size_t n = 0;
    for (size_t i = a; i < b && i * channels < samples.size(); ++i, ++n) {
      double v = samples[i * channels] / 32768.0;
      sum += v * v;
    }
    return n ? sum / (double)n : 0;
  }
  static double PowerDecibels(double power) { return 10 * std::log10(std::max(power, 1e-12)); }
  // Sign changes of the first channel per second between two times.
  double Crossings(double from, double to) const {
    size_t a = (size_t)(from * rate), b = (size_t)(to * rate);
    int count = 0;
    for (size_t i = a + 1; i < b && i * channels < samples.size(); ++i)
      if ((samples[(i - 1) * channels] < 0) != (samples[i * channels] < 0)) ++count;
    return count / (to - from);
  }
};

Capture ReadCapture(const std::string &path) {
  Capture c;
  std::string bytes = fixtures::ReadRawFile(path);
  if (bytes.size() < 44) return c;
  auto word = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
  };
  c.channels = (int)word(22, 2);
  c.rate = (int)word(24, 4);
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) c.samples.push_back((int16_t)word(i, 2));
  return c;
}

class AroundReplayTest : public GameDirTest {
 protected:
  // The world in the test's folder; the channel volumes as given (Tiraso ... EvtSons), or the
  // world's own with none.
  void Start(const std::vector<float> &volumes) {
    ASSERT_TRUE(RunMkworld("world"));
    ASSERT_EQ(chdir("world"), 0);
    const char *keys[] = {"Tiraso",   "Moteur",       "Klaxon",  "Radio",
                          "Campagne", "MondeFantome", "Circuit", "EvtSons"};
    std::vector<std::string> lines = {"[General]"};
    for (size_t i = 0; i < volumes.size(); ++i)
      lines.push_back(std::string(keys[i]) + "=" + std::to_string(volumes[i]));
    if (!volumes.empty()) {
      ASSERT_TRUE(fixtures::WriteIniFile("Data/Volumes.ini", lines));
    }
    m_Capture = m_Dir + "/capture.wav";
    setenv("VELMOR_AUDIO_CAPTURE", m_Capture.c_str(), 1);
    vhost::ClockSetStep(kFrameMs, 0);
    QuonAddImageSearchPath("Textures");
    m_Game.reset(new rkGameManager("x"));
    rkGameManager &g = *m_Game;
    g_pGame = &g;
    g.m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(0x9ABC),
                                               -1, 1, nullptr, 0, 1, 0);
    g.m_pSoundMixer->Hold();
    SetUpWorld();
    ReadLines();
    m_Car = new rkActor(&g, nullptr, "ActVoiture");
    m_Car->Hold();
    g.m_CarActors[0] = m_Car;
    g.m_PlayerActor = m_Car;
    for (int k = 1; k <= 3; ++k) {
      char name[8];
      snprintf(name, sizeof(name), "Feu%02d", k);
      m_Lights[k] = new rkActor(&g, nullptr, name);
      g.PassiveActorsList->AddRear(m_Lights[k]);
    }
  }
  // What world loading makes of the world around the car.
  void SetUpWorld() {
    rkGameManager &g = *m_Game;
    g.CreateVoiceChannel();
    g.LoadViewZones();
    g.CreateInteriorSounds();
    g.CreateAmbientSounds();
    m_Mouth = new rkBitmap16(40, 20);
    g.m_pSynchro = new rkSynchroManager("Synchro", m_Mouth, g.m_pSoundMixer);
    g.m_pSynchro->Hold();
    g.CreateRadio();
    g.LoadTriggerMap("planinter.bmp");
    g.BuildTriggerTable();
    m_Scene = QuonCreateSceneManager("Velmor SceneManager Principal");
    g.m_SceneManager = m_Scene;
    g.CreateLights(1);
    g.CreateSky(1);
    g.StartEngineSound();
  }
  void TearDown() override {
    Finish();
    unsetenv("VELMOR_AUDIO_CAPTURE");
    vhost::ClockSetStep(0, 0);
  }
  // The game goes, and with it the mixer: the captured sound is complete.
  void Finish() {
    if (!m_Game) return;
    rkGameManager &g = *m_Game;
    g.m_CarActors[0] = nullptr;
    g.m_PlayerActor = nullptr;
    m_Car->Release();
    g.m_pSynchro->Release();
    g.m_pSynchro = nullptr;
    g.m_SceneManager = nullptr;
    m_Game.reset();
    g_pGame = nullptr;
    QuonDeleteAllObjects();
  }

  // One frame at (x, z) with the car's speed, the world around it following in the frame's
  // order; the computer's new line, if any, is noted.
  void Frame(float x, float z, float speed) {
    rkGameManager &g = *m_Game;
    m_Car->m_Speed = speed;
    g.m_PrevCarPosition[0] = g.m_CarPosition[0];
    g.m_PrevCarPosition[2] = g.m_CarPosition[2];
    g.m_CarPosition[0] = x;
    g.m_CarPosition[2] = z;
    g.m_pSoundMixer->Update();
    g.UpdateViewZones();
    g.UpdateTriggers();
    g.UpdateDayNight();
    g.UpdateStorm();
    g.UpdateSky();
    g.UpdateRandomEffects();
    g.UpdateEnginePitch();
    vhost::ClockFramePresented();
    Pump();
    ++m_Frames;
    Listen();
  }
  // The output is mixed up to the clock's time (a sound's position is asked, as a sound card
  // would pull it), so that the captured sound keeps the replay's time line.
  void Pump() {
    rkSoundMixer *mixer = m_Game->m_pSoundMixer;
    if (mixer->FindSound(mixer->AvailableSoundsList, m_Game->m_EngineID) == RKMIXER_FOUND)
      static_cast<rkSound *>(mixer->AvailableSoundsList->m_Current->m_Object)->GetPositionBytes();
  }
  // Drives in a straight line from (x0, z0) to (x1, z1) at `speed` units a frame.
  void Drive(float x0, float z0, float x1, float z1, float speed) {
    float dx = x1 - x0, dz = z1 - z0, length = std::sqrt(dx * dx + dz * dz);
    int steps = std::max(1, (int)(length / speed));
    for (int i = 0; i <= steps; ++i)
      Frame(x0 + dx * i / steps, z0 + dz * i / steps, i == steps ? 0.0f : speed);
  }
  void Wait(float x, float z, int frames) {
    for (int i = 0; i < frames; ++i) Frame(x, z, 0.0f);
  }
  double Seconds() const { return m_Frames * kFrameMs / 1000.0; }

  // The lines the computer started, known by their sound.
  void Listen() {
    rkSynchroManager *s = m_Game->m_pSynchro;
    if (s->m_EntryCount == 0 || s->m_Sound == nullptr) return;
    std::string line = "?";
    std::vector<uint8_t> heard = BufferBytes(s->m_Sound->DirectX());
    for (const auto &candidate : m_Lines)
      if (heard == candidate.second) line = candidate.first;
    m_Said.push_back(line);
    m_SaidAt.push_back(Seconds());
    s->m_EntryCount = 0;
  }
  // The decoded sound of every line the road rules can say.
  void ReadLines() {
    const char *const codes[] = {"ST02", "ST03", "FE01", "FE02", "FE03", "FE04", "RP01",
                                 "RP02", "RP03", "CD01", "FG01", "OD01", "LI01", "NG01",
                                 "MD01", "MG01", "ND01", "ND02", "MD02", "MG02"};
    for (const char *code : codes) {
      rkSoundDirectX *probe =
          new rkSoundDirectX(m_Game->m_pSoundMixer->m_DirectSound, "probe", 1, -1);
      probe->Hold();
      std::string file = std::string("Synchro\\KOR") + code + ".S8B";
      if (probe->LoadS8B(file.c_str()) == 0) m_Lines[code] = BufferBytes(probe);
      probe->Release();
    }
  }
  // The whole sound buffer of a sound.
  static std::vector<uint8_t> BufferBytes(rkSoundDirectX *sound) {
    std::vector<uint8_t> bytes;
    if (sound == nullptr || sound->m_Buffer == nullptr) return bytes;
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (sound->m_Buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) != DS_OK)
      return bytes;
    bytes.assign((uint8_t *)p1, (uint8_t *)p1 + n1);
    sound->m_Buffer->Unlock(p1, n1, p2, n2);
    return bytes;
  }
  bool Said(const std::string &code) const {
    for (const std::string &s : m_Said)
      if (s.find(code) != std::string::npos) return true;
    return false;
  }
  // A sound's decoded length, to tell which file a channel holds.
  int32_t Length(uint32_t id) {
    rkSoundMixer *mixer = m_Game->m_pSoundMixer;
    if (mixer->FindSound(mixer->AvailableSoundsList, id) != RKMIXER_FOUND) return -1;
    return static_cast<rkSound *>(mixer->AvailableSoundsList->m_Current->m_Object)->m_Length;
  }
  int32_t FileLength(const char *file) {
    rkSoundMixer *mixer = m_Game->m_pSoundMixer;
    uint32_t id = m_Game->m_EffectsID;
    mixer->LoadSound(id, file, 1);
    return Length(id);
  }

  std::unique_ptr<rkGameManager> m_Game;
  QnSceneManager *m_Scene = nullptr;
  rkActor *m_Car = nullptr;
  rkActor *m_Lights[4] = {};
  rkBitmap *m_Mouth = nullptr;
  std::string m_Capture;
  int m_Frames = 0;
  std::map<std::string, std::vector<uint8_t>> m_Lines;
  std::vector<std::string> m_Said;
  std::vector<double> m_SaidAt;
};

const std::vector<float> kOnlyTheComputer = {0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<float> kTheWorldsVolumes = {};

TEST_F(AroundReplayTest, StopSignDrivenThroughSaysItsLine) {
  Start(kOnlyTheComputer);
  // B1 northbound, from the bend to the junction with L4, without stopping.
  Drive(100, -60, 100, -31, 0.5f);
  ASSERT_EQ(m_Said.size(), 1u);
  EXPECT_EQ(m_Said[0], "ST03");
  double said = m_SaidAt[0];
  Wait(100, -31, 50);
  Finish();
  Capture c = ReadCapture(m_Capture);
  ASSERT_GT(c.rate, 0);
  // Silence (every channel at volume 0) until the line, then the computer's voice.
  EXPECT_LT(c.Level(0.1, said - 0.1), 20.0);
  EXPECT_GT(c.Level(said, said + 0.5), 300.0);
}

TEST_F(AroundReplayTest, StoppingAtTheStopSign) {
  Start(kOnlyTheComputer);
  Drive(100, -60, 100, -40, 0.5f);
  Wait(100, -40, 10);
  Drive(100, -40, 100, -31, 0.5f);
  ASSERT_EQ(m_Said.size(), 1u);
  EXPECT_EQ(m_Said[0], "ST02");
}

TEST_F(AroundReplayTest, StoppingAtARedLightPassesItsCheck) {
  Start(kOnlyTheComputer);
  // G1 northbound to the crossroads J0: light 3, red (flag 0 clear) while the car waits.
  m_Lights[3]->m_Flags[0] = 0;
  Drive(0, -34, 0, -19, 0.5f);
  Wait(0, -19, 25);
  m_Lights[3]->m_Flags[0] = 1;  // green
  Wait(0, -19, 25);
  Drive(0, -19, 0, -10, 0.5f);
  std::vector<std::string> expected = {"FE01", "FE04", "FE02"};
  EXPECT_EQ(m_Said, expected);
}

TEST_F(AroundReplayTest, RunningTheRedLightIsTold) {
  Start(kOnlyTheComputer);
  m_Lights[3]->m_Flags[0] = 0;
  Drive(0, -34, 0, -10, 0.5f);
  std::vector<std::string> expected = {"FE01", "FE03"};
  EXPECT_EQ(m_Said, expected);
}

TEST_F(AroundReplayTest, RoundaboutTakenTheWrongWayIsTold) {
  Start(kOnlyTheComputer);
  // C2 westbound into the roundabout from the east; once the computer has finished, round it
  // clockwise.
  Drive(-48, -10, -78, -10, 0.5f);
  Wait(-78, -10, 200);
  const float kPi = 3.14159265f;
  for (int degrees = 0; degrees >= -120; degrees -= 2)
    Frame(-90 + 12 * std::cos(degrees * kPi / 180), -10 + 12 * std::sin(degrees * kPi / 180),
          0.4f);
  ASSERT_GE(m_Said.size(), 3u);
  EXPECT_EQ(m_Said[0], "RP01");
  EXPECT_EQ(m_Said[1], "RP02");
  EXPECT_EQ(m_Said[2], "RP03");
}

TEST_F(AroundReplayTest, RoundaboutTakenTheRightWaySaysNothingMore) {
  Start(kOnlyTheComputer);
  Drive(-48, -10, -78, -10, 0.5f);
  Wait(-78, -10, 200);
  const float kPi = 3.14159265f;
  for (int degrees = 0; degrees <= 200; degrees += 2)
    Frame(-90 + 12 * std::cos(degrees * kPi / 180), -10 + 12 * std::sin(degrees * kPi / 180),
          0.4f);
  std::vector<std::string> expected = {"RP01", "RP02"};
  EXPECT_EQ(m_Said, expected);
}

TEST_F(AroundReplayTest, GhostZoneSwitchesRadioAmbienceLightsAndSky) {
  Start({0, 0, 0, 1, 1, 1, 0, 0});
  rkGameManager &g = *m_Game;
  int32_t ghostRadio = FileLength("Sounds\\Radio7.S8B");
  g.ToggleRadio();
  int32_t chosen = Length(g.m_RadioID);
  g.PlayAmbient(0);
  uint32_t dayColour = g.m_pSun->GetColor();
  // E1 northbound, across z 120 from zone 41 into zone 42.
  Drive(-90, 105, -90, 119, 0.5f);
  EXPECT_EQ(g.m_Zone, 41);
  EXPECT_EQ(g.m_bGhostWorld, 0);
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 0u);
  Drive(-90, 119, -90, 122, 0.5f);
  EXPECT_EQ(g.m_Zone, 42);
  EXPECT_EQ(g.m_bGhostWorld, 1);
  EXPECT_EQ(Length(g.m_RadioID), ghostRadio);
  EXPECT_EQ(g.m_pSoundMixer->GetState(g.m_RadioID), RKSOUND_PLAYING);
  EXPECT_EQ(g.m_AmbientIndex, 1);
  EXPECT_EQ(g.m_pSoundMixer->GetState(g.m_AmbientID[1]), RKSOUND_PLAYING);
  EXPECT_EQ(g.m_pSoundMixer->GetState(g.m_AmbientID[0]), RKSOUND_STOPPED);
  Drive(-90, 122, -90, 140, 0.5f);
  EXPECT_NE(g.m_pSun->GetColor(), dayColour);
  EXPECT_EQ(g.m_pSun->GetColor() & 0xFFFFFF, 0x0C0C55u);  // t = 1/20: (0.05, 0.05, 0.335)
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 8u);           // the ghost look
  EXPECT_EQ(g.m_bSkyChange, 0);
  // And back: the chosen station, the countryside, day.
  Drive(-90, 140, -90, 110, 0.5f);
  EXPECT_EQ(g.m_bGhostWorld, 0);
  EXPECT_EQ(Length(g.m_RadioID), chosen);
  EXPECT_EQ(g.m_AmbientIndex, 0);
  EXPECT_EQ(g.m_pSkyClip->m_CurrentFrame, 0u);
  EXPECT_EQ(g.m_pSun->GetColor() & 0xFFFFFF, 0xF2F2F6u);  // t = 19/20
}

TEST_F(AroundReplayTest, EnginePitchRisesWithSpeed) {
  Start({0, 1, 0, 0, 0, 0, 0, 0});
  // Standing, then driving: the engine's tone goes from 0.5 to 2 x 0.5 + 0.5 = 1.5 times its
  // recorded pitch.
  // On L3, where no road rule speaks.
  Wait(40, 50, 60);
  double slowFrom = 0.3, slowTo = Seconds() - 0.1;
  Drive(40, 50, 40, 80, 0.5f);
  double fastFrom = slowTo + 0.4, fastTo = Seconds() - 0.2;
  Finish();
  Capture c = ReadCapture(m_Capture);
  ASSERT_GT(c.rate, 0);
  double slow = c.Crossings(slowFrom, slowTo), fast = c.Crossings(fastFrom, fastTo);
  ASSERT_GT(slow, 0);
  EXPECT_NEAR(fast / slow, 3.0, 0.4) << slow << " " << fast;
}

// The mix a child hears on the world's own volumes, driving in the countryside with its
// random effects: switched on, the radio stands at least 10 dB over the mix without it; the
// engine is heard, at least as loud as the countryside and the effects together and no more
// than 42 dB under full scale.
TEST_F(AroundReplayTest, TheRadioIsHeardOverTheDrivingAndTheEngineUnderIt) {
  Start(kTheWorldsVolumes);
  rkGameManager &g = *m_Game;
  g.PlayAmbient(0);
  // Up and down L3, where no road rule speaks, at full speed for `seconds`; the time it began.
  auto driveFor = [&](double seconds) {
    const double from = Seconds();
    for (int i = 0; Seconds() < from + seconds; ++i) {
      const int leg = i % 120;  // 60 frames up from z 50 to z 80, 60 back
      Frame(40, 50 + 0.5f * (float)(leg < 60 ? leg : 120 - leg), 0.5f);
    }
    return from;
  };
  const double kSpan = 15;
  const double plain = driveFor(kSpan);
  g.ToggleRadio();
  ASSERT_EQ(g.m_RadioOn, 1);
  const double radio = driveFor(kSpan);
  g.ToggleRadio();
  ASSERT_EQ(g.m_RadioOn, 0);
  // The same drive with the engine silenced: what is left is the countryside and the effects.
  ASSERT_EQ(g.m_pSoundMixer->SetVolume(g.m_EngineID, 0.0f), 0);
  const double quiet = driveFor(kSpan);
  Finish();
  EXPECT_TRUE(m_Said.empty()) << m_Said[0];
  Capture c = ReadCapture(m_Capture);
  ASSERT_GT(c.rate, 0);
  // Each stretch without its first second, where the channels change.
  const double withEngine = c.Power(plain + 1, plain + kSpan),
               withRadio = c.Power(radio + 1, radio + kSpan),
               withoutEngine = c.Power(quiet + 1, quiet + kSpan);
  const double mixDb = Capture::PowerDecibels(withEngine),
               radioDb = Capture::PowerDecibels(withRadio),
               restDb = Capture::PowerDecibels(withoutEngine),
               engineDb = Capture::PowerDecibels(withEngine - withoutEngine);
  EXPECT_GE(radioDb - mixDb, 10.0) << "radio " << radioDb << " dB, mix " << mixDb << " dB";
  EXPECT_GE(engineDb, restDb) << "engine " << engineDb << " dB, the rest " << restDb << " dB";
  EXPECT_GT(engineDb, -42.0);
}

}  // namespace
