// The cvelmor program itself on the headless host: without a user its dialog is described on
// standard output and cancelled.
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConfigFiles.h"
#include "ToolHarness.h"
#include "config_ini_writer.h"
#include "ini_writer.h"
#include "resource.h"
#include "unreadable.h"

namespace {

std::string WorkingFolder() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// The demo world in the folder "world", as its writer makes it.
::testing::AssertionResult WriteWorld() {
  std::string command = "'" MKWORLD_PROGRAM "' world > mkworld.out 2>&1";
  if (system(command.c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << fixtures::ReadRawFile("mkworld.out");
}

// The tool with a user who presses Save, run in folder through prefix with file's mode set to
// mode: it ends normally, says says (its message boxes, on standard error) and leaves the
// file's mode as it was. The file gets 0644 back afterwards.
void ExpectSaveWithMode(const std::string &prefix, const std::string &folder,
                        const std::string &file, mode_t mode, const std::string &says) {
  ASSERT_EQ(chmod(file.c_str(), mode), 0);
  std::string command = "cd '" + folder + "' && VELMOR_HOST=headless " + prefix +
                        "'" CVELMOR_SAVE_PROGRAM "' > '" + WorkingFolder() +
                        "/save.out' 2> '" + WorkingFolder() + "/save.err'";
  int status = system(command.c_str());
  EXPECT_EQ(fixtures::ReadRawFile("save.err"), says);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
}

// Every display configuration file below the working folder, whatever the letter case of its
// name.
std::vector<std::string> DisplayConfigurations() {
  std::vector<std::string> found;
  for (const auto &entry : std::filesystem::recursive_directory_iterator("."))
    if (strcasecmp(entry.path().filename().c_str(), "VELMOR.C3D") == 0)
      found.push_back(entry.path().string());
  return found;
}

}  // namespace

TEST(ConfigProgram, HeadlessRunDescribesTheDialogAndSavesNothing) {
  configtest::WriteStandardTexts();
  std::string command = "VELMOR_HOST=headless '" CVELMOR_PROGRAM "' > program.out 2> program.err";
  int status = system(command.c_str());
  std::string out = fixtures::ReadRawFile("program.out");
  EXPECT_EQ(status, 0) << fixtures::ReadRawFile("program.err");
  EXPECT_NE(out.find("dialog \"GB:Title\""), std::string::npos) << out;
  EXPECT_NE(out.find("* \"Quon 3D Accelerator ( quon3d )\""), std::string::npos) << out;
  EXPECT_NE(out.find("* \"640 * 480 (65535 GB:Colors)\""), std::string::npos) << out;
  EXPECT_NE(out.find("1009 button \"&Quitter\" disabled"), std::string::npos) << out;
  EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), "");
}

