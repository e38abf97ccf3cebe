// The collision manager: descriptors follow their actors between the active and the passive
// list, and the active ones are tested between the two halves of the actor step.
#include "rkCrashManager.h"

#include "rkPOFLoader.h"

namespace {

// Keeps collision descriptors in two lists that run parallel to the base manager's active and
// passive actor lists. Calls that add or move an actor let the base manager act first and then
// shift the descriptors naming that actor; calls that remove actors drop the descriptors first.
// New descriptors pass through a search that merges those for an already listed pair, while
// PassivateActor and ActivateActor append without that search. Step drives a frame and updates the
// active descriptors alone.
rkCollisionDesc *DescAt(const rkListNode *node) {
  return static_cast<rkCollisionDesc *>(node->m_Object);
}

// Moves the descriptor with a plain append, then takes it out of the old list.
void MoveDesc(rkList *into, rkList *from, rkCollisionDesc *desc) {
  // The append comes first so that one list holds the descriptor throughout; if the append is
  // refused, it stays where it was.
  if (into->AddRear(desc)) from->RemoveByID(desc->m_ID);
}

}  // namespace

rkCrashManager::rkCrashManager(const char *name)
    : rkActorManager(name),
      ActiveCollisionsList(new rkList("ActiveCollisionsList")),
      PassiveCollisionsList(new rkList("PassiveCollisionsList")) {}

rkCrashManager::~rkCrashManager() {
  // The base destructor runs after this body, so the descriptor lists go while the base manager
  // still stands.
  delete PassiveCollisionsList;
  delete ActiveCollisionsList;
}

// Gives AddRear's result for a new pair, and 0 for null, for a descriptor already listed and for
// one merged into another. After a merge the list does not hold desc, so the caller's own
// reference is still the caller's to release.
int32_t rkCrashManager::AddCollision(rkList *list, rkCollisionDesc *desc) {
  if (desc == nullptr) return 0;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    rkCollisionDesc *existing = DescAt(node);
    // Identity is tested before the pair, so that a listed descriptor is not merged into itself.
    if (existing == desc) return 0;
    if (existing->SamePair(desc)) {
      existing->Merge(desc);
      return 0;
    }
  }
  return list->AddRear(desc);
}

int32_t rkCrashManager::AddActiveCollision(rkCollisionDesc *desc) {
  return AddCollision(ActiveCollisionsList, desc);
}

int32_t rkCrashManager::AddPassiveCollision(rkCollisionDesc *desc) {
  return AddCollision(PassiveCollisionsList, desc);
}

void rkCrashManager::RemoveActiveCollision(rkCollisionDesc *desc) {
  if (desc != nullptr && desc->m_ID != 0) ActiveCollisionsList->RemoveByID(desc->m_ID);
}

void rkCrashManager::RemovePassiveCollision(rkCollisionDesc *desc) {
  if (desc != nullptr && desc->m_ID != 0) PassiveCollisionsList->RemoveByID(desc->m_ID);
}

void rkCrashManager::UpdateCollisions() {
  // The next node is read after Update returns, so the current node has to stay in the list during
  // that call.
  for (rkListNode *node = ActiveCollisionsList->m_Head; node != nullptr; node = node->m_Next) {
    DescAt(node)->Update();
  }
}

// ---------------------------------------------------------------------------------------------
// Descriptors following their actors.

void rkCrashManager::FollowActor(rkActor *actor, rkList *from, bool wasInFrom, rkList *into) {
  // Only an actor that has just left the other actor list brings one descriptor along.
  if (actor == nullptr || !wasInFrom || Holds(from, actor)) return;
  // The source is the list opposite to the actor's new one: an actor made active has its
  // descriptor taken from the passive list.
  rkList *descsFrom = into == ActiveActorsList ? PassiveCollisionsList : ActiveCollisionsList;
  for (rkListNode *node = descsFrom->m_Head; node != nullptr; node = node->m_Next) {
    rkCollisionDesc *desc = DescAt(node);
    if (!desc->Names(actor)) continue;
    desc->Hold();  // it may be merged into another and dropped by both lists
    descsFrom->RemoveByID(desc->m_ID);
    if (into == ActiveActorsList) {
      AddActiveCollision(desc);
    } else {
      AddPassiveCollision(desc);
    }
    desc->Release();
    // Only the first descriptor naming the actor moves; the walk has to end here because its node
    // was removed above.
    return;
  }
}

rkActor *rkCrashManager::CreateActiveActor(QnMoveable *moveable, const char *name) {
  // Looked up before the base call, which may take the actor out of the passive list.
  rkActor *waiting = FindInList(PassiveActorsList, name);
  rkActor *actor = rkActorManager::CreateActiveActor(moveable, name);
  // The same pointer coming back means that the waiting actor was reused; a newly made actor has
  // no descriptor to bring along.
  if (waiting != nullptr && actor == waiting) {
    FollowActor(actor, PassiveActorsList, true, ActiveActorsList);
  }
  return actor;
}

