// Two sessions in a row on the generated world under the launcher, headless: the first drives
// up the garage road with Up held and is ended by the player through the quit question, writing
// its results; the second starts again from the launcher's [DEV] and is ended the same way
// without driving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "world_run.h"

namespace {

class SessionsWorldTest : public GameDirTest {};

TEST_F(SessionsWorldTest, TheFirstSessionWritesItsDriveAndTheSecondStartsAgainFromTheLauncher) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.m_FrameEvery = 50;
  run.m_Sessions = 2;
  const std::vector<std::pair<std::string, std::string>> dev = {
      {"Lieu", "51"},  {"FirstTime", "0"}, {"Essence", "5000"}, {"EtatVoiture", "100"},
      {"Klaxon", "3"}, {"CouleurVoiture", "2"}, {"Niveau", "2"}};
  for (const auto &key : dev) run.SetState(key.first, key.second);
  // Session 1: Up from 1 s to 4 s, then the quit question; session 2 quits without driving.
  run.m_Input = {"1000 keydown UP", "4000 keyup UP"};
  run.Quit(4500);
  run.Quit(7000);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  EXPECT_TRUE(run.Says("session 2 ended")) << run.m_Output;

  // The first version with the last key of the results is the first session's; the last
  // version the second's.
  size_t first = run.StateVersionCount();
  for (size_t i = 0; i < run.StateVersionCount() && first == run.StateVersionCount(); ++i)
    if (run.m_StateVersions[i].find("Distance=") != std::string::npos) first = i;
  ASSERT_LT(first + 1, run.StateVersionCount()) << "both sessions write their results";
  const size_t versions[2] = {first, run.StateVersionCount() - 1};
  const std::string results[2] = {WorldRun::StateVersion(versions[0]), WorldRun::StateVersion(versions[1])};
  // The distance as written, with its leading blanks (the profile reads drop them).
  auto distance = [&](int session) {
    const std::string &text = run.m_StateVersions[versions[session]];
    size_t at = text.find("Distance=");
    if (at == std::string::npos) return std::string();
    at += 9;
    return text.substr(at, text.find_first_of("\r\n", at) - at);
  };
  auto result = [&](int session, const char *key) { return run.Read(results[session], "Dozurive", key); };
  auto number = [&](int session, const char *key) { return atof(result(session, key).c_str()); };
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE("session " + std::to_string(session + 1));
    EXPECT_EQ(result(session, "QuitteVolontaire"), "1");
    EXPECT_EQ(result(session, "Lieu"), "51");
    EXPECT_EQ(result(session, "Niveau"), "2");
    EXPECT_EQ(result(session, "EtatVoiture"), "100") << "an intact car, driven less than 5 min";
    EXPECT_EQ(distance(session).size(), 10u) << "'" << distance(session) << "'";
    // [DEV] is the launcher's: the game never writes it.
    for (const auto &key : dev) EXPECT_EQ(run.Read(results[session], "DEV", key.first), key.second);
  }
  // Session 1 ran from its start, after the loading screen's 19 pictures (190 ms of the clock),
  // to the "Oui" at 4620 ms; session 2 from the end of the first to its "Oui" at 7120 ms.
  EXPECT_GE(number(0, "Temps"), 4400.0);
  EXPECT_LE(number(0, "Temps"), 4620.0);
  EXPECT_GE(number(1, "Temps"), 2000.0);
  EXPECT_LE(number(1, "Temps"), 2500.0);
  // The drive: 3 s of Up from rest (top speed 0.5 and 0.025 more a 66 ms unit: 5 units to
  // reach it in 1.32 s, then 12.7 units) and the coast to the question, half a second at most;
  // nothing in the second session.
  EXPECT_GE(number(0, "Distance"), 17.5);
  EXPECT_LE(number(0, "Distance"), 17.7 + 0.5 * 520 / 66);
  EXPECT_EQ(distance(1), "      0.00");
  // A standing car burns one unit of petrol every 90 ms: about 0.8 s before Up in the first
  // session, 2.4 s before the question in the second, each from the 5000 of [DEV]; the drive 4
  // units a unit of distance.
  EXPECT_NEAR(number(0, "Essence"), 5000 - 810 / 90 - 4 * number(0, "Distance"), 2.0);
  EXPECT_NEAR(number(1, "Essence"), 5000 - 2390 / 90, 2.0);

  // The pictures: the drive took the car up the road; the second session shows the garage's
  // entry again, as the first did before driving.
  auto frame = [&](int index) {
    for (size_t i = 0; i < run.FrameCount(); ++i)
      if (run.FramePath(i).find("frame-" + std::string(6 - std::to_string(index).size(), '0') +
                               std::to_string(index)) != std::string::npos)
        return run.Frame(i);
    return WorldFrame();
  };
  const WorldFrame standing = frame(50), driven = frame(400), again = frame(600);
  ASSERT_GT(standing.m_Width, 0);
  ASSERT_EQ(driven.m_Width, standing.m_Width);
  ASSERT_EQ(again.m_Width, standing.m_Width);
  // The share of the windscreen's pixels that differ between two pictures.
  auto differ = [](const WorldFrame &a, const WorldFrame &b) {
    int count = 0, all = 0;
    for (int y = 95; y < 280; ++y)
      for (int x = 40; x < 590; ++x, ++all) {
        uint32_t p = a.At(x, y), q = b.At(x, y);
        int d = 0;
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs((int)(p >> shift & 0xFF) - (int)(q >> shift & 0xFF)));
        if (d > 48) ++count;
      }
    return (double)count / all;
  };
  EXPECT_GT(differ(standing, driven), 0.1) << "the first session drove";
  EXPECT_LT(differ(standing, again), 0.02) << "the second session starts at the garage";
}

