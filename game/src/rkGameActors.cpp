// The actors the game builds in code: the player's car, the three opponents, the race manager
// and the camera, wired to the game's stimuli; then the scripted world (race, life, traffic
// lights and one random script) by detail level; and the opponents' speeds by race level.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "rkActionAccelWheel.h"
#include "rkActionAground.h"
#include "rkActionAutoDrive.h"
#include "rkActionBump.h"
#include "rkActionFollowPath.h"
#include "rkActionRaceMan.h"
#include "rkActionSendStim.h"
#include "rkActionSequence.h"
#include "rkActionSound.h"
#include "rkActor.h"
#include "rkCameraActor.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkList.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"
#include "rkSoundMixer.h"
#include "rkStimulus.h"
#include "rkString.h"

// Builds the four cars, their behaviours and the camera in code, then loads the scripts of the
// world around them. CreateActors does the main work: it gives the actors sequences whose launch,
// reset and interrupt lists hold stimuli, so that events such as STIM_CIRCUIT or STIM_RACESTART
// later switch driving, lane following and engine sounds. The player's car comes first because its
// race manager, kept in m_pRaceMan, is handed to the opponents' actions. SetOpponentSpeeds relies
// on the same pointer and does nothing while it is null. Building and loading both need m_pDevice.
rkActor *g_pCarActor = nullptr;

namespace {

// The creatures the horn reaches, within 15 units of the car.
const char *const kHornTargets[] = {
    "Taupe",    "Lapin",     "Periscope",  "Xserpent", "Xpoisson", "Xgrenouille",
    "Champi",   "Plop1",     "Plop2",      "Monstre1", "Monstre2", "Vache",
    "Elephant", "Kangourou", "Tortue",     "Plante",   "Dragon",   "Araignee",
    "Serpent",  "Escargot",  "Grenouille", "Canard"};

// The seven filter stimuli, in the order they are made; one object of each type is shared by
// every filter list that names it.
const int32_t kFilterTypes[] = {STIM_DRIVEKEYS,  STIM_OPENWORLD, STIM_CIRCUIT, STIM_RACESTART,
                                STIM_RACESTATUS, STIM_RACEEND,   STIM_HORN};

// m_Stimuli runs parallel to kFilterTypes: index i holds the stimulus of kFilterTypes[i].
// CreateActors keeps one such object on its stack, so these references last until all the lists
// are filled.
struct FilterStimuli {
  rkStimulus *m_Stimuli[sizeof(kFilterTypes) / sizeof(kFilterTypes[0])] = {};

