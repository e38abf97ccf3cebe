// Road queries of the automatic driver.
#include "rkRoadQuery.h"

#include <cmath>
#include <utility>

// Answers where a point lies on a road made of quads, and what lies beyond a quad's edge.
// rkActionAutoDrive remembers the current and the previous quad; the searches start from that
// memory, SetQuad updates it together with the cached corners, and Across does the work for the
// three edge queries. NormalizeVector stands apart from the road.
void NormalizeVector(float out[3], const float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector has no direction: it gives zeros instead of a division by zero.
  if (length == 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  // Each component is read before it is written, so out may be the same array as v.
  out[0] = v[0] / length;
  out[1] = v[1] / length;
  out[2] = v[2] / length;
}

rkActionAutoDrive::rkActionAutoDrive(rkMeshInfo *road)
    : m_Road(road),
      m_LastPosition{0.0f, 0.0f, 0.0f},
      m_OnRoad(0),
      m_Quad(0),
      m_PrevQuad(0),
      m_QuadCorners{0, 0, 0, 0},
      m_JunctionQuad(RKROAD_NO_JUNCTION) {}

bool rkActionAutoDrive::HasRoad() const { return m_Road != nullptr && m_Road->HasRoad(); }

uint32_t rkActionAutoDrive::NearQuadCount(uint32_t quad) const {
  return HasRoad() ? m_Road->NearQuadCount(quad) : 0;
}

// Does not test for a road itself. Loop up to NearQuadCount, which is 0 without one.
uint32_t rkActionAutoDrive::NearQuad(uint32_t quad, uint32_t position) const {
  return m_Road->NearQuad(quad, position);
}

int32_t rkActionAutoDrive::IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x,
                                       float z) {
  return rkMeshInfo::IsInnerSide(a, b, x, z);
}

// The sides follow the corners round as A, B, D, C. A result of 0 means inside; without a road
// every side is reported, so IsInQuad says no.
int32_t rkActionAutoDrive::GetQuadOutside(float x, float z, uint32_t quadIndex) {
  static const int32_t kSides[4] = {RKROAD_OUT_AB, RKROAD_OUT_BD, RKROAD_OUT_DC, RKROAD_OUT_CA};
  if (!HasRoad()) return RKROAD_OUT_AB | RKROAD_OUT_BD | RKROAD_OUT_DC | RKROAD_OUT_CA;
  return m_Road->QuadOutside(x, z, quadIndex, kSides);
}

int32_t rkActionAutoDrive::IsInQuad(float x, float z, uint32_t quad) {
  return GetQuadOutside(x, z, quad) == 0 ? 1 : 0;
}

void rkActionAutoDrive::SetQuad(uint32_t quad) {
  m_OnRoad = 1;
  // Must come before m_Quad is overwritten. From the fresh state, SetQuad(12) gives previous 12
  // and current 12, then SetQuad(13) gives 12 and 13.
  m_PrevQuad = (m_Quad == 0 && m_PrevQuad == 0) ? quad : m_Quad;
  m_Quad = quad;
  if (HasRoad()) {
    const rkQuad *corners = m_Road->GetQuad(quad);
    m_QuadCorners[0] = corners->m_A;
    m_QuadCorners[1] = corners->m_B;
    m_QuadCorners[2] = corners->m_C;
    m_QuadCorners[3] = corners->m_D;
  }
}

// Passes on the direction of the last move too: current 13 and previous 12 give true, 12 and 13
// give false.
int32_t rkActionAutoDrive::FindQuad(float x, float z) {
  if (!HasRoad()) return 0;
  const uint32_t count = m_Road->m_QuadCount;
  // A current quad past the end (a road read again, shorter) starts from the last one.
  return rkScanQuads(*this, count, m_Quad < count ? m_Quad : count - 1, m_Quad >= m_PrevQuad, x, z);
}

int32_t rkActionAutoDrive::LocateQuad(float x, float z, uint32_t nearCount) {
  if (!HasRoad()) return 0;
  return rkLocateQuad(*this, m_Road, x, z, nearCount);
}

