// Trigger map and road rules: the table as built, the enter, exit and stay calls as the car
// moves over the map, and what the computer says at signs, stop signs, traffic lights and the
// roundabout; the petrol pause and the reset row.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuonImageSearch.h"
#include "game_test_dir.h"
#include "host/clock.h"
#include "rkActor.h"
#include "rkBitmap.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "rkZone2D.h"
#include "s8b_writer.h"
#include "tac_writer.h"
#include "world_map_fixture.h"

namespace {

// Every value 0..255 appears: pixel (column, row) is row x 32 + column, modulo 256.
const int32_t kMapWidth = 32;
// Value 82, for instance, lies at column 18 of row 2, since 2 x 32 + 18 = 82. On() inverts this
// formula to find a pixel for a wanted value.
uint8_t ValueAt(int32_t column, int32_t row) { return (uint8_t)((row * 32 + column) % 256); }

// The lines the computer can say, each with a mouth table of its own length.
const char *const kLines[] = {"ST02", "ST03", "FE01", "FE02", "FE03", "FE04", "RP02", "RP03",
                              "CD01", "MD02", "GD02", "V201", "RP01"};

// Fixture that drives a car over a generated map and records which line the computer starts. The
// table is built once per test, so state left in its rows by one case is still there for the next
// case of the same test.
class TriggersTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    ASSERT_EQ(mkdir("Map", 0700), 0);
    ASSERT_EQ(mkdir("Synchro", 0700), 0);
    ASSERT_TRUE(WriteIndexMap("Map/planinter.bmp", kMapWidth, ValueAt));
    QuonAddImageSearchPath("Map");
    S8BDesc voice;
    voice.data = S8BSamples16(std::vector<int16_t>(2205, 500));
    // Starts at 1 because Listen() takes an entry count of 0 to mean that no line was started.
    uint16_t length = 1;
    for (const char *line : kLines) {
      std::string stem = std::string("Synchro/KOR") + line;
      ASSERT_TRUE(S8BWriteFile(stem + ".S8B", voice));
      // The number of mouth entries identifies the line: ST02 gets 1, ST03 gets 2, and so on up to
      // 13 for RP01. Two lines of equal length could not be told apart in Listen().
      ASSERT_TRUE(TacWriteFile(stem + ".TAC", std::vector<uint16_t>(length, 1)));
      m_LineOfLength[length++] = line;
    }
    m_Game.reset(new rkGameManager("x"));
    g_pGame = m_Game.get();
    rkGameManager &g = *m_Game;
    // The window handle is a made-up number; no window is created for these tests.
    g.m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(0x9ABC),
                                               -1, 1, nullptr, 0, 1, 0);
    g.m_pSoundMixer->Hold();
    m_Target = new rkBitmap16(40, 20);
    g.m_pSynchro = new rkSynchroManager("Synchro", m_Target, g.m_pSoundMixer);
    g.m_pSynchro->Hold();
    m_Car = new rkActor(&g, nullptr, "ActVoiture");
    m_Car->Hold();
    g.m_CarActors[0] = m_Car;
    g.LoadTriggerMap("planinter.bmp");
    g.BuildTriggerTable();
  }
  // The car is taken out of the game's slot before its release, and the synchro manager is
  // released and cleared while the game still exists, so the game is destroyed without pointers to
  // either. The global pointer is cleared last.
  void TearDown() override {
    rkGameManager &g = *m_Game;
    g.m_CarActors[0] = nullptr;
    m_Car->Release();
    g.m_pSynchro->Release();
    g.m_pSynchro = nullptr;
    m_Game.reset();
    g_pGame = nullptr;
  }
  // One frame on the trigger value v.
  void On(int v) {
    // Value 130 gives column 2 and row 4, as 4 x 32 + 2 = 130. The values used fit in the first
    // eight rows of the map.
    m_Game->m_CarPosition[0] = WorldOfColumn(kMapWidth, v % 32);
    m_Game->m_CarPosition[2] = WorldOfRow(kMapWidth, v / 32);
    m_Game->UpdateTriggers();
  }
  // Each value is one frame, so a value given twice in a row means staying on it, and a change of
  // value means leaving one row and entering another.
  void Drive(const std::vector<int> &values) {
    for (int v : values) On(v);
  }
  // The lines said since the last call, in order (each cut short so that the next can start).
  std::string Said() {
    std::string said = m_Said;
    m_Said.clear();
    return said;
  }
  // Collects the line just initialised, if any.
  void Listen() {
    // Reads the synchro manager's entry count, which equals the length of the mouth table just
    // loaded, and turns it back into the line's code. Codes are joined by one blank, in the order
    // they were started.
    rkSynchroManager *s = m_Game->m_pSynchro;
    if (s->m_EntryCount == 0) return;
    if (!m_Said.empty()) m_Said += " ";
    m_Said += m_LineOfLength[(int)s->m_EntryCount];
    // Without this the same line would be collected again on the next frame.
    s->m_EntryCount = 0;
    // The sound is cut because the roundabout rule keeps silent while the computer is speaking; a
    // line left playing could suppress the next one.
    m_Game->m_pSoundMixer->Stop(s->m_SoundID);
  }
  void DriveListening(const std::vector<int> &values) {
    for (int v : values) {
      On(v);
      Listen();
    }
  }
  // The row's live data, not a copy: tests read the state the rules keep there and also write to
  // it.
  intptr_t *Data(int row) { return m_Game->m_pTriggers[row].m_Data; }

  std::unique_ptr<rkGameManager> m_Game;
  rkBitmap *m_Target = nullptr;
  rkActor *m_Car = nullptr;
  std::map<int, std::string> m_LineOfLength;
  std::string m_Said;
};

