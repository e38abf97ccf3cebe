// Two sessions in a row on the generated world under the launcher, headless: the first drives
// up the garage road with Up held and is ended by the player through the quit question, writing
// its results; the second starts again from the launcher's [DEV] and is ended the same way
// without driving. Sessions whose results the shared state file does not take, said by the
// launcher.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "ini_writer.h"
#include "unreadable.h"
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

// Holds the game at one of its presented frames: the headless host writes the frame's picture
// as NAME.part and renames it, and a pipe in that place takes only a few kilobytes until this
// test reads it, so the game waits inside that frame until the test lets it go on.
class FrameHold {
 public:
  ~FrameHold() {
    if (m_Fd >= 0) close(m_Fd);
  }
  bool Arm(const std::string &framesDir, long present) {
    char name[64];
    snprintf(name, sizeof name, "/frame-%06ld.png.part", present);
    const std::string path = framesDir + name;
    if (mkfifo(path.c_str(), 0666) != 0) return false;
    m_Fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return m_Fd >= 0 && fcntl(m_Fd, F_SETPIPE_SZ, 4096) >= 0;  // less than any picture
  }
  // True once the game writes that frame; false when the process ended first.
  bool WaitHeld(pid_t process, int *status) {
    for (;;) {
      pollfd ready = {m_Fd, POLLIN, 0};
      if (poll(&ready, 1, 10) > 0 && (ready.revents & POLLIN)) return true;
      if (waitpid(process, status, WNOHANG) == process) return false;
    }
  }
  // The picture read to its end: the game goes on.
  void Release() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(m_Fd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n < 0) {
        pollfd ready = {m_Fd, POLLIN, 0};
        poll(&ready, 1, 10);
      }
    }
    close(m_Fd);
    m_Fd = -1;
  }

 private:
  int m_Fd = -1;
};

