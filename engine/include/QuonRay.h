// The engine's ray/triangle tests, used by the ray tests of moveables and 3D sprites.
// The ray runs from a through b; hits are reported by the distance parameter t along b - a
// (t > 0, no upper limit). Every output pointer may be NULL.
#pragma once

#include "QuonApi.h"
#include "QuonTypes.h"

// Two-sided: a face is hit from either side. The face's first three corner indices name
// entries of vertices (the caller keeps them in range) and its normal (nx, ny, nz) is used
// as given. On a hit: the point, t, the corners' normals and (u, v) weighted by the point's
// place in the triangle, and 1; a miss returns 0 (t is written once the ray meets the face's
// plane). Pass normal NULL for pre-lit vertices, whose normal words hold colours.
QUON_API int QuonIntersectRayFace(const QnVector *a, const QnVector *b, const QnVertex *vertices,
                                  const QnFace *face, QnVector *point, float *t, QnVector *normal,
                                  float *u, float *v);
// One-sided: only rays running against the face's normal can hit.
QUON_API int QuonIntersectRayFrontFace(const QnVector *a, const QnVector *b,
                                       const QnVertex *vertices, const QnFace *face,
                                       QnVector *point, float *t, QnVector *normal, float *u,
                                       float *v);
