// The launcher against the fake game: sessions, quit, the game's exit code, a game that never
// answers, the shared directory, the causes of a refusal that the game gives no reason for.
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ini_writer.h"
#include "shared_state.h"
#include "temp_dir.h"
#include "unreadable.h"
#include "win32/profile_internal.h"

namespace {

class LauncherRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root = fixtures::MakeTempDir("launcher");
    ASSERT_FALSE(m_Root.empty());
    ASSERT_EQ(mkdir((m_Root + "/ini").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_Root + "/game").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_Root + "/run").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", (m_Root + "/run").c_str(), 1);
    m_Title = "Loader Test " + std::to_string((long)getpid());
    ASSERT_TRUE(fixtures::WriteIniFile(m_Root + "/ini/KVL.INI",
                                       {"[General]", "WindowName=" + m_Title, "Language=FR"}));
    // The game's own INI file names the INI directory the Windows way, without the backslash.
    std::string iniDir = "C:" + m_Root + "/ini";
    for (char &c : iniDir)
      if (c == '/') c = '\\';
    ASSERT_TRUE(fixtures::WriteIniFile(m_Root + "/game/Velmor.ini",
                                       {"[General]", "IniDir=" + iniDir, "Break=1"}));
  }

  // Runs the launcher with the options; returns its exit code.
  int Run(const std::string &options, const std::string &gameArguments = "") {
    std::string command = m_Prefix + LAUNCHER_PATH + " --game " + FAKE_GAME_PATH +
                          " --ini-dir " + m_Root + "/ini --game-dir " + m_Root + "/game " +
                          options + (gameArguments.empty() ? "" : " -- " + gameArguments) +
                          " > " + m_Root + "/launcher.out 2>&1";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string GameLog() { return fixtures::ReadRawFile(m_Root + "/game/fake-game.log"); }

  std::string m_Prefix;  // of the launcher's command line

  // The log without its first line ("started PID").
  std::string Steps() {
    std::string log = GameLog();
    size_t nl = log.find('\n');
    return nl == std::string::npos ? "" : log.substr(nl + 1);
  }

  std::string m_Root, m_Title;
};

TEST_F(LauncherRun, TwoSessionsThenQuit) {
  EXPECT_EQ(Run("--sessions 2 --timeout 60"), 0) << fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_EQ(Steps(), "session 1\nsession 2\nquit\n");
  std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("session 2 ended"), std::string::npos) << out;
  EXPECT_NE(out.find("quit asked"), std::string::npos) << out;
  // The shared directory is made, with the game's defaults in [DEV].
  std::string state = fixtures::ReadRawFile(m_Root + "/ini/Temp/VELMOR.PHO");
  EXPECT_NE(state.find("[DEV]\r\n"), std::string::npos) << state;
  EXPECT_NE(state.find("Essence=10000\r\n"), std::string::npos) << state;
}

TEST_F(LauncherRun, NoSessionAsksTheGameToQuitAtOnce) {
  EXPECT_EQ(Run("--sessions 0 --timeout 60"), 0);
  EXPECT_EQ(Steps(), "quit\n");
}

TEST_F(LauncherRun, SharedStateKeysAlreadySetStay) {
  ASSERT_EQ(mkdir((m_Root + "/shared").c_str(), 0755), 0);
  ASSERT_TRUE(fixtures::WriteIniFile(m_Root + "/shared/VELMOR.PHO",
                                     {"[DEV]", "Lieu=7", "Niveau=3", "[Dozurive]", "Temps=1"}));
  EXPECT_EQ(Run("--shared-dir " + m_Root + "/shared --timeout 60"), 0);
  std::string state = fixtures::ReadRawFile(m_Root + "/shared/VELMOR.PHO");
  EXPECT_EQ(state.find("[DEV]\r\nLieu=7\r\nNiveau=3\r\n"), 0u) << state;
  EXPECT_NE(state.find("Essence=10000\r\n"), std::string::npos) << state;
  EXPECT_NE(state.find("[Dozurive]\r\nTemps=1\r\n"), std::string::npos) << state;
}

int g_Replacements = 0;
void CountReplacements(ProfileWriteStage stage, const char *) {
  if (stage == ProfileWriteStage::Renamed) ++g_Replacements;
}

