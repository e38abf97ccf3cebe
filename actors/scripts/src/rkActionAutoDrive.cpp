// The automatic driver: road mode, following mode with its junction decisions, the route file
// and the ground step on the road quads.
#include "rkActionAutoDrive.h"

#include <cmath>
#include <cstdio>
#include <io.h>

#include <new>
#include <utility>

#include "QnMoveable.h"
#include "rkActionSequence.h"
#include "rkActor.h"

// Drives a car over road quads in two modes selected by m_Driving. In road mode the commands steer
// and accelerate it freely; once it moves forward on a quad, following mode takes it from one
// drive-line vertex to the next. At a junction the exits are analysed and the car slows until a
// command picks an open one. Commands come from the launch parameters or from a loaded route. Road
// quad and vertex indices are also used on the drive line, so the two meshes must be numbered
// alike.
int32_t rkActionAutoDrive::s_LastSpeedParam = 0;

namespace {

const float kDegreesToRadians = 3.1415927f * 0.0055555557f;

// Rounding can push the cross product of two unit vectors slightly beyond 1, where asin would
// return a NaN.
float ClampUnit(float s) { return s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s); }

}  // namespace

rkActionAutoDrive::rkActionAutoDrive(rkActionSequence *sequence, rkMeshInfo *road,
                                     rkMeshInfo *driveLine, float maxSpeed, float accel,
                                     float brake, float maxWheel, float wheelStep, uint32_t lane,
                                     float over, float walkScale, int32_t smooth, float delta,
                                     const char *name)
    : rkAction(sequence, (name != nullptr && name[0] != '\0') ? name : "AUTODRIVE", 0, 2, 1,
               RKACTION_JUMPNEXTRESET),
      m_Walker(road, RKWALK_DRIVER),
      m_DriveLine(driveLine != nullptr ? driveLine : road),
      m_LastPosition(nullptr),
      m_pSpeed(nullptr),
      m_TowardsCD(0),
      m_Lane(lane),
      m_Brake(brake),
      m_WheelStep(wheelStep),
      m_MaxWheel(maxWheel),
      m_Wheel(0.0f),
      m_Accel(accel),
      m_MaxSpeed(maxSpeed),
      m_TurnCommand(0),
      m_SpeedCommand(0),
      m_Target(0),
      m_Following(0),
      m_Exits(0),
      m_LookAhead(0),
      m_ExitTarget{0, 0, 0, 0},
      m_ExitTowardsCD{0, 0, 0, 0},
      m_ExitLookAhead{0, 0, 0, 0},
      m_Driving(0),
      m_ExitQuad{0, 0},
      m_TurnSide(0),
      m_Turning(0),
      m_RouteLoaded(0),
      m_RouteCount(0),
      m_RouteIndex(0),
      m_Route(nullptr),
      m_StartPos{0.0f, 0.0f, 0.0f},
      m_StartHeading(0.0f),
      m_RouteReversed(0) {
  m_Over = over;
  m_WalkScale = walkScale;
  m_Smooth = smooth;
  m_Delta = delta;
  // With an actor, this pointer and the walker's are both redirected to the actor's own last
  // position, so the actor must outlive this action's use of them. Without one, m_pSpeed stays
  // null and Execute returns at once.
  m_LastPosition = m_Walker.m_GroundPos;
  rkActor *actor = GetActor();
  m_Walker.m_Actor = actor;
  if (actor != nullptr) {
    m_Wheel = actor->m_Steering * maxWheel;
    m_pSpeed = &actor->m_Speed;
    m_LastPosition = actor->m_LastPosition;
    m_Walker.m_GroundPos = m_LastPosition;
    m_Walker.m_Speed = m_pSpeed;
    actor->m_OnGround = 1;
    float x, y, z;
    actor->GetPosition(x, y, z);
    FindQuad(x, z);
  }
  if (m_Road != nullptr) m_Road->Hold();
}

rkActionAutoDrive::~rkActionAutoDrive() {
  if (m_Road != nullptr) m_Road->Release();
  delete[] m_Route;
}

// ---------------------------------------------------------------------------------------------
// Route and commands

