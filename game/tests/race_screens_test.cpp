// The race start, the podium, the map, the level choice and the help on the generated world,
// played in the test's process through the game's own frame with a stepped clock and scripted
// mouse and keys: the lines said (seen through the game's Say), the race manager's state, the
// car, the camera and the level afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game_process_test.h"
#include "host/clock.h"
#include "host/headless.h"
#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkCameraActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkList.h"
#include "tone_line.h"
#include "vmd_writer.h"
#include "world_game.h"

namespace {


// The lines of the race start, written 100 ms long so that the sequence's times are known.
const char *const kStartLines[] = {
    "KTRNX10", "KTRNX11", "KTRNX12", "KTRNX13", "KTRNX20", "KTRNX21", "KTRNX22", "KTRNY23",
    "KTRNX30", "KTRNX31", "KTRNX32", "KTRNX40", "KTRNX41", "KTRNX50", "KTRNX51", "KTRNX52",
    "KTRNX53", "KTRNX54", "KTRNX23", "KTRNY20", "KTRNY21", "KTRNY22", "KTRNX70", "KTRNX71",
    "KTRNX72", "KTRNX73", "KTRNX60", "KTRNX61", "KTRNX62", "KTRNX65", "KTRNX66", "KTRNX81",
};

class RaceScreensTest : public GameProcessTest {
 protected:
  void SetUp() override {
    GameProcessTest::SetUp();
    WriteWorld();
    for (const char *line : kStartLines) ASSERT_TRUE(WriteTone("Sounds/" + std::string(line) + ".S8B", 100));
  }

  // The game with its window and device, the world loaded, the first session started, the car
  // arrived at the circuit and every line said recorded.
  rkGameManager &LoadGame(bool sound = true) {
    if (!sound) WritePrivateProfileStringA("General", "Sound", "0", ".\\Velmor.ini");
    rkGameManager &game = StartWorldGame();
    game.m_bWorldChanged = 0;
    game.m_OnSay = [this](const char *file) {
      if (file != nullptr) m_Said.push_back(file);
    };
    return game;
  }
  // Mouse and key events at times from now on (ms after the clock's value now).
  void Script(const std::vector<std::pair<int, std::string>> &events) {
    std::string text;
    uint32_t now = timeGetTime();
    for (const auto &event : events) text += std::to_string(now + (uint32_t)event.first) + " " + event.second + "\n";
    vhost::CurrentHeadless()->SetInputScript(text);
  }
  // A click at (x, y): the move at `at`, the press and the release m_Press and m_Release ms
  // later (by default a frame apart).
  std::vector<std::pair<int, std::string>> Click(int at, int x, int y) const {
    std::string where = std::to_string(x) + " " + std::to_string(y);
    return {{at, "move " + where}, {at + m_Press, "down " + where},
            {at + m_Release, "up " + where}};
  }
  int m_Press = 10, m_Release = 20;
  bool Said(const std::string &line) const {
    return std::find(m_Said.begin(), m_Said.end(), line) != m_Said.end();
  }
  size_t Index(const std::string &line) const {
    return (size_t)(std::find(m_Said.begin(), m_Said.end(), line) - m_Said.begin());
  }
  // The race finished with this ranking (racers from the first place on). The computer's
  // comment is taken away: the cars rolling on while it plays would rank the racers again.
  void FinishRace(rkGameManager &game, std::vector<uint32_t> ranking) {
    unlink("Synchro/KORNX25.S8B");
    rkRaceList *list = game.m_pRaceMan->m_RaceList;
    list->ClearRanking();
    for (uint32_t racer : ranking) list->AppendRank(racer);
    game.m_pRaceMan->m_State = RKRACE_RACING;
    game.m_pRaceMan->m_Finished = 1;
    game.m_bRacing = 1;
  }

  // The game loaded and a race start without the flight, the ready click 1 s in: the time it
  // took, the race running after it.
  uint32_t RaceStartWithoutTheFlight() {
    rkGameManager &game = LoadGame();
    game.EnterCircuit();
    game.m_bRaceIntro = 0;
    Script(Click(1000, 320, 240));
    uint32_t start = timeGetTime();
    game.RaceStartSequence();
    EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
    return timeGetTime() - start;
  }