int32_t rkCrashManager::AddActiveActor(rkActor *actor) {
  // Noted before the base call, so that FollowActor can tell an actor that has just left the
  // passive list from one that was never in it.
  const bool wasPassive = actor != nullptr && Holds(PassiveActorsList, actor);
  int32_t result = rkActorManager::AddActiveActor(actor);
  FollowActor(actor, PassiveActorsList, wasPassive, ActiveActorsList);
  return result;
}

rkActor *rkCrashManager::CreatePassiveActor(QnMoveable *moveable, const char *name) {
  rkActor *waiting = FindInList(ActiveActorsList, name);
  rkActor *actor = rkActorManager::CreatePassiveActor(moveable, name);
  if (waiting != nullptr && actor == waiting) {
    FollowActor(actor, ActiveActorsList, true, PassiveActorsList);
  }
  return actor;
}

int32_t rkCrashManager::AddPassiveActor(rkActor *actor) {
  const bool wasActive = actor != nullptr && Holds(ActiveActorsList, actor);
  int32_t result = rkActorManager::AddPassiveActor(actor);
  FollowActor(actor, ActiveActorsList, wasActive, PassiveActorsList);
  return result;
}

void rkCrashManager::RemoveAllActors() {
  // Descriptors go before the actors they name, so neither list is left naming a removed actor.
  ActiveCollisionsList->RemoveAll();
  PassiveCollisionsList->RemoveAll();
  rkActorManager::RemoveAllActors();
}

// Clears both lists of descriptors naming the actor. Null is accepted, so callers can pass the
// result of a failed search straight in.
void rkCrashManager::DropDescriptorsOf(rkActor *actor) {
  if (actor == nullptr) return;
  rkList *lists[] = {ActiveCollisionsList, PassiveCollisionsList};
  for (rkList *list : lists) {
    rkListNode *node = list->m_Head;
    while (node != nullptr) {
      rkListNode *next = node->m_Next;
      if (DescAt(node)->Names(actor)) {
        // Removing this node cannot touch the next one: an object stands once in each list.
        list->RemoveByID(node->m_Object->m_ID);
      }
      node = next;
    }
  }
}

void rkCrashManager::RemoveActorByID(uint32_t id) {
  // Both searches must precede the base removal, after which the identifier would no longer lead
  // to the actor.
  DropDescriptorsOf(FindInList(ActiveActorsList, id));
  DropDescriptorsOf(FindInList(PassiveActorsList, id));
  rkActorManager::RemoveActorByID(id);
}

void rkCrashManager::RemoveActorByName(const char *name) {
  DropDescriptorsOf(FindInList(ActiveActorsList, name));
  DropDescriptorsOf(FindInList(PassiveActorsList, name));
  rkActorManager::RemoveActorByName(name);
}

void rkCrashManager::RemoveActor(rkActor *actor) {
  DropDescriptorsOf(actor);
  rkActorManager::RemoveActor(actor);
}

// Moves every active descriptor naming the actor, unlike FollowActor, which stops at the first. A
// result of 0 can also mean that the actor was passivated but no descriptor named it.
int32_t rkCrashManager::PassivateActor(rkActor *actor) {
  if (rkActorManager::PassivateActor(actor) != 1) return 0;
  int32_t moved = 0;
  rkListNode *node = ActiveCollisionsList->m_Head;
  while (node != nullptr) {
    rkListNode *next = node->m_Next;
    rkCollisionDesc *desc = DescAt(node);
    if (desc->Names(actor)) {
      MoveDesc(PassiveCollisionsList, ActiveCollisionsList, desc);
      moved = 1;
    }
    node = next;
  }
  return moved;
}

int32_t rkCrashManager::ActivateActor(rkActor *actor) {
  if (rkActorManager::ActivateActor(actor) != 1) return 0;
  int32_t moved = 0;
  rkListNode *node = PassiveCollisionsList->m_Head;
  while (node != nullptr) {
    rkListNode *next = node->m_Next;
    rkCollisionDesc *desc = DescAt(node);
    rkActor *other = desc->OtherActor(actor);
    // A pair becomes active only when both ends are. With A and B passive, activating A leaves
    // their descriptor waiting; activating B then finds A active and moves it.
    if (desc->Names(actor) && other != nullptr && Holds(ActiveActorsList, other)) {
      MoveDesc(ActiveCollisionsList, PassiveCollisionsList, desc);
      moved = 1;
    }
    node = next;
  }
  return moved;
}

void rkCrashManager::Step() {
  StepBeforeCollisions();
  UpdateCollisions();
  StepAfterCollisions();
}

int32_t rkCrashManager::LoadPOF(const char *fileName) {
  rkPOFLoader *loader = new rkPOFLoader();
  loader->Load(fileName, this);
  delete loader;
  // The result is 0 whatever the loader did, so it says nothing about success.
  return 0;
}
