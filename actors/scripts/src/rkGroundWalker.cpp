// The ground walker: faces, road quads, placing on a face and the slide along the road edge.
#include "rkGroundWalker.h"

#include <cmath>
#include <utility>

#include "rkActor.h"

namespace {

const float kAirborneGap = 0.05f;   // a car higher than this above its target is airborne
const float kMaxFall = 0.6f;        // largest fall per step (not scaled by the frame time)
// Compared with the difference between the Y parts of the face normal and the up vector, not with
// an angle. With a vertical normal it is reached at about 0.0063 radians, since 1 - cos(0.0063) is
// about 0.00002.
const float kTiltThreshold = 0.00002f;
const float kMaxSmoothTilt = 0.01f;  // largest tilt per step when smoothed

// Both tables are indexed by edge in the order QuadOutside tests them: AB, BD, DC, CA. The two
// kinds use different bits for the same edge, so a mask must be read through m_SideBits and not
// through fixed numbers.
const int32_t kFollowerBits[4] = {1, 2, 4, 8};
const int32_t kDriverBits[4] = {2, 4, 1, 8};

struct Vec2 {
  float x, z;
};

Vec2 Sub(const rkQuadVertex *a, const rkQuadVertex *b) {
  return {a->m_X - b->m_X, a->m_Z - b->m_Z};
}

}  // namespace

// A zero vector gives a zero result instead of a division by zero. The length is taken before out
// is written, so out and v may be the same array.
void NormalizeVector(float out[3], const float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  out[0] = v[0] / length;
  out[1] = v[1] / length;
  out[2] = v[2] / length;
}

// m_GroundPos is a pointer that starts at the walker's own storage. m_Actor and m_Speed start
// null, and the methods here test them before use. m_WalkScale starts at 0, which keeps Slide at
// the last ground position until it is set.
rkGroundWalker::rkGroundWalker(rkMeshInfo *ground, int32_t kind)
    : m_Ground(ground),
      m_Actor(nullptr),
      m_GroundPos(m_OwnGroundPos),
      m_Speed(nullptr),
      m_PrevFace(0),
      m_OnRoad(0),
      m_Face(0),
      m_Airborne(0),
      m_Delta(0.0f),
      m_Over(0.0f),
      m_Smooth(0),
      m_Quad(0),
      m_PrevQuad(0),
      m_WalkScale(0.0f),
      m_QuadCorners{0, 0, 0, 0},
      m_JunctionQuad(RKROAD_NO_JUNCTION),
      m_SideBits{0, 0, 0, 0},
      m_FirstQuadOwnPrevious(kind == RKWALK_DRIVER ? 1 : 0),
      m_OwnGroundPos{0.0f, 0.0f, 0.0f} {
  const int32_t *bits = kind == RKWALK_DRIVER ? kDriverBits : kFollowerBits;
  for (int k = 0; k < 4; ++k) m_SideBits[k] = bits[k];
}

bool rkGroundWalker::HasFaces() const {
  return m_Ground != nullptr && m_Ground->m_Faces != nullptr && m_Ground->m_FaceCount > 0;
}

bool rkGroundWalker::HasRoad() const { return m_Ground != nullptr && m_Ground->HasRoad(); }

// ---------------------------------------------------------------------------------------------
// Road quads

int32_t rkGroundWalker::GetQuadOutside(float x, float z, uint32_t quad) {
  // Without a road all four sides count as outside, so IsInQuad answers 0 and no caller reaches
  // the quad table.
  if (!HasRoad()) return m_SideBits[0] | m_SideBits[1] | m_SideBits[2] | m_SideBits[3];
  return m_Ground->QuadOutside(x, z, quad, m_SideBits);
}

// A point exactly on an edge belongs to the quad, because IsInnerSide accepts zero. On an edge
// shared by two quads the one tested first wins.
int32_t rkGroundWalker::IsInQuad(float x, float z, uint32_t quad) {
  return GetQuadOutside(x, z, quad) == 0 ? 1 : 0;
}

