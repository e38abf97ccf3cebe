// Actors and the actor step.
#include "rkActor.h"

#include "QnMoveable.h"
#include "rkAction.h"
#include "rkActionSequence.h"
#include "rkListSearch.h"

// Wraps a moveable as an actor that runs action sequences in reaction to stimuli. The world matrix
// is saved on construction and put back on destruction, while position, axes and rotations in
// between go straight to the moveable. The three step entry points share RunStep, which takes the
// queued stimuli, matches them against the sequences and steps those sequences. In a split step
// group 0 goes first, because of the two only it swaps the stimulus queues.
rkActor::rkActor(rkActorManager *manager, QnMoveable *moveable, const char *name)
    : rkStimulusReceiver(name),
      m_OnGround(1),
      m_Speed(0.0f),
      m_Steering(0.0f),
      SequencesList(new rkList("SequencesList")),
      m_Manager(manager),
      m_Moveable(moveable),
      m_Group1Done(0),
      m_Stepping(0) {
  MatrixIdentity(m_SavedWorldMatrix);
  if (m_Moveable != nullptr) {
    m_Moveable->GetWorldMatrix(m_SavedWorldMatrix);
    const float *origin = m_SavedWorldMatrix.m[3];
    m_Moveable->SetPosition(origin[0], origin[1], origin[2], nullptr);
  }
  for (int i = 0; i < 3; ++i) m_LastPosition[i] = m_SavedWorldMatrix.m[3][i];
  for (int32_t &flag : m_Flags) flag = 0;
}

rkActor::~rkActor() {
  // Puts the moveable back where the constructor found it; the moveable itself is not deleted
  // here.
  if (m_Moveable != nullptr) m_Moveable->SetWorldMatrix(m_SavedWorldMatrix);
  delete SequencesList;
}

void rkActor::GetPosition(float &x, float &y, float &z) {
  // Without a moveable the caller gets this default-constructed vector, so the outputs are still
  // written.
  QnVector position;
  if (m_Moveable != nullptr) m_Moveable->GetPosition(position, nullptr);
  x = position.x;
  y = position.y;
  z = position.z;
}

void rkActor::SetPosition(float x, float y, float z) {
  if (m_Moveable != nullptr) m_Moveable->SetPosition(x, y, z, nullptr);
}

void rkActor::RefreshLastPosition() {
  GetPosition(m_LastPosition[0], m_LastPosition[1], m_LastPosition[2]);
}

void rkActor::GetLastPosition(float &x, float &y, float &z) const {
  x = m_LastPosition[0];
  y = m_LastPosition[1];
  z = m_LastPosition[2];
}

// Changes the remembered position only; the moveable stays where it is.
void rkActor::SetLastPosition(float x, float y, float z) {
  m_LastPosition[0] = x;
  m_LastPosition[1] = y;
  m_LastPosition[2] = z;
}

namespace {

// The moveable's unit axes in world coordinates (all zero without a moveable).
void WorldAxes(QnMoveable *moveable, QnVector &direction, QnVector &up, QnVector &right) {
  if (moveable != nullptr) moveable->GetOrientation(direction, up, right, nullptr);
}

}  // namespace

void rkActor::GetDirection(float &x, float &y, float &z) {
  QnVector direction, up, right;
  WorldAxes(m_Moveable, direction, up, right);
  x = direction.x;
  y = direction.y;
  z = direction.z;
}

void rkActor::GetUp(float &x, float &y, float &z) {
  QnVector direction, up, right;
  WorldAxes(m_Moveable, direction, up, right);
  x = up.x;
  y = up.y;
  z = up.z;
}

void rkActor::GetDirectionAndRight(float &dx, float &dy, float &dz, float &rx, float &ry,
                                   float &rz) {
  QnVector direction, up, right;
  WorldAxes(m_Moveable, direction, up, right);
  dx = direction.x;
  dy = direction.y;
  dz = direction.z;
  rx = right.x;
  ry = right.y;
  rz = right.z;
}

void rkActor::Rotate(float x, float y, float z, float angle) {
  // Passing the moveable as its own reference frame makes the axis one of its local axes.
  if (m_Moveable != nullptr) m_Moveable->Rotate(x, y, z, angle, m_Moveable);
}

void rkActor::RotateInWorld(float x, float y, float z, float angle) {
  // A null reference frame means the axis is given in world coordinates.
  if (m_Moveable != nullptr) m_Moveable->Rotate(x, y, z, angle, nullptr);
}

