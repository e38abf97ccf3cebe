// The actor manager: actor lists, moves between them, broadcasts, the frame step and the drive
// keys.
#include "rkActorManager.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "rkCameraActor.h"
#include "rkListSearch.h"
#include "rkSMALoader.h"

namespace {

// Keeps the active, passive and kernel actor lists, drives the frame step and turns the keyboard
// into stimuli for the player actor. The lists hold references to their actors, while the player
// and camera are plain pointers that are cleared before a removal. A frame reads the keys, steps
// passive and then active actors, and updates the camera last. It runs either whole through Step,
// or split, with StepBeforeCollisions called first and StepAfterCollisions after it. The drive
// keys are looked up in a table with one row per key state, which InitKeyCommands must fill
// beforehand.
int16_t PlatformKeyState(int32_t virtualKey) {
  return static_cast<int16_t>(GetAsyncKeyState(virtualKey));
}

const int32_t kKeyStates = 3;
// The table is wider than the keys used: InitKeyCommands writes only the columns RKKEY_UP to
// RKKEY_CTRL.
const int32_t kKeyColumns = 10;
// Rows: normal driving, the race's before-start and after-finish state, everything off.
const int32_t kKeyCommands[kKeyStates][RKKEY_CTRL + 1] = {
    {1, 2, 1, 2, 3},
    {0, 3, 0, 0, 3},
    {0, 0, 0, 0, 0},
};

// The shared lists of all kinds carry the same two names, so only the array index tells them
// apart.
const char *const kSharedBeforeName = "SharedBeforeLoad";
const char *const kSharedAfterName = "SharedAfterLoad";

}  // namespace

// A null or empty name falls back to a fixed one. Keys are read from the platform until
// SetKeyStateSource installs another source.
rkActorManager::rkActorManager(const char *name)
    : rkStimulusReceiver(name != nullptr && name[0] != '\0' ? name : "ACTORMANAGER"),
      m_SceneManager(nullptr),
      m_GameMode(0),
      ActiveActorsList(new rkList("ActiveActorsList")),
      PassiveActorsList(new rkList("PassiveActorsList")),
      m_PlayerActor(nullptr),
      KernelActorsList(new rkList("KernelActorsList")),
      m_CameraActor(nullptr),
      m_KeyCommandState(0),
      m_KeyState(PlatformKeyState) {
  for (int32_t kind = 0; kind < RKSHARED_KINDS; ++kind) {
    SharedBeforeLoad[kind] = new rkList(kSharedBeforeName);
    SharedAfterLoad[kind] = new rkList(kSharedAfterName);
  }
}

rkActorManager::~rkActorManager() {
  for (int32_t kind = 0; kind < RKSHARED_KINDS; ++kind) {
    delete SharedBeforeLoad[kind];
    delete SharedAfterLoad[kind];
  }
  m_PlayerActor = nullptr;
  m_CameraActor = nullptr;
  // Must run before the lists are deleted, because it walks all three of them to reach the actors.
  DropAllSequences();
  delete PassiveActorsList;
  delete ActiveActorsList;
  delete KernelActorsList;
  m_KeyCommands.Clear();
}

// ---------------------------------------------------------------------------------------------
// Lists.

bool rkActorManager::Holds(const rkList *list, const rkContainer *object) {
  return rkListHolds(list, object);
}

rkActor *rkActorManager::FindInList(rkList *list, const char *name) {
  return static_cast<rkActor *>(rkListFindName(list, name));
}

rkActor *rkActorManager::FindInList(rkList *list, uint32_t id) {
  return static_cast<rkActor *>(rkListFindID(list, id));
}

// Searches the active list before the passive one. Actors held only by the kernel list are not
// found.
rkActor *rkActorManager::FindActorByName(const char *name) {
  rkActor *actor = FindInList(ActiveActorsList, name);
  return actor != nullptr ? actor : FindInList(PassiveActorsList, name);
}

