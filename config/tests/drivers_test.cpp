// The configuration dialog's recommendations and refusals over driver records of every kind,
// given in place of the engine's (headless desktop 1024 x 768 x 16: 1.5 MiB).
#include <unistd.h>

#include <gtest/gtest.h>

#include "ToolHarness.h"
#include "ini_writer.h"
#include "resource.h"

using namespace configtest;

namespace {

const DWORD kMiB = 1048576;

// Owns the driver records and withdraws the engine table when it goes. Declare it before the
// dialog: locals are destroyed in reverse order, so the dialog is gone before its records are
// freed. Two of them must not overlap, since the fakes are shared by the whole program.
struct Fixture {
  FakeDrivers fakes;
  ~Fixture() {
    // The list may hold null entries, for drivers without a record, and they are passed on as
    // well.
    for (QnDriverDesc *driver : fakes.drivers) FreeDriver(driver);
    UseFakeDrivers(nullptr);
  }
};

// Besides choosing the card, the file makes this a later run: Quit is on from the start, and the
// last driver is not taken by default.
void ChooseCard(int index) {
  ASSERT_TRUE(fixtures::WriteIniFile(
      "VELMOR.C3D", {"[GUI]", "Image=Cond3D.Bmp", "[Config]", "3DCard=" + std::to_string(index)}));
}

}  // namespace

TEST(ConfigDrivers, RecommendationsByVideoMemory) {
  struct Case {
    const char *name;
    int index;            // of the card under test; a plain software driver stands before it
    bool hardware;
    DWORD memory;
    bool systemTextures;
    std::vector<ModeSize> modes;
    bool unusable;
    std::vector<std::string> listed;
    int resolution;       // selected entry
    int detail;
  };
  const std::string c640 = "640 * 480 (65535 GB:Colors)", c512 = "512 * 384 (65535 GB:Colors)",
                    c320 = "320 * 240 (65535 GB:Colors)";
  // The desktop's memory counts for driver 0 alone: 1 MiB plus 1024 * 768 * 2 = 1,572,864 bytes
  // makes 2.5 MiB, enough for 640 x 480 and detail 0. The same 1 MiB on driver 1 is recommended
  // 512 x 384 and detail 1. The resolution column is an index into the listed sizes, which keep
  // the driver's own order, so 512 x 384 is entry 0 where the driver gives it first; -1 stands for
  // an empty list.
  const Case cases[] = {
      {"primary hardware 1 MiB plus the desktop is ample", 0, true, kMiB, false, StandardModes(),
       false, {c320, c512, c640}, 2, 0},
      {"secondary 1 MiB without system textures is unusable", 1, true, kMiB, false,
       StandardModes(), true, {c320, c512}, 1, 1},
      {"secondary 1 MiB with system textures lists 640 but recommends 512", 1, true, kMiB, true,
       StandardModes(), false, {c320, c512, c640}, 1, 1},
      {"software driver gets 320 and the lowest detail", 1, false, 0, true, StandardModes(),
       false, {c320, c512, c640}, 0, 2},
      {"no 640 mode lists the others", 1, true, 4 * kMiB, false,
       {{512, 384, 16}, {320, 240, 16}, {640, 480, 32}}, false, {c512, c320}, 0, 0},
      {"only 32-bit modes list nothing", 1, true, 4 * kMiB, false,
       {{640, 480, 32}, {512, 384, 32}}, false, {}, -1, 0},
      {"mode order is kept and a size is listed once", 1, true, 4 * kMiB, false,
       {{640, 480, 16}, {640, 480, 16}, {320, 240, 16}, {512, 384, 16}}, false,
       {c640, c320, c512}, 0, 0},
  };
  for (const Case &c : cases) {
    WriteStandardTexts();
    Fixture f;
    // Puts the card under test at index 1, where it is not the primary display.
    if (c.index == 1) f.fakes.drivers.push_back(MakeDriver(false, 0, StandardModes(), true));
    f.fakes.drivers.push_back(MakeDriver(c.hardware, c.memory, c.modes, c.systemTextures));
    ChooseCard(c.index);
    CConfigDlg dialog(UseFakeDrivers(&f.fakes));
    ToolRun run = RunDialog(dialog);
    ASSERT_TRUE(run.scriptRan) << c.name;
    const DialogItemView *list = run.shown.Find(IDC_RESOLUTIONS);
    EXPECT_EQ(list->entries, c.listed) << c.name;
    EXPECT_EQ(list->selection, c.resolution) << c.name;
    EXPECT_EQ(run.shown.Find(IDC_DETAILS)->selection, c.detail) << c.name;
    // Saving needs both a usable card and a size to save. A card with 32-bit modes alone is
    // usable, so the manual box stays on, but its list is empty and Save is off.
    EXPECT_EQ(run.shown.Find(IDC_SAVE)->enabled, !c.unusable && !c.listed.empty()) << c.name;
    EXPECT_EQ(run.shown.Find(IDC_MANUAL)->enabled, !c.unusable) << c.name;
    EXPECT_TRUE(run.shown.Find(IDC_QUIT)->enabled) << c.name;
    if (c.unusable) {
      ASSERT_EQ(run.boxes.size(), 1u) << c.name;
      EXPECT_EQ(run.boxes[0].text, "GB:Warning3D") << c.name;
      EXPECT_EQ(run.boxes[0].caption, "GB:Title") << c.name;
      // The mask picks out the icon field, whose codes share bits: 0x30 for the exclamation
      // contains 0x10 and 0x20, so the field is compared as a whole.
      EXPECT_EQ(run.boxes[0].type & 0xF0, UINT(MB_ICONEXCLAMATION)) << c.name;
    } else {
      EXPECT_TRUE(run.boxes.empty()) << c.name;
    }
  }
}

