// The game program under the launcher, both run as programs on the headless host: sessions
// started and ended, the launcher's quit, the player closing the window, a failed display
// set-up; and the game started alone or twice.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "game_ini_writer.h"
#include "game_test_dir.h"
#include "ini_writer.h"
#include "io.h"
#include "unreadable.h"
#include "windows.h"
#include "world_run.h"

namespace {

// Whether a window of another live process stays known to this one after that process has
// grown: a game window must, since the game allocates long after it made its window.
bool WindowsOfGrowingProcessesStayKnown() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "GrowingProcessWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "GrowingProcessWindow", "growing", 0, 0, 0, 8, 8, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    mmap(nullptr, 64 << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (write(pipeEnds[1], &window, sizeof(window)) != (ssize_t)sizeof(window)) _exit(1);
    pause();
    _exit(0);
  }
  HWND window = nullptr;
  bool known =
      read(pipeEnds[0], &window, sizeof(window)) == (ssize_t)sizeof(window) && IsWindow(window);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  return known;
}

// The launcher's side of the protocol played by the test itself, to see what the game sends.
struct LauncherSide {
  HWND m_Game = nullptr;
  int m_SessionsEnded = 0;
};
LauncherSide g_Side;

LRESULT LauncherSideProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 668) g_Side.m_Game = (HWND)lParam;
  if (message == WM_USER + 667) ++g_Side.m_SessionsEnded;
  return DefWindowProcA(window, message, wParam, lParam);
}

class GameUnderLauncher : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    m_Title = "Loader Velmor " + std::to_string((long)getpid());
    ASSERT_TRUE(fixtures::WriteGameDirectory(m_Dir, m_Title, true));
    // The INI directory named the Windows way, without its final backslash; the shared folder
    // the launcher makes in the game's folder.
    ASSERT_TRUE(fixtures::WriteGameIni(
        m_Dir, {"IniDir=" + fixtures::WindowsPath(m_Dir), "SharedDir=.\\Temp\\", "Break=1"}));
  }

  // The shell line that runs the command in the test directory with the input script. The
  // game's clock steps 10 ms at each presented frame, so the script's times are frames.
  std::string Line(const std::string &command, const std::vector<std::string> &input) {
    EXPECT_TRUE(fixtures::WriteInputScript(m_Dir + "/input.txt", input));
    return "cd " + m_Dir + " && VELMOR_CLOCK=step:10 VELMOR_INPUT=" + m_Dir + "/input.txt " +
           m_Prefix + "timeout -k 5 120 " + command + " > " + m_Dir + "/run.out 2>&1";
  }
  // Runs the command so; returns its exit code.
  int Run(const std::string &command, const std::vector<std::string> &input) {
    int status = system(Line(command, input).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string LauncherCommand(int sessions) {
    return std::string(LAUNCHER_PATH) + " --game " + VELMOR_PATH + " --ini-dir " + m_Dir +
           " --game-dir " + m_Dir + " --sessions " + std::to_string(sessions);
  }
  int RunLauncher(int sessions, const std::vector<std::string> &input) {
    return Run(LauncherCommand(sessions), input);
  }
  std::string Output() { return fixtures::ReadRawFile(m_Dir + "/run.out"); }
  std::string m_Prefix;  // of the command run
  // A key of a file of the test's folder; "(none)" when missing.
  std::string Read(const std::string &file, const char *section, const char *key) {
    char value[256];
    GetPrivateProfileStringA(section, key, "(none)", value, sizeof(value),
                             (m_Dir + "/" + file).c_str());
    return value;
  }
  std::string LastError() { return Read("Velmor.ini", "General", "LastError"); }
  std::string State(const char *section, const char *key) {
    return Read("Temp/VELMOR.PHO", section, key);
  }
  // Starts the game in the test directory with the input script, as the launcher window
  // titled m_Title; starts a session once the game has sent its window, then posts the
  // message of afterSession (0: none) once the game has had `frames` frames. Returns the
  // game's exit code, or -1 when it is not gone within 60 s.
  int RunWithLauncherSide(const std::vector<std::string> &input, UINT afterSession = 0) {
    EXPECT_TRUE(fixtures::WriteInputScript(m_Dir + "/input.txt", input));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = LauncherSideProc;
    wc.lpszClassName = "KVLwindowClass";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "KVLwindowClass", m_Title.c_str(), 0, 0, 0, 32, 32, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(window, nullptr);
    pid_t game = fork();
    if (game == 0) {
      setenv("VELMOR_CLOCK", "step:10", 1);
      setenv("VELMOR_INPUT", (m_Dir + "/input.txt").c_str(), 1);
      execl(VELMOR_PATH, VELMOR_PATH, (char *)nullptr);
      _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    bool sessionStarted = false, afterSent = false;
    int status = 0;
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (g_Side.m_Game && !sessionStarted) {
        PostMessageA(g_Side.m_Game, WM_USER + 666, 0, 0);
        sessionStarted = true;
        start = std::chrono::steady_clock::now();
      }
      if (sessionStarted && afterSession && !afterSent &&
          std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
        PostMessageA(g_Side.m_Game, afterSession, 0, 0);
        afterSent = true;
      }
      if (waitpid(game, &status, WNOHANG) == game) break;
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
        status = -1;
        break;
      }
      usleep(2000);
    }
    // What the game posted before it ended is read after its end too.
    for (int i = 0; i < 20; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      usleep(2000);
    }
    DestroyWindow(window);
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
  }
  bool Says(const std::string &text) { return Output().find(text) != std::string::npos; }
  // The launcher's words for the game in a window refusing a display configuration of
  // "[Config]\r\n3DHELTex=\r\n" (no texture formats), after "launcher: ".
  std::string EmptyTextureListWords() {
    return "the game plays in a window ([General] Break=1 in " + m_Dir + "/Velmor.ini), so it "
           "drew on driver 0, Primary Display Driver ( display ), a software driver, whose keys "
           "in its display configuration " + m_Dir + "/VELMOR.C3D it read as 3DHELSizeX "
           "missing, 3DHELSizeY missing, 3DHELBpp missing, 3DHELTex empty: the configuration "
           "tool cvelmor, run in the game's folder, writes them anew at its Save with Primary "
           "Display Driver ( display ) chosen";
  }

  std::string m_Title;
};