void rkActor::AddSequence(rkActionSequence *sequence) {
  if (sequence != nullptr) SequencesList->AddRear(sequence);
}

void rkActor::RemoveSequence(rkActionSequence *sequence) {
  // An ID of 0 is treated as no ID, so such a sequence is left in the list.
  if (sequence != nullptr && sequence->m_ID != 0) SequencesList->RemoveByID(sequence->m_ID);
}

rkActionSequence *rkActor::FindSequence(const char *name) {
  return static_cast<rkActionSequence *>(rkListFindName(SequencesList, name));
}

// ---------------------------------------------------------------------------------------------
// The step.

void rkActor::MatchStimulus(rkActionSequence *sequence, rkStimulus *stimulus, int32_t passive) {
  auto take = [sequence, stimulus]() {
    sequence->m_LaunchParam1 = stimulus->m_Param1;
    sequence->m_LaunchParam2 = stimulus->m_Param2;
  };
  if (passive) {
    // A passive actor's sequences can be started, never stopped.
    if (sequence->IsInLaunchList(stimulus)) {
      take();
      sequence->Launch();
    }
    return;
  }
  // Drive keys only refresh the launch parameters: a running sequence is not restarted.
  const bool launches = stimulus->m_Type != STIM_DRIVEKEYS;
  if (sequence->IsInResetList(stimulus)) {
    // The parameters are copied before Reset and again before Launch, so the launch sees this
    // stimulus's values whatever Reset does to them. Reset runs for drive keys too; only the
    // launch is withheld.
    take();
    sequence->Reset();
    if (sequence->IsInLaunchList(stimulus)) {
      take();
      if (launches) sequence->Launch();
    }
  } else if (sequence->IsInInterruptList(stimulus)) {
    // Reset has priority over interrupt, and interrupt over launch. An interrupt leaves the launch
    // parameters untouched.
    sequence->Interrupt();
  } else if (sequence->IsInLaunchList(stimulus)) {
    take();
    if (launches) sequence->Launch();
  }
}

// Each chosen sequence is matched against the stimuli first and stepped after, so one launched by
// a stimulus is stepped in the same pass. Passive actors get the matching without the step.
void rkActor::RunStep(StepKind kind, int32_t passive) {
  if (m_Stepping) return;  // an action (de)activating its own actor: the outer step goes on
  // Leaving here skips the queue swap as well, so an actor without sequences does not take its
  // stimuli.
  if (SequencesList == nullptr || SequencesList->m_Count == 0) return;
  m_Stepping = 1;
  SequencesList->m_Current = SequencesList->m_Head;
  // Group 1 finishes a step that group 0 began, so it neither swaps the queues nor matches
  // stimuli.
  const bool matches = kind != kStepGroup1;
  if (matches) SwapQueues();
  // Read after the swap, so that it names the list holding the stimuli just taken.
  const rkList *taken = StimuliiInComputeList;
  const bool hasStimuli = matches && taken->m_Count != 0;
  // Actions may walk (and move the cursor of) the sequence list; this walk keeps its own node.
  for (rkListNode *node = SequencesList->m_Head; node != nullptr; node = node->m_Next) {
    rkActionSequence *sequence = static_cast<rkActionSequence *>(node->m_Object);
    // A full step passes both group tests and so visits the sequences of either group.
    if (kind == kStepGroup0 && sequence->m_Group != RKSEQ_GROUP_BEFORE) continue;
    if (kind == kStepGroup1 && sequence->m_Group != RKSEQ_GROUP_AFTER) continue;
    if (hasStimuli) {
      for (rkListNode *s = taken->m_Head; s != nullptr; s = s->m_Next) {
        MatchStimulus(sequence, static_cast<rkStimulus *>(s->m_Object), passive);
      }
    }
    if (!passive) sequence->Step();
    if (!passive || hasStimuli) {
      // Collision details handed over at launch are wiped after one step. The action is fetched
      // after Step because the step may have moved on to another one.
      rkAction *action = sequence->GetCurrentAction();
      if (action != nullptr) action->SetCollisionInfo(nullptr, 0.0f, 0.0f);
    }
  }
  m_Stepping = 0;
}

void rkActor::Step(int32_t passive) { RunStep(kStepFull, passive); }

void rkActor::StepGroup0(int32_t passive) { RunStep(kStepGroup0, passive); }

void rkActor::StepGroup1(int32_t passive) { RunStep(kStepGroup1, passive); }
