// The race manager: the race list, the grid, the ranking and the race states.
#include "rkActionRaceMan.h"

#include <new>

#include "QnMoveable.h"
#include "rkActionFollowPath.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkCameraActor.h"
#include "rkStimulus.h"

namespace {

// About 4.154, which taken as radians is 238 degrees; all the grid places share it.
const float kGridHeading = 3.1415927f * 1.3222222f;

// Compares by pointer along the whole list. Without a manager or a list the answer is false, so
// ResetAll then treats every racer as an ordinary actor.
bool IsKernelActor(rkActorManager *manager, const rkActor *actor) {
  if (manager == nullptr || manager->KernelActorsList == nullptr) return false;
  for (rkListNode *node = manager->KernelActorsList->m_Head; node != nullptr;
       node = node->m_Next) {
    if (node->m_Object == actor) return true;
  }
  return false;
}

void SetView(rkActorManager *manager, int32_t view) {
  if (manager != nullptr && manager->m_CameraActor != nullptr) {
    manager->m_CameraActor->SetViewMode(view);
  }
}

}  // namespace

// Indexed by the start place minus one, since start places count from 1.
const rkGridPlace g_RaceGrid[RKRACE_MAX_RACERS] = {
    {-22.1f, -3.4f, 52.1f, kGridHeading},
    {-23.3f, -3.4f, 50.0f, kGridHeading},
    {-24.6f, -3.4f, 47.4f, kGridHeading},
    {-26.0f, -3.4f, 44.9f, kGridHeading},
};

rkRaceRecord::rkRaceRecord(rkActor *actor, rkActionFollowPath *pathAction, uint32_t startPlace)
    : rkContainer(nullptr),
      m_PenaltyEnd(0),
      m_Actor(actor),
      m_PathAction(pathAction),
      m_StartPlace(startPlace) {
  // Only the actor is held. The path action is a plain pointer that the record neither holds nor
  // releases, so it must outlive its use through the record.
  if (m_Actor != nullptr) m_Actor->Hold();
}

rkRaceRecord::~rkRaceRecord() {
  if (m_Actor != nullptr) m_Actor->Release();
}

// ---------------------------------------------------------------------------------------------
// Race list

rkRaceList::rkRaceList()
    : m_Racers(nullptr),
      m_ProgressTable(nullptr),
      m_ProgressCount(0),
      m_RankHead(nullptr),
      m_RankTail(nullptr),
      m_RankCurrent(nullptr),
      m_RankCount(0) {}

rkRaceList::~rkRaceList() {
  // The bodies are hidden while the records can still be reached; after RemoveAll the list no
  // longer leads to the actors.
  for (rkListNode *node = m_Racers.m_Head; node != nullptr; node = node->m_Next) {
    rkRaceRecord *record = static_cast<rkRaceRecord *>(node->m_Object);
    if (record->m_Actor != nullptr && record->m_Actor->m_Moveable != nullptr) {
      record->m_Actor->m_Moveable->Hide();
    }
  }
  m_Racers.RemoveAll();
  ClearRanking();
  delete[] m_ProgressTable;
}

void rkRaceList::AddRacer(rkActor *actor, rkActionFollowPath *pathAction, uint32_t startPlace) {
  rkRaceRecord *record = new (std::nothrow) rkRaceRecord(actor, pathAction, startPlace);
  if (record == nullptr) return;
  // A record the list did not take has no other owner and is deleted here, which also releases the
  // actor.
  if (!m_Racers.AddRear(record)) delete record;
}

// A hit also makes the node current, which is how CurrentRecord gets its answer. A miss leaves the
// earlier current node in place, so the result must be tested before CurrentRecord is used.
int32_t rkRaceList::FindRacer(const rkActor *actor) {
  for (rkListNode *node = m_Racers.m_Head; node != nullptr; node = node->m_Next) {
    if (static_cast<rkRaceRecord *>(node->m_Object)->m_Actor == actor) {
      m_Racers.m_Current = node;
      return 1;
    }
  }
  return 0;
}

rkRaceRecord *rkRaceList::CurrentRecord() const {
  return m_Racers.m_Current != nullptr ? static_cast<rkRaceRecord *>(m_Racers.m_Current->m_Object)
                                       : nullptr;
}

// Counts from 0 in the order the racers were added, the same numbering the rank nodes store. An
// index past the end gives null.
rkRaceRecord *rkRaceList::Record(uint32_t index) const {
  rkListNode *node = m_Racers.m_Head;
  for (uint32_t i = 0; node != nullptr && i < index; ++i) node = node->m_Next;
  return node != nullptr ? static_cast<rkRaceRecord *>(node->m_Object) : nullptr;
}

