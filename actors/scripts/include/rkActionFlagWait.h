// Script memory, timing and small effects: write or wait for one of an actor's eight flags,
// wait a fixed or random number of milliseconds (the actions' clock, rkActionTime), change a
// scene material's colours, report a warning. Each deactivates itself once done.
#pragma once

#include <cstdint>

#include "rkAction.h"

class rkActor;
class rkActorManager;
class QnMaterial;
class QnDevice;

#define RKACTOR_FLAG_COUNT 8

// The target actor by name ("OwnerActor": the sequence's own), looked up again at each run
// until found.
class rkActionActorFlag : public rkAction {
 public:
  ~rkActionActorFlag() override;

  rkActor *m_TargetActor;    // not a reference; NULL until found
  char *m_ActorName;         // owned; kept while the actor is not found
  uint32_t m_FlagIndex;      // 0..7; larger ones are reported and never written
  int32_t m_Value;
  rkActorManager *m_Manager;

 protected:
  rkActionActorFlag(rkActionSequence *sequence, const char *actorName, uint32_t flag,
                    int32_t value, const char *name);
  bool FindTarget();  // true when there is a target
};

class rkActionActorSetFlag : public rkActionActorFlag {
 public:
  rkActionActorSetFlag(rkActionSequence *sequence, const char *actorName, uint32_t flag,
                       int32_t value, const char *name = nullptr);
  void Execute() override;
};

// Stays active until the flag holds the value.
class rkActionActorTestFlag : public rkActionActorFlag {
 public:
  rkActionActorTestFlag(rkActionSequence *sequence, const char *actorName, uint32_t flag,
                        int32_t value, const char *name = nullptr);
  void Execute() override;
};

// The first run starts the wait, a later one ends it once m_Delay ms have passed.
class rkActionWait : public rkAction {
 public:
  rkActionWait(rkActionSequence *sequence, uint32_t delay, const char *name = nullptr);
  void Execute() override;
  int32_t SetActive(int32_t flag) override;  // 0 also makes the next run start a fresh wait

  int32_t m_StartPending;  // 1 until the wait started
  uint32_t m_Delay;        // ms
  uint32_t m_StartTime;    // rkActionTime when the wait started

 protected:
  virtual void DrawDelay() {}
};

// A wait whose delay is drawn from [m_MinDelay, m_MaxDelay) each time it starts; bounds given
// the wrong way round are swapped.
class rkActionRandomWait : public rkActionWait {
 public:
  rkActionRandomWait(rkActionSequence *sequence, uint32_t minDelay, uint32_t maxDelay,
                     const char *name = nullptr);

  uint32_t m_MinDelay;
  uint32_t m_MaxDelay;

 protected:
  void DrawDelay() override;
};

class rkActionSetMaterialColors : public rkAction {
 public:
  // device is the address of the game's device pointer, read at each run.
  rkActionSetMaterialColors(rkActionSequence *sequence, QnMaterial *material,
                            const int32_t diffuse[4],
                            const int32_t specular[3], const int32_t emissive[3], float power,
                            QnDevice **device, const char *name = nullptr);
  void Execute() override;

  QnMaterial *m_Material;  // not owned; NULL makes the action do nothing
  QnDevice **m_Device;     // not owned
  int32_t m_Diffuse[4];    // 0..255, alpha last
  int32_t m_Specular[3];
  int32_t m_Emissive[3];
  float m_Power;
};

class rkActionWarning : public rkAction {
 public:
  rkActionWarning(rkActionSequence *sequence, const char *message, const char *title,
                  const char *name = nullptr);  // the title is not kept
  ~rkActionWarning() override;
  void Execute() override;

  char *m_Message;  // owned; may be NULL
};
