// The camera actor and its intro swing.
#include "rkCameraActor.h"

#include <cmath>

#include "QnMoveable.h"
#include "rkActionSequence.h"
#include "rkActorManager.h"

namespace {

// Places a camera relative to the player's car in one of four views and plays an intro that swings
// it into the chase view. SetViewMode loads a view's offset from a table into the working offset,
// and Update then positions the camera from it once per frame. Views 0 and 1 take over the car's
// whole matrix; the others set a position and turn the camera towards the car. During the intro
// the action locks the view and writes the camera's offset and turn angle itself.
const float kPi = 3.1415927f;
const float kFramePeriodInverse = 0.015151516f;  // 1 / 66 ms
// The root is about 0.007, so a near-level view less than roughly 0.4 degrees off is left alone.
const float kAimTolerance = 0.00005f;  // squared horizontal difference of the directions
const float kCircuitSeatRaise = 0.2f;  // view 0's offset y in the circuit race
const float kCircuitCloser = 2.0f;     // view 1's offset z in the circuit race
const int32_t kGameModeCircuit = 4;

// Offsets of views 0 to 3 (x right, y up, z forward in the car's frame).
const float kViewOffsets[RKCAMERA_VIEWS][3] = {
    {0.0f, 0.7f, 0.0f},
    {0.0f, 0.7f, -6.0f},
    {3.5f, 3.5f, 3.0f},
    {1.85f, 1.25f, 7.0f},
};

// The intro's amounts.
const float kIntroSideSpeed = 0.15f;
// At 0.15 per call the side run takes 54 calls: after 53 the sum is still -0.05, and the next one
// takes it above 0.
const float kIntroStartDistance = 8.0f;
// The half turn from -pi takes 53 calls at this speed.
const float kIntroTurnSpeed = 0.06f;

// asin of a value that rounding may have taken just outside -1 .. 1.
float SafeAsin(float value) {
  if (value > 1.0f) value = 1.0f;
  if (value < -1.0f) value = -1.0f;
  return std::asin(value);
}

}  // namespace

rkCameraActor::rkCameraActor(int32_t initialView, rkActorManager *manager,
                             QnMoveable *cameraMoveable, const char *name)
    : rkActor(manager, cameraMoveable, name),
      m_IntroRunning(0),
      m_ViewLocked(0),
      m_SpeedPull(0.0f),
      m_SideToggle(0),
      m_View3Reach(0.0f),
      m_TurnAngle(0.0f),
      m_TurnInput(0.0f),
      m_TurnReturn(0.0f),
      m_TurnMax(0.0f),
      m_Tilt(0.0f),
      m_Offset{0.0f, 0.0f, 0.0f},
      m_Target(nullptr),
      m_ViewMode(0),
      m_TimingState(RKACTION_TIMING_STARTED),
      m_LastTime(rkActionTime()) {
  RefreshTarget();
  // Has to precede SetViewMode, which reads the offset table filled here. SetViewMode then
  // overwrites the turn and offset that the intro's Rearm has changed.
  BuildIntro();
  SetViewMode(initialView);
}

rkCameraActor::~rkCameraActor() { m_ViewOffsets.Clear(); }

// The target is a cached plain pointer, renewed at each unlocked view change, so a new player is
// followed only from the next one.
void rkCameraActor::RefreshTarget() {
  rkActor *player = m_Manager != nullptr ? m_Manager->m_PlayerActor : nullptr;
  m_Target = player != nullptr ? player->m_Moveable : nullptr;
}