void rkRaceList::ResetAll(rkActorManager *manager) {
  for (rkListNode *node = m_Racers.m_Head; node != nullptr; node = node->m_Next) {
    rkRaceRecord *record = static_cast<rkRaceRecord *>(node->m_Object);
    rkActor *actor = record->m_Actor;
    // Kernel actors stay active and visible; only their penalty, path action and sequence are
    // reset with the others.
    if (actor != nullptr && !IsKernelActor(manager, actor)) {
      if (manager != nullptr) manager->PassivateActor(actor);
      if (actor->m_Moveable != nullptr) actor->m_Moveable->Hide();
    }
    record->m_PenaltyEnd = 0;
    if (record->m_PathAction != nullptr) {
      record->m_PathAction->Reset();
      if (record->m_PathAction->m_Sequence != nullptr) record->m_PathAction->m_Sequence->Reset();
    }
  }
}

void rkRaceList::StartRace(rkActorManager *manager, const rkGridPlace grid[RKRACE_MAX_RACERS]) {
  // The table is made once, with one zeroed slot for each racer present at the first start, and
  // kept for later races. If the allocation fails the count stays 0 and UpdateRanking ranks
  // nobody.
  if (m_ProgressTable == nullptr && m_Racers.m_Count > 0) {
    m_ProgressTable = new (std::nothrow) float[m_Racers.m_Count]();
    m_ProgressCount = m_ProgressTable != nullptr ? m_Racers.m_Count : 0;
  }
  ClearRanking();
  // Until the first UpdateRanking the order is simply that of the racer list, not that of the
  // start places.
  for (uint32_t i = 0; i < m_Racers.m_Count; ++i) AppendRank(i);
  for (rkListNode *node = m_Racers.m_Head; node != nullptr; node = node->m_Next) {
    rkRaceRecord *record = static_cast<rkRaceRecord *>(node->m_Object);
    if (record->m_PathAction != nullptr) record->m_PathAction->Reset();
    rkActor *actor = record->m_Actor;
    if (actor == nullptr) continue;
    if (manager != nullptr) manager->ActivateActor(actor);
    QnMoveable *body = actor->m_Moveable;
    if (body != nullptr) {
      // When the view mode is 0 the player's own body is not shown here, though it is still placed
      // on the grid.
      const bool cockpit = manager != nullptr && actor == manager->m_PlayerActor &&
                           manager->m_CameraActor != nullptr &&
                           manager->m_CameraActor->m_ViewMode == 0;
      if (!cockpit) body->Show();
      const uint32_t place = record->m_StartPlace;
      // Place 3 takes entry 2, at x -24.6. A place of 0 or beyond the grid falls back to the first
      // entry, and racers with the same place share one spot.
      const rkGridPlace &spot = grid[place >= 1 && place <= RKRACE_MAX_RACERS ? place - 1 : 0];
      body->SetPosition(spot.x, spot.y, spot.z, nullptr);
      body->SetRotation(0.0f, 1.0f, 0.0f, spot.heading, nullptr);
    }
    actor->m_Speed = 0.0f;
  }
}