  std::vector<std::string> m_Said;
};

// The clicks of a test as a mouse makes them: held a frame, or quick, the press and the
// release reaching the game before the same frame.
struct ClickTiming {
  const char *name;
  int press, release;  // ms after the move; the clock steps kStep (10 ms) a frame
};
class ClicksTest : public RaceScreensTest, public ::testing::WithParamInterface<ClickTiming> {
 protected:
  void SetUp() override {
    RaceScreensTest::SetUp();
    m_Press = GetParam().press;
    m_Release = GetParam().release;
  }
};
INSTANTIATE_TEST_SUITE_P(, ClicksTest,
                         ::testing::Values(ClickTiming{"HeldAFrame", 10, 20},
                                           ClickTiming{"PressedAndReleasedAtOnce", 10, 10},
                                           ClickTiming{"BothWithinOneFrame", 11, 19}),
                         [](const ::testing::TestParamInfo<ClickTiming> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(RaceScreensTest, ARaceStartsWithTheFlightTheReadyClickAndTheCountdown) {
  rkGameManager &game = LoadGame();
  ASSERT_NE(game.m_pRaceMan, nullptr);
  game.m_Level = 2;
  game.EnterCircuit();
  ASSERT_EQ(game.m_bRaceIntro, 1);
  // The flight takes 14 s with short lines; the ready click comes after "KTRNX41".
  Script(Click(16000, 320, 240));
  uint32_t start = timeGetTime();
  ASSERT_EQ(game.Tick(), 1);
  uint32_t took = timeGetTime() - start;
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
  EXPECT_EQ(game.m_bRacing, 1);
  EXPECT_EQ(game.m_bRaceIntro, 0);
  EXPECT_GE(took, 16000u) << "the sequence waits for the ready click";
  EXPECT_LT(took, 26000u);
  // The lines in their order: a segment 0 line, the four segments' and the flight's end, the
  // level's, the instructions and the countdown.
  ASSERT_FALSE(m_Said.empty());
  const std::string first = m_Said[0];
  EXPECT_TRUE(first == "Sounds\\KTRNX10.S8B" || first == "Sounds\\KTRNX11.S8B" ||
              first == "Sounds\\KTRNX12.S8B")
      << first;
  const std::vector<std::string> order = {
      "Sounds\\KTRNX13.S8B", "Sounds\\KTRNX22.S8B", "Sounds\\KTRNX21.S8B", "Sounds\\KTRNX20.S8B",
      "Sounds\\KTRNY23.S8B", "Sounds\\KTRNX31.S8B", "Sounds\\KTRNX40.S8B", "Sounds\\KTRNX41.S8B",
      "Sounds\\KTRNX50.S8B", "Sounds\\KTRNX51.S8B", "Sounds\\KTRNX52.S8B", "Sounds\\KTRNX53.S8B",
      "Sounds\\KTRNX54.S8B"};
  size_t at = 0;
  for (const std::string &line : order) {
    size_t found = Index(line);
    ASSERT_LT(found, m_Said.size()) << line;
    EXPECT_GT(found, at) << line;
    at = found;
  }
  EXPECT_FALSE(Said("Sounds\\Derape1.S8B")) << "no flying start without the Up arrow";
  // The view is the driver's seat, the car hidden.
  EXPECT_EQ(game.m_PlayerActor->m_Moveable->IsVisible(), 0);
}

TEST_F(RaceScreensTest, TheUpArrowInTimeAloneGivesTheFlyingStart) {
  // Times after the ready click (the second race of a visit has no flight): the five clips
  // of about a second each follow the 100 ms line "KTRNX50".
  struct Case {
    const char *name;
    std::vector<int> presses;
    bool bonus;
  };
  const std::vector<Case> cases = {
      {"during depar3", {3800}, true},
      {"during depar1 and depar3", {1700, 3800}, false},
      {"during depar4 only", {4950}, false},
      {"held from depar2 into depar3", {2900}, false},
  };
  rkGameManager &game = LoadGame();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_Said.clear();
    game.EnterCircuit();
    game.m_bRaceIntro = 0;
    std::vector<std::pair<int, std::string>> events = Click(1000, 320, 240);
    for (int press : c.presses) {
      int hold = std::string(c.name).find("held") != std::string::npos ? 1000 : 100;
      events.push_back({1020 + press, "keydown UP"});
      events.push_back({1020 + press + hold, "keyup UP"});
    }
    Script(events);
    ASSERT_EQ(game.Tick(), 1);
    EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
    EXPECT_FALSE(Said("Sounds\\KTRNX13.S8B")) << "no flight";
    EXPECT_EQ(Said("Sounds\\Derape1.S8B"), c.bonus);
    if (c.bonus) {
      EXPECT_FLOAT_EQ(game.m_PlayerActor->m_Speed, 0.5f);
    }
    game.m_pRaceMan->Reset();
    game.m_PlayerActor->m_Speed = 0.0f;
  }
}

TEST_F(RaceScreensTest, CountdownClipsThatCannotBeOpenedCountAsEnded) {
  for (int clip = 0; clip < 5; ++clip)
    ASSERT_EQ(unlink(("Vmd/depar" + std::to_string(clip) + ".vmd").c_str()), 0);
  const uint32_t took = RaceStartWithoutTheFlight();
  EXPECT_TRUE(Said("Sounds\\KTRNX54.S8B"));
  // The lines of 100 ms alone: well under the second each clip takes.
  EXPECT_LT(took, 2500u);
}

// "Loop while the voice channel plays or the clip has not ended": however long its clip, a
// countdown step lasts until the clip has ended. The last clip here has 400 frames, each shown
// at most once per 67 ms, so it lasts 400 x 67 ms = 26.8 s after the ready click; the others
// cannot be opened and count as ended.
TEST_F(RaceScreensTest, ACountdownStepLastsUntilItsClipHasEndedHoweverLong) {
  for (int clip = 0; clip < 4; ++clip)
    ASSERT_EQ(unlink(("Vmd/depar" + std::to_string(clip) + ".vmd").c_str()), 0);
  std::vector<VmdPicture> pictures(400);
  for (size_t f = 0; f < pictures.size(); ++f) {
    pictures[f].width = pictures[f].height = 4;
    pictures[f].bytesPerPixel = 3;
    pictures[f].pixels.assign(4 * 4 * 3, (uint8_t)f);
  }
  ASSERT_TRUE(VmdWriteFile("Vmd/depar4.vmd",
                           VmdClipFromPictures(VMD_FLAG_24BIT, 0, 0, pictures, VmdEncoding())));
  EXPECT_GE(RaceStartWithoutTheFlight(), 1000u + 26800u);
}

TEST_F(RaceScreensTest, WithoutSoundTheRaceStartsAtOnce) {
  rkGameManager &game = LoadGame(false);
  ASSERT_EQ(game.m_pSoundMixer, nullptr);
  game.EnterCircuit();
  long presents = vhost::CurrentHeadless()->PresentCount();
  game.RaceStartSequence();
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
  EXPECT_EQ(vhost::CurrentHeadless()->PresentCount(), presents) << "nothing drawn";
  EXPECT_EQ(game.m_bRaceIntro, 0);
}

// The statistics' fourth line, at y 80 while a race manager's state is not 0: "Leader %d - Lap
// %d/%d - r %5.3f", with " - WW" while driving the wrong way. Compared, yellow on blue, with
// the same text drawn by the system's own text output.
TEST_F(RaceScreensTest, TheStatisticsShowTheRaceLineWithTheWrongWayMark) {
  WritePrivateProfileStringA("General", "Debug", "1", ".\\Velmor.ini");
  rkGameManager &game = LoadGame();
  ASSERT_EQ(game.m_Debug, 1);
  rkActionRaceMan *race = game.m_pRaceMan;
  game.EnterCircuit();
  race->m_State = RKRACE_RACING;
  race->m_RaceList->ClearRanking();
  for (uint32_t racer : {3u, 0u, 1u, 2u}) race->m_RaceList->AppendRank(racer);
  race->m_PlayerLaps = 1;
  race->m_LapsToWin = 4;
  ASSERT_TRUE(race->m_RaceList->FindRacer(game.m_PlayerActor));
  race->m_RaceList->CurrentRecord()->m_PathAction->m_Progress = 12.5f;
  // Each pixel of the line's 8-pixel row at y 80: 1 where it is yellow, 0 where blue, 2 else.
  auto kind = [](uint32_t c) {
    int r = (int)(c >> 16) & 0xFF, g = (int)(c >> 8) & 0xFF, b = (int)c & 0xFF;
    return r > 200 && g > 200 && b < 60 ? 1 : b > 200 && r < 60 && g < 60 ? 0 : 2;
  };
  auto shown = [&](size_t length) {
    game.m_pDevice->ClearBackBuffer();
    game.Present();
    vhost::HeadlessWindow window;
    EXPECT_TRUE(vhost::CurrentHeadless()->GetWindow(vhost::CurrentHeadless()->LastCreatedWindow(),
                                                    &window));
    std::vector<int> cells;
    for (int y = 80; y < 88; ++y)
      for (int x = 0; x < (int)length * 8; ++x) {
        uint32_t c = window.frame[(size_t)y * (size_t)window.frameWidth + (size_t)x];
        cells.push_back(kind(c));
      }
    return cells;
  };
  auto drawn = [&](const std::string &text) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = (LONG)text.size() * 8;
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetTextColor(dc, 0x00FFFF);
    SetBkColor(dc, 0xFF0000);
    TextOutA(dc, 0, 0, text.c_str(), (int)text.size());
    std::vector<int> cells;
    for (size_t i = 0; i < text.size() * 64; ++i) {
      uint32_t c = ((const uint32_t *)bits)[i] & 0xFFFFFF;
      cells.push_back(kind(c));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return cells;
  };
  const std::string line = "Leader 3 - Lap 1/4 - r 12.500", wrongWay = line + " - WW";
  race->m_PlayerReversed = 1;
  EXPECT_EQ(shown(wrongWay.size()), drawn(wrongWay));
  race->m_PlayerReversed = 0;
  EXPECT_EQ(shown(line.size()), drawn(line));
  EXPECT_NE(shown(wrongWay.size()), drawn(wrongWay));
}

TEST_F(RaceScreensTest, TheWrongWayLineIsSaidOncePerEpisode) {
  rkGameManager &game = LoadGame();
  rkActionRaceMan *race = game.m_pRaceMan;
  race->m_State = RKRACE_RACING;
  race->m_Finished = 0;
  struct Step {
    int32_t reversed;
    int32_t said;
  };
  for (const Step &step : {Step{1, 1}, Step{1, 1}, Step{0, 0}, Step{1, 1}}) {
    race->m_PlayerReversed = step.reversed;
    game.UpdateRace();
    EXPECT_EQ(game.m_bWrongWaySaid, step.said);
  }
  race->m_State = RKRACE_SETUP;
  race->m_PlayerReversed = 0;
  game.UpdateRace();
  EXPECT_EQ(game.m_bWrongWaySaid, 1) << "no race, no change";
}

TEST_P(ClicksTest, PodiumOfAWinnerDancesAndNonLeavesTheCircuit) {
  rkGameManager &game = LoadGame();
  game.EnterCircuit();
  FinishRace(game, {0, 2, 1, 3});
  // The door once the presentation and the dance are over, then "Non".
  std::vector<std::pair<int, std::string>> events = Click(20000, 590, 440);
  for (const auto &e : Click(21000, 380, 250)) events.push_back(e);
  Script(events);
  game.UpdateRace();
  // Places 4 to 1 with their names, the winner's line last, then the congratulations, the dance
  // and the question.
  const std::vector<std::string> order = {
      "Sounds\\KTRNX73.S8B", "Sounds\\KTRNX22.S8B", "Sounds\\KTRNX72.S8B", "Sounds\\KTRNX20.S8B",
      "Sounds\\KTRNX71.S8B", "Sounds\\KTRNX21.S8B", "Sounds\\KTRNX70.S8B", "Sounds\\KTRNY23.S8B",
      "Sounds\\Danse15.S8B", "Sounds\\KTRNX81.S8B"};
  size_t at = 0;
  std::string said;
  for (const std::string &line : m_Said) said += line + " ";
  for (const std::string &line : order) {
    size_t found = Index(line);
    ASSERT_LT(found, m_Said.size()) << line;
    EXPECT_GE(found, at) << line << " in " << said;
    at = found;
  }
  size_t dance = Index("Sounds\\Danse15.S8B");
  ASSERT_GE(dance, 2u);
  const std::string c1 = m_Said[dance - 2], c2 = m_Said[dance - 1];
  EXPECT_TRUE(c1 == "Sounds\\KTRNX60.S8B" || c1 == "Sounds\\KTRNX61.S8B" ||
              c1 == "Sounds\\KTRNX62.S8B") << c1;
  EXPECT_TRUE(c2 == "Sounds\\KTRNX65.S8B" || c2 == "Sounds\\KTRNX66.S8B") << c2;
  // "Non": the open world at the circuit's gate, turned round, inside view, the quit question
  // back on the door.
  EXPECT_EQ(game.m_bRacing, 0);
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_SETUP);
  EXPECT_EQ(game.m_Place, 8);
  EXPECT_EQ(game.m_GameMode, 0);
  EXPECT_EQ(game.m_ZoneForced, 0);
  EXPECT_NEAR(game.m_Fov, 3.14159265f / 3.0f, 1e-5f);
  EXPECT_EQ(game.m_CameraActor->m_ViewMode, 0);
  EXPECT_EQ(game.m_pQuitZone->GetClickFunc(1), game.m_pQuitFunc);
  QnVector p;
  game.m_PlayerActor->m_Moveable->GetPosition(p);
  EXPECT_NEAR(p.x, game.m_EntryPoints[8].m_X, 1e-3f);
  EXPECT_NEAR(p.z, game.m_EntryPoints[8].m_Z, 1e-3f);
}

TEST_P(ClicksTest, PodiumOfARaceLostHasNoDanceAndOuiRacesAgain) {
  rkGameManager &game = LoadGame();
  game.m_Level = 3;
  game.EnterCircuit();
  FinishRace(game, {3, 0, 1, 2});
  std::vector<std::pair<int, std::string>> events = Click(15000, 590, 440);
  for (const auto &e : Click(16000, 240, 250)) events.push_back(e);
  Script(events);
  game.UpdateRace();
  EXPECT_TRUE(Said("Sounds\\KTRNY22.S8B")) << "the winner's name at the first place";
  EXPECT_TRUE(Said("Sounds\\KTRNX23.S8B")) << "the player second";
  EXPECT_FALSE(Said("Sounds\\Danse15.S8B"));
  EXPECT_FALSE(Said("Sounds\\KTRNX60.S8B") || Said("Sounds\\KTRNX61.S8B") ||
               Said("Sounds\\KTRNX62.S8B"));
  EXPECT_TRUE(Said("Sounds\\KTRNX81.S8B"));
  // "Oui": a new race of 2 x 3 laps, set up for its start sequence.
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_SETUP);
  EXPECT_EQ(game.m_pRaceMan->m_Finished, 0);
  EXPECT_EQ(game.m_pRaceMan->m_LapsToWin, 6);
}