TEST_F(GameUnderLauncher, TwoSessionsThenTheLauncherQuitsTheGame) {
  // The launcher can reach the game after its first session only when the window registry
  // keeps the game's window once the game has grown: without that the game cannot run under
  // the launcher at all, which is a fault, not a missing tool.
  ASSERT_TRUE(WindowsOfGrowingProcessesStayKnown())
      << "the window registry forgets the windows of processes that grew";
  // The player ends each session through the door; the second time comes only in the second
  // session.
  std::vector<std::string> input = QuitInput(200);
  for (const std::string &line : QuitInput(600)) input.push_back(line);
  EXPECT_EQ(RunLauncher(2, input), 0) << Output();
  EXPECT_TRUE(Says("session 1 ended")) << Output();
  EXPECT_TRUE(Says("session 2 ended")) << Output();
  EXPECT_TRUE(Says("quit asked")) << Output();
  EXPECT_TRUE(Says("game gone, exit code 0")) << Output();
  EXPECT_FALSE(Says("session 3")) << Output();
  EXPECT_EQ(LastError(), "(none)");
  // The sessions the player ended wrote their results, as left voluntarily.
  EXPECT_EQ(State("Dozurive", "QuitteVolontaire"), "1");
}

// "When PumpMessages returns false inside the frame loop, the loop ends and step 13.4 is
// skipped": a closed window ends the session where it is, with no session-ended message and
// no results, then the game; also when a screen's own loop took the quit message.
TEST_F(GameUnderLauncher, ClosingTheWindowEndsTheSessionWithoutAWordToTheLauncher) {
  ASSERT_TRUE(WindowsOfGrowingProcessesStayKnown())
      << "the window registry forgets the windows of processes that grew";
  struct Case {
    const char *name;
    std::vector<std::string> input;
  };
  std::vector<std::string> inQuestion = ClickInput(200, 566, 440);  // the door's question up
  inQuestion.push_back("300 close");
  for (const Case &c : {Case{"in the frame", {"200 close"}}, Case{"in the question", inQuestion}}) {
    SCOPED_TRACE(c.name);
    g_Side = LauncherSide();
    EXPECT_EQ(RunWithLauncherSide(c.input), 0);
    EXPECT_NE(g_Side.m_Game, nullptr);
    EXPECT_EQ(g_Side.m_SessionsEnded, 0);
    EXPECT_EQ(State("Dozurive", "QuitteVolontaire"), "(none)");
  }
}

