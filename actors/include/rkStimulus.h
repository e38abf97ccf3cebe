// Stimuli, the messages actors send each other, and the two-list queue that every actor (and the
// actor manager) carries. Single thread. A queued stimulus is held by one reference of its queue;
// whoever creates one takes its own reference before posting and drops it afterwards.
#pragma once

#include <cstdint>

#include "rkContainer.h"
#include "rkList.h"

// Stimulus types the system itself posts; scripts may use any other value.
#define STIM_DRIVEKEYS 1     // param1 speed command, param2 steering command
#define STIM_OPENWORLD 4
#define STIM_CIRCUIT 5
#define STIM_RACESTATUS 7    // param1 the racer's status
#define STIM_RACEEND 9
#define STIM_RACESTART 10
#define STIM_HORN 400

class rkStimulus : public rkContainer {
 public:
  // Starts with no reference: the list that keeps it (or its creator) takes one.
  rkStimulus(int32_t type, int32_t param1, int32_t param2, const char *name = nullptr);
  ~rkStimulus() override;

  bool SameAs(const rkStimulus &other) const {
    return m_Type == other.m_Type && m_Param1 == other.m_Param1 && m_Param2 == other.m_Param2;
  }

  int32_t m_Type;
  int32_t m_Param1;
  int32_t m_Param2;  // filter stimuli of a sequence carry only a type; both parameters 0
};

class rkStimulusReceiver : public rkContainer {
 public:
  explicit rkStimulusReceiver(const char *name = nullptr);
  ~rkStimulusReceiver() override;  // deletes both queues, releasing what they hold

  // Queues the stimulus at the end of StimuliiToComputeList (taking a reference), unless one of
  // the same type and parameters already waits there. Returns 1 when queued, 0 for a duplicate
  // or when no node could be made. The caller's own reference is untouched either way.
  int32_t PostStimulus(rkStimulus *stimulus);

  // Start of a step: the stimuli posted so far become the ones in compute, and the previous
  // step's stimuli are dropped. Stimuli posted from now on wait for the next step.
  void SwapQueues();

  rkList *StimuliiToComputeList;  // owned; posted since the last step
  rkList *StimuliiInComputeList;  // owned; taken by the current (or last) step
};