  FilterStimuli() {
    for (size_t i = 0; i < sizeof(kFilterTypes) / sizeof(kFilterTypes[0]); ++i) {
      m_Stimuli[i] = new rkStimulus(kFilterTypes[i], 0, 0);
      // This reference keeps the stimulus alive whether or not a list takes it. Without a sound
      // mixer, for instance, no list names STIM_RACESTART, and the Release in the destructor is
      // then the counterpart of this Hold alone.
      m_Stimuli[i]->Hold();
    }
  }
  // The lists keep theirs; the builder's own references go.
  ~FilterStimuli() {
    for (rkStimulus *stimulus : m_Stimuli) stimulus->Release();
  }
  // A linear search by type, giving null for a type that is not in kFilterTypes. Fill adds the
  // result without a check, so a new filter type must be entered in that table before a sequence
  // names it.
  rkStimulus *Of(int32_t type) const {
    for (size_t i = 0; i < sizeof(kFilterTypes) / sizeof(kFilterTypes[0]); ++i)
      if (kFilterTypes[i] == type) return m_Stimuli[i];
    return nullptr;
  }
  void Fill(rkList *list, std::initializer_list<int32_t> types) const {
    for (int32_t type : types) list->AddRear(Of(type));
  }
};

// A sequence of the actor (which keeps it) with its launch, reset and interrupt filters.
rkActionSequence *MakeSequence(const FilterStimuli &stimuli, rkActor *actor, const char *name,
                               int32_t active, std::initializer_list<int32_t> launch,
                               std::initializer_list<int32_t> reset = {},
                               std::initializer_list<int32_t> interrupt = {}) {
  // The sequence gets its actor in the constructor, so callers may drop the returned pointer once
  // they have put an action in it. A list left out stays without filters: a sequence made with
  // active 0 and no launch types has no stimulus here to start it.
  rkActionSequence *sequence = new rkActionSequence(actor, name, active, 0, 0);
  stimuli.Fill(sequence->LaunchList, launch);
  stimuli.Fill(sequence->ResetList, reset);
  stimuli.Fill(sequence->InterruptList, interrupt);
  return sequence;
}

// The six handling values of "Data\\Reglages.ini" [General] VoitureUtil.
struct Handling {
  float m_MaxWheel = 0.05f, m_IncWheel = 0.0035f, m_MaxSpeed = 0.5f, m_IncSpeed = 0.025f,
        m_DecMotor = 0.005f, m_DecBrake = 0.4f;
};

const char kSettingsFile[] = "Data\\Reglages.ini";

// Gives all six values from the file or all six defaults, never a mixture.
Handling ReadHandling() {
  char text[80];
  GetPrivateProfileStringA("General", "VoitureUtil", "0.05, 0.0035, 0.5, 0.025, 0.005, 0.4",
                           text, sizeof text, kSettingsFile);
  // Two copies are needed because sscanf stores the numbers it has read before it fails. With
  // "0.06, 0.004" it returns 2: read is then half changed and is dropped, and handling still holds
  // the defaults. The text must have commas between the numbers.
  Handling handling;
  Handling read;
  if (sscanf(text, "%f, %f, %f, %f, %f, %f", &read.m_MaxWheel, &read.m_IncWheel,
             &read.m_MaxSpeed, &read.m_IncSpeed, &read.m_DecMotor, &read.m_DecBrake) == 6)
    handling = read;
  return handling;
}

// The lane following of a racer: the circuit lanes, its lane and top speed; the rest is shared.
rkActionFollowPath *MakeFollowPath(rkActionSequence *sequence, rkContainer *lanes, uint32_t lane,
                                   float maxSpeed) {
  // The cast is unchecked, so the container passed as lanes must be a path set. CreateActors
  // passes m_Grounds[2] for the player and the opponents alike, which puts them on the same set of
  // lanes.
  return new rkActionFollowPath(sequence, static_cast<rkPathSet *>(lanes), lane, maxSpeed, 0.015f,
                                0.0f, 2, 1, 0, 0.05f, 0.01f, 0.035f, nullptr);
}

// The container must be a mesh, as the cast does not check it. The parameter over is what differs
// between the open world (0) and the circuit (-3.4); the other values are common to both.
rkActionAground *MakeGround(rkActionSequence *sequence, rkContainer *ground, float over) {
  return new rkActionAground(sequence, static_cast<rkMeshInfo *>(ground), over, 5.0f, 0.05f, 0.02f,
                             0.9f, 1);
}

const char kOpponentLoop[] = "Sounds\\RaceLoop.s8b";

}  // namespace

// The member is cleared before the camera goes, so nothing reached from here finds a dying camera
// through m_CameraActor. The sequences are removed first, then the one reference that CreateActors
// took with Hold is given back. Calling it without a camera does nothing.
void rkGameManager::ReleaseCameraActor() {
  rkCameraActor *camera = m_CameraActor;
  m_CameraActor = nullptr;
  if (camera == nullptr) return;
  camera->SequencesList->RemoveAll();
  camera->Release();
}

