// Ray/triangle tests: the plane of the face, then the point's place in the triangle measured on
// the two axes across which the face spreads most.
#include "QuonRay.h"

#include <cmath>

namespace {
// Finds where the line from a through b crosses a face's plane, solves for the weights of the
// face's corners at that point, and blends their normals and texture coordinates with them. The
// two public functions differ only in whether faces seen from behind count. The result is 1 for a
// hit and 0 for a miss, but t and point may already be written on a miss; normal, u and v are
// written only on a hit.
int Intersect(bool frontOnly, const QnVector *a, const QnVector *b, const QnVertex *vertices,
              const QnFace *face, QnVector *point, float *tOut, QnVector *normal, float *u,
              float *v) {
  if (a == nullptr || b == nullptr || vertices == nullptr || face == nullptr) return 0;
  const float n[3] = {face->nx, face->ny, face->nz};
  const float d[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  float denom = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  // A negative product means the ray runs against the face normal, so it meets the front. The
  // negated comparison also turns away NaN.
  if (frontOnly ? !(denom < 0.0f) : denom == 0.0f) return 0;
  const QnVertex &v0 = vertices[face->a];
  const QnVertex &v1 = vertices[face->b];
  const QnVertex &v2 = vertices[face->c];
  // Measured in lengths of b - a and not capped at 1, so b gives only a direction: from z = -5
  // through z = -4, the plane z = 0 is at t = 5.
  float t = -(n[0] * (a->x - v0.x) + n[1] * (a->y - v0.y) + n[2] * (a->z - v0.z)) / denom;
  if (tOut != nullptr) *tOut = t;
  if (!(t > 0.0f)) return 0;
  const float p[3] = {a->x + t * d[0], a->y + t * d[1], a->z + t * d[2]};
  if (point != nullptr) *point = QnVector(p[0], p[1], p[2]);

  // Drop the axis of the largest normal component, x before y before z on ties.
  float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  int i, j;
  if (ax >= ay && ax >= az) {
    i = 1;
    j = 2;
  } else if (ay >= az) {
    i = 0;
    j = 2;
  } else {
    i = 0;
    j = 1;
  }
  const float c0[3] = {v0.x, v0.y, v0.z};
  const float c1[3] = {v1.x, v1.y, v1.z};
  const float c2[3] = {v2.x, v2.y, v2.z};
  float e1i = c1[i] - c0[i], e1j = c1[j] - c0[j];
  float e2i = c2[i] - c0[i], e2j = c2[j] - c0[j];
  float pi = p[i] - c0[i], pj = p[j] - c0[j];
  float alpha, beta;
  // A zero divisor means a triangle without area on these axes: nothing to hit.
  if (e1i == 0.0f) {
    // With e1i 0, pi depends on beta alone, so beta comes first and alpha follows from the other
    // axis.
    if (e2i == 0.0f || e1j == 0.0f) return 0;
    beta = pi / e2i;
    if (!(beta >= 0.0f && beta <= 1.0f)) return 0;
    alpha = (pj - beta * e2j) / e1j;
  } else {
    float divisor = e2j * e1i - e2i * e1j;
    if (divisor == 0.0f) return 0;
    // Cramer's rule: for corners (0,0), (2,0), (0,2) and point (0.5, 1), the divisor is 4, beta
    // 0.5 and alpha 0.25.
    beta = (e1i * pj - e1j * pi) / divisor;
    if (!(beta >= 0.0f && beta <= 1.0f)) return 0;
    alpha = (pi - beta * e2i) / e1i;
  }
  // The bounds are inclusive, so a point on an edge or corner is a hit.
  if (!(alpha >= 0.0f && alpha + beta <= 1.0f)) return 0;

  float w0 = 1.0f - alpha - beta;
  // The blended normal is not brought back to unit length.
  if (normal != nullptr)
    *normal = QnVector(w0 * v0.nx + alpha * v1.nx + beta * v2.nx,
                       w0 * v0.ny + alpha * v1.ny + beta * v2.ny,
                       w0 * v0.nz + alpha * v1.nz + beta * v2.nz);
  if (u != nullptr) *u = w0 * v0.u + alpha * v1.u + beta * v2.u;
  if (v != nullptr) *v = w0 * v0.v + alpha * v1.v + beta * v2.v;
  return 1;
}
}  // namespace

int QuonIntersectRayFace(const QnVector *a, const QnVector *b, const QnVertex *vertices,
                         const QnFace *face, QnVector *point, float *t, QnVector *normal, float *u,
                         float *v) {
  return Intersect(false, a, b, vertices, face, point, t, normal, u, v);
}

int QuonIntersectRayFrontFace(const QnVector *a, const QnVector *b, const QnVertex *vertices,
                              const QnFace *face, QnVector *point, float *t, QnVector *normal,
                              float *u, float *v) {
  return Intersect(true, a, b, vertices, face, point, t, normal, u, v);
}
