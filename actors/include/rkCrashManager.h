// Collisions: a collision descriptor names two actors, a collision and an interaction factor for
// each and 24 lists of their sequences to interrupt, reset or launch when the two come within
// range; the collision manager keeps descriptors in an active and a passive list, moves them
// with their actors and tests the active ones between the two halves of the actor step.
#pragma once

#include <cstdint>

#include "rkActorManager.h"
#include "rkContainer.h"
#include "rkList.h"

class rkActionSequence;

// List types and activators of a descriptor.
#define RKCOLL_COLL 0  // within the collision distance
#define RKCOLL_IFR1 1  // interference lists: kept and merged, never applied
#define RKCOLL_IFR2 2
#define RKCOLL_IACT 3  // within the interaction distance only
#define RKCOLL_TYPES 4
#define RKCOLL_INTERRUPT 0
#define RKCOLL_RESET 1
#define RKCOLL_LAUNCH 2
#define RKCOLL_ACTIVATORS 3
#define RKCOLL_LISTS (RKCOLL_TYPES * 2 * RKCOLL_ACTIVATORS)

class rkCollisionDesc : public rkContainer {
 public:
  explicit rkCollisionDesc(const char *name = nullptr);
  ~rkCollisionDesc() override;  // deletes the 24 lists

  // Index of the list of a type, an actor side (0 first actor, 1 second) and an activator.
  static int32_t ListIndex(int32_t type, int32_t side, int32_t activator) {
    return activator + RKCOLL_ACTIVATORS * (side + 2 * type);
  }
  rkList *GetList(int32_t type, int32_t side, int32_t activator) const {
    return m_Lists[ListIndex(type, side, activator)];
  }

  // Store the factor of the first or second actor (another actor: nothing stored) and make the
  // next update measure the radii again.
  void SetCollisionFactor(rkActor *actor, float factor);
  void SetInteractionFactor(rkActor *actor, float factor);
  // Appends the actor's sequence of that name to the list of the type and activator on the
  // actor's side (the second side for any actor but m_Actor1), unless it is there. Returns 0, or
  // -1 after reporting a bad type, a bad activator or a missing sequence.
  int32_t AddActorSequence(rkActor *actor, const char *sequenceName, int32_t type,
                           int32_t activator);
  void ComputeThresholds();
  void ApplySequences(rkList *list, int32_t activator, float distance);
  // One frame's test of the pair (nothing for a descriptor that lacks an actor).
  void Update();
  // Moves every sequence of the other descriptor here, on the side of the same actor; the
  // other's lists end empty.
  void Merge(rkCollisionDesc *other);

  bool Names(const rkActor *actor) const { return m_Actor1 == actor || m_Actor2 == actor; }
  bool SamePair(const rkCollisionDesc *other) const {
    return (m_Actor1 == other->m_Actor1 && m_Actor2 == other->m_Actor2) ||
           (m_Actor1 == other->m_Actor2 && m_Actor2 == other->m_Actor1);
  }
  rkActor *OtherActor(const rkActor *actor) const {
    return actor == m_Actor1 ? m_Actor2 : m_Actor1;
  }

  rkActor *m_Actor1;  // not owned
  float m_InteractionFactor1;
  float m_CollisionFactor1;
  rkActor *m_Actor2;  // not owned
  float m_InteractionFactor2;
  float m_CollisionFactor2;
  float m_InteractionThreshold;  // squared interaction distance
  float m_CollisionThreshold;    // squared collision distance
  int32_t m_ThresholdsValid;
  rkList *m_Lists[RKCOLL_LISTS];  // owned; ListIndex order ("COLLACT1I" ... "IACTACT2L")
};

class rkCrashManager : public rkActorManager {
 public:
  explicit rkCrashManager(const char *name = nullptr);
  ~rkCrashManager() override;

  // Merges the descriptor into one for the same two actors (in either order) already in the
  // list, else appends it. Returns 1 when appended, 0 when merged or not added.
  int32_t AddActiveCollision(rkCollisionDesc *desc);
  int32_t AddPassiveCollision(rkCollisionDesc *desc);
  void RemoveActiveCollision(rkCollisionDesc *desc);
  void RemovePassiveCollision(rkCollisionDesc *desc);
  void UpdateCollisions();  // Update on every active descriptor, in list order
  // Reads the collision descriptors of a POF script into the lists; always 0 (failures are
  // reported by the loader).
  int32_t LoadPOF(const char *fileName);

  rkActor *CreateActiveActor(QnMoveable *moveable, const char *name) override;
  int32_t AddActiveActor(rkActor *actor) override;
  rkActor *CreatePassiveActor(QnMoveable *moveable, const char *name) override;
  int32_t AddPassiveActor(rkActor *actor) override;
  void RemoveAllActors() override;
  // Remove every descriptor that names the actor from both lists, then the actor itself.
  void RemoveActorByID(uint32_t id) override;
  void RemoveActorByName(const char *name) override;
  void RemoveActor(rkActor *actor) override;
  // The base operation; when it moved the actor, the descriptors follow. Return 1 when at least
  // one descriptor moved, else 0.
  int32_t PassivateActor(rkActor *actor) override;
  int32_t ActivateActor(rkActor *actor) override;
  void Step() override;  // before collisions, collision update, after collisions

  rkList *ActiveCollisionsList;   // owned; tested every frame
  rkList *PassiveCollisionsList;  // owned; one of their actors is passive

 private:
  int32_t AddCollision(rkList *list, rkCollisionDesc *desc);
  void FollowActor(rkActor *actor, rkList *from, bool wasInFrom, rkList *into);
  void DropDescriptorsOf(rkActor *actor);
};