TEST_F(GameUnderLauncher, QuitDuringASessionEndsItAndThenTheGame) {
  ASSERT_TRUE(WindowsOfGrowingProcessesStayKnown())
      << "the window registry forgets the windows of processes that grew";
  ASSERT_EQ(mkdir((m_Dir + "/Temp").c_str(), 0777), 0);
  ASSERT_TRUE(fixtures::WriteIniFile(m_Dir + "/Temp/VELMOR.PHO", {"[DEV]", "Lieu=0"}));
  EXPECT_EQ(RunWithLauncherSide({}, WM_USER + 669), 0);
  EXPECT_EQ(g_Side.m_SessionsEnded, 1);
  EXPECT_EQ(LastError(), "(none)");
  // A session the launcher ended writes no results.
  EXPECT_EQ(State("Dozurive", "QuitteVolontaire"), "(none)");
}

TEST_F(GameUnderLauncher, ALongLauncherTitleIsReadAsTheLauncherReadsIt) {
  ASSERT_TRUE(WindowsOfGrowingProcessesStayKnown())
      << "the window registry forgets the windows of processes that grew";
  // Both sides read the title into 256 characters: the first 255 name the launcher's window.
  ASSERT_TRUE(fixtures::WriteLauncherIni(m_Dir, std::string(300, 'L')));
  EXPECT_EQ(RunLauncher(1, QuitInput(200)), 0) << Output();
  EXPECT_TRUE(Says("session 1 ended")) << Output();
}

TEST_F(GameUnderLauncher, ALauncherGoneBetweenSessionsEndsTheGame) {
  // The launcher is a process of its own here, killed while the game waits for a session.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KVLwindowClass";
    RegisterClassA(&wc);
    CreateWindowExA(0, "KVLwindowClass", m_Title.c_str(), 0, 0, 0, 32, 32, nullptr, nullptr,
                    GetModuleHandleA(nullptr), nullptr);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  pid_t game = fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    execl(VELMOR_PATH, VELMOR_PATH, (char *)nullptr);
    _exit(127);
  }
  // The game has its window: it waits for the launcher's start message.
  HWND window = nullptr;
  for (int i = 0; i < 3000 && !window; ++i) {
    window = FindWindowA("VelMorWindowClass", nullptr);
    if (!window) usleep(10000);
  }
  EXPECT_NE(window, nullptr);
  usleep(300000);
  kill(launcher, SIGKILL);
  waitpid(launcher, nullptr, 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 2000 && done == 0; ++i) {
    done = waitpid(game, &status, WNOHANG);
    if (done == 0) usleep(10000);
  }
  if (done == 0) {
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
  }
  ASSERT_EQ(done, game) << "the game still waits for a launcher that is gone";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The game gave its single-instance mutex back.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  EXPECT_NE(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  CloseHandle(mutex);
}