void rkGroundWalker::SetQuad(uint32_t quad) {
  m_OnRoad = 1;
  // The pair of previous and current quad gives FindQuad its scan direction. While both are still
  // 0, a driver entering quad 7 gets 7 as its own previous quad, where a follower gets 0. Setting
  // the current quad again also makes both equal, which means forward.
  m_PrevQuad = (m_FirstQuadOwnPrevious && m_Quad == 0 && m_PrevQuad == 0) ? quad : m_Quad;
  m_Quad = quad;
  if (HasRoad()) {
    const rkQuad *corners = m_Ground->GetQuad(quad);
    m_QuadCorners[0] = corners->m_A;
    m_QuadCorners[1] = corners->m_B;
    m_QuadCorners[2] = corners->m_C;
    m_QuadCorners[3] = corners->m_D;
  }
}

// Tests each quad of the table once, starting at the current one and going the way the walker last
// moved, with wrap-around. With 10 quads, current 9 and previous 8, the order is 9, 0, 1 and so on
// up to 8. When nothing holds the point, the current quad is kept.
int32_t rkGroundWalker::FindQuad(float x, float z) {
  if (!HasRoad()) return 0;
  const uint32_t count = m_Ground->m_QuadCount;
  // A current quad past the end (a road read again, shorter) starts from the last one.
  const bool forward = m_Quad >= m_PrevQuad;
  // HasRoad has already ensured that count is at least 1, so count - 1 cannot wrap below zero.
  uint32_t quad = m_Quad < count ? m_Quad : count - 1;
  for (uint32_t tests = 0; tests < count; ++tests) {
    if (IsInQuad(x, z, quad)) {
      SetQuad(quad);
      return 1;
    }
    quad = forward ? (quad + 1 == count ? 0 : quad + 1) : (quad == 0 ? count - 1 : quad - 1);
  }
  return 0;
}

// Goes from cheap to costly: the current quad, then up to nearCount of its near quads, then the
// whole table through FindQuad. A hit in the current quad returns without SetQuad, so the previous
// quad and the scan direction stay as they were.
int32_t rkGroundWalker::LocateQuad(float x, float z, uint32_t nearCount) {
  if (!HasRoad()) return 0;
  if (IsInQuad(x, z, m_Quad)) return 1;
  const uint32_t available = NearQuadCount(m_Quad);
  const uint32_t limit = nearCount < available ? nearCount : available;
  for (uint32_t i = 0; i < limit; ++i) {
    const uint32_t quad = NearQuad(m_Quad, i);
    if (IsInQuad(x, z, quad)) {
      SetQuad(quad);
      return 1;
    }
  }
  return FindQuad(x, z);
}

uint32_t rkGroundWalker::NearQuadCount(uint32_t quad) const {
  return HasRoad() ? m_Ground->NearQuadCount(quad) : 0;
}

// Needs a ground. Callers bound position with NearQuadCount, which is 0 when there is no road, so
// their loops never get here without one.
uint32_t rkGroundWalker::NearQuad(uint32_t quad, uint32_t position) const {
  return m_Ground->NearQuad(quad, position);
}

// Takes the first near quad that holds both a and b, compared by vertex index, not by place. For
// edge 4, 5 and a near quad (4, 5, 6, 7) it gives v1 = 6 and v2 = 7 at positions 2 and 3. The far
// corners come in the neighbour's own order, so the caller must pair them with a and b. On failure
// neighbour is quad itself and the rest are 0.
int32_t rkGroundWalker::FindNeighbour(uint32_t a, uint32_t b, uint32_t quad,
                                      uint32_t *neighbour, uint32_t *v1, uint32_t *v2,
                                      uint32_t *pos1, uint32_t *pos2) {
  *neighbour = quad;
  *v1 = *v2 = 0;
  *pos1 = *pos2 = 0;
  const uint32_t nearCount = NearQuadCount(quad);
  for (uint32_t i = 0; i < nearCount; ++i) {
    const uint32_t index = NearQuad(quad, i);
    const rkQuad *near = m_Ground->GetQuad(index);
    const uint32_t corners[4] = {near->m_A, near->m_B, near->m_C, near->m_D};
    bool hasA = false, hasB = false;
    for (uint32_t corner : corners) {
      hasA = hasA || corner == a;
      hasB = hasB || corner == b;
    }
    if (!hasA || !hasB) continue;
    uint32_t others[4] = {0, 0, 0, 0}, positions[4] = {0, 0, 0, 0};
    uint32_t otherCount = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      if (corners[k] != a && corners[k] != b) {
        others[otherCount] = corners[k];
        positions[otherCount] = k;
        ++otherCount;
      }
    }
    // A quad that names a corner of the edge twice is folded onto it: no far side.
    if (otherCount < 2) continue;
    *neighbour = index;
    *v1 = others[0];
    *v2 = others[1];
    *pos1 = positions[0];
    *pos2 = positions[1];
    return 1;
  }
  return 0;
}