// "The podium never runs its Non steps without an answer": the game window closed while
// "race again?" is asked leaves the finished race, the circuit and the car as they were.
TEST_F(RaceScreensTest, APodiumEndedByTheClosedWindowAnswersNothing) {
  rkGameManager &game = LoadGame();
  game.EnterCircuit();
  FinishRace(game, {3, 0, 1, 2});
  game.m_Place = 3;
  std::vector<std::pair<int, std::string>> events = Click(15000, 590, 440);
  events.push_back({16000, "close"});
  Script(events);
  game.UpdateRace();
  EXPECT_TRUE(Said("Sounds\\KTRNX81.S8B")) << "the question was asked";
  EXPECT_EQ(g_bWindowClosed, 1);
  EXPECT_EQ(game.m_pRaceMan->m_Finished, 1);
  EXPECT_EQ(game.m_bRacing, 1);
  EXPECT_EQ(game.m_GameMode, 4);
  EXPECT_EQ(game.m_Place, 3);
  EXPECT_EQ(game.m_pQuitZone->GetClickFunc(1), game.m_pCircuitFunc);
}

// "A click during a place line skips that racer's name and goes on with the next place": one
// short click during the fourth place's line skips the fourth racer's name only; every later
// place has its name.
TEST_P(ClicksTest, OneClickDuringAPlaceLineSkipsThatRacersNameOnly) {
  rkGameManager &game = LoadGame();
  game.EnterCircuit();
  FinishRace(game, {3, 0, 1, 2});
  std::vector<std::pair<int, std::string>> events = Click(20, 320, 380);  // in the 100 ms line
  for (const auto &e : Click(3000, 590, 440)) events.push_back(e);
  for (const auto &e : Click(4000, 380, 250)) events.push_back(e);
  Script(events);
  game.UpdateRace();
  EXPECT_FALSE(Said("Sounds\\KTRNX21.S8B")) << "the fourth, opponent 2, not named";
  const std::vector<std::string> order = {
      "Sounds\\KTRNX73.S8B", "Sounds\\KTRNX72.S8B", "Sounds\\KTRNX20.S8B",
      "Sounds\\KTRNX71.S8B", "Sounds\\KTRNX23.S8B", "Sounds\\KTRNX70.S8B",
      "Sounds\\KTRNY22.S8B"};
  ASSERT_GE(m_Said.size(), order.size());
  EXPECT_EQ(std::vector<std::string>(m_Said.begin(), m_Said.begin() + (long)order.size()), order);
}