// A display configuration without texture formats, or none the game can read: the game gives its
// reason and its code, and the launcher names what stands at the file's name and what helps, or,
// for a file it reads, the keys the game read for the window it plays in.
TEST_F(GameUnderLauncher, FailedDisplaySetUpEndsTheGameWithItsReason) {
  const std::string config = "the game's display configuration " + m_Dir + "/VELMOR.C3D";
  const std::string tool = ": the configuration tool cvelmor, run in the game's folder, writes it";
  const std::string emptyList = EmptyTextureListWords();
  // 600 bytes without a '[' (so without a header), NULs and line ends among them.
  std::string junk;
  for (unsigned i = 0; junk.size() < 600; ++i) {
    char c = (char)((i * 73 + 11) & 0xFF);
    if (c != '[') junk += c;
  }
  enum Kind { kNone, kFolder, kFile, kUnreadable };
  struct Case {
    const char *name;
    Kind kind;
    std::string file;
    std::string says;  // "": no line of the launcher's own
  };
  const Case cases[] = {
      {"no texture formats", kFile, "[Config]\r\n3DHELTex=\r\n", emptyList},
      {"no texture formats, saved with a byte-order mark", kFile,
       "\xEF\xBB\xBF[Config]\r\n3DHELTex=\r\n", emptyList},
      {"no display configuration", kNone, "", config + " is missing" + tool},
      {"a folder in its place", kFolder, "",
       config + " is a folder: remove that folder; the configuration tool cvelmor, run in the "
                "game's folder, then writes the file"},
      {"an empty display configuration", kFile, "", config + " is empty" + tool},
      {"600 bytes of junk", kFile, junk, config + " has no sections" + tool},
      {"one that cannot be read", kUnreadable, "[Config]\r\n3DHELTex=\r\n",
       config + " cannot be read (Permission denied): let the user who runs the game read it, "
                "or remove it; the configuration tool cvelmor, run in the game's folder, then "
                "writes the file"},
  };
  bool unreadableSkipped = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink((m_Dir + "/VELMOR.C3D").c_str());
    rmdir((m_Dir + "/VELMOR.C3D").c_str());
    WritePrivateProfileStringA("General", "LastError", nullptr, (m_Dir + "/Velmor.ini").c_str());
    if (c.kind == kFolder) {
      ASSERT_EQ(mkdir((m_Dir + "/VELMOR.C3D").c_str(), 0755), 0);
    }
    if (c.kind == kFile || c.kind == kUnreadable) {
      ASSERT_TRUE(fixtures::WriteRawFile(m_Dir + "/VELMOR.C3D", c.file));
    }
    if (c.kind == kUnreadable) {
      if (!fixtures::UnreadablePrefix(&m_Prefix)) {
        unreadableSkipped = true;
        continue;
      }
      ASSERT_TRUE(fixtures::MakeUnreadable(m_Dir + "/VELMOR.C3D"));
    }
    EXPECT_EQ(RunLauncher(1, {}), 255) << Output();  // the game's -1
    m_Prefix.clear();
    EXPECT_FALSE(Says("session 1 started")) << Output();
    EXPECT_EQ(LastError(), "No Texture Format");
    EXPECT_TRUE(Says("LastError of " + m_Dir + "/Velmor.ini): No Texture Format")) << Output();
    if (c.says.empty())
      EXPECT_FALSE(Says(config)) << Output();
    else
      EXPECT_TRUE(Says("launcher: " + c.says + "\n")) << Output();
    // A file that is not there or cannot be read is named alone; the keys of one that is read.
    EXPECT_NE(Says(config), Says("launcher: the game plays")) << Output();
  }
  if (unreadableSkipped) GTEST_SKIP() << "without setpriv the superuser reads any file";
}

