// Collision descriptors: the distances of a pair of actors and the sequences they apply.
#include <cmath>

#include "QnMoveable.h"
// Meshes and 3D sprites are measured once their engine classes are in the build; until then
// such an object has no size.
#if __has_include("QnMesh.h")
#include "QnMesh.h"
// Watches a pair of actors and interrupts, resets or launches sequences according to how near they
// are. Sequences are registered in lists chosen by type, actor side and activator. Update compares
// the squared distance with two squared thresholds and applies either the collision or the
// interaction lists. The thresholds come from the actors' sizes and the factors; they are cached
// and recomputed after a factor setter has marked them stale.
#define RK_MEASURE_MESHES 1
#endif
#if __has_include("QnSprite3D.h")
#include "QnSprite3D.h"
#define RK_MEASURE_SPRITES 1
#endif
#include "rkAction.h"
#include "rkActionSequence.h"
#include "rkCrashManager.h"
#include "rkListSearch.h"

namespace {

// Each prefix has six entries, first the ACT1 and then the ACT2 ones, each ending in I, R and L.
const char *const kListNames[RKCOLL_LISTS] = {
    "COLLACT1I", "COLLACT1R", "COLLACT1L", "COLLACT2I", "COLLACT2R", "COLLACT2L",
    "IFR1ACT1I", "IFR1ACT1R", "IFR1ACT1L", "IFR1ACT2I", "IFR1ACT2R", "IFR1ACT2L",
    "IFR2ACT1I", "IFR2ACT1R", "IFR2ACT1L", "IFR2ACT2I", "IFR2ACT2R", "IFR2ACT2L",
    "IACTACT1I", "IACTACT1R", "IACTACT1L", "IACTACT2I", "IACTACT2R", "IACTACT2L",
};
static_assert(sizeof(kListNames) / sizeof(kListNames[0]) == RKCOLL_LISTS,
              "one name per sequence list");

// The size of the actor's object: its mesh's bounding radius, or for a 3D sprite the larger of
// its width and height; 0 for anything else (and for an actor without a moveable).
float ObjectRadius(const rkActor *actor) {
  if (actor == nullptr || actor->m_Moveable == nullptr) return 0.0f;
  QnMoveable *moveable = actor->m_Moveable;
  if (moveable->GetMesh() != nullptr) {
#ifdef RK_MEASURE_MESHES
    QnMesh *mesh = moveable->GetMesh();
    // Brings the bounding volumes up to date so that the radius fits the mesh as it is now.
    mesh->UpdateBoundingVolumes();
    return mesh->GetRadius();
#else
    return 0.0f;
#endif
  }
  // All bits of the class ID must be present, since the cast below depends on the object being a
  // 3D sprite.
  if ((moveable->GetClassID() & QNCID_SPRITE3D) != QNCID_SPRITE3D) return 0.0f;
#ifdef RK_MEASURE_SPRITES
  float width = 0.0f;
  float height = 0.0f;
  static_cast<QnSprite3D *>(moveable)->GetSize(&width, &height);
  return width > height ? width : height;
#else
  return 0.0f;
#endif
}

}  // namespace

rkCollisionDesc::rkCollisionDesc(const char *name)
    : rkContainer(name),
      m_Actor1(nullptr),
      m_InteractionFactor1(0.0f),
      m_CollisionFactor1(0.0f),
      m_Actor2(nullptr),
      m_InteractionFactor2(0.0f),
      m_CollisionFactor2(0.0f),
      m_InteractionThreshold(0.0f),
      m_CollisionThreshold(0.0f),
      m_ThresholdsValid(0) {
  for (int32_t i = 0; i < RKCOLL_LISTS; ++i) m_Lists[i] = new rkList(kListNames[i]);
}

rkCollisionDesc::~rkCollisionDesc() {
  for (rkList *list : m_Lists) delete list;
}

void rkCollisionDesc::SetCollisionFactor(rkActor *actor, float factor) {
  if (actor == m_Actor1) {
    m_CollisionFactor1 = factor;
  } else if (actor == m_Actor2) {
    m_CollisionFactor2 = factor;
  }
  // Forces the next Update to recompute both thresholds, which also measures the objects again.
  m_ThresholdsValid = 0;
}

void rkCollisionDesc::SetInteractionFactor(rkActor *actor, float factor) {
  if (actor == m_Actor1) {
    m_InteractionFactor1 = factor;
  } else if (actor == m_Actor2) {
    m_InteractionFactor2 = factor;
  }
  m_ThresholdsValid = 0;
}