void rkActionAutoDrive::ReadLaunchParams() {
  if (m_Sequence == nullptr) return;
  const int32_t speed = m_Sequence->m_LaunchParam1;
  // A 2 repeated on successive reads counts once: 2, 2, 2 gives 2, 0, 0. The raw value is
  // remembered, not the filtered one, otherwise a held 2 would alternate between 2 and 0. The
  // memory is static, so the actions of this class share it.
  m_SpeedCommand = (speed == 2 && s_LastSpeedParam == 2) ? 0 : speed;
  s_LastSpeedParam = speed;
  m_TurnCommand = m_Sequence->m_LaunchParam2;
}

// Reads a count, then that many integers, into an array with one extra leading entry. A failure
// clears m_RouteLoaded, which makes Execute take its commands from the launch parameters.
void rkActionAutoDrive::ReadRoute(const char *fileName, float x, float y, float z,
                                  float heading) {
  if (fileName == nullptr || fileName[0] == '\0') {
    Error("\n\nErreur de fichier data\n", 0);
    m_RouteLoaded = 0;
    return;
  }
  FILE *file = _fopen(fileName, "r");
  if (file == nullptr) {
    char text[512];
    std::snprintf(text, sizeof(text), "\n\nImpossible d'ouvrir \"%s\"\n", fileName);
    Error(text, 0);
    m_RouteLoaded = 0;
    return;
  }
  // No file holds more values than bytes: a larger count reads as many as the file can hold.
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  m_RouteLoaded = 1;
  int32_t count = 0;
  if (std::fscanf(file, "%d\n", &count) != 1) count = 0;
  if (count < 1) {
    m_RouteLoaded = 0;
    std::fclose(file);
    return;
  }
  if (size >= 0 && count > size) count = static_cast<int32_t>(size);
  int32_t *route = new (std::nothrow) int32_t[static_cast<uint32_t>(count) + 1]();
  if (route == nullptr) {
    m_RouteLoaded = 0;
    std::fclose(file);
    return;
  }
  // The old route is released after the new array exists, so a failed allocation leaves the old
  // array valid.
  delete[] m_Route;
  m_Route = route;
  m_RouteCount = static_cast<uint32_t>(count) + 1;
  // Entry 0 is a built-in "accelerate" that gets the car moving. A file with count 3 and values 1,
  // 3, 2 gives {1, 1, 3, 2} and an m_RouteCount of 4.
  m_Route[0] = 1;
  for (int32_t i = 1; i <= count; ++i) {
    if (std::fscanf(file, "%d\n", &m_Route[i]) != 1) break;  // the rest stays 0
  }
  std::fclose(file);
  m_RouteIndex = 0;
  m_StartPos[0] = x;
  m_StartPos[1] = y;
  m_StartPos[2] = z;
  m_StartHeading = heading * kDegreesToRadians;
}

void rkActionAutoDrive::NextRouteEntry() {
  if (m_Route == nullptr || m_RouteCount == 0) return;
  if (m_RouteIndex >= m_RouteCount) m_RouteIndex = 0;
  const uint32_t v = static_cast<uint32_t>(m_Route[m_RouteIndex]);
  // Values 0 to 2 are speed commands; 3 and 4 become turn commands 1 and 2. The unsigned cast
  // sends negative values to the turn branch, where they match no turn command.
  if (v < 3) {
    m_SpeedCommand = static_cast<int32_t>(v);
    m_TurnCommand = 0;
  } else {
    m_TurnCommand = static_cast<int32_t>(v - 2);
    m_SpeedCommand = 0;
  }
  // Wrapping goes to 1, not 0, so the leading entry is used once per start: with four entries the
  // order is 0, 1, 2, 3, 1, 2, 3.
  if (++m_RouteIndex >= m_RouteCount) m_RouteIndex = 1;
}

// ---------------------------------------------------------------------------------------------
// Road queries

void rkActionAutoDrive::FindEdgeAcross(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1,
                                       uint32_t *o2) {
  uint32_t neighbour, pos1, pos2;
  FindNeighbourAcrossEx(p, q, quad, o1, o2, &neighbour, &pos1, &pos2);
}

