// The game object's settings: defaults without INI files, the paths built from Velmor.ini with
// and without their final backslash and of any length, the detail suffix, the channel volumes
// and the place table.
#include <cmath>
#include <string>
#include <vector>

#include "game_ini_writer.h"
#include "game_test_dir.h"
#include "ini_writer.h"
#include "rkGameManager.h"

namespace {

using SettingsTest = GameDirTest;

// The test writes no INI file before it builds the object, so each value below is the fallback the
// constructor uses. It holds only while the current directory has no Velmor.ini of its own.
TEST_F(SettingsTest, WithoutIniFilesEveryKeyTakesItsDefault) {
  rkGameManager game("Dozurive Tiraso");
  // The name does not come from the constructor's argument: "Dozurive Tiraso" goes in and m_Name
  // is still "CRASHMANAGER".
  EXPECT_STREQ(game.m_Name, "CRASHMANAGER");
  EXPECT_EQ(game.m_IniFile, ".\\Velmor.ini");
  EXPECT_EQ(game.m_C3DFile, "..\\..\\VELMOR.C3D");
  EXPECT_EQ(game.m_StateFile, "..\\..\\Temp\\VELMOR.PHO");
  EXPECT_EQ(game.m_PlayerPictureFile, "..\\..\\Temp\\VELMOR.BMP");
  // The x before .ini is the suffix of detail level 0, the default level. The place description
  // file below takes no such suffix.
  EXPECT_EQ(game.m_ViewZoneFile, ".\\ViewZonx.ini");
  EXPECT_EQ(game.m_TexBasesFile, ".\\Texbasex.ini");
  EXPECT_EQ(game.m_ModulesDescFile, ".\\Modules.Ini");
  EXPECT_EQ(game.m_Debug, 0);
  EXPECT_EQ(game.m_Sound, 1);
  EXPECT_EQ(game.m_Detail, 0);
  for (float volume : game.m_Volumes) EXPECT_FLOAT_EQ(volume, 1.0f);
}

TEST_F(SettingsTest, DefaultsAfterConstruction) {
  rkGameManager game("Dozurive Tiraso");
  EXPECT_EQ(game.m_hWnd, nullptr);
  EXPECT_EQ(game.m_pDevice, nullptr);
  EXPECT_EQ(game.m_SceneManager, nullptr);
  // -1 stands for no choice yet, since 0 is a usable index: driver 0 is the software driver.
  EXPECT_EQ(game.m_DriverIndex, -1);
  EXPECT_EQ(game.m_TextureFormatIndex, -1);
  EXPECT_EQ(game.m_Width, 640);
  EXPECT_EQ(game.m_Height, 480);
  EXPECT_EQ(game.m_Bpp, 16);
  EXPECT_FLOAT_EQ(game.m_ScaleX, 1.0f);
  EXPECT_FLOAT_EQ(game.m_ScaleY, 1.0f);
  // The angle is in radians: pi / 3 is 60 degrees, about 1.0472.
  EXPECT_NEAR(game.m_Fov, 3.14159265 / 3.0, 1e-6);
  EXPECT_EQ(game.m_Windowed, 0);
  EXPECT_EQ(game.m_Fuel, 10000);
  EXPECT_EQ(game.m_CarState, 100);
  EXPECT_EQ(game.m_CarColour, 1);
  EXPECT_EQ(game.m_HornNumber, 1);
  EXPECT_EQ(game.m_Level, 1);
  EXPECT_EQ(game.m_pRaceMan, nullptr);
  EXPECT_EQ(game.m_pSoundMixer, nullptr);
  EXPECT_EQ(game.GetSoundMixer(), nullptr);
  // The two fields of other groups that do not start at 0.
  EXPECT_EQ(game.m_LightSwitch, 1);
  EXPECT_EQ(game.m_RadioOn, 0);
  EXPECT_EQ(game.m_RadioStation, 1u);
  EXPECT_EQ(game.m_RadioStationCount, 6u);
  for (QnSprite *sprite : game.m_Sprites) EXPECT_EQ(sprite, nullptr);
  for (rkActor *car : game.m_CarActors) EXPECT_EQ(car, nullptr);
}

// One Velmor.ini and the paths it must give. The general strings are whole "key=value" lines, and
// a key left out must give its default path, as SharedDir does in the last case.
struct PathCase {
  const char *name;
  std::vector<std::string> general;
  const char *c3dFile, *stateFile, *pictureFile, *viewZoneFile;
};

TEST_F(SettingsTest, PathsWithAndWithoutTheirFinalBackslash) {
  const PathCase cases[] = {
      {"directories without backslash get one",
       {"IniDir=C:\\Jeux\\Kvl", "SharedDir=C:\\Jeux\\Temp"},
       "C:\\Jeux\\Kvl\\VELMOR.C3D",
       "C:\\Jeux\\Temp\\VELMOR.PHO",
       "C:\\Jeux\\Temp\\VELMOR.BMP",
       ".\\ViewZonx.ini"},
      {"directories with backslash are used unchanged",
       {"IniDir=..\\..\\", "SharedDir=Partage\\"},
       "..\\..\\VELMOR.C3D",
       "Partage\\VELMOR.PHO",
       "Partage\\VELMOR.BMP",
       ".\\ViewZonx.ini"},
      {"an empty directory value is the root",
       {"IniDir=", "ViewZone=Data\\Zones"},
       "\\VELMOR.C3D",
       "..\\..\\Temp\\VELMOR.PHO",
       "..\\..\\Temp\\VELMOR.BMP",
       "Data\\Zonesx.ini"},
  };
  // The paths are built in the constructor, so each case writes its INI file first and then makes
  // a new object. The last case expects the default shared folder, so WriteGameIni has to replace
  // the file of the case before, not add to it.
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fixtures::WriteGameIni(".", c.general));
    rkGameManager game("x");
    EXPECT_EQ(game.m_C3DFile, c.c3dFile);
    EXPECT_EQ(game.m_StateFile, c.stateFile);
    EXPECT_EQ(game.m_PlayerPictureFile, c.pictureFile);
    // ViewZone is a file name prefix, not a directory: it gets the detail suffix and no backslash,
    // so Data\Zones becomes Data\Zonesx.ini.
    EXPECT_EQ(game.m_ViewZoneFile, c.viewZoneFile);
  }
}