// The keys missing from [DEV] are written in one replacement of the file, every other byte as it
// was (line ends, blank lines, comments and other sections); a file with all of them is not
// written at all.
TEST(SharedState, MissingKeysAreWrittenInOneReplacement) {
  std::string dir = fixtures::MakeTempDir("shared");
  std::string file = dir + "/VELMOR.PHO";
  const std::string before = "; kept\n[DEV]\nLieu=7\nKLAXON = 2\n\n[Dozurive]\nTemps=1\n";
  const std::string after =
      "; kept\n[DEV]\nLieu=7\nKLAXON = 2\nFirstTime=0\nEssence=10000\nEtatVoiture=100\n"
      "CouleurVoiture=4\nNiveau=1\n\n[Dozurive]\nTemps=1\n";
  ASSERT_TRUE(fixtures::WriteRawFile(file, before));
  g_Replacements = 0;
  SetProfileWriteHook(CountReplacements);
  EXPECT_TRUE(PrepareSharedDirectory(dir));
  EXPECT_EQ(g_Replacements, 1);
  EXPECT_EQ(fixtures::ReadRawFile(file), after);
  EXPECT_TRUE(PrepareSharedDirectory(dir));
  EXPECT_EQ(g_Replacements, 1) << "nothing missing, nothing written";
  SetProfileWriteHook(nullptr);
  EXPECT_EQ(fixtures::ReadRawFile(file), after);
}

TEST_F(LauncherRun, ExitsWithTheGamesCode) {
  EXPECT_EQ(Run("--timeout 60", "--exit 7"), 7);
  EXPECT_EQ(GameLog(), "");
}

TEST_F(LauncherRun, EndsAGameThatNeverAnswers) {
  EXPECT_EQ(Run("--timeout 1", "--silent"), 124);
  std::string log = GameLog();
  long pid = 0;
  ASSERT_EQ(sscanf(log.c_str(), "started %ld", &pid), 1) << log;
  EXPECT_TRUE(kill((pid_t)pid, 0) != 0 && errno == ESRCH) << "the game process is gone";
}

TEST_F(LauncherRun, AFailedGameIsExplainedByItsLastError) {
  const std::string ini = m_Root + "/game/Velmor.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("General", "LastError", "No Texture Format",
                                         ini.c_str()));
  EXPECT_EQ(Run("--timeout 60", "--exit 255"), 255);
  std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("exit code 255"), std::string::npos) << out;
  // A reason the game did not give this time is an earlier run's: it is neither quoted as this
  // run's nor taken for its refusal of the display configuration.
  EXPECT_NE(out.find("launcher: the game wrote no reason ([General] LastError of " + ini +
                     " is left from an earlier run)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("No Texture Format"), std::string::npos) << out;
  EXPECT_EQ(out.find("the game plays"), std::string::npos) << out;
  // The reason the game sent, which it could not write, is this run's, whatever the file holds;
  // bytes that would break the line are shown as '?'.
  EXPECT_EQ(Run("--timeout 60", "--sent 'No Texture\nFormat Matches'"), 255);
  out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("launcher: the game's last error (sent by the game, which could not write "
                     "it as [General] LastError of " + ini + "): No Texture?Format Matches\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("No Texture Format\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("wrote no reason"), std::string::npos) << out;
  // A game that ends well is not explained, whatever an earlier run left there.
  EXPECT_EQ(Run("--timeout 60", "--exit 0"), 0);
  out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_EQ(out.find("No Texture Format"), std::string::npos) << out;
  // One that ends well after giving a reason is.
  EXPECT_EQ(Run("--sessions 2 --timeout 60", "--fail No\\ Scene\\ Manager"), 0);
  out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("Velmor.ini): No Scene Manager"), std::string::npos) << out;
}

