// Plug points of the classes still to come (see QnClassPlugs.h). Each block is replaced by the
// real calls when its class joins the library; until then no object of the class exists.
#include "QnClassPlugs.h"

#include "QnCallBack.h"
#include "QuonErrors.h"

// Factory. Lights are made with light type 1 (point); 3D sprites are made roots
// (QnMoveable::SetParent with NULL and 1).
QnObject *QnPlugCreateObject(int, const char *) { return nullptr; }

// Meshes.
QnObject *QnPlugMeshObject(QnMesh *) { return nullptr; }
QnMesh *QnPlugObjectMesh(QnObject *) { return nullptr; }
void QnPlugMeshSetSelected(QnMesh *, int) {}
long QnPlugMeshRender(QnMesh *, QnDevice *, QnMoveable *) { return 0; }
int QnPlugMeshTransparent(QnMesh *) { return 0; }
void QnPlugMeshCounts(QnMesh *, unsigned *faces, unsigned *vertices) {
  if (faces != nullptr) *faces = 0;
  if (vertices != nullptr) *vertices = 0;
}
long QnPlugMeshBbox(QnMesh *, QnBbox *) { return QNERR_MOVEABLE_NOMESH; }
long QnPlugMeshBaryCenter(QnMesh *, QnVector *) { return QNERR_MOVEABLE_NOMESH; }
int QnPlugMeshRayTest(QnMesh *, const QnVector &, const QnVector &, QnIntersectionDesc *) {
  return 0;
}
int QnPlugMeshInViewFrustum(QnMesh *, QnMoveable *, QnDevice *) { return 0; }

// Callbacks of meshes (render, pre- and post-render) and textures (procedural).
void QnPlugUnhookCallBack(QnObject *, QnCallBack *) {}

// Materials.
QnObject *QnPlugMaterialObject(QnMaterial *) { return nullptr; }
void QnPlugMaterialBackground(QnMaterial *) {}
D3DMATERIALHANDLE QnPlugMaterialSetAsCurrent(QnMaterial *, QnDevice *) { return 0; }

// Textures.
void QnPlugTextureMasks(QnTexture *, int *red, int *green, int *blue, int *alpha) {
  *red = *green = *blue = *alpha = 0;
}

void QnPlugTextureDestroySurfaces(QnObject *) {}
void QnPlugTextureProcedural(QnObject *, QnDevice *) {}

// Lights.
IDirect3DLight *QnPlugLightUpdate(QnObject *, QnDevice *) { return nullptr; }

// 3D sprites.
long QnPlugSprite3DDraw(QnObject *, QnDevice *, const QnMatrix &) { return -1; }

// Texture projectors.
void QnPlugProjectorDetach(QnObject *, QnSceneManager *) {}
void QnPlugProjectorApply(QnObject *, QnSceneManager *, QnDevice *) {}

// Scene-file readers.
long QnPlugLoadScene(const char *, QnSceneManager *, QnMoveable *, QnObjectArray *) {
  return -1;
}