TEST_F(RaceScreensTest, ARankWithoutRacerIsSkipped) {
  rkGameManager &game = LoadGame();
  game.EnterCircuit();
  FinishRace(game, {});  // no ranking: every place answers -1
  ASSERT_EQ(game.m_pRaceMan->GetRankedRacer(1), -1);
  std::vector<std::pair<int, std::string>> events = Click(8000, 590, 440);
  for (const auto &e : Click(9000, 380, 250)) events.push_back(e);
  Script(events);
  game.UpdateRace();
  EXPECT_TRUE(Said("Sounds\\KTRNX70.S8B")) << "the places are still announced";
  for (const char *name : {"KTRNX20", "KTRNX21", "KTRNX22", "KTRNX23", "KTRNY20", "KTRNY21",
                           "KTRNY22", "KTRNY23", "Danse15"})
    EXPECT_FALSE(Said(std::string("Sounds\\") + name + ".S8B")) << name;
  EXPECT_TRUE(Said("Sounds\\KTRNX81.S8B"));
  EXPECT_EQ(game.m_bRacing, 0);
}

TEST_F(RaceScreensTest, TheMapShowsTheCarWhereItIs) {
  struct Case {
    float x, z;
    int px, pz;  // the marker's centre in design space
  };
  for (const Case &c : {Case{0, 0, 320, 200}, Case{100.5f, -50.7f, 414, 247},
                        Case{-60.9f, 30.2f, 263, 172}}) {
    int32_t px, pz;
    rkGameManager::MapPoint(c.x, c.z, &px, &pz);
    EXPECT_EQ(px + 120, c.px) << c.x;
    EXPECT_EQ(pz, c.pz) << c.z;
  }
  rkGameManager &game = LoadGame();
  game.m_CarPosition[0] = 100.5f;
  game.m_CarPosition[2] = -50.7f;
  game.m_FirstTimeMap = 0;
  // A click on the car marker (16 x 16 around design (414, 247)) names the car; then the door.
  std::vector<std::pair<int, std::string>> events = Click(500, 414, 247);
  for (const auto &e : Click(1500, 590, 440)) events.push_back(e);
  Script(events);
  rkMapFunc map;
  map.Execute(nullptr, nullptr);
  EXPECT_TRUE(Said("Sounds\\KTRCA04.S8B"));
  EXPECT_EQ(game.m_bFuelPaused[0], 0) << "consumption runs again";
}

