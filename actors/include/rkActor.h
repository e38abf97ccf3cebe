// An actor: one scene object driven by its action sequences, reacting to the stimuli queued on
// it. Owned by the actor manager's lists (each holds a reference); the moveable is the engine
// registry's and is not owned.
#pragma once

#include <cstdint>

#include "QuonTypes.h"
#include "rkList.h"
#include "rkStimulus.h"

class QnMoveable;
class rkActorManager;
class rkActionSequence;

class rkActor : public rkStimulusReceiver {
 public:
  // Saves the moveable's world matrix and records its position as the last position. A null
  // moveable gives an actor without a body: identity saved matrix, positions at the origin.
  rkActor(rkActorManager *manager, QnMoveable *moveable, const char *name);
  // Puts the saved world matrix back on the moveable, then drops the sequences.
  ~rkActor() override;

  // Positions and axes in world coordinates.
  void GetPosition(float &x, float &y, float &z);
  void SetPosition(float x, float y, float z);
  void RefreshLastPosition();  // last position := current position
  void GetLastPosition(float &x, float &y, float &z) const;
  void SetLastPosition(float x, float y, float z);
  void GetDirection(float &x, float &y, float &z);
  void GetUp(float &x, float &y, float &z);
  void GetDirectionAndRight(float &dx, float &dy, float &dz, float &rx, float &ry, float &rz);
  void Rotate(float x, float y, float z, float angle);         // axis in the moveable's own frame
  void RotateInWorld(float x, float y, float z, float angle);  // axis in world coordinates

  void AddSequence(rkActionSequence *sequence);     // appends (the list takes a reference)
  void RemoveSequence(rkActionSequence *sequence);  // by container identifier
  // The first sequence with exactly that name (the list cursor is left on it), or NULL.
  rkActionSequence *FindSequence(const char *name);

  // One step: passive 0 matches stimuli with the active rules and steps every sequence; 1 only
  // lets launch filters start sequences. A step entered while this actor is already stepping
  // (an action activating or passivating its own actor) does nothing.
  void Step(int32_t passive);
  // The two halves of an active step around the collision test: group 0 sequences match and
  // step first; group 1 sequences step after, without matching.
  void StepGroup0(int32_t passive);
  void StepGroup1(int32_t passive);

  int32_t m_OnGround;            // 1 at construction
  QnMatrix m_SavedWorldMatrix;   // the moveable's world matrix when the actor was built
  float m_LastPosition[3];
  float m_Speed;                 // signed car speed, scene units per frame-time unit
  float m_Steering;              // -1 .. 1
  rkList *SequencesList;         // owned; the sequences in creation order
  rkActorManager *m_Manager;     // not owned
  QnMoveable *m_Moveable;        // not owned; NULL for an actor without a body
  int32_t m_Flags[8];            // script flags
  int32_t m_Group1Done;          // set after this frame's group-1 pass
  int32_t m_Stepping;            // 1 while one of the steps runs (nested steps are skipped)

 private:
  enum StepKind { kStepFull, kStepGroup0, kStepGroup1 };
  void RunStep(StepKind kind, int32_t passive);
  static void MatchStimulus(rkActionSequence *sequence, rkStimulus *stimulus, int32_t passive);
};
