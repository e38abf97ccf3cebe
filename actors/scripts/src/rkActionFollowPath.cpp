// Lane following: the collision-response base, the path-following action and its tracking mode.
#include "rkActionFollowPath.h"

#include <windows.h>

#include <cmath>

#include "QnMoveable.h"
#include "rkActionSequence.h"
#include "rkActionRaceMan.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkMeshInfo.h"
#include "rkPathSet.h"

// Moves cars along a set of lanes, each a row of points, and lets them change lane. Collision
// actions keep the data given to SetCollisionInfo until their Execute reads it; the lane chooser
// uses it to steer the actor's path action through LaneDown and LaneUp. The path action works in
// two modes: driving moves the car towards m_Point and steers at m_NextPoint, while tracking only
// watches a car moved elsewhere and finds its segment, lane and progress. In driving m_NextPoint
// is the point after m_Point, but in tracking it is the point behind, so the two must not be
// mixed.
rkActionCollision::rkActionCollision(rkActionSequence *sequence, const char *name,
                                     int32_t counterInit, int32_t counterEnd, int32_t step,
                                     int32_t mode)
    : rkAction(sequence, name, counterInit, counterEnd, step, mode),
      m_OtherActor(nullptr),
      m_CollisionValue(0.0f),
      m_CollisionFlag(0.0f) {}

rkActionCollision::~rkActionCollision() {}

// The values are stored as given. The bump takes square roots of both, so callers must pass
// squares.
void rkActionCollision::SetCollisionInfo(rkActor *other, float threshold, float distance) {
  m_OtherActor = other;
  m_CollisionValue = threshold;
  m_CollisionFlag = distance;
}

bool SideOfLine(float px, float pz, float ux, float uz, float vx, float vz) {
  const rkQuadVertex u(ux, uz), v(vx, vz);
  return rkMeshInfo::IsInnerSide(&u, &v, px, pz) != 0;
}

// ---------------------------------------------------------------------------------------------
// Lane choice

rkActionChoosePath::rkActionChoosePath(rkActionSequence *sequence, rkActionRaceMan *raceManager)
    : rkActionCollision(sequence, "CHOOSEPATH", 0, 2, 1, RKACTION_JUMPNEXTRESET),
      m_LaneWindow(3),
      m_ShiftDown(1),
      m_RaceManager(raceManager) {
  if (m_Sequence != nullptr) m_Sequence->m_Group = RKSEQ_GROUP_AFTER;
}

rkActionChoosePath::~rkActionChoosePath() {}

void rkActionChoosePath::Execute() {
  rkActor *actor = GetActor();
  rkActorManager *manager = GetActorManager();
  // Outside game mode 4 only the base step runs. In mode 4 no branch below calls it.
  if (manager == nullptr || manager->m_GameMode != 4) {
    rkAction::Execute();
    return;
  }
  if (m_RaceManager == nullptr || m_RaceManager->m_RaceList == nullptr) return;
  rkRaceList *racers = m_RaceManager->m_RaceList;
  if (!racers->FindRacer(actor)) return;
  // The path is kept in a local because the later FindRacer for the other car changes
  // CurrentRecord.
  rkActionFollowPath *path = racers->CurrentRecord()->m_PathAction;
  if (path == nullptr) return;

  if (m_OtherActor == nullptr) {
    // With no car to avoid, about 5 calls in 100 go down (95 to 99) and 5 go up (90 to 94), by one
    // or two lanes.
    const int32_t r = PlatformRand() % 100;
    const uint32_t n = static_cast<uint32_t>((PlatformRand() & 1) + 1);
    if (r >= 95) {
      path->LaneDown(n);
    } else if (r >= 90) {
      path->LaneUp(n);
    }
    return;
  }
  // Only a slower car is worth avoiding, and the dot product below drops one that lies behind.
  if (!(m_OtherActor->m_Speed < actor->m_Speed)) return;
  float ox, oy, oz, x, y, z, dx, dy, dz;
  m_OtherActor->GetPosition(ox, oy, oz);
  actor->GetPosition(x, y, z);
  actor->GetDirection(dx, dy, dz);
  if ((ox - x) * dx + (oy - y) * dy + (oz - z) * dz < 0.0f) return;
  if (!racers->FindRacer(m_OtherActor)) return;
  rkActionFollowPath *otherPath = racers->CurrentRecord()->m_PathAction;
  if (otherPath == nullptr) return;
  // Lanes are unsigned, so the difference is taken in 64 bits: lanes 1 and 3 give -2, not a huge
  // number. With a window of 3, gaps of 0 to 2 trigger a change.
  const int64_t gap = static_cast<int64_t>(otherPath->m_Lane) - static_cast<int64_t>(path->m_Lane);
  if ((gap < 0 ? -gap : gap) >= static_cast<int64_t>(m_LaneWindow)) return;
  if (m_ShiftDown) {
    path->LaneDown(1);
  } else {
    path->LaneUp(1);
  }
}