int32_t rkCameraActor::BuildIntro() {
  m_ViewOffsets.m_Shape = RKTABLE2D_FULL;
  const bool allocated = m_ViewOffsets.Allocate(RKCAMERA_VIEWS, 3) == 0;
  if (allocated) {
    for (int32_t row = 0; row < RKCAMERA_VIEWS; ++row) {
      // Cleared first because AddToViewOffset adds to what is there.
      for (uint32_t i = 0; i < 3; ++i) m_ViewOffsets.GetRow(row).GetAt(i) = 0.0f;
      AddToViewOffset(row, kViewOffsets[row][0], kViewOffsets[row][1], kViewOffsets[row][2]);
    }
  }
  m_Tilt = 0.2f;
  m_TurnMax = 0.5f;
  m_TurnReturn = 0.01f;
  // View 3 starts this far ahead of the car and ends as far behind it: 7 with the built-in
  // offsets.
  m_View3Reach = allocated ? m_ViewOffsets.GetRow(3).GetAt(2) : kViewOffsets[3][2];
  m_SpeedPull = 0.4f;

  rkActionSequence *intro = new rkActionSequence(this, "ASeqIntro", RKSEQ_RUNNING, 0, RKSEQ_NORMAL);
  rkActionCameraIntro *swing = new rkActionCameraIntro(intro, kIntroSideSpeed,
                                                       kIntroStartDistance, kIntroTurnSpeed, this);
  swing->Rearm();
  swing->SetActive(1);
  return allocated ? 1 : 0;
}

rkActionCameraIntro *rkCameraActor::GetIntro() {
  rkActionSequence *intro = FindSequence("ASeqIntro");
  // The cast relies on the swing being the first action of the intro sequence.
  return intro != nullptr ? static_cast<rkActionCameraIntro *>(intro->GetAction(0)) : nullptr;
}

// Changes the table, so a view shows it from the next SetViewMode on. Row 0 also shifts the point
// AimAtTarget looks at. A negative row counts as row 0.
void rkCameraActor::AddToViewOffset(int32_t row, float dx, float dy, float dz) {
  if (m_ViewOffsets.m_Rows == 0) return;
  rkTable2DRow<float> &offsets = m_ViewOffsets.GetRow(row < 0 ? 0u : static_cast<uint32_t>(row));
  offsets.GetAt(0) += dx;
  offsets.GetAt(1) += dy;
  offsets.GetAt(2) += dz;
}

// Changes only the working offset, which the next SetViewMode reloads. Indexes outside 0 to 2 are
// clamped.
void rkCameraActor::AddToOffset(int32_t index, float value) {
  if (index < 0) index = 0;
  if (index > 2) index = 2;
  m_Offset[index] += value;
}

// Gives the time since the last call in units of 66 ms, so 33 ms yields 0.5. The first call only
// starts the clock and returns 1.
float rkCameraActor::GetFrameFactor() {
  if (m_TimingState == RKACTION_TIMING_RUNNING) {
    const uint32_t now = rkActionTime();
    // Unsigned subtraction stays correct when the millisecond counter wraps round to 0.
    const float factor = static_cast<float>(now - m_LastTime) * kFramePeriodInverse;
    m_LastTime = now;
    return factor;
  }
  if (m_TimingState == RKACTION_TIMING_STARTED) {
    m_LastTime = rkActionTime();
    m_TimingState = RKACTION_TIMING_RUNNING;
  }
  return 1.0f;
}

void rkCameraActor::SetViewMode(int32_t view) {
  // While the intro holds the lock, a request for another view is dropped, not remembered.
  if (m_ViewLocked == 1) return;
  // A negative view reads as an unsigned row beyond the last: row 3, behaving as view 2.
  rkTable2DRow<float> &row = m_ViewOffsets.GetRow(static_cast<uint32_t>(view));
  for (uint32_t i = 0; i < 3; ++i) m_Offset[i] = row.GetAt(i);
  m_TurnAngle = 0.0f;
  RefreshTarget();
  const bool circuit = m_Manager != nullptr && m_Manager->m_GameMode == kGameModeCircuit;

  if (view == 0) {
    // View 0 sits inside the car, so the car is hidden; the other views show it again.
    if (m_Target != nullptr) m_Target->Hide();
    if (circuit) m_Offset[1] += kCircuitSeatRaise;
    m_ViewMode = 0;
    return;
  }
  if (m_Target != nullptr) m_Target->Show();
  if (view == 1) {
    // Brings the offset from -6 to -4, nearer to the car.
    if (circuit) m_Offset[2] += kCircuitCloser;
  } else if (view == 3) {
    // Successive calls alternate sides: x is 1.85 on one and -1.85 on the next.
    if (m_SideToggle == 0) {
      m_SideToggle = 1;
    } else {
      m_SideToggle = 0;
      m_Offset[0] = -m_Offset[0];
    }
  } else if (m_Target != nullptr) {
    // View 2 and any other: a world position taken from the car's place now.
    QnMatrix world;
    m_Target->GetWorldMatrix(world);
    QnVector point(m_Offset[0], m_Offset[1], m_Offset[2]);
    QnVector placed;
    MultiplyMatrixVector(placed, world, point);
    m_Offset[0] = placed.x;
    m_Offset[1] = placed.y;
    m_Offset[2] = placed.z;
  }
  m_ViewMode = view;
}