// The demo world's writer gives the tool its texts in the game's folder, in every language the
// launcher may name.
TEST(ConfigProgram, InTheDemoWorldTheToolHasItsTextsAndSavesForTheGame) {
  ASSERT_TRUE(WriteWorld());
  for (const char *code : {"FR", "GB", "DE", "ES", "IT", "US"}) {
    SCOPED_TRACE(code);
    rkConfigTexts t = ReadConfigTexts(LanguageSection(code), "world\\CVELMOR.INI");
    // The words for files the tool cannot use are the file's, not only the tool's own.
    for (const char *key : {"SettingsUnreadable", "SaveUnreadable", "SaveUnwritable",
                            "SaveFolder", "SaveFailed"})
      EXPECT_NE(configtest::ReadKey("world\\CVELMOR.INI", LanguageSection(code).c_str(), key),
                "<missing>")
          << key;
    for (const std::string *text : {&t.title, &t.cards, &t.manual, &t.cResolution, &t.cDetail,
                                    &t.resolution, &t.detail, &t.detMaxi, &t.detMid, &t.detMini,
                                    &t.colors, &t.saveOK})
      EXPECT_FALSE(text->empty());
    EXPECT_NE(t.title.find("Velmor"), std::string::npos) << "the title names the game: " << t.title;
    // The two warnings are each on two lines.
    EXPECT_NE(t.warnDX.find("\n\r"), std::string::npos) << t.warnDX;
    EXPECT_NE(t.warning3D.find("\n\r"), std::string::npos) << t.warning3D;
    EXPECT_NE(t.resolution, t.cResolution) << "the manual label differs from the recommended one";
  }
  EXPECT_EQ(ReadConfigTexts("French", "world\\CVELMOR.INI").cards, "Cartes Graphiques :");
  // Started in the game's folder, the tool shows them in the launcher's language, and its Save
  // goes to the display configuration in the INI folder the game's Velmor.ini names.
  rkConfigPaths paths = ReadConfigPaths("world\\Velmor.ini");
  std::string language = ReadLanguageCode("world\\" + paths.launcherIni);
  rkConfigTexts texts = ReadConfigTexts(LanguageSection(language), "world\\CVELMOR.INI");
  std::string command =
      "cd world && VELMOR_HOST=headless '" CVELMOR_PROGRAM "' > ../program.out 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << fixtures::ReadRawFile("program.out");
  std::string out = fixtures::ReadRawFile("program.out");
  EXPECT_NE(out.find("dialog \"" + texts.title + "\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"" + texts.cards + "\""), std::string::npos) << out;
  EXPECT_NE(out.find("(65535 " + texts.colors + ")"), std::string::npos) << out;
  // A save made there lands in the file the game reads.
  ASSERT_EQ(chdir("world"), 0);
  CConfigDlg dialog;
  configtest::RunDialog(dialog, [](CConfigDlg &d) { DialogUserClick(&d, IDC_SAVE); });
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(configtest::ReadKey("world\\" + paths.displayFile, "GUI", "Image"), "Cond3D.Bmp");
  // The world names the 3D card, so what the tool proposes and saves there is the card at
  // 640 x 480 and the highest detail; the software driver's keys, which the game windowed
  // uses, keep the world's 640 x 480.
  configtest::ExpectSavedKeys("world\\" + paths.displayFile,
                              {{"Config", "3DCard", "1"},
                               {"Config", "3DHALSizeX", "640"},
                               {"Config", "3DHALSizeY", "480"},
                               {"Config", "Models", "0"},
                               {"Config", "3DHELSizeX", "640"},
                               {"Config", "3DHELSizeY", "480"}});
}

// A Save over a display configuration that the user may not read, or may not write: the tool
// says it cannot write the file, with its full name, why and what helps, and the file keeps
// every byte (the software driver's keys among them) and its mode. The tool is run by a user
// who cannot pass over the file's mode. Its texts file is one without the words for that, so
// the tool says its own, in English.
TEST(ConfigProgram, ASaveOverAFileTheUserMayNotReadOrWriteSaysSoAndKeepsTheFile) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser reads and writes any file";
  configtest::WriteStandardTexts();
  const std::string notSaved =
      "[GB:Title] The configuration is not saved: the display configuration file " +
      WorkingFolder() + "/VELMOR.C3D ";
  const std::string cure =
      ": let the user who runs the game read and write it, then save again.\n";
  struct Case {
    const char *name;
    mode_t mode;
    std::string says;  // on standard error: the message box, after its caption
  };
  const Case cases[] = {
      {"read and write", 0644, "[GB:Title] GB:SaveOK\n"},
      {"cannot be read", 0200, notSaved + "cannot be read (Permission denied)" + cure},
      {"no permission at all", 0000, notSaved + "cannot be read (Permission denied)" + cure},
      {"read only", 0444, notSaved + "may not be written (Permission denied)" + cure},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Saved for the software driver, without the keys a Save adds to [GUI].
    ASSERT_TRUE(fixtures::WriteIniFile(
        "VELMOR.C3D", {"[GUI]", "Image=Cond3D.Bmp", "[Config]", "3DCard=0", "3DHELSizeX=320",
                       "3DHELSizeY=240", "3DHELBpp=16", "3DHELTex=1,2,3", "Models=2"}));
    const std::string before = fixtures::ReadRawFile("VELMOR.C3D");
    ExpectSaveWithMode(prefix, ".", "VELMOR.C3D", c.mode, c.says);
    if (c.mode == 0644)
      EXPECT_EQ(configtest::ReadKey("VELMOR.C3D", "GUI", "ProductName"),
                "Dozurive Tiraso Vireles v 1.01");
    else
      EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), before);
  }
}