// ---------------------------------------------------------------------------------------------
// Lane following

rkActionFollowPath::rkActionFollowPath(rkActionSequence *sequence, rkPathSet *pathSet,
                                       uint32_t lane, float maxSpeed, float accel,
                                       float referenceLength, int32_t followMode,
                                       int32_t forward, uint32_t startPoint, float maxWheel,
                                       float wheelStep, float brake, const char *name)
    : rkAction(sequence, (name != nullptr && name[0] != '\0') ? name : "FOLLOWPATH", 0, 2, 1,
               RKACTION_JUMPNEXTRESET),
      m_PrevSteer(0.0f),
      m_PathSet(pathSet),
      m_pSpeed(nullptr),
      m_Brake(brake),
      m_WheelStep(wheelStep),
      m_MaxWheel(maxWheel),
      m_Wheel(0.0f),
      m_Accel(accel),
      m_MaxSpeed(maxSpeed),
      m_SteerCommand(0),
      m_SpeedCommand(0),
      m_Moving(0),
      m_FollowMode(followMode),
      m_Forward(forward),
      m_Point(startPoint),
      m_NextPoint(startPoint + 1),
      m_Started(0),
      m_Lane(lane),
      m_Reversed(0),
      m_Laps(0),
      m_Progress(0.0f),
      m_SegmentLength(0.0f) {
  (void)referenceLength;
  if (m_PathSet != nullptr) {
    // A lane number past the end falls back to lane 0.
    if (m_Lane >= m_PathSet->m_LaneCount) m_Lane = 0;
    // This reference is paired with the Release in the destructor.
    m_PathSet->m_RefCount++;
  } else {
    m_Lane = 0;
  }
  rkActor *actor = GetActor();
  if (actor != nullptr) {
    // This points into the actor, so it is valid only as long as the actor lives.
    m_pSpeed = &actor->m_Speed;
    // Undoes the scaling in Execute, which stores the steering as a fraction of the largest wheel
    // angle.
    m_Wheel = actor->m_Steering * maxWheel;
  }
}

rkActionFollowPath::~rkActionFollowPath() {
  if (m_PathSet != nullptr) m_PathSet->Release();
  m_PathSet = nullptr;
}

void rkActionFollowPath::Point(uint32_t lane, uint32_t index, float &x, float &z) const {
  // A missing point reads as (0, 0), so callers check the point and lane counts first where it
  // matters.
  rkPathPoint *point = m_PathSet != nullptr ? m_PathSet->GetPoint(lane, index) : nullptr;
  x = point != nullptr ? point->m_X : 0.0f;
  z = point != nullptr ? point->m_Z : 0.0f;
}

void rkActionFollowPath::ReadLaunchParams() {
  if (m_Sequence == nullptr) return;
  m_SpeedCommand = m_Sequence->m_LaunchParam1;
  m_SteerCommand = m_Sequence->m_LaunchParam2;
}

int32_t rkActionFollowPath::LaneDown(uint32_t n) {
  // The signed 64-bit result can go below zero and is then held at lane 0: lane 1 down by 2 gives
  // 0.
  const int64_t lane = static_cast<int64_t>(m_Lane) - static_cast<int64_t>(n);
  m_Lane = lane > 0 ? static_cast<uint32_t>(lane) : 0;
  return 1;
}

int32_t rkActionFollowPath::LaneUp(uint32_t n) {
  const uint32_t count = m_PathSet != nullptr ? m_PathSet->m_LaneCount : 0;
  const uint32_t last = count > 0 ? count - 1 : 0;
  // Comparing n with the lanes left avoids an overflow in m_Lane + n. With 5 lanes, lane 2 up by 3
  // stops at 4. The result is 1 even if the lane did not change.
  m_Lane = (m_Lane >= last || n >= last - m_Lane) ? last : m_Lane + n;
  return 1;
}

// Clearing m_Started makes the next Execute set up its points again. Speed, lane and wheel angle
// are kept.
void rkActionFollowPath::Reset() {
  m_Moving = 0;
  m_Started = 0;
  m_Point = 0;
  m_Counter = 0;
  m_Laps = 0;
  m_Reversed = 0;
  m_Progress = 0.0f;
  m_SegmentLength = 0.0f;
  if (m_Sequence != nullptr) m_Sequence->Interrupt();
}

