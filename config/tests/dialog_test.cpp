// The configuration dialog over the platform's two drivers (0: the primary display, software;
// 1: the 3D card, hardware) on the headless front end.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "ToolHarness.h"
#include "config_ini_writer.h"
#include "game_ini_writer.h"
#include "ini_writer.h"
#include "resource.h"

using namespace configtest;

namespace {

// Names the same file that unlink and the raw readers open as VELMOR.C3D. This spelling, with its
// Windows prefix, is for the key readers; POSIX calls take the backslash for part of the name, so
// they need the bare one.
const char kDisplayFile[] = ".\\VELMOR.C3D";

// Each string is a whole "key=value" line and lands under [Config], so that header has to stay the
// last of the fixed lines. An empty vector still writes a file with an empty section, which is not
// the same as having no file. A failed ASSERT leaves this helper alone; the calling test goes on.
void WriteSavedConfig(const std::vector<std::string> &config) {
  std::vector<std::string> lines = {"[GUI]", "Image=Cond3D.Bmp", "[Config]"};
  lines.insert(lines.end(), config.begin(), config.end());
  ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.C3D", lines));
}

}  // namespace

// Passes no script, so the views show the dialog as it first comes up. It writes no VELMOR.C3D and
// relies on the working directory holding none, since a saved file would turn Quit on and could
// choose another card.
TEST(ConfigDialog, FirstRunRecommendsTheCardAndKeepsQuitOff) {
  WriteStandardTexts();
  CConfigDlg dialog;
  ToolRun run = RunDialog(dialog);
  ASSERT_TRUE(run.scriptRan);
  EXPECT_TRUE(run.shown.visible);
  EXPECT_EQ(run.shown.caption, "GB:Title");
  EXPECT_EQ(run.shown.Find(IDC_LABEL_CARDS)->text, "GB:3DCards");
  EXPECT_EQ(run.shown.Find(IDC_MANUAL)->text, "GB:Manual");
  EXPECT_EQ(run.shown.Find(IDC_LABEL_RESOLUTION)->text, "GB:CResolution");
  EXPECT_EQ(run.shown.Find(IDC_LABEL_DETAIL)->text, "GB:CDetail");
  // The captions of these two buttons carry no "GB:" tag: they do not come from the text file,
  // whatever the language.
  EXPECT_EQ(run.shown.Find(IDC_SAVE)->text, "&Sauvegarder");
  EXPECT_EQ(run.shown.Find(IDC_QUIT)->text, "&Quitter");
  const DialogItemView *cards = run.shown.Find(IDC_CARDS);
  ASSERT_EQ(cards->entries.size(), 2u);
  EXPECT_EQ(cards->entries[0], "Primary Display Driver ( display )");
  EXPECT_EQ(cards->entries[1], "Quon 3D Accelerator ( quon3d )");
  EXPECT_EQ(cards->selection, 1) << "without a saved card the last driver is chosen";
  // The depth is shown as a number of colors: a 16-bit mode reads 65535, which is 2^16 - 1.
  EXPECT_EQ(Entry(run.shown, IDC_RESOLUTIONS), "640 * 480 (65535 GB:Colors)");
  EXPECT_EQ(run.shown.Find(IDC_RESOLUTIONS)->entries.size(), 3u);
  EXPECT_EQ(Entry(run.shown, IDC_DETAILS), "GB:DetMaxi");
  // Both lists are filled but off while the manual box is unticked; they show the recommendation.
  EXPECT_FALSE(run.shown.Find(IDC_RESOLUTIONS)->enabled);
  EXPECT_FALSE(run.shown.Find(IDC_DETAILS)->enabled);
  EXPECT_TRUE(run.shown.Find(IDC_SAVE)->enabled);
  EXPECT_TRUE(run.shown.Find(IDC_MANUAL)->enabled);
  EXPECT_FALSE(run.shown.Find(IDC_MANUAL)->checked);
  EXPECT_FALSE(run.shown.Find(IDC_QUIT)->enabled) << "the first configuration must be saved";
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), "") << "cancelling saves nothing";
}