// The game refusing its display configuration for a display mode or texture formats: the
// launcher names the driver the game drew on for the way it plays (a window: driver 0; full
// screen: the one of 3DCard, driver 0 when it is beyond the list, and driver 0 after a card
// without the size), the keys it read for each, and the tool's cure: its Save writes a driver's
// keys when none is there, and writes them anew with that driver chosen.
TEST_F(GameUnderLauncher, ADisplayRefusalNamesTheDriverAndTheKeysTheGameRead) {
  const std::string ini = " in " + m_Dir + "/Velmor.ini), so it drew on driver ";
  const std::string file = ", whose keys in its display configuration " + m_Dir +
                           "/VELMOR.C3D it read as ";
  const std::string software = "Primary Display Driver ( display ), a software driver";
  const std::string card = "Quon 3D Accelerator ( quon3d ), a hardware driver";
  const std::string none = "3DHELSizeX missing, 3DHELSizeY missing, 3DHELBpp missing, "
                           "3DHELTex missing";
  const std::string writes = ": the configuration tool cvelmor, run in the game's folder, "
                             "writes them at its Save";
  const std::string anew = ": the configuration tool cvelmor, run in the game's folder, writes "
                           "them anew at its Save with ";
  struct Case {
    const char *name;
    const char *brk;  // [General] Break, nullptr: none
    std::vector<std::string> config;
    const char *reason;
    std::string says;
  };
  const Case cases[] = {
      {"only the 3D card's keys, in a window", "Break=1",
       {"3DCard=1", "3DHALSizeX=640", "3DHALSizeY=480", "3DHALBpp=16", "3DHALTex=1,2,3",
        "Models=0"},
       "No Texture Format",
       "the game plays in a window ([General] Break=1 in " + m_Dir + "/Velmor.ini), so it drew "
       "on driver 0, Primary Display Driver ( display ), a software driver, whose keys in its "
       "display configuration " + m_Dir + "/VELMOR.C3D it read as 3DHELSizeX missing, "
       "3DHELSizeY missing, 3DHELBpp missing, 3DHELTex missing: the configuration tool cvelmor, "
       "run in the game's folder, writes them at its Save"},
      {"a size the software driver lacks, in a window", "Break=1",
       {"3DCard=1", "3DHELSizeX=800", "3DHELSizeY=601", "3DHELTex=1,2,3"}, "Resolution Not Found",
       "the game plays in a window ([General] Break=1" + ini + "0, " + software + file +
           "3DHELSizeX=800, 3DHELSizeY=601, 3DHELBpp missing, 3DHELTex=1,2,3" + anew +
           "Primary Display Driver ( display ) chosen"},
      {"texture formats the card has none of, full screen", "Break=0",
       {"3DCard=1", "3DHALSizeX=640", "3DHALSizeY=480", "3DHALBpp=16", "3DHALTex=9"},
       "No Texture Format Matches",
       "the game plays full screen ([General] Break=0" + ini + "1 ([Config] 3DCard=1), " + card +
           file + "3DHALSizeX=640, 3DHALSizeY=480, 3DHALBpp=16, 3DHALTex=9" + anew +
           "Quon 3D Accelerator ( quon3d ) chosen"},
      {"a size neither driver has, full screen", "Break=0",
       {"3DCard=1", "3DHALSizeX=800", "3DHALSizeY=601", "3DHELSizeX=1000"},
       "Resolution Not Found On Driver 0",
       "the game plays full screen ([General] Break=0" + ini + "1 ([Config] 3DCard=1), " + card +
           file + "3DHALSizeX=800, 3DHALSizeY=601, 3DHALBpp missing, 3DHALTex missing, then, "
           "that driver having no such display mode, on driver 0, " + software +
           ", whose keys it read as 3DHELSizeX=1000, 3DHELSizeY missing, 3DHELBpp missing, "
           "3DHELTex missing" + anew + "Quon 3D Accelerator ( quon3d ) chosen"},
      {"a card beyond the list, full screen without a Break key", nullptr,
       {"3DCard=5", "3DHALTex=1,2,3"}, "No Texture Format",
       "the game plays full screen ([General] Break missing" + ini +
           "0 ([Config] 3DCard=5, beyond the 2 drivers), " + software + file + none + writes},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> general = {"IniDir=" + fixtures::WindowsPath(m_Dir),
                                        "SharedDir=.\\Temp\\"};
    if (c.brk) general.push_back(c.brk);
    ASSERT_TRUE(fixtures::WriteGameIni(m_Dir, general));
    ASSERT_TRUE(fixtures::WriteDisplayConfig(m_Dir, c.config));
    EXPECT_EQ(RunLauncher(1, {}), 255) << Output();  // the game's -1, kept by the launcher
    EXPECT_FALSE(Says("session 1 started")) << Output();
    EXPECT_EQ(LastError(), c.reason);
    EXPECT_TRUE(Says("launcher: " + c.says + "\n")) << Output();
    EXPECT_FALSE(Says("the game's display configuration")) << "the file is there: " << Output();
  }
}

