// Flag, wait, warning and material-colour actions.
#include "rkActionFlagWait.h"

#include <windows.h>

#include <cstring>

#include "QnMaterial.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkScriptLookup.h"

// Small script steps that change or wait on something and then switch themselves off with
// SetActive(0). The two flag actions share a base that finds their actor in the constructor or,
// failing that, by a new lookup on later Execute calls. The waits count from their first Execute
// rather than from construction, and the random one draws a new delay at that moment. An action
// that lacks its actor or material returns without switching off, so it stays active.
rkActionActorFlag::rkActionActorFlag(rkActionSequence *sequence, const char *actorName,
                                     uint32_t flag, int32_t value, const char *name)
    : rkAction(sequence, name, 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_TargetActor(nullptr),
      m_ActorName(nullptr),
      m_FlagIndex(flag),
      m_Value(value),
      m_Manager(nullptr) {
  rkActor *own = sequence != nullptr ? sequence->m_Actor : nullptr;
  // After any of these three errors m_Manager and m_TargetActor stay null, so FindTarget keeps
  // failing and the action does nothing.
  if (sequence == nullptr) {
    Error("rkActionActorSetFlag : sequence appelante inexistante", 0);
  } else if (actorName == nullptr || actorName[0] == '\0') {
    Error("rkActionActorSetFlag : Nom d'actor vide", 0);
  } else if (own == nullptr || own->m_Manager == nullptr) {
    Error("rkActionActorSetFlag : La sequence appelante n'a pas d'ActorManager", 0);
  } else {
    m_Manager = own->m_Manager;
    m_TargetActor = std::strcmp(actorName, "OwnerActor") == 0
                        ? own
                        : m_Manager->FindActorByName(actorName);
    // The name is copied only when the lookup fails, so a non-null m_ActorName means that a search
    // is still pending.
    if (m_TargetActor == nullptr) m_ActorName = rkCopyText(actorName);
  }
  // The action is built all the same; the Execute methods test the index again before they touch
  // m_Flags.
  if (m_FlagIndex >= RKACTOR_FLAG_COUNT) {
    Error("rkActionActorSetFlag : numero de flag trop grand", 0);
  }
}

// A name is left here only if the actor was never found; otherwise the pointer is null and
// delete[] does nothing.
rkActionActorFlag::~rkActionActorFlag() { delete[] m_ActorName; }

bool rkActionActorFlag::FindTarget() {
  if (m_TargetActor == nullptr && m_Manager != nullptr && m_ActorName != nullptr) {
    m_TargetActor = m_Manager->FindActorByName(m_ActorName);
    // Once the actor is found the name is no longer needed. Clearing the pointer keeps the
    // destructor from freeing it twice, and later calls return the stored actor without a new
    // search.
    if (m_TargetActor != nullptr) {
      delete[] m_ActorName;
      m_ActorName = nullptr;
    }
  }
  return m_TargetActor != nullptr;
}

rkActionActorSetFlag::rkActionActorSetFlag(rkActionSequence *sequence, const char *actorName,
                                           uint32_t flag, int32_t value, const char *name)
    : rkActionActorFlag(sequence, actorName, flag, value,
                        name != nullptr ? name : "ACTORSETFLAG") {}

void rkActionActorSetFlag::Execute() {
  if (!FindTarget()) return;
  // An index out of range writes nothing, yet the action still ends.
  if (m_FlagIndex < RKACTOR_FLAG_COUNT) m_TargetActor->m_Flags[m_FlagIndex] = m_Value;
  SetActive(0);
}

rkActionActorTestFlag::rkActionActorTestFlag(rkActionSequence *sequence, const char *actorName,
                                             uint32_t flag, int32_t value, const char *name)
    : rkActionActorFlag(sequence, actorName, flag, value,
                        name != nullptr ? name : "ACTORTESTFLAG") {}

void rkActionActorTestFlag::Execute() {
  if (!FindTarget()) return;
  // An index out of range reads as 0, so a test for 0 passes and a test for another value keeps
  // waiting.
  const int32_t v = m_FlagIndex < RKACTOR_FLAG_COUNT ? m_TargetActor->m_Flags[m_FlagIndex] : 0;
  if (v == m_Value) SetActive(0);
}

// ---------------------------------------------------------------------------------------------

rkActionWait::rkActionWait(rkActionSequence *sequence, uint32_t delay, const char *name)
    : rkAction(sequence, name != nullptr ? name : "WAIT", 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_StartPending(1),
      m_Delay(delay),
      m_StartTime(0) {}

void rkActionWait::Execute() {
  const uint32_t now = rkActionTime();
  // The first call only draws the delay and notes the time, so even a delay of 0 takes two calls
  // to end.
  if (m_StartPending) {
    DrawDelay();
    m_StartTime = now;
    m_StartPending = 0;
    return;
  }
  // Unsigned subtraction survives a wrap of the clock: a start of 0xFFFFFFF0 and a time of 0x10
  // give 32. The start state is then restored so that the action can run again.
  if (now - m_StartTime >= m_Delay) {
    m_StartPending = 1;
    m_StartTime = 0;
    SetActive(0);
  }
}

int32_t rkActionWait::SetActive(int32_t flag) {
  const int32_t previous = rkAction::SetActive(flag);
  // Switching the wait off early rewinds it too, so the next run gets a full delay and not the
  // rest of the old one. Switching it on leaves a running wait alone.
  if (flag == 0) {
    m_StartPending = 1;
    m_StartTime = 0;
  }
  return previous;
}

// The base gets a delay of 0 as a placeholder, since DrawDelay sets m_Delay whenever the wait
// starts.
rkActionRandomWait::rkActionRandomWait(rkActionSequence *sequence, uint32_t minDelay,
                                       uint32_t maxDelay, const char *name)
    : rkActionWait(sequence, 0, name),
      // Bounds given the wrong way round are taken the right way: the unsigned range would
      // otherwise wrap to waits of days.
      m_MinDelay(minDelay <= maxDelay ? minDelay : maxDelay),
      m_MaxDelay(minDelay <= maxDelay ? maxDelay : minDelay) {}

// The random source gives 0..32767; wider ranges are reached in steps of range / 32767.
void rkActionRandomWait::DrawDelay() {
  const uint32_t range = m_MaxDelay - m_MinDelay;
  const uint32_t r = static_cast<uint32_t>(PlatformRand());
  if (range == 0) {
    m_Delay = m_MinDelay;
  } else if (range < 32767) {
    // The upper bound itself is not reached: bounds 100 and 300 give a range of 200, and r = 450
    // gives 100 + 50 = 150, with 299 the longest wait.
    m_Delay = m_MinDelay + r % range;
  } else {
    // The product cannot overflow, as r is at most 32767 and the product thus at most range. A
    // range of 100000 gives steps of 3, so the offset ends at 98301.
    m_Delay = m_MinDelay + (r * (range / 32767)) % range;
  }
}

// ---------------------------------------------------------------------------------------------

rkActionSetMaterialColors::rkActionSetMaterialColors(rkActionSequence *sequence,
                                                     QnMaterial *material,
                                                     const int32_t diffuse[4],
                                                     const int32_t specular[3],
                                                     const int32_t emissive[3], float power,
                                                     QnDevice **device, const char *name)
    : rkAction(sequence, name != nullptr ? name : "SETMATERIALCOLORS", 0, 1, 1,
               RKACTION_JUMPNEXTRESET),
      m_Material(material),
      m_Device(device),
      m_Power(power) {
  // The values are copied, so the caller's arrays may go away afterwards, but they must hold 4, 3
  // and 3 entries.
  for (int i = 0; i < 4; ++i) m_Diffuse[i] = diffuse[i];
  for (int i = 0; i < 3; ++i) m_Specular[i] = specular[i];
  for (int i = 0; i < 3; ++i) m_Emissive[i] = emissive[i];
}

void rkActionSetMaterialColors::Execute() {
  if (m_Material == nullptr) return;
  m_Material->SetDiffuse(static_cast<int>(m_Diffuse[0]), static_cast<int>(m_Diffuse[1]),
                         static_cast<int>(m_Diffuse[2]), static_cast<int>(m_Diffuse[3]));
  m_Material->SetSpecular(static_cast<int>(m_Specular[0]), static_cast<int>(m_Specular[1]),
                          static_cast<int>(m_Specular[2]));
  m_Material->SetEmissive(static_cast<int>(m_Emissive[0]), static_cast<int>(m_Emissive[1]),
                          static_cast<int>(m_Emissive[2]));
  m_Material->SetPower(m_Power);
  // m_Device points to a device pointer that is read only now, so a device set after construction
  // is still picked up. Without one the colours are set all the same, and the action ends.
  if (m_Device != nullptr && *m_Device != nullptr) m_Material->SetAsCurrent(*m_Device, nullptr);
  SetActive(0);
}

// ---------------------------------------------------------------------------------------------

rkActionWarning::rkActionWarning(rkActionSequence *sequence, const char *message, const char *,
                                 const char *name)
    : rkAction(sequence, name != nullptr ? name : "WARNING", 0, 1, 1, RKACTION_JUMPNEXTRESET),
      m_Message(rkCopyText(message)) {}

// Frees the copy that the constructor got from rkCopyText.
rkActionWarning::~rkActionWarning() { delete[] m_Message; }

void rkActionWarning::Execute() {
  // A null message reports nothing, but the action still ends.
  if (m_Message != nullptr) Error(m_Message, 0);
  SetActive(0);
}