// Saves the first-run recommendation untouched: driver 1 at 640 x 480 with the first detail entry,
// which is stored as Models=0.
TEST(ConfigDialog, SaveWritesTheLauncherAndDisplayKeysInOrder) {
  WriteStandardTexts();
  CConfigDlg dialog;
  ToolRun run = RunDialog(dialog, [](CConfigDlg &d) { EXPECT_TRUE(DialogUserClick(&d, IDC_SAVE)); });
  // A result of 0 tells a save apart from a cancelled dialog (IDCANCEL) and from a run that never
  // set it (-1).
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "GB:SaveOK");
  EXPECT_EQ(run.boxes[0].caption, "GB:Title");
  EXPECT_FALSE(run.last.visible);
  ExpectSavedKeys(kDisplayFile, {
      {"GUI", "Directory", "Appli_05\\Dozurive\\"},
      {"GUI", "Image", "Cond3D.Bmp"},
      {"GUI", "Exe", "CVelmor.Exe"},
      {"GUI", "ProductName", "Dozurive Tiraso Vireles v 1.01"},
      {"Config", "3DCard", "1"},
      {"Config", "3DHALSizeX", "640"},
      {"Config", "3DHALSizeY", "480"},
      {"Config", "3DHALBpp", "16"},
      {"Config", "3DHALTex", "1,2,3"},
      // The software driver's, on which the game draws in a window.
      {"Config", "3DHELSizeX", "640"},
      {"Config", "3DHELSizeY", "480"},
      {"Config", "3DHELBpp", "16"},
      {"Config", "3DHELTex", "1,2,3"},
      {"Config", "Models", "0"},
  });
  // ExpectSavedKeys looks keys up by name and cannot see their order, so the order is checked on
  // the raw text.
  std::string text = fixtures::ReadRawFile("VELMOR.C3D");
  const char *order[] = {"[GUI]", "Directory=", "Image=", "Exe=", "ProductName=", "[Config]",
                         "3DCard=", "3DHALSizeX=", "3DHALSizeY=", "3DHALBpp=", "3DHALTex=",
                         "3DHELSizeX=", "3DHELSizeY=", "3DHELBpp=", "3DHELTex=", "Models="};
  // Each search starts at the previous match, so a key that stands earlier in the file is not
  // found again. Were Image= written before Directory=, the search for Image= would start past it
  // and give npos. The ASSERT stops the loop before npos could become the next start.
  size_t at = 0;
  for (const char *key : order) {
    size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " missing or out of order in:\n" << text;
    at = found;
  }
}

TEST(ConfigDialog, SoftwareDriverSavesTheHelKeysAndKeepsTheHalOnes) {
  WriteStandardTexts();
  // These values differ from what a save for the card would write here: 512 x 384 instead of 640 x
  // 480, and the texture list "1" instead of "1,2,3". Finding them unchanged afterwards shows that
  // the HAL keys were not rewritten.
  WriteSavedConfig({"3DCard=1", "3DHALSizeX=512", "3DHALSizeY=384", "3DHALBpp=16",
                    "3DHALTex=1", "Models=1"});
  CConfigDlg dialog;
  ToolRun run = RunDialog(dialog, [](CConfigDlg &d) {
    // Choosing a card works out a new recommendation at once. The software driver gets 320 x 240
    // and the last detail entry, so the Models=1 of the file becomes 2 on saving.
    EXPECT_TRUE(DialogUserSelect(&d, IDC_CARDS, 0));
    DialogView view;
    GetDialogView(&d, &view);
    EXPECT_EQ(Entry(view, IDC_RESOLUTIONS), "320 * 240 (65535 GB:Colors)");
    EXPECT_EQ(Entry(view, IDC_DETAILS), "GB:DetMini");
    EXPECT_TRUE(view.Find(IDC_QUIT)->enabled) << "a saved configuration can be left";
    EXPECT_TRUE(DialogUserClick(&d, IDC_SAVE));
  });
  // This view was taken before the script acted, so it is the file alone that turns Quit on, not
  // the save.
  EXPECT_TRUE(run.shown.Find(IDC_QUIT)->enabled);
  // The HAL keys of the earlier save stay.
  ExpectSavedKeys(kDisplayFile, {
      {"Config", "3DCard", "0"},
      {"Config", "3DHELSizeX", "320"},
      {"Config", "3DHELSizeY", "240"},
      {"Config", "3DHELBpp", "16"},
      {"Config", "3DHELTex", "1,2,3"},
      {"Config", "Models", "2"},
      {"Config", "3DHALSizeX", "512"},
      {"Config", "3DHALTex", "1"},
  });
}

