// The world of the SMA tests: a scene with named moveables, textures and materials, an actor
// manager on it, the actions' clock, and a loader run on script lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QnMaterial.h"
#include "QnMoveable.h"
#include "QnSceneManager.h"
#include "QnTexture.h"
#include "QuonFunctions.h"
#include "media_world.h"
#include "rkAction.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkSMALoader.h"
#include "report_capture.h"
#include "sma_writer.h"

struct SmaClock {
  static inline uint32_t now = 1000;
  static uint32_t Read() { return now; }
};

struct SmaWorld : ::testing::Test {
  QnSceneManager *scene = nullptr;
  rkActorManager *manager = nullptr;
  QnDevice *device = nullptr;
  rkSoundMixer *mixer = nullptr;
  rkActionClock previousClock = nullptr;

  void SetUp() override {
    scene = QuonCreateSceneManager("Monde");
    manager = new rkActorManager(nullptr);
    manager->m_SceneManager = scene;
    SmaClock::now = 1000;
    previousClock = rkSetActionClock(&SmaClock::Read);
  }
  void TearDown() override {
    delete manager;
    rkSetActionClock(previousClock);
    QuonDeleteAllObjects();
  }
  QnMoveable *Moveable(const char *name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    QnMoveable *moveable = QuonCreateMoveable(scene, name);
    moveable->SetPosition(x, y, z);
    return moveable;
  }
  // Loads the body lines under the header through a loader of its own.
  int32_t Load(const std::vector<std::string> &body, const std::string &header = "SMA txt 1.00") {
    return LoadText(fixtures::SmaText(body, header));
  }
  int32_t LoadText(const std::string &text) {
    rkSMALoader loader;
    return loader.LoadText("essai.sma", text.data(), static_cast<uint32_t>(text.size()), manager,
                           1, &manager->m_SceneManager, &device, mixer);
  }
  int32_t Load(const fixtures::SmaScript &script) { return Load(fixtures::SmaLines(script)); }
  rkActor *Find(const char *name) { return manager->FindActorByName(name); }
  // The only sequence of the actor, its only action.
  static rkActionSequence *FirstSequence(rkActor *actor) {
    if (actor == nullptr || actor->SequencesList->m_Head == nullptr) return nullptr;
    return static_cast<rkActionSequence *>(actor->SequencesList->m_Head->m_Object);
  }
  static rkAction *FirstAction(rkActor *actor) {
    rkActionSequence *sequence = FirstSequence(actor);
    return sequence != nullptr ? sequence->GetAction(0) : nullptr;
  }
  // An active actor "Lutin" on moveable "Lutin" whose one sequence holds the one action.
  static fixtures::SmaScript OneAction(const fixtures::SmaAction &action,
                                       std::vector<std::string> sequenceKeys = {}) {
    fixtures::SmaScript script;
    script.actors.push_back({"Lutin", "Lutin", {}, {{"Seq", sequenceKeys, {action}}}});
    script.active = {"Lutin"};
    return script;
  }
};

// The same with a sound mixer over the layer's DirectSound (the sound actions' world), and a
// scene of its own for the scripts.
struct SmaMediaWorld : MediaWorld {
  QnSceneManager *scene = nullptr;
  QnDevice *device = nullptr;
  void SetUp() override {
    MediaWorld::SetUp();
    scene = QuonCreateSceneManager("Monde");
    manager->m_SceneManager = scene;
  }
  void TearDown() override {
    MediaWorld::TearDown();
    QuonDeleteAllObjects();
  }
  int32_t Load(const fixtures::SmaScript &script, rkSoundMixer *withMixer) {
    const std::string text = fixtures::SmaText(fixtures::SmaLines(script));
    rkSMALoader loader;
    return loader.LoadText("sons.sma", text.data(), static_cast<uint32_t>(text.size()), manager,
                           1, &manager->m_SceneManager, &device, withMixer);
  }
};