rkActor *rkActorManager::FindActorByID(uint32_t id) {
  rkActor *actor = FindInList(ActiveActorsList, id);
  return actor != nullptr ? actor : FindInList(PassiveActorsList, id);
}

int32_t rkActorManager::MoveActor(rkList *into, rkList *from, rkActor *actor) {
  // The new list's reference is taken before the old one is dropped.
  if (!into->AddRear(actor)) return 0;
  from->RemoveByID(actor->m_ID);
  return 1;
}

// Names act as keys: an actor already in the target list is returned as it is, and one in the
// other list is moved over. In both cases the moveable passed in is ignored; it is used only for a
// newly made actor.
rkActor *rkActorManager::CreateActor(rkList *into, rkList *from, QnMoveable *moveable,
                                     const char *name) {
  rkActor *actor = FindInList(into, name);
  if (actor != nullptr) return actor;
  actor = FindInList(from, name);
  if (actor != nullptr) return MoveActor(into, from, actor) ? actor : nullptr;
  actor = new (std::nothrow) rkActor(this, moveable, name);
  if (actor == nullptr) return nullptr;
  // This temporary reference covers the insertion. On success the list's own reference keeps the
  // actor alive after Release; on failure nothing from this function keeps it.
  actor->Hold();
  rkActor *result = into->AddRear(actor) ? actor : nullptr;
  actor->Release();
  return result;
}

// Returns 0 for a null actor or one already in the target list, so a repeated add does not create
// a second entry. An actor in the opposite list is moved, which keeps it out of both at once.
int32_t rkActorManager::AddActor(rkList *into, rkList *from, rkActor *actor) {
  if (actor == nullptr || Holds(into, actor)) return 0;
  if (Holds(from, actor)) return MoveActor(into, from, actor);
  return into->AddRear(actor);
}

rkActor *rkActorManager::CreateActiveActor(QnMoveable *moveable, const char *name) {
  return CreateActor(ActiveActorsList, PassiveActorsList, moveable, name);
}

int32_t rkActorManager::AddActiveActor(rkActor *actor) {
  return AddActor(ActiveActorsList, PassiveActorsList, actor);
}

rkActor *rkActorManager::CreatePassiveActor(QnMoveable *moveable, const char *name) {
  return CreateActor(PassiveActorsList, ActiveActorsList, moveable, name);
}

int32_t rkActorManager::AddPassiveActor(rkActor *actor) {
  return AddActor(PassiveActorsList, ActiveActorsList, actor);
}

// Kernel membership is independent of the other two lists: an actor may be here and active or
// passive as well. The step passes do not walk this list; it serves broadcasts.
int32_t rkActorManager::AddKernelActor(rkActor *actor) {
  if (actor == nullptr || Holds(KernelActorsList, actor)) return 0;
  return KernelActorsList->AddRear(actor);
}

// Clears the plain pointers to an actor about to be removed. Callers do this before the removal,
// since dropping the list's reference may destroy the actor.
void rkActorManager::ForgetActor(const rkActor *actor) {
  if (actor == nullptr) return;
  if (m_PlayerActor == actor) m_PlayerActor = nullptr;
  if (m_CameraActor == actor) m_CameraActor = nullptr;
}

// An actor held by two lists is visited twice; the second visit finds its sequence list already
// empty.
void rkActorManager::DropAllSequences() {
  for (rkList *list : {ActiveActorsList, PassiveActorsList, KernelActorsList})
    for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next)
      static_cast<rkActor *>(node->m_Object)->SequencesList->RemoveAll();
}

void rkActorManager::RemoveAllActors() {
  m_PlayerActor = nullptr;
  m_CameraActor = nullptr;
  // Sequences go while the lists still hold their actors, since they can no longer be reached
  // after RemoveAll.
  DropAllSequences();
  ActiveActorsList->RemoveAll();
  PassiveActorsList->RemoveAll();
  KernelActorsList->RemoveAll();
}

