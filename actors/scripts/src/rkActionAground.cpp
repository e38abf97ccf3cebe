// Ground following: faces under the car, road quads and the slide along the road edge.
#include "rkActionAground.h"

#include <cmath>

#include "QnMoveable.h"
#include "rkActionSequence.h"
#include "rkActor.h"

namespace {

const float kAirborneGap = 0.05f;   // a car higher than this above its target is airborne
const float kMaxFall = 0.6f;        // largest fall per step (not scaled by the frame time)
const float kTiltThreshold = 0.00002f;
const float kMaxSmoothTilt = 0.01f;  // largest tilt per step when smoothed

struct Vec2 {
  float x, z;
};

Vec2 Sub(const rkQuadVertex *a, const rkQuadVertex *b) {
  return {a->m_X - b->m_X, a->m_Z - b->m_Z};
}

}  // namespace

rkActionAground::rkActionAground(rkActionSequence *sequence, rkMeshInfo *ground, float over,
                                 float delta, float spinMax, float spinMin, float walkScale,
                                 int32_t smooth, const char *name)
    : rkAction(sequence, (name != nullptr && name[0] != '\0') ? name : "AGROUND", 0, 1, 1,
               RKACTION_LOOP),
      m_Ground(ground),
      m_GroundPos{0.0f, 0.0f, 0.0f},
      m_PrevFace(0),
      m_OnRoad(0),
      m_Face(0),
      m_Airborne(0),
      m_Delta(delta),
      m_Over(over),
      m_SpeedRef(nullptr),
      m_Smooth(smooth),
      m_Quad(0),
      m_PrevQuad(0),
      m_WalkScale(walkScale),
      m_SpinMax(spinMax),
      m_SpinMin(spinMin),
      m_LaunchParam(0) {
  rkActor *actor = GetActor();
  if (actor != nullptr) {
    actor->GetPosition(m_GroundPos[0], m_GroundPos[1], m_GroundPos[2]);
    m_SpeedRef = &actor->m_Speed;
  }
  FindQuad(m_GroundPos[0], m_GroundPos[2]);
  if (m_Ground != nullptr) m_Ground->Hold();
  m_TimingState = RKACTION_TIMING_STARTED;
}

rkActionAground::~rkActionAground() {
  if (m_Ground != nullptr) m_Ground->Release();
}

void rkActionAground::ReadLaunchParams() {
  m_LaunchParam = m_Sequence != nullptr ? m_Sequence->m_LaunchParam2 : 0;
}

bool rkActionAground::HasFaces() const {
  return m_Ground != nullptr && m_Ground->m_Faces != nullptr && m_Ground->m_FaceCount > 0;
}

bool rkActionAground::HasRoad() const { return m_Ground != nullptr && m_Ground->HasRoad(); }

uint32_t rkActionAground::NearQuadCount(uint32_t quad) const {
  return HasRoad() ? m_Ground->NearQuadCount(quad) : 0;
}

uint32_t rkActionAground::NearQuad(uint32_t quad, uint32_t position) const {
  return m_Ground->NearQuad(quad, position);
}

// Faces.

int32_t rkActionAground::IsOverFace(float x, float y, float z, float margin,
                                    const rkGroundFace *face) {
  if (face == nullptr) return 0;
  int32_t crossings = 0;
  for (int edge = 0; edge < 3; ++edge) {
    const float *a = face->m_Vertex[edge];
    const float *b = face->m_Vertex[(edge + 1) % 3];
    const float xa = a[0], za = a[2], xb = b[0], zb = b[2];
    const bool between = (za <= z && z <= zb) || (zb <= z && z <= za);
    if (!between) continue;
    if (xb == xa) {
      if (xa > x) ++crossings;
      continue;
    }
    const float xc = xa + (z - za) / ((zb - za) / (xb - xa));
    if (!std::isnan(xc) && xc >= x) ++crossings;
  }
  if ((crossings & 1) == 0) return 0;
  float low = face->m_Vertex[0][1], high = low;
  for (int corner = 1; corner < 3; ++corner) {
    low = std::fmin(low, face->m_Vertex[corner][1]);
    high = std::fmax(high, face->m_Vertex[corner][1]);
  }
  return (y >= low - margin && y <= high + margin) ? 1 : 0;
}

void rkActionAground::MakeCurrentFace(uint32_t face) {
  m_PrevFace = m_Face;
  m_Face = face;
}