// Can be called again to rebuild the actors: the old camera and the old actors go first. The
// camera needs its own release because it is in none of the manager's lists, so RemoveAllActors
// does not reach it.
void rkGameManager::CreateActors() {
  if (m_pDevice == nullptr) return;
  ReleaseCameraActor();
  RemoveAllActors();
  InitKeyCommands("bidon");

  // The player's car.
  rkActor *car = new rkActor(this, m_CarModels[0], "ActVoiture");
  g_pCarActor = car;
  // m_CarActors and m_CarModels share their indices: 0 is the player, 1 to 3 are the opponents.
  m_CarActors[0] = car;
  AddActiveActor(car);
  m_PlayerActor = car;
  AddKernelActor(car);

  FilterStimuli stimuli;
  Handling handling = ReadHandling();

  // The creatures are given by name and not as actors, since the scripted world is loaded only
  // further down. The list of actors that the action also takes is therefore empty.
  rkList *targets = new rkList("LIST");
  targets->Hold();
  for (const char *name : kHornTargets) targets->AddRear(new rkString(name));
  rkActionSequence *horn = MakeSequence(stimuli, car, "ASeqKlaxon", 0, {STIM_HORN});
  rkList *noActors = new rkList("LIST");
  noActors->Hold();
  new rkActionSendStimDistance(horn, noActors, targets, 15.0, STIM_HORN, 0, 0, "ActionKlaxon");
  noActors->Release();
  targets->Release();

  rkActionSequence *drive = MakeSequence(stimuli, car, "ASeqAccelWheel", 1, {STIM_DRIVEKEYS});
  new rkActionAccelWheel(drive, "ACCEL&WHEEL", handling.m_MaxWheel, handling.m_IncWheel,
                         handling.m_MaxSpeed, handling.m_IncSpeed, handling.m_DecMotor,
                         handling.m_DecBrake);
  // Launched by hand, so that the driving action does not have to wait for a first STIM_DRIVEKEYS.
  drive->Launch();

  // Ground following in the open world, on mesh 0. It pairs with ASeqRaceGround below, which uses
  // mesh 3: STIM_CIRCUIT interrupts this one and launches the other, and STIM_OPENWORLD does the
  // reverse.
  rkActionSequence *ground = MakeSequence(stimuli, car, "ASeqGround", RKSEQ_PERMANENT,
                                          {STIM_OPENWORLD, STIM_DRIVEKEYS}, {}, {STIM_CIRCUIT});
  MakeGround(ground, m_Grounds[0], 0.0f);

  rkActionSequence *raceManager = MakeSequence(stimuli, car, "ASeqRaceManager", 0, {});
  rkActionSequence *followRace =
      MakeSequence(stimuli, car, "ASeqFollowRace", 0, {STIM_RACESTATUS});
  rkActionFollowPath *playerLanes = MakeFollowPath(followRace, m_Grounds[2], 18, 0.5f);
  rkActionSequence *raceGround = MakeSequence(stimuli, car, "ASeqRaceGround", 0,
                                              {STIM_CIRCUIT, STIM_DRIVEKEYS}, {},
                                              {STIM_OPENWORLD, STIM_RACEEND});
  MakeGround(raceGround, m_Grounds[3], -3.4f);
  // Must be made before the bump actions, the opponents' path choosers and the AddRacer calls,
  // which all use m_pRaceMan.
  m_pRaceMan = new rkActionRaceMan(raceManager);
  rkActionSequence *bump = MakeSequence(stimuli, car, "ASeqBump", 0, {});
  new rkActionBump(bump, 0.3f, 1, m_pRaceMan, "bumpActVoiture", 0.0f);
  m_pRaceMan->AddRacer(playerLanes, 1);

  // The opponents: lane, and the step at which each joins the passive list.
  static const uint32_t kLanes[3] = {5, 13, 19};
  // n is also the index into m_CarModels and m_CarActors, while kLanes is read at n - 1 and
  // AddRacer gets n + 1, as the player has taken 1. Opponent 2 thus uses model 2, lane 13 and
  // racer number 3.
  for (int n = 1; n <= 3; ++n) {
    char name[64];
    snprintf(name, sizeof name, "ActCourse%d", n);
    rkActor *opponent = new rkActor(this, m_CarModels[n], name);
    m_CarActors[n] = opponent;
    if (n == 1) AddPassiveActor(opponent);

    snprintf(name, sizeof name, "ASeqChoose%d", n);
    new rkActionChoosePath(MakeSequence(stimuli, opponent, name, 0, {}), m_pRaceMan);
    snprintf(name, sizeof name, "ASeqFollowRace%d", n);
    rkActionFollowPath *lanes = MakeFollowPath(
        MakeSequence(stimuli, opponent, name, 0, {STIM_RACESTATUS}), m_Grounds[2], kLanes[n - 1],
        0.3f);
    m_pRaceMan->AddRacer(lanes, (uint32_t)n + 1);
    snprintf(name, sizeof name, "ASeqBump%d", n);
    char bumpName[64];
    snprintf(bumpName, sizeof bumpName, "bumpActCourse%d", n);
    new rkActionBump(MakeSequence(stimuli, opponent, name, 0, {}), 0.3f, 1, m_pRaceMan, bumpName,
                     0.0f);

    if (n == 2) AddPassiveActor(opponent);
    int32_t alwaysOn = 0;
    // The third opponent also drives about outside the races, so it is shown and made active,
    // where the two others go to the passive list. Its automatic driving is launched by
    // STIM_OPENWORLD and interrupted by STIM_CIRCUIT, when the lane following of the race can take
    // over.
    if (n == 3) {
      if (m_CarModels[3] != nullptr) m_CarModels[3]->Show();
      AddActiveActor(opponent);
      AddKernelActor(opponent);
      rkActionSequence *autoDrive = MakeSequence(stimuli, opponent, "ASeqAutoDrive3", 1,
                                                 {STIM_OPENWORLD}, {STIM_OPENWORLD},
                                                 {STIM_CIRCUIT});
      rkActionAutoDrive *driver = new rkActionAutoDrive(
          autoDrive, static_cast<rkMeshInfo *>(m_Grounds[0]),
          static_cast<rkMeshInfo *>(m_Grounds[1]), 0.3f, 0.025f, 0.1f, 0.1f, 0.02f, 1, 0.0f, 0.9f,
          1, 2.0f);
      driver->Activate();
      driver->ReadRoute("Pathes\\nekzy.dod", 51.0f, 0.0f, 114.0f, 144.0f);
      // Away from the lowest detail its engine is heard all the time, following its speed.
      alwaysOn = m_Detail != 2;
    }

    // Only sound actions follow in the loop, so without a mixer the opponent is complete but
    // silent.
    if (m_pSoundMixer == nullptr) continue;
    char sound[64];
    snprintf(sound, sizeof sound, "Bruits Du Moteur des Concurrents%d", n);
    // An engine that is always on starts active and has no filters. The others are launched by
    // STIM_RACESTART and reset by STIM_RACEEND. The pitch sequence follows the same pattern and
    // uses the same sound name, which must stay equal for the actions to mean one sound.
    rkActionSequence *engine =
        alwaysOn ? MakeSequence(stimuli, opponent, "ASeqBruitMoteur", 1, {})
                 : MakeSequence(stimuli, opponent, "ASeqBruitMoteur", 0, {STIM_RACESTART},
                                {STIM_RACEEND});
    new rkActionPlaySound3D(engine, sound, kOpponentLoop, m_pSoundMixer, 0.98f, 4, 40.0f);
    rkActionSequence *pitch =
        alwaysOn ? MakeSequence(stimuli, opponent, "ASeqPitchMoteur", 1, {})
                 : MakeSequence(stimuli, opponent, "ASeqPitchMoteur", 0, {STIM_RACESTART},
                                {STIM_RACEEND});
    new rkActionPitchSound(pitch, sound, kOpponentLoop, m_pSoundMixer, 0.0f, 0.6f, 1.0f, 2.0f, 4);
    // An engine that is always on gets no stop action, since STIM_RACEEND would otherwise silence
    // it. For the others the stop action has the filters the other way round: the end of a race
    // launches it and the next start resets it.
    if (alwaysOn) continue;
    new rkActionStopSound(
        MakeSequence(stimuli, opponent, "ASeqStopSound", 0, {STIM_RACEEND}, {STIM_RACESTART}),
        sound, m_pSoundMixer);
  }

  // The scripted world, or only the test script.
  char test[32];
  // TestAlea is a base name without extension: "demo" loads demo.SMA and demo.POF and leaves out
  // the race, life and random scripts. The buffer holds 31 characters, so a longer name is cut.
  GetPrivateProfileStringA("General", "TestAlea", "", test, sizeof test, m_IniFile.c_str());
  if (test[0] == '\0') {
    LoadRaceScripts();
    LoadLifeScripts();
    LoadRandomScripts();
  } else {
    std::string base = test;
    LoadSMA((base + ".SMA").c_str(), &m_pDevice, m_pSoundMixer);
    LoadPOF((base + ".POF").c_str());
  }

  QnMoveable *viewpoint = m_SceneManager != nullptr ? m_SceneManager->GetCamera() : nullptr;
  rkCameraActor *camera = new rkCameraActor(0, this, viewpoint, "TheCamera");
  camera->Hold();  // the game object's: the camera is in none of the manager's lists
  m_CameraActor = camera;
  // Mode 0 is the view from the driver's seat and 1 the view from outside, as rkCameraFunc uses
  // them.
  camera->SetViewMode(0);
}