TEST_F(RaceScreensTest, TheMapRemindsAfterFortyFiveSecondsWithoutAClick) {
  rkGameManager &game = LoadGame();
  game.m_FirstTimeMap = 0;
  // A place at 20 s restarts the wait: the reminder comes 45 s after it, not before.
  std::vector<std::pair<int, std::string>> events = Click(20000, 330, 120);
  for (const auto &e : Click(64000, 590, 440)) events.push_back(e);
  Script(events);
  rkMapFunc map;
  map.Execute(nullptr, nullptr);
  EXPECT_TRUE(Said("Sounds\\KTRCA06.S8B")) << "the circuit named";
  EXPECT_FALSE(Said("Sounds\\KTRCA02.S8B")) << "closed 44 s after the last click";
  m_Said.clear();
  Script(Click(46000, 590, 440));
  map.Execute(nullptr, nullptr);
  EXPECT_TRUE(Said("Sounds\\KTRCA02.S8B"));
}

// "The launcher's quit message arriving while the map is open: the map stays until the player
// closes it"; so does a launcher window that has gone.
TEST_F(RaceScreensTest, TheMapStaysUntilThePlayerClosesItWhateverTheLauncherDoes) {
  rkGameManager &game = LoadGame();
  game.m_FirstTimeMap = 0;
  std::vector<std::pair<int, std::string>> events = Click(3000, 330, 120);  // the circuit named
  for (const auto &e : Click(4000, 590, 440)) events.push_back(e);
  Script(events);
  PostMessageA(g_hMainWnd, WM_KVL_QUIT, 0, 0);
  g_hLauncherWnd = (HWND)(intptr_t)0x7ffffff0;  // no such window
  uint32_t start = timeGetTime();
  rkMapFunc map;
  map.Execute(nullptr, nullptr);
  g_hLauncherWnd = nullptr;
  EXPECT_EQ(g_bQuitRequest, 1);
  EXPECT_TRUE(Said("Sounds\\KTRCA06.S8B"));
  EXPECT_GE(timeGetTime() - start, 4000u) << "open until the door's click";
}

TEST_F(RaceScreensTest, ALevelChosenOnTheMapSetsTheNextRace) {
  rkGameManager &game = LoadGame();
  game.m_Level = 1;
  game.m_FirstTimeMap = 1;
  // The introduction cut by a click, the level icon, the third figure, then the door.
  std::vector<std::pair<int, std::string>> events = Click(300, 600, 20);
  for (const auto &e : Click(1000, 300, 440)) events.push_back(e);
  for (const auto &e : Click(2000, 410, 300)) events.push_back(e);
  for (const auto &e : Click(3000, 590, 440)) events.push_back(e);
  Script(events);
  rkMapFunc map;
  map.Execute(nullptr, nullptr);
  EXPECT_EQ(game.m_FirstTimeMap, 0);
  ASSERT_TRUE(Said("Sounds\\KTRCA01.S8B"));
  EXPECT_TRUE(Said("Sounds\\KTRCA12.S8B"));
  EXPECT_TRUE(Said("Sounds\\WEXNI03.S8B"));
  EXPECT_EQ(game.m_Level, 3);
  // The next arrival at the circuit: 6 laps and the opponents at the speeds of [Niv3].
  game.EnterCircuit();
  EXPECT_EQ(game.m_pRaceMan->m_LapsToWin, 6);
  for (uint32_t i = 1; i <= 3; ++i) {
    float speed = game.m_pRaceMan->m_RaceList->Record(i)->m_PathAction->m_MaxSpeed;
    EXPECT_GE(speed, 0.5f - 1e-6f);
    EXPECT_LT(speed, 0.6f + 1e-6f);
  }
}

TEST_F(RaceScreensTest, TheLevelChoiceKeepsTheLevelOnItsDoorAndHelpsOnItsHelpIcon) {
  struct Case {
    const char *name;
    std::vector<std::pair<int, int>> clicks;  // inside the level choice
    int level;
    const char *line;
  };
  const std::vector<Case> cases = {
      {"the second figure at level 2", {{300, 220}}, 2, "Sounds\\WEXNI02.S8B"},
      {"the door", {{590, 440}}, 2, nullptr},
      {"help, then the door", {{500, 440}, {590, 440}}, 2, "Sounds\\KTRCA13.S8B"},
  };
  rkGameManager &game = LoadGame();
  game.m_Level = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_Said.clear();
    game.m_FirstTimeMap = 0;
    std::vector<std::pair<int, std::string>> events = Click(300, 300, 440);
    int t = 1300;
    for (const auto &at : c.clicks) {
      for (const auto &e : Click(t, at.first, at.second)) events.push_back(e);
      t += 3000;
    }
    for (const auto &e : Click(t, 590, 440)) events.push_back(e);
    Script(events);
    rkMapFunc map;
    map.Execute(nullptr, nullptr);
    EXPECT_EQ(game.m_Level, c.level);
    EXPECT_TRUE(Said("Sounds\\KTRCA12.S8B")) << "the choice opened";
    if (c.line != nullptr) {
      EXPECT_TRUE(Said(c.line));
    }
    EXPECT_FALSE(Said("Sounds\\WEXNI01.S8B") || Said("Sounds\\WEXNI03.S8B"));
  }
  // During a race the level icon is the cross and does nothing.
  m_Said.clear();
  game.m_bRacing = 1;
  std::vector<std::pair<int, std::string>> events = Click(300, 300, 440);
  for (const auto &e : Click(1300, 590, 440)) events.push_back(e);
  Script(events);
  rkMapFunc map;
  map.Execute(nullptr, nullptr);
  EXPECT_FALSE(Said("Sounds\\KTRCA12.S8B"));
}