TEST_F(TriggersTest, TableAsBuilt) {
  rkGameManager &g = *m_Game;
  ASSERT_NE(g.m_pTriggerMap, nullptr);
  EXPECT_EQ(g.m_TriggerHalf, 16);
  // The factor is a float widened to double. Written as a double constant it would differ from
  // about the eighth digit on and fail this comparison.
  EXPECT_DOUBLE_EQ(g.m_TriggerScale, 32.0 * (double)0.002349624f);
  const char *names[] = {"Fonction Module",        "Fonction Out Zone no conso",
                         "In Panneau Func",        "Out Panneau Func",
                         "Out Check Vitesse Func", "Over Test Vitesse Func",
                         "Out Test Vitesse Func",  "Out Init RP",
                         "Out Test RP",            "Reset Panneaux Func"};
  for (int i = 0; i < RKGAME_TRIGGERFUNCS; ++i) EXPECT_STREQ(g.m_TriggerFuncs[i]->m_Name, names[i]);
  rkTriggerZone *t = g.m_pTriggers;
  rkZone2DFunc **f = g.m_TriggerFuncs;
  // Rows 10 to 17 carry module numbers 1 to 8, so row 17 holds 8.
  for (int m = 1; m <= 8; ++m) {
    EXPECT_EQ(t[9 + m].m_Enter, f[0]);
    EXPECT_EQ(t[9 + m].m_Data[0], m);
  }
  // Sign codes packed four characters to a word, the first on top.
  EXPECT_EQ(t[24].m_Data[1], (intptr_t)0x43443031);  // CD01
  EXPECT_EQ(t[62].m_Data[1], (intptr_t)0x56323031);  // V201
  EXPECT_EQ(t[80].m_Data[1], (intptr_t)0x4D443032);  // MD02
  // A two-character code fills only the low half of the word: S is 0x53 and T is 0x54.
  EXPECT_EQ(t[82].m_Data[0], (intptr_t)0x5354);      // ST
  EXPECT_EQ(t[135].m_Data[0], (intptr_t)0x4645);     // FE
  EXPECT_EQ(t[135].m_Data[5], 6);
  // Rows of one light are linked by the addresses of their data. For light 6 the second row of the
  // pair is 121, the waiting zone 135 and the exit row 145; both 121 and 145 point to the data of
  // 135, so a change there is seen from either.
  EXPECT_EQ(t[121].m_Data[1], reinterpret_cast<intptr_t>(t[135].m_Data));
  EXPECT_EQ(t[121].m_Data[4], reinterpret_cast<intptr_t>(t[145].m_Data));
  EXPECT_EQ(t[145].m_Data[7], reinterpret_cast<intptr_t>(t[135].m_Data));
  EXPECT_EQ(t[95].m_Data[1], 5);  // row 90 + s is sector s
  // The reset row holds the table's own address, which gives its function access to the other
  // rows.
  EXPECT_EQ(t[255].m_Data[0], reinterpret_cast<intptr_t>(t));
  // 67 and 68 are no pair; 57 to 60 and 81 have nothing either.
  for (int row : {0, 57, 60, 67, 68, 81, 99, 101, 129, 150, 254}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(t[row].m_Enter, nullptr);
    EXPECT_EQ(t[row].m_Exit, nullptr);
    EXPECT_EQ(t[row].m_Stay, nullptr);
  }
}