// The game's settings file turned into a folder: the game takes every setting's default (the
// INI folder "..\..\", its title "Loader Windows" when no KVL.INI is there) and can write no
// reason. Under a launcher of that title it finds no display configuration and refuses to start
// (the game's code); under another it finds no launcher and ends at once with 0, which the
// launcher turns into 2. Either way the launcher leads with the one cure, the settings file in
// the folder's place, and says nothing of the display configuration: the configuration tool,
// which reads the same settings, would not write it where the game looks.
TEST_F(GameUnderLauncher, ASettingsFileThatIsAFolderIsNamedByTheLauncher) {
  ASSERT_EQ(unlink((m_Dir + "/Velmor.ini").c_str()), 0);
  ASSERT_EQ(mkdir((m_Dir + "/Velmor.ini").c_str(), 0755), 0);
  struct stat st;
  ASSERT_NE(stat((m_Dir + "/../../KVL.INI").c_str(), &st), 0) << "a KVL.INI where the game looks";
  ASSERT_NE(stat((m_Dir + "/../../VELMOR.C3D").c_str(), &st), 0);
  struct Case {
    const char *name;
    std::string title;
    int code;
  };
  for (const Case &c :
       {Case{"the default title", "Loader Windows", 255}, Case{"another title", m_Title, 2}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fixtures::WriteLauncherIni(m_Dir, c.title));
    EXPECT_EQ(RunLauncher(1, {}), c.code) << Output();
    EXPECT_FALSE(Says("game window")) << Output();
    EXPECT_TRUE(Says("launcher: the game's settings file " + m_Dir +
                     "/Velmor.ini is a folder: put the game's settings file in its place (until "
                     "then the game reads none of its settings and cannot write its reason "
                     "there)\n"))
        << Output();
    EXPECT_FALSE(Says("display configuration")) << Output();
    EXPECT_FALSE(Says("cvelmor")) << Output();
    EXPECT_FALSE(Says("LastError")) << Output();
    EXPECT_EQ(Says("launcher: the game ended without playing a session: exit code 2\n"),
              c.code == 2)
        << Output();
    ASSERT_EQ(stat((m_Dir + "/Velmor.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
}

// The shared state file or the game's settings file that the user who runs the game may not
// use as the game does: one that cannot be read would be taken as missing (the game would run
// without its settings, or its results would replace every earlier session's), a shared state
// file that may not be written would lose the results. The launcher refuses before the game
// starts (exit 1), naming the file, the cause and the cure, and the file keeps every byte and
// its mode. A settings file that may be read but not written is legitimate: the game plays;
// when it fails, the launcher says why it wrote no reason.
TEST_F(GameUnderLauncher, FilesTheUserMayNotReadOrWriteAreKeptAndNamed) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser reads and writes any file";
  const std::string pho = m_Dir + "/Temp/VELMOR.PHO", ini = m_Dir + "/Velmor.ini";
  const std::string phoCure =
      ": let the user who runs the game read and write it (keep the file: it holds the results "
      "of every session)\n";
  struct Case {
    const char *name;
    std::string file;
    mode_t mode;
    bool failingDisplay;  // a display configuration without texture formats
    int code;
    std::string says;  // exactly, when the launcher refuses; else a line among its others
  };
  const Case cases[] = {
      {"a shared state file that cannot be read", pho, 0200, false, 1,
       "launcher: the shared state file " + pho + " cannot be read (Permission denied)" + phoCure},
      {"a shared state file without any permission", pho, 0000, false, 1,
       "launcher: the shared state file " + pho + " cannot be read (Permission denied)" + phoCure},
      {"a shared state file that may not be written", pho, 0444, false, 1,
       "launcher: the shared state file " + pho + " may not be written (Permission denied)" +
           phoCure},
      {"a settings file that cannot be read", ini, 0200, false, 1,
       "launcher: the game's settings file " + ini +
           " cannot be read (Permission denied): let the user who runs the game read it (until "
           "then the game would read none of its settings)\n"},
      {"a settings file that may not be written, the game plays", ini, 0444, false, 0, ""},
      {"a settings file that may not be written, the game fails", ini, 0444, true, 255,
       "launcher: the game could write no reason: its settings file " + ini +
           " may not be written (Permission denied): let the user who runs the game write it\n"},
  };
  ASSERT_EQ(mkdir((m_Dir + "/Temp").c_str(), 0777), 0);
  const std::string config = fixtures::ReadRawFile(m_Dir + "/VELMOR.C3D");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Two sessions' results and [DEV] short of keys the launcher would add.
    ASSERT_TRUE(fixtures::WriteIniFile(pho, {"[DEV]", "Lieu=3", "[Dozurive]", "Temps=120000",
                                             "Niveau=2", "[Autre]", "Score=7"}));
    ASSERT_TRUE(fixtures::WriteRawFile(m_Dir + "/VELMOR.C3D",
                                       c.failingDisplay ? "[Config]\r\n3DHELTex=\r\n" : config));
    const std::string before = fixtures::ReadRawFile(c.file);
    ASSERT_EQ(chmod(c.file.c_str(), c.mode), 0);
    m_Prefix = prefix;
    const int code = RunLauncher(1, QuitInput(200));
    m_Prefix.clear();
    EXPECT_EQ(code, c.code) << Output();
    EXPECT_EQ(fixtures::ReadRawFile(c.file), before);
    struct stat st;
    ASSERT_EQ(stat(c.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    ASSERT_EQ(chmod(c.file.c_str(), 0644), 0);
    if (c.code == 1) {
      EXPECT_EQ(Output(), c.says) << "the game is not started";
      continue;
    }
    if (!c.says.empty()) {
      EXPECT_TRUE(Says(c.says)) << Output();
    }
    EXPECT_FALSE(Says("the game wrote no reason")) << Output();
    EXPECT_EQ(Says("session 1 ended"), c.code == 0) << Output();
  }
}

// The game refusing its display configuration while its settings file does not take its
// reason (the file read-only, or the game's folder taking no new file): the game sends the
// reason, and the launcher gives it as this run's, then what kept it out of the file with the
// cure, then the keys the game read. The settings file keeps every byte.
TEST_F(GameUnderLauncher, AReasonTheSettingsFileDoesNotTakeIsSaidAsThisRunsReason) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser writes any file in any folder";
  const std::string ini = m_Dir + "/Velmor.ini";
  struct Case {
    const char *name;
    std::string target;  // made read-only
    mode_t mode;
    std::string fault;   // after "its settings file INI "
  };
  const Case cases[] = {
      {"a settings file that may not be written", ini, 0444,
       "may not be written (Permission denied): let the user who runs the game write it"},
      {"a game folder that takes no new file", m_Dir, 0555,
       "may not be written: its folder " + m_Dir + " does not let the user who runs the game "
       "make a file there (Permission denied): let the user who runs the game make files in its "
       "folder"},
  };
  // The shared folder is there before the game's folder turns read-only.
  ASSERT_EQ(mkdir((m_Dir + "/Temp").c_str(), 0777), 0);
  ASSERT_TRUE(fixtures::WriteRawFile(m_Dir + "/VELMOR.C3D", "[Config]\r\n3DHELTex=\r\n"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = fixtures::ReadRawFile(ini);
    ASSERT_EQ(chmod(c.target.c_str(), c.mode), 0);
    m_Prefix = prefix;
    const int code = RunLauncher(1, {});
    m_Prefix.clear();
    ASSERT_EQ(chmod(c.target.c_str(), c.target == ini ? 0644 : 0755), 0);
    EXPECT_EQ(code, 255) << Output();  // the game's -1
    EXPECT_EQ(fixtures::ReadRawFile(ini), before);
    EXPECT_EQ(LastError(), "(none)");
    const std::string out = Output();
    const std::string lines[] = {
        "launcher: the game's last error (sent by the game, which could not write it as "
        "[General] LastError of " + ini + "): No Texture Format\n",
        "launcher: the game could write no reason: its settings file " + ini + " " + c.fault +
            "\n",
        "launcher: " + EmptyTextureListWords() + "\n"};
    size_t at = 0;
    for (const std::string &line : lines) {
      size_t found = out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\nin order in\n" << out;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_FALSE(Says("the game wrote no reason")) << out;
  }
}

// A settings file that keeps the reason of an earlier failed run (the display configuration
// cured since): the game that plays is not explained; another game holding the lock, or the
// game killed in play, gave no reason this time, which is said, and the earlier reason is not
// quoted as this run's. The settings file keeps every byte.
TEST_F(GameUnderLauncher, AnEarlierRunsReasonIsNeverGivenAsThisRunsReason) {
  ASSERT_TRUE(WindowsOfGrowingProcessesStayKnown())
      << "the window registry forgets the windows of processes that grew";
  const std::string ini = m_Dir + "/Velmor.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("General", "LastError", "No Texture Format", ini.c_str()));
  const std::string settings = fixtures::ReadRawFile(ini);
  const std::string earlier = "launcher: the game wrote no reason ([General] LastError of " +
                              ini + " is left from an earlier run)\n";
  const std::string lock = "launcher: another game holds the game's lock (VelMorMutex): only "
                           "one game runs at a time, whatever its launcher\n";
  enum End { kPlays, kLockHeld, kKilled };
  struct Case {
    const char *name;
    End end;
    int code;
  };
  for (const Case &c : {Case{"the game plays", kPlays, 0}, Case{"another game holds the lock", kLockHeld, 255},
                        Case{"the game killed in play", kKilled, 143}}) {
    SCOPED_TRACE(c.name);
    int code = -1;
    if (c.end == kPlays) {
      code = RunLauncher(1, QuitInput(200));
    } else if (c.end == kLockHeld) {
      HANDLE mutex = CreateMutexA(nullptr, FALSE, "VelMorMutex");
      ASSERT_NE(mutex, nullptr);
      code = RunLauncher(1, {});
      CloseHandle(mutex);
    } else {
      // The session plays without an end until the game is killed, once the launcher logged
      // its start.
      unlink((m_Dir + "/run.out").c_str());
      const std::string line = Line(LauncherCommand(1), {});
      const pid_t shell = StartShell(line);
      ASSERT_GT(shell, 0);
      long game = 0;
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 60000 && !ended; ++i) {
        const std::string out = Output();
        const size_t started = out.find("started (process ");
        if (game == 0 && started != std::string::npos)
          game = atol(out.c_str() + started + strlen("started (process "));
        if (game > 0 && out.find("launcher: session 1 started\n") != std::string::npos) break;
        ended = waitpid(shell, &status, WNOHANG) == shell;
        usleep(2000);
      }
      ASSERT_FALSE(ended) << Output();
      ASSERT_GT(game, 0) << Output();
      EXPECT_EQ(kill((pid_t)game, SIGTERM), 0);
      ASSERT_EQ(waitpid(shell, &status, 0), shell);
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(code, c.code) << Output();
    EXPECT_EQ(fixtures::ReadRawFile(ini), settings);
    EXPECT_FALSE(Says("No Texture Format")) << Output();
    EXPECT_EQ(Says(earlier), c.end != kPlays) << Output();
    EXPECT_EQ(Says(lock), c.end == kLockHeld) << Output();
    if (c.end == kKilled) {
      EXPECT_TRUE(Says("launcher: game gone, exit code 143\n")) << Output();
    }
    if (c.end == kPlays) {
      EXPECT_TRUE(Says("launcher: session 1 ended\n")) << Output();
      EXPECT_FALSE(Says("LastError")) << Output();
    }
  }
}

// Dead writers' temporaries of the files the game reads at its start (its own settings, the
// launcher's title, the display configuration) are gone after a start that writes none of them;
// a live writer's stays.
TEST_F(GameUnderLauncher, AStartThatWritesNothingLeavesNoDeadWritersTemporaries) {
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string settings = fixtures::ReadRawFile(m_Dir + "/Velmor.ini");
  std::vector<std::string> stale;
  for (const char *file : {"Velmor.ini", "KVL.INI", "VELMOR.C3D"}) {
    stale.push_back(m_Dir + "/" + file + "." + std::to_string((long)dead) + ".tmp");
    ASSERT_TRUE(fixtures::WriteRawFile(stale.back(), "[General]\r\nLastError=half"));
  }
  std::string live = m_Dir + "/Velmor.ini." + std::to_string((long)getpid()) + ".tmp";
  ASSERT_TRUE(fixtures::WriteRawFile(live, "[General]\r\n"));
  EXPECT_EQ(RunLauncher(0, {}), 0) << Output();
  EXPECT_TRUE(Says("quit asked")) << Output();
  EXPECT_EQ(fixtures::ReadRawFile(m_Dir + "/Velmor.ini"), settings) << "the start wrote it";
  struct stat st;
  for (const std::string &name : stale) EXPECT_NE(stat(name.c_str(), &st), 0) << name;
  EXPECT_EQ(stat(live.c_str(), &st), 0) << "a live writer's temporary stays";
}

TEST_F(GameUnderLauncher, WithoutTheLauncherTheGameEndsAtOnce) {
  EXPECT_EQ(Run(VELMOR_PATH, {}), 0) << Output();
  EXPECT_EQ(FindWindowA("VelMorWindowClass", nullptr), nullptr);
  EXPECT_EQ(LastError(), "(none)");
}

TEST_F(GameUnderLauncher, ASecondGameEndsAtOnceAndLeavesTheFirstAlone) {
  // This test holds the game's single-instance mutex, as a running game does.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(RunLauncher(1, {}), 255) << Output();
  EXPECT_FALSE(Says("game window")) << Output();
  // The game ends before anything else, and gives no reason: the launcher names the cause.
  EXPECT_EQ(LastError(), "(none)");
  EXPECT_TRUE(Says("launcher: another game holds the game's lock (VelMorMutex): only one game "
                   "runs at a time, whatever its launcher\n"))
      << Output();
  HANDLE again = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);  // still held here
  CloseHandle(again);
  CloseHandle(mutex);
}

}  // namespace