void rkActionAutoDrive::FindNeighbourAcross(uint32_t p, uint32_t q, uint32_t quad,
                                            uint32_t *o1, uint32_t *o2, uint32_t *neighbour) {
  uint32_t pos1, pos2;
  FindNeighbourAcrossEx(p, q, quad, o1, o2, neighbour, &pos1, &pos2);
}

void rkActionAutoDrive::FindNeighbourAcrossEx(uint32_t p, uint32_t q, uint32_t quad,
                                              uint32_t *o1, uint32_t *o2, uint32_t *neighbour,
                                              uint32_t *pos1, uint32_t *pos2) {
  m_Walker.FindAcross(p, q, quad, neighbour, o1, o2, pos1, pos2);
}

void rkActionAutoDrive::DriveLinePoint(uint32_t vertex, float &x, float &z) {
  const rkQuadVertex *point = m_DriveLine != nullptr ? m_DriveLine->GetVertex(vertex) : nullptr;
  x = point != nullptr ? point->m_X : 0.0f;
  z = point != nullptr ? point->m_Z : 0.0f;
}

// Corner 0 to 3 (A to D) of the road quad.
uint32_t rkActionAutoDrive::Corner(uint32_t quad, int which) {
  // A missing road or quad gives 0, the same value the edge searches use for no vertex.
  const rkQuad *q = m_Walker.HasRoad() ? m_Road->GetQuad(quad) : nullptr;
  if (q == nullptr) return 0;
  const uint32_t corners[4] = {q->m_A, q->m_B, q->m_C, q->m_D};
  return corners[which];
}

// ---------------------------------------------------------------------------------------------
// Following

int32_t rkActionAutoDrive::StartFollowing() {
  const uint32_t *c = m_QuadCorners;
  const uint32_t e1 = m_TowardsCD ? c[2] : c[1];
  const uint32_t e2 = m_TowardsCD ? c[3] : c[0];
  uint32_t o1 = 0, o2 = 0;
  FindEdgeAcross(e1, e2, m_Quad, &o1, &o2);
  m_Target = m_Lane == 0 ? e1 : e2;
  m_LookAhead = m_Lane == 0 ? o1 : o2;
  if (m_Following) m_Exits = RKEXIT_FOLLOWING;
  return m_Following;
}

// Called when the car reaches its target within a frame: the look-ahead becomes the target, and a
// new look-ahead is taken from the far edge of the next quad, in the car's lane and direction.
int32_t rkActionAutoDrive::AdvanceTarget() {
  m_Target = m_LookAhead;
  uint32_t next = m_Quad;
  if (m_Turning) {
    // After a turn the next quad is the one found beyond the chosen side of the junction; a search
    // straight across the current quad would lead elsewhere. The flag is cleared so that this
    // applies to one advance.
    next = m_ExitQuad[m_TurnSide < 2 ? m_TurnSide : 1];
    m_Turning = 0;
  } else {
    const uint32_t *c = m_QuadCorners;
    uint32_t o1 = 0, o2 = 0;
    if (m_TowardsCD) {
      FindNeighbourAcross(c[2], c[3], m_Quad, &o1, &o2, &next);
    } else {
      FindNeighbourAcross(c[0], c[1], m_Quad, &o1, &o2, &next);
    }
  }
  // The road's end leaves no quad across: the look-ahead is taken on the current quad.
  if (m_TowardsCD) {
    m_LookAhead = Corner(next, m_Lane == 0 ? 2 : 3);
  } else {
    m_LookAhead = Corner(next, m_Lane == 0 ? 1 : 0);
  }
  if (m_Following) m_Exits = RKEXIT_FOLLOWING;
  return m_Following;
}

