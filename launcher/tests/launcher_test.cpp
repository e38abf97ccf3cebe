// The launcher against the fake game: sessions, quit, the game's exit code, a game that never
// answers, the shared directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ini_writer.h"
#include "temp_dir.h"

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
    std::string command = std::string(LAUNCHER_PATH) + " --game " + FAKE_GAME_PATH +
                          " --ini-dir " + m_Root + "/ini --game-dir " + m_Root + "/game " +
                          options + (gameArguments.empty() ? "" : " -- " + gameArguments) +
                          " > " + m_Root + "/launcher.out 2>&1";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string GameLog() { return fixtures::ReadRawFile(m_Root + "/game/fake-game.log"); }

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
  ASSERT_TRUE(WritePrivateProfileStringA("General", "LastError", "No Texture Format",
                                         (m_Root + "/game/Velmor.ini").c_str()));
  EXPECT_EQ(Run("--timeout 60", "--exit 255"), 255);
  std::string out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("exit code 255"), std::string::npos) << out;
  EXPECT_NE(out.find("Velmor.ini): No Texture Format"), std::string::npos) << out;
  // A game that ends well is not explained, whatever an earlier run left there.
  EXPECT_EQ(Run("--timeout 60", "--exit 0"), 0);
  out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_EQ(out.find("No Texture Format"), std::string::npos) << out;
  // One that ends well after giving a reason is.
  EXPECT_EQ(Run("--sessions 2 --timeout 60", "--fail No\\ Scene\\ Manager"), 0);
  out = fixtures::ReadRawFile(m_Root + "/launcher.out");
  EXPECT_NE(out.find("Velmor.ini): No Scene Manager"), std::string::npos) << out;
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
