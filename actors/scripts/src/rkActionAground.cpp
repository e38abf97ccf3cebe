// Ground following: the walker's step with the frame factor, the face test of a slide and the
// spin along the road edge.
#include "rkActionAground.h"

#include <cmath>

#include "rkActionSequence.h"
#include "rkActor.h"

// Keeps an actor on the ground mesh by letting the walker try a step and, when that step must
// slide, moving the actor along the edge and spinning it. The walker works on this action's
// m_GroundPos and the actor's m_Speed through pointers, so both must stay in place while it runs.
// Execute saves the previous ground position before the walk changes it. The ground is held from
// construction until destruction.
rkActionAground::rkActionAground(rkActionSequence *sequence, rkMeshInfo *ground, float over,
                                 float delta, float spinMax, float spinMin, float walkScale,
                                 int32_t smooth, const char *name)
    : rkAction(sequence, (name != nullptr && name[0] != '\0') ? name : "AGROUND", 0, 1, 1,
               RKACTION_LOOP),
      m_Walker(ground, RKWALK_FOLLOWER),
      m_GroundPos{0.0f, 0.0f, 0.0f},
      m_SpeedRef(nullptr),
      m_SpinMax(spinMax),
      m_SpinMin(spinMin),
      m_LaunchParam(0) {
  m_Walker.m_GroundPos = m_GroundPos;
  m_Delta = delta;
  m_Over = over;
  m_Smooth = smooth;
  m_WalkScale = walkScale;
  rkActor *actor = GetActor();
  m_Walker.m_Actor = actor;
  if (actor != nullptr) {
    actor->GetPosition(m_GroundPos[0], m_GroundPos[1], m_GroundPos[2]);
    m_SpeedRef = &actor->m_Speed;
    m_Walker.m_Speed = m_SpeedRef;
  }
  FindQuad(m_GroundPos[0], m_GroundPos[2]);
  if (m_Ground != nullptr) m_Ground->Hold();
  m_TimingState = RKACTION_TIMING_STARTED;
}

rkActionAground::~rkActionAground() {
  if (m_Ground != nullptr) m_Ground->Release();
}

void rkActionAground::ReadLaunchParams() {
  m_LaunchParam = m_Sequence != nullptr ? m_Sequence->m_LaunchParam2 : 0;
}

bool rkActionAground::Slide(float x, float y, float z, float f, const rkWalkStep &step) {
  rkActor *actor = GetActor();
  const rkWalkSlide slide = m_Walker.Slide(x, z, f);
  if (slide.roadEnded) return false;
  const float gx = m_GroundPos[0], gy = m_GroundPos[1], gz = m_GroundPos[2];
  // A slide that moved turns by at least m_SpinMin: with a maximum of 0.1, a minimum of 0.02 and a
  // cross of 0.1, the product 0.01 is raised to 0.02.
  const float spin = slide.moved ? std::fmax(m_SpinMin, slide.cross * m_SpinMax) : 0.0f;

  bool faceFound = true;
  bool accepted = LocateQuad(slide.x, slide.z, step.nearCount) != 0;
  if (accepted && m_Walker.HasFaces()) {
    faceFound = FindFace(slide.x, y, slide.z) != 0;
    accepted = faceFound;
  }
  if (accepted) {
    actor->SetPosition(slide.x, gy, slide.z);
    m_Walker.SetGroundPos(slide.x, gy, slide.z);
  } else {
    actor->SetPosition(gx, gy, gz);
  }
  if (m_Walker.HasFaces()) {
    // Without a face the actor is already back at its last ground position, so placement and spin
    // are skipped. A missing quad leaves faceFound true and goes on to the placement.
    if (!faceFound) return true;
    SetGroundPosition(step.referenceFace);
    actor->GetPosition(m_GroundPos[0], m_GroundPos[1], m_GroundPos[2]);
  }

  const float ratio = m_SpinMax != 0.0f ? spin / m_SpinMax : (spin > 0.0f ? 1.0f : 0.0f);
  // Side and direction together pick the sign of the spin. Launch parameter 1 suppresses the
  // negative spin and 2 the positive one, leaving m_Steering as it was.
  if ((slide.side == 1 && slide.forward == 1) || (slide.side == 2 && slide.forward == 0)) {
    if (m_LaunchParam != 1) {
      actor->Rotate(0.0f, 1.0f, 0.0f, -spin * f);
      actor->m_Steering = -ratio;
    }
  } else if (m_LaunchParam != 2) {
    actor->Rotate(0.0f, 1.0f, 0.0f, spin * f);
    actor->m_Steering = ratio;
  }
  return true;
}

void rkActionAground::Execute() {
  rkActor *actor = GetActor();
  if (actor == nullptr) return;
  actor->SetLastPosition(m_GroundPos[0], m_GroundPos[1], m_GroundPos[2]);
  ReadLaunchParams();
  const float f = GetTimeFactor();
  float x, y, z;
  actor->GetPosition(x, y, z);

  const rkWalkStep step = m_Walker.Walk(x, y, z);
  // A road that ends stops the car and ends the step.
  if (m_Walker.HasRoad() && m_Walker.MustSlide(step) && !Slide(x, y, z, f, step)) return;
  actor->m_OnGround = m_Airborne == 0 ? 1 : 0;
}