// Finds the sequence by name on the actor and files it in the matching list. Returns -1 on a bad
// type, a bad activator or an unknown sequence, and 0 otherwise, also when it was already listed.
int32_t rkCollisionDesc::AddActorSequence(rkActor *actor, const char *sequenceName, int32_t type,
                                          int32_t activator) {
  if (type < 0 || type >= RKCOLL_TYPES) {
    Error("rkCollisionDesc::AddActorSequence -> TYPE non conforme", 0);
    return -1;
  }
  if (activator < 0 || activator >= RKCOLL_ACTIVATORS) {
    Error("rkCollisionDesc::AddActorSequence -> ACTIVATOR non conforme", 0);
    return -1;
  }
  rkActionSequence *sequence = actor != nullptr ? actor->FindSequence(sequenceName) : nullptr;
  if (sequence == nullptr) {
    Error("rkCollisionDesc::AddActorSequence -> Sequence non trouvee", 0);
    return -1;
  }
  rkList *list = GetList(type, actor == m_Actor1 ? 0 : 1, activator);
  // Skipping duplicates keeps one Update from applying the same sequence twice through this list.
  if (!rkListHolds(list, sequence)) list->AddRear(sequence);
  return 0;
}

// Each threshold is the sum of both sizes scaled by their factors, then squared: factors of 1 with
// sizes 2 and 3 give 5, stored as 25. The sign of a factor does not matter. A change of size alone
// is not noticed while the cached values count as valid.
void rkCollisionDesc::ComputeThresholds() {
  const float radius1 = ObjectRadius(m_Actor1);
  const float radius2 = ObjectRadius(m_Actor2);
  const float interaction =
      std::fabs(m_InteractionFactor1) * radius1 + std::fabs(m_InteractionFactor2) * radius2;
  const float collision =
      std::fabs(m_CollisionFactor1) * radius1 + std::fabs(m_CollisionFactor2) * radius2;
  // Squared so that Update can compare without taking a root.
  m_InteractionThreshold = interaction * interaction;
  m_CollisionThreshold = collision * collision;
  m_ThresholdsValid = 1;
}

void rkCollisionDesc::ApplySequences(rkList *list, int32_t activator, float distance) {
  if (activator < 0 || activator >= RKCOLL_ACTIVATORS) {
    Error("rkCollisionDesc::ApplySequences -> ACTIVATOR non conforme", 0);
    return;
  }
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    rkActionSequence *sequence = static_cast<rkActionSequence *>(node->m_Object);
    switch (activator) {
      case RKCOLL_INTERRUPT:
        sequence->Interrupt();
        break;
      case RKCOLL_RESET:
        sequence->Reset();
        break;
      case RKCOLL_LAUNCH: {
        sequence->Launch();
        // Fetched after Launch so that the details reach the action the launch has made current.
        // Both the threshold and the distance passed on are squared. The actor's next active step
        // wipes them again.
        rkAction *action = sequence->GetCurrentAction();
        if (action != nullptr) {
          action->SetCollisionInfo(OtherActor(sequence->m_Actor), m_CollisionThreshold,
                                   distance);
        }
        break;
      }
    }
  }
}

void rkCollisionDesc::Update() {
  // A descriptor that names a single actor has no pair to measure.
  if (m_Actor1 == nullptr || m_Actor2 == nullptr) return;
  if (!m_ThresholdsValid) ComputeThresholds();
  float x1, y1, z1, x2, y2, z2;
  m_Actor1->GetPosition(x1, y1, z1);
  m_Actor2->GetPosition(x2, y2, z2);
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float dz = z2 - z1;
  const float distance = dx * dx + dy * dy + dz * dz;
  // The interaction threshold is the outer limit and is tested first, so a larger collision
  // threshold has no effect beyond it.
  if (distance > m_InteractionThreshold) return;
  // With thresholds of 25 and 9, a squared distance of 16 is an interaction, 9 is already a
  // collision and 26 does nothing.
  const int32_t type = distance <= m_CollisionThreshold ? RKCOLL_COLL : RKCOLL_IACT;
  // Both sides are handled for one activator before the next one begins.
  for (int32_t activator = 0; activator < RKCOLL_ACTIVATORS; ++activator) {
    for (int32_t side = 0; side < 2; ++side) {
      ApplySequences(GetList(type, side, activator), activator, distance);
    }
  }
}

// Moves the sequences of another descriptor for the same pair into this one and leaves its lists
// empty. Factors and thresholds are not taken over.
void rkCollisionDesc::Merge(rkCollisionDesc *other) {
  // Merging with itself would append to a list while walking it.
  if (other == nullptr || other == this) return;
  const bool straight = other->m_Actor1 == m_Actor1;
  for (int32_t type = 0; type < RKCOLL_TYPES; ++type) {
    for (int32_t side = 0; side < 2; ++side) {
      for (int32_t activator = 0; activator < RKCOLL_ACTIVATORS; ++activator) {
        rkList *from = other->GetList(type, side, activator);
        // The other descriptor may name the pair the other way round. If this one holds A and B
        // and the other B and A, its side 0 lists go to side 1 here.
        rkList *into = GetList(type, straight ? side : 1 - side, activator);
        for (rkListNode *node = from->m_Head; node != nullptr; node = node->m_Next) {
          into->AddRear(node->m_Object);
        }
        // Emptied only after the copying, so the sequences are in the new list before the old one
        // lets them go.
        from->RemoveAll();
      }
    }
  }
}
