// Closing the game's window in a real window, on every screen: the game under the launcher on
// the generated world, with the SDL host under Xvfb and the real clock; the player's clicks
// and keys and the window manager's close request (WM_DELETE_WINDOW) sent through the X
// server. One close ends the session without saving it, and the game with it: the launcher
// sees the game gone, hears of no ended session, and the shared state file gets no results.
// Windowed and full screen, with and without a window manager: each screen in each way is a
// test of its own. Runs only where Xvfb exists; the test starts itself again on an X server of
// its own to be the X client.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "ini_text.h"
#include "world_run.h"
#include "world_script.h"
#include "x11_capture.h"
#include "x11_process.h"
#include "xvfb_rerun.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *const kChildVariable = "VELMOR_CLOSE_SDL_MARKER";

// A close that load cannot delay this long is lost: the game goes on presenting frames.
constexpr auto kCloseBound = std::chrono::seconds(10);

void Sleep(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

// The game of one run under the launcher, seen from outside.
class Play {
 public:
  explicit Play(WorldRun &run) : m_Run(run) {}
  ~Play() { Stop(); }

  // Starts the launcher on the run's folder; false when it could not be started.
  bool Start() {
    if (!m_Run.WriteInput()) return false;
    m_Shell = StartShell(m_Run.Command());
    return m_Shell > 0;
  }
  // Waits (at most 60 s) until the game's window is shown; false when it never is.
  bool WaitForWindow() {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(60)) {
      if (m_Game == 0) m_Game = FindGame();
      if (m_Game != 0 && (m_Window = XWindowOfProcess(m_Game, &m_Width, &m_Height)) != 0)
        return true;
      if (Ended()) return false;
      Sleep(0.02);
    }
    return false;
  }
  // The player's click at design point p (640 x 480), scaled to the window.
  bool Click(script::Place p) { return Press(p) && Button(p, false); }
  bool Key(const char *key, bool press) { return KeyInXWindow(m_Window, key, press); }
  bool Close() { return CloseXWindow(m_Window); }
  bool Press(script::Place p) { return Button(p, true); }
  // The window's picture; empty when it cannot be read.
  std::vector<uint32_t> Picture() const {
    int w, h;
    std::vector<uint32_t> pixels;
    if (!CaptureXWindowPixels(m_Window, &w, &h, &pixels)) pixels.clear();
    return pixels;
  }
  // Clicks at p (once a second, at most 20 times) until the picture is another: a screen has
  // opened or closed over a fiftieth of the window or more (far more than the cursor). The
  // first clicks may only end a line the on-board computer says over the disabled cockpit.
  bool ClickUntilAnotherPicture(script::Place p) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::vector<uint32_t> before = Picture();
      if (!Click(p)) return false;
      Sleep(1.0);
      const std::vector<uint32_t> after = Picture();
      if (before.empty() || before.size() != after.size()) continue;
      size_t changed = 0;
      for (size_t i = 0; i < before.size(); ++i)
        if (!Near(before[i], after[i], 48)) ++changed;
      if (changed * 50 >= before.size()) return true;
    }
    return false;
  }
  // Waits (at most `seconds`) until a third of the design rectangle (x0, y0) - (x1, y1) shows
  // other colours than when the wait began.
  bool WaitForChangeIn(int x0, int y0, int x1, int y1, double seconds) {
    if (!Size()) return false;
    const std::vector<uint32_t> before = Picture();
    for (double waited = 0; waited < seconds; waited += 0.1) {
      Sleep(0.1);
      if (ChangedIn(before, Picture(), x0, y0, x1, y1)) return true;
    }
    return false;
  }
  // Clicks at p (once a second, at most 20 times) until the cursor drawn there is another: a
  // third of the design rectangle it covers (20 x 25 from the pointer) shows other colours. A
  // screen that keeps the picture and changes only the cursor has opened.
  bool ClickUntilAnotherCursor(script::Place p) {
    if (!Size() || !MovePointerInXWindowAt(m_Window, X(p.x), Y(p.y))) return false;
    Sleep(0.5);
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::vector<uint32_t> before = Picture();
      if (!Click(p)) return false;
      Sleep(1.0);
      if (ChangedIn(before, Picture(), p.x, p.y, p.x + 20, p.y + 25)) return true;
    }
    return false;
  }
  bool Focus(bool game) { return FocusXWindow(game ? m_Window : 0); }
  // Whether the game process is still there (a zombie is gone).
  bool GameLives() const {
    if (m_Game == 0 || kill(m_Game, 0) != 0) return false;
    std::string stat = fixtures::ReadRawFile("/proc/" + std::to_string(m_Game) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
  }
  // Waits until the game is gone, at most `bound`; the time it took, or a negative time.
  double WaitGameGone(Clock::duration bound) {
    const auto start = Clock::now();
    while (GameLives()) {
      if (Clock::now() - start > bound) return -1;
      Sleep(0.005);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Waits for the launcher to end (at most 60 s); its output then in the run.
  bool WaitLauncher() {
    const auto start = Clock::now();
    while (!Ended()) {
      if (Clock::now() - start > std::chrono::seconds(60)) return false;
      Sleep(0.01);
    }
    m_Run.m_Output = fixtures::ReadRawFile(m_Run.m_Dir + "/run.out");
    return true;
  }
  // Ends what is left of the run: the game, then the launcher's shell and what it started.
  void Stop() {
    if (m_Game != 0 && GameLives()) kill(m_Game, SIGKILL);
    if (m_Shell > 0 && !Ended()) {
      kill(m_Shell, SIGTERM);
      waitpid(m_Shell, nullptr, 0);
      m_Shell = -1;
    }
  }

 private:
  // The pointer moved to design point p and the left button pressed or released there.
  bool Button(script::Place p, bool press) {
    return Size() && MovePointerInXWindowAt(m_Window, X(p.x), Y(p.y)) &&
           ButtonInXWindowAt(m_Window, X(p.x), Y(p.y), press);
  }
  // Whether a third of the design rectangle (x0, y0) - (x1, y1) shows other colours in `now`
  // than in `before`, two pictures of the window at its size now.
  bool ChangedIn(const std::vector<uint32_t> &before, const std::vector<uint32_t> &now, int x0,
                 int y0, int x1, int y1) const {
    if (before.empty() || now.size() != before.size()) return false;
    size_t changed = 0, all = 0;
    for (int y = Y(y0); y < Y(y1); ++y)
      for (int x = X(x0); x < X(x1); ++x, ++all) {
        size_t i = (size_t)y * (size_t)m_Width + (size_t)x;
        if (!Near(before[i], now[i], 48)) ++changed;
      }
    return all > 0 && changed * 3 >= all;
  }
  // The window's size now: a window manager lays a full-screen window over the screen after
  // it was first shown.
  bool Size() { return XWindowOfProcess(m_Game, &m_Width, &m_Height) == m_Window; }
  int X(int x) const { return x * m_Width / 640; }
  int Y(int y) const { return y * m_Height / 480; }
  bool Ended() {
    if (m_Shell <= 0) return true;
    if (waitpid(m_Shell, nullptr, WNOHANG) != m_Shell) return false;
    m_Shell = -1;
    return true;
  }
  // The game: the process of the program "velmor" working in the run's folder.
  pid_t FindGame() const {
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (dirent *entry = readdir(proc)) {
      pid_t pid = (pid_t)atol(entry->d_name);
      if (pid <= 0) continue;
      const std::string dir = "/proc/" + std::string(entry->d_name);
      if (fixtures::ReadRawFile(dir + "/comm") != "velmor\n") continue;
      char cwd[4096];
      ssize_t n = readlink((dir + "/cwd").c_str(), cwd, sizeof(cwd) - 1);
      if (n <= 0) continue;
      cwd[n] = 0;
      if (m_Run.m_Dir == cwd) {
        found = pid;
        break;
      }
    }
    closedir(proc);
    return found;
  }

  WorldRun &m_Run;
  pid_t m_Shell = -1;
  pid_t m_Game = 0;
  unsigned long m_Window = 0;
  int m_Width = 640, m_Height = 480;
};

// A screen of the table: the state the session starts in, and the player's way to it once the
// window is shown (false when the way could not be taken).
struct Screen {
  const char *name;
  bool atTheCircuit;
  bool lowOnPetrol;  // the petrol runs out in the first second of driving
  bool fullScreenOnly;  // shown only on the 3D card, which the game takes only full screen
  std::function<bool(Play &)> reach;
};

bool Wait(double seconds) {
  Sleep(seconds);
  return true;
}

// The on-board computer's first line said, then a click that ends it: the cockpit.
bool ToTheCockpit(Play &play) {
  return Wait(1.5) && play.Click(script::kWindscreen) && Wait(1.0);
}
// The circuit's gate: up to it from the entry; its question is up.
bool ToTheGate(Play &play) {
  return ToTheCockpit(play) && play.Key("Up", true) && Wait(3.0) && play.Key("Up", false) &&
         Wait(1.5);
}
// "Oui" at the gate: the camera flies over the circuit, its lines said.
bool IntoTheFlight(Play &play) {
  return ToTheGate(play) && play.ClickUntilAnotherPicture(script::kYes) && Wait(2.0);
}
// The flight and the cockpit lines over, the ready click: the countdown's lights.
bool IntoTheCountdown(Play &play) {
  return ToTheGate(play) && play.ClickUntilAnotherPicture(script::kYes) && Wait(19.5) &&
         play.Click(script::kWindscreen) && Wait(1.5);
}
// The countdown over: the race runs.
bool IntoTheRace(Play &play) {
  return IntoTheCountdown(play) && play.Key("Up", true) && Wait(6.0) && play.Key("Up", false);
}
// The race driven without steering, the accelerator held: the car slides round the turns
// along the outer barrier and finishes its two laps after the opponents (about 95 s). The
// podium then covers the whole window, the dashboard too.
bool ToThePodium(Play &play) {
  return IntoTheCountdown(play) && play.Key("Up", true) &&
         play.WaitForChangeIn(0, 300, 640, 480, 180.0) && play.Key("Up", false) && Wait(1.0);
}
// A screen opened from the cockpit by a click on its icon.
std::function<bool(Play &)> ByIcon(script::Place icon) {
  return [icon](Play &p) { return ToTheCockpit(p) && p.ClickUntilAnotherPicture(icon) && Wait(1.0); };
}

// The map's level choice, from the map's bar.
bool ToTheLevelChoice(Play &p) {
  return ByIcon(script::kMapIcon)(p) && p.ClickUntilAnotherPicture(script::kMapLevel) &&
         Wait(1.0);
}

const std::vector<Screen> &Screens() {
  static const std::vector<Screen> screens = {
      // The window is shown before the first session loads the world.
      {"world loading", false, false, false, [](Play &) { return true; }},
      // The first line of the session, over the disabled cockpit.
      {"first line", false, false, false, [](Play &) { return Wait(2.0); }},
      {"cockpit", false, false, false, ToTheCockpit},
      // The game had the focus, another program took it (the full-screen pictures are lost).
      {"focus gone", false, false, false,
       [](Play &p) {
         return ToTheCockpit(p) && p.Focus(true) && Wait(1.0) && p.Focus(false) && Wait(1.0);
       }},
      {"focus back", false, false, false,
       [](Play &p) {
         return ToTheCockpit(p) && p.Focus(true) && Wait(1.0) && p.Focus(false) && Wait(1.0) &&
                p.Focus(true) && Wait(1.0);
       }},
      // The door pressed and held: the question waits for the button's release.
      {"release wait", false, false, false,
       [](Play &p) { return ToTheCockpit(p) && p.Press(script::kQuitIcon) && Wait(1.5); }},
      {"door question", false, false, false, ByIcon(script::kQuitIcon)},
      // "Non" clicked: the question goes, the game waits for the button's release.
      {"door answered", false, false, false,
       [](Play &p) { return ByIcon(script::kQuitIcon)(p) && p.Click(script::kNo); }},
      {"map", false, false, false, ByIcon(script::kMapIcon)},
      {"level choice", false, false, false, ToTheLevelChoice},
      // The help keeps the driving view: only the cursor shows it open.
      {"help", false, false, false,
       [](Play &p) { return ToTheCockpit(p) && p.ClickUntilAnotherCursor(script::kHelpIcon) && Wait(1.0); }},
      // A clip of the cockpit's event window, after the pause that follows the session start
      // (20 to 55 s); the clips play only on the 3D card.
      {"event video", false, false, true,
       [](Play &p) { return ToTheCockpit(p) && p.WaitForChangeIn(30, 5, 150, 75, 70.0); }},
      // The petrol station: the event window's clip (its first second and a half), then the
      // full-screen cut scene (from about 2 s to 4.5 s).
      {"petrol clip", false, true, false, [](Play &p) { return ToTheCockpit(p) && Wait(0.5); }},
      {"petrol scene", false, true, false, [](Play &p) { return ToTheCockpit(p) && Wait(3.0); }},
      {"gate question", true, false, false, ToTheGate},
      {"race flight", true, false, false, IntoTheFlight},
      {"countdown", true, false, false, IntoTheCountdown},
      {"race", true, false, false, IntoTheRace},
      {"podium", true, false, false, ToThePodium},
  };
  return screens;
}

// A window manager on the display for the life of the object (openbox: it lays full-screen
// windows over the whole screen and moves the focus as a desktop's does). It keeps its settings,
// cache and messages in a folder of its own, so managers of tests run side by side share no file.
class WindowManager {
 public:
  explicit WindowManager(const std::string &dir) : m_Dir(dir) {}
  // Whether the window manager's program is installed.
  static bool Installed() { return system("command -v openbox > /dev/null 2>&1") == 0; }
  // Starts it and waits until it announces itself on the root window. A manager that ends, or
  // has not announced itself 20 s after its start, is started again, three times at most;
  // false when none announced itself, with what was seen in *failure.
  bool Start(std::string *failure) {
    if (mkdir(m_Dir.c_str(), 0700) != 0 && errno != EEXIST)
      return *failure = "no folder " + m_Dir, false;
    const std::string log = m_Dir + "/openbox.log";
    const auto first = Clock::now();
    std::string ends;
    for (int start = 1; start <= 3; ++start) {
      if (!Launch(log)) return *failure = "fork failed", false;
      const auto launched = Clock::now();
      while (m_Process > 0 && Clock::now() - launched < std::chrono::seconds(20)) {
        if (WindowManagerRuns()) {
          printf("[ wm ] openbox announced itself %.3f s after its first start (start %d)%s%s\n",
                 std::chrono::duration<double>(Clock::now() - first).count(), start,
                 ends.empty() ? "" : "; the starts before it ended:", ends.c_str());
          if (!ends.empty())
            printf("[ wm ] its messages:\n%s", fixtures::ReadRawFile(log).c_str());
          fflush(stdout);
          return true;
        }
        int status = 0;
        if (waitpid(m_Process, &status, WNOHANG) == m_Process) {
          ends += " " + Ending(status);
          m_Process = -1;
        }
        Sleep(0.02);
      }
      if (m_Process > 0) {
        ends += " silent for 20 s";
        Stop(SIGKILL);
      }
    }
    *failure = "openbox started 3 times:" + ends + "; the display " +
               (DisplayOpens() ? "opens" : "does not open") + "; its messages:\n" +
               fixtures::ReadRawFile(log);
    return false;
  }
  ~WindowManager() { Stop(); }

 private:
  bool Launch(const std::string &log) {
    m_Process = fork();
    if (m_Process == 0) {
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      setenv("XDG_CONFIG_HOME", (m_Dir + "/config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (m_Dir + "/cache").c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", (char *)nullptr);
      _exit(127);
    }
    return m_Process > 0;
  }
  void Stop(int signal = SIGTERM) {
    if (m_Process > 0) {
      kill(m_Process, signal);
      waitpid(m_Process, nullptr, 0);
      m_Process = -1;
    }
  }
  static std::string Ending(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
  }

  std::string m_Dir;
  pid_t m_Process = -1;
};

// One run of the table: a screen, windowed or full screen, with or without a window manager.
struct CloseCase {
  size_t screen;
  bool windowed;
  bool windowManager;
};

// Every screen in each of the four ways to show the game, each its own test so that they run
// side by side: the screens shown only on the 3D card are left out in a window. The last screens
// of the table, whose ways are the longest (the podium's is a whole race), come first: a
// parallel run starts them first.
std::vector<CloseCase> Cases() {
  std::vector<CloseCase> cases;
  for (size_t i = Screens().size(); i-- > 0;)
    for (bool windowManager : {false, true})
      for (bool windowed : {true, false})
        if (!(Screens()[i].fullScreenOnly && windowed)) cases.push_back({i, windowed, windowManager});
  return cases;
}

// "FullScreenUnderAWindowManager_RaceFlight" for the race flight, full screen, under a window
// manager.
std::string CaseName(const ::testing::TestParamInfo<CloseCase> &info) {
  std::string name = info.param.windowed ? "Windowed" : "FullScreen";
  if (info.param.windowManager) name += "UnderAWindowManager";
  name += "_";
  bool wordStart = true;
  for (const char *c = Screens()[info.param.screen].name; *c; ++c) {
    if (*c == ' ') {
      wordStart = true;
      continue;
    }
    name += wordStart ? (char)toupper((unsigned char)*c) : *c;
    wordStart = false;
  }
  return name;
}

class CloseInWindowTest : public GameDirTest, public ::testing::WithParamInterface<CloseCase> {
 protected:
  // The screen of the case reached in its own run, one close sent, the game gone.
  void CloseOnTheScreen(const CloseCase &c) {
    const Screen &screen = Screens()[c.screen];
    WindowManager manager(m_Dir + "/wm");
    if (c.windowManager) {
      std::string failure;
      if (!manager.Start(&failure)) MarkXvfbSetupFailed(kChildVariable, failure);
      ASSERT_TRUE(failure.empty()) << "the window manager runs: " << failure;
    }
    const char *how = c.windowManager ? (c.windowed ? "windowed, wm" : "full, wm")
                                      : (c.windowed ? "windowed" : "full screen");
    WorldRun run;
    ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
    run.m_Host = "sdl";
    run.m_RealClock = true;
    run.m_CaptureAudio = false;
    run.m_FrameEvery = 1000000;
    run.m_TimeoutSeconds = 600;  // the way to the podium takes two laps
    run.SetGeneral("Break", c.windowed ? "1" : "0");
    if (screen.atTheCircuit) script::StartAtTheCircuit(run);
    if (screen.lowOnPetrol) run.SetState("Essence", "5");
    Play play(run);
    ASSERT_TRUE(play.Start());
    ASSERT_TRUE(play.WaitForWindow()) << "the game's window is shown";
    ASSERT_TRUE(screen.reach(play)) << "the way to the screen";
    ASSERT_TRUE(play.GameLives()) << "the game runs on the screen";
    ASSERT_TRUE(play.Close());
    double took = play.WaitGameGone(kCloseBound);
    printf("[ close ] %-13s %-12s: gone %.3f s after the close\n", screen.name, how, took);
    fflush(stdout);
    ASSERT_GE(took, 0) << "the game is still there " << kCloseBound.count()
                       << " s after the window was closed";
    ASSERT_TRUE(play.WaitLauncher());
    EXPECT_TRUE(run.Says("game gone, exit code 0")) << run.m_Output;
    EXPECT_FALSE(run.Says("session 1 ended")) << run.m_Output;
    const std::string state = fixtures::ReadRawFile(run.m_Dir + "/shared/VELMOR.PHO");
    EXPECT_EQ(state.find("[Dozurive]"), std::string::npos) << "no session results:\n" << state;
  }
};

// Under a window manager the full-screen window covers the screen and the focus moves as on a
// desktop.
TEST_P(CloseInWindowTest, OneCloseEndsTheGame) {
  if (!XvfbMarker(kChildVariable)) {
    if (GetParam().windowManager && !WindowManager::Installed())
      GTEST_SKIP() << "openbox is not installed";
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    return ExpectPassedUnderXvfb(kChildVariable, filter.c_str());
  }
  CloseOnTheScreen(GetParam());
  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, CloseInWindowTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