// Works in two passes: the first stores the progress and sends each racer its status, the second
// rebuilds the ranking from the stored progress. The second needs the whole table filled, so they
// cannot be merged.
void rkRaceList::UpdateRanking(rkActorManager *manager, int32_t lapsToWin, int32_t freeze) {
  const uint32_t now = rkActionTime();
  uint32_t i = 0;
  for (rkListNode *node = m_Racers.m_Head; node != nullptr; node = node->m_Next, ++i) {
    rkRaceRecord *record = static_cast<rkRaceRecord *>(node->m_Object);
    rkActionFollowPath *path = record->m_PathAction;
    if (i < m_ProgressCount) m_ProgressTable[i] = path != nullptr ? path->m_Progress : 0.0f;
    int32_t status;
    // An end time of 0 means no penalty. The run that sees the end pass still sends the penalty
    // status; the racer gets its racing or finished status from the next run on.
    if (record->m_PenaltyEnd != 0) {
      status = RKRACE_STATUS_PENALTY;
      // Signed difference of the clock: "now later than the end".
      if (static_cast<int32_t>(now - record->m_PenaltyEnd) > 0) record->m_PenaltyEnd = 0;
    } else {
      // A racer without a path action counts as having no laps, so it stays racing as long as the
      // laps to win are above 0.
      const uint32_t laps = path != nullptr ? static_cast<uint32_t>(path->m_Laps) : 0;
      status = laps < static_cast<uint32_t>(lapsToWin) ? RKRACE_STATUS_RACING
                                                       : RKRACE_STATUS_OVER;
    }
    if (manager != nullptr && record->m_Actor != nullptr) {
      manager->SendStimulus(record->m_Actor, STIM_RACESTATUS, status, 0);
    }
  }
  // With freeze set, statuses and progress go on but the order stays as the last unfrozen call
  // left it.
  if (freeze) return;
  ClearRanking();
  // Racers added after the table was made have no slot, so the smaller count keeps the reads
  // inside the table.
  const uint32_t count = m_ProgressCount < m_Racers.m_Count ? m_ProgressCount : m_Racers.m_Count;
  for (uint32_t racer = 0; racer < count; ++racer) {
    rkRankNode *place = m_RankHead;
    // Insertion sort, highest progress first. With equal progress the later racer goes in front:
    // values 2, 5 and 5 give the order 2, 1, 0. A progress that is not a number fails every
    // comparison and goes behind those already placed.
    while (place != nullptr && !(m_ProgressTable[racer] >= m_ProgressTable[place->m_Racer])) {
      place = place->m_Next;
    }
    InsertRankBefore(place, racer);
  }
}

// A null position means the end of the list. If no node can be made, the racer is missing from the
// ranking until the next rebuild.
void rkRaceList::InsertRankBefore(rkRankNode *before, uint32_t racer) {
  if (before == nullptr) {
    AppendRank(racer);
    return;
  }
  rkRankNode *node = new (std::nothrow) rkRankNode{before->m_Prev, before, racer};
  if (node == nullptr) return;
  // Without a predecessor the new node becomes the head. The tail needs no change, as the node
  // before which it goes stays behind it.
  if (before->m_Prev != nullptr) {
    before->m_Prev->m_Next = node;
  } else {
    m_RankHead = node;
  }
  before->m_Prev = node;
  ++m_RankCount;
}

void rkRaceList::AppendRank(uint32_t racer) {
  rkRankNode *node = new (std::nothrow) rkRankNode{m_RankTail, nullptr, racer};
  if (node == nullptr) return;
  if (m_RankTail != nullptr) {
    m_RankTail->m_Next = node;
  } else {
    m_RankHead = node;
  }
  m_RankTail = node;
  ++m_RankCount;
}

