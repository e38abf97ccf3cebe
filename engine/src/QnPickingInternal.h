// Helpers shared inside the engine library by the picking, the line meshes, the 3D sprites and
// the texture projectors: the mesh ray test behind the moveables' RayIntersection, the device's
// extents list letting go of a deleted object, and the common steps of the classes derived
// from QnMoveable (records, removal notices).
#pragma once

#include "QnDevice.h"
#include "QnMesh.h"
#include "QnMoveable.h"
#include "QuonRecord.h"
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

// The scene-file record of a class derived from QnMoveable: u32 total length, the moveable's
// own record, then ownSize bytes that the class writes through *writer. The malloc'ed buffer
// (the caller frees it), *size set when size is not NULL; NULL without memory.
unsigned char *QuonBeginDerivedRecord(QnMoveable *moveable, unsigned ownSize, unsigned *size,
                                      QnRecordWriter *writer);
// Reads such a record (size bytes readable at record) into the moveable part; *reader is left
// at the class's ownSize bytes. E_INVALIDARG when the lengths disagree, else the moveable's
// reader's result.
long QuonReadDerivedRecord(QnMoveable *moveable, const unsigned char *record, unsigned size,
                           unsigned ownSize, QnRecordReader *reader);
// The last step of a removal notice of an object attached to scenes: a scene being deleted
// detaches it; the base class's step result is recorded as QNERR_PREVIOUS_FAILED and returned
// when it failed, else 0 is recorded and returned.
long QuonEndRemoval(QnObject *self, QnObject *removed, long baseStep);
// Whether the removed object is this material (not NULL).
bool QuonIsMaterial(QnObject *removed, QnMaterial *material);
// The removal notice of the moveables that use one material (3D sprites, texture projectors):
// after the moveable's own step (baseStep) the user drops its material when that is the
// object removed, then QuonEndRemoval.
template <class MaterialUser>
long QuonEndMaterialUserRemoval(MaterialUser *user, QnObject *removed, long baseStep) {
  if (QuonIsMaterial(removed, user->GetMaterial())) user->RemoveMaterial();
  return QuonEndRemoval(user, removed, baseStep);
}
// The material a saved identifier of a scene-file record resolves to; NULL when it resolves to
// nothing or to an object of another class.
QnMaterial *QuonRemappedMaterial(uint32_t savedID);

// Removes the entries of object from the first count extents, keeping the order of the
// others; returns the new count.
int QuonDropExtents2D(QnExtents2D *extents, int count, const QnObject *object);
