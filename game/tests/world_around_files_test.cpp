// The demo world's files of the world around the car, written by mkworld into a fresh folder
// and read by the game's own operations: the road rules and zones where the world's layout puts
// them, every sound the channels and road rules play, the sky clips and storm pictures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuonImageSearch.h"
#include "game_test_dir.h"
#include "ini_writer.h"
#include "mkworld_run.h"
#include "rkBitmap.h"
#include "rkGameManager.h"
#include "rkImportExport.h"
#include "rkList.h"
#include "rkSoundMixer.h"
#include "rkVmd.h"

namespace {

class WorldAroundFilesTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    // Spoken lines as tunes, the same on every machine (where a speech synthesizer is
    // installed, the lines are checked again spoken, below).
    ASSERT_TRUE(RunMkworld("world", true));
    ASSERT_EQ(chdir("world"), 0);
    QuonAddImageSearchPath("Textures");
    m_Game.reset(new rkGameManager("x"));
  }
  std::unique_ptr<rkGameManager> m_Game;
};

TEST_F(WorldAroundFilesTest, RoadRulesWhereTheLayoutPutsThem) {
  rkGameManager &g = *m_Game;
  g.LoadTriggerMap("planinter.bmp");
  ASSERT_NE(g.m_pTriggerMap, nullptr);
  EXPECT_EQ(g.m_pTriggerMap->sizeX, 1024);
  struct Case {
    const char *name;
    float x, z;
    int32_t value;
  };
  const Case cases[] = {
      {"crossroads J0", 0, -10, 255},
      {"circuit gate on N1", 0, 17, 17},
      {"garage gate on G1", 1, -39, 16},
      {"CD01 first band on N1", 0, 11, 23},
      {"CD01 second band", -2, 9, 24},
      {"light 1 stop zone", 10, -12, 130},
      {"light 1 exit row", 5, -10, 140},
      {"light 3 pair, first", 0, -25, 114},
      {"stop sign pair", 100, -49, 21},
      {"stop sign zone", 101, -40, 82},
      {"roundabout sector 1 (east)", -79, -10, 91},
      {"roundabout sector 3 (north)", -90, 1, 93},
      {"roundabout sector 5 (west)", -101, -10, 95},
      {"roundabout entry from the east", -72.5f, -10, 90},
      {"roundabout approach from the north", -90, 10.5f, 89},
      {"RP01 first band on F1", -127, -10, 65},
      {"no petrol beside the station", -47, -10, 100},
      {"off the roads", 60, 60, 0},
      {"on the circuit", -12, 60, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pTriggerMap, g.m_TriggerHalf, g.m_TriggerScale, c.x,
                                        c.z),
              c.value);
  }
}

TEST_F(WorldAroundFilesTest, ViewZonesWhereTheLayoutPutsThem) {
  rkGameManager &g = *m_Game;
  g.m_ViewZoneFile = ".\\ViewZonx.ini";
  g.m_TexBasesFile = ".\\Texbasex.ini";
  g.LoadViewZones();
  ASSERT_NE(g.m_pZoneMap, nullptr);
  EXPECT_EQ(g.m_pZoneMap->sizeX, 512);
  struct Case {
    float x, z;
    int32_t zone;
  };
  const Case cases[] = {
      {-90, 175, 42}, {-90, 100, 41}, {-45, 150, 47}, {-20, 150, 36}, {0, 60, 60},
      {0, 0, 6},      {0, -100, 19},  {160, 0, 25},   {100, 180, 8},  {-180, -10, 1},
      {40, 150, 36},  {70, 130, 58},  {-150, -150, 3}, {70, 60, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pZoneMap, g.m_MapHalf, g.m_MapScale, c.x, c.z),
              c.zone);
  }
  // The ghost world's crossings lie on its roads: E1 at z 120 and E2 at x -30.
  EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pZoneMap, g.m_MapHalf, g.m_MapScale, -90, 118), 41);
  EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pZoneMap, g.m_MapHalf, g.m_MapScale, -90, 122), 42);
  EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pZoneMap, g.m_MapHalf, g.m_MapScale, -28, 165), 36);
  EXPECT_EQ(rkGameManager::MapIndexAt(g.m_pZoneMap, g.m_MapHalf, g.m_MapScale, -32, 165), 47);

  for (const char *letter : {"x", "l", "s"}) {
    std::string hide = fixtures::ReadRawFile(std::string("ViewZon") + letter + ".ini");
    EXPECT_NE(hide.find("[Zone060]"), std::string::npos) << letter;
    EXPECT_NE(hide.find("x3ds_velmor"), std::string::npos) << letter;
    std::string bases = fixtures::ReadRawFile(std::string("Texbase") + letter + ".ini");
    EXPECT_NE(bases.find("[Permanent]"), std::string::npos) << letter;
  }
}

