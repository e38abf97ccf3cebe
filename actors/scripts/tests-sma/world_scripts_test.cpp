// The demo world's scripts, as mkworld writes them, loaded the way the game loads them at each
// detail level, on a scene with the moveables and materials the world's models name.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#ifdef MKWORLD_PATH
#include "mkworld_run.h"
#endif

#include "QuonFunctions.h"
#include "rkCrashManager.h"
#include "rkDDDLoader.h"
#include "sma_world.h"
#include "world_scripts.h"

namespace {

// Builds a scene holding the moveables and materials the scripts name, writes the script and sound
// files to disk, then loads them level by level through a fresh rkCrashManager. Racers must fill
// that manager before the collision files are loaded, because those files name its actors and
// sequences. The first test then steps the manager and checks the lights and a creature's hop. The
// second loads the same scripts against a separate scene filled from model files, so the moveables
// made in SetUp do not stand in for missing ones.
struct WorldScripts : SmaMediaWorld {
  void SetUp() override {
    SmaMediaWorld::SetUp();
    for (const fixtures::WorldCreature &c : fixtures::kWorldCreatures) {
      QuonCreateMoveable(scene, c.name)->SetPosition(c.x, 0.0f, c.z);
    }
    // The light array counts from 0 and the material names from 1: k = 1 pairs kWorldLights[0]
    // with FeuRouge01 and FeuVert01.
    for (int k = 1; k <= 3; ++k) {
      QuonCreateMoveable(scene, fixtures::kWorldLights[k - 1]);
      QuonCreateMaterial(scene, ("FeuRouge0" + std::to_string(k)).c_str());
      QuonCreateMaterial(scene, ("FeuVert0" + std::to_string(k)).c_str());
    }
    QuonCreateMoveable(scene, fixtures::kWorldStands);
    QuonCreateMoveable(scene, fixtures::kWorldBalloon)->SetPosition(22, 6, -26);
    // The results are ignored, so a directory that already exists does no harm; a real failure
    // shows up in the asserted writes below.
    mkdir("Scripts", 0777);
    mkdir("Sounds", 0777);
    for (const fixtures::WorldScriptFile &file : fixtures::WorldScriptFiles())
      ASSERT_TRUE(fixtures::WriteRawFile(Local(file.path), file.text));
    const std::vector<std::string> sounds = fixtures::WorldScriptSounds();
    for (size_t i = 0; i < sounds.size(); ++i)
      ASSERT_TRUE(fixtures::WriteWorldScriptSound(Local(sounds[i]), static_cast<int>(i)));
  }
  // Takes the path by value and changes only that copy: "Scripts\x_race.sma" becomes
  // "Scripts/x_race.sma", while the scripts keep their backslashes.
  static std::string Local(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  // The racers the game builds in code, with the sequences the collision files name.
  static void Racers(rkCrashManager *crash) {
    // n = 0 gives ActVoiture with ASeqBump, active and the player; n = 1 gives ActCourse1 with
    // ASeqBump1 and ASeqChoose1, passive.
    for (int n = 0; n < 4; ++n) {
      const std::string name = n == 0 ? "ActVoiture" : "ActCourse" + std::to_string(n);
      rkActor *car = new rkActor(crash, nullptr, name.c_str());
      const std::string suffix = n == 0 ? "" : std::to_string(n);
      new rkActionSequence(car, ("ASeqBump" + suffix).c_str(), 0, 0, 0);
      if (n > 0) new rkActionSequence(car, ("ASeqChoose" + suffix).c_str(), 0, 0, 0);
      if (n == 0) {
        crash->AddActiveActor(car);
        crash->m_PlayerActor = car;
      } else {
        crash->AddPassiveActor(car);
      }
    }
  }
};

TEST_F(WorldScripts, EveryDetailLevelLoadsItsScriptsWithoutAReport) {
  const char *letters[3] = {"x", "l", "s"};
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    rkCrashManager *crash = new rkCrashManager(nullptr);
    crash->m_SceneManager = scene;
    Racers(crash);
    ReportCapture reports;
    const std::string letter = letters[level];
    // The "s" level loads no race script, which is why the stands actor is expected only for
    // levels 0 and 1.
    if (level < 2) crash->LoadSMA(("scripts\\" + letter + "_race.sma").c_str(), &device, mixer);
    EXPECT_EQ(0, crash->LoadPOF("scripts\\race.pof"));
    crash->LoadSMA(("scripts\\" + letter + "_vie.sma").c_str(), &device, mixer);
    crash->LoadSMA("scripts\\feux.sma", &device, mixer);
    const std::string alea = "Scripts\\" + letter + "_alea1";
    crash->LoadSMA((alea + ".SMA").c_str(), &device, mixer);
    EXPECT_EQ(0, crash->LoadPOF((alea + ".POF").c_str()));
    // Checked before the first Step, so this total covers the loading alone.
    EXPECT_EQ(0u, reports.Total()) << reports.All();

    for (const fixtures::WorldCreature &c : fixtures::kWorldCreatures) {
      rkActor *creature = crash->FindActorByName(c.name);
      ASSERT_NE(nullptr, creature) << c.name;
      EXPECT_EQ(2u, creature->SequencesList->m_Count) << c.name;
    }
    rkActor *stands = crash->FindActorByName(fixtures::kWorldStands);
    EXPECT_EQ(level < 2, stands != nullptr);
    // Four racers make 4 * 3 / 2 = 6 pairs, and the balloon adds one. Summing both lists keeps the
    // check independent of how the pairs are split between them.
    EXPECT_EQ(7u, crash->ActiveCollisionsList->m_Count + crash->PassiveCollisionsList->m_Count)
        << "six pairs of racers and the balloon";

    // The lights start at once: Feu01 and Feu02 green (flag 0 set), Feu03 red.
    crash->Step();
    EXPECT_EQ(1, crash->FindActorByName("Feu01")->m_Flags[0]);
    EXPECT_EQ(1, crash->FindActorByName("Feu02")->m_Flags[0]);
    EXPECT_EQ(0, crash->FindActorByName("Feu03")->m_Flags[0]);
    // The horn makes a creature hop.
    rkActor *mole = crash->FindActorByName("Taupe");
    crash->SendStimulus(mole, 400, 0, 0);
    // The clock moves before each Step, 4 * 100 in all, so the height is read while the hop is
    // still under way.
    for (int frame = 0; frame < 4; ++frame) {
      AdvanceClock(100);
      crash->Step();
    }
    float x, y, z;
    mole->GetPosition(x, y, z);
    EXPECT_GT(y, 0.0f) << "on its way up";
    // The hop must leave x where SetUp placed the creature.
    EXPECT_FLOAT_EQ(9.0f, x);
    delete crash;
  }
}

#ifdef MKWORLD_PATH
// The scripts of the whole demo world, on the models mkworld writes with them: every moveable
// and material they name is there at each detail level.
TEST_F(WorldScripts, TheDemoWorldsModelsHoldEverythingItsScriptsName) {
  ASSERT_TRUE(RunMkworld(".", true));
  const char *letters[3] = {"x", "l", "s"};
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    const std::string letter = letters[level];
    QnSceneManager *world = QuonCreateSceneManager("Demo");
    // Level 0 uses the bare name: the three levels read alea, lalea and salea, while the other
    // models always carry the letter.
    const std::string alea = level == 0 ? "alea" : letter + "alea";
    for (const std::string &model :
         {letter + "envi", letter + "troute0", letter + "circuit", alea}) {
      rkDDDLoader *ddd = new rkDDDLoader("TheDDDLoader", ("Models\\" + model + ".ddd").c_str());
      EXPECT_EQ(1, ddd->Build(world, nullptr, nullptr)) << model;
      // The loader goes as soon as its model is built; the scene is still used afterwards.
      delete ddd;
    }
    // The creatures hop from where the models put them.
    for (const fixtures::WorldCreature &c : fixtures::kWorldCreatures) {
      QnObject *root = world->GetMoveableArray()->FindByName(c.name);
      ASSERT_NE(nullptr, root) << c.name;
      QnVector p;
      static_cast<QnMoveable *>(root)->GetPosition(p);
      EXPECT_NEAR(c.x, p.x, 1e-4f) << c.name;
      EXPECT_NEAR(0.0f, p.y, 1e-4f) << c.name;
      EXPECT_NEAR(c.z, p.z, 1e-4f) << c.name;
    }
    rkCrashManager *crash = new rkCrashManager(nullptr);
    crash->m_SceneManager = world;
    Racers(crash);
    // Created after the models are built, so only reports from the script and collision loads
    // count.
    ReportCapture reports;  // the models' textures are looked for elsewhere by the game
    if (level < 2) crash->LoadSMA(("scripts\\" + letter + "_race.sma").c_str(), &device, mixer);
    crash->LoadPOF("scripts\\race.pof");
    crash->LoadSMA(("scripts\\" + letter + "_vie.sma").c_str(), &device, mixer);
    crash->LoadSMA("scripts\\feux.sma", &device, mixer);
    crash->LoadSMA(("Scripts\\" + letter + "_alea1.SMA").c_str(), &device, mixer);
    crash->LoadPOF(("Scripts\\" + letter + "_alea1.POF").c_str());
    EXPECT_EQ(0u, reports.Total()) << reports.All();
    // That makes 28 for levels 0 and 1 and 27 for level 2; the three ActCourse racers are passive
    // and stay out of this list.
    EXPECT_EQ(22u + 3u + 1u + (level < 2 ? 1u : 0u) + 1u,
              crash->ActiveActorsList->m_Count)
        << "the creatures, the lights, the balloon, the stands and the player";
    delete crash;
  }
}
#endif

}  // namespace
