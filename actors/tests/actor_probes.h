// Probes for the actor engine tests: an action that records what it is asked to do, a clock and
// key states the tests set, and small builders for actors and sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rkAction.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkStimulus.h"

// A record of the probes' calls, shared by a test's probes: "name" per Execute.
struct ProbeLog {
  std::vector<std::string> executed;
  std::string Joined() const {
    std::string all;
    for (const std::string &name : executed) all += (all.empty() ? "" : " ") + name;
    return all;
  }
};

class ProbeAction : public rkAction {
 public:
  ProbeAction(rkActionSequence *sequence, const char *name, ProbeLog *log,
              int32_t mode = RKACTION_JUMPNEXTRESET, int32_t init = 0, int32_t end = 1,
              int32_t step = 1)
      : rkAction(sequence, name, init, end, step, mode), m_Log(log) {}

  void Execute() override {
    if (m_Log != nullptr) m_Log->executed.push_back(m_Name != nullptr ? m_Name : "");
    if (m_OnExecute) m_OnExecute(this);
    Step();
  }
  void SetCollisionInfo(rkActor *other, float threshold, float distance) override {
    m_Other = other;
    m_Threshold = threshold;
    m_Distance = distance;
    ++m_CollisionInfoCalls;
    if (other != nullptr) ++m_CollisionsSeen;
  }

  ProbeLog *m_Log;
  void (*m_OnExecute)(ProbeAction *) = nullptr;
  void *m_User = nullptr;  // whatever m_OnExecute needs
  rkActor *m_Other = nullptr;
  float m_Threshold = 0.0f;
  float m_Distance = 0.0f;
  int m_CollisionInfoCalls = 0;
  int m_CollisionsSeen = 0;
};

inline void AddFilter(rkList *list, int32_t type) { list->AddRear(new rkStimulus(type, 0, 0)); }

// A sequence with one probe action per name.
inline rkActionSequence *MakeSequence(rkActor *actor, const char *name, ProbeLog *log,
                                      std::vector<const char *> actions,
                                      int32_t active = RKSEQ_STOPPED,
                                      int32_t mode = RKSEQ_NORMAL) {
  rkActionSequence *sequence = new rkActionSequence(actor, name, active, 0, mode);
  for (const char *action : actions) new ProbeAction(sequence, action, log);
  return sequence;
}

inline ProbeAction *ProbeAt(rkActionSequence *sequence, int32_t index) {
  return static_cast<ProbeAction *>(sequence->GetAction(index));
}

// Posts like every poster of the system: its own reference around the post.
inline int32_t Post(rkStimulusReceiver *receiver, int32_t type, int32_t p1 = 0, int32_t p2 = 0) {
  rkStimulus *stimulus = new rkStimulus(type, p1, p2);
  stimulus->Hold();
  int32_t queued = receiver->PostStimulus(stimulus);
  stimulus->Release();
  return queued;
}

// A test clock for the actions.
struct TestClock {
  static inline uint32_t now = 0;
  static uint32_t Read() { return now; }
};

// Releases a container the test held with Hold (or made and never listed).
template <typename T>
void Drop(T *&object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}