// Adds the pairing that FindNeighbour leaves out: o1 ends up on the side of a, and o2 on the side
// of b.
int32_t rkGroundWalker::FindAcross(uint32_t a, uint32_t b, uint32_t quad, uint32_t *neighbour,
                                   uint32_t *o1, uint32_t *o2, uint32_t *pos1, uint32_t *pos2) {
  if (!FindNeighbour(a, b, quad, neighbour, o1, o2, pos1, pos2)) return 0;
  const rkQuadVertex *va = m_Ground->GetVertex(a), *vb = m_Ground->GetVertex(b);
  const rkQuadVertex *v1 = m_Ground->GetVertex(*o1), *v2 = m_Ground->GetVertex(*o2);
  const float dot =
      (v2->m_X - v1->m_X) * (vb->m_X - va->m_X) + (v2->m_Z - v1->m_Z) * (vb->m_Z - va->m_Z);
  // A negative dot product means the far edge runs against a to b. With a = (0, 0), b = (4, 0) and
  // far corners (4, 10), (0, 10) it is -16, so the corners and their positions are swapped
  // together.
  if (dot < 0.0f) {
    std::swap(*o1, *o2);
    std::swap(*pos1, *pos2);
  }
  return 1;
}

// True in the junction quad or next to it. Once the walker is neither, the junction is forgotten,
// so this query changes state and later calls answer 0 until a junction is set again.
int32_t rkGroundWalker::IsAtJunction() {
  if (m_JunctionQuad == RKROAD_NO_JUNCTION) return 0;
  if (m_JunctionQuad == m_Quad) return 1;
  const uint32_t count = NearQuadCount(m_Quad);
  for (uint32_t i = 0; i < count; ++i) {
    if (NearQuad(m_Quad, i) == m_JunctionQuad) return 1;
  }
  m_JunctionQuad = RKROAD_NO_JUNCTION;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Faces

int32_t rkGroundWalker::IsOverFace(float x, float y, float z, float margin,
                                   const rkGroundFace *face) {
  if (face == nullptr) return 0;
  // Works in the XZ plane: a ray from the point towards +X is tested against the three edges, and
  // an odd number of crossings means inside. For corners (0, 0), (4, 0), (0, 4) and point (1, 1),
  // only the slanted edge is crossed, at x = 3.
  int32_t crossings = 0;
  for (int edge = 0; edge < 3; ++edge) {
    const float *a = face->m_Vertex[edge];
    const float *b = face->m_Vertex[(edge + 1) % 3];
    const float xa = a[0], za = a[2], xb = b[0], zb = b[2];
    const bool between = (za <= z && z <= zb) || (zb <= z && z <= za);
    if (!between) continue;
    // An edge of constant X has no finite slope, so its X is compared directly.
    if (xb == xa) {
      if (xa > x) ++crossings;
      continue;
    }
    const float xc = xa + (z - za) / ((zb - za) / (xb - xa));
    // An edge parallel to X at exactly this z gives 0 / 0, which is NaN and is not counted.
    if (!std::isnan(xc) && xc >= x) ++crossings;
  }
  if ((crossings & 1) == 0) return 0;
  // The height is checked against the lowest and highest corner, widened by margin, not against
  // the plane at this point. This is what separates faces that lie above one another.
  float low = face->m_Vertex[0][1], high = low;
  for (int corner = 1; corner < 3; ++corner) {
    low = std::fmin(low, face->m_Vertex[corner][1]);
    high = std::fmax(high, face->m_Vertex[corner][1]);
  }
  return (y >= low - margin && y <= high + margin) ? 1 : 0;
}

// Tries the current face, then its near faces, then the whole table. Only a hit in the last stage
// writes scanEnd, so the caller's starting value survives the others. When nothing is found,
// m_Face stays, apart from being brought into range.
int32_t rkGroundWalker::FindFace(float x, float y, float z, uint32_t *scanEnd) {
  if (!HasFaces()) return 0;
  const uint32_t count = m_Ground->m_FaceCount;
  if (m_Face >= count) m_Face = count - 1;
  if (IsOverFace(x, y, z, m_Delta, m_Ground->GetFace(m_Face))) return 1;
  rkTable2DRow<uint32_t> &nearFaces = m_Ground->GetNearFaces(m_Face);
  for (uint32_t i = 0; i < nearFaces.m_Count; ++i) {
    // An index past the faces reads the last face, as GetFace clamps it.
    const uint32_t face = nearFaces.m_Elements[i] < count ? nearFaces.m_Elements[i] : count - 1;
    if (IsOverFace(x, y, z, m_Delta, m_Ground->GetFace(face))) {
      m_PrevFace = m_Face;
      m_Face = face;
      return 1;
    }
  }
  // The scan keeps the direction of the last face change. With 8 faces, current 2 and previous 5,
  // it runs 2, 1, 0, 7, 6, 5, 4, 3.
  const bool forward = m_Face >= m_PrevFace;
  uint32_t face = m_Face;
  for (uint32_t tests = 0; tests < count; ++tests) {
    if (IsOverFace(x, y, z, m_Delta, m_Ground->GetFace(face))) {
      m_PrevFace = m_Face;
      m_Face = face;
      if (scanEnd != nullptr) *scanEnd = face;
      return 1;
    }
    face = forward ? (face + 1 == count ? 0 : face + 1) : (face == 0 ? count - 1 : face - 1);
  }
  return 0;
}

void rkGroundWalker::PlaceOnFace(uint32_t faceIndex) {
  if (m_Actor == nullptr || m_Ground == nullptr) return;
  const rkGroundFace *face = m_Ground->GetFace(faceIndex);
  if (face == nullptr) return;
  float x, y, z;
  m_Actor->GetPosition(x, y, z);
  float n[3];
  NormalizeVector(n, face->m_Normal);
  // The normal is turned to point upwards whatever the winding of the face, because the climb and
  // the tilt below both rely on a positive ny.
  if (n[1] < 0.0f) {
    n[0] = -n[0];
    n[1] = -n[1];
    n[2] = -n[2];
  }
  const float nx = n[0], ny = n[1], nz = n[2];
  // A face standing on its edge has no height under the car: leave the car where it is.
  if (ny == 0.0f) return;
  const float *first = face->m_Vertex[0];
  // Solves the face's plane for Y at the car's x and z. With normal (0.6, 0.8, 0), first corner at
  // the origin and x = 4, z = 0, the result is 0.6 * (0 - 4) / 0.8 = -3.
  const float yp = first[1] + (nx * (first[0] - x) + nz * (first[2] - z)) / ny;
  if (!std::isfinite(yp)) return;
  const float d = yp + m_Over - y;
  float px = x, py = y, pz = z;
  if (m_Smooth == 0) {
    py = yp + m_Over;
  } else if (d > 0.0f) {
    // Below the target, the car is pushed out along the normal to the nearest point of the raised
    // plane, not straight up. For normal (0.6, 0.8, 0) and d = 1 it moves 0.48 in x and 0.64 in y.
    px = x + d * ny * nx;
    py = y + d * ny * ny;
    pz = z + d * ny * nz;
  } else {
    // Here the car is at or above its target. With d = -2 it is airborne and drops 0.6 in this
    // step; with d = -0.03 it lands on the target at once and is not airborne.
    m_Airborne = d < -kAirborneGap ? 1 : 0;
    py = y + std::fmax(d, -kMaxFall);
  }
  m_Actor->SetPosition(px, py, pz);

  float ux, uy, uz;
  m_Actor->GetUp(ux, uy, uz);
  if (std::fabs(ny - uy) > kTiltThreshold) {
    // The cross product of normal and up is the axis to turn about, and for unit vectors its
    // length is the sine of the angle between them.
    const float ax = ny * uz - nz * uy;
    const float ay = nz * ux - nx * uz;
    const float az = nx * uy - ny * ux;
    const float sine = std::sqrt(ax * ax + ay * ay + az * az);
    if (sine > 0.0f) {  // an up vector opposite the normal gives no axis
      // Rounding can push the sine slightly above 1, for which asin would give NaN.
      float angle = std::asin(std::fmin(sine, 1.0f));
      if (m_Smooth != 0) angle = std::fmin(angle, kMaxSmoothTilt);
      m_Actor->RotateInWorld(ax, ay, az, angle);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// One step

void rkGroundWalker::SetGroundPos(float x, float y, float z) {
  m_GroundPos[0] = x;
  m_GroundPos[1] = y;
  m_GroundPos[2] = z;
}

rkWalkStep rkGroundWalker::Walk(float x, float y, float z) {
  // The face held on entry is noted before FindFace can change m_Face.
  rkWalkStep step = {false, false, m_Face, 0};
  if (HasFaces()) {
    if (FindFace(x, y, z, &step.referenceFace)) {
      PlaceOnFace(m_Face);
      step.onFace = true;
    }
  } else {
    // A ground without faces acts as a flat plane at height 0, and the step counts as being on a
    // face.
    if (m_Actor != nullptr) m_Actor->SetPosition(x, m_Over, z);
    step.onFace = true;
  }
  if (!HasRoad()) return step;
  // Counted for the quad held on entry, before the search below may change m_Quad.
  step.nearCount = NearQuadCount(m_Quad);
  if (GetQuadOutside(x, z, m_Quad) == 0) {
    m_OnRoad = 1;
    step.inQuad = true;
  } else {
    // The loop stops at the first hit, because SetQuad changes m_Quad and the remaining positions
    // would then refer to another quad's row.
    for (uint32_t i = 0; i < step.nearCount && !step.inQuad; ++i) {
      const uint32_t quad = NearQuad(m_Quad, i);
      if (IsInQuad(x, z, quad)) {
        SetQuad(quad);
        step.inQuad = true;
      }
    }
    if (!step.inQuad) step.inQuad = FindQuad(x, z) != 0;
  }
  // The last good position is recorded only when both the face and the quad were found. It is the
  // position passed in, not the one PlaceOnFace gave the actor, and Slide starts from it.
  if (step.inQuad && step.onFace) SetGroundPos(x, y, z);
  return step;
}

// Needs a road, as the quad and its corners are used without a null test. The new place is
// returned in slide.x and slide.z; the actor itself is moved only where the road ends.
rkWalkSlide rkGroundWalker::Slide(float x, float z, float factor) {
  rkWalkSlide slide = {false, 0, 1, false, 0.0f, m_GroundPos[0], m_GroundPos[2]};
  const float gx = m_GroundPos[0], gy = m_GroundPos[1], gz = m_GroundPos[2];
  const rkQuad *quad = m_Ground->GetQuad(m_Quad);
  const rkQuadVertex *A = m_Ground->GetVertex(quad->m_A);
  const rkQuadVertex *B = m_Ground->GetVertex(quad->m_B);
  const rkQuadVertex *C = m_Ground->GetVertex(quad->m_C);
  const rkQuadVertex *D = m_Ground->GetVertex(quad->m_D);
  const int32_t mask = GetQuadOutside(x, z, m_Quad);
  const bool outCA = (mask & m_SideBits[RKWALK_EDGE_CA]) != 0;
  const bool outBD = (mask & m_SideBits[RKWALK_EDGE_BD]) != 0;
  const bool outDC = (mask & m_SideBits[RKWALK_EDGE_DC]) != 0;
  const bool outAB = (mask & m_SideBits[RKWALK_EDGE_AB]) != 0;
  slide.side = outCA ? 1 : (outBD ? 2 : 0);
  const float dx = x - gx, dz = z - gz;

  Vec2 e = {0.0f, 0.0f};
  if (!outAB && !outDC) {
    // Both side edges are taken from AB towards DC, then reversed if the move goes the other way,
    // so e always points along the travel. A point outside neither side uses edge BD.
    e = slide.side == 1 ? Sub(C, A) : Sub(D, B);
    if (e.x * dx + e.z * dz < 0.0f) {
      e = {-e.x, -e.z};
      slide.forward = 0;
    }
  } else {
    const bool far = outDC;
    slide.forward = far ? 1 : 0;
    const uint32_t p1Index = far ? quad->m_C : quad->m_A;
    const uint32_t p2Index = far ? quad->m_D : quad->m_B;
    uint32_t neighbour = 0, v1Index = 0, v2Index = 0, pos1 = 0, pos2 = 0;
    if (!FindNeighbour(p1Index, p2Index, m_Quad, &neighbour, &v1Index, &v2Index, &pos1, &pos2)) {
      // The road ends here: back to the last ground position, stopped.
      if (m_Actor != nullptr) m_Actor->SetPosition(gx, gy, gz);
      if (m_Speed != nullptr) *m_Speed = 0.0f;
      slide.roadEnded = true;
      return slide;
    }
    const rkQuadVertex *P1 = m_Ground->GetVertex(p1Index);
    const rkQuadVertex *P2 = m_Ground->GetVertex(p2Index);
    const rkQuadVertex *V1 = m_Ground->GetVertex(v1Index);
    const rkQuadVertex *V2 = m_Ground->GetVertex(v2Index);
    const Vec2 p12 = Sub(P2, P1), v12 = Sub(V2, V1);
    // Pairs V1 with P1 and V2 with P2, so V1 continues side CA and V2 side BD.
    if (p12.x * v12.x + p12.z * v12.z < 0.0f) std::swap(V1, V2);
    if (slide.side != 0) {
      const rkQuadVertex *P = slide.side == 1 ? (far ? C : A) : (far ? D : B);
      const rkQuadVertex *S = slide.side == 1 ? (far ? A : C) : (far ? B : D);
      const rkQuadVertex *N = slide.side == 1 ? V1 : V2;
      // The cross product of S to P and P to N; its sign tells which way the road edge bends at P.
      // With S = (0, 0), P = (0, 10), N = (2, 20) it is -20, so on far side 1 the slide follows
      // the neighbour's side, (2, 10).
      const float cr =
          (N->m_Z - P->m_Z) * (P->m_X - S->m_X) - (N->m_X - P->m_X) * (P->m_Z - S->m_Z);
      // Far side 1 and near side 2 follow the current side when cr >= 0; the other two the
      // neighbour's side.
      const bool far1OrNear2 = (far && slide.side == 1) || (!far && slide.side == 2);
      const bool followCurrent = far1OrNear2 ? cr >= 0.0f : cr < 0.0f;
      e = followCurrent ? Sub(P, S) : Sub(N, P);
    } else {
      // The point passed the end edge between the two sides of this quad, so the neighbour's own
      // sides decide which edge to follow.
      const int32_t nearMask = GetQuadOutside(x, z, neighbour);
      if (nearMask & m_SideBits[RKWALK_EDGE_CA]) {
        slide.side = 1;
        e = Sub(V1, far ? C : A);
      } else if (nearMask & m_SideBits[RKWALK_EDGE_BD]) {
        slide.side = 2;
        e = Sub(V2, far ? D : B);
      } else {
        // Within the neighbour's sides: follow the road from the passed edge into it.
        e = {(V1->m_X + V2->m_X - P1->m_X - P2->m_X) * 0.5f,
             (V1->m_Z + V2->m_Z - P1->m_Z - P2->m_Z) * 0.5f};
      }
    }
  }

  const float length = std::sqrt(e.x * e.x + e.z * e.z);
  const Vec2 u = length > 0.0f ? Vec2{e.x / length, e.z / length} : Vec2{0.0f, 0.0f};
  // Only the part of the move along the edge is kept. For u = (0, 1), a move of (3, 4) and both
  // scales 1, the step is 4 and cross becomes 0.6, the sine of the angle between move and edge. An
  // edge of zero length gives step 0.
  const float step = std::fabs(u.x * dx + u.z * dz) * m_WalkScale * factor;
  const float move = std::sqrt(dx * dx + dz * dz);
  if (move > 0.0f) {
    slide.moved = true;
    slide.cross = std::fabs(u.z * (dx / move) - u.x * (dz / move));
  }
  // The step is added to the last ground position, not to x and z, which lie outside the quad.
  slide.x = gx + u.x * step;
  slide.z = gz + u.z * step;
  return slide;
}