// A save for the 3D card also gives the software driver, which the game uses in a window, the
// card's size when the file holds none of that driver's keys; any of them already there, even
// one alone or empty, leaves all four as they are.
TEST(ConfigDialog, ASaveForTheCardGivesTheWindowsDriverKeysOnlyWhereTheFileHasNone) {
  // Differs from an empty string in the table below: "" expects the key to be there with no value,
  // this one expects no key at all.
  const char *kMissing = "<missing>";
  struct Case {
    const char *name;
    std::vector<std::string> saved;  // [Config] of an earlier file; none: no file
    int resolution;                  // entry chosen by hand (0 320, 1 512, 2 640); -1: proposed
    const char *width, *height, *bpp, *tex;  // the four keys afterwards
  };
  // The last four columns are the 3DHEL keys after the save. With only 3DHELBpp=8 in the file, for
  // instance, the depth stays 8 although the card is saved at 16, and width, height and textures
  // stay absent rather than being filled in around it.
  const Case cases[] = {
      {"no file: the proposed 640 x 480", {}, -1, "640", "480", "16", "1,2,3"},
      {"512 x 384 chosen by hand", {}, 1, "512", "384", "16", "1,2,3"},
      {"a file of the card's keys only", {"3DCard=1", "3DHALSizeX=640", "3DHALTex=1"}, -1, "640",
       "480", "16", "1,2,3"},
      {"the size of an earlier save stays", {"3DHELSizeX=320", "3DHELSizeY=240"}, -1, "320",
       "240", kMissing, kMissing},
      {"an empty texture list stays", {"3DHELTex="}, -1, kMissing, kMissing, kMissing, ""},
      {"a depth alone stays", {"3DHELBpp=8"}, -1, kMissing, kMissing, "8", kMissing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteStandardTexts();
    // Clears the save of the previous case. Its 3DHEL keys would otherwise count as already there,
    // and the cases with nothing saved need no file at all.
    unlink("VELMOR.C3D");
    if (!c.saved.empty()) WriteSavedConfig(c.saved);
    CConfigDlg dialog;
    RunDialog(dialog, [&c](CConfigDlg &d) {
      // The resolution list refuses a choice until the manual box is ticked, so the click has to
      // come first.
      if (c.resolution >= 0) {
        EXPECT_TRUE(DialogUserClick(&d, IDC_MANUAL));
        EXPECT_TRUE(DialogUserSelect(&d, IDC_RESOLUTIONS, c.resolution));
      }
      EXPECT_TRUE(DialogUserClick(&d, IDC_SAVE));
    });
    // The card's own keys are checked in each case as well, so a save that wrote nothing could not
    // pass as one that left the 3DHEL keys alone.
    ExpectSavedKeys(kDisplayFile, {{"Config", "3DCard", "1"},
                                   {"Config", "3DHALBpp", "16"},
                                   {"Config", "3DHELSizeX", c.width},
                                   {"Config", "3DHELSizeY", c.height},
                                   {"Config", "3DHELBpp", c.bpp},
                                   {"Config", "3DHELTex", c.tex}});
  }
}

// A saved number that names no driver follows another rule than no saved number. With drivers 0
// and 1, a missing key chooses the last one, 1, while 2 (one past the end), 99, -1 and the
// non-number x all fall back to 0. The 320 x 240 entry confirms that the recommendation was made
// for driver 0 too.
TEST(ConfigDialog, SavedCardOutOfTheListChoosesTheFirstDriver) {
  for (const char *saved : {"3DCard=2", "3DCard=99", "3DCard=-1", "3DCard=x"}) {
    WriteStandardTexts();
    WriteSavedConfig({saved});
    CConfigDlg dialog;
    ToolRun run = RunDialog(dialog);
    EXPECT_EQ(run.shown.Find(IDC_CARDS)->selection, 0) << saved;
    EXPECT_EQ(Entry(run.shown, IDC_RESOLUTIONS), "320 * 240 (65535 GB:Colors)") << saved;
  }
}

// Follows one dialog through ticking, choosing and unticking. Ticking turns the lists on and swaps
// the label texts but keeps the recommended entries; unticking drops the choices made by hand.
TEST(ConfigDialog, ManualChoiceKeepsSelectionsAndUntickingRecommendsAgain) {
  WriteStandardTexts();
  CConfigDlg dialog;
  ToolRun run = RunDialog(dialog, [](CConfigDlg &d) {
    EXPECT_FALSE(DialogUserSelect(&d, IDC_RESOLUTIONS, 1)) << "the list is off until ticked";
    EXPECT_TRUE(DialogUserClick(&d, IDC_MANUAL));
    DialogView view;
    GetDialogView(&d, &view);
    EXPECT_TRUE(view.Find(IDC_MANUAL)->checked);
    EXPECT_TRUE(view.Find(IDC_RESOLUTIONS)->enabled);
    EXPECT_TRUE(view.Find(IDC_DETAILS)->enabled);
    EXPECT_EQ(view.Find(IDC_LABEL_RESOLUTION)->text, "GB:Resolution");
    EXPECT_EQ(view.Find(IDC_LABEL_DETAIL)->text, "GB:Detail");
    EXPECT_EQ(Entry(view, IDC_RESOLUTIONS), "640 * 480 (65535 GB:Colors)");
    EXPECT_EQ(Entry(view, IDC_DETAILS), "GB:DetMaxi");
    EXPECT_TRUE(DialogUserSelect(&d, IDC_RESOLUTIONS, 1));
    EXPECT_TRUE(DialogUserSelect(&d, IDC_DETAILS, 2));
    // The size members follow the list as soon as an entry is chosen, before any save: entry 1 is
    // 512 x 384.
    EXPECT_EQ(d.m_Width, 512);
    EXPECT_EQ(d.m_Height, 384);
    // The second click unticks the box. The choices of 512 x 384 and detail 2 are lost, and the
    // recommendation for the card, 640 x 480 with detail 0, comes back in the lists and in the
    // members.
    EXPECT_TRUE(DialogUserClick(&d, IDC_MANUAL));
    GetDialogView(&d, &view);
    EXPECT_FALSE(view.Find(IDC_RESOLUTIONS)->enabled);
    EXPECT_EQ(view.Find(IDC_LABEL_RESOLUTION)->text, "GB:CResolution");
    EXPECT_EQ(view.Find(IDC_LABEL_DETAIL)->text, "GB:CDetail");
    EXPECT_EQ(Entry(view, IDC_RESOLUTIONS), "640 * 480 (65535 GB:Colors)");
    EXPECT_EQ(Entry(view, IDC_DETAILS), "GB:DetMaxi");
    EXPECT_EQ(d.m_Width, 640) << "what is saved is what the list shows";
  });
  EXPECT_TRUE(run.scriptRan);
}

// The card is left at driver 1, so the chosen size goes to the HAL keys. The detail is stored as
// its list index: entry 1 gives Models=1.
TEST(ConfigDialog, ManualResolutionIsSaved) {
  WriteStandardTexts();
  CConfigDlg dialog;
  RunDialog(dialog, [](CConfigDlg &d) {
    DialogUserClick(&d, IDC_MANUAL);
    EXPECT_TRUE(DialogUserSelect(&d, IDC_RESOLUTIONS, 0));
    EXPECT_TRUE(DialogUserSelect(&d, IDC_DETAILS, 1));
    DialogUserClick(&d, IDC_SAVE);
  });
  EXPECT_EQ(ReadKey(kDisplayFile, "Config", "3DHALSizeX"), "320");
  EXPECT_EQ(ReadKey(kDisplayFile, "Config", "3DHALSizeY"), "240");
  EXPECT_EQ(ReadKey(kDisplayFile, "Config", "Models"), "1");
}

// None of these acts saves, so the file must stay the same byte for byte. Escape closes the dialog
// even on a first run, when Quit is off.
TEST(ConfigDialog, KeysAndQuit) {
  struct Case {
    const char *name;
    bool saved;
    std::function<void(CConfigDlg &)> act;
    bool stillUp;
    // Compared for the rows that close the dialog; where stillUp is true the front end's IDCANCEL
    // is expected instead and the 0 in the row is unused.
    INT_PTR result;
  } cases[] = {
      {"enter does nothing", true, [](CConfigDlg &d) { DialogUserKey(&d, VK_RETURN); }, true, 0},
      {"escape cancels", false, [](CConfigDlg &d) { DialogUserKey(&d, VK_ESCAPE); }, false, IDCANCEL},
      {"quit on the first run is off", false,
       [](CConfigDlg &d) { EXPECT_FALSE(DialogUserClick(&d, IDC_QUIT)); }, true, 0},
      {"quit closes with 0", true, [](CConfigDlg &d) { DialogUserClick(&d, IDC_QUIT); }, false, 0},
  };
  for (const Case &c : cases) {
    // An empty file counts as a first run, just as an absent one does: the row with Quit off
    // depends on it. It also wipes what the previous row saved.
    fixtures::WriteRawFile("VELMOR.C3D", "");
    if (c.saved) WriteSavedConfig({"3DCard=1"});
    std::string before = fixtures::ReadRawFile("VELMOR.C3D");
    CConfigDlg dialog;
    ToolRun run = RunDialog(dialog, c.act);
    EXPECT_EQ(run.last.visible, c.stillUp) << c.name;
    // A dialog left up is cancelled by the headless front end when the script ends.
    EXPECT_EQ(run.result, c.stillUp ? IDCANCEL : c.result) << c.name;
    EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), before) << c.name;
  }
}

