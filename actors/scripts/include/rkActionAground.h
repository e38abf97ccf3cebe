// Ground following: every frame the car is put on the ground face under it (a smoothed fall, a
// push out along the normal when below) and tilted towards the face's slope; once it has been on
// the road, a move that leaves the road quads becomes a slide along the road edge with a spin.
// The action holds one reference on the ground; the actor and its moveable are not owned.
#pragma once

#include <cstdint>

#include "rkAction.h"
#include "rkMeshInfo.h"

class rkActionSequence;

// Bits of GetQuadOutside: the side tests that failed.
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
  static int32_t IsOverFace(float x, float y, float z, float margin, const rkGroundFace *face);
  // The face search from the current face: 1 when a face passed (it is then current).
  int32_t FindFace(float x, float y, float z);
  static int32_t IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x, float z);
  int32_t IsInQuad(float x, float z, uint32_t quad);
  // RKQUAD_OUT_... bits; 15 when the ground has no usable road.
  int32_t GetQuadOutside(float x, float z, uint32_t quad);
  // Scans every quad from the current one: 1 when one holds (x, z) (it is then current).
  int32_t FindQuad(float x, float z);
  // The current quad, then its first nearCount near quads, then FindQuad.
  int32_t LocateQuad(float x, float z, uint32_t nearCount);
  void SetQuad(uint32_t quad);
  // The first near quad of quad holding both road vertices a and b: 1 with its index and its two
  // other vertices in its own order; 0 (vertices 0, 0) when there is none.
  int32_t FindNeighbourQuad(uint32_t a, uint32_t b, uint32_t quad, uint32_t *neighbour,
                            uint32_t *v1, uint32_t *v2);
  // Places the car on the face (height, push out or fall) and tilts it towards the face's slope.
  void SetGroundPosition(uint32_t face);

  rkMeshInfo *m_Ground;     // one reference held; may be NULL
  float m_GroundPos[3];     // last accepted ground position
  uint32_t m_PrevFace;
  int32_t m_OnRoad;         // 0 until the car was first found on a road quad, then 1
  uint32_t m_Face;          // current face
  int32_t m_Airborne;       // 1 when the car was more than 0.05 above its target height
  float m_Delta;            // height margin of the face test
  float m_Over;             // height of the car above the faces
  float *m_SpeedRef;        // the actor's m_Speed; NULL without an actor
  int32_t m_Smooth;         // 0: hard placement
  uint32_t m_Quad;          // current road quad
  uint32_t m_PrevQuad;
  float m_WalkScale;        // scale of the slide along a road edge
  float m_SpinMax;          // largest spin on a road edge, radians per frame-time unit
  float m_SpinMin;          // smallest spin on a road edge
  int32_t m_LaunchParam;    // 1: left held (no negative spin), 2: right held (no positive spin)

 private:
  bool HasFaces() const;
  bool HasRoad() const;
  uint32_t NearQuadCount(uint32_t quad) const;
  // Near quad at position, or the quad count when the entry names no quad.
  uint32_t NearQuad(uint32_t quad, uint32_t position) const;
  // Face search; *scanEnd gets the face of a passing full scan (unchanged otherwise).
  int32_t SearchFace(float x, float y, float z, uint32_t *scanEnd);
  void MakeCurrentFace(uint32_t face);
  // Slides from m_GroundPos; false when the road ended (car put back, speed 0).
  bool Slide(float x, float y, float z, float f, uint32_t nearCount, uint32_t referenceFace,
             bool referenceFound);
};