// The detail level picks the actor script: 0 loads x_race, 1 loads l_race, and 2 loads neither.
// The POF file is loaded at all levels.
void rkGameManager::LoadRaceScripts() {
  if (m_pDevice == nullptr) return;
  if (m_Detail == 0) LoadSMA("scripts\\x_race.sma", &m_pDevice, m_pSoundMixer);
  if (m_Detail == 1) LoadSMA("scripts\\l_race.sma", &m_pDevice, m_pSoundMixer);
  LoadPOF("scripts\\race.pof");
}

void rkGameManager::LoadLifeScripts() {
  if (m_pDevice == nullptr) return;
  static const char *const kLife[3] = {"scripts\\x_vie.sma", "scripts\\l_vie.sma",
                                       "scripts\\s_vie.sma"};
  // The range test guards the array index. A level outside 0 to 2 loads no life script, but the
  // traffic lights still follow.
  if (m_Detail >= 0 && m_Detail <= 2) LoadSMA(kLife[m_Detail], &m_pDevice, m_pSoundMixer);
  LoadSMA("scripts\\feux.sma", &m_pDevice, m_pSoundMixer);
}

void rkGameManager::LoadRandomScripts() {
  if (m_pDevice == nullptr) return;
  int32_t force = (int32_t)GetPrivateProfileIntA("General", "ForceAlea", -1, m_IniFile.c_str());
  uint32_t count = (uint32_t)GetPrivateProfileIntA("General", "AleaScr", 1, m_IniFile.c_str());
  // A count of 0 would divide by zero: it chooses among one script, as 1 does.
  if (count == 0) count = 1;
  // ForceAlea of 1 or more names the script directly and is not limited by AleaScr. Otherwise the
  // clock chooses: with AleaScr 3 and a time of 10000 ms, 10000 % 3 + 1 gives script 2. With the
  // default count of 1 the result is script 1.
  uint32_t n = force >= 1 ? (uint32_t)force : timeGetTime() % count + 1;
  // A detail level other than 0, 1 and 2 loads the highest level's random script.
  static const char *const kFormats[3] = {"Scripts\\x_alea%01ld", "Scripts\\l_alea%01ld",
                                          "Scripts\\s_alea%01ld"};
  char base[64];
  // At detail level 1 and n = 2 the base is "Scripts\l_alea2", to which the two extensions are
  // added.
  snprintf(base, sizeof base, kFormats[m_Detail == 1 || m_Detail == 2 ? m_Detail : 0], (long)n);
  LoadSMA((std::string(base) + ".SMA").c_str(), &m_pDevice, m_pSoundMixer);
  LoadPOF((std::string(base) + ".POF").c_str());
}