TEST_F(SettingsTest, PathsLongerThanAProfileBufferAreKeptWhole) {
  // The loop adds 23 characters at a time to the first 2 and stops at 715, the first length not
  // below 700.
  std::string longDir = "C:";
  while (longDir.size() < 700) longDir += "\\Dossier-aux-noms-longs";
  std::string longName = ".\\" + std::string(600, 'z');
  ASSERT_TRUE(
      fixtures::WriteGameIni(".", {"IniDir=" + longDir, "SharedDir=" + longDir,
                                   "TexBases=" + longName, "ModulesDesc=" + longName + ".ini"}));
  rkGameManager game("x");
  EXPECT_EQ(game.m_C3DFile, longDir + "\\VELMOR.C3D");
  EXPECT_EQ(game.m_StateFile, longDir + "\\VELMOR.PHO");
  // TexBases is a prefix and gets x.ini added, while ModulesDesc is a complete file name and is
  // used as written. That is why only the second value carries .ini in the INI file.
  EXPECT_EQ(game.m_TexBasesFile, longName + "x.ini");
  EXPECT_EQ(game.m_ModulesDescFile, longName + ".ini");
}

// "Any other value is treated as 0 for the INI suffix and the models": the level is kept as
// read, and only what has a row for each of the three levels looks it up.
TEST_F(SettingsTest, DetailLevelGivesTheSuffixAndAnyOtherLevelBehavesAsTheHighest) {
  // The Models text as written, the level the game keeps from it, and the file ending that level
  // selects. An empty value reads as 0.
  struct Case {
    const char *models;
    int32_t detail;
    const char *suffix;
  };
  const Case cases[] = {
      {"0", 0, "x.ini"},  {"1", 1, "l.ini"},
      {"2", 2, "s.ini"},  {"7", 7, "x.ini"},  // "Models = 7 behaves as 0"
      {"-3", -3, "x.ini"},
      {"", 0, "x.ini"},
  };
  // Debug=1 and Sound=0 are the opposites of the defaults, so the checks in the loop fail if the
  // keys are not read. IniDir names the current directory, where the loop writes the display
  // configuration.
  ASSERT_TRUE(fixtures::WriteGameIni(".", {"IniDir=.\\", "Debug=1", "Sound=0"}));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("Models=") + c.models);
    ASSERT_TRUE(fixtures::WriteDisplayConfig(".", {std::string("Models=") + c.models}));
    rkGameManager game("x");
    // The level is not clamped: 7 and -3 stay in m_Detail although their files are those of level
    // 0. Code that indexes a table of three levels with it must check the range first.
    EXPECT_EQ(game.m_Detail, c.detail);
    EXPECT_EQ(game.m_ViewZoneFile, std::string(".\\ViewZon") + c.suffix);
    EXPECT_EQ(game.m_TexBasesFile, std::string(".\\Texbase") + c.suffix);
    EXPECT_EQ(game.m_Debug, 1);
    EXPECT_EQ(game.m_Sound, 0);
  }
}

