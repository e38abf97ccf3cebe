// Picking helpers shared inside the engine library: the mesh ray test behind the moveables'
// RayIntersection, and the device's extents list letting go of a deleted object.
#pragma once

#include "QnDevice.h"
#include "QnMesh.h"
#include "QuonTypes.h"

// The ray test of a moveable's mesh, the ray from p1 through p2 in the mesh's frame: a line
// mesh (exactly) through the pick faces of its last drawing, two-sided; a triangle mesh
// (exactly) face by face, one-sided; other meshes are not tested. Every hit nearer than
// best->distance replaces its point, normal, u, v, distance and face index. 1 on any hit.
// Faces naming a vertex beyond the mesh's last are skipped; pre-lit meshes give the face
// normal, since their vertices hold colours where lit ones hold normals.
int QuonRayTestMesh(QnMesh *mesh, const QnVector &p1, const QnVector &p2,
                    QnIntersectionDesc *best);

// Removes the entries of object from the first count extents, keeping the order of the
// others; returns the new count.
int QuonDropExtents2D(QnExtents2D *extents, int count, const QnObject *object);
