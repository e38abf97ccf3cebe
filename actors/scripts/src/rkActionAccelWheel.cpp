// The car driving action.
#include "rkActionAccelWheel.h"

#include <cmath>

#include "QnMoveable.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkCameraActor.h"

namespace {

// Turns the sequence's two launch parameters into a speed and a turning rate, then moves and turns
// the car's moveable by them. An Execute call reads the parameters, updates the speed kept in the
// actor, updates the turning rate and then applies both. The speed step comes first because a car
// that comes to rest also gets its turning rate zeroed, and steering must start from that value.
// The resulting ratio of turning rate to maximum is left in the actor's m_Steering, from which the
// constructor restores the rate.
const float kStopSpeed = 0.01f;         // below this (either way) a slowing car stops
const float kReverseKeep = 0.33333334f;  // a reversed turning rate loses a third per frame

}  // namespace

rkActionAccelWheel::rkActionAccelWheel(rkActionSequence *sequence, const char *name,
                                       float maxWheel, float incWheel, float maxSpeed,
                                       float incSpeed, float decMotor, float decBrake)
    : rkAction(sequence, (name != nullptr && name[0] != '\0') ? name : "ACCEL&WHEEL", 0, 1, 1,
               RKACTION_JUMPNEXTRESET),
      m_Actor(sequence != nullptr ? sequence->m_Actor : nullptr),
      m_SteerCommand(RKDRIVE_STEER_NONE),
      m_SteerState(0),
      m_IncWheel(incWheel),
      m_WheelSnap(incWheel * 0.25f),
      m_WheelBoost(0.0f),
      m_DecWheel(incWheel * 2.0f),
      m_MaxWheel(maxWheel),
      m_Wheel(0.0f),
      m_SkipMove(0),
      m_SpeedCommand(RKDRIVE_SPEED_NONE),
      m_IncSpeed(incSpeed),
      m_DecBrake(decBrake),
      m_DecMotor(decMotor),
      m_DecMotorReverse(decMotor * 2.0f),
      m_MaxSpeed(maxSpeed),
      m_pSpeed(nullptr) {
  if (m_Actor != nullptr) {
    m_pSpeed = &m_Actor->m_Speed;
    // m_Steering is a ratio, so multiplying by the maximum gives the rate back: 0.5 with a maximum
    // of 0.04 resumes at 0.02, and a new action continues the turn instead of starting straight.
    m_Wheel = m_Actor->m_Steering * m_MaxWheel;
  }
  m_TimingState = RKACTION_TIMING_STARTED;  // the first frame's factor is 1 and starts the clock
}

rkActionAccelWheel::~rkActionAccelWheel() {}

void rkActionAccelWheel::ReadLaunchParams() {
  if (m_Sequence == nullptr) return;
  m_SpeedCommand = m_Sequence->m_LaunchParam1;
  // The no-move form is plain acceleration plus a one-shot flag: the speed still grows and the car
  // still turns, but this frame's translation is left out.
  if (m_SpeedCommand == RKDRIVE_SPEED_ACCEL_NOMOVE) {
    m_SpeedCommand = RKDRIVE_SPEED_ACCEL;
    m_SkipMove = 1;
  }
  m_SteerCommand = m_Sequence->m_LaunchParam2;
}

