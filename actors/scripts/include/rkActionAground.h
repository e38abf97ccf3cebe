// Ground following: every frame the car is put on the ground face under it (a smoothed fall, a
// push out along the normal when below) and tilted towards the face's slope; once it has been on
// the road, a move that leaves the road quads becomes a slide along the road edge with a spin.
// The action holds one reference on the ground; the actor and its moveable are not owned.
#pragma once

#include <cstdint>

#include "rkAction.h"
#include "rkGroundWalker.h"
#include "rkMeshInfo.h"

class rkActionSequence;

// Bits of GetQuadOutside (RKWALK_FOLLOWER): the side tests that failed.
#define RKQUAD_OUT_AB 1  // near cross-section A to B
#define RKQUAD_OUT_BD 2  // road side B to D
#define RKQUAD_OUT_DC 4  // far cross-section D to C
#define RKQUAD_OUT_CA 8  // road side C to A

class rkActionAground : public rkAction {
 public:
  // ground may be NULL (a flat ground at height over, no road). A null or empty name gives
  // "AGROUND". Counters 0, 1, 1 in Loop mode; timing started.
  rkActionAground(rkActionSequence *sequence, rkMeshInfo *ground, float over, float delta,
                  float spinMax, float spinMin, float walkScale, int32_t smooth,
                  const char *name = nullptr);
  ~rkActionAground() override;  // drops the reference on the ground

  void ReadLaunchParams() override;  // m_LaunchParam := the sequence's launch parameter 2
  void Execute() override;

  // 1 when (x, z) falls inside the face's x-z outline and y lies within its heights +- margin.
  static int32_t IsOverFace(float x, float y, float z, float margin, const rkGroundFace *face) {
    return rkGroundWalker::IsOverFace(x, y, z, margin, face);
  }
  // The face search from the current face: 1 when a face passed (it is then current).
  int32_t FindFace(float x, float y, float z) { return m_Walker.FindFace(x, y, z); }
  static int32_t IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x, float z) {
    return rkMeshInfo::IsInnerSide(a, b, x, z);
  }
  int32_t IsInQuad(float x, float z, uint32_t quad) { return m_Walker.IsInQuad(x, z, quad); }
  // RKQUAD_OUT_... bits; 15 when the ground has no usable road.
  int32_t GetQuadOutside(float x, float z, uint32_t quad) {
    return m_Walker.GetQuadOutside(x, z, quad);
  }
  // Scans every quad from the current one: 1 when one holds (x, z) (it is then current).
  int32_t FindQuad(float x, float z) { return m_Walker.FindQuad(x, z); }
  // The current quad, then its first nearCount near quads, then FindQuad.
  int32_t LocateQuad(float x, float z, uint32_t nearCount) {
    return m_Walker.LocateQuad(x, z, nearCount);
  }
  void SetQuad(uint32_t quad) { m_Walker.SetQuad(quad); }
  // The first near quad of quad holding both road vertices a and b: 1 with its index and its two
  // other vertices in its own order; 0 (vertices 0, 0) when there is none.
  int32_t FindNeighbourQuad(uint32_t a, uint32_t b, uint32_t quad, uint32_t *neighbour,
                            uint32_t *v1, uint32_t *v2) {
    uint32_t pos1, pos2;
    return m_Walker.FindNeighbour(a, b, quad, neighbour, v1, v2, &pos1, &pos2);
  }
  // Places the car on the face (height, push out or fall) and tilts it towards the face's slope.
  void SetGroundPosition(uint32_t face) { m_Walker.PlaceOnFace(face); }

  // The walker holds the ground state; the fields below name its parts.
  rkGroundWalker m_Walker;
  rkMeshInfo *&m_Ground = m_Walker.m_Ground;  // one reference held; may be NULL
  float m_GroundPos[3];     // last accepted ground position
  uint32_t &m_PrevFace = m_Walker.m_PrevFace;
  int32_t &m_OnRoad = m_Walker.m_OnRoad;      // 0 until the car was first found on a road quad
  uint32_t &m_Face = m_Walker.m_Face;         // current face
  int32_t &m_Airborne = m_Walker.m_Airborne;  // 1 when more than 0.05 above its target height
  float &m_Delta = m_Walker.m_Delta;          // height margin of the face test
  float &m_Over = m_Walker.m_Over;            // height of the car above the faces
  float *m_SpeedRef;        // the actor's m_Speed; NULL without an actor
  int32_t &m_Smooth = m_Walker.m_Smooth;      // 0: hard placement
  uint32_t &m_Quad = m_Walker.m_Quad;         // current road quad
  uint32_t &m_PrevQuad = m_Walker.m_PrevQuad;
  float &m_WalkScale = m_Walker.m_WalkScale;  // scale of the slide along a road edge
  float m_SpinMax;          // largest spin on a road edge, radians per frame-time unit
  float m_SpinMin;          // smallest spin on a road edge
  int32_t m_LaunchParam;    // 1: left held (no negative spin), 2: right held (no positive spin)

 private:
  // Slides from m_GroundPos after the walk found the car off the road; false when the road
  // ended (the car put back and stopped).
  bool Slide(float x, float y, float z, float f, const rkWalkStep &step);
};