void rkRaceList::ClearRanking() {
  while (m_RankHead != nullptr) {
    rkRankNode *next = m_RankHead->m_Next;
    delete m_RankHead;
    m_RankHead = next;
  }
  // The tail and current pointers would otherwise still point to deleted nodes, and AppendRank
  // would write through the tail.
  m_RankTail = m_RankCurrent = nullptr;
  m_RankCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Race manager

rkActionRaceMan::rkActionRaceMan(rkActionSequence *sequence)
    : rkAction(sequence, "RACEMAN", 0, 2, 1, RKACTION_JUMPNEXTRESET),
      m_RaceList(new rkRaceList()),
      m_State(0),
      m_Finished(0),
      m_MaxRacers(RKRACE_MAX_RACERS),
      m_RacerCount(0),
      m_LapsToWin(3),
      m_PlayerLaps(0),
      m_AnnouncedLaps(0),
      m_PlayerReversed(0),
      m_FinishTime(0) {}

// Deleting the list also hides the bodies of all racers still in it.
rkActionRaceMan::~rkActionRaceMan() { delete m_RaceList; }

int32_t rkActionRaceMan::AddRacer(rkActionFollowPath *pathAction, uint32_t startPlace) {
  // The limit is checked here, not in the list; a full race is reported as -1 and leaves the list
  // unchanged.
  if (m_RacerCount >= m_MaxRacers) return -1;
  m_RaceList->AddRacer(pathAction != nullptr ? pathAction->GetActor() : nullptr, pathAction,
                       startPlace);
  ++m_RacerCount;
  return 1;
}

void rkActionRaceMan::Start(int32_t laps) {
  // Zero laps keeps the number set before, which is 3 after construction.
  if (laps != 0) m_LapsToWin = laps;
  m_State = RKRACE_SETUP;
  m_Finished = 0;
  m_PlayerLaps = 0;
  m_AnnouncedLaps = 0;
  if (m_Sequence != nullptr) m_Sequence->Launch();
}

void rkActionRaceMan::SetState(int32_t state) {
  rkActorManager *manager = GetActorManager();
  if (state == RKRACE_SETUP) {
    m_Finished = 0;
    if (m_Sequence != nullptr) m_Sequence->Launch();
  } else if (state == RKRACE_RACING && manager != nullptr) {
    manager->m_KeyCommandState = 0;
  }
  m_State = state;
}

void rkActionRaceMan::Reset() {
  rkActorManager *manager = GetActorManager();
  if (manager != nullptr) manager->m_KeyCommandState = 0;
  m_State = RKRACE_SETUP;
  m_AnnouncedLaps = 0;
  m_RaceList->ResetAll(manager);
  if (m_Sequence != nullptr) m_Sequence->Reset();
}

// Ranks count from 1, the returned racer from 0: with the order 2, 1, 0, rank 1 gives racer 2. An
// invalid rank or an empty ranking gives -1, and a ranking shorter than the rank gives its last
// racer.
int32_t rkActionRaceMan::GetRankedRacer(uint32_t rank) {
  if (rank == 0 || rank > m_RacerCount || m_RaceList->m_RankHead == nullptr) return -1;
  rkRankNode *node = m_RaceList->m_RankHead;
  for (uint32_t i = 1; i < rank && node->m_Next != nullptr; ++i) node = node->m_Next;
  return static_cast<int32_t>(node->m_Racer);
}

void rkActionRaceMan::SetRacerSpeed(uint32_t racer, float speed) {
  // Written as a negation so that a speed that is not a number is refused together with zero and
  // negative ones.
  if (racer >= m_RacerCount || !(speed > 0.0f)) return;
  rkRaceRecord *record = m_RaceList->Record(racer);
  if (record != nullptr && record->m_PathAction != nullptr) {
    record->m_PathAction->m_MaxSpeed = speed;
  }
}

// Besides answering, this copies the player's laps and direction into the manager and moves the
// list's current racer. If the player is not in the list or has no path action, the laps copied
// last decide.
int32_t rkActionRaceMan::IsOver() {
  rkActorManager *manager = GetActorManager();
  if (manager != nullptr && m_RaceList->FindRacer(manager->m_PlayerActor)) {
    rkActionFollowPath *path = m_RaceList->CurrentRecord()->m_PathAction;
    if (path != nullptr) {
      m_PlayerLaps = path->m_Laps;
      m_PlayerReversed = path->m_Reversed;
    }
  }
  return m_PlayerLaps >= m_LapsToWin ? 1 : 0;
}

void rkActionRaceMan::Execute() {
  rkActorManager *manager = GetActorManager();
  // On the run where the counter still has its initial value the state is forced to setup, and the
  // switch below carries that out in the same run.
  if (m_Counter == m_CounterInit) {
    rkAction::Execute();
    m_State = RKRACE_SETUP;
  }
  switch (m_State) {
    case RKRACE_SETUP:
      if (manager != nullptr && m_RaceList->FindRacer(manager->m_PlayerActor)) {
        rkActionFollowPath *path = m_RaceList->CurrentRecord()->m_PathAction;
        if (path != nullptr) {
          // The tracking bit is set or cleared at each setup, so a race in another game mode does
          // not inherit it from an earlier one.
          if (manager->m_GameMode == 4) {
            path->m_FollowMode |= RKFOLLOW_TRACKING;
          } else {
            path->m_FollowMode &= ~RKFOLLOW_TRACKING;
          }
        }
      }
      m_RaceList->StartRace(manager, g_RaceGrid);
      if (manager != nullptr) manager->m_KeyCommandState = 1;
      SetView(manager, 0);
      m_AnnouncedLaps = 0;
      m_State = RKRACE_WAITING;
      break;
    case RKRACE_RACING:
      // The run that finds the race over still ranks unfrozen below, so the final order includes
      // the progress of that moment. From the next run on the order is frozen.
      if (IsOver()) {
        SetView(manager, 2);
        if (manager != nullptr) manager->m_KeyCommandState = 1;
        m_FinishTime = rkActionTime();
        m_State = RKRACE_FINISHING;
      }
      m_RaceList->UpdateRanking(manager, m_LapsToWin, 0);
      break;
    case RKRACE_FINISHING:
      // Only the flag changes; the state stays finishing, and the statuses keep going out each
      // run. The unsigned difference stays right when the clock wraps.
      if (rkActionTime() - m_FinishTime >= RKRACE_FINISH_MS) m_Finished = 1;
      m_RaceList->UpdateRanking(manager, m_LapsToWin, 1);
      break;
    default:
      break;
  }
}