void rkCameraActor::UpdateTurn(float factor) {
  // Leaves the angle alone during the intro, which sets it directly.
  if (m_ViewLocked) return;
  if (m_TurnInput == 0.0f) {
    // Without input the angle eases back and stops exactly at 0. From 0.5, at a factor of 1, that
    // takes about 50 updates of 0.01.
    const float back = m_TurnReturn * factor;
    if (m_TurnAngle > 0.0f) {
      m_TurnAngle = m_TurnAngle > back ? m_TurnAngle - back : 0.0f;
    } else if (m_TurnAngle < 0.0f) {
      m_TurnAngle = m_TurnAngle < -back ? m_TurnAngle + back : 0.0f;
    }
    return;
  }
  m_TurnAngle += m_TurnInput;
  if (m_TurnAngle > m_TurnMax) m_TurnAngle = m_TurnMax;
  if (m_TurnAngle < -m_TurnMax) m_TurnAngle = -m_TurnMax;
}

void rkCameraActor::Update() {
  if (m_IntroRunning == 1) Step(0);
  // Called before the early return so that the clock keeps running without a target; otherwise the
  // next factor would cover the whole gap.
  const float factor = GetFrameFactor();
  if (m_Moveable == nullptr || m_Target == nullptr) return;

  if (m_ViewMode == 0 || m_ViewMode == 1) {
    QnMatrix world;
    m_Target->GetWorldMatrix(world);
    m_Moveable->SetWorldMatrix(world);
    if (m_ViewMode == 1) {
      UpdateTurn(factor);
      // Both turns come before the translation, which runs along the camera's own turned axes. The
      // camera therefore circles the car instead of spinning on the spot: at an angle of -pi the
      // offset behind the car puts it in front, looking back.
      Rotate(0.0f, 1.0f, 0.0f, m_TurnAngle);
      Rotate(-1.0f, 0.0f, 0.0f, m_Tilt);
    }
    m_Moveable->Translate(m_Offset[0], m_Offset[1], m_Offset[2], m_Moveable);
    return;
  }

  if (m_ViewMode == 3) {
    // Once the car has passed far enough, reloading view 3 puts the camera ahead again on the
    // other side.
    if (m_Offset[2] < -m_View3Reach) SetViewMode(3);
    rkActor *player = m_Manager != nullptr ? m_Manager->m_PlayerActor : nullptr;
    // The offset drifts back with the car's speed: at 0.5 it loses 0.2 per update. Reversing does
    // not push it forward.
    if (player != nullptr && player->m_Speed >= 0.0f) m_Offset[2] -= m_SpeedPull * player->m_Speed;
    QnVector carPosition;
    m_Target->GetPosition(carPosition, nullptr);
    m_Moveable->SetPosition(carPosition.x, carPosition.y, carPosition.z, nullptr);
    m_Moveable->Translate(m_Offset[0], m_Offset[1], m_Offset[2], m_Target);
  } else {
    // The offset is a world position here, so the camera stands still and only turns.
    m_Moveable->SetPosition(m_Offset[0], m_Offset[1], m_Offset[2], nullptr);
  }
  AimAtTarget();
}