int32_t rkActionAground::SearchFace(float x, float y, float z, uint32_t *scanEnd) {
  if (!HasFaces()) return 0;
  const uint32_t count = m_Ground->m_FaceCount;
  if (m_Face >= count) m_Face = count - 1;
  if (IsOverFace(x, y, z, m_Delta, m_Ground->GetFace(m_Face))) return 1;
  rkTable2DRow<uint32_t> &nearFaces = m_Ground->GetNearFaces(m_Face);
  for (uint32_t i = 0; i < nearFaces.m_Count; ++i) {
    const uint32_t face = nearFaces.m_Elements[i];
    if (face >= count) continue;  // a damaged near-face list names no face
    if (IsOverFace(x, y, z, m_Delta, m_Ground->GetFace(face))) {
      MakeCurrentFace(face);
      return 1;
    }
  }
  const bool forward = m_Face >= m_PrevFace;
  uint32_t face = m_Face;
  for (uint32_t tests = 0; tests < count; ++tests) {
    if (IsOverFace(x, y, z, m_Delta, m_Ground->GetFace(face))) {
      MakeCurrentFace(face);
      if (scanEnd != nullptr) *scanEnd = face;
      return 1;
    }
    face = forward ? (face + 1 == count ? 0 : face + 1) : (face == 0 ? count - 1 : face - 1);
  }
  return 0;
}

int32_t rkActionAground::FindFace(float x, float y, float z) {
  return SearchFace(x, y, z, nullptr);
}

void rkActionAground::SetGroundPosition(uint32_t faceIndex) {
  rkActor *actor = GetActor();
  if (actor == nullptr || m_Ground == nullptr) return;
  const rkGroundFace *face = m_Ground->GetFace(faceIndex);
  if (face == nullptr) return;
  float x, y, z;
  actor->GetPosition(x, y, z);
  float nx = face->m_Normal[0], ny = face->m_Normal[1], nz = face->m_Normal[2];
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length > 0.0f) {
    nx /= length;
    ny /= length;
    nz /= length;
  }
  if (ny < 0.0f) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  // A face standing on its edge has no height under the car: leave the car where it is.
  if (ny == 0.0f) return;
  const float *first = face->m_Vertex[0];
  const float yp = first[1] + (nx * (first[0] - x) + nz * (first[2] - z)) / ny;
  if (!std::isfinite(yp)) return;
  const float d = yp + m_Over - y;
  float px = x, py = y, pz = z;
  if (m_Smooth == 0) {
    py = yp + m_Over;
  } else if (d > 0.0f) {
    px = x + d * ny * nx;
    py = y + d * ny * ny;
    pz = z + d * ny * nz;
  } else {
    m_Airborne = d < -kAirborneGap ? 1 : 0;
    py = y + std::fmax(d, -kMaxFall);
  }
  actor->SetPosition(px, py, pz);

  float ux, uy, uz;
  actor->GetUp(ux, uy, uz);
  if (std::fabs(ny - uy) > kTiltThreshold) {
    const float ax = ny * uz - nz * uy;
    const float ay = nz * ux - nx * uz;
    const float az = nx * uy - ny * ux;
    const float sine = std::sqrt(ax * ax + ay * ay + az * az);
    if (sine > 0.0f) {  // an up vector opposite the normal gives no axis
      float angle = std::asin(std::fmin(sine, 1.0f));
      if (m_Smooth != 0) angle = std::fmin(angle, kMaxSmoothTilt);
      actor->RotateInWorld(ax, ay, az, angle);
    }
  }
}

// Road quads.

int32_t rkActionAground::IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x,
                                     float z) {
  return rkMeshInfo::IsInnerSide(a, b, x, z);
}

int32_t rkActionAground::GetQuadOutside(float x, float z, uint32_t quadIndex) {
  static const int32_t kSides[4] = {RKQUAD_OUT_AB, RKQUAD_OUT_BD, RKQUAD_OUT_DC, RKQUAD_OUT_CA};
  if (!HasRoad()) return RKQUAD_OUT_AB | RKQUAD_OUT_BD | RKQUAD_OUT_DC | RKQUAD_OUT_CA;
  return m_Ground->QuadOutside(x, z, quadIndex, kSides);
}

int32_t rkActionAground::IsInQuad(float x, float z, uint32_t quad) {
  return GetQuadOutside(x, z, quad) == 0 ? 1 : 0;
}

void rkActionAground::SetQuad(uint32_t quad) {
  m_OnRoad = 1;
  m_PrevQuad = m_Quad;
  m_Quad = quad;
}

int32_t rkActionAground::FindQuad(float x, float z) {
  if (!HasRoad()) return 0;
  const uint32_t count = m_Ground->m_QuadCount;
  if (m_Quad >= count) m_Quad = count - 1;
  return rkScanQuads(*this, count, m_Quad, m_Quad >= m_PrevQuad, x, z);
}

