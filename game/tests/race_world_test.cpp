// The circuit played headless on the generated world under the launcher: arriving at the
// circuit's gate, "Oui", the camera flight over the grid, the cockpit lines, the ready click and
// the countdown clips, then the race with its display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "windows.h"
#include "world_run.h"

namespace {

const uint32_t kRoof = 0xE0C030;   // the yellow cockpit's body
const uint32_t kBoard = 0xF0E0B0;  // the yes/no board
const uint32_t kCircuitBoard = 0xD0D8E8;  // the circuit question's board

class RaceWorldTest : public GameDirTest {};

TEST_F(RaceWorldTest, TheCircuitQuestionStartsARaceThroughTheFlightAndTheCountdown) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.m_FrameEvery = 5;
  run.SetState("CouleurVoiture", "1");
  // The session starts on the circuit's gate: the first frames ask whether to enter.
  run.SetState("Lieu", "7");
  ASSERT_TRUE(WritePrivateProfileStringA("Circuit", "InPosition", "0,0,17",
                                         (run.m_Dir + "/Modules.Ini").c_str()));
  // A click every half second answers "Oui", pushes the flight and the lines on and gives the
  // ready click; clicks do nothing during the countdown and on the windscreen while racing.
  for (int t = 1000; t < 36000; t += 500) {
    std::string at = std::to_string(t);
    run.m_Input.push_back(at + " move 240 250");
    run.m_Input.push_back(std::to_string(t + 10) + " down 240 250");
    run.m_Input.push_back(std::to_string(t + 20) + " up 240 250");
  }
  // Racing, the door asks the circuit's question; "Retour Carte" ends the session.
  run.Click(40000, 566, 440);
  run.Click(40100, 315, 130);
  run.m_TimeoutSeconds = 240;
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  ASSERT_GT(run.FrameCount(), 100u);
  size_t asked = run.FirstFrame(0, [](const WorldFrame &f) {
    return Near(f.At(160, 200), kBoard, 24);
  });
  ASSERT_LT(asked, run.FrameCount()) << "the circuit's question";
  // The flight: the whole screen is the world, no cockpit roof.
  size_t flight = run.FirstFrame(asked, [](const WorldFrame &f) {
    return !Near(f.At(160, 200), kBoard, 24) && !Near(f.At(450, 40), kRoof, 24) &&
           !Near(f.At(320, 460), kRoof, 24) && f.Colours(0, 380, 639, 479) > 8;
  });
  ASSERT_LT(flight, run.FrameCount()) << "the camera flies over the grid";
  // Then the driver's seat with the race display: the circuit map at (488, 8).
  size_t seat = run.FirstFrame(flight, [](const WorldFrame &f) {
    return Near(f.At(450, 50), kRoof, 24) && Near(f.At(20, 250), kRoof, 24);
  });
  ASSERT_LT(seat, run.FrameCount()) << "the view goes into the cockpit";
  // The countdown's red start lights in the event window.
  size_t lights = run.FirstFrame(seat, [](const WorldFrame &f) {
    for (int y = 60; y < 86; y += 3)
      for (int x = 100; x < 236; x += 3)
        if (Near(f.At(x, y), 0xF02020, 30)) return true;
    return false;
  });
  EXPECT_LT(lights, run.FrameCount()) << "the start lights";
  // The circuit's question over the race, then the session ended by the player on the way
  // back to the map: the place written back is the one of leaving the circuit for the map.
  size_t circuit = run.FirstFrame(lights, [](const WorldFrame &f) {
    return Near(f.At(140, 216), kCircuitBoard, 24);
  });
  EXPECT_LT(circuit, run.FrameCount()) << "the circuit's question";
  EXPECT_TRUE(run.Says("session 1 ended")) << run.m_Output;
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Lieu"), "8");
}

TEST_F(RaceWorldTest, TheMapShowsTheCarWhereItIs) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_CaptureAudio = false;
  run.SetState("CouleurVoiture", "1");  // the yellow marker
  run.SetState("Lieu", "51");           // the garage's entry, world (0, -28)
  run.m_Input = {"1000 move 100 450", "1010 down 100 450", "1020 up 100 450",
                 "3000 move 590 440", "3010 down 590 440", "3020 up 590 440"};
  run.Quit(4000);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  const uint32_t ground = 0x58A048;
  // World (0, -28) is design (320, 226) on the map: the marker blinks there.
  size_t shown = run.FirstFrame(0, [&](const WorldFrame &f) {
    if (!Near(f.At(100, 100), ground, 24)) return false;
    for (int y = 218; y < 234; ++y)
      for (int x = 312; x < 328; ++x)
        if (Near(f.At(x, y), 0xF0D020, 30)) return true;
    return false;
  });
  ASSERT_LT(shown, run.FrameCount()) << "the yellow marker at the car";
  // Nowhere else on the map.
  const WorldFrame f = run.Frame(shown);
  int elsewhere = 0;
  for (int y = 0; y < 400; y += 2)
    for (int x = 0; x < 640; x += 2)
      if ((x < 300 || x > 340 || y < 206 || y > 246) && Near(f.At(x, y), 0xF0D020, 20)) ++elsewhere;
  EXPECT_EQ(elsewhere, 0);
  // The door closes it: the cockpit again.
  size_t back = run.FirstFrame(shown, [&](const WorldFrame &g) {
    return Near(g.At(450, 40), kRoof, 24);
  });
  EXPECT_LT(back, run.FrameCount());
}

}  // namespace
