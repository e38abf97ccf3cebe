// The petrol station's scene played headless on the generated world under the launcher: a
// session that starts with the last drops of petrol shows the station's clip in the event
// window and then the station behind the full-screen clip, goes back to the cockpit and ends
// with a full tank written into the shared state file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "world_run.h"

namespace {

const uint32_t kRoof = 0xE0C030;         // the yellow cockpit's body
const uint32_t kStationClip = 0x90B0D0;  // the event window's clip at the station
const uint32_t kStationSky = 0x80B0E0;   // the station behind the full-screen clip
const uint32_t kPump = 0xD03020;

class CutScenesWorldTest : public GameDirTest {};

TEST_F(CutScenesWorldTest, TheLastDropsOfPetrolTakeTheCarToTheStationAndFillItUp) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.m_FrameEvery = 4;
  run.SetState("Essence", "3");
  // Standing still costs a unit every 90 ms; the scene lasts some ten seconds. Then out
  // through the door.
  run.Quit(25000);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  enum Seen { kCockpit, kIconClip, kCutScene, kOther };
  std::vector<Seen> seen;
  for (size_t i = 0; i < run.FrameCount(); ++i) {
    WorldFrame f = run.Frame(i);
    Seen s = kOther;
    if (Near(f.At(20, 20), kStationSky) && Near(f.At(530, 200), kPump)) s = kCutScene;
    else if (Near(f.At(245, 135), kStationClip) && Near(f.At(245, 95), kStationClip)) s = kIconClip;
    else if (Near(f.At(450, 40), kRoof)) s = kCockpit;
    if (s != kOther && (seen.empty() || seen.back() != s)) seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<Seen>{kCockpit, kIconClip, kCutScene, kCockpit}));
  // The petrol gauge under the dashboard: empty before, a full green bar after.
  size_t first = 0;
  while (first < run.FrameCount() && !Near(run.Frame(first).At(450, 40), kRoof)) ++first;
  // (The session's first frame lays the car colour's panel over the gauge drawn before.)
  ASSERT_LT(first + 1, run.FrameCount());
  WorldFrame start = run.Frame(first + 1);
  EXPECT_TRUE(Near(start.At(195, 420), 0x212963)) << std::hex << start.At(195, 420);
  WorldFrame last = run.Frame(run.FrameCount() - 1);
  EXPECT_TRUE(Near(last.At(195, 420), 0x008000)) << std::hex << last.At(195, 420);
  EXPECT_TRUE(Near(last.At(195, 404), 0x008000)) << std::hex << last.At(195, 404);
  int fuel = atoi(run.Read("shared/VELMOR.PHO", "Dozurive", "Essence").c_str());
  EXPECT_GT(fuel, 9000);
  EXPECT_LE(fuel, 10000);
}

}  // namespace
