// The race manager of the circuit: one action that owns the race list (one record per car,
// bound to its path-following action), sets the cars on the starting grid, ranks them every
// frame by the progress their path actions measure, tells each car by the race status stimulus
// whether it still races, and finishes the race once the player has the laps to win.
#pragma once

#include <cstdint>

#include "rkAction.h"
#include "rkContainer.h"
#include "rkList.h"

class rkActionFollowPath;
class rkActionSequence;
class rkActor;
class rkActorManager;

// Race states.
#define RKRACE_SETUP 0
#define RKRACE_WAITING 1    // the game's race start sequence runs
#define RKRACE_RACING 5
#define RKRACE_FINISHING 6

// Race status of a racer (param1 of STIM_RACESTATUS).
#define RKRACE_STATUS_OVER 0
#define RKRACE_STATUS_RACING 1
#define RKRACE_STATUS_PENALTY 5

#define RKRACE_MAX_RACERS 4
#define RKRACE_PENALTY_MS 3000u
#define RKRACE_FINISH_MS 3000u

struct rkGridPlace {
  float x, y, z;
  float heading;  // radians about the world's vertical axis
};

// The circuit's four grid places.
extern const rkGridPlace g_RaceGrid[RKRACE_MAX_RACERS];

class rkRaceRecord : public rkContainer {
 public:
  rkRaceRecord(rkActor *actor, rkActionFollowPath *pathAction, uint32_t startPlace);
  ~rkRaceRecord() override;

  uint32_t m_PenaltyEnd;              // clock at which the penalty ends; 0: none
  rkActor *m_Actor;                   // one reference held, so that the list may hide it last
  rkActionFollowPath *m_PathAction;   // not owned
  uint32_t m_StartPlace;              // 1 to 4
};

struct rkRankNode {
  rkRankNode *m_Prev;
  rkRankNode *m_Next;
  uint32_t m_Racer;
};

class rkRaceList {
 public:
  rkRaceList();
  virtual ~rkRaceList();  // hides every racer, drops the records, frees the ranking

  void AddRacer(rkActor *actor, rkActionFollowPath *pathAction, uint32_t startPlace);
  // 1 with the list's cursor on the actor's record; 0 when the actor is not a racer.
  int32_t FindRacer(const rkActor *actor);
  // The record at the cursor after a FindRacer that answered 1, else NULL.
  rkRaceRecord *CurrentRecord() const;
  // The record of racer index (list order), or NULL.
  rkRaceRecord *Record(uint32_t index) const;
  // Passivates and hides every racer that is not a kernel actor of the manager, clears the
  // penalties and resets the path actions and their sequences.
  void ResetAll(rkActorManager *manager);
  void StartRace(rkActorManager *manager, const rkGridPlace grid[RKRACE_MAX_RACERS]);
  void UpdateRanking(rkActorManager *manager, int32_t lapsToWin, int32_t freeze);
  void AppendRank(uint32_t racer);
  void ClearRanking();

  rkList m_Racers;           // the records in the order they were added
  float *m_ProgressTable;    // owned; one per racer, allocated at the first race start
  uint32_t m_ProgressCount;  // entries of m_ProgressTable
  rkRankNode *m_RankHead;    // racer indices, first place first
  rkRankNode *m_RankTail;
  rkRankNode *m_RankCurrent;
  uint32_t m_RankCount;

 private:
  void InsertRankBefore(rkRankNode *before, uint32_t racer);
};

class rkActionRaceMan : public rkAction {
 public:
  explicit rkActionRaceMan(rkActionSequence *sequence);
  ~rkActionRaceMan() override;  // destroys the race list

  void Execute() override;
  // -1 when the race is full; else the path action's actor becomes a racer and the result is 1.
  virtual int32_t AddRacer(rkActionFollowPath *pathAction, uint32_t startPlace);

  void Start(int32_t laps);  // laps 0 keeps the laps to win
  void SetState(int32_t state);
  void Reset();
  // Racer index at place rank (from 1); -1 when rank is 0 or above the racers.
  int32_t GetRankedRacer(uint32_t rank);
  void SetRacerSpeed(uint32_t racer, float speed);
  int32_t IsOver();

  rkRaceList *m_RaceList;    // owned
  int32_t m_State;
  int32_t m_Finished;
  uint32_t m_MaxRacers;
  uint32_t m_RacerCount;
  int32_t m_LapsToWin;
  int32_t m_PlayerLaps;
  int32_t m_AnnouncedLaps;
  int32_t m_PlayerReversed;
  uint32_t m_FinishTime;
};