void rkActorManager::RemoveActorByID(uint32_t id) {
  // An ID of 0 stands for no actor, so nothing is searched or removed.
  if (id == 0) return;
  rkList *lists[] = {ActiveActorsList, PassiveActorsList, KernelActorsList};
  for (rkList *list : lists) {
    // The lookup has to come before the removal, which may end the actor's life. A null result is
    // accepted.
    ForgetActor(FindInList(list, id));
    list->RemoveByID(id);
  }
}

void rkActorManager::RemoveActorByName(const char *name) {
  if (name == nullptr) return;
  rkList *lists[] = {ActiveActorsList, PassiveActorsList, KernelActorsList};
  for (rkList *list : lists) {
    ForgetActor(FindInList(list, name));
    list->RemoveByName(name);
  }
}

void rkActorManager::RemoveActor(rkActor *actor) {
  if (actor == nullptr) return;
  ForgetActor(actor);
  rkList *lists[] = {ActiveActorsList, PassiveActorsList, KernelActorsList};
  for (rkList *list : lists) {
    // Membership is tested by pointer first, so the ID is read only while this list still holds a
    // reference to the actor.
    if (Holds(list, actor)) list->RemoveByID(actor->m_ID);
  }
}

// ---------------------------------------------------------------------------------------------
// Activation.

int32_t rkActorManager::PassivateActorByID(uint32_t id) {
  rkActor *actor = FindActorByID(id);
  return actor != nullptr ? PassivateActor(actor) : 0;
}

int32_t rkActorManager::PassivateActorByName(const char *name) {
  rkActor *actor = FindActorByName(name);
  return actor != nullptr ? PassivateActor(actor) : 0;
}

int32_t rkActorManager::ActivateActorByID(uint32_t id) {
  rkActor *actor = FindActorByID(id);
  return actor != nullptr ? ActivateActor(actor) : 0;
}

int32_t rkActorManager::ActivateActorByName(const char *name) {
  rkActor *actor = FindActorByName(name);
  return actor != nullptr ? ActivateActor(actor) : 0;
}

namespace {

// Steps the actor once with the active rules and moves it from one list to the other. The
// actor is held meanwhile: its own actions may take it out of every list during the step.
int32_t SwitchActor(rkList *into, rkList *from, rkActor *actor, bool inInto, bool inFrom) {
  // The caller's flags tell where the actor was before the step. When an action switches its own
  // actor, the Step call returns at once because the actor is already stepping, and only the list
  // change takes place.
  actor->Hold();
  actor->Step(0);
  int32_t result = 0;
  // An actor already in the target list gives 0, even though it is still taken out of the other
  // one.
  if (!inInto) result = into->AddRear(actor);
  if (inFrom) from->RemoveByID(actor->m_ID);
  actor->Release();
  return result;
}

}  // namespace

int32_t rkActorManager::PassivateActor(rkActor *actor) {
  if (actor == nullptr) return 0;
  const bool passive = Holds(PassiveActorsList, actor);
  const bool active = Holds(ActiveActorsList, actor);
  // Already passive and nothing else: no extra step is run. An actor in neither list passes this
  // test and is added after one active step.
  if (passive && !active) return 0;
  return SwitchActor(PassiveActorsList, ActiveActorsList, actor, passive, active);
}

int32_t rkActorManager::ActivateActor(rkActor *actor) {
  if (actor == nullptr) return 0;
  const bool passive = Holds(PassiveActorsList, actor);
  const bool active = Holds(ActiveActorsList, actor);
  // The mirror of PassivateActor: an actor that is only active is left alone, without the extra
  // step.
  if (active && !passive) return 0;
  return SwitchActor(ActiveActorsList, PassiveActorsList, actor, active, passive);
}

// ---------------------------------------------------------------------------------------------
// Stepping.