TEST_F(RaceScreensTest, EachHelpZoneSaysItsLine) {
  rkGameManager &game = LoadGame();
  struct Case {
    int x, y;
    const char *line;
    int ms;  // after the line, and the keyboard clips of the horn and of the wheel (five lines)
  };
  const std::vector<Case> cases = {
      {100, 450, "Sounds\\KTRIC03.S8B", 6000}, {100, 380, "Sounds\\KTRIC09.S8B", 6000},
      {540, 350, "Sounds\\KTRIC10.S8B", 6000}, {195, 420, "Sounds\\KTRIC11.S8B", 6000},
      {30, 30, "Sounds\\KTRIC20.S8B", 6000},   {485, 440, "Sounds\\KTRIC01.S8B", 6000},
      {320, 425, "Sounds\\KTRIC12.S8B", 6000}, {240, 360, "Sounds\\KTRIC04.S8B", 16000},
  };
  std::vector<std::pair<int, std::string>> events;
  int t = 500;
  for (const Case &c : cases) {
    for (const auto &e : Click(t, c.x, c.y)) events.push_back(e);
    t += c.ms;
  }
  for (const auto &e : Click(t, 566, 440)) events.push_back(e);
  Script(events);
  rkHelpFunc help;
  help.Execute(nullptr, nullptr);
  ASSERT_FALSE(m_Said.empty());
  EXPECT_EQ(m_Said.front(), "Sounds\\KTRAI01.S8B");
  EXPECT_EQ(m_Said.back(), "Sounds\\KTRIC02.S8B");
  for (const Case &c : cases) EXPECT_TRUE(Said(c.line)) << c.line;
  // The wheel's four keyboard lines follow its first.
  size_t wheel = Index("Sounds\\KTRIC04.S8B");
  ASSERT_LT(wheel + 4, m_Said.size());
  EXPECT_EQ(m_Said[wheel + 1], "Sounds\\KTRIC05.S8B");
  EXPECT_EQ(m_Said[wheel + 4], "Sounds\\KTRIC08.S8B");
  EXPECT_FALSE(Said("Sounds\\KTRAI20.S8B")) << "no race zones outside a race";
  EXPECT_EQ(game.m_bFuelPaused[0], 0);
}

// The help's exit pressed and held two seconds: leaving, the help waits for the button to come
// up without presenting a frame, and the stepped clock still reaches the release.
TEST_F(RaceScreensTest, LeavingTheHelpWaitsWithoutFramesUntilTheScriptedRelease) {
  // The closing line, which the held click does not cut, is short (100 ms) and plays with
  // frames; the rest of the hold passes without any.
  ASSERT_TRUE(WriteTone("Sounds/KTRIC02.S8B", 100));
  rkGameManager &game = LoadGame();
  Script({{500, "move 566 440"}, {510, "down 566 440"}, {2510, "up 566 440"}});
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  const uint32_t start = timeGetTime();
  const long presents = host->PresentCount();
  alarm(300);  // a wait that never ends fails the test rather than hanging it
  rkHelpFunc help;
  help.Execute(nullptr, nullptr);
  alarm(0);
  const uint32_t took = timeGetTime() - start;
  const long frames = host->PresentCount() - presents;
  EXPECT_EQ(game.m_MouseButtons, 0);
  EXPECT_GE(took, 2510u) << "the help is left once the button is up";
  EXPECT_LT(took, 2510u + 3 * kStep) << "and as soon as it is";
  EXPECT_LT(frames * (long)kStep, 1000L) << "most of the hold passes without a frame";
  EXPECT_EQ(game.m_bFuelPaused[0], 0);
}

// "Screens and click functions wait until no mouse button is down before acting": the click
// on the door, held a few frames, does not cut the closing line (600 ms here), which plays to
// its end before the help closes.
TEST_F(RaceScreensTest, TheDoorsClickDoesNotCutTheClosingLine) {
  ASSERT_TRUE(WriteTone("Sounds/KTRIC02.S8B", 600));
  LoadGame();
  uint32_t press = timeGetTime() + 510;
  Script({{500, "move 566 440"}, {510, "down 566 440"}, {560, "up 566 440"}});
  rkHelpFunc help;
  help.Execute(nullptr, nullptr);
  EXPECT_EQ(m_Said.back(), "Sounds\\KTRIC02.S8B");
  EXPECT_GE(timeGetTime() - press, 600u);
}

// The help's door, clicked: the help closes once its closing line has played, and leaving it
// waits for the release, which comes.
TEST_P(ClicksTest, TheHelpsDoorClosesItOnceItsClickIsOver) {
  ASSERT_TRUE(WriteTone("Sounds/KTRIC02.S8B", 300));
  rkGameManager &game = LoadGame();
  Script(Click(500, 566, 440));
  const uint32_t start = timeGetTime();
  alarm(300);  // a wait that never ends fails the test rather than hanging it
  rkHelpFunc help;
  help.Execute(nullptr, nullptr);
  alarm(0);
  EXPECT_EQ(m_Said.back(), "Sounds\\KTRIC02.S8B") << "the closing line, not cut";
  EXPECT_GE(timeGetTime() - start, 500u + 300u);
  EXPECT_EQ(game.m_MouseButtons, 0);
  EXPECT_EQ(game.m_bFuelPaused[0], 0);
}

// The cockpit's camera icon, clicked while driving: the view goes outside.
TEST_P(ClicksTest, TheCockpitsCameraIconTakesTheClick) {
  rkGameManager &game = LoadGame();
  ASSERT_EQ(game.m_CameraActor->m_ViewMode, 0);
  Script(Click(100, 30, 30));
  for (int frame = 0; frame < 30; ++frame) {
    PumpMessages(0);
    ASSERT_EQ(game.Tick(), 1);
  }
  EXPECT_EQ(game.m_CameraActor->m_ViewMode, 1);
  EXPECT_EQ(game.ActiveCockpitManager(), game.m_pOutsideManager);
}

// The race start's ready click, after the cockpit's lines: the countdown follows and the race
// runs.
TEST_P(ClicksTest, TheReadyClickStartsTheRace) {
  alarm(300);
  const uint32_t took = RaceStartWithoutTheFlight();
  alarm(0);
  EXPECT_GE(took, 1000u + (uint32_t)m_Press) << "the start waits for the click";
  EXPECT_TRUE(Said("Sounds\\KTRNX50.S8B")) << "the line after the ready click";
}

