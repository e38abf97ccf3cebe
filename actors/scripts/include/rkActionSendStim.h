// Actions that post one fixed stimulus from their actor: to a list of actors, to one actor, and
// in the distance forms only to those within range of the sender. Receivers named but not yet
// built are looked up again at each run; once found they stay.
#pragma once

#include <cstdint>

#include "rkAction.h"

class rkActor;
class rkList;
class rkString;
class rkStimulus;

class rkActionSendStim : public rkAction {
 public:
  // actors (rkActor) and actorNames (rkString) are held by a reference each; NULL gives an empty
  // list of the action's own.
  rkActionSendStim(rkActionSequence *sequence, rkList *actors, rkList *actorNames, int32_t type,
                   int32_t param1, int32_t param2, const char *name = nullptr);
  ~rkActionSendStim() override;
  void Execute() override;  // only while active; posts once, then deactivates

  rkList *m_Actors;          // receivers found
  rkList *m_ActorNames;      // names not found yet
  rkStimulus *m_Stimulus;    // one reference held; posted to every receiver

 protected:
  // The squared range of a distance form; NULL: every receiver is reached.
  virtual const double *Range2() const { return nullptr; }
};

// Posts only to the receivers within the distance.
class rkActionSendStimDistance : public rkActionSendStim {
 public:
  rkActionSendStimDistance(rkActionSequence *sequence, rkList *actors, rkList *actorNames,
                           double distance, int32_t type, int32_t param1, int32_t param2,
                           const char *name = nullptr);

  double m_Distance2;  // squared range

 protected:
  const double *Range2() const override { return &m_Distance2; }
};

class rkActionSendStimSolo : public rkAction {
 public:
  // receptor may be NULL; then receptorName (copied) is looked up at each run until found.
  // Another actor than the sender is held by a reference, so that it outlives its removal
  // from the manager (the sender itself outlives its actions).
  rkActionSendStimSolo(rkActionSequence *sequence, rkActor *receptor, const char *receptorName,
                       int32_t type, int32_t param1, int32_t param2, const char *name = nullptr);
  ~rkActionSendStimSolo() override;
  void Execute() override;  // only while active; posts once, then deactivates

  rkStimulus *m_Stimulus;    // one reference held
  rkActor *m_Receptor;       // NULL until found
  rkString *m_ReceptorName;  // owned; NULL once the receptor is known
  bool m_ReceptorHeld;       // a reference is held on m_Receptor

 protected:
  virtual const double *Range2() const { return nullptr; }  // as the list form's

 private:
  void Keep(rkActor *receptor);
};

class rkActionSendStimSoloDistance : public rkActionSendStimSolo {
 public:
  // The range is taken by its absolute value.
  rkActionSendStimSoloDistance(rkActionSequence *sequence, rkActor *receptor,
                               const char *receptorName, double distance, int32_t type,
                               int32_t param1, int32_t param2, const char *name = nullptr);

  double m_Distance2;

 protected:
  const double *Range2() const override { return &m_Distance2; }
};
