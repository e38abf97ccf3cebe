// Stimulus-sending actions.
#include "rkActionSendStim.h"

#include <new>

#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkList.h"
#include "rkString.h"
#include "rkStimulus.h"

namespace {

// Makes the one stimulus an action keeps for its lifetime and posts on every run. Null on a failed
// allocation, which Execute treats as nothing to send.
rkStimulus *HeldStimulus(int32_t type, int32_t param1, int32_t param2) {
  rkStimulus *stimulus = new (std::nothrow) rkStimulus(type, param1, param2);
  if (stimulus != nullptr) stimulus->Hold();
  return stimulus;
}

// A list passed in is shared, not copied: the changes Execute makes to it are seen by whoever else
// holds it. A missing list is replaced by an empty one, so that actors found by name have a place
// to go.
rkList *HeldList(rkList *list) {
  if (list == nullptr) list = new (std::nothrow) rkList(nullptr);
  if (list != nullptr) list->Hold();
  return list;
}

// Gives up this action's reference only; other holders may still use the object.
void Drop(rkContainer *container) {
  if (container != nullptr) container->Release();
}

// Whether the receiver is within the squared range of the sender's position (in float, as
// the positions are); always without a range.
bool Reaches(const double *range2, const float from[3], rkActor *receiver) {
  if (range2 == nullptr) return true;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  receiver->GetPosition(x, y, z);
  const float dx = x - from[0];
  const float dy = y - from[1];
  const float dz = z - from[2];
  // Comparing squares saves the root, and the border counts as inside: for a range of 5, an offset
  // of 3 and 4 gives 25 against 25 and the receiver is reached.
  return static_cast<double>(dx * dx + dy * dy + dz * dz) <= *range2;
}

// The sender's position when there is a range to measure.
void SenderPosition(rkAction *action, const double *range2, float out[3]) {
  // Stays at the origin if there is a range but no sender, and the range is then measured from
  // there.
  out[0] = out[1] = out[2] = 0.0f;
  rkActor *sender = action->GetActor();
  if (range2 != nullptr && sender != nullptr) sender->GetPosition(out[0], out[1], out[2]);
}

}  // namespace

rkActionSendStim::rkActionSendStim(rkActionSequence *sequence, rkList *actors,
                                   rkList *actorNames, int32_t type, int32_t param1,
                                   int32_t param2, const char *name)
    : rkAction(sequence, name != nullptr ? name : "SENDSTIM", 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_Actors(HeldList(actors)),
      m_ActorNames(HeldList(actorNames)),
      m_Stimulus(HeldStimulus(type, param1, param2)) {}

rkActionSendStim::~rkActionSendStim() {
  Drop(m_Actors);
  Drop(m_ActorNames);
  Drop(m_Stimulus);
}

void rkActionSendStim::Execute() {
  if (!m_Active) return;
  rkActorManager *manager = GetActorManager();
  if (manager != nullptr && m_ActorNames != nullptr && m_Actors != nullptr) {
    rkListNode *node = m_ActorNames->m_Head;
    while (node != nullptr) {
      // The next node is read first because RemoveCurrent may take the present one out of the
      // list.
      rkListNode *next = node->m_Next;
      rkActor *found =
          manager->FindActorByName(static_cast<rkString *>(node->m_Object)->GetString());
      // A name leaves the list only once its actor is in m_Actors, so it is not searched or added
      // again. Names without a match stay and are tried at the next activation.
      if (found != nullptr && m_Actors->AddRear(found)) {
        m_ActorNames->m_Current = node;
        m_ActorNames->RemoveCurrent();
      }
      node = next;
    }
  }
  if (m_Actors != nullptr && m_Stimulus != nullptr) {
    // Range and sender position are taken once before the loop, so all receivers are measured from
    // the same point.
    const double *range2 = Range2();
    float from[3];
    SenderPosition(this, range2, from);
    for (rkListNode *node = m_Actors->m_Head; node != nullptr; node = node->m_Next) {
      rkActor *receiver = static_cast<rkActor *>(node->m_Object);
      if (Reaches(range2, from, receiver)) receiver->PostStimulus(m_Stimulus);
    }
  }
  // One attempt per activation: the action ends even if no name was found or nobody was in range.
  SetActive(0);
}

// The distance is squared once here because Reaches compares squares. Its sign is lost: -5 works
// like 5.
rkActionSendStimDistance::rkActionSendStimDistance(rkActionSequence *sequence, rkList *actors,
                                                   rkList *actorNames, double distance,
                                                   int32_t type, int32_t param1,
                                                   int32_t param2, const char *name)
    : rkActionSendStim(sequence, actors, actorNames, type, param1, param2, name),
      m_Distance2(distance * distance) {}

// ---------------------------------------------------------------------------------------------

rkActionSendStimSolo::rkActionSendStimSolo(rkActionSequence *sequence, rkActor *receptor,
                                           const char *receptorName, int32_t type,
                                           int32_t param1, int32_t param2, const char *name)
    : rkAction(sequence, name != nullptr ? name : "SENDSTIMSOLO", 0, 1, 1,
               RKACTION_JUMPNEXTRESET),
      m_Stimulus(HeldStimulus(type, param1, param2)),
      m_Receptor(nullptr),
      m_ReceptorName(nullptr),
      m_ReceptorHeld(false) {
  // A given actor wins and the name is then ignored; the name is kept only when there is no actor
  // yet.
  if (receptor != nullptr) {
    Keep(receptor);
  } else if (receptorName != nullptr) {
    m_ReceptorName = new (std::nothrow) rkString(receptorName);
  }
}

rkActionSendStimSolo::~rkActionSendStimSolo() {
  Drop(m_Stimulus);
  // The flag is set only along with a receptor, so it also stands for the null test.
  if (m_ReceptorHeld) m_Receptor->Release();
  delete m_ReceptorName;
}

// A reference on the sender itself would keep it alive through its own actions.
void rkActionSendStimSolo::Keep(rkActor *receptor) {
  m_Receptor = receptor;
  // The comparison needs the sequence, which the base constructor has already received when this
  // is called from the constructor. Its result is stored so that the release matches the hold
  // exactly.
  m_ReceptorHeld = receptor != GetActor();
  if (m_ReceptorHeld) receptor->Hold();
}

void rkActionSendStimSolo::Execute() {
  if (!m_Active) return;
  rkActorManager *manager = GetActorManager();
  // The search is repeated on each active run until the actor turns up; then the name is deleted
  // and the pointer is used from there on.
  if (m_Receptor == nullptr && m_ReceptorName != nullptr && manager != nullptr) {
    rkActor *found = manager->FindActorByName(m_ReceptorName->GetString());
    if (found != nullptr) {
      Keep(found);
      delete m_ReceptorName;
      m_ReceptorName = nullptr;
    }
  }
  if (m_Receptor != nullptr && m_Stimulus != nullptr) {
    const double *range2 = Range2();
    float from[3];
    SenderPosition(this, range2, from);
    if (Reaches(range2, from, m_Receptor)) m_Receptor->PostStimulus(m_Stimulus);
  }
  // Reached also when the receptor is unknown or out of range, so the action does not wait for
  // either.
  SetActive(0);
}

rkActionSendStimSoloDistance::rkActionSendStimSoloDistance(
    rkActionSequence *sequence, rkActor *receptor, const char *receptorName, double distance,
    int32_t type, int32_t param1, int32_t param2, const char *name)
    : rkActionSendStimSolo(sequence, receptor, receptorName, type, param1, param2, name),
      m_Distance2(distance * distance) {}