// Taps as a touchscreen, a pen or a script make them: the pointer jumps to the place and
// presses there at once (the move and the press at the same time, the move first), the release
// `hold` ms later (0: at the same time), all of it before one frame. On the stepped clock and
// on the real one, where a frame takes what the machine gives it: the tests wait for the game
// to ask (its line said) and count frames, never time. A restless mouse reports a move every
// millisecond for 13 s, wandering a pixel around the pointer's place (over the windscreen, then
// where each tap was made), and the first tap comes after 5 s of it: the taps are taken as
// quickly as with the pointer at rest.
struct TapTiming {
  const char *name;
  int hold;  // ms from the press to the release
  bool realClock;
  bool restless;
};
void PrintTo(const TapTiming &timing, std::ostream *out) { *out << timing.name; }
// The pointer and keyboard messages the game's window procedure was handed.
WNDPROC g_GameProc = nullptr;
long g_InputTaken = 0;
LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (UINT input : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                     WM_KEYDOWN, WM_KEYUP})
    if (message == input) ++g_InputTaken;
  return CallWindowProcA(g_GameProc, window, message, wParam, lParam);
}
class TapsTest : public RaceScreensTest, public ::testing::WithParamInterface<TapTiming> {
 protected:
  // The frames a tap takes at most, from the one that can take its release to the one that
  // has acted on it: the pointer's arrival, the press and the release each wait for a frame of
  // their own, a restless mouse's move between the press and the release for one more (the
  // frames see the pointer where the button went up), and the game acts on the next frame.
  static constexpr int kFramesPerTap = 5;

  rkGameManager &LoadGameForTaps() {
    rkGameManager &game = LoadGame();
    if (GetParam().realClock) vhost::ClockSetStep(0, 0);
    m_Start = timeGetTime();
    if (GetParam().restless) Rescript();
    g_GameProc = (WNDPROC)SetWindowLongPtrA(g_hMainWnd, GWLP_WNDPROC, (LONG_PTR)CountingProc);
    game.m_OnSay = [this](const char *file) {
      if (file == nullptr) return;
      m_Said.push_back(file);
      auto answer = m_Answers.find(file);
      if (answer != m_Answers.end()) Tap(50, answer->second.first, answer->second.second);
    };
    return game;
  }
  // The first tap's time from the game's start: after 5 s of a restless mouse.
  int FirstTap() const { return GetParam().restless ? 5000 : 100; }
  // A tap at (x, y) `at` ms from now; the time by which all of it has come.
  uint32_t Tap(int at, int x, int y) {
    const uint32_t tap = timeGetTime() + (uint32_t)at;
    m_Taps.push_back({tap, x, y});
    m_By = tap + (uint32_t)GetParam().hold;
    m_After = 0;
    m_TapDelay = at;
    m_TapPresents = vhost::CurrentHeadless()->PresentCount();
    Rescript();
    return m_By;
  }
  // The input script from now on: the taps to come and, of a restless mouse, its moves (after
  // the taps' events of the same millisecond).
  void Rescript() {
    std::string text;
    auto line = [&](uint32_t t, const char *event, int x, int y) {
      text += std::to_string(t) + " " + event + " " + std::to_string(x) + " " +
              std::to_string(y) + "\n";
    };
    const bool restless = GetParam().restless;
    auto moving = [&](uint32_t t) { return restless && (int32_t)(t - (m_Start + 13000)) <= 0; };
    for (uint32_t t = timeGetTime() + 1; moving(t) || (int32_t)(t - m_By) <= 0; ++t) {
      int x = 300, y = 200;  // the pointer's place: the windscreen before the first tap
      for (const TapPlace &p : m_Taps) {
        if ((int32_t)(t - p.at) < 0) continue;
        x = p.x;
        y = p.y;
        if (t == p.at) {
          line(t, "move", x, y);
          line(t, "down", x, y);
        }
        if (t == p.at + (uint32_t)GetParam().hold) line(t, "up", x, y);
      }
      if (moving(t)) line(t, "move", x + (int)(t * 7 % 3) - 1, y + (int)(t * 13 % 3) - 1);
    }
    vhost::CurrentHeadless()->SetInputScript(text);
  }
  // The game's frames until the condition holds (kHeld), the session ends (kEnded) or 30
  // frames have passed from the last tap's end on (kRanOut). m_After: the frames from the one
  // that could take the last tap's release on, the one the outcome came in included.
  enum Outcome { kHeld, kEnded, kRanOut };
  // The frames' pointer and keyboard messages are counted: a frame takes what came since the
  // one before, so a mouse that never rests costs it a move (two when one more comes while it
  // takes its messages), however often the mouse reports.
  Outcome FramesUntil(rkGameManager &game, const std::function<bool()> &condition) {
    Outcome outcome = kRanOut;
    long frames = 0;
    const long taken = g_InputTaken;
    for (m_After = 0; m_After < 30; ++frames) {
      const bool released = (int32_t)(timeGetTime() - m_By) >= 0;
      PumpMessages(0);
      if (released) ++m_After;
      if (game.Tick() != 1) {
        outcome = kEnded;
        break;
      }
      if (condition()) {
        outcome = kHeld;
        break;
      }
    }
    // The taps' moves, presses and releases, and the mouse's moves.
    EXPECT_LE(g_InputTaken - taken, 2 * (frames + 1) + 3 * (long)m_Taps.size())
        << "input messages in " << frames << " frames";
    return outcome;
  }
  // A line of the game answered by a tap at (x, y) once it is said.
  std::map<std::string, std::pair<int, int>> m_Answers;
  struct TapPlace {
    uint32_t at;
    int x, y;
  };
  std::vector<TapPlace> m_Taps;
  uint32_t m_Start = 0, m_By = 0;
  int m_After = 0;
  // When the last tap was scheduled: its delay and the frames presented until then.
  int m_TapDelay = 0;
  long m_TapPresents = 0;
  // The frames presented since the last tap was scheduled, at most: those of its delay (the
  // clock's step is the shortest a frame takes) and the tap's own.
  long PresentsAllowedForTheTap() const { return m_TapDelay / (int)kStep + kFramesPerTap; }
  long PresentsSinceTheTap() const {
    return vhost::CurrentHeadless()->PresentCount() - m_TapPresents;
  }
};
INSTANTIATE_TEST_SUITE_P(
    , TapsTest,
    ::testing::Values(TapTiming{"ReleasedAtOnce", 0, false, false},
                      TapTiming{"Held5ms", 5, false, false},
                      TapTiming{"Held10ms", 10, false, false},
                      TapTiming{"ReleasedAtOnceRealClock", 0, true, false},
                      TapTiming{"Held5msRealClock", 5, true, false},
                      TapTiming{"Held10msRealClock", 10, true, false},
                      TapTiming{"ReleasedAtOnceRestless", 0, false, true},
                      TapTiming{"Held5msRestless", 5, false, true},
                      TapTiming{"Held10msRestless", 10, false, true},
                      TapTiming{"ReleasedAtOnceRealClockRestless", 0, true, true},
                      TapTiming{"Held5msRealClockRestless", 5, true, true},
                      TapTiming{"Held10msRealClockRestless", 10, true, true}),
    [](const ::testing::TestParamInfo<TapTiming> &info) { return std::string(info.param.name); });