// The code is matched without regard to case, and an empty one gives English. French and English
// have sections under their full names, while NL is found under the code itself. DE has no
// section, so its title comes out empty instead of falling back to English.
TEST(ConfigDialog, LanguageOfTheLauncherChoosesTheTexts) {
  struct Case {
    const char *code;
    const char *title;
  } cases[] = {
      {"fr", "FR:Title"}, {"FR", "FR:Title"}, {"", "GB:Title"}, {"gB", "GB:Title"},
      {"NL", "NL:Title"}, {"DE", ""},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(fixtures::WriteToolTexts(
        "CVELMOR.INI", {fixtures::TaggedToolTexts("English", "GB:"),
                        fixtures::TaggedToolTexts("French", "FR:"),
                        fixtures::TaggedToolTexts("NL", "NL:")}));
    ASSERT_TRUE(fixtures::WriteLauncherLanguage(".", c.code));
    CConfigDlg dialog;
    ToolRun run = RunDialog(dialog);
    EXPECT_EQ(run.shown.caption, c.title) << c.code;
    // Even the empty code leaves a language set in the dialog.
    EXPECT_EQ(dialog.m_Language.empty(), false) << c.code;
  }
}

TEST(ConfigDialog, SharedDirectoryComesFromTheGameIni) {
  char cwd[1024];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  std::string shared = std::string(cwd) + "/Shared";
  // Fails if the directory is already there, so the test needs a working directory that no earlier
  // run has used.
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  // IniDir may be given with or without its final backslash; both must end as the same path with
  // exactly one.
  for (const char *end : {"", "\\"}) {
    std::string iniDir = fixtures::WindowsPath(shared) + end;
    ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.INI", {"[General]", "IniDir=" + iniDir}));
    // The language and the display file belong to the shared directory, while CVELMOR.INI with the
    // texts is written to the working directory. A French title therefore needs both places to be
    // read.
    ASSERT_TRUE(fixtures::WriteLauncherLanguage(shared, "FR"));
    WriteStandardTexts();
    CConfigDlg dialog;
    ToolRun run = RunDialog(dialog, [](CConfigDlg &d) { DialogUserClick(&d, IDC_SAVE); });
    EXPECT_EQ(dialog.m_Paths.iniDir, fixtures::WindowsPath(shared) + "\\") << end;
    EXPECT_EQ(run.shown.caption, "FR:Title") << "KVL.INI is read from the shared directory";
    EXPECT_EQ(ReadKey(shared + "/VELMOR.C3D", "GUI", "Image"), "Cond3D.Bmp");
    EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), "");
    // Without this the second pass would find the file of the first, and its check of the Image
    // key could pass with no save made.
    unlink((shared + "/VELMOR.C3D").c_str());
  }
}

