// Sessions and the world's actors: the shared state file's [DEV] rules and [Dozurive] results
// (also with a writer killed at random moments), the actors, sequences and race the first
// session builds on the generated world, and the car driven by the arrow keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "host/clock.h"
#include "host/headless.h"
#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActionSendStim.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkCameraActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkStimulus.h"
#include "rkString.h"

namespace {

TEST_F(SessionTest, TheStateFileIsReadWithItsRangeRules) {
  struct Case {
    const char *key, *value;
    int32_t rkGameManager::*field;
    int32_t expected;
  };
  const Case cases[] = {
      {"Essence", "0", &rkGameManager::m_Fuel, 100},
      {"Essence", "1234", &rkGameManager::m_Fuel, 1234},
      {"EtatVoiture", "37", &rkGameManager::m_CarState, 37},
      {"Klaxon", "11", &rkGameManager::m_HornNumber, 1},
      {"Klaxon", "0", &rkGameManager::m_HornNumber, 1},
      {"Klaxon", "-3", &rkGameManager::m_HornNumber, 1},  // negative counts as too large
      {"Klaxon", "7", &rkGameManager::m_HornNumber, 7},
      {"Klaxon", "10", &rkGameManager::m_HornNumber, 10},
      {"CouleurVoiture", "0", &rkGameManager::m_CarColour, 4},
      {"CouleurVoiture", "9", &rkGameManager::m_CarColour, 4},
      {"CouleurVoiture", "-1", &rkGameManager::m_CarColour, 4},
      {"CouleurVoiture", "2", &rkGameManager::m_CarColour, 2},
      {"Niveau", "2", &rkGameManager::m_Level, 2},
      {"Niveau", "0", &rkGameManager::m_Level, 0},  // taken unchecked
      {"Niveau", "4", &rkGameManager::m_Level, 4},
      {"Niveau", "7", &rkGameManager::m_Level, 7},
      {"FirstTime", "1", &rkGameManager::m_FirstTime, 1},
      {"FirstTime", "1", &rkGameManager::m_FirstTimeMap, 1},
  };
  rkGameManager &game = MakeGame();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    unlink(m_State.c_str());
    SetDev(c.key, c.value);
    game.StartSession(1);
    EXPECT_EQ(game.*c.field, c.expected);
  }
  // Defaults without the file.
  unlink(m_State.c_str());
  game.StartSession(1);
  EXPECT_EQ(game.m_Fuel, 10000);
  EXPECT_EQ(game.m_CarState, 100);
  EXPECT_EQ(game.m_HornNumber, 1);
  EXPECT_EQ(game.m_CarColour, 4);
  EXPECT_EQ(game.m_Level, 1);
  EXPECT_EQ(game.m_Place, 0);
  EXPECT_EQ(game.m_bWorldChanged, 1);

  // A place code picks the row of the entry table that holds it; an unknown one row 0.
  for (int32_t code : {2, 7, 51, 666}) {
    SetDev("Lieu", std::to_string(code));
    game.StartSession(1);
    ASSERT_GT(game.m_Place, 0);
    EXPECT_EQ(game.m_EntryPoints[game.m_Place].m_Place, code);
  }
  SetDev("Lieu", "99");
  game.StartSession(1);
  EXPECT_EQ(game.m_Place, 0);
}