// Limits m_Level to 1 to 3, so that SetOpponentSpeeds can index its tables with level - 1: 0 gives
// 1, and 7 gives 3. m_Level itself is unchanged.
int32_t rkGameManager::RaceLevel() const {
  return m_Level < 1 ? 1 : m_Level > 3 ? 3 : m_Level;
}

// Needs the race manager, so CreateActors must have run. The ranges are read from the file at each
// call, with defaults that depend on the level, and each opponent draws its own speed.
void rkGameManager::SetOpponentSpeeds() {
  if (m_pDevice == nullptr || m_pRaceMan == nullptr) return;
  static const char *const kSections[3] = {"Niv1", "Niv2", "Niv3"};
  static const int32_t kDefaults[3][2] = {{300, 400}, {400, 500}, {500, 600}};
  int32_t level = RaceLevel();
  const char *section = kSections[level - 1];
  int32_t low = (int32_t)GetPrivateProfileIntA(section, "MinSpd", kDefaults[level - 1][0],
                                               kSettingsFile);
  int32_t high = (int32_t)GetPrivateProfileIntA(section, "MaxSpd", kDefaults[level - 1][1],
                                                kSettingsFile);
  for (uint32_t racer = 1; racer <= 3; ++racer) {
    // An empty or reversed range gives its lower end, never a division by zero.
    int32_t thousandths = high > low ? low + PlatformRand() % (high - low) : low;
    // The settings are whole thousandths, and the upper end is not reached. At level 1 with the
    // defaults, a random number of 1234 gives 300 + 1234 % 100 = 334, a speed of 0.334, and the
    // highest possible is 0.399.
    m_pRaceMan->SetRacerSpeed(racer, (float)thousandths * 0.001f);
  }
}