void rkActionFollowPath::AdvancePoint() {
  const uint32_t count = m_PathSet != nullptr ? m_PathSet->m_PointCount : 0;
  // A lap is counted when the car reaches point 0 and moves on from it, not when point 0 becomes
  // the target.
  if (m_Point == 0) m_Laps++;
  if (m_NextPoint + 1 < count) {
    m_Point = m_NextPoint;
    // With 4 points and a loop flag of 2 the pairs run (1, 2), (2, 3), (3, 0), (0, 1). On an open
    // lane (2, 3) is followed by (3, 3), and the call after that ends the drive and sets (0, 1).
    m_NextPoint++;
  } else if (m_PathSet != nullptr && m_PathSet->m_LoopFlag == 2) {
    m_Point = m_NextPoint;
    m_NextPoint = 0;
  } else if (m_Point != m_NextPoint) {
    m_Point = m_NextPoint;
  } else {
    m_Moving = 0;
    Stop();
    m_Point = 0;
    m_NextPoint = 1;
  }
}

// Tells whether a position lies between the cross lines at points b (behind) and a (ahead), each
// drawn from lane 0 to the last lane.
bool rkActionFollowPath::InSegmentBand(float x, float z, uint32_t b, uint32_t a, int32_t first) {
  if (m_PathSet == nullptr || m_PathSet->m_LaneCount == 0) return false;
  const uint32_t outer = m_PathSet->m_LaneCount > 0 ? m_PathSet->m_LaneCount - 1 : 0;
  float p1x, p1z, p2x, p2z, p3x, p3z, p4x, p4z;
  Point(0, b, p1x, p1z);
  Point(outer, b, p2x, p2z);
  Point(0, a, p3x, p3z);
  Point(outer, a, p4x, p4z);
  // The corners are taken in one direction round the quad, p1, p2, p4, p3, so that the inner side
  // of each edge faces inwards. Swapping two of them would turn that test round.
  if (!SideOfLine(x, z, p1x, p1z, p2x, p2z) || !SideOfLine(x, z, p4x, p4z, p3x, p3z)) {
    return false;
  }
  // Only the first search also asks for a place between the outermost lanes. Later a car that has
  // left the road sideways still keeps its segment.
  if (!first) return true;
  return SideOfLine(x, z, p2x, p2z, p4x, p4z) && SideOfLine(x, z, p3x, p3z, p1x, p1z);
}

void rkActionFollowPath::TrackPosition(float x, float z) {
  if (m_PathSet == nullptr || m_PathSet->m_PointCount == 0 || m_PathSet->m_LaneCount == 0 ||
      GetActor() == nullptr) {
    return;
  }
  const uint32_t count = m_PathSet->m_PointCount;
  const uint32_t lanes = m_PathSet->m_LaneCount;
  // A target beyond the lane (a start point past its end) is taken as its last point.
  uint32_t a = m_Point < count ? m_Point : count - 1;
  uint32_t b;
  int32_t first = 0;
  // The first window ends at the start point. Taking a lap off lets the first crossing of point 0
  // bring the count to 0: with 10 points and a start at 0 the window is 9 to 0 on lap -1, then 0
  // to 1 on lap 0.
  if (m_Started == 0) {
    b = a == 0 ? count - 1 : a - 1;
    m_Started = 1;
    m_Laps--;
    first = 1;
  } else {
    b = m_NextPoint < count ? m_NextPoint : count - 1;
  }

  const int32_t lapsBefore = m_Laps;
  const float speed = Speed();
  // The car moves along the lane either driving forwards and facing onwards, or reversing and
  // facing back. m_Reversed is still the value from the previous call here.
  const bool onwards = (speed >= 0.0f && m_Reversed == 0) || (speed < 0.0f && m_Reversed == 1);
  bool found = false;
  for (uint32_t attempt = 0; attempt < count; ++attempt) {
    if (InSegmentBand(x, z, b, a, first)) {
      found = true;
      break;
    }
    // The window slides by one segment per try, at most once round the lane. Laps go up when point
    // 0 falls behind and down when it comes to lie ahead again.
    if (onwards) {
      b = a;
      a = a + 1 >= count ? 0 : a + 1;
      if (b == 0) m_Laps++;
    } else {
      a = b;
      b = b == 0 ? count - 1 : b - 1;
      if (a == 0) m_Laps--;
    }
  }
  // The point behind is taken with the point ahead even when the point ahead stays: after a
  // reset the point behind may still be the one ahead of an earlier window.
  if (found) {
    m_Point = a;
    m_NextPoint = b;
  } else {
    m_Laps = lapsBefore;  // a search that found nothing crossed no line
  }
  // The lanes are measured on the window of the points kept.
  a = m_Point < count ? m_Point : count - 1;
  b = m_NextPoint < count ? m_NextPoint : count - 1;

  // The first lane line with the car on its inner side wins. Beyond all of them m_Lane becomes the
  // lane count itself, one past the last valid index. The end points of the last line tested are
  // used below.
  uint32_t lane = lanes;
  float bx = 0.0f, bz = 0.0f, ax = 0.0f, az = 0.0f;
  for (uint32_t i = 0; i < lanes; ++i) {
    Point(i, b, bx, bz);
    Point(i, a, ax, az);
    if (SideOfLine(x, z, bx, bz, ax, az)) {
      lane = i;
      break;
    }
  }

  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
  GetActor()->GetDirection(dx, dy, dz);
  // The car is reversed when it faces the point behind rather than the one ahead.
  m_Reversed = dx * (bx - ax) + dz * (bz - az) > 0.0f ? 1 : 0;

  const float dist = std::sqrt((ax - x) * (ax - x) + (az - z) * (az - z));
  const float segment = std::sqrt((ax - bx) * (ax - bx) + (az - bz) * (az - bz));
  // Progress counts points, less the part of the segment still to go. With 10 points, lap 2, a = 3
  // and 5 of 20 units left it is 20 + 3 - 0.25 = 22.75. Point 0 ahead counts as 10, so that the
  // value does not drop at the line.
  const float k = static_cast<float>(a == 0 ? count : a);
  m_Progress = static_cast<float>(m_Laps) * static_cast<float>(count) + k;
  if (segment != 0.0f) m_Progress -= dist / segment;
  m_Lane = lane;
}

