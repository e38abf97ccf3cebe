// The camera actor "TheCamera": places the scene's camera relative to the player's car at the
// end of every frame step. Its moveable is the scene's camera (not owned); it is not in the
// manager's actor lists. Views: 0 the driver's seat, 1 behind the car with a damped turn, 2 a
// fixed world point, 3 a point ahead and beside the car; 2 and 3 keep the camera aimed at it.
#pragma once

#include <cstdint>

#include "rkAction.h"
#include "rkActor.h"
#include "rkTable2D.h"

class QnMoveable;
class rkActionCameraIntro;
class rkActorManager;

#define RKCAMERA_VIEWS 4  // rows of the view-offset table

class rkCameraActor : public rkActor {
 public:
  // The target is the manager's player actor's moveable (NULL without a manager, a player or
  // its body: the camera then stays where it is). Builds the view offsets and the intro, then
  // selects initialView.
  rkCameraActor(int32_t initialView, rkActorManager *manager, QnMoveable *cameraMoveable,
                const char *name);
  ~rkCameraActor() override;

  // Fills the 4 x 3 offset table and the view settings and creates "ASeqIntro" with its armed,
  // active swing action. 1, or 0 when the table could not be allocated.
  int32_t BuildIntro();
  // Ignored while the view is locked. A view above 3 (or negative) uses row 3 and behaves as 2.
  void SetViewMode(int32_t view);
  // Called by the manager after the actors have stepped, once per frame.
  void Update();
  // Row clamped to the table's rows; index clamped to 0..2.
  void AddToViewOffset(int32_t row, float dx, float dy, float dz);
  void AddToOffset(int32_t index, float value);
  // Elapsed ms / 66 since the previous call (no cap); 1.0 on the first call.
  float GetFrameFactor();
  // The intro sequence's swing action, or NULL.
  rkActionCameraIntro *GetIntro();

  int32_t m_IntroRunning;   // 1: Update also steps this actor's sequences (the intro)
  int32_t m_ViewLocked;     // 1: SetViewMode does nothing and view 1's turn is not damped
  float m_SpeedPull;        // view 3: offset z pulled back by this times the car's speed
  int32_t m_SideToggle;     // alternates at every selection of view 3
  float m_View3Reach;       // view 3 is selected again when offset z < -m_View3Reach
  float m_TurnAngle;        // view 1's turn about the car's up axis, radians
  float m_TurnInput;        // turn request per frame, written by the car-driving action
  float m_TurnReturn;       // per frame-time unit
  float m_TurnMax;          // radians, either side
  float m_Tilt;             // view 1's downward tilt, radians
  float m_Offset[3];        // views 0, 1, 3: in the car's frame; view 2: a world position
  QnMoveable *m_Target;     // not owned; the player car's moveable, refreshed by SetViewMode
  rkTable2D<float> m_ViewOffsets;  // RKCAMERA_VIEWS rows of (x right, y up, z forward)
  int32_t m_ViewMode;
  int32_t m_TimingState;    // RKACTION_TIMING_...
  uint32_t m_LastTime;      // rkActionTime at the last measurement

 private:
  void RefreshTarget();
  void UpdateTurn(float factor);
  void AimAtTarget();
};

// The intro swing ("FOLLOWPATH"): slides the camera in from the side of view 1's point, then
// swings it half around the car, one fixed amount per camera update; at the end it unlocks the
// view, selects view 1 and clears the camera's m_IntroRunning. It never stops itself.
class rkActionCameraIntro : public rkAction {
 public:
  rkActionCameraIntro(rkActionSequence *sequence, float sideSpeed, float startDistance,
                      float turnSpeed, rkCameraActor *camera);
  ~rkActionCameraIntro() override;

  void Execute() override;
  // Back to phase 0 with the accumulators at their starts; turns and shifts the camera's
  // current view to the swing's start.
  void Rearm();

  float m_SideSpeed;      // offset x added per call in phase 1
  float m_StartDistance;  // how far to the side the swing starts
  float m_TurnSpeed;      // radians per call in phase 2
  int32_t m_Phase;        // 0 select and lock, 1 slide in, 2 swing round
  float m_SideAccumulator;
  float m_TurnAccumulator;
  rkCameraActor *m_Camera;  // not owned
};