// The door and "Oui" clicked quickly, each press and its release reaching the game before the
// same frame: the session ends at the "Oui", left by the player.
TEST_F(SessionsWorldTest, QuickClicksOnTheDoorAndOuiEndTheSession) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.m_FrameEvery = 50;
  struct Click {
    int at, x, y;
  };
  for (const Click &c : {Click{1000, 566, 440}, Click{1100, 240, 250}}) {
    const std::string where = " " + std::to_string(c.x) + " " + std::to_string(c.y);
    run.m_Input.push_back(std::to_string(c.at) + " move" + where);
    run.m_Input.push_back(std::to_string(c.at + 10) + " down" + where);
    run.m_Input.push_back(std::to_string(c.at + 10) + " up" + where);
  }
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
  ASSERT_GT(run.StateVersionCount(), 0u);
  const std::string results = WorldRun::StateVersion(run.StateVersionCount() - 1);
  EXPECT_EQ(run.Read(results, "Dozurive", "QuitteVolontaire"), "1");
  // From the end of the loading screen (190 ms) to the "Oui" at 1110 ms.
  const double time = atof(run.Read(results, "Dozurive", "Temps").c_str());
  EXPECT_GE(time, 800.0);
  EXPECT_LE(time, 1110.0);
}

// The door and "Oui" tapped, the pointer's move and the press reaching the game at once and
// the release at once or 5 or 10 ms later: the session ends at the "Oui", left by the player.
TEST_F(SessionsWorldTest, TapsOnTheDoorAndOuiEndTheSession) {
  for (int hold : {0, 5, 10}) {
    SCOPED_TRACE("held " + std::to_string(hold) + " ms");
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + "/play" + std::to_string(hold)));
    run.m_CaptureAudio = false;
    run.m_FrameEvery = 50;
    struct Tap {
      int at, x, y;
    };
    for (const Tap &t : {Tap{1000, 566, 440}, Tap{1100, 240, 250}}) {
      const std::string where = " " + std::to_string(t.x) + " " + std::to_string(t.y);
      run.m_Input.push_back(std::to_string(t.at) + " move" + where);
      run.m_Input.push_back(std::to_string(t.at) + " down" + where);
      run.m_Input.push_back(std::to_string(t.at + hold) + " up" + where);
    }
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
    ASSERT_GT(run.StateVersionCount(), 0u);
    const std::string results = WorldRun::StateVersion(run.StateVersionCount() - 1);
    EXPECT_EQ(run.Read(results, "Dozurive", "QuitteVolontaire"), "1");
  }
}

// A mouse that never rests, under the launcher on the stepped clock: a move every millisecond,
// wandering a pixel around the pointer's place, from 0.1 s to 13.1 s, and the door tapped at
// 5 s and its "Oui" at 5.1 s, each held 0, 5 or 10 ms. The session ends when it does with the
// pointer at rest, a frame or two aside (the moves between a press and its release get a frame).
class RestlessMouseWorldTest : public GameDirTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(, RestlessMouseWorldTest, ::testing::Values(0, 5, 10),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return "Held" + std::to_string(info.param) + "ms";
                         });

TEST_P(RestlessMouseWorldTest, TapsOnTheDoorAndOuiEndTheSessionAsAtRest) {
  const int hold = GetParam();
  struct Tap {
    int at, x, y;
  };
  const Tap taps[] = {{5000, 566, 440}, {5100, 240, 250}};
  double times[2] = {0, 0};
  for (bool restless : {false, true}) {
    SCOPED_TRACE(restless ? "restless" : "at rest");
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + (restless ? "/restless" : "/rest")));
    run.m_CaptureAudio = false;
    run.m_FrameEvery = 1000;
    for (int t = 100; t <= 13100; ++t) {
      int x = 300, y = 200;  // the windscreen, then where the last tap was made
      for (const Tap &tap : taps) {
        if (t < tap.at) continue;
        x = tap.x;
        y = tap.y;
        const std::string where = " " + std::to_string(x) + " " + std::to_string(y);
        if (t == tap.at) run.m_Input.push_back(std::to_string(t) + " move" + where);
        if (t == tap.at) run.m_Input.push_back(std::to_string(t) + " down" + where);
        if (t == tap.at + hold) run.m_Input.push_back(std::to_string(t) + " up" + where);
      }
      if (restless)
        run.m_Input.push_back(std::to_string(t) + " move " + std::to_string(x + t * 7 % 3 - 1) +
                              " " + std::to_string(y + t * 13 % 3 - 1));
    }
    ASSERT_EQ(run.Run(), 0) << run.m_Output;
    EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
    ASSERT_GT(run.StateVersionCount(), 0u);
    const std::string results = WorldRun::StateVersion(run.StateVersionCount() - 1);
    EXPECT_EQ(run.Read(results, "Dozurive", "QuitteVolontaire"), "1");
    times[restless] = atof(run.Read(results, "Dozurive", "Temps").c_str());
  }
  // From the end of the loading screen (190 ms) to the "Oui" at 5.1 s.
  EXPECT_GE(times[0], 4800.0);
  EXPECT_LE(times[0], 5100.0);
  EXPECT_NEAR(times[1], times[0], 20.0) << "ms of the session, restless against at rest";
  RecordProperty("session_ms_at_rest", std::to_string(times[0]));
  RecordProperty("session_ms_restless", std::to_string(times[1]));
}

}  // namespace