// Works out the exits of the junction quad that lies across the car's exit edge. For ahead, back
// and the two turns it stores a target, a look-ahead and a travel direction, and returns a mask of
// the exits that lead somewhere. Nothing is chosen here; Execute matches the mask against the
// commands and calls TakeExit.
int32_t rkActionAutoDrive::AnalyseJunction(uint32_t quad) {
  const uint32_t A = Corner(quad, 0), B = Corner(quad, 1), C = Corner(quad, 2),
                 D = Corner(quad, 3);
  const int32_t t = m_TowardsCD ? 1 : 0;
  const bool lane1 = m_Lane != 0;
  m_RouteReversed = 0;

  uint32_t n = quad, o1 = 0, o2 = 0, p1 = 0, p2 = 0;
  if (t == 1) {
    FindNeighbourAcrossEx(C, D, quad, &o1, &o2, &n, &p1, &p2);
  } else {
    FindNeighbourAcrossEx(B, A, quad, &o1, &o2, &n, &p1, &p2);
  }
  // Remembering the junction lets IsAtJunction stop Execute from analysing it again while the car
  // is still on it or beside it.
  m_JunctionQuad = n;
  uint32_t Na = Corner(n, 0), Nb = Corner(n, 1), Nc = Corner(n, 2), Nd = Corner(n, 3);
  // Corners A-B or C-D sit at neighbouring positions, so a difference of 1 means the junction quad
  // is crossed lengthwise. Entering by a side leaves B-D or A-C opposite, at positions 1 and 3 or
  // 0 and 2, a difference of 2.
  const bool through = (p1 > p2 ? p1 - p2 : p2 - p1) == 1;
  if (!through && !(p1 < p2)) {
    // Turns the labels half round so that Na and Nc name the edge opposite the entry. Opposite
    // positions 3 and 1 are D and B; after the swaps Na holds D's vertex and Nc holds B's.
    // Positions 0 and 2 already fit.
    std::swap(Na, Nd);
    std::swap(Nb, Nc);
  }

  // Fixed targets, the look-ahead of the exit ahead and the pair it needs.
  uint32_t ahead, back, turn1, turn2, aheadLook, test1, test2;
  if (through) {
    if (t == 1) {
      ahead = lane1 ? D : C;
      back = lane1 ? A : B;
      // Depending on the lane, a turn pivots on a corner of the current quad or on a far corner of
      // the junction quad: heading towards C-D, turn 1 uses C for lane 0 and Nc for the other
      // lane.
      turn1 = lane1 ? Nc : C;
      turn2 = lane1 ? D : Nd;
      aheadLook = lane1 ? Nd : Nc;
      test1 = Nc;
      test2 = Nd;
    } else {
      ahead = lane1 ? A : B;
      back = lane1 ? D : C;
      turn1 = lane1 ? Nb : B;
      turn2 = lane1 ? A : Na;
      aheadLook = lane1 ? Na : Nb;
      test1 = Na;
      test2 = Nb;
    }
  } else {
    ahead = t == 1 ? (lane1 ? D : C) : (lane1 ? A : B);
    back = t == 1 ? (lane1 ? A : B) : (lane1 ? D : C);
    turn1 = lane1 ? Na : (t == 1 ? C : B);
    turn2 = lane1 ? (t == 1 ? D : A) : Nc;
    aheadLook = lane1 ? Nc : Na;
    test1 = Na;
    test2 = Nc;
  }
  m_ExitTarget[RKEXIT_INDEX_AHEAD] = ahead;
  m_ExitTarget[RKEXIT_INDEX_BACK] = back;
  m_ExitTarget[RKEXIT_INDEX_TURN1] = turn1;
  m_ExitTarget[RKEXIT_INDEX_TURN2] = turn2;

  int32_t mask = 0;
  uint32_t r1 = 0, r2 = 0;
  FindEdgeAcross(test1, test2, n, &r1, &r2);
  // Both vertices must be non-zero, because the search reports 0, 0 when no quad lies across the
  // edge.
  if (r1 != 0 && r2 != 0) mask |= RKEXIT_AHEAD;
  m_ExitLookAhead[RKEXIT_INDEX_AHEAD] = aheadLook;
  // Going straight through keeps the direction. Otherwise the direction follows from which vertex
  // index is smaller, so it depends on how the mesh numbers its vertices.
  m_ExitTowardsCD[RKEXIT_INDEX_AHEAD] = through ? t : (r1 < r2 ? 1 : 0);

  if (t == 1) {
    FindEdgeAcross(A, B, quad, &r1, &r2);
  } else {
    FindEdgeAcross(D, C, quad, &r1, &r2);
  }
  // The lane is relative to the direction of travel, so going back uses the opposite side of the
  // road. The searched pair starts with A or D, the corner lane 1 returns by, hence r1 for that
  // lane.
  m_ExitLookAhead[RKEXIT_INDEX_BACK] = lane1 ? r1 : r2;
  if (r1 != 0 && r2 != 0) mask |= RKEXIT_BACK;
  m_ExitTowardsCD[RKEXIT_INDEX_BACK] = 1 - t;

  // The edge crossed by a turn, as two corners of the junction quad. Both rows hold the same
  // edges, but turn 1 and turn 2 change places because the car enters from the other end. The
  // order within a pair matters: lane 0 looks at the first result and the other lane at the
  // second.
  const uint32_t pairs[2][2][2] = {
      // turn 1, turn 2
      {{Na, Nc}, {Nd, Nb}},  // through, t 1
      {{Nd, Nb}, {Na, Nc}},  // through, t 0
  };
  for (int turn = 0; turn < 2; ++turn) {
    uint32_t a, b;
    if (through) {
      a = pairs[t == 1 ? 0 : 1][turn][0];
      b = pairs[t == 1 ? 0 : 1][turn][1];
    } else {
      a = turn == 0 ? Nb : Nc;
      b = turn == 0 ? Na : Nd;
    }
    uint32_t exitQuad = n;
    FindNeighbourAcross(a, b, n, &r1, &r2, &exitQuad);
    const int index = turn == 0 ? RKEXIT_INDEX_TURN1 : RKEXIT_INDEX_TURN2;
    const uint32_t look = lane1 ? r2 : r1;
    const uint32_t other = lane1 ? r1 : r2;
    m_ExitLookAhead[index] = look;
    // Kept for AdvanceTarget, which needs the quad beyond the turn once the turn's target is
    // reached.
    m_ExitQuad[turn] = exitQuad;
    if (r1 != 0 && r2 != 0) mask |= turn == 0 ? RKEXIT_TURN1 : RKEXIT_TURN2;
    if (through) {
      m_ExitTowardsCD[index] = other < look ? 1 : 0;
    } else {
      m_ExitTowardsCD[index] = turn == 0 ? (p1 >= p2 ? 1 : 0) : (p1 < p2 ? 1 : 0);
    }
  }
  return mask;
}