// A save for a hardware card at 640 x 480 gives driver 0 keys for the game's window only when
// driver 0 is a software driver, at a size it has at 16 bits per pixel.
TEST(ConfigDrivers, TheWindowsDriverGetsASizeItHas) {
  const char *kMissing = "<missing>";
  struct Case {
    const char *name;
    bool present, hardware;  // of driver 0
    std::vector<ModeSize> modes;
    const char *width, *height, *tex;  // its keys afterwards
  };
  // In the second row 640 x 480 exists at 32 bits only and 800 x 600 is none of the three sizes
  // the tool offers, which leaves 512 x 384 as the largest. The third row has nothing left after
  // the same two tests, so no key is written.
  const Case cases[] = {
      {"a software driver with the card's size", true, false, StandardModes(), "640", "480",
       "1,2,3"},
      {"without the card's size at 16 bits: its largest of the tool's sizes", true, false,
       {{320, 240, 16}, {640, 480, 32}, {512, 384, 16}, {800, 600, 16}}, "512", "384", "1,2,3"},
      {"without any of the tool's sizes at 16 bits", true, false,
       {{640, 480, 32}, {800, 600, 16}}, kMissing, kMissing, kMissing},
      {"a hardware driver reads the card's kind of keys", true, true, StandardModes(), kMissing,
       kMissing, kMissing},
      {"no record of driver 0", false, false, {}, kMissing, kMissing, kMissing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteStandardTexts();
    // With no file the last driver, the card at index 1, is chosen, and no 3DHEL keys of the
    // previous case are there to block new ones.
    unlink("VELMOR.C3D");
    Fixture f;
    f.fakes.drivers.push_back(c.present ? MakeDriver(c.hardware, 4 * kMiB, c.modes, true)
                                        : nullptr);
    f.fakes.drivers.push_back(MakeDriver(true, 8 * kMiB, StandardModes(), true));
    CConfigDlg dialog(UseFakeDrivers(&f.fakes));
    RunDialog(dialog, [](CConfigDlg &d) { EXPECT_TRUE(DialogUserClick(&d, IDC_SAVE)); });
    ExpectSavedKeys(".\\VELMOR.C3D", {{"Config", "3DCard", "1"},
                                      {"Config", "3DHALSizeX", "640"},
                                      {"Config", "3DHELSizeX", c.width},
                                      {"Config", "3DHELSizeY", c.height},
                                      {"Config", "3DHELBpp", c.tex == kMissing ? kMissing : "16"},
                                      {"Config", "3DHELTex", c.tex}});
  }
}

// Quit depends on the chosen card as well as on the file. On a first run it is off for a usable
// card, which has to be saved, and on for an unusable one, which cannot be. The script goes from
// card 1 to 0 and back to see it switch both ways.
TEST(ConfigDrivers, UnusableCardLeavesOnlyQuitUntilAnotherIsChosen) {
  WriteStandardTexts();
  ASSERT_TRUE(fixtures::WriteRawFile("VELMOR.C3D", ""));  // first run
  Fixture f;
  f.fakes.drivers.push_back(MakeDriver(false, 0, StandardModes(), true));
  f.fakes.drivers.push_back(MakeDriver(true, kMiB, StandardModes(), false));
  CConfigDlg dialog(UseFakeDrivers(&f.fakes));
  ToolRun run = RunDialog(dialog, [](CConfigDlg &d) {
    EXPECT_FALSE(DialogUserClick(&d, IDC_SAVE));
    EXPECT_FALSE(DialogUserClick(&d, IDC_MANUAL));
    EXPECT_TRUE(DialogUserSelect(&d, IDC_CARDS, 0));
    DialogView view;
    GetDialogView(&d, &view);
    EXPECT_TRUE(view.Find(IDC_SAVE)->enabled);
    EXPECT_TRUE(view.Find(IDC_MANUAL)->enabled);
    EXPECT_FALSE(view.Find(IDC_QUIT)->enabled) << "a usable card on the first run must be saved";
    EXPECT_TRUE(DialogUserSelect(&d, IDC_CARDS, 1));
    GetDialogView(&d, &view);
    EXPECT_TRUE(view.Find(IDC_QUIT)->enabled);
    EXPECT_TRUE(DialogUserClick(&d, IDC_QUIT));
  });
  EXPECT_EQ(run.shown.Find(IDC_CARDS)->selection, 1);
  EXPECT_FALSE(run.shown.Find(IDC_SAVE)->enabled);
  EXPECT_TRUE(run.shown.Find(IDC_QUIT)->enabled) << "the unusable card can be left";
  // Choosing the software driver in between adds no box.
  EXPECT_EQ(run.boxes.size(), 2u) << "the warning at the first paint and again when chosen";
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), "");
}