void rkActionFollowPath::Execute() {
  rkActor *actor = GetActor();
  if (actor == nullptr || m_PathSet == nullptr || m_PathSet->m_PointCount == 0 ||
      m_PathSet->m_LaneCount == 0) {
    return;
  }
  const uint32_t count = m_PathSet->m_PointCount;
  const uint32_t lanes = m_PathSet->m_LaneCount;

  float x = 0.0f, y = 0.0f, z = 0.0f;
  actor->GetPosition(x, y, z);

  if (m_FollowMode & RKFOLLOW_TRACKING) {
    TrackPosition(x, z);
    ReadLaunchParams();
    // Tracking changes the speed only to brake a reversing car, and stops it at 0.
    if (m_SpeedCommand == RKFOLLOW_SPEED_BRAKE && Speed() < 0.0f) {
      float v = Speed() + m_Brake;
      if (v > 0.0f) v = 0.0f;
      SetSpeed(v);
    }
    return;
  }

  // A drive begins at point 0 whatever start point the constructor got. The lap taken off here is
  // given back by AdvancePoint, which leaves lap 0 and point 1 as the target.
  if (m_Started == 0) {
    m_TimingState = RKACTION_TIMING_STARTED;
    m_Point = 0;
    m_NextPoint = 1;
    m_Laps--;
    AdvancePoint();
    m_Started = 1;
  }

  const float f = GetTimeFactor();
  ReadLaunchParams();
  float v = Speed();

  if (m_SteerCommand == RKFOLLOW_STEER_LANE_DOWN) {
    if (m_Lane > 0) m_Lane--;
  } else if (m_SteerCommand == RKFOLLOW_STEER_LANE_UP) {
    if (m_Lane + 1 < lanes) m_Lane++;
  }

  if (m_Wheel != 0.0f) actor->Rotate(0.0f, 1.0f, 0.0f, f * m_Wheel);

  switch (m_SpeedCommand) {
    case RKFOLLOW_SPEED_COAST:
      // Coasting runs the speed down to 0 from either side; the clamps keep a large time step from
      // reversing the car.
      if (v > 0.0f) {
        v -= m_Accel * f;
        if (v < 0.0f) v = 0.0f;
      } else if (v < 0.0f) {
        v += m_Accel * f;
        if (v > 0.0f) v = 0.0f;
      }
      break;
    case RKFOLLOW_SPEED_RACE:
      m_Moving = 1;
      // A reversing car is first slowed by the brake; the limit applies only once it accelerates
      // forwards.
      if (v < 0.0f) {
        v += m_Brake * f;
      } else {
        v += m_Accel * f;
        if (v > m_MaxSpeed) v = m_MaxSpeed;
      }
      break;
    case RKFOLLOW_SPEED_HALT:
    case RKFOLLOW_SPEED_HALT2:
    case RKFOLLOW_SPEED_BRAKE:
      // Both halt commands clear m_Moving, so the car is no longer moved along the lane while its
      // speed runs down. Braking keeps it moving.
      if (m_SpeedCommand != RKFOLLOW_SPEED_BRAKE) m_Moving = 0;
      if (v > 0.0f) {
        v -= m_Brake * f;
        if (v < 0.0f) v = 0.0f;
      } else if (v < 0.0f) {
        v += m_Brake * f;
        if (v > 0.0f) v = 0.0f;
      }
      break;
    default:
      break;
  }
  SetSpeed(v);

  const float d = v * f;
  if (m_Moving && d != 0.0f) {
    float tx, tz;
    Point(m_Lane, m_Point, tx, tz);
    float dx = tx - x, dz = tz - z;
    float dist = std::sqrt(dx * dx + dz * dz);
    float r = d;
    // When the step goes past the target, the car is set on it and the rest is spent towards the
    // next point: d = 5 with 2 to go leaves r = 3. At most one point is passed per call.
    if (dist < d) {
      if (actor->m_Moveable != nullptr) actor->m_Moveable->SetPosition(tx, y, tz, nullptr);
      x = tx;
      z = tz;
      AdvancePoint();
      r = d - dist;
      Point(m_Lane, m_Point, tx, tz);
      dx = tx - x;
      dz = tz - z;
      dist = std::sqrt(dx * dx + dz * dz);
      // The length is known only once a point has been reached; until then it is 0 and the
      // progress below has no fraction.
      m_SegmentLength = dist;
    }
    // The last point of an open lane ends the drive: the remainder is not spent heading back
    // for point 1.
    if (dist != 0.0f && m_Moving && actor->m_Moveable != nullptr) {
      actor->m_Moveable->Translate(dx * r / dist, 0.0f, dz * r / dist, nullptr);
    }
    Point(m_Lane, m_Point, tx, tz);
    const float dist2 = std::sqrt((tx - x) * (tx - x) + (tz - z) * (tz - z));
    const float k = static_cast<float>(m_Point == 0 ? count : m_Point);
    m_Progress = static_cast<float>(m_Laps) * static_cast<float>(count) + k;
    if (m_SegmentLength != 0.0f) m_Progress -= dist2 / m_SegmentLength;
  }

  float ux, uz;
  // Steering aims at the point after the target, so the car starts to turn before it gets to the
  // corner.
  Point(m_Lane, m_NextPoint, ux, uz);
  ux -= x;
  uz -= z;
  const float length = std::sqrt(ux * ux + uz * uz);
  if (length != 0.0f) {
    ux /= length;
    uz /= length;
  }
  float ddx = 0.0f, ddy = 0.0f, ddz = 0.0f;
  actor->GetDirection(ddx, ddy, ddz);
  // The cross product is the sine of the angle between facing and aim, so asin gives at most a
  // quarter turn either way.
  float s = ddx * uz - ddz * ux;
  // Rounding can carry the cross product of two unit vectors just past 1.
  if (s > 1.0f) s = 1.0f;
  if (s < -1.0f) s = -1.0f;
  const float a = std::asin(s);

  float w = m_Wheel;
  // Only turning further out is limited to m_WheelStep: w = 0.1, a = 0.4 and a step of 0.05 give
  // 0.15. A wheel on the other side or coming back to the middle takes the new angle at once, so w
  // = -0.2 gives 0.4. The largest angle caps both.
  if (a >= w) {
    if (w < 0.0f) {
      w = a;
    } else {
      w = (a - w <= m_WheelStep) ? a : w + m_WheelStep;
    }
    if (w > m_MaxWheel) w = m_MaxWheel;
  } else {
    if (w > 0.0f) {
      w = a;
    } else {
      w = (w - a <= m_WheelStep) ? a : w - m_WheelStep;
    }
    if (w < -m_MaxWheel) w = -m_MaxWheel;
  }
  m_Wheel = w;

  // q runs from -1 to 1, and a largest angle of 0 gives 0 rather than a division by zero. The
  // average with the previous q smooths the stored steering: a jump from 0 to 1 shows 0.5 first.
  const float q = m_MaxWheel != 0.0f ? w / m_MaxWheel : 0.0f;
  actor->m_Steering = (q + m_PrevSteer) * 0.5f;
  m_PrevSteer = q;

  actor->Rotate(0.0f, 1.0f, 0.0f, w);
}