// Entering the first row of a pair arms it, and entering the second speaks if it was armed.
TEST_F(TriggersTest, SignPairsSpeakInOneDirectionOnly) {
  struct Case {
    const char *name;
    std::vector<int> values;
    const char *said;
  };
  // Ground without a rule between the two rows does not disarm the pair. The last case follows one
  // in which row 80 has spoken, so its silence also shows that speaking uses up the arming.
  const Case cases[] = {
      {"first row then second row", {0, 23, 24, 0}, "CD01"},
      {"second row then first row", {0, 24, 23, 0}, ""},
      {"backing out of the first row and in again", {0, 23, 0, 23, 24, 0}, "CD01"},
      {"the two-character code with a digit", {0, 61, 62, 0}, "V201"},
      {"first, second, back to first", {0, 47, 48, 47, 0}, "GD02"},
      {"a gap between the rows", {0, 79, 0, 80, 0}, "MD02"},
      {"the second row alone", {0, 80, 0}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DriveListening(c.values);
    EXPECT_EQ(Said(), c.said);
  }
}

TEST_F(TriggersTest, StopSign) {
  struct Case {
    const char *name;
    std::vector<std::pair<int, float>> frames;  // value, speed
    const char *said;
  };
  // Only a speed of exactly 0 counts as a stop; 0.001 still earns ST03. The zone speaks at all
  // only after 21 and then 22 were crossed, and a longer stop does not repeat ST02.
  const Case cases[] = {
      {"stopping inside the zone",
       {{0, 1}, {21, 1}, {22, 1}, {82, 1}, {82, 1}, {82, 0.5f}, {82, 0}, {82, 0}, {0, 1}},
       "ST02"},
      {"driving through without stopping", {{0, 1}, {21, 1}, {22, 1}, {82, 1}, {82, 1}, {0, 1}},
       "ST03"},
      {"creeping is not stopping", {{21, 1}, {22, 1}, {82, 1}, {82, 1}, {82, 0.001f}, {0, 1}},
       "ST03"},
      {"the other way says nothing", {{0, 1}, {22, 1}, {21, 1}, {82, 1}, {82, 1}, {0, 1}}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto &frame : c.frames) {
      // Set before On(), so that the rules run in that frame see this frame's speed.
      m_Car->m_Speed = frame.second;
      On(frame.first);
      Listen();
    }
    EXPECT_EQ(Said(), c.said);
    // Leaving the zone must clear what it remembered, or a stop made in one pass would count in
    // the next.
    EXPECT_EQ(Data(82)[1], 0);
    EXPECT_EQ(Data(82)[2], 0);
  }
}

TEST_F(TriggersTest, TrafficLight) {
  rkGameManager &g = *m_Game;
  rkActor *light = new rkActor(&g, nullptr, "Feu01");
  g.PassiveActorsList->AddRear(light);
  struct Case {
    const char *name;
    int32_t flag;
    std::vector<std::pair<int, float>> frames;
    const char *said;
  };
  // With the flag clear the drive ends in FE03, stopped or not. With it set, FE04 and FE02 come
  // only when the car has stood still in the zone; driving through adds nothing to FE01.
  const Case cases[] = {
      {"waiting while the flag is set, then leaving",
       1,
       {{0, 1}, {110, 1}, {111, 1}, {130, 1}, {130, 1}, {130, 0}, {130, 0}, {130, 0}, {140, 1},
        {0, 1}},
       "FE01 FE04 FE02"},
      {"through with the flag clear, without waiting",
       0,
       {{0, 1}, {110, 1}, {111, 1}, {130, 1}, {130, 1}, {140, 1}, {0, 1}},
       "FE01 FE03"},
      {"through with the flag set", 1, {{0, 1}, {110, 1}, {111, 1}, {130, 1}, {140, 1}, {0, 1}},
       "FE01"},
      {"stopped with the flag clear, then leaving",
       0,
       {{0, 1}, {110, 1}, {111, 1}, {130, 1}, {130, 1}, {130, 0}, {130, 0}, {140, 1}, {0, 1}},
       "FE01 FE03"},
      {"the other way", 0, {{0, 1}, {111, 1}, {110, 1}, {130, 1}, {140, 1}, {0, 1}}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The flag stays the same for the whole case, so in the first one the car leaves with it still
    // set.
    light->m_Flags[0] = c.flag;
    for (const auto &frame : c.frames) {
      m_Car->m_Speed = frame.second;
      On(frame.first);
      Listen();
    }
    EXPECT_EQ(Said(), c.said);
  }
  // A light without an actor reads as clear.
  DriveListening({0, 112, 113, 131, 131, 141, 0});
  EXPECT_EQ(Said(), "FE01 FE03");
}

TEST_F(TriggersTest, Roundabout) {
  struct Case {
    const char *name;
    std::vector<int> values;
    const char *said;
  };
  // Values 91 to 98 are sectors 1 to 8, and the driving order counts upwards. RP03 answers a step
  // back by one, including 1 to 8 across the wrap; 8 to 1 is a normal step, and larger jumps are
  // ignored.
  const Case cases[] = {
      {"entering announces", {0, 89, 90, 91, 0}, "RP02"},
      {"in the driving order", {0, 89, 90, 91, 92, 93, 94, 0}, "RP02"},
      {"3 then 2", {0, 89, 90, 93, 92, 0}, "RP02 RP03"},
      {"8 then 1", {0, 89, 90, 98, 91, 0}, "RP02"},
      {"1 then 8", {0, 89, 90, 91, 98, 0}, "RP02 RP03"},
      {"a jump from 8 to 3", {0, 89, 90, 98, 93, 0}, "RP02"},
      {"into 1 from anywhere", {0, 89, 90, 95, 91, 0}, "RP02"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DriveListening(c.values);
    EXPECT_EQ(Said(), c.said);
  }
  // No line while the computer is speaking.
  DriveListening({0, 89, 90, 94});
  EXPECT_EQ(Said(), "RP02");
  m_Game->ComputerSays("Synchro\\KORCD01");
  // Hides this line from Listen(), which would otherwise stop it. It therefore still plays when
  // the car goes from sector 4 back to 3, a move that would otherwise give RP03.
  m_Game->m_pSynchro->m_EntryCount = 0;
  DriveListening({93, 0});
  EXPECT_EQ(Said(), "");
}

TEST_F(TriggersTest, StayEnterAndExitCalls) {
  rkGameManager &g = *m_Game;
  // The clock stands still between presented frames; none is presented here.
  struct SteppedClock {
    // The clock starts at 50000 and gains 10 with each presented frame, hence the 50010 expected
    // below. The destructor restores it even when a failed assertion leaves the test early.
    SteppedClock() { vhost::ClockSetStep(10, 50000); }
    ~SteppedClock() { vhost::ClockSetStep(0, 0); }
  } clock;
  // The petrol pause: entering and leaving row 100 both toggle it.
  g.m_FuelTickTime = 0;
  Drive({0, 100});
  EXPECT_EQ(g.m_bFuelPaused[0], 1);
  EXPECT_EQ(g.m_bFuelPaused[1], 1);
  Drive({100, 100});  // staying calls no enter function
  EXPECT_EQ(g.m_bFuelPaused[0], 1);
  vhost::ClockFramePresented();
  Drive({0});
  EXPECT_EQ(g.m_bFuelPaused[0], 0);
  EXPECT_EQ(g.m_FuelTickTime, 50010u) << "consumption resumes from the time of leaving";
  // Entering it while a screen paused consumption resumes it.
  g.ToggleFuelPause();
  // The row toggles rather than sets the pause, so a pause already in force is lifted on entering
  // and returns on leaving.
  Drive({100});
  EXPECT_EQ(g.m_bFuelPaused[0], 0);
  EXPECT_EQ(g.m_bFuelPaused[1], 0);
  Drive({0});

  // Row 255 resets the sign pairs only.
  Drive({23, 0, 89, 0, 126, 0});
  Data(82)[1] = 1;
  Data(90)[0] = 5;
  EXPECT_EQ(Data(23)[0], 1);
  Drive({255});
  for (int row : {21, 23, 55, 61, 79, 89, 110, 126}) {
    EXPECT_EQ(Data(row)[0], 0) << row;
    EXPECT_EQ(Data(row)[1], 0) << row;
  }
  EXPECT_EQ(Data(82)[1], 1);
  EXPECT_EQ(Data(90)[0], 5);
}

// Without a map the car's position triggers nothing, even over the petrol row, and a file that
// cannot be loaded leaves the map pointer null.
TEST_F(TriggersTest, NoMapNoRules) {
  rkGameManager &g = *m_Game;
  g.FreeTriggerMap();
  g.m_TriggerValue = 0;
  Drive({100});
  EXPECT_EQ(g.m_bFuelPaused[0], 0);
  EXPECT_EQ(g.m_TriggerValue, 0);
  g.LoadTriggerMap("absent.bmp");
  EXPECT_EQ(g.m_pTriggerMap, nullptr);
}

}  // namespace