// A driver without a record keeps its place in the list with an empty text, so list positions
// still equal driver numbers. The two parts have their own blocks because the first set of fakes
// must be gone before the second is made.
TEST(ConfigDrivers, MissingRecordsAndNoDrivers) {
  WriteStandardTexts();
  {
    Fixture f;
    f.fakes.drivers = {nullptr, MakeDriver(true, 8 * kMiB, StandardModes(), true)};
    ChooseCard(0);
    CConfigDlg dialog(UseFakeDrivers(&f.fakes));
    ToolRun run = RunDialog(dialog);
    ASSERT_TRUE(run.scriptRan);
    EXPECT_EQ(run.shown.Find(IDC_CARDS)->entries,
              (std::vector<std::string>{"", "Test Accelerator ( test3d )"}));
    EXPECT_TRUE(run.shown.Find(IDC_RESOLUTIONS)->entries.empty());
    EXPECT_FALSE(run.shown.Find(IDC_SAVE)->enabled) << "nothing is known of a missing driver";
    EXPECT_EQ(run.boxes.size(), 1u);
  }
  {
    Fixture f;
    CConfigDlg dialog(UseFakeDrivers(&f.fakes));
    ToolRun run = RunDialog(dialog);
    EXPECT_FALSE(run.scriptRan) << "no driver: the tool ends";
    // The tool ended by itself with 0; the initial value would be -1.
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.boxes.empty()) << "without a message";
  }
}

TEST(ConfigDrivers, OldDirectXWarnsAndEnds) {
  // In C++ source "\\n" puts a backslash and an n in the file. The DirectX warning turns that pair
  // into a line feed followed by a carriage return, in that order, while SaveOK is shown as it was
  // written.
  ASSERT_TRUE(fixtures::WriteIniFile(
      "CVELMOR.INI", {"[English]", "Title=Setup", "WarnDX=Needs DirectX 6\\nPlease install it",
                      "SaveOK=Saved\\nfine"}));
  // All three are below the 0x600 that FakeDrivers reports by default; 0x000 stands for no DirectX
  // found.
  for (DWORD version : {0x000u, 0x300u, 0x500u}) {
    Fixture f;
    f.fakes.drivers.push_back(MakeDriver(true, 8 * kMiB, StandardModes(), true));
    f.fakes.directXVersion = version;
    CConfigDlg dialog(UseFakeDrivers(&f.fakes));
    ToolRun run = RunDialog(dialog);
    EXPECT_FALSE(run.scriptRan) << version;
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Needs DirectX 6\n\rPlease install it");
    EXPECT_EQ(run.boxes[0].caption, "Setup");
  }
  // DirectX 6: the dialog comes up, and SaveOK keeps its backslash.
  Fixture f;
  // The fakes of the loop were destroyed at the end of each round, so this set is again the only
  // one.
  f.fakes.drivers.push_back(MakeDriver(true, 8 * kMiB, StandardModes(), true));
  CConfigDlg dialog(UseFakeDrivers(&f.fakes));
  ToolRun run = RunDialog(dialog, [](CConfigDlg &d) { DialogUserClick(&d, IDC_SAVE); });
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Saved\\nfine");
}