TEST_F(WorldAroundFilesTest, EverySoundTheWorldAroundPlaysLoads) {
  rkGameManager &g = *m_Game;
  g.m_pSoundMixer = new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(0x9ABC), -1,
                                             1, nullptr, 0, 1, 0);
  g.m_pSoundMixer->Hold();
  g.CreateVoiceChannel();
  g.CreateInteriorSounds();
  g.CreateAmbientSounds();
  g.CreateRadio();
  rkSoundMixer *mixer = g.m_pSoundMixer;
  auto length = [&](uint32_t id) {
    mixer->FindSound(mixer->AvailableSoundsList, id);
    return static_cast<rkSound *>(mixer->AvailableSoundsList->m_Current->m_Object)->m_Length;
  };
  uint32_t channels[] = {g.m_VoiceID,      g.m_RadioID,      g.m_EngineID,     g.m_BrakeID,
                         g.m_PunctureID,   g.m_HornID,       g.m_AmbientID[0], g.m_AmbientID[1],
                         g.m_AmbientID[2], g.m_AmbientID[3], g.m_EffectsID};
  for (uint32_t id : channels) EXPECT_GT(length(id), 0) << id;

  auto loads = [&](uint32_t id, const std::string &file) {
    EXPECT_EQ(mixer->LoadSound(id, file.c_str(), 1), 0) << file;
    EXPECT_GT(length(id), 0) << file;
  };
  for (int n = 1; n <= 10; ++n) {
    char file[40];
    snprintf(file, sizeof(file), "Sounds\\Klaxon%02d.S8B", n);
    loads(g.m_HornID, file);
  }
  for (int n = 1; n <= 7; ++n) loads(g.m_RadioID, "Sounds\\Radio" + std::to_string(n) + ".S8B");
  for (int n = 1; n <= 9; ++n) loads(g.m_VoiceID, "Sounds\\KTRIT0" + std::to_string(n) + ".S8B");
  for (int set = 0; set < RKGAME_EFFECTSETS; ++set)
    for (uint32_t n = 1; n <= g.m_EffectSets[set].m_Count; ++n) {
      char file[40];
      snprintf(file, sizeof(file), "Sounds\\%c_EFF%02u.S8B", (char)g.m_EffectSets[set].m_Letter, n);
      loads(g.m_EffectsID, file);
    }
  // The computer's lines of the road rules, each with its mouth table.
  const char *const codes[] = {"ST02", "ST03", "FE01", "FE02", "FE03", "FE04", "RP02", "RP03",
                               "CD01", "CG01", "MG01", "MD01", "ND01", "NG01", "FD01", "FG01",
                               "LD01", "LG01", "ED01", "EG01", "GD02", "GD01", "VD01", "OD02",
                               "OG01", "V201", "V101", "RP01", "LI01", "ND02", "GG01", "OD01",
                               "MG02", "MD02"};
  for (const char *code : codes) {
    loads(g.m_VoiceID, std::string("Synchro\\KOR") + code + ".S8B");
    EXPECT_GT(fixtures::ReadRawFile(std::string("Synchro/KOR") + code + ".TAC").size(), 12u)
        << code;
  }
}

