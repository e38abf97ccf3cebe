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

rkStimulus *HeldStimulus(int32_t type, int32_t param1, int32_t param2) {
  rkStimulus *stimulus = new (std::nothrow) rkStimulus(type, param1, param2);
  if (stimulus != nullptr) stimulus->Hold();
  return stimulus;
}

rkList *HeldList(rkList *list) {
  if (list == nullptr) list = new (std::nothrow) rkList(nullptr);
  if (list != nullptr) list->Hold();
  return list;
}

void Drop(rkContainer *container) {
  if (container != nullptr) container->Release();
}

// Squared distance, in float, between the actors' positions; the sender's is given.
double SquaredDistance(const float from[3], rkActor *receiver) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  receiver->GetPosition(x, y, z);
  const float dx = x - from[0];
  const float dy = y - from[1];
  const float dz = z - from[2];
  return dx * dx + dy * dy + dz * dz;
}

void SenderPosition(rkAction *action, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  rkActor *sender = action->GetActor();
  if (sender != nullptr) sender->GetPosition(out[0], out[1], out[2]);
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

bool rkActionSendStim::Reaches(double) const { return true; }

void rkActionSendStim::Execute() {
  if (!m_Active) return;
  rkActorManager *manager = GetActorManager();
  if (manager != nullptr && m_ActorNames != nullptr && m_Actors != nullptr) {
    rkListNode *node = m_ActorNames->m_Head;
    while (node != nullptr) {
      rkListNode *next = node->m_Next;
      rkActor *found =
          manager->FindActorByName(static_cast<rkString *>(node->m_Object)->GetString());
      if (found != nullptr && m_Actors->AddRear(found)) {
        m_ActorNames->m_Current = node;
        m_ActorNames->RemoveCurrent();
      }
      node = next;
    }
  }
  if (m_Actors != nullptr && m_Stimulus != nullptr) {
    float from[3];
    if (UsesDistance()) SenderPosition(this, from);
    for (rkListNode *node = m_Actors->m_Head; node != nullptr; node = node->m_Next) {
      rkActor *receiver = static_cast<rkActor *>(node->m_Object);
      if (!UsesDistance() || Reaches(SquaredDistance(from, receiver))) {
        receiver->PostStimulus(m_Stimulus);
      }
    }
  }
  SetActive(0);
}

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
      m_Receptor(receptor),
      m_ReceptorName(nullptr) {
  if (m_Receptor != nullptr) {
    m_Receptor->Hold();
  } else if (receptorName != nullptr) {
    m_ReceptorName = new (std::nothrow) rkString(receptorName);
  }
}

rkActionSendStimSolo::~rkActionSendStimSolo() {
  Drop(m_Stimulus);
  Drop(m_Receptor);
  delete m_ReceptorName;
}

bool rkActionSendStimSolo::Reaches(double) const { return true; }

void rkActionSendStimSolo::Execute() {
  if (!m_Active) return;
  rkActorManager *manager = GetActorManager();
  if (m_Receptor == nullptr && m_ReceptorName != nullptr && manager != nullptr) {
    m_Receptor = manager->FindActorByName(m_ReceptorName->GetString());
    if (m_Receptor != nullptr) {
      m_Receptor->Hold();
      delete m_ReceptorName;
      m_ReceptorName = nullptr;
    }
  }
  if (m_Receptor != nullptr && m_Stimulus != nullptr) {
    bool reached = true;
    if (UsesDistance()) {
      float from[3];
      SenderPosition(this, from);
      reached = Reaches(SquaredDistance(from, m_Receptor));
    }
    if (reached) m_Receptor->PostStimulus(m_Stimulus);
  }
  SetActive(0);
}

rkActionSendStimSoloDistance::rkActionSendStimSoloDistance(
    rkActionSequence *sequence, rkActor *receptor, const char *receptorName, double distance,
    int32_t type, int32_t param1, int32_t param2, const char *name)
    : rkActionSendStimSolo(sequence, receptor, receptorName, type, param1, param2, name),
      m_Distance2(distance * distance) {}