// Loads one stored exit as the current course and ends the wait at the junction. The index must
// come from the latest analysis, and the caller sets the turn flags itself.
void rkActionAutoDrive::TakeExit(int index) {
  m_Target = m_ExitTarget[index];
  m_LookAhead = m_ExitLookAhead[index];
  m_TowardsCD = m_ExitTowardsCD[index];
  m_Following = 1;
  m_Exits = RKEXIT_FOLLOWING;
}

// ---------------------------------------------------------------------------------------------
// One frame

void rkActionAutoDrive::Execute() {
  rkActor *actor = GetActor();
  if (actor == nullptr || m_pSpeed == nullptr) return;
  QnMoveable *body = actor->m_Moveable;

  // On the counter's initial value the car returns to road mode and must find its quad again. With
  // a route loaded it is also put back at the stored start position and heading with no speed, so
  // a replay begins from the same state.
  if (m_Counter == m_CounterInit) {
    m_TimingState = RKACTION_TIMING_STARTED;
    rkAction::Execute();
    m_Driving = 0;
    m_OnRoad = 0;
    if (m_RouteLoaded) {
      m_RouteIndex = 0;
      SetLastPosition(m_StartPos[0], m_StartPos[1], m_StartPos[2]);
      if (body != nullptr) {
        body->SetPosition(m_StartPos[0], m_StartPos[1], m_StartPos[2], nullptr);
        body->SetRotation(0.0f, 1.0f, 0.0f, m_StartHeading, nullptr);
      }
      *m_pSpeed = 0.0f;
    }
  }
  const float f = GetTimeFactor();
  if (!m_RouteLoaded) ReadLaunchParams();
  // Command 3 leaves following mode, because braking to a stop is handled by the road mode below.
  if (m_SpeedCommand == 3) m_Driving = 0;
  float v = *m_pSpeed;

  if (m_Driving == 0) {
    if (m_OnRoad == 0) {
      FollowGround();
      // The first route command is taken as soon as a quad is found; without it a route car would
      // have no command to accelerate.
      if (m_OnRoad != 0 && m_RouteLoaded) NextRouteEntry();
    }
    switch (m_TurnCommand) {
      case 1:
        m_Wheel = std::fmin(m_Wheel + m_WheelStep, m_MaxWheel);
        break;
      case 2:
        m_Wheel = std::fmax(m_Wheel - m_WheelStep, -m_MaxWheel);
        break;
      case 0:
        if (m_Wheel > 0.0f) {
          m_Wheel = std::fmax(m_Wheel - m_WheelStep, 0.0f);
        } else if (m_Wheel < 0.0f) {
          m_Wheel = std::fmin(m_Wheel + 2.0f * m_WheelStep, 0.0f);
        }
        break;
      default:
        break;
    }
    if (m_Wheel != 0.0f) actor->Rotate(0.0f, 1.0f, 0.0f, m_Wheel);
    switch (m_SpeedCommand) {
      case 0:
        if (v > 0.0f) {
          v -= m_Accel;
          if (v < 0.01f) v = 0.0f;
        } else if (v < 0.0f) {
          v += m_Accel;
          if (v > -0.01f) v = 0.0f;
        }
        break;
      case 1:
        if (v < 0.0f) {
          v += m_Brake;
        } else {
          v = std::fmin(v + m_Accel, m_MaxSpeed);
        }
        break;
      case 3:
        if (v > 0.0f) {
          v = std::fmax(v - m_Brake, 0.0f);
        } else if (v < 0.0f) {
          v = std::fmin(v + m_Brake, 0.0f);
        }
        break;
      default:
        break;
    }
    if (v > 0.0f) {
      if (m_OnRoad == 0) {
        if (body != nullptr) body->Translate(0.0f, 0.0f, v, body);
      } else {
        float dx, dy, dz, ax, az, cx, cz;
        actor->GetDirection(dx, dy, dz);
        DriveLinePoint(m_QuadCorners[0], ax, az);
        DriveLinePoint(m_QuadCorners[2], cx, cz);
        // The sign compares the car's heading with the line from C to A. With A at z 0, C at z 10
        // and a heading of +z, the product is -10, so the car is going towards C-D.
        m_TowardsCD = (ax - cx) * dx + (az - cz) * dz < 0.0f ? 1 : 0;
        StartFollowing();
        m_Following = 1;
        m_Driving = 1;
      }
    }
    *m_pSpeed = v;
    return;
  }

  // Following mode.
  if (m_Following == 1 && m_DriveLine != nullptr && m_DriveLine->NearQuadCount(m_Quad) > 2 &&
      IsAtJunction() == 0) {
    m_Exits = AnalyseJunction(m_Quad);
    m_Following = 0;
  }
  if (m_Following == 0) {
    // While the car waits, a further route entry is taken on each frame, so an entry naming a
    // closed exit is dropped and the next one is tried.
    if (m_RouteLoaded) NextRouteEntry();
    // Without a matching command the car keeps slowing, stops at 0 and waits there, since
    // m_Following stays 0.
    v = std::fmax(0.0f, v - m_Brake);
    if (m_TurnCommand == 1 && (m_Exits & RKEXIT_TURN1)) {
      TakeExit(RKEXIT_INDEX_TURN1);
      m_Turning = 1;
      m_TurnSide = 0;
    } else if (m_TurnCommand == 2 && (m_Exits & RKEXIT_TURN2)) {
      TakeExit(RKEXIT_INDEX_TURN2);
      m_Turning = 1;
      m_TurnSide = 1;
    }
    if (m_SpeedCommand == 1 && (m_Exits & RKEXIT_AHEAD)) {
      TakeExit(RKEXIT_INDEX_AHEAD);
    } else if (m_SpeedCommand == 2 && (m_Exits & RKEXIT_BACK)) {
      TakeExit(RKEXIT_INDEX_BACK);
    }
  } else {
    // A route's "back" turns the car round once after its junction; launch parameters give a
    // 2 once per press.
    if (m_SpeedCommand == 2 && !(m_RouteLoaded && m_RouteReversed) && IsAtJunction() == 0) {
      // Turning round keeps a third of the speed, 0.9 becoming 0.3. The direction is flipped
      // before StartFollowing, which derives the new target and look-ahead from it.
      v *= 0.33333334f;
      m_TowardsCD = 1 - m_TowardsCD;
      StartFollowing();
      m_RouteReversed = 1;
    }
    v = std::fmin(v + m_Accel * f, m_MaxSpeed);
  }

  float x, y, z;
  actor->GetPosition(x, y, z);
  const float d = v * f;
  *m_pSpeed = v;
  if (d > 0.0f && body != nullptr) {
    float tx, tz;
    DriveLinePoint(m_Target, tx, tz);
    float dx = tx - x, dz = tz - z;
    float dist = std::sqrt(dx * dx + dz * dz);
    float r = d;
    // The target lies within this frame's distance, so the car is put on it and the remainder goes
    // to the next leg: a distance of 0.5 with the target 0.2 away leaves 0.3. The strict
    // comparison means an exact arrival advances on the next moving frame.
    if (dist < d) {
      body->SetPosition(tx, y, tz, nullptr);
      AdvanceTarget();
      r = d - dist;
      DriveLinePoint(m_Target, tx, tz);
      dx = tx - x;
      dz = tz - z;
      dist = std::sqrt(dx * dx + dz * dz);
    }
    // Scaling the offset by r / dist makes the step r long; a zero distance has no direction and
    // would divide by 0.
    if (dist != 0.0f) body->Translate(dx * r / dist, 0.0f, dz * r / dist, nullptr);
  }

  float dx, dy, dz;
  actor->GetDirection(dx, dy, dz);
  const float dl = std::sqrt(dx * dx + dz * dz);
  if (dl != 0.0f) {
    dx /= dl;
    dz /= dl;
  }
  float ux, uz;
  DriveLinePoint(m_LookAhead, ux, uz);
  ux -= x;
  uz -= z;
  const float ul = std::sqrt(ux * ux + uz * uz);
  if (ul != 0.0f) {
    ux /= ul;
    uz /= ul;
  }
  // The cross product of the two unit vectors is the sine of the angle between them. Heading (0,
  // 1) with the look-ahead direction (0.5, 0.866) gives -0.5, an angle of about -0.52, which is
  // then limited to m_MaxWheel.
  const float a = std::asin(ClampUnit(dx * uz - dz * ux));
  m_Wheel = std::fmax(-m_MaxWheel, std::fmin(a, m_MaxWheel));
  actor->m_Steering = m_MaxWheel != 0.0f ? m_Wheel / m_MaxWheel : 0.0f;
  actor->Rotate(0.0f, 1.0f, 0.0f, f * m_Wheel);
  // Runs after the move so that the next frame's junction test and target search start from the
  // quad the car has reached.
  FollowGround();
}

