// Road queries of the automatic driver: which road quad the car is on, which quad lies across
// an edge, and whether the car is still at the junction it last analysed. The road state (the
// current and previous quad, the corners of the current quad, the last junction) lives here so
// that the driver action can hold it as one part. The road ground is not owned: its holder
// keeps it alive while the queries run.
#pragma once

#include <cstdint>

#include "rkMeshInfo.h"

// Bits of rkActionAutoDrive::GetQuadOutside: the side tests that failed.
#define RKROAD_OUT_DC 1  // far cross-section D to C
#define RKROAD_OUT_AB 2  // near cross-section A to B
#define RKROAD_OUT_BD 4  // road side B to D
#define RKROAD_OUT_CA 8  // road side C to A

#define RKROAD_NO_JUNCTION 1000000u  // m_JunctionQuad: no junction analysed

// out = v / |v|, or (0, 0, 0) when |v| is 0.
void NormalizeVector(float out[3], const float v[3]);

class rkActionAutoDrive {
 public:
  explicit rkActionAutoDrive(rkMeshInfo *road);

  // 1 when (x, z) lies on the inner side of the line a to b (on the line included).
  static int32_t IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x, float z);
  int32_t IsInQuad(float x, float z, uint32_t quad);
  // RKROAD_OUT_... bits; 0 inside; 15 when the ground has no usable road.
  int32_t GetQuadOutside(float x, float z, uint32_t quad);
  void SetQuad(uint32_t quad);
  // Tests every quad from the current one (forward when m_Quad >= m_PrevQuad, else backward):
  // 1 when one holds (x, z) (it is then current).
  int32_t FindQuad(float x, float z);
  // The current quad, then its first nearCount near quads, then FindQuad.
  int32_t LocateQuad(float x, float z, uint32_t nearCount);

  // The first near quad of quad holding both road vertices p and q: its two other corners, in
  // the order that runs the same way as p to q (0, 0 when there is none).
  void FindEdgeAcross(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2);
  // As FindEdgeAcross, with the neighbour's index (quad itself when there is none).
  void FindNeighbourAcross(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2,
                           uint32_t *neighbour);
  // As FindNeighbourAcross, with the positions (0 to 3 for A to D) of o1 and o2 in the
  // neighbour (0, 0 when there is none).
  void FindNeighbourAcrossEx(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2,
                             uint32_t *neighbour, uint32_t *pos1, uint32_t *pos2);

  // 1 while the current quad is the last junction's quad or one of its near quads; otherwise
  // the junction is forgotten and the result is 0.
  int32_t IsAtJunction();
  void SetLastPosition(float x, float y, float z);

  bool HasRoad() const;
  uint32_t NearQuadCount(uint32_t quad) const;
  // Near quad at position (clamped to the row), or the quad count when the entry names none.
  uint32_t NearQuad(uint32_t quad, uint32_t position) const;

  rkMeshInfo *m_Road;           // not owned; may be NULL
  float m_LastPosition[3];      // last accepted ground position
  int32_t m_OnRoad;             // 1 once the car was found on a road quad
  uint32_t m_Quad;              // current road quad
  uint32_t m_PrevQuad;
  uint32_t m_QuadCorners[4];    // A, B, C, D of m_Quad
  uint32_t m_JunctionQuad;      // quad across the exit edge of the last junction

 private:
  void Across(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1, uint32_t *o2,
              uint32_t *neighbour, uint32_t *pos1, uint32_t *pos2);
};