void rkActionAccelWheel::Execute() {
  ReadLaunchParams();
  if (m_Actor == nullptr || m_pSpeed == nullptr) return;
  const float f = GetTimeFactor();
  float v = *m_pSpeed;

  // Speed.
  switch (m_SpeedCommand) {
    case RKDRIVE_SPEED_NONE:
      if (v > 0.0f) {
        v -= m_DecMotor * f;
        // The test also catches a step past zero, so coasting can't flip the car into reverse:
        // 0.05 less 0.045 gives 0.005, which becomes 0.
        if (v < kStopSpeed) {
          v = 0.0f;
          m_Wheel = 0.0f;
        }
      } else if (v < 0.0f) {
        v += m_DecMotorReverse * f;
        if (v > -kStopSpeed) {
          v = 0.0f;
          m_Wheel = 0.0f;
        }
      }
      break;
    case RKDRIVE_SPEED_ACCEL:
      // Above the maximum the speed eases down by steps rather than being cut to it; a car rolling
      // backwards is braked first, and normal acceleration starts from 0 upwards.
      if (v > m_MaxSpeed) {
        v -= m_IncSpeed * f;
      } else if (v < 0.0f) {
        v += m_DecBrake * f;
      } else {
        v += m_IncSpeed * f;
        if (v > m_MaxSpeed) v = m_MaxSpeed;
      }
      break;
    case RKDRIVE_SPEED_BRAKE:
    case RKDRIVE_SPEED_BRAKE_CTRL:
      if (v > 0.0f) {
        v -= m_DecBrake * f;
        if (v < kStopSpeed) {
          v = 0.0f;
          m_Wheel = 0.0f;
          m_SpeedCommand = RKDRIVE_SPEED_NONE;
        }
      } else if (v < 0.0f) {
        v += m_DecBrake * f;
        if (v > -kStopSpeed) {
          v = 0.0f;
          m_Wheel = 0.0f;
          m_SpeedCommand = RKDRIVE_SPEED_NONE;
        }
      }
      break;
    default:
      break;
  }
  *m_pSpeed = v;

  // Turning rate.
  float w = m_Wheel;
  float b = m_WheelBoost;
  switch (m_SteerCommand) {
    case RKDRIVE_STEER_NONE:
      if (w > 0.0f) {
        w -= m_DecWheel * f;
        if (w < 0.0f) w = 0.0f;
      } else if (w < 0.0f) {
        w += m_DecWheel * f;
        if (w > 0.0f) w = 0.0f;
      }
      // Clearing the state makes the next steering command begin with the starting kick, even if
      // the wheel has not yet come back to 0.
      m_SteerState = 0;
      break;
    case RKDRIVE_STEER_FIRST:
      if (w == 0.0f || m_SteerState == 0) {
        b = 0.5f * f * m_DecWheel;
        w = (f * m_DecWheel + m_IncWheel) * f;
        m_SteerState = RKDRIVE_STEER_FIRST;
      } else if (w < 0.0f) {
        // Steering against the present turn keeps two thirds of the rate and adds a step. With
        // m_IncWheel 0.01 and a frame factor of 1, -0.03 becomes -0.01, then about 0.0033; that is
        // past the snap value 0.0025, so the rate is set to 0 and the next frame starts afresh.
        w = (w - w * kReverseKeep) + m_IncWheel * f;
        if (w < m_WheelSnap) {
          m_SteerState = RKDRIVE_STEER_FIRST;
        } else {
          w = 0.0f;
          m_SteerState = 0;
        }
      } else {
        // The boost is used before it is halved, so the extra turn fades. With a factor of 1,
        // m_IncWheel 0.01 and m_DecWheel 0.02, the kick gives 0.03 and a boost of 0.01; the next
        // rates are 0.05 and 0.065.
        w = w + (f * b + m_IncWheel) * f;
        b = 0.5f * f * b;
        if (w >= m_MaxWheel) {
          w = m_MaxWheel;
          b = 0.0f;
        }
        m_SteerState = RKDRIVE_STEER_FIRST;
      }
      break;
    case RKDRIVE_STEER_SECOND:
      if (w == 0.0f || m_SteerState == 0) {
        b = 0.5f * m_DecWheel;
        w = -(f * m_DecWheel + m_IncWheel) * f;
        m_SteerState = RKDRIVE_STEER_SECOND;
      } else if (w > 0.0f) {
        w = (w - w * kReverseKeep) - m_IncWheel * f;
        if (w > m_WheelSnap) {
          m_SteerState = RKDRIVE_STEER_SECOND;
        } else {
          w = 0.0f;
          m_SteerState = 0;
        }
      } else {
        w = w - (f * b + m_IncWheel) * f;
        b = 0.5f * f * b;
        if (w <= -m_MaxWheel) {
          w = -m_MaxWheel;
          b = 0.0f;
        }
        m_SteerState = RKDRIVE_STEER_SECOND;
      }
      break;
    default:
      break;
  }
  m_Wheel = w;
  m_WheelBoost = b;

  // Moving and turning in the car's own frame.
  QnMoveable *moveable = m_Actor->m_Moveable;
  if (m_SkipMove) {
    m_SkipMove = 0;
  } else if (moveable != nullptr) {
    moveable->Translate(0.0f, 0.0f, v * f, moveable);
  }
  const float angle = f * w;
  if (moveable != nullptr) moveable->Rotate(0.0f, 1.0f, 0.0f, angle, moveable);

  // The chase camera lags behind the turn.
  rkActorManager *manager = m_Actor->m_Manager;
  if (manager != nullptr && manager->m_CameraActor != nullptr) {
    manager->m_CameraActor->m_TurnInput = -angle;
  }

  // The cockpit draws its wheel from the steering value: kept within -1 .. 1, and 0 when the
  // largest turning rate is 0 (or the ratio is not a number).
  float steering = 0.0f;
  if (m_MaxWheel != 0.0f) {
    steering = w / m_MaxWheel;
    // Tested before the limits because comparisons with a NaN are false and it would pass through
    // both.
    if (std::isnan(steering)) {
      steering = 0.0f;
    } else if (steering > 1.0f) {
      steering = 1.0f;
    } else if (steering < -1.0f) {
      steering = -1.0f;
    }
  }
  m_Actor->m_Steering = steering;
}