// true when the program is found in one of the PATH's folders.
bool OnPath(const std::string &program) {
  const char *path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t colon = dirs.find(':', at);
    std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

// Every line a child hears, by the file the game says it from: the character's lines (the
// loading voice, the arrival and first-time lines, the questions, the help, the map and the
// level choice, the race start and its countdown, the podium) and the on-board computer's
// (petrol, garage, idle talk, the race's comments and laps, the places' questions, the road
// rules), the computer's each with its mouth table.
std::vector<std::string> EveryLine() {
  std::vector<std::string> lines = {"Sounds/Dozurive.S8B", "Sounds/KTRQU01.S8B",
                                    "Sounds/KTRQU02.S8B", "Sounds/Wmxqu01x.s8b"};
  auto numbered = [&](const char *format, std::initializer_list<int> numbers) {
    for (int n : numbers) {
      char name[40];
      snprintf(name, sizeof(name), format, n);
      lines.push_back(name);
    }
  };
  numbered("Sounds/KTRIT%02d.S8B", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  numbered("Sounds/KTRAI%02d.S8B", {1, 2, 20, 21, 22});
  numbered("Sounds/KTRIC%02d.S8B", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20});
  numbered("Sounds/KTRCA%02d.S8B", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20});
  numbered("Sounds/WEXNI%02d.S8B", {1, 2, 3});
  numbered("Sounds/KTRNX%02d.S8B", {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 40, 41, 50, 51,
                                    52, 53, 54, 60, 61, 62, 65, 66, 70, 71, 72, 73, 80, 81});
  numbered("Sounds/KTRNY%02d.S8B", {20, 21, 22, 23});
  numbered("Synchro/KORET%02d.S8B", {1, 2, 3, 4, 5, 20, 21, 22});
  numbered("Synchro/KORNA%02d.S8B", {1, 2, 3, 4, 5});
  numbered("Synchro/KORNX%02d.S8B", {1, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25});
  for (const char *code : {"OX01", "VX01", "GX01", "EX01", "LX01", "CX01", "MX01", "XX01",
                           "ST02", "ST03", "FE01", "FE02", "FE03", "FE04", "RP01", "RP02", "RP03",
                           "CD01", "CG01", "MG01", "MD01", "ND01", "NG01", "FD01", "FG01", "LD01",
                           "LG01", "ED01", "EG01", "GD02", "GD01", "VD01", "OD02", "OG01", "V201",
                           "V101", "LI01", "ND02", "GG01", "OD01", "MG02", "MD02"})
    lines.push_back(std::string("Synchro/KOR") + code + ".S8B");
  return lines;
}

// The samples of a line file (16-bit mono, after the 48-byte header); empty when missing.
std::string LineSamples(const std::string &path) {
  std::string bytes = fixtures::ReadRawFile(path);
  return bytes.size() > 48 ? bytes.substr(48) : std::string();
}

TEST_F(WorldAroundFilesTest, EveryLineIsSpokenWhereASpeechSynthesizerIsInstalled) {
  if (!OnPath("espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed";
  ASSERT_EQ(chdir(".."), 0);
  ASSERT_TRUE(RunMkworld("spoken"));
  std::map<std::string, std::string> owner;  // a spoken sound, and the line that has it
  for (const std::string &line : EveryLine()) {
    SCOPED_TRACE(line);
    const std::string tune = LineSamples("world/" + line), spoken = LineSamples("spoken/" + line);
    ASSERT_FALSE(tune.empty());
    // Speech, not the line's tune nor any other line's sound, of the length of one to a few
    // short words: from a fifth of a second to ten seconds.
    EXPECT_NE(spoken, tune);
    EXPECT_GT(spoken.size(), 2u * 22050 / 5);
    EXPECT_LT(spoken.size(), 2u * 22050 * 10);
    auto mine = owner.emplace(spoken, line);
    EXPECT_TRUE(mine.second) << "the same sound as " << mine.first->second;
    // A computer line's mouth table follows its voice: one entry per 50 ms of it.
    if (line.compare(0, 8, "Synchro/") == 0) {
      const std::string stem = line.substr(0, line.size() - 4);
      const std::string tac = fixtures::ReadRawFile("spoken/" + stem + ".TAC");
      const size_t steps = (spoken.size() / 2 + 1102) / 1103;
      EXPECT_GE(tac.size(), 12 + 2 * (steps - 1));
      EXPECT_LE(tac.size(), 12 + 2 * (steps + 1));
    }
  }
}

TEST_F(WorldAroundFilesTest, SkyClipsAndStormPictures) {
  struct Clip {
    const char *file;
    uint32_t width, height;
  };
  const Clip clips[] = {{"Vmd\\Ciel.vmd", 256, 128}, {"Vmd\\LCiel.vmd", 128, 64},
                        {"Vmd\\Montagn.vmd", 256, 64}};
  for (const Clip &c : clips) {
    SCOPED_TRACE(c.file);
    rkVmd *clip = new rkVmd(c.file, rkVmd::InMemory | rkVmd::Loop);
    clip->Hold();
    EXPECT_EQ(clip->m_FrameCount, 16u);
    EXPECT_EQ(clip->m_Width, c.width);
    EXPECT_EQ(clip->m_Height, c.height);
    clip->Release();
  }
  for (int n = 1; n <= 5; ++n) {
    rkBitmap *picture = nullptr;
    std::string name = "Textures\\Storm" + std::to_string(n) + ".bmp";
    ASSERT_EQ(GetImportExport()->LoadImage(name.c_str(), &picture, 1), 0) << name;
    EXPECT_EQ(picture->sizeX, 32);
    EXPECT_EQ(picture->sizeY, 128);
    picture->Release();
  }
}

}  // namespace