void rkCameraActor::AimAtTarget() {
  QnVector camera, car;
  m_Moveable->GetPosition(camera, nullptr);
  m_Target->GetPosition(car, nullptr);
  // Aims at the car's position plus view 0's offset, added along the world axes, so a point 0.7
  // above the car by default.
  rkTable2DRow<float> &aim = m_ViewOffsets.GetRow(0);
  float dx = car.x + aim.GetAt(0) - camera.x;
  float dy = car.y + aim.GetAt(1) - camera.y;
  float dz = car.z + aim.GetAt(2) - camera.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0f) return;  // standing on the aimed point: no direction to turn to
  dx /= length;
  dy /= length;
  dz /= length;

  float cx, cy, cz;
  GetDirection(cx, cy, cz);
  // Only x and z are compared, so a purely vertical difference does not turn the camera.
  if ((dx - cx) * (dx - cx) + (dz - cz) * (dz - cz) <= kAimTolerance) return;

  // Turning about d x c by the angle between them brings c onto d.
  float ax = dy * cz - dz * cy;
  float ay = dz * cx - dx * cz;
  float az = dx * cy - dy * cx;
  const float sine = std::sqrt(ax * ax + ay * ay + az * az);
  float angle = SafeAsin(sine);
  // asin gives at most a quarter turn. For 120 degrees the sine yields 60, and the negative dot
  // product corrects it to 180 - 60 = 120.
  if (cx * dx + cy * dy + cz * dz < 0.0f) angle = kPi - angle;
  if (sine == 0.0f) {
    // Looking exactly away: half a turn about the camera's up axis (no axis to turn about).
    GetUp(ax, ay, az);
  }
  RotateInWorld(ax, ay, az, angle);

  // Level the horizon: turn about the new direction until the right vector is horizontal.
  float rx, ry, rz, ux, uy, uz;
  // The axes are read again because the turn above has changed them.
  GetDirectionAndRight(cx, cy, cz, rx, ry, rz);
  GetUp(ux, uy, uz);
  float roll = SafeAsin(ry);
  // An upside-down camera can also have a level right vector; a roll of 0 then becomes half a
  // turn.
  if (uy < 0.0f) roll = kPi - roll;
  RotateInWorld(cx, cy, cz, roll);
}

// ---------------------------------------------------------------------------------------------
// The intro swing.

rkActionCameraIntro::rkActionCameraIntro(rkActionSequence *sequence, float sideSpeed,
                                         float startDistance, float turnSpeed,
                                         rkCameraActor *camera)
    : rkAction(sequence, "FOLLOWPATH", 0, 2, 1, RKACTION_JUMPNEXTRESET),
      m_SideSpeed(sideSpeed),
      m_StartDistance(startDistance),
      m_TurnSpeed(turnSpeed),
      m_Phase(0),
      m_SideAccumulator(0.0f),
      m_TurnAccumulator(0.0f),
      m_Camera(camera) {}

rkActionCameraIntro::~rkActionCameraIntro() {}

// Sets the start pose: turned half round and shifted sideways. The shift is subtracted from the
// current offset, so a repeated call moves it further unless SetViewMode has reloaded it.
void rkActionCameraIntro::Rearm() {
  m_TurnAccumulator = -kPi;
  m_Phase = 0;
  m_SideAccumulator = -m_StartDistance;
  if (m_Camera == nullptr) return;
  m_Camera->m_TurnAngle = -kPi;
  m_Camera->m_Offset[0] -= m_StartDistance;
}

void rkActionCameraIntro::Execute() {
  if (m_Camera == nullptr) return;
  switch (m_Phase) {
    case 0:
      // Comes before the lock, which would block it, and before Rearm, whose turn and shift it
      // would wipe.
      m_Camera->SetViewMode(1);
      m_Camera->m_ViewLocked = 1;
      Rearm();
      // Set after Rearm, which puts the phase back to 0.
      m_Phase = 1;
      break;
    case 1:
      m_SideAccumulator += m_SideSpeed;
      if (m_SideAccumulator > 0.0f) {
        m_SideAccumulator = 0.0f;
        m_Phase = 2;
      }
      // The camera slides in with its turn still at -pi; the turn starts only in phase 2.
      m_Camera->m_Offset[0] += m_SideSpeed;
      break;
    case 2:
      m_TurnAccumulator += m_TurnSpeed;
      if (m_TurnAccumulator > 0.0f) {
        m_TurnAccumulator = 0.0f;
        m_Phase = 0;
        // Unlocking first lets SetViewMode reload the plain chase offset, removing the small
        // overshoot of the side run.
        m_Camera->m_ViewLocked = 0;
        m_Camera->SetViewMode(1);
        // Stops Update from stepping the sequence; phase 0 is already set for another run.
        m_Camera->m_IntroRunning = 0;
      }
      m_Camera->m_TurnAngle = m_TurnAccumulator;
      break;
    default:
      break;
  }
}