int32_t rkActionAground::LocateQuad(float x, float z, uint32_t nearCount) {
  if (!HasRoad()) return 0;
  return rkLocateQuad(*this, m_Ground, x, z, nearCount);
}

int32_t rkActionAground::FindNeighbourQuad(uint32_t a, uint32_t b, uint32_t quad,
                                           uint32_t *neighbour, uint32_t *v1, uint32_t *v2) {
  *neighbour = quad;
  *v1 = 0;
  *v2 = 0;
  if (!HasRoad()) return 0;
  const uint32_t nearCount = NearQuadCount(quad);
  for (uint32_t i = 0; i < nearCount; ++i) {
    const uint32_t index = NearQuad(quad, i);
    if (index >= m_Ground->m_QuadCount) continue;
    const rkQuad *near = m_Ground->GetQuad(index);
    const uint32_t corners[4] = {near->m_A, near->m_B, near->m_C, near->m_D};
    bool hasA = false, hasB = false;
    for (uint32_t corner : corners) {
      hasA = hasA || corner == a;
      hasB = hasB || corner == b;
    }
    if (!hasA || !hasB) continue;
    uint32_t others[4];
    uint32_t otherCount = 0;
    for (uint32_t corner : corners) {
      if (corner != a && corner != b) others[otherCount++] = corner;
    }
    if (otherCount < 2) continue;  // a quad folded onto the edge has no far side
    *neighbour = index;
    *v1 = others[0];
    *v2 = others[1];
    return 1;
  }
  return 0;
}

// One step.