// IniDir names a folder that does not exist, so the save has nowhere to go. This is a first run,
// where Quit starts off; the failed save turns it on, or the user would be held by a configuration
// that cannot be saved.
TEST(ConfigDialog, SaveThatCannotBeWrittenIsNotReportedAsSaved) {
  WriteStandardTexts();
  ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.INI", {"[General]", "IniDir=.\\Missing\\Folder\\"}));
  CConfigDlg dialog;
  ToolRun run = RunDialog(dialog, [](CConfigDlg &d) {
    DialogUserClick(&d, IDC_SAVE);
    DialogView view;
    GetDialogView(&d, &view);
    EXPECT_TRUE(view.visible) << "the dialog stays up";
    EXPECT_TRUE(view.Find(IDC_QUIT)->enabled) << "and can be left";
  });
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0].text, "GB:SaveOK");
  EXPECT_EQ(run.boxes[0].caption, "GB:Title");
  EXPECT_TRUE(run.boxes[0].type & MB_ICONEXCLAMATION);
  // It names the file whole, as the user finds it.
  char cwd[1024];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_NE(run.boxes[0].text.find(std::string(cwd) + "/Missing/Folder/VELMOR.C3D"),
            std::string::npos)
      << run.boxes[0].text;
}

TEST(ConfigDialog, DamagedFilesStillGiveTheDialog) {
  const char kBytes[] = "\0\xff[GUI\r\n=\n[[]]\x01Image";
  // The explicit length keeps the leading zero byte, at which a string built from the pointer
  // alone would end, empty. The - 1 drops the terminator. The 5000 bytes that follow form one long
  // line without an end.
  std::string junk = std::string(kBytes, sizeof kBytes - 1) + std::string(5000, '\xe9');
  const char *files[] = {"CVELMOR.INI", "KVL.INI", "VELMOR.C3D", "VELMOR.INI"};
  for (const char *file : files) {
    // The order matters: good texts first, then the other files removed, then the junk. When
    // CVELMOR.INI is the damaged file, the junk has to replace the texts just written. Each round
    // thus has one damaged file.
    WriteStandardTexts();
    for (const char *other : files)
      if (strcmp(other, "CVELMOR.INI") != 0) unlink(other);
    ASSERT_TRUE(fixtures::WriteRawFile(file, junk));
    CConfigDlg dialog;
    ToolRun run = RunDialog(dialog);
    EXPECT_TRUE(run.scriptRan) << file;
    EXPECT_EQ(run.shown.Find(IDC_CARDS)->entries.size(), 2u) << file;
    EXPECT_FALSE(run.shown.Find(IDC_RESOLUTIONS)->entries.empty()) << file;
  }
}