TEST_F(SessionTest, ResultsAreWrittenInOrderWithTheirFormats) {
  rkGameManager &game = MakeGame();
  SetDev("Lieu", "2");
  const auto dev = Section(m_State, "DEV");
  game.StartSession(1);
  game.m_Distance = 12.5f;
  game.m_Fuel = 0;
  game.m_CarState = 100;
  game.m_QuitVoluntary = 1;
  game.m_Level = 3;
  game.m_DrivingTime = 300000;
  game.m_DrivingStamp = timeGetTime();
  game.WriteResults();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Temps", "300000"}, {"EtatVoiture", "100"},     {"Lieu", "2"},          {"Essence", "100"},
      {"QuitteVolontaire", "1"}, {"Niveau", "3"}, {"Distance", "     12.50"}};
  EXPECT_EQ(Section(m_State, "Dozurive"), expected);
  EXPECT_EQ(game.m_Fuel, 100);
  // The [DEV] section the launcher wrote stays as it was.
  EXPECT_EQ(Section(m_State, "DEV"), dev);

  // One millisecond past five minutes counts as a worn car; so does a damaged one.
  game.m_DrivingTime = 300001;
  game.m_DrivingStamp = timeGetTime();
  game.WriteResults();
  EXPECT_EQ(Result("EtatVoiture"), "50");
  game.m_DrivingTime = 10;
  game.m_DrivingStamp = timeGetTime();
  game.m_CarState = 99;
  game.WriteResults();
  EXPECT_EQ(Result("EtatVoiture"), "50");
  EXPECT_EQ(Result("Temps"), "10");

  // [Dozurive] Niveau is m_Level as [DEV] Niveau gave it: 0, 4 or 7 stay 0, 4 or 7.
  for (const char *level : {"0", "4", "7", "2"}) {
    SCOPED_TRACE(std::string("Niveau=") + level);
    SetDev("Niveau", level);
    game.StartSession(1);
    game.WriteResults();
    EXPECT_EQ(Result("Niveau"), level);
  }
}