bool rkActionAground::Slide(float x, float y, float z, float f, uint32_t nearCount,
                            uint32_t referenceFace, bool referenceFound) {
  rkActor *actor = GetActor();
  const float gx = m_GroundPos[0], gy = m_GroundPos[1], gz = m_GroundPos[2];
  const rkQuad *quad = m_Ground->GetQuad(m_Quad);
  const rkQuadVertex *A = m_Ground->GetVertex(quad->m_A);
  const rkQuadVertex *B = m_Ground->GetVertex(quad->m_B);
  const rkQuadVertex *C = m_Ground->GetVertex(quad->m_C);
  const rkQuadVertex *D = m_Ground->GetVertex(quad->m_D);
  const int32_t mask = GetQuadOutside(x, z, m_Quad);
  int side = (mask & RKQUAD_OUT_CA) ? 1 : ((mask & RKQUAD_OUT_BD) ? 2 : 0);
  const float dx = x - gx, dz = z - gz;

  Vec2 e = {0.0f, 0.0f};
  int s = 1;
  if ((mask & (RKQUAD_OUT_AB | RKQUAD_OUT_DC)) == 0) {
    e = side == 1 ? Sub(C, A) : Sub(D, B);
    if (e.x * dx + e.z * dz < 0.0f) {
      e = {-e.x, -e.z};
      s = 0;
    }
  } else {
    const bool far = (mask & RKQUAD_OUT_DC) != 0;
    s = far ? 1 : 0;
    const uint32_t p1Index = far ? quad->m_C : quad->m_A;
    const uint32_t p2Index = far ? quad->m_D : quad->m_B;
    uint32_t neighbour = 0, v1Index = 0, v2Index = 0;
    if (!FindNeighbourQuad(p1Index, p2Index, m_Quad, &neighbour, &v1Index, &v2Index)) {
      // The road ends here: back to the last ground position, stopped.
      if (actor != nullptr) actor->SetPosition(gx, gy, gz);
      if (m_SpeedRef != nullptr) *m_SpeedRef = 0.0f;
      return false;
    }
    const rkQuadVertex *P1 = m_Ground->GetVertex(p1Index);
    const rkQuadVertex *P2 = m_Ground->GetVertex(p2Index);
    const rkQuadVertex *V1 = m_Ground->GetVertex(v1Index);
    const rkQuadVertex *V2 = m_Ground->GetVertex(v2Index);
    const Vec2 p12 = Sub(P2, P1), v12 = Sub(V2, V1);
    if (p12.x * v12.x + p12.z * v12.z < 0.0f) {
      const rkQuadVertex *swap = V1;
      V1 = V2;
      V2 = swap;
    }
    if (side != 0) {
      const rkQuadVertex *P = side == 1 ? (far ? C : A) : (far ? D : B);
      const rkQuadVertex *S = side == 1 ? (far ? A : C) : (far ? B : D);
      const rkQuadVertex *N = side == 1 ? V1 : V2;
      const float cr =
          (N->m_Z - P->m_Z) * (P->m_X - S->m_X) - (N->m_X - P->m_X) * (P->m_Z - S->m_Z);
      // Far side 1 and near side 2 follow the current side when cr >= 0; the other two the
      // neighbour's side.
      const bool followCurrent = ((far && side == 1) || (!far && side == 2)) ? cr >= 0.0f
                                                                             : cr < 0.0f;
      e = followCurrent ? Sub(P, S) : Sub(N, P);
    } else {
      const int32_t nearMask = GetQuadOutside(x, z, neighbour);
      if (nearMask & RKQUAD_OUT_CA) {
        side = 1;
        e = Sub(V1, far ? C : A);
      } else if (nearMask & RKQUAD_OUT_BD) {
        side = 2;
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
  const float step = std::fabs(u.x * dx + u.z * dz) * m_WalkScale * f;
  float spin = 0.0f;
  const float move = std::sqrt(dx * dx + dz * dz);
  if (move > 0.0f) {
    const float mx = dx / move, mz = dz / move;
    spin = std::fmax(m_SpinMin, std::fabs(u.z * mx - u.x * mz) * m_SpinMax);
  }

  const float nx = gx + u.x * step, nz = gz + u.z * step;
  bool faceFound = true;
  bool accepted = LocateQuad(nx, nz, nearCount) != 0;
  if (accepted && HasFaces()) {
    faceFound = FindFace(nx, y, nz) != 0;
    accepted = faceFound;
  }
  if (actor != nullptr) {
    if (accepted) {
      actor->SetPosition(nx, gy, nz);
      m_GroundPos[0] = nx;
      m_GroundPos[1] = gy;
      m_GroundPos[2] = nz;
    } else {
      actor->SetPosition(gx, gy, gz);
    }
  }
  if (HasFaces()) {
    if (!faceFound) return true;
    SetGroundPosition(referenceFound ? referenceFace : m_Face);
    if (actor != nullptr) actor->GetPosition(m_GroundPos[0], m_GroundPos[1], m_GroundPos[2]);
  }

  if (actor == nullptr) return true;
  const float ratio = m_SpinMax != 0.0f ? spin / m_SpinMax : (spin > 0.0f ? 1.0f : 0.0f);
  if ((side == 1 && s == 1) || (side == 2 && s == 0)) {
    if (m_LaunchParam != 1) {
      actor->Rotate(0.0f, 1.0f, 0.0f, -spin * f);
      actor->m_Steering = -ratio;
    }
  } else if (m_LaunchParam != 2) {
    actor->Rotate(0.0f, 1.0f, 0.0f, spin * f);
    actor->m_Steering = ratio;
  }
  return true;
}

void rkActionAground::Execute() {
  rkActor *actor = GetActor();
  if (actor == nullptr) return;
  actor->SetLastPosition(m_GroundPos[0], m_GroundPos[1], m_GroundPos[2]);
  ReadLaunchParams();
  const float f = GetTimeFactor();
  float x, y, z;
  actor->GetPosition(x, y, z);

  // Faces.
  bool onFace = false;
  uint32_t referenceFace = m_Face;
  bool referenceFound = true;
  if (HasFaces()) {
    if (SearchFace(x, y, z, &referenceFace)) {
      SetGroundPosition(m_Face);
      onFace = true;
    } else {
      referenceFound = false;  // the slide places on the face it finds
    }
  } else {
    actor->SetPosition(x, m_Over, z);
    onFace = true;
  }

  // Road.
  bool running = true;
  if (HasRoad()) {
    const uint32_t nearCount = NearQuadCount(m_Quad);
    bool inQuad = false;
    if (GetQuadOutside(x, z, m_Quad) == 0) {
      m_OnRoad = 1;
      inQuad = true;
    } else {
      for (uint32_t i = 0; i < nearCount && !inQuad; ++i) {
        const uint32_t quad = NearQuad(m_Quad, i);
        if (quad < m_Ground->m_QuadCount && IsInQuad(x, z, quad)) {
          SetQuad(quad);
          inQuad = true;
        }
      }
      if (!inQuad) inQuad = FindQuad(x, z) != 0;
    }
    if (inQuad && onFace) {
      m_GroundPos[0] = x;
      m_GroundPos[1] = y;
      m_GroundPos[2] = z;
    }
    if (!(onFace && inQuad) && m_OnRoad != 0) {
      running = Slide(x, y, z, f, nearCount, referenceFace, referenceFound);
    }
  }
  if (running) actor->m_OnGround = m_Airborne == 0 ? 1 : 0;
}