void rkActorManager::StepList(rkList *list, PassKind kind) {
  // Actions may move, remove or add actors of this list while the pass runs: the pass visits
  // the actors the list held when it started, each held meanwhile, and skips those that have
  // left the list by their turn.
  std::vector<rkActor *> actors;
  actors.reserve(list->m_Count);
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    rkActor *actor = static_cast<rkActor *>(node->m_Object);
    actor->Hold();
    actors.push_back(actor);
  }
  for (rkActor *actor : actors) {
    // Comparing pointers is enough here: the actor is held, so its address cannot have been reused
    // by a new one.
    if (!Holds(list, actor)) continue;
    switch (kind) {
      case kPassPassive:
        actor->Step(1);
        break;
      case kPassActive:
        actor->Step(0);
        break;
      case kPassGroup0:
        // The flag is 0 from the start of group 0 until group 1 has run, which lets other code
        // tell which side of the split an actor is on.
        actor->m_Group1Done = 0;
        actor->StepGroup0(0);
        break;
      case kPassGroup1:
        actor->StepGroup1(0);
        actor->m_Group1Done = 1;
        break;
    }
  }
  // An actor removed during the pass may be destroyed here, once no step is using it.
  for (rkActor *actor : actors) actor->Release();
}

void rkActorManager::BeforeStep() {}

void rkActorManager::StepActiveActors() { StepList(ActiveActorsList, kPassActive); }

void rkActorManager::StepPassiveActors() { StepList(PassiveActorsList, kPassPassive); }

void rkActorManager::StepActiveActorsGroup0() { StepList(ActiveActorsList, kPassGroup0); }

void rkActorManager::StepActiveActorsGroup1() { StepList(ActiveActorsList, kPassGroup1); }

void rkActorManager::UpdateCamera() {
  if (m_CameraActor != nullptr) m_CameraActor->Update();
}

// The order matters: the drive keys are posted before the passes so that the player can take them
// in this frame, and the camera comes last so that it follows the positions the actors have just
// reached.
void rkActorManager::Step() {
  ReadKeyboard();
  BeforeStep();
  StepPassiveActors();
  StepActiveActors();
  UpdateCamera();
}

// The first half of a split frame. Passive actors get their full step here, while active actors
// run only the sequences that belong before the collisions.
void rkActorManager::StepBeforeCollisions() {
  ReadKeyboard();
  BeforeStep();
  StepPassiveActors();
  StepActiveActorsGroup0();
}

// The second half: the remaining sequences of the active actors, then the camera, which thus sees
// where the collision handling left them.
void rkActorManager::StepAfterCollisions() {
  StepActiveActorsGroup1();
  UpdateCamera();
}

void rkActorManager::Reserved() {}

rkSoundMixer *rkActorManager::GetSoundMixer() { return nullptr; }

int32_t rkActorManager::LoadSMA(const char *name, QnDevice **device, rkSoundMixer *mixer) {
  // The size must match the 256 characters rkMakeSMAFileName is entitled to write.
  char fileName[256];
  rkMakeSMAFileName(name, fileName);
  rkSMALoader *loader = new rkSMALoader(nullptr);
  loader->Load(fileName, this, 1, &m_SceneManager, device, mixer);
  delete loader;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Stimuli.

int32_t rkActorManager::PostToList(rkList *list, rkStimulus *stimulus) {
  if (stimulus == nullptr) return 1;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    static_cast<rkActor *>(node->m_Object)->PostStimulus(stimulus);
  }
  return 1;
}

int32_t rkActorManager::PostToActiveActors(rkStimulus *stimulus) {
  return PostToList(ActiveActorsList, stimulus);
}

int32_t rkActorManager::PostToKernelActors(rkStimulus *stimulus) {
  return PostToList(KernelActorsList, stimulus);
}