TEST_F(SettingsTest, ChannelVolumesFromTheVolumesFile) {
  // The folder has to exist before the file can be written in it. No Velmor.ini is written here,
  // so the game finds Data/Volumes.ini without being told its path.
  ASSERT_EQ(mkdir("Data", 0755), 0);
  ASSERT_TRUE(fixtures::WriteIniFile("Data/Volumes.ini",
                                     {"[General]", "Tiraso=0.5", "Radio=0.25", "EvtSons=2"}));
  rkGameManager game("x");
  // The array position ties each key to its channel: Tiraso is 0, Radio is 3 and EvtSons is 7.
  // Channels the file does not name stay at 1, and a volume above 1 is kept, not cut to 1.
  const float expected[RKGAME_VOLUMES] = {0.5f, 1.0f, 1.0f, 0.25f, 1.0f, 1.0f, 1.0f, 2.0f};
  for (int i = 0; i < RKGAME_VOLUMES; ++i) EXPECT_FLOAT_EQ(game.m_Volumes[i], expected[i]) << i;
}

TEST_F(SettingsTest, PlaceTableFromThePlaceDescriptionFile) {
  ASSERT_TRUE(fixtures::WriteGameIni(".", {"ModulesDesc=.\\Lieux.ini"}));
  ASSERT_TRUE(fixtures::WriteIniFile(
      "Lieux.ini", {"[Envi]", "InPosition=1.5,-2,300", "InHeading=90", "[Ville]", "InHeading=-45.5",
                    "[Circuit]", "InPosition=4,5,6"}));
  rkGameManager game("x");
  // The constructor sets the path of the description file, and this call fills the table from it,
  // so it must come before the checks on the rows.
  game.ReadModulesDesc();
  // A row's index is not its place number: row 1 is place 666 and row 6 is place 1. Find a row by
  // its m_Place, and keep this order, because the checks below reach the sections by row: Envi is
  // 1, Ville is 2 and Circuit is 8.
  const int32_t places[RKGAME_PLACES] = {0, 666, 3, 2, 5, 4, 1, 51, 7, 8};
  for (int row = 0; row < RKGAME_PLACES; ++row)
    EXPECT_EQ(game.m_EntryPoints[row].m_Place, places[row]);

  const rkEntryPoint &envi = game.m_EntryPoints[1];
  EXPECT_FLOAT_EQ(envi.m_X, 1.5f);
  EXPECT_FLOAT_EQ(envi.m_Y, -2.0f);
  EXPECT_FLOAT_EQ(envi.m_Z, 300.0f);
  // InHeading is written in degrees and stored in radians, so 90 becomes about 1.5708.
  EXPECT_NEAR(envi.m_Heading, 3.14159265 / 2, 1e-6);
  // A section without InPosition puts the car at (10, 10, 10).
  const rkEntryPoint &ville = game.m_EntryPoints[2];
  EXPECT_FLOAT_EQ(ville.m_X, 10.0f);
  EXPECT_FLOAT_EQ(ville.m_Z, 10.0f);
  // A negative heading keeps its sign and is not turned into a positive angle: -45.5 degrees gives
  // about -0.794.
  EXPECT_NEAR(ville.m_Heading, -45.5 * 3.14159265 / 180, 1e-6);
  // Without InHeading the heading is 0.
  EXPECT_FLOAT_EQ(game.m_EntryPoints[8].m_X, 4.0f);
  EXPECT_FLOAT_EQ(game.m_EntryPoints[8].m_Heading, 0.0f);
  // A missing section: the defaults.
  EXPECT_FLOAT_EQ(game.m_EntryPoints[5].m_Y, 10.0f);
  // Rows 0 and 9 have no section.
  EXPECT_FLOAT_EQ(game.m_EntryPoints[0].m_X, 0.0f);
  EXPECT_FLOAT_EQ(game.m_EntryPoints[9].m_Heading, 0.0f);
}

}  // namespace
