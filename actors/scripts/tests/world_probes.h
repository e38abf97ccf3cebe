// A small world for the action tests: an actor manager, actors with a body each, a recording
// action, a test clock for the actions and the sequence builders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QnMoveable.h"
#include "rkAction.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"

// Records its name at every Execute, then steps its counter (two runs by default).
class RecordAction : public rkAction {
 public:
  RecordAction(rkActionSequence *sequence, const char *name, std::vector<std::string> *log)
      : rkAction(sequence, name, 0, 1, 1, RKACTION_JUMPNEXTRESET), m_Log(log) {}
  void Execute() override {
    m_Log->push_back(m_Name);
    Step();
  }
  std::vector<std::string> *m_Log;
};

struct ActionClock {
  static inline uint32_t now = 1000;
  static uint32_t Read() { return now; }
};

struct World : ::testing::Test {
  rkActorManager *manager = nullptr;
  std::vector<QnMoveable *> bodies;
  std::vector<std::string> log;
  rkActionClock previousClock = nullptr;

  void SetUp() override {
    manager = new rkActorManager(nullptr);
    ActionClock::now = 1000;
    previousClock = rkSetActionClock(&ActionClock::Read);
  }
  void TearDown() override {
    delete manager;
    for (QnMoveable *body : bodies) body->Release();
    rkSetActionClock(previousClock);
  }
  // An actor of the manager with a body at (x, y, z).
  rkActor *Actor(const char *name, float x = 0.0f, float y = 0.0f, float z = 0.0f,
                 bool active = true) {
    QnMoveable *body = new QnMoveable(name);
    body->SetPosition(x, y, z);
    bodies.push_back(body);
    rkActor *actor = new rkActor(manager, body, name);
    if (active) {
      manager->AddActiveActor(actor);
    } else {
      manager->AddPassiveActor(actor);
    }
    return actor;
  }
  // A stopped sequence with one recording action per name.
  rkActionSequence *Sequence(rkActor *actor, const char *name,
                             std::vector<const char *> actions = {},
                             int32_t active = RKSEQ_STOPPED) {
    rkActionSequence *sequence = new rkActionSequence(actor, name, active, 0, RKSEQ_NORMAL);
    for (const char *action : actions) new RecordAction(sequence, action, &log);
    return sequence;
  }
  std::string Log() const {
    std::string all;
    for (const std::string &name : log) all += (all.empty() ? "" : " ") + name;
    return all;
  }
  static void Position(rkActor *actor, float out[3]) {
    actor->GetPosition(out[0], out[1], out[2]);
  }
};