// Does nothing without an actor or when memory runs out, so callers need not check the player
// first.
void rkActorManager::SendStimulus(rkActor *actor, int32_t type, int32_t param1, int32_t param2) {
  if (actor == nullptr) return;
  rkStimulus *stimulus = new (std::nothrow) rkStimulus(type, param1, param2);
  if (stimulus == nullptr) return;
  stimulus->Hold();  // the poster's reference: a queued stimulus keeps the queue's
  actor->PostStimulus(stimulus);
  stimulus->Release();
}

// ---------------------------------------------------------------------------------------------
// Drive keys.

int32_t rkActorManager::InitKeyCommands(const char *) {
  m_KeyCommands.m_Shape = RKTABLE2D_FULL;
  // Allocate returns 0 on success. The columns after RKKEY_CTRL are not written here.
  if (m_KeyCommands.Allocate(kKeyStates, kKeyColumns) == 0) {
    for (int32_t state = 0; state < kKeyStates; ++state) {
      rkTable2DRow<int32_t> &row = m_KeyCommands.GetRow(state);
      for (int32_t key = RKKEY_UP; key <= RKKEY_CTRL; ++key) {
        row.GetAt(key) = kKeyCommands[state][key];
      }
    }
  }
  // State 0 selects the normal driving row.
  m_KeyCommandState = 0;
  return 0;
}

// Returns the former source so that a caller can put it back. Null selects the platform function,
// which means m_KeyState is never null and ReadKeyboard can call it unchecked.
rkKeyStateFunc rkActorManager::SetKeyStateSource(rkKeyStateFunc source) {
  rkKeyStateFunc previous = m_KeyState;
  m_KeyState = source != nullptr ? source : PlatformKeyState;
  return previous;
}

// Posts one stimulus per call even when no key is down, with 0 for both values, so the player also
// learns that the keys were let go. In key state 2 the row is all zeros and the held keys make no
// difference.
void rkActorManager::ReadKeyboard() {
  if (m_PlayerActor == nullptr) return;
  int32_t speed = 0;
  int32_t steering = 0;
  // Until the table has rows both values stay 0, but the stimulus is still sent.
  if (m_KeyCommands.m_Rows != 0) {
    rkTable2DRow<int32_t> &row =
        m_KeyCommands.GetRow(static_cast<uint32_t>(m_KeyCommandState));
    // Up wins over Down and Down over Ctrl, Left over Right; a key that loses is not queried.
    if (m_KeyState(VK_UP) != 0) {
      speed = row.GetAt(RKKEY_UP);
    } else if (m_KeyState(VK_DOWN) != 0) {
      speed = row.GetAt(RKKEY_DOWN);
    } else if (m_KeyState(VK_CONTROL) != 0) {
      speed = row.GetAt(RKKEY_CTRL);
    }
    // Steering is looked up apart from speed, so a turn can be combined with any of the speed
    // keys.
    if (m_KeyState(VK_LEFT) != 0) {
      steering = row.GetAt(RKKEY_LEFT);
    } else if (m_KeyState(VK_RIGHT) != 0) {
      steering = row.GetAt(RKKEY_RIGHT);
    }
  }
  SendStimulus(m_PlayerActor, STIM_DRIVEKEYS, speed, steering);
}

// ---------------------------------------------------------------------------------------------

void rkMakeSMAFileName(const char *name, char out[256]) {
  const size_t room = 256;
  std::strncpy(out, name != nullptr ? name : "", room - 1);
  // strncpy writes no terminator when the name fills the room, so one is set by hand.
  out[room - 1] = '\0';
  const char *dot = std::strrchr(out, '.');
  // A last dot followed by at most three characters counts as an extension. "car.sma" stays as it
  // is, while "v1.track" has a tail of six characters and becomes "v1.track.SMA".
  if (dot == nullptr || std::strlen(dot) > 4) {
    const size_t length = std::strlen(out);
    // The limit leaves space for the terminator: with 253 characters already there, only ".S" is
    // added.
    std::strncat(out, ".SMA", room - 1 - length);
  }
}