// The cockpit's door tapped and, once its question is asked, its "Oui": the session ends, left
// by the player, within a tap's frames of the "Oui".
TEST_P(TapsTest, TheDoorAndItsOuiEndTheSession) {
  rkGameManager &game = LoadGameForTaps();
  m_Answers["Sounds\\KTRQU01.S8B"] = {240, 250};
  Tap(FirstTap(), 566, 440);
  alarm(300);  // an answer that is never taken fails the test rather than hanging it
  EXPECT_EQ(FramesUntil(game, [] { return false; }), kEnded);
  alarm(0);
  EXPECT_TRUE(Said("Sounds\\KTRQU01.S8B")) << "the door asked";
  EXPECT_EQ(m_Taps.size(), 2u) << "the door and the \"Oui\"";
  // The question waits for its answer in a loop of its own, which presents its frames.
  EXPECT_LE(PresentsSinceTheTap(), PresentsAllowedForTheTap()) << "frames of the \"Oui\"";
  EXPECT_EQ(game.m_QuitVoluntary, 1);
  RecordProperty("ms_from_oui_to_end", std::to_string(timeGetTime() - m_Taps.back().at));
  RecordProperty("frames_of_oui", std::to_string(PresentsSinceTheTap()));
}

// The cockpit's camera icon tapped: the view goes outside.
TEST_P(TapsTest, TheCockpitsCameraIconTakesTheTap) {
  rkGameManager &game = LoadGameForTaps();
  ASSERT_EQ(game.m_CameraActor->m_ViewMode, 0);
  Tap(FirstTap(), 30, 30);
  EXPECT_EQ(FramesUntil(game, [&] { return game.m_CameraActor->m_ViewMode == 1; }), kHeld);
  EXPECT_LE(m_After, kFramesPerTap);
  EXPECT_EQ(game.ActiveCockpitManager(), game.m_pOutsideManager);
  RecordProperty("frames_after_tap", m_After);
}

// The race start's ready click given by a tap once the child is asked: the countdown follows
// and the race runs.
TEST_P(TapsTest, TheReadyTapStartsTheRace) {
  rkGameManager &game = LoadGameForTaps();
  game.EnterCircuit();
  game.m_bRaceIntro = 0;
  m_Answers["Sounds\\KTRNX41.S8B"] = {300, 200};
  alarm(300);
  game.RaceStartSequence();
  alarm(0);
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
  EXPECT_TRUE(Said("Sounds\\KTRNX50.S8B")) << "the line after the ready click";
}

// Two clicks inside one frame during the fourth place's line: the first skips the fourth
// racer's name, the second the third's; the places after them have their names.
TEST_F(RaceScreensTest, TwoClicksInsideOneFrameSkipTwoNames) {
  rkGameManager &game = LoadGame();
  game.EnterCircuit();
  FinishRace(game, {3, 0, 1, 2});
  std::vector<std::pair<int, std::string>> events = {
      {10, "move 320 380"}, {25, "down 320 380"}, {25, "up 320 380"},
      {25, "down 320 380"}, {25, "up 320 380"}};
  for (const auto &e : Click(3000, 590, 440)) events.push_back(e);
  for (const auto &e : Click(4000, 380, 250)) events.push_back(e);
  Script(events);
  game.UpdateRace();
  EXPECT_FALSE(Said("Sounds\\KTRNX21.S8B")) << "the fourth, opponent 2, not named";
  EXPECT_FALSE(Said("Sounds\\KTRNX20.S8B")) << "the third, opponent 1, not named";
  const std::vector<std::string> order = {"Sounds\\KTRNX73.S8B", "Sounds\\KTRNX72.S8B",
                                          "Sounds\\KTRNX71.S8B", "Sounds\\KTRNX23.S8B",
                                          "Sounds\\KTRNX70.S8B", "Sounds\\KTRNY22.S8B"};
  ASSERT_GE(m_Said.size(), order.size());
  EXPECT_EQ(std::vector<std::string>(m_Said.begin(), m_Said.begin() + (long)order.size()), order);
}

TEST_F(RaceScreensTest, HelpDuringARaceExplainsTheRaceDisplay) {
  rkGameManager &game = LoadGame();
  game.m_bRacing = 1;
  std::vector<std::pair<int, std::string>> events = Click(500, 560, 70);
  for (const auto &e : Click(3000, 30, 150)) events.push_back(e);
  for (const auto &e : Click(5500, 320, 70)) events.push_back(e);
  for (const auto &e : Click(8000, 566, 440)) events.push_back(e);
  Script(events);
  rkHelpFunc help;
  help.Execute(nullptr, nullptr);
  EXPECT_TRUE(Said("Sounds\\KTRAI20.S8B"));
  EXPECT_TRUE(Said("Sounds\\KTRAI21.S8B"));
  EXPECT_TRUE(Said("Sounds\\KTRAI22.S8B"));
}

}  // namespace
