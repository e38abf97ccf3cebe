// Picking helpers shared inside the engine library: the mesh ray test behind the moveables'
// RayIntersection, and the device's extents list letting go of a deleted object.
#pragma once

#include "QnDevice.h"
#include "QnMesh.h"
#include "QuonTypes.h"
#include "d3d.h"

// The ray test of a moveable's mesh, the ray from p1 through p2 in the mesh's frame: a line
// mesh (exactly) through the pick faces of its last drawing, two-sided; a triangle mesh
// (exactly) face by face, one-sided; other meshes are not tested. Every hit nearer than
// best->distance replaces its point, normal, u, v, distance and face index. 1 on any hit.
// Faces naming a vertex beyond the mesh's last are skipped; pre-lit meshes give the face
// normal, since their vertices hold colours where lit ones hold normals.
int QuonRayTestMesh(QnMesh *mesh, const QnVector &p1, const QnVector &p2,
                    QnIntersectionDesc *best);

inline QnVector QuonCross(const QnVector &a, const QnVector &b) {
  return QnVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A ray test's answer before anything is hit: the moveable, point and normal (0, 0, 0), u and
// v 0, distance -1, face 0.
QnIntersectionDesc QuonMissedIntersection(QnMoveable *moveable);

// Starts collecting the screen extents of what the device draws next (2D clip status reset to
// an empty rectangle).
void QuonResetClipExtents(IDirect3DDevice2 *d3d);
// The screen rectangle drawn since the reset, each side truncated to a pixel; false (rect
// untouched) when the device does not answer.
bool QuonReadClipExtents(IDirect3DDevice2 *d3d, RECT *rect);

// Removes the entries of object from the first count extents, keeping the order of the
// others; returns the new count.
int QuonDropExtents2D(QnExtents2D *extents, int count, const QnObject *object);
