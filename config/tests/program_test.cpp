// The cvelmor program itself on the headless host: without a user its dialog is described on
// standard output and cancelled.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ConfigFiles.h"
#include "ToolHarness.h"
#include "ini_writer.h"
#include "resource.h"
#include "unreadable.h"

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
  std::string command = "'" MKWORLD_PROGRAM "' world > mkworld.out 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << fixtures::ReadRawFile("mkworld.out");
  for (const char *code : {"FR", "GB", "DE", "ES", "IT", "US"}) {
    SCOPED_TRACE(code);
    rkConfigTexts t = ReadConfigTexts(LanguageSection(code), "world\\CVELMOR.INI");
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
  command = "cd world && VELMOR_HOST=headless '" CVELMOR_PROGRAM "' > ../program.out 2>&1";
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
// says it cannot write the file, which keeps every byte (the software driver's keys among them)
// and its mode. The tool is run by a user who cannot pass over the file's mode.
TEST(ConfigProgram, ASaveOverAFileTheUserMayNotReadOrWriteSaysSoAndKeepsTheFile) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser reads and writes any file";
  configtest::WriteStandardTexts();
  struct Case {
    const char *name;
    mode_t mode;
    const char *says;  // on standard error: the message box, after its caption
  };
  const Case cases[] = {
      {"read and write", 0644, "[GB:Title] GB:SaveOK\n"},
      {"cannot be read", 0200, "[GB:Title] Cannot write .\\VELMOR.C3D\n"},
      {"no permission at all", 0000, "[GB:Title] Cannot write .\\VELMOR.C3D\n"},
      {"read only", 0444, "[GB:Title] Cannot write .\\VELMOR.C3D\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Saved for the software driver, without the keys a Save adds to [GUI].
    ASSERT_TRUE(fixtures::WriteIniFile(
        "VELMOR.C3D", {"[GUI]", "Image=Cond3D.Bmp", "[Config]", "3DCard=0", "3DHELSizeX=320",
                       "3DHELSizeY=240", "3DHELBpp=16", "3DHELTex=1,2,3", "Models=2"}));
    const std::string before = fixtures::ReadRawFile("VELMOR.C3D");
    ASSERT_EQ(chmod("VELMOR.C3D", c.mode), 0);
    std::string command =
        "VELMOR_HOST=headless " + prefix + "'" CVELMOR_SAVE_PROGRAM "' > save.out 2> save.err";
    int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fixtures::ReadRawFile("save.err"), c.says);
    struct stat st;
    ASSERT_EQ(stat("VELMOR.C3D", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    ASSERT_EQ(chmod("VELMOR.C3D", 0644), 0);
    if (c.mode == 0644)
      EXPECT_EQ(configtest::ReadKey("VELMOR.C3D", "GUI", "ProductName"),
                "Dozurive Tiraso Vireles v 1.01");
    else
      EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), before);
  }
}