// The world's settings file there but unreadable: the tool cannot tell where the game reads its
// display configuration, so it says so and ends before the user chooses, and no display
// configuration is written anywhere. It speaks the language of the launcher's file it finds
// without the settings (beside it, where the settings name no other folder), English without
// one. A readable settings file shows that only the mode stops it.
TEST(ConfigProgram, UnreadableGameSettingsAreSaidAndNothingIsSavedAnywhere) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser reads any file";
  ASSERT_TRUE(WriteWorld());
  // As the world was met: the file the game reads is not there yet.
  ASSERT_EQ(unlink("world/ini/VELMOR.C3D"), 0);
  const std::string settings = WorkingFolder() + "/world/Velmor.ini";
  struct Case {
    const char *name;
    mode_t mode;
    const char *besideLanguage;  // Language of a KVL.INI beside the tool; NULL: none there
    std::string says;
    std::vector<std::string> saved;  // the display configurations afterwards
  };
  const Case cases[] = {
      {"unreadable, no launcher file found: English", 0200, nullptr,
       "[Velmor configuration] The game's settings file " + settings +
           " cannot be read (Permission denied): let the user who runs the game read it, then "
           "start this tool again. Until then the tool cannot tell where the game reads its "
           "display configuration, and saves nothing.\n",
       {}},
      {"unreadable, a French launcher file beside the tool", 0200, "FR",
       "[Configuration de Velmor] Le fichier de r\xe9glages du jeu " + settings +
           " ne peut pas \xeatre lu (Permission denied) : permettez \xe0 l'utilisateur qui lance "
           "le jeu de le lire, puis relancez cet outil. D'ici l\xe0, l'outil ne sait pas o\xf9 le "
           "jeu lit sa configuration d'affichage, et il n'enregistre rien.\n",
       {}},
      {"no permission at all", 0000, nullptr,
       "[Velmor configuration] The game's settings file " + settings +
           " cannot be read (Permission denied): let the user who runs the game read it, then "
           "start this tool again. Until then the tool cannot tell where the game reads its "
           "display configuration, and saves nothing.\n",
       {}},
      // The world's launcher file, in its INI folder, says French.
      {"readable", 0644, nullptr,
       "[Configuration de Velmor] La configuration est enregistr\xe9" "e.\n",
       {"./world/ini/VELMOR.C3D"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink("world/KVL.INI");
    if (c.besideLanguage) {
      ASSERT_TRUE(fixtures::WriteLauncherLanguage("world", c.besideLanguage));
    }
    ExpectSaveWithMode(prefix, "world", "world/Velmor.ini", c.mode, c.says);
    EXPECT_EQ(DisplayConfigurations(), c.saved);
  }
}

// A Save the display configuration's mode refuses, said in the dialog's language (the one the
// launcher's file names), with the file's full name, the system's words for the cause, and what
// helps; the file keeps its bytes and its mode. The world's texts give the words.
TEST(ConfigProgram, ARefusedSaveIsSaidInTheDialogsLanguage) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser reads and writes any file";
  ASSERT_TRUE(WriteWorld());
  const std::string config = WorkingFolder() + "/world/ini/VELMOR.C3D";
  const std::string french = "[Configuration de Velmor] La configuration n'est pas enregistr\xe9"
                             "e : le fichier de configuration d'affichage " + config;
  const std::string frenchCure = " : permettez \xe0 l'utilisateur qui lance le jeu de le lire et "
                                 "de l'\xe9" "crire, puis enregistrez \xe0 nouveau.\n";
  const std::string english =
      "[Velmor configuration] The configuration is not saved: the display configuration file " +
      config;
  const std::string englishCure =
      ": let the user who runs the game read and write it, then save again.\n";
  struct Case {
    const char *language;
    mode_t mode;
    std::string says;
  };
  const Case cases[] = {
      {"FR", 0444, french + " ne peut pas \xeatre \xe9" "crit (Permission denied)" + frenchCure},
      {"FR", 0200, french + " ne peut pas \xeatre lu (Permission denied)" + frenchCure},
      {"GB", 0444, english + " may not be written (Permission denied)" + englishCure},
      {"GB", 0200, english + " cannot be read (Permission denied)" + englishCure},
  };
  const std::string before = fixtures::ReadRawFile("world/ini/VELMOR.C3D");
  ASSERT_FALSE(before.empty());
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.mode));
    ASSERT_TRUE(fixtures::WriteLauncherLanguage("world/ini", c.language));
    ExpectSaveWithMode(prefix, "world", "world/ini/VELMOR.C3D", c.mode, c.says);
    EXPECT_EQ(fixtures::ReadRawFile("world/ini/VELMOR.C3D"), before);
  }
}