void rkActionAutoDrive::FollowGround() {
  rkActor *actor = GetActor();
  if (actor == nullptr) return;
  float x, y, z;
  actor->GetPosition(x, y, z);
  const rkWalkStep step = m_Walker.Walk(x, y, z);
  if (!m_Walker.HasRoad() || !m_Walker.MustSlide(step)) return;
  const rkWalkSlide slide = m_Walker.Slide(x, z, 1.0f);
  if (slide.roadEnded) return;
  // LocateQuad also makes the quad it finds current. If the slid point lies on no quad, the car is
  // put back at its last accepted position.
  const bool accepted = LocateQuad(slide.x, slide.z, step.nearCount) != 0;
  const float gx = m_LastPosition[0], gy = m_LastPosition[1], gz = m_LastPosition[2];
  if (m_Walker.HasFaces()) {
    // The last height is restored before the car is placed on the face, and the resulting position
    // is read back and stored as the new last position. Without faces the height is simply m_Over.
    actor->SetPosition(accepted ? slide.x : gx, gy, accepted ? slide.z : gz);
    PlaceOnFace(step.referenceFace);
    float px, py, pz;
    actor->GetPosition(px, py, pz);
    SetLastPosition(px, py, pz);
    actor->m_OnGround = m_Airborne == 0 ? 1 : 0;
  } else {
    actor->SetPosition(accepted ? slide.x : gx, m_Over, accepted ? slide.z : gz);
  }
}
