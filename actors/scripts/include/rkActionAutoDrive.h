// The automatic driver: a car that drives itself through the road network of the open world,
// keeping to one side of the road by steering from vertex to vertex of the road cross-sections
// and taking, at every junction, the exit the next entry of its route (a ".dod" file read in a
// circle) asks for. The road ground carries the car and bounds its ground step; the drive-line
// ground, of the same quad layout, gives the points it steers to. The action holds one
// reference on the road ground; the drive line is the road's holder's.
#pragma once

#include <cstdint>

#include "rkAction.h"
#include "rkGroundWalker.h"
#include "rkMeshInfo.h"

class rkActionSequence;

// Bits of GetQuadOutside (RKWALK_DRIVER): the side tests that failed.
#define RKROAD_OUT_DC 1  // far cross-section D to C
#define RKROAD_OUT_AB 2  // near cross-section A to B
#define RKROAD_OUT_BD 4  // road side B to D
#define RKROAD_OUT_CA 8  // road side C to A

// Exit mask bits of a junction.
#define RKEXIT_AHEAD 1
#define RKEXIT_BACK 2
#define RKEXIT_TURN2 4
#define RKEXIT_TURN1 8
#define RKEXIT_FOLLOWING 3  // the mask while following

// Indices of the exit tables.
#define RKEXIT_INDEX_AHEAD 0
#define RKEXIT_INDEX_BACK 1
#define RKEXIT_INDEX_TURN1 2
#define RKEXIT_INDEX_TURN2 3

class rkActionAutoDrive : public rkAction {
 public:
  // A null drive line means the road. A null or empty name gives "AUTODRIVE". Counters 0, 2, 1,
  // mode 18. Looks for the road quad under the actor and sets its m_OnGround.
  rkActionAutoDrive(rkActionSequence *sequence, rkMeshInfo *road, rkMeshInfo *driveLine,
                    float maxSpeed, float accel, float brake, float maxWheel, float wheelStep,
                    uint32_t lane, float over, float walkScale, int32_t smooth, float delta,
                    const char *name = nullptr);
  ~rkActionAutoDrive() override;  // drops the reference on the road ground

  // Speed command := launch parameter 1 (a 2 after a 2 reads 0), turn command := parameter 2.
  void ReadLaunchParams() override;
  void Execute() override;

  // Reads a route file and the route's start (heading in degrees); m_RouteLoaded tells.
  void ReadRoute(const char *fileName, float x, float y, float z, float heading);
  // Commands from the route entry m_RouteIndex, then the index moves on (1 after the last).
  void NextRouteEntry();
  int32_t StartFollowing();
  int32_t AdvanceTarget();
  int32_t AnalyseJunction(uint32_t quad);

  // Road queries (the walker's, on the road ground).
  static int32_t IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x, float z) {
    return rkMeshInfo::IsInnerSide(a, b, x, z);
  }
  int32_t IsInQuad(float x, float z, uint32_t quad) { return m_Walker.IsInQuad(x, z, quad); }
  int32_t GetQuadOutside(float x, float z, uint32_t quad) {
    return m_Walker.GetQuadOutside(x, z, quad);
  }
  void SetQuad(uint32_t quad) { m_Walker.SetQuad(quad); }
  int32_t FindQuad(float x, float z) { return m_Walker.FindQuad(x, z); }
  int32_t LocateQuad(float x, float z, uint32_t n) { return m_Walker.LocateQuad(x, z, n); }
  // The other two corners of the near quad of quad across p-q, running the way p to q does;
  // 0, 0 when there is none.
  void FindEdgeAcross(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2);
  // The same with the neighbour's index (the quad itself when there is none).
  void FindNeighbourAcross(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2,
                           uint32_t *neighbour);
  // The same with the positions (0 to 3 for A to D) of o1 and o2 in the neighbour.
  void FindNeighbourAcrossEx(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2,
                             uint32_t *neighbour, uint32_t *pos1, uint32_t *pos2);
  int32_t IsAtJunction() { return m_Walker.IsAtJunction(); }
  void SetLastPosition(float x, float y, float z) { m_Walker.SetGroundPos(x, y, z); }
  void PlaceOnFace(uint32_t face) { m_Walker.PlaceOnFace(face); }
  // One ground step after the car was moved.
  void FollowGround();

  // The walker holds the road state; the fields below name its parts.
  rkGroundWalker m_Walker;
  rkMeshInfo *&m_Road = m_Walker.m_Ground;  // one reference held
  rkMeshInfo *m_DriveLine;                  // the road when none was given
  float *m_LastPosition;                    // the actor's last position (or the walker's own)
  uint32_t &m_PrevFace = m_Walker.m_PrevFace;
  int32_t &m_OnRoad = m_Walker.m_OnRoad;
  uint32_t &m_Face = m_Walker.m_Face;
  int32_t &m_Airborne = m_Walker.m_Airborne;
  float &m_Delta = m_Walker.m_Delta;
  float &m_Over = m_Walker.m_Over;
  float *m_pSpeed;                          // the actor's speed; NULL without an actor
  int32_t &m_Smooth = m_Walker.m_Smooth;
  uint32_t &m_Quad = m_Walker.m_Quad;
  uint32_t &m_PrevQuad = m_Walker.m_PrevQuad;
  float &m_WalkScale = m_Walker.m_WalkScale;
  int32_t m_TowardsCD;    // 1 towards the C-D cross-section, 0 towards A-B
  uint32_t m_Lane;        // side of the road followed: 0 or 1
  float m_Brake;
  float m_WheelStep;
  float m_MaxWheel;
  float m_Wheel;
  float m_Accel;
  float m_MaxSpeed;
  int32_t m_TurnCommand;
  int32_t m_SpeedCommand;
  uint32_t m_Target;      // vertex driven to (drive-line coordinates)
  int32_t m_Following;    // 0 while a junction decision is due
  int32_t m_Exits;        // RKEXIT_... mask of the junction ahead
  uint32_t m_LookAhead;   // vertex after the target, steered towards
  uint32_t &m_JunctionQuad = m_Walker.m_JunctionQuad;
  uint32_t (&m_QuadCorners)[4] = m_Walker.m_QuadCorners;
  uint32_t m_ExitTarget[4];     // RKEXIT_INDEX_... order
  int32_t m_ExitTowardsCD[4];
  uint32_t m_ExitLookAhead[4];
  int32_t m_Driving;            // 0 road mode, 1 following mode
  uint32_t m_ExitQuad[2];       // quads entered by turn 1 and turn 2
  uint32_t m_TurnSide;          // 0 turn 1, 1 turn 2
  int32_t m_Turning;            // 1 from a turn decision until its first target is reached
  int32_t m_RouteLoaded;
  uint32_t m_RouteCount;        // N + 1 for a route of N values
  uint32_t m_RouteIndex;        // next route entry
  int32_t *m_Route;             // owned; entry 0 is 1, then the file's values
  float m_StartPos[3];
  float m_StartHeading;         // radians
  int32_t m_RouteReversed;      // a route's "back" reversed the car since the last junction

  // The last launch parameter 1 seen by any automatic driver.
  static int32_t s_LastSpeedParam;

 private:
  void DriveLinePoint(uint32_t vertex, float &x, float &z);
  uint32_t Corner(uint32_t quad, int which);
  void TakeExit(int index);
};
