// Stimuli and the stimulus queue of actors and the manager.
#include "rkStimulus.h"

#include <utility>

rkStimulus::rkStimulus(int32_t type, int32_t param1, int32_t param2, const char *name)
    : rkContainer(name), m_Type(type), m_Param1(param1), m_Param2(param2) {}

rkStimulus::~rkStimulus() {}

// ---------------------------------------------------------------------------------------------

rkStimulusReceiver::rkStimulusReceiver(const char *name)
    : rkContainer(name),
      StimuliiToComputeList(new rkList("StimuliiToComputeList")),
      StimuliiInComputeList(new rkList("StimuliiInComputeList")) {}

rkStimulusReceiver::~rkStimulusReceiver() {
  delete StimuliiToComputeList;
  delete StimuliiInComputeList;
}

int32_t rkStimulusReceiver::PostStimulus(rkStimulus *stimulus) {
  if (stimulus == nullptr) return 0;
  for (rkListNode *node = StimuliiToComputeList->m_Head; node != nullptr; node = node->m_Next) {
    if (static_cast<rkStimulus *>(node->m_Object)->SameAs(*stimulus)) return 0;
  }
  return StimuliiToComputeList->AddRear(stimulus);
}

void rkStimulusReceiver::SwapQueues() {
  // The nodes do not point back at their list, so the two lists trade their chains and keep
  // their names.
  rkList &posted = *StimuliiToComputeList;
  rkList &taken = *StimuliiInComputeList;
  std::swap(posted.m_Head, taken.m_Head);
  std::swap(posted.m_Tail, taken.m_Tail);
  std::swap(posted.m_Current, taken.m_Current);
  std::swap(posted.m_Count, taken.m_Count);
  posted.RemoveAll();
}