// A real tool saving over and over, by turns the software driver (320 x 240, detail 2) and the
// 3D card (640 x 480, detail 0), killed at random moments: the file always holds one whole save.
TEST(ConfigDialog, ASaveKilledAtRandomLeavesTheOldOrTheNewConfiguration) {
  WriteStandardTexts();
  WriteSavedConfig({"3DCard=1", "3DHALSizeX=640", "3DHALSizeY=480", "3DHALBpp=16",
                    "3DHALTex=1,2,3", "Models=0"});
  // The fixed seed repeats the same random numbers in each run; the moments of the kills still
  // vary, as they also depend on how long the saves take.
  std::mt19937 random(29);
  int software = 0, hardware = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(saved[0]);
      // The child must not return into the test runner, which would then run twice. It loops until
      // it is killed, or leaves through _exit, which skips the exit handlers and buffers copied
      // from the parent.
      for (int save = 0;; ++save) {
        CConfigDlg dialog;
        RunDialog(dialog, [save](CConfigDlg &d) {
          // Even saves choose driver 0 and odd ones driver 1, so each save changes the card, the
          // detail and the size keys in use.
          DialogUserSelect(&d, IDC_CARDS, save % 2);
          DialogUserClick(&d, IDC_SAVE);
        });
        // One byte down the pipe for each finished save lets the parent count and time them.
        char c = 1;
        if (write(saved[1], &c, 1) != 1) _exit(1);
      }
    }
    // With the parent's copy of the write end closed, a child that dies early makes read return 0
    // and the ASSERT fail, instead of leaving the parent waiting forever.
    close(saved[1]);
    // After a few whole saves (so that both kinds are met), at a random moment of the next:
    // within the time the last one took.
    auto last = std::chrono::steady_clock::now();
    long saveMicroseconds = 1;
    // Waits for 2, 3 or 4 saves in turn. After two, the last whole save is the card's and the
    // software driver's is next; after three it is the other way round.
    for (int done = 0; done < 2 + round % 3; ++done) {
      char c;
      ASSERT_EQ(read(saved[0], &c, 1), 1);
      auto now = std::chrono::steady_clock::now();
      // The + 1 keeps the divisor below from being zero. A save of 1500 microseconds gives 1501,
      // hence a delay of 0 to 1500.
      saveMicroseconds =
          (long)std::chrono::duration_cast<std::chrono::microseconds>(now - last).count() + 1;
      last = now;
    }
    usleep((useconds_t)(random() % saveMicroseconds));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone before the file is read, so nothing can still be writing to
    // it, and leaves no zombie behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(saved[0]);
    // Makes sure the kill ended the child; one that had left through _exit would not have been
    // interrupted.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The card number decides which whole save to expect. A missing or garbled number goes to the
    // second branch, which demands "1" and so fails. Models is written by both kinds of save, so
    // 3DCard=0 beside Models=0 would reveal a mixture of the two.
    std::string card = ReadKey(kDisplayFile, "Config", "3DCard");
    if (card == "0") {
      ++software;
      ExpectSavedKeys(kDisplayFile, {{"GUI", "ProductName", "Dozurive Tiraso Vireles v 1.01"},
                                     {"Config", "3DHELSizeX", "320"},
                                     {"Config", "3DHELSizeY", "240"},
                                     {"Config", "3DHELTex", "1,2,3"},
                                     {"Config", "Models", "2"}});
    } else {
      ++hardware;
      ExpectSavedKeys(kDisplayFile, {{"Config", "3DCard", "1"},
                                     {"Config", "3DHALSizeX", "640"},
                                     {"Config", "3DHALSizeY", "480"},
                                     {"Config", "3DHALTex", "1,2,3"},
                                     {"Config", "Models", "0"}});
    }
    if (HasFailure()) break;
  }
  // The rounds prove little if the kills met one kind of save alone, so both must have been seen.
  EXPECT_GT(software, 0) << "no save of the software driver was ever made";
  EXPECT_GT(hardware, 0);
}
