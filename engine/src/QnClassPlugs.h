// Plug points of the engine classes, so that the frame, the moveables and the scene manager
// need no class beyond their own. Meshes, lights and materials are in; textures, sprites, line
// meshes, 3D sprites and texture projectors are still to come. Until a class is in,
// the factory makes none of its objects, so the functions only ever see NULL and answer "none";
// when a class lands, its part of QnClassPlugs.cpp is replaced by the real calls.
#pragma once

#include <cstdio>

#include "QnObject.h"
#include "QuonTypes.h"
#include "d3d.h"

class QnCallBack;

// Factory of the classes above (exact class identifier). NULL while the class is not built.
QnObject *QnPlugCreateObject(int classID, const char *name);

// Meshes (line, triangle, quad).
QnObject *QnPlugMeshObject(QnMesh *mesh);     // the mesh as an engine object
QnMesh *QnPlugObjectMesh(QnObject *object);   // NULL unless the object is a mesh
void QnPlugMeshSetSelected(QnMesh *mesh, int selected);
long QnPlugMeshRender(QnMesh *mesh, QnDevice *device, QnMoveable *moveable);
int QnPlugMeshTransparent(QnMesh *mesh);
void QnPlugMeshCounts(QnMesh *mesh, unsigned *faces, unsigned *vertices);
long QnPlugMeshBbox(QnMesh *mesh, QnBbox *box);          // in mesh coordinates
long QnPlugMeshBaryCenter(QnMesh *mesh, QnVector *center);
// Ray test of a moveable's mesh, the ray from p1 through p2 (p2 one unit along it), both in the
// mesh's frame: line meshes two-sided through their pick triangles, triangle meshes one-sided.
// Every hit nearer than best->distance replaces the record's point, normal, u, v, distance and
// face index. Returns 1 when anything was hit.
int QnPlugMeshRayTest(QnMesh *mesh, const QnVector &p1, const QnVector &p2, QnIntersectionDesc *best);
// 1 unless the mesh, placed by the moveable, lies wholly outside the device's view.
int QnPlugMeshInViewFrustum(QnMesh *mesh, QnMoveable *moveable, QnDevice *device);

// Callbacks held by meshes and textures: unhook cb from the holder being deleted.
void QnPlugUnhookCallBack(QnObject *holder, QnCallBack *cb);

// Materials.
QnObject *QnPlugMaterialObject(QnMaterial *material);
void QnPlugMaterialBackground(QnMaterial *material);  // the black background colours

// The material's Direct3D handle on the device once it is made current; 0 when none.
D3DMATERIALHANDLE QnPlugMaterialSetAsCurrent(QnMaterial *material, QnDevice *device);

// Textures as engine objects (NULL for NULL), and the object as a texture (NULL unless it is one).
QnObject *QnPlugTextureObject(QnTexture *texture);
QnTexture *QnPlugObjectTexture(QnObject *object);
// The texture's Direct3D handle on the device; 0 when it has none.
D3DTEXTUREHANDLE QnPlugTextureHandle(QnTexture *texture, QnDevice *device);
// 1 for an alpha texture.
int QnPlugTextureIsAlpha(QnTexture *texture);
// The texture makes itself current on the device.
void QnPlugTextureSetAsCurrent(QnTexture *texture, QnDevice *device);
// 3D sprites, texture projectors and line meshes that use a material being deleted drop it.
void QnPlugDropMaterial(QnObject *user, QnMaterial *material);

// Texture masks for colour packing; 0 each without a texture.
void QnPlugTextureMasks(QnTexture *texture, int *red, int *green, int *blue, int *alpha);
// Textures and sprites: drop the surfaces (they are rebuilt for a new display).
void QnPlugTextureDestroySurfaces(QnObject *texture);
// Textures and sprites: fire the procedural callback, when there is one.
void QnPlugTextureProcedural(QnObject *texture, QnDevice *device);

// Lights: bring the Direct3D light for the device's driver up to date; NULL when it has none.
IDirect3DLight *QnPlugLightUpdate(QnObject *light, QnDevice *device);

// 3D sprites: draw facing the camera; 0 when drawn.
long QnPlugSprite3DDraw(QnObject *sprite, QnDevice *device, const QnMatrix &camera);

// Texture projectors: drop the texture channels they placed on a scene's triangle meshes.
void QnPlugProjectorDetach(QnObject *projector, QnSceneManager *scene);
// Active texture projectors apply their projection to the scene for the device.
void QnPlugProjectorApply(QnObject *projector, QnSceneManager *scene, QnDevice *device);

// Scene files (3DS, X, Q3D): 0 when the loader read the file into the scene.
long QnPlugLoadScene(const char *fileName, QnSceneManager *scene, QnMoveable *parent,
                     QnObjectArray *objects);
// The object's Q3D record (its class identifier, then its record) written to the stream.
void QnPlugWriteObject(FILE *stream, QnObject *object);