// Takes the first near quad that has both p and q as corners and returns its other two, with their
// places in it (0 to 3 for A to D).
void rkActionAutoDrive::Across(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1,
                               uint32_t *o2, uint32_t *neighbour, uint32_t *pos1,
                               uint32_t *pos2) {
  *o1 = *o2 = 0;
  *pos1 = *pos2 = 0;
  *neighbour = quad;
  // The outputs are already set, so without a road or a match the caller gets quad itself as
  // neighbour and zeros elsewhere.
  if (!HasRoad()) return;
  const uint32_t nearCount = NearQuadCount(quad);
  for (uint32_t i = 0; i < nearCount; ++i) {
    const uint32_t index = NearQuad(quad, i);
    if (index >= m_Road->m_QuadCount) continue;
    const rkQuad *nearQuad = m_Road->GetQuad(index);
    const uint32_t corners[4] = {nearQuad->m_A, nearQuad->m_B, nearQuad->m_C, nearQuad->m_D};
    bool hasP = false, hasQ = false;
    for (uint32_t corner : corners) {
      hasP = hasP || corner == p;
      hasQ = hasQ || corner == q;
    }
    if (!hasP || !hasQ) continue;
    uint32_t others[4] = {0, 0, 0, 0}, positions[4] = {0, 0, 0, 0};
    uint32_t otherCount = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      if (corners[k] != p && corners[k] != q) {
        others[otherCount] = corners[k];
        positions[otherCount] = k;
        ++otherCount;
      }
    }
    // A quad naming p or q twice leaves fewer than two other corners: it is taken with the
    // corners it has (0 for a missing one), as it would be read.
    uint32_t r1 = others[0], r2 = others[1], k1 = positions[0], k2 = positions[1];
    const rkQuadVertex *vp = m_Road->GetVertex(p), *vq = m_Road->GetVertex(q);
    const rkQuadVertex *v1 = m_Road->GetVertex(r1), *v2 = m_Road->GetVertex(r2);
    const float dot = (v2->m_X - v1->m_X) * (vq->m_X - vp->m_X) +
                      (v2->m_Z - v1->m_Z) * (vq->m_Z - vp->m_Z);
    // Orders the far edge so that o1 to o2 runs the same way as p to q. With p (0,0), q (4,0), r1
    // (4,5) and r2 (0,5) the product is -16, so they are swapped and o1 lies opposite p.
    if (dot < 0.0f) {
      std::swap(r1, r2);
      std::swap(k1, k2);
    }
    *o1 = r1;
    *o2 = r2;
    *pos1 = k1;
    *pos2 = k2;
    *neighbour = index;
    return;
  }
}

void rkActionAutoDrive::FindEdgeAcross(uint32_t p, uint32_t q, uint32_t quad, uint32_t *o1,
                                       uint32_t *o2) {
  // Across writes through every pointer it gets, so results not wanted still need a place.
  uint32_t neighbour, pos1, pos2;
  Across(p, q, quad, o1, o2, &neighbour, &pos1, &pos2);
}

void rkActionAutoDrive::FindNeighbourAcross(uint32_t p, uint32_t q, uint32_t quad,
                                            uint32_t *o1, uint32_t *o2, uint32_t *neighbour) {
  uint32_t pos1, pos2;
  Across(p, q, quad, o1, o2, neighbour, &pos1, &pos2);
}

void rkActionAutoDrive::FindNeighbourAcrossEx(uint32_t p, uint32_t q, uint32_t quad,
                                              uint32_t *o1, uint32_t *o2, uint32_t *neighbour,
                                              uint32_t *pos1, uint32_t *pos2) {
  Across(p, q, quad, o1, o2, neighbour, pos1, pos2);
}

// Holds while the current quad is the junction or has it among its near quads.
int32_t rkActionAutoDrive::IsAtJunction() {
  if (m_JunctionQuad == RKROAD_NO_JUNCTION) return 0;
  if (m_JunctionQuad == m_Quad) return 1;
  const uint32_t count = NearQuadCount(m_Quad);
  for (uint32_t i = 0; i < count; ++i) {
    if (NearQuad(m_Quad, i) == m_JunctionQuad) return 1;
  }
  // Once the junction is out of reach it is forgotten, so this query changes state: coming back
  // does not count until m_JunctionQuad is set again.
  m_JunctionQuad = RKROAD_NO_JUNCTION;
  return 0;
}

void rkActionAutoDrive::SetLastPosition(float x, float y, float z) {
  m_LastPosition[0] = x;
  m_LastPosition[1] = y;
  m_LastPosition[2] = z;
}