// Results the game sends because it could not save them are said after the end of their
// session: the shared state file, the cure, and the results as sent. The launcher then ends
// with 3, or with the game's own code when that is not 0; results the game saved are not said.
TEST_F(LauncherRun, ResultsTheGameCouldNotSaveAreSaidWhenTheirSessionEnds) {
  const std::string state = m_Root + "/ini/Temp/VELMOR.PHO";
  auto words = [&](int session) {
    const std::string n = std::to_string(session);
    return "launcher: session " + n + " ended\nlauncher: the shared state file " + state +
           " could not be written, so the results of session " + n + " were not saved: let the "
           "user who runs the game read and write it and make files in its folder (keep the "
           "file: it holds the results of every session); the results that were not saved: "
           "[Dozurive] Temps=" + n + "000, EtatVoiture=100, Lieu=" + n + ", QuitteVolontaire=1, "
           "Distance=     12.50\n";
  };
  const std::string three = "launcher: a session's results were not saved: exit code 3\n";
  struct Case {
    const char *name;
    std::string options, gameArguments;
    int sessions, code;
    bool unsaved;
  };
  const Case cases[] = {
      {"two sessions not saved", "--sessions 2", "--unsaved", 2, 3, true},
      {"the game's own code", "--sessions 1", "--unsaved --end-code 7", 1, 7, true},
      {"saved results", "--sessions 2", "", 2, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run("--timeout 60 " + c.options, c.gameArguments), c.code);
    const std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
    for (int session = 1; session <= c.sessions; ++session) {
      EXPECT_NE(out.find("launcher: session " + std::to_string(session) + " ended\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find(words(session)) != std::string::npos, c.unsaved) << out;
    }
    EXPECT_EQ(out.find("were not saved") != std::string::npos, c.unsaved) << out;
    EXPECT_EQ(out.find(three) != std::string::npos, c.code == 3) << out;
    EXPECT_EQ(out.find("session 3"), std::string::npos) << out;
  }
}

// A shared folder that would not take the rewrite of the shared state file (a new file in it
// and its rename), with or without the file: the launcher refuses before the game starts, names
// the file, the folder, the cause and the cure, and leaves the file as it was; with no file
// there is none to keep.
TEST_F(LauncherRun, ASharedFolderThatRefusesTheRewriteIsNamedBeforeTheStart) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser writes in any folder";
  const std::string shared = m_Root + "/shared", state = shared + "/VELMOR.PHO";
  const std::string says = "launcher: the shared state file " + state +
                           " may not be written: its folder " + shared +
                           " does not let the user who runs the game make a file there "
                           "(Permission denied): let the user who runs the game make files in "
                           "its folder";
  const std::string keep = " (keep the file: it holds the results of every session)";
  struct Case {
    const char *name;
    bool file;
    std::vector<std::string> lines;
    mode_t mode;
    std::string out;  // exactly; "": the game plays
  };
  const std::vector<std::string> full = {"[DEV]", "Lieu=7", "FirstTime=0", "Essence=900",
                                         "EtatVoiture=100", "Klaxon=2", "CouleurVoiture=3",
                                         "Niveau=2", "[Dozurive]", "Temps=1"};
  const Case cases[] = {
      {"every [DEV] key there", true, full, 0555, says + keep + "\n"},
      {"[DEV] keys to write", true, {"[DEV]", "Lieu=7", "[Dozurive]", "Temps=1"}, 0555,
       says + keep + "\n"},
      {"no file", false, {}, 0555, says + "\n"},
      {"a folder that takes it", true, {"[DEV]", "Lieu=7"}, 0755, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf " + shared + " " + m_Root + "/game/fake-game.log").c_str()), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    if (c.file) {
      ASSERT_TRUE(fixtures::WriteIniFile(state, c.lines));
    }
    const std::string before = fixtures::ReadRawFile(state);
    ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
    m_Prefix = prefix;
    const int code = Run("--timeout 60 --shared-dir " + shared);
    m_Prefix.clear();
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    const std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
    struct stat st;
    if (c.out.empty()) {
      EXPECT_EQ(code, 0) << out;
      EXPECT_EQ(Steps(), "session 1\nquit\n");
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(GameLog(), "") << "the game is not started";
    if (c.file)
      EXPECT_EQ(fixtures::ReadRawFile(state), before);
    else
      EXPECT_NE(stat(state.c_str(), &st), 0);
  }
}

// Bytes of every value (NULs and line ends among them) but '[': none of the file's lines can be
// a header, and the game's reader finds no section in it.
std::string JunkWithoutSections(size_t size) {
  std::string junk;
  for (unsigned i = 0; junk.size() < size; ++i) {
    char c = (char)((i * 73 + 11) & 0xFF);
    if (c != '[') junk += c;
  }
  return junk;
}

// A game that refuses to start (-1) without a reason: the launcher names the cause it can see,
// with its cure, and keeps the game's code.
TEST_F(LauncherRun, ARefusalWithoutAReasonIsExplainedByWhatTheLauncherSees) {
  const std::string lock = "another game holds the game's lock (VelMorMutex)";
  const std::string config = "the game's display configuration " + m_Root + "/ini/VELMOR.C3D";
  const std::string tool = ": the configuration tool cvelmor, run in the game's folder, writes it";
  const std::string oneGame = lock + ": only one game runs at a time, whatever its launcher";
  const std::string mark = "\xEF\xBB\xBF";
  enum Kind { kNone, kFolder, kFile, kUnreadable };
  struct Case {
    const char *name;
    bool lockHeld;
    Kind kind;
    std::string displayConfig;  // the file's bytes
    std::string says;           // "": none of the lines
  };
  const Case cases[] = {
      {"another game runs", true, kFile, "[Config]\r\n3DHELTex=1\r\n", oneGame},
      {"another game runs, no display configuration", true, kNone, "", oneGame},
      {"no display configuration", false, kNone, "", config + " is missing" + tool},
      {"a folder of the display configuration's name", false, kFolder, "",
       config + " is a folder: remove that folder; the configuration tool cvelmor, run in the "
                "game's folder, then writes the file"},
      {"an empty display configuration", false, kFile, "", config + " is empty" + tool},
      {"one that cannot be read", false, kUnreadable, "[Config]\r\n3DHELTex=1\r\n",
       config + " cannot be read (Permission denied): let the user who runs the game read it, "
                "or remove it; the configuration tool cvelmor, run in the game's folder, then "
                "writes the file"},
      {"600 bytes of junk", false, kFile, JunkWithoutSections(600),
       config + " has no sections" + tool},
      {"one of blank lines and comments", false, kFile, "\r\n; none\r\n",
       config + " has no sections" + tool},
      {"a header in the middle of a line", false, kFile, "3DHELTex=1 [Config]\r\n",
       config + " has no sections" + tool},
      {"only the launcher's section", false, kFile, "[GUI]\r\nExe=CVelmor.Exe\r\n",
       config + " has no [Config] section" + tool},
      {"a display configuration", false, kFile, "[GUI]\r\nExe=x\r\n[config]\r\n3DHELTex=\r\n", ""},
      {"one saved with a byte-order mark", false, kFile, mark + "[Config]\r\n3DHELTex=\r\n", ""},
  };
  bool unreadableSkipped = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = m_Root + "/ini/VELMOR.C3D";
    unlink(file.c_str());
    rmdir(file.c_str());
    if (c.kind == kFolder) {
      ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    }
    if (c.kind == kFile || c.kind == kUnreadable) {
      ASSERT_TRUE(fixtures::WriteRawFile(file, c.displayConfig));
    }
    if (c.kind == kUnreadable) {
      if (!fixtures::UnreadablePrefix(&m_Prefix)) {
        unreadableSkipped = true;
        continue;
      }
      ASSERT_TRUE(fixtures::MakeUnreadable(file));
    }
    HANDLE held = c.lockHeld ? CreateMutexA(nullptr, FALSE, "VelMorMutex") : nullptr;
    EXPECT_EQ(Run("--timeout 60", "--exit 255"), 255);
    m_Prefix.clear();
    if (held) CloseHandle(held);
    std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
    EXPECT_NE(out.find("the game wrote no reason"), std::string::npos) << out;
    for (const std::string &line : {lock, config}) {
      if (c.says.compare(0, line.size(), line) == 0)
        EXPECT_NE(out.find("launcher: " + c.says + "\n"), std::string::npos) << out;
      else
        EXPECT_EQ(out.find(line), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("without playing"), std::string::npos) << out;
  }
  // Another end than the game's refusal is not explained so.
  HANDLE held = CreateMutexA(nullptr, FALSE, "VelMorMutex");
  EXPECT_EQ(Run("--timeout 60", "--exit 7"), 7);
  CloseHandle(held);
  std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_EQ(out.find(lock), std::string::npos) << out;
  EXPECT_EQ(out.find(config), std::string::npos) << out;
  if (unreadableSkipped) GTEST_SKIP() << "without setpriv the superuser reads any file";
}

// The game's Velmor.ini turned into a folder: the game reads none of its settings. The launcher
// says that the folder must give way to the settings file, and nothing of the display
// configuration, which the game then looks for in its default folder (missing there) and the
// configuration tool, reading the same settings, would write elsewhere. A game that then ends
// well without a session (here it finds no launcher by the default title) has failed: 2; a
// refusal keeps the game's code; a game that played its session ends well.
TEST_F(LauncherRun, ASettingsFileThatIsAFolderIsNamed) {
  // A game folder two below a folder with the launcher's KVL.INI: the game's default INI folder.
  std::string nested = m_Root + "/up/down/game";
  ASSERT_EQ(mkdir((m_Root + "/up").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((m_Root + "/up/down").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(nested.c_str(), 0755), 0);
  ASSERT_TRUE(fixtures::WriteIniFile(m_Root + "/up/KVL.INI", {"[General]", "WindowName=" + m_Title}));
  struct Case {
    const char *name;
    std::string gameDir;
    std::string options, gameArguments;
    bool lockHeld;
    int code;
    std::string steps;  // of the fake game, after its start
  };
  const Case cases[] = {
      {"the game finds no launcher", m_Root + "/game", "", "", false, 2, "no launcher\n"},
      {"nor with no session asked", m_Root + "/game", "--sessions 0", "", false, 2,
       "no launcher\n"},
      {"the game refuses to start", m_Root + "/game", "", "--exit 255", false, 255, ""},
      {"another game runs", m_Root + "/game", "", "--exit 255", true, 255, ""},
      {"the game plays its session", nested, "", "", false, 0, "session 1\nquit\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = c.gameDir + "/Velmor.ini";
    unlink(ini.c_str());
    rmdir(ini.c_str());
    ASSERT_EQ(mkdir(ini.c_str(), 0755), 0);
    unlink((c.gameDir + "/fake-game.log").c_str());
    HANDLE held = c.lockHeld ? CreateMutexA(nullptr, FALSE, "VelMorMutex") : nullptr;
    EXPECT_EQ(Run("--timeout 60 --game-dir " + c.gameDir + " " + c.options, c.gameArguments),
              c.code);
    if (held) CloseHandle(held);
    std::string log = fixtures::ReadRawFile(c.gameDir + "/fake-game.log");
    size_t nl = log.find('\n');
    EXPECT_EQ(nl == std::string::npos ? "" : log.substr(nl + 1), c.steps);
    std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
    EXPECT_NE(out.find("launcher: the game's settings file " + ini +
                       " is a folder: put the game's settings file in its place (until then the "
                       "game reads none of its settings and cannot write its reason there)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("LastError"), std::string::npos) << out;
    EXPECT_EQ(out.find("display configuration"), std::string::npos) << out;
    EXPECT_EQ(out.find("cvelmor"), std::string::npos) << out;
    EXPECT_EQ(out.find("another game holds the game's lock") != std::string::npos, c.lockHeld)
        << out;
    EXPECT_EQ(out.find("launcher: the game ended without playing a session: exit code 2\n") !=
                  std::string::npos,
              c.code == 2)
        << out;
  }
}

TEST_F(LauncherRun, ASessionTheGameNeverPlayedIsNotLogged) {
  // The game ends its first session and is gone: the second start it was sent never ran.
  EXPECT_EQ(Run("--sessions 3 --timeout 60", "--closed"), 0);
  EXPECT_EQ(Steps(), "session 1\n");
  std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("session 1 started\nlauncher: session 1 ended"), std::string::npos) << out;
  EXPECT_EQ(out.find("session 2"), std::string::npos) << out;
}

TEST_F(LauncherRun, OfTwoLaunchersStartedTogetherOneRuns) {
  std::string command = std::string(LAUNCHER_PATH) + " --game " + FAKE_GAME_PATH +
                        " --ini-dir " + m_Root + "/ini --game-dir " + m_Root +
                        "/game --timeout 1 -- --silent";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::string both = "(" + command + " > " + m_Root + "/a.out 2>&1; echo $? > " + m_Root +
                       "/a.rc) & (" + command + " > " + m_Root + "/b.out 2>&1; echo $? > " +
                       m_Root + "/b.rc) & wait";
    ASSERT_EQ(system(both.c_str()), 0);
    std::string codes = fixtures::ReadRawFile(m_Root + "/a.rc") +
                        fixtures::ReadRawFile(m_Root + "/b.rc");
    // One ran its game until the time ran out; the other refused to start.
    EXPECT_TRUE(codes == "124\n1\n" || codes == "1\n124\n") << codes;
    std::string outs =
        fixtures::ReadRawFile(m_Root + "/a.out") + fixtures::ReadRawFile(m_Root + "/b.out");
    EXPECT_NE(outs.find("already exists"), std::string::npos) << outs;
  }
}

TEST_F(LauncherRun, GameWithoutLauncherFindsNone) {
  // The title in KVL.INI differs from the game's view of it: the game finds no launcher and
  // ends with 0, and so does the launcher.
  std::string otherIni = m_Root + "/other";
  ASSERT_EQ(mkdir(otherIni.c_str(), 0755), 0);
  ASSERT_TRUE(fixtures::WriteIniFile(otherIni + "/KVL.INI", {"[General]", "WindowName=Else"}));
  EXPECT_EQ(Run("--ini-dir " + otherIni + " --timeout 60"), 0);
  EXPECT_EQ(Steps(), "no launcher\n");
}

TEST_F(LauncherRun, RefusesBadOptions) {
  std::string launcher = LAUNCHER_PATH;
  for (const char *options : {"", " --sessions", " --game x --sessions -1", " --game x --bogus 1"}) {
    SCOPED_TRACE(options);
    int status = system((launcher + options + " > /dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  }
}

}  // namespace