// Results the shared state file does not take are never taken for saved: WriteResults and
// EndSession give 0 and the frame's end of the session marks them for the launcher, with the
// section's text as it would have been written; the file that takes them gives 1.
TEST_F(SessionTest, ResultsTheFileDoesNotTakeAreNotTakenForSaved) {
  rkGameManager &game = MakeGame();
  SetDev("Lieu", "2");
  game.StartSession(1);
  // A damaged car, 4.321 s, petrol 777, left by the player, level 3, 3.25 driven: the stepped
  // clock stands still without frames, so Temps is the time set.
  const std::string text =
      "[Dozurive]\nTemps=4321\nEtatVoiture=50\nLieu=2\nEssence=777\nQuitteVolontaire=1\n"
      "Niveau=3\nDistance=      3.25\n";
  ASSERT_EQ(mkdir((m_Dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((m_Dir + "/folder/VELMOR.PHO").c_str(), 0755), 0);
  struct Case {
    const char *name;
    std::string file;
    bool saved;
  };
  const Case cases[] = {
      {"the shared state file", m_State, true},
      {"a folder in the file's place", m_Dir + "/folder/VELMOR.PHO", false},
      {"a file in a missing folder", m_Dir + "/missing/VELMOR.PHO", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    game.m_StateFile = c.file;
    auto set = [&]() {
      game.m_DrivingTime = 4321;
      game.m_DrivingStamp = timeGetTime();
      game.m_CarState = 99;
      game.m_Fuel = 777;
      game.m_QuitVoluntary = 1;
      game.m_Level = 3;
      game.m_Distance = 3.25f;
    };
    set();
    game.m_ResultsText.clear();
    EXPECT_EQ(game.WriteResults(), c.saved ? 1 : 0);
    EXPECT_EQ(game.m_ResultsText, text);
    set();
    EXPECT_EQ(game.EndSession(), c.saved ? 1 : 0);
    set();
    game.m_bResultsUnsaved = 0;
    game.EndSessionWithResults();
    EXPECT_EQ(game.m_bResultsUnsaved, c.saved ? 0 : 1);
    EXPECT_EQ(game.m_ResultsText, text);
    struct stat st;
    if (c.saved) {
      EXPECT_EQ(Section(c.file, "Dozurive").size(), 7u);
      EXPECT_EQ(Result("Distance"), "3.25");
    } else {
      EXPECT_TRUE(stat(c.file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) << "nothing written";
    }
  }
  struct stat st;
  EXPECT_NE(stat((m_Dir + "/missing").c_str(), &st), 0) << "no folder made";
}

// "Random choices ... draw from one pseudo-random integer source giving 0..32767 that is never
// seeded": the session's draws are the platform generator's next values r, seeded here.
TEST_F(SessionTest, TheSessionsDrawsAreThePlatformGeneratorsNextValues) {
  rkGameManager &game = MakeGame();
  game.StartSession(1);
  for (unsigned seed : {1u, 77u, 4242u, 31337u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PlatformSrand(seed);
    const int r = PlatformRand();
    // "m_PunctureDistance = 1500 + (random mod 3500)" at each session start.
    PlatformSrand(seed);
    game.StartSession(0);
    EXPECT_FLOAT_EQ(game.m_PunctureDistance, (float)(1500 + r % 3500));
    // "m_IdleVoiceDelay = 3000 + (random mod 7000) milliseconds".
    PlatformSrand(seed);
    game.RestartIdleVoiceTimer();
    EXPECT_EQ(game.m_IdleVoiceDelay, (uint32_t)(3000 + r % 7000));
  }
}

// A writer killed at any moment leaves a whole file: [DEV] as it was and the results of one
// session whole, never the first keys of one and the rest of another. Each write here gives
// every key a value of its own round.
TEST_F(SessionTest, AKilledWriterLeavesOneSessionsResultsWhole) {
  SetDev("Lieu", "51");
  SetDev("Essence", "777");
  const auto dev = Section(m_State, "DEV");
  rkGameManager &game = MakeGame();
  game.StartSession(1);
  int32_t rows[2] = {game.m_Place, 0};
  for (int32_t row = 1; row < RKGAME_PLACES && rows[1] == 0; ++row)
    if (game.m_EntryPoints[row].m_Place != game.m_EntryPoints[rows[0]].m_Place) rows[1] = row;
  ASSERT_NE(rows[1], 0);
  // Round n: Temps n, EtatVoiture and Lieu and QuitteVolontaire by its parity, Essence 1000 + n,
  // Niveau 1 + n mod 3, Distance n + 0.25 (the stepped clock stands still: no frame).
  auto write = [&](int32_t n) {
    game.m_DrivingTime = (uint32_t)n;
    game.m_DrivingStamp = timeGetTime();
    game.m_CarState = n % 2 ? 50 : 100;
    game.m_Place = rows[n % 2];
    game.m_Fuel = 1000 + n;
    game.m_QuitVoluntary = n % 2;
    game.m_Level = 1 + n % 3;
    game.m_Distance = (float)n + 0.25f;
    game.WriteResults();
  };
  write(0);
  const std::string places[2] = {std::to_string(game.m_EntryPoints[rows[0]].m_Place),
                                 std::to_string(game.m_EntryPoints[rows[1]].m_Place)};
  srand(1234);
  int rounds = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      for (int32_t n = 1;; ++n) write(n);
    usleep(1000 + (useconds_t)(rand() % 20000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    SCOPED_TRACE("kill " + std::to_string(attempt));
    EXPECT_EQ(Section(m_State, "DEV"), dev);
    auto results = Section(m_State, "Dozurive");
    ASSERT_EQ(results.size(), 7u);
    const int32_t n = atoi(results[0].second.c_str());
    rounds = std::max(rounds, n);
    char distance[32];
    snprintf(distance, sizeof distance, "%10.2f", (double)n + 0.25);
    const std::vector<std::pair<std::string, std::string>> whole = {
        {"Temps", std::to_string(n)},
        {"EtatVoiture", n % 2 ? "50" : "100"},
        {"Lieu", places[n % 2]},
        {"Essence", std::to_string(1000 + n)},
        {"QuitteVolontaire", std::to_string(n % 2)},
        {"Niveau", std::to_string(1 + n % 3)},
        {"Distance", distance},
    };
    ASSERT_EQ(results, whole) << "the results of round " << n;
  }
  EXPECT_GT(rounds, 1) << "the writers were killed while they wrote";
}

TEST_F(SessionTest, TheFirstSessionBuildsTheActorsAndTheRace) {
  rkGameManager &game = LoadGame();
  ASSERT_NE(game.m_pDevice, nullptr);
  rkActor *car = game.m_CarActors[0];
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(std::string(car->m_Name), "ActVoiture");
  EXPECT_EQ(g_pCarActor, car);
  EXPECT_EQ(game.m_PlayerActor, car);
  EXPECT_EQ(car->m_Moveable, game.m_CarModels[0]);

  // Lists: the scripts' actors come after the ones built in code.
  std::vector<std::string> active = Names(game.ActiveActorsList);
  ASSERT_GE(active.size(), 2u);
  EXPECT_EQ(active[0], "ActVoiture");
  EXPECT_EQ(active[1], "ActCourse3");
  EXPECT_EQ(Names(game.PassiveActorsList),
            (std::vector<std::string>{"ActCourse1", "ActCourse2"}));
  std::vector<std::string> kernel = Names(game.KernelActorsList);
  ASSERT_GE(kernel.size(), 2u);
  EXPECT_EQ(kernel[0], "ActVoiture");
  EXPECT_EQ(kernel[1], "ActCourse3");

  // The player's sequences in creation order, with their filters sharing one stimulus a type.
  EXPECT_EQ(Names(car->SequencesList),
            (std::vector<std::string>{"ASeqKlaxon", "ASeqAccelWheel", "ASeqGround",
                                      "ASeqRaceManager", "ASeqFollowRace", "ASeqRaceGround",
                                      "ASeqBump"}));
  rkActionSequence *ground = car->FindSequence("ASeqGround");
  rkActionSequence *raceGround = car->FindSequence("ASeqRaceGround");
  ASSERT_NE(ground, nullptr);
  ASSERT_NE(raceGround, nullptr);
  EXPECT_EQ(ground->m_Active, RKSEQ_PERMANENT);
  ASSERT_EQ(ground->LaunchList->m_Count, 2u);
  EXPECT_EQ(((rkStimulus *)ground->LaunchList->m_Head->m_Object)->m_Type, STIM_OPENWORLD);
  EXPECT_EQ(ground->InterruptList->m_Count, 1u);
  ASSERT_EQ(raceGround->InterruptList->m_Count, 2u);
  EXPECT_EQ(ground->InterruptList->m_Head->m_Object,
            raceGround->LaunchList->m_Head->m_Object);  // the one STIM_CIRCUIT
  EXPECT_EQ(ground->LaunchList->m_Head->m_Object, raceGround->InterruptList->m_Head->m_Object);
  EXPECT_EQ(car->FindSequence("ASeqAccelWheel")->m_Active, RKSEQ_RUNNING);

  // The horn reaches the 22 creatures by name, within 15 units.
  rkActionSequence *horn = car->FindSequence("ASeqKlaxon");
  ASSERT_NE(horn, nullptr);
  auto *klaxon = static_cast<rkActionSendStimDistance *>(horn->GetAction(0));
  ASSERT_NE(klaxon, nullptr);
  EXPECT_EQ(std::string(klaxon->m_Name), "ActionKlaxon");
  EXPECT_DOUBLE_EQ(klaxon->m_Distance2, 225.0);
  EXPECT_EQ(klaxon->m_Stimulus->m_Type, STIM_HORN);
  std::vector<std::string> targets = Names(klaxon->m_ActorNames);
  std::vector<std::string> found = Names(klaxon->m_Actors);
  targets.insert(targets.end(), found.begin(), found.end());
  EXPECT_EQ(targets.size(), 22u);

  // Opponents: hidden but the third, each with its lane action in the race.
  const char *const opponents[3] = {"ActCourse1", "ActCourse2", "ActCourse3"};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(opponents[n - 1]);
    rkActor *opponent = game.m_CarActors[n];
    ASSERT_NE(opponent, nullptr);
    EXPECT_EQ(std::string(opponent->m_Name), opponents[n - 1]);
    EXPECT_EQ(opponent->m_Moveable, game.m_CarModels[n]);
    std::vector<std::string> sequences = Names(opponent->SequencesList);
    ASSERT_GE(sequences.size(), 3u);
    EXPECT_EQ(sequences[0], "ASeqChoose" + std::to_string(n));
    EXPECT_EQ(sequences[1], "ASeqFollowRace" + std::to_string(n));
    EXPECT_EQ(sequences[2], "ASeqBump" + std::to_string(n));
  }
  EXPECT_EQ(Names(game.m_CarActors[3]->SequencesList)[3], "ASeqAutoDrive3");
  // With a mixer at detail 0 the third opponent's engine runs all the time: no stop sequence.
  if (game.m_pSoundMixer != nullptr) {
    EXPECT_EQ(Names(game.m_CarActors[1]->SequencesList).size(), 6u);
    EXPECT_EQ(Names(game.m_CarActors[3]->SequencesList).size(), 6u);
    EXPECT_EQ(game.m_CarActors[3]->FindSequence("ASeqBruitMoteur")->m_Active, RKSEQ_RUNNING);
    EXPECT_EQ(game.m_CarActors[3]->FindSequence("ASeqStopSound"), nullptr);
  }

  // The race: the player first, then the opponents, on their lanes.
  ASSERT_NE(game.m_pRaceMan, nullptr);
  rkRaceList *race = game.m_pRaceMan->m_RaceList;
  ASSERT_NE(race, nullptr);
  ASSERT_EQ(race->m_Racers.m_Count, 4u);
  const uint32_t lanes[4] = {18, 5, 13, 19};
  for (uint32_t i = 0; i < 4; ++i) {
    rkRaceRecord *record = race->Record(i);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Actor, game.m_CarActors[i]);
    EXPECT_EQ(record->m_StartPlace, i + 1);
    EXPECT_EQ(record->m_PathAction->m_Lane, lanes[i]);
  }

  // The camera, in the cockpit view.
  ASSERT_NE(game.m_CameraActor, nullptr);
  EXPECT_EQ(std::string(game.m_CameraActor->m_Name), "TheCamera");
  EXPECT_EQ(game.m_CameraActor->m_ViewMode, 0);
  EXPECT_EQ(game.IsCameraInside(), 1);
}

TEST_F(SessionTest, TheArrowKeysDriveTheCarAlongTheRoad) {
  SetDev("Lieu", "51");  // the garage's entry: (0, 0, -28), facing north along G1
  rkGameManager &game = LoadGame();
  rkActor *car = game.m_CarActors[0];
  ASSERT_NE(car, nullptr);
  Play(game, 5);
  float x0, y0, z0;
  car->GetPosition(x0, y0, z0);
  EXPECT_NEAR(x0, 0.0f, 0.01f);
  EXPECT_NEAR(z0, -28.0f, 0.01f);
  EXPECT_NEAR(game.m_Heading, 360.0f, 0.5f);

  // Up held for 3 s: the car goes north and stays on the road's surface.
  Play(game, 300, {"keydown UP"});
  float x1, y1, z1;
  car->GetPosition(x1, y1, z1);
  EXPECT_GT(z1, z0 + 5.0f);
  EXPECT_NEAR(x1, 0.0f, 0.5f);
  EXPECT_NEAR(y1, 0.0f, 0.05f);
  EXPECT_GT(car->m_Speed, 0.0f);

  // Left as well: the car turns towards the west (headings grow towards 90 from 360 / 0).
  Play(game, 60, {"keydown LEFT"});
  Play(game, 5, {"keyup LEFT", "keyup UP"});
  float x2, y2, z2;
  car->GetPosition(x2, y2, z2);
  EXPECT_LT(x2, x1 - 0.2f);
  EXPECT_NEAR(y2, 0.0f, 0.05f);
  EXPECT_GT(game.m_Heading, 0.5f);
  EXPECT_LT(game.m_Heading, 180.0f);
}

// The camera follows the car in each of its four views: from the seat, behind, from a fixed
// point and from a point ahead.
TEST_F(SessionTest, TheCameraFollowsTheCarInItsFourViews) {
  SetDev("Lieu", "51");
  rkGameManager &game = LoadGame();
  rkActor *car = game.m_CarActors[0];
  rkCameraActor *camera = game.m_CameraActor;
  ASSERT_NE(car, nullptr);
  ASSERT_NE(camera, nullptr);
  QnMoveable *eye = game.m_SceneManager->GetCamera();
  ASSERT_NE(eye, nullptr);
  std::vector<QnVector> places;
  for (int view = 0; view < 4; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    camera->SetViewMode(view);
    Play(game, 20, {"keydown UP"});
    EXPECT_EQ(game.IsCameraInside(), view == 0 ? 1 : 0);
    QnVector at, from;
    car->m_Moveable->GetPosition(at);
    eye->GetPosition(from);
    float distance = std::hypot(from.x - at.x, from.z - at.z);
    // From the seat the eye is on the car; outside it stays within a few car lengths.
    if (view == 0) EXPECT_LT(distance, 1.0f);
    else EXPECT_GT(distance, 1.0f);
    EXPECT_LT(distance, 40.0f);
    places.push_back(QnVector{from.x - at.x, from.y - at.y, from.z - at.z});
  }
  Play(game, 5, {"keyup UP"});
  // Four different places around the car.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      EXPECT_GT(std::fabs(places[a].x - places[b].x) + std::fabs(places[a].y - places[b].y) +
                    std::fabs(places[a].z - places[b].z),
                0.1f)
          << "views " << a << " and " << b;
}

// The third opponent drives itself on the roads from its start on L2, keeping to the ground.
TEST_F(SessionTest, TheThirdOpponentDrivesItselfOnTheRoads) {
  rkGameManager &game = LoadGame();
  rkActor *opponent = game.m_CarActors[3];
  ASSERT_NE(opponent, nullptr);
  float x0, y0, z0;
  opponent->GetPosition(x0, y0, z0);
  EXPECT_NEAR(x0, 51.0f, 0.5f);
  EXPECT_NEAR(z0, 114.0f, 0.5f);
  // The open world's stimulus starts its driving sequence, as arriving in the world does.
  rkStimulus *open = new rkStimulus(STIM_OPENWORLD, 0, 0);
  open->Hold();
  game.PostToKernelActors(open);
  open->Release();
  float travelled = 0, lowest = 1e9f, highest = -1e9f;
  float px = x0, pz = z0;
  for (int i = 0; i < 40; ++i) {
    Play(game, 10);
    float x, y, z;
    opponent->GetPosition(x, y, z);
    travelled += std::hypot(x - px, z - pz);
    px = x, pz = z;
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
  }
  EXPECT_GT(travelled, 10.0f);
  EXPECT_NEAR(lowest, 0.0f, 0.05f);
  EXPECT_NEAR(highest, 0.0f, 0.05f);
}

TEST_F(SessionTest, OpponentSpeedsFollowTheLevel) {
  rkGameManager &game = LoadGame();
  ASSERT_NE(game.m_pRaceMan, nullptr);
  auto speeds = [&]() {
    std::vector<float> result;
    for (uint32_t i = 1; i <= 3; ++i)
      result.push_back(game.m_pRaceMan->m_RaceList->Record(i)->m_PathAction->m_MaxSpeed);
    return result;
  };
  game.m_Level = 2;
  for (int round = 0; round < 20; ++round) {
    game.SetOpponentSpeeds();
    for (float speed : speeds()) {
      EXPECT_GE(speed, 0.4f - 1e-6f);
      EXPECT_LT(speed, 0.5f - 1e-6f);
    }
  }
  // "speed = (MinSpd + (random mod (MaxSpd - MinSpd))) x 0.001" for racer 1, 2 and 3 in turn,
  // with the platform generator's next three values.
  PlatformSrand(2026);
  int r[3];
  for (int &value : r) value = PlatformRand();
  PlatformSrand(2026);
  game.SetOpponentSpeeds();
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(speeds()[(size_t)i], (float)(400 + r[i] % 100) * 0.001f) << "racer " << i + 1;
  // An empty range gives its lower end and no division by zero.
  WritePrivateProfileStringA("Niv3", "MinSpd", "450", "Data\\Reglages.ini");
  WritePrivateProfileStringA("Niv3", "MaxSpd", "450", "Data\\Reglages.ini");
  game.m_Level = 3;
  game.SetOpponentSpeeds();
  for (float speed : speeds()) EXPECT_FLOAT_EQ(speed, 0.45f);

  // A level outside 1..3 (the state file's Niveau is taken unchecked) keeps its value; the
  // speeds and the laps at the circuit's gate take the nearest level's row: [Niv1] with 2
  // laps below, [Niv3] with 6 laps above.
  WritePrivateProfileStringA("Niv1", "MinSpd", "310", "Data\\Reglages.ini");
  WritePrivateProfileStringA("Niv1", "MaxSpd", "310", "Data\\Reglages.ini");
  struct Case {
    int32_t level;
    float speed;
    int32_t laps;
  };
  for (const Case &c : {Case{0, 0.31f, 2}, Case{-2, 0.31f, 2}, Case{7, 0.45f, 6}}) {
    SCOPED_TRACE("m_Level " + std::to_string(c.level));
    game.m_Level = c.level;
    game.EnterCircuit();
    EXPECT_EQ(game.m_Level, c.level);
    for (float speed : speeds()) EXPECT_FLOAT_EQ(speed, c.speed);
    EXPECT_EQ(game.m_pRaceMan->m_LapsToWin, c.laps);
    game.m_pRaceMan->Reset();
  }
}

}  // namespace