// Sessions ended by the door and "Oui" under the launcher, run as a user without the power to
// override file modes, while the shared state file, or its folder, does not take the results:
// refused before the start when the folder is read-only from the start; else made so while the
// first session plays (the game held at a frame of it). The game still ends each session as
// usual; the launcher says, after each session's end, the file, the cause, the cure and the
// results that were not saved, and ends with 3; the file keeps every byte. The control saves.
TEST_F(SessionsWorldTest, ResultsTheSharedStateFileDoesNotTakeAreSaidByTheLauncher) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser writes any file in any folder";
  enum When { kNever, kFromTheStart, kInPlay };
  struct Case {
    const char *name;
    const char *target;  // in the play folder
    mode_t mode;
    When when;
    int sessions;
    int code;
    std::string fault;  // after the file's name ("": the folder's)
  };
  const Case cases[] = {
      {"the shared folder read-only from the start", "shared", 0555, kFromTheStart, 1, 1, ""},
      {"the file made read-only in play", "shared/VELMOR.PHO", 0444, kInPlay, 1, 3,
       "may not be written (Permission denied)"},
      {"the file made unreadable in play", "shared/VELMOR.PHO", 0000, kInPlay, 1, 3,
       "cannot be read (Permission denied)"},
      {"the shared folder made read-only in play", "shared", 0555, kInPlay, 1, 3, ""},
      {"two sessions, the file made read-only in the first", "shared/VELMOR.PHO", 0444, kInPlay,
       2, 3, "may not be written (Permission denied)"},
      {"a control", "shared/VELMOR.PHO", 0644, kNever, 2, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + "/play" + std::to_string(&c - cases)));
    run.m_CaptureAudio = false;
    run.m_FrameEvery = 60;
    run.m_Sessions = c.sessions;
    run.m_Prefix = prefix;
    for (const char *key : {"Lieu=51", "FirstTime=0", "Essence=5000", "EtatVoiture=100",
                            "Klaxon=3", "CouleurVoiture=2", "Niveau=2"}) {
      const std::string pair = key;
      run.SetState(pair.substr(0, pair.find('=')), pair.substr(pair.find('=') + 1));
    }
    // The door at 1 s and its "Oui" 0.1 s later, again 1 s after that: the frame held is the
    // 61st presented, 0.6 s of the clock, after the 19 of the loading screen and inside the
    // first session.
    run.Quit(1000);
    run.Quit(2000);
    ASSERT_TRUE(run.WriteInput());
    const std::string shared = run.m_Dir + "/shared", state = shared + "/VELMOR.PHO";
    const std::string target = run.m_Dir + "/" + c.target;
    const std::string before = fixtures::ReadRawFile(state);
    const mode_t restore = c.target == std::string("shared") ? 0755 : 0644;
    if (c.when == kFromTheStart) {
      ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    }
    FrameHold hold;
    ASSERT_TRUE(hold.Arm(run.m_Dir + "/frames", 60));
    const std::string command = run.Command();
    const pid_t shell = StartShell(command);
    ASSERT_GT(shell, 0);
    int status = 0;
    const bool held = hold.WaitHeld(shell, &status);
    std::string atHold;
    if (held) {
      atHold = fixtures::ReadRawFile(state);
      if (c.when == kInPlay) {
        EXPECT_EQ(chmod(target.c_str(), c.mode), 0);
      }
      hold.Release();
      ASSERT_EQ(waitpid(shell, &status, 0), shell);
    }
    chmod(target.c_str(), restore);
    run.Collect();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_EQ(code, c.code) << run.m_Output;
    const std::string &out = run.m_Output;

    const std::string cure = "let the user who runs the game make files in its folder (keep "
                             "the file: it holds the results of every session)";
    const std::string folderFault = "may not be written: its folder " + shared +
                                    " does not let the user who runs the game make a file "
                                    "there (Permission denied)";
    if (c.when == kFromTheStart) {
      EXPECT_FALSE(held) << "the game is not started";
      EXPECT_EQ(out, "launcher: the shared state file " + state + " " + folderFault + ": " +
                         cure + "\n");
      EXPECT_EQ(fixtures::ReadRawFile(state), before);
      continue;
    }
    ASSERT_TRUE(held) << out;
    if (c.when == kInPlay) {
      EXPECT_EQ(fixtures::ReadRawFile(state), atHold) << "the file as it stood in the session";
    }
    const std::string fault = c.fault.empty() ? folderFault : c.fault;
    // Each session's results, reasoned from [DEV]: Lieu 51 and Niveau 2 as read, an intact car
    // that stood for less than five minutes, left by the player; Temps from the session's start
    // (after the loading screen, or after the first session's end) to its "Oui" at 1.12 s or
    // 2.12 s, the petrol burnt by the standing car at one unit every 90 ms from the 5000 of
    // [DEV] (the file was not written in between), nothing driven.
    double temps[2] = {0, 0}, essence[2] = {0, 0};
    for (int session = 1; session <= c.sessions; ++session) {
      SCOPED_TRACE("session " + std::to_string(session));
      const std::string ended = "launcher: session " + std::to_string(session) + " ended\n";
      const size_t end = out.find(ended);
      ASSERT_NE(end, std::string::npos) << out;
      if (c.when == kNever) {
        EXPECT_EQ(out.find("were not saved"), std::string::npos) << out;
        continue;
      }
      const std::string head = "launcher: the shared state file " + state + " " + fault +
                               ", so the results of session " + std::to_string(session) +
                               " were not saved: let the user who runs the game read and write "
                               "it and make files in its folder (keep the file: it holds the "
                               "results of every session); the results that were not saved: "
                               "[Dozurive] Temps=";
      const size_t at = out.find(head, end);
      ASSERT_NE(at, std::string::npos) << out;
      const char *p = out.c_str() + at + head.size();
      char *rest = nullptr;
      temps[session - 1] = strtod(p, &rest);
      const std::string middle = ", EtatVoiture=100, Lieu=51, Essence=";
      ASSERT_EQ(std::string(rest, middle.size()), middle) << out;
      essence[session - 1] = strtod(rest + middle.size(), &rest);
      EXPECT_EQ(std::string(rest, strcspn(rest, "\n") + 1),
                ", QuitteVolontaire=1, Niveau=2, Distance=      0.00\n")
          << out;
    }
    if (c.when == kNever) {
      EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
      EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Lieu"), "51");
      EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Niveau"), "2");
      EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "EtatVoiture"), "100");
      EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Distance"), "0.00");
      EXPECT_FALSE(run.Says("launcher: a session's results were not saved")) << out;
      continue;
    }
    EXPECT_GE(temps[0], 850.0);
    EXPECT_LE(temps[0], 1120.0);
    EXPECT_NEAR(essence[0], 5000 - temps[0] / 90, 3.0);
    if (c.sessions == 2) {
      EXPECT_GT(temps[1], 0.0);
      EXPECT_LE(temps[1], 1000.0);
      EXPECT_NEAR(essence[1], 5000 - temps[1] / 90, 3.0);
    }
    // Only the launcher says them, once for each session.
    size_t said = 0;
    for (size_t at = out.find("[Dozurive]"); at != std::string::npos;
         at = out.find("[Dozurive]", at + 1))
      ++said;
    EXPECT_EQ(said, (size_t)c.sessions) << out;
    EXPECT_TRUE(run.Says("launcher: a session's results were not saved: exit code 3\n")) << out;
  }
}

}  // namespace
