// Closing the game's window in a real window, on every screen: the game under the launcher on
// the generated world, with the SDL host under Xvfb and the real clock; the player's clicks
// and keys and the window manager's close request (WM_DELETE_WINDOW) sent through the X
// server. One close ends the session without saving it, and the game with it: the launcher
// sees the game gone, hears of no ended session, and the shared state file gets no results.
// Windowed and full screen. Runs only where xvfb-run exists; the test starts itself again
// under xvfb-run to be the X client.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const std::string command = m_Run.Command();
    m_Shell = fork();
    if (m_Shell == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
      _exit(127);
    }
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
  bool Click(script::Place p) { return ClickInXWindowAt(m_Window, X(p.x), Y(p.y)); }
  bool Key(const char *key, bool press) { return KeyInXWindow(m_Window, key, press); }
  bool Close() { return CloseXWindow(m_Window); }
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
  // Waits for the launcher to end (at most 20 s); its output then in the run.
  bool WaitLauncher() {
    const auto start = Clock::now();
    while (!Ended()) {
      if (Clock::now() - start > std::chrono::seconds(20)) return false;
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
  std::function<bool(Play &)> reach;
};

bool Wait(double seconds) {
  Sleep(seconds);
  return true;
}

// The circuit's gate: up to it from the entry; its question is up.
bool ToTheGate(Play &play) {
  return play.Key("Up", true) && Wait(3.0) && play.Key("Up", false) && Wait(1.5);
}
// "Oui" at the gate: the camera flies over the circuit, its lines said.
bool IntoTheFlight(Play &play) {
  return ToTheGate(play) && play.Click(script::kYes) && Wait(3.0);
}
// The flight and the cockpit lines over, the ready click: the countdown's lights.
bool IntoTheCountdown(Play &play) {
  return ToTheGate(play) && play.Click(script::kYes) && Wait(19.5) &&
         play.Click(script::kWindscreen) && Wait(1.5);
}
// The countdown over: the race runs.
bool IntoTheRace(Play &play) {
  return IntoTheCountdown(play) && play.Key("Up", true) && Wait(6.0) && play.Key("Up", false);
}

const std::vector<Screen> &Screens() {
  static const std::vector<Screen> screens = {
      // The window is shown before the first session loads the world.
      {"world loading", false, [](Play &) { return true; }},
      {"cockpit", false, [](Play &) { return Wait(2.0); }},
      {"door question", false,
       [](Play &p) { return Wait(1.5) && p.Click(script::kQuitIcon) && Wait(1.5); }},
      {"map", false, [](Play &p) { return Wait(1.5) && p.Click(script::kMapIcon) && Wait(2.0); }},
      {"help", false,
       [](Play &p) { return Wait(1.5) && p.Click(script::kHelpIcon) && Wait(1.5); }},
      {"gate question", true, [](Play &p) { return Wait(1.5) && ToTheGate(p); }},
      {"race flight", true, [](Play &p) { return Wait(1.5) && IntoTheFlight(p); }},
      {"countdown", true, [](Play &p) { return Wait(1.5) && IntoTheCountdown(p); }},
      {"race", true, [](Play &p) { return Wait(1.5) && IntoTheRace(p); }},
  };
  return screens;
}

class CloseInWindowTest : public GameDirTest {
 protected:
  void RerunUnderXvfb(const char *test) {
    if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
    std::string failure;
    EXPECT_TRUE(RunSelfUnderXvfb(kChildVariable, test, &failure)) << failure;
  }

  // Every screen, each in its own run: reached, one close sent, the game gone.
  void CloseOnEveryScreen(bool windowed) {
    int index = 0;
    for (const Screen &screen : Screens()) {
      SCOPED_TRACE(screen.name);
      WorldRun run;
      ASSERT_TRUE(run.Prepare(m_Dir + "/play" + std::to_string(index++)));
      run.m_Host = "sdl";
      run.m_RealClock = true;
      run.m_CaptureAudio = false;
      run.m_FrameEvery = 1000000;
      run.SetGeneral("Break", windowed ? "1" : "0");
      if (screen.atTheCircuit) script::StartAtTheCircuit(run);
      Play play(run);
      ASSERT_TRUE(play.Start());
      ASSERT_TRUE(play.WaitForWindow()) << "the game's window is shown";
      ASSERT_TRUE(screen.reach(play)) << "the way to the screen";
      ASSERT_TRUE(play.GameLives()) << "the game runs on the screen";
      ASSERT_TRUE(play.Close());
      double took = play.WaitGameGone(kCloseBound);
      EXPECT_GE(took, 0) << "the game is still there " << kCloseBound.count()
                         << " s after the window was closed";
      printf("[ close ] %-13s %-11s: gone %.3f s after the close\n", screen.name,
             windowed ? "windowed" : "full screen", took);
      ASSERT_TRUE(play.WaitLauncher());
      EXPECT_TRUE(run.Says("game gone, exit code 0")) << run.m_Output;
      EXPECT_FALSE(run.Says("session 1 ended")) << run.m_Output;
      const std::string state = fixtures::ReadRawFile(run.m_Dir + "/shared/VELMOR.PHO");
      EXPECT_EQ(state.find("[Dozurive]"), std::string::npos) << "no session results:\n" << state;
    }
  }
};

TEST_F(CloseInWindowTest, OneCloseEndsTheGameOnEveryScreenWindowed) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CloseInWindowTest.OneCloseEndsTheGameOnEveryScreenWindowed");
  CloseOnEveryScreen(true);
  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

TEST_F(CloseInWindowTest, OneCloseEndsTheGameOnEveryScreenFullScreen) {
  if (!XvfbMarker(kChildVariable))
    return RerunUnderXvfb("CloseInWindowTest.OneCloseEndsTheGameOnEveryScreenFullScreen");
  CloseOnEveryScreen(false);
  if (!HasFailure()) MarkXvfbPassed(kChildVariable);
}

}  // namespace
