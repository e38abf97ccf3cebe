// The ground walker: what a car needs to keep to a walkable ground (rkMeshInfo). It follows the
// current face and road quad from step to step, searches faces and quads starting from them,
// places the car on a face (height, smoothed fall, tilt) and, when a move leaves the road,
// works out the slide along the road edge. The ground-following action and the automatic
// driver each own one; the kind chosen at construction gives the quad mask bits and the
// previous-quad rule of its owner. The ground, the actor and the fields pointed to are not
// owned: the owner keeps them alive.
#pragma once

#include <cstdint>

#include "rkMeshInfo.h"

class rkActor;

// Walker kinds.
#define RKWALK_FOLLOWER 0  // mask bits 1, 2, 4, 8 for A-B, B-D, D-C, C-A
#define RKWALK_DRIVER 1    // mask bits 2, 4, 1, 8; the first quad found is its own previous one

// Edge order of the side tests: the two cross-sections and the two road sides of a quad.
#define RKWALK_EDGE_AB 0
#define RKWALK_EDGE_BD 1
#define RKWALK_EDGE_DC 2
#define RKWALK_EDGE_CA 3

#define RKROAD_NO_JUNCTION 1000000u  // m_JunctionQuad: no junction analysed

// out = v / |v|, or (0, 0, 0) when |v| is 0.
void NormalizeVector(float out[3], const float v[3]);

// What one ground step found before any slide.
struct rkWalkStep {
  bool onFace;              // placed on a face, or a ground without faces
  bool inQuad;              // a quad holds the start position
  uint32_t referenceFace;   // the face current at the start, or the one a full scan ended on
  uint32_t nearCount;       // near quads of the current quad at the start of the step
};

// The slide worked out from the last ground position.
struct rkWalkSlide {
  bool roadEnded;  // no neighbour across the passed cross-section (car put back, speed 0)
  int32_t side;    // 1 side C to A, 2 side B to D, 0 none
  int32_t forward; // 1 when sliding towards C-D along the side followed
  bool moved;      // the car moved since the ground position
  float cross;     // |u x unit move|, the sine between the edge and the move (0 unmoved)
  float x, z;      // candidate position
};

class rkGroundWalker {
 public:
  rkGroundWalker(rkMeshInfo *ground, int32_t kind);

  bool HasFaces() const;
  bool HasRoad() const;

  // Road quads.
  // The OR of the kind's bits of the failed side tests; 0 inside; 15 without a usable road.
  int32_t GetQuadOutside(float x, float z, uint32_t quad);
  int32_t IsInQuad(float x, float z, uint32_t quad);
  void SetQuad(uint32_t quad);
  // Every quad from the current one, forward when m_Quad >= m_PrevQuad: 1 when one holds the
  // point (it is then current).
  int32_t FindQuad(float x, float z);
  // The current quad, then its first nearCount near quads, then FindQuad.
  int32_t LocateQuad(float x, float z, uint32_t nearCount);
  uint32_t NearQuadCount(uint32_t quad) const;
  uint32_t NearQuad(uint32_t quad, uint32_t position) const;  // clamped to the last quad
  // The first near quad of quad whose corners include both a and b: 1 with its index and its
  // two other corners in its own A, B, C, D order (positions 0 to 3); 0 with the corners 0, 0
  // (and the quad itself as neighbour) when there is none.
  int32_t FindNeighbour(uint32_t a, uint32_t b, uint32_t quad, uint32_t *neighbour,
                        uint32_t *v1, uint32_t *v2, uint32_t *pos1, uint32_t *pos2);
  // The same, with the two corners ordered to run the same way as a to b.
  int32_t FindAcross(uint32_t a, uint32_t b, uint32_t quad, uint32_t *neighbour, uint32_t *o1,
                     uint32_t *o2, uint32_t *pos1, uint32_t *pos2);
  // 1 while the current quad is the last junction's quad or one of its near quads; otherwise
  // the junction is forgotten and the result is 0.
  int32_t IsAtJunction();

  // Faces.
  static int32_t IsOverFace(float x, float y, float z, float margin, const rkGroundFace *face);
  // The current face, its near faces, then every face from it in the search direction: 1 when
  // one passed (it is then current); *scanEnd gets the face a passing full scan ended on.
  int32_t FindFace(float x, float y, float z, uint32_t *scanEnd = nullptr);
  // Places the actor on the face (height, push out or fall) and tilts it towards the slope.
  void PlaceOnFace(uint32_t face);

  // One step, before any slide: the faces, then the road, from the actor's position (x, y, z).
  // The ground position is taken as the start when the car is on a face and in a quad.
  rkWalkStep Walk(float x, float y, float z);
  // True when the step has to slide: the car has been on the road and left it (or no face).
  bool MustSlide(const rkWalkStep &step) const { return !(step.onFace && step.inQuad) && m_OnRoad; }
  // The slide from the ground position for a car at (x, z) whose move left the current quad;
  // the length is the move along the edge x m_WalkScale x factor. At the road's end the car is
  // put back on the ground position and stopped.
  rkWalkSlide Slide(float x, float z, float factor);
  void SetGroundPos(float x, float y, float z);

  rkMeshInfo *m_Ground;       // not owned; may be NULL
  rkActor *m_Actor;           // not owned; may be NULL
  float *m_GroundPos;         // last accepted ground position (x, y, z), the owner's
  float *m_Speed;             // the actor's speed; may be NULL
  uint32_t m_PrevFace;
  int32_t m_OnRoad;           // 0 until the car was first found on a road quad, then 1
  uint32_t m_Face;            // current face
  int32_t m_Airborne;         // 1 when the car was more than 0.05 above its target height
  float m_Delta;              // height margin of the face test
  float m_Over;               // height of the car above the faces
  int32_t m_Smooth;           // 0: hard placement
  uint32_t m_Quad;            // current road quad
  uint32_t m_PrevQuad;
  float m_WalkScale;          // scale of the slide along a road edge
  uint32_t m_QuadCorners[4];  // A, B, C, D of m_Quad
  uint32_t m_JunctionQuad;    // quad across the exit edge of the last junction analysed
  int32_t m_SideBits[4];      // mask bit of each edge, RKWALK_EDGE_... order
  int32_t m_FirstQuadOwnPrevious;  // SetQuad from quads 0, 0 takes the new quad as previous

 private:
  float m_OwnGroundPos[3];    // used until the owner points m_GroundPos elsewhere
};
