// The actor manager: owns every actor of the world in an active, a passive and a kernel list,
// finds and moves them, broadcasts stimuli and runs the frame step (drive keys, passive actors,
// active actors, camera). Single thread; actions call back into it during its passes.
#pragma once

#include <cstdint>

#include "rkActor.h"
#include "rkList.h"
#include "rkStimulus.h"
#include "rkTable2D.h"

class QnDevice;
class QnMoveable;
class QnSceneManager;
class rkCameraActor;
class rkSoundMixer;

// Key-command table columns (speed commands for Up, Down and Ctrl; steering for Left, Right).
#define RKKEY_UP 0
#define RKKEY_DOWN 1
#define RKKEY_LEFT 2
#define RKKEY_RIGHT 3
#define RKKEY_CTRL 4

#define RKSHARED_KINDS 3  // resource kinds the script loads share

// The key state the drive keys are read with: GetAsyncKeyState's contract (non-zero while the
// key is down or when it was pressed since the previous query).
typedef int16_t (*rkKeyStateFunc)(int32_t virtualKey);

class rkActorManager : public rkStimulusReceiver {
 public:
  explicit rkActorManager(const char *name = nullptr);  // null or empty: "ACTORMANAGER"
  ~rkActorManager() override;

  virtual rkActor *CreateActiveActor(QnMoveable *moveable, const char *name);
  // Nothing when the actor is active; moves it from the passive list; else appends it.
  // Returns 1 when the actor was moved or appended, else 0.
  virtual int32_t AddActiveActor(rkActor *actor);
  virtual rkActor *CreatePassiveActor(QnMoveable *moveable, const char *name);
  virtual int32_t AddPassiveActor(rkActor *actor);
  virtual int32_t AddKernelActor(rkActor *actor);  // 1 when appended
  virtual void RemoveAllActors();
  virtual void RemoveActorByID(uint32_t id);
  virtual void RemoveActorByName(const char *name);
  virtual void RemoveActor(rkActor *actor);
  virtual int32_t PassivateActorByID(uint32_t id);
  virtual int32_t PassivateActorByName(const char *name);
  // Steps the actor once with the active rules, then moves it to the passive list. 0 when it
  // was passive already (nothing done), else 1 when it joined the passive list.
  virtual int32_t PassivateActor(rkActor *actor);
  virtual int32_t ActivateActorByID(uint32_t id);
  virtual int32_t ActivateActorByName(const char *name);
  virtual int32_t ActivateActor(rkActor *actor);  // the mirror of PassivateActor
  virtual void BeforeStep();
  virtual void StepActiveActors();
  virtual void StepPassiveActors();
  virtual void Step();
  virtual void StepBeforeCollisions();
  virtual void StepAfterCollisions();
  virtual void StepActiveActorsGroup0();
  virtual void StepActiveActorsGroup1();
  virtual void ReadKeyboard();
  virtual void Reserved();
  // What the actions need of the game: its sound mixer (NULL here; the game object answers).
  virtual rkSoundMixer *GetSoundMixer();

  // The first actor of that exact name (or identifier) in the active list, else in the passive
  // list, else NULL. The kernel list is not searched.
  rkActor *FindActorByName(const char *name);
  rkActor *FindActorByID(uint32_t id);
  int32_t PostToActiveActors(rkStimulus *stimulus);  // returns 1
  int32_t PostToKernelActors(rkStimulus *stimulus);  // returns 1
  // Creates a stimulus, posts it to the actor and drops it again (a duplicate is thus deleted).
  void SendStimulus(rkActor *actor, int32_t type, int32_t param1, int32_t param2);

  int32_t InitKeyCommands(const char *unused);  // returns 0
  // Loads the SMA script of that name (rkMakeSMAFileName) into this manager, on its scene,
  // with the address of the game's device pointer and the sound mixer (may be NULL). Returns 0
  // whatever the load gave: the loader reports its own failures.
  int32_t LoadSMA(const char *name, QnDevice **device, rkSoundMixer *mixer);
  // NULL puts GetAsyncKeyState back. Returns the previous source.
  rkKeyStateFunc SetKeyStateSource(rkKeyStateFunc source);

  QnSceneManager *m_SceneManager;  // not owned
  int32_t m_GameMode;              // 4 while racing on the circuit
  rkList *ActiveActorsList;        // owned
  rkList *PassiveActorsList;       // owned
  rkActor *m_PlayerActor;          // no reference; receives STIM_DRIVEKEYS
  rkList *KernelActorsList;        // owned
  rkCameraActor *m_CameraActor;    // no reference; updated at the end of every frame step
  int32_t m_KeyCommandState;       // row of m_KeyCommands in use
  rkTable2D<int32_t> m_KeyCommands;
  rkList *SharedBeforeLoad[RKSHARED_KINDS];  // owned
  rkList *SharedAfterLoad[RKSHARED_KINDS];   // owned

 protected:
  static bool Holds(const rkList *list, const rkContainer *object);
  static rkActor *FindInList(rkList *list, const char *name);
  static rkActor *FindInList(rkList *list, uint32_t id);
  void UpdateCamera();
  // Forgets the player or camera pointer when it names the actor (before it may be deleted).
  void ForgetActor(const rkActor *actor);
  // Empties the sequences of every actor of the three lists. Actions hold actors (their
  // receivers, their racers, their own actor), so an actor and its sequences can keep each
  // other alive: dropping the sequences first lets the lists' last references free them.
  void DropAllSequences();

 private:
  enum PassKind { kPassPassive, kPassActive, kPassGroup0, kPassGroup1 };
  void StepList(rkList *list, PassKind kind);
  rkActor *CreateActor(rkList *into, rkList *from, QnMoveable *moveable, const char *name);
  int32_t AddActor(rkList *into, rkList *from, rkActor *actor);
  int32_t MoveActor(rkList *into, rkList *from, rkActor *actor);
  int32_t PostToList(rkList *list, rkStimulus *stimulus);

  rkKeyStateFunc m_KeyState;
};

// The script file name LoadSMA opens: ".SMA" is appended when the name has no dot, or when the
// text from its last dot on is longer than 4 characters. out has room for 256 bytes; a longer
// name is cut.
void rkMakeSMAFileName(const char *name, char out[256]);
