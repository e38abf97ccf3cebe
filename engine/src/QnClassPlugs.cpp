// Plug points of the classes still to come (see QnClassPlugs.h). Each block is replaced by the
// real calls when its class joins the library; until then no object of the class exists.
#include "QnClassPlugs.h"

#include <new>

#include "QnCallBack.h"
#include "QnDevice.h"
#include "QnLight.h"
#include "QnLineMesh.h"
#include "QnMaterial.h"
#include "QnMesh.h"
#include "QnPickingInternal.h"
#include "QnSprite3D.h"
#include "QnSprite.h"
#include "QnTexture.h"
#include "QuonSceneFile.h"
#include "QnTextureProjector.h"
#include "QnTriMesh.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"

// Factory. Lights are made with light type 1 (point); 3D sprites are made roots
// (QnMoveable::SetParent with NULL and 1).
QnObject *QnPlugCreateObject(int classID, const char *name) {
  // An unknown identifier and a failed allocation both give nullptr, so a caller cannot tell them
  // apart from the result. The nothrow form of new keeps an allocation failure from raising
  // std::bad_alloc.
  switch (classID) {
    case QNCID_MATERIAL:
      return new (std::nothrow) QnMaterial(name);
    case QNCID_LIGHT:
      return new (std::nothrow) QnLight(name, D3DLIGHT_POINT);
    case QNCID_TRIMESH:
      return new (std::nothrow) QnTriMesh(name);
    case QNCID_QUADMESH:
      return new (std::nothrow) QnQuadMesh(name);
    case QNCID_LINEMESH:
      return new (std::nothrow) QnLineMesh(name);
    case QNCID_SPRITE3D: {
      QnSprite3D *sprite = new (std::nothrow) QnSprite3D(name);
      // The allocation may have failed, so the sprite is tested before it is made a root.
      if (sprite != nullptr) sprite->SetParent(nullptr, 1);
      return sprite;
    }
    case QNCID_TEXTUREPROJECTOR:
      return new (std::nothrow) QnTextureProjector(name);
    case QNCID_TEXTURE:
      return new (std::nothrow) QnTexture(name);
    case QNCID_SPRITE:
      return new (std::nothrow) QnSprite(name);
    default:
      return nullptr;
  }
}

// Meshes.
QnObject *QnPlugMeshObject(QnMesh *mesh) { return mesh; }
// The child-class test accepts classes derived from the mesh class, and it must pass before the
// static_cast, which checks nothing at run time.
QnMesh *QnPlugObjectMesh(QnObject *object) {
  return object != nullptr && QuonIsChildClassOf(object, QNCID_MESH) ? static_cast<QnMesh *>(object)
                                                                     : nullptr;
}
void QnPlugMeshSetSelected(QnMesh *mesh, int selected) {
  if (mesh != nullptr) mesh->SetSelected(selected);
}
// No mesh counts as nothing to draw and gives 0, the same value as a successful result.
long QnPlugMeshRender(QnMesh *mesh, QnDevice *device, QnMoveable *moveable) {
  return mesh != nullptr ? mesh->Render(device, moveable) : 0;
}
int QnPlugMeshTransparent(QnMesh *mesh) { return mesh != nullptr ? mesh->GetTransparency() : 0; }
// Either output pointer may be null when the caller wants one count. Without a mesh the requested
// counts are set to 0, so the caller never reads an unset value.
void QnPlugMeshCounts(QnMesh *mesh, unsigned *faces, unsigned *vertices) {
  if (faces != nullptr) *faces = mesh != nullptr ? (unsigned)mesh->GetFaceCount() : 0u;
  if (vertices != nullptr) *vertices = mesh != nullptr ? (unsigned)mesh->GetVertexCount() : 0u;
}
// Unlike rendering, a missing mesh is an error here, because the box is left unwritten and must
// not be used.
long QnPlugMeshBbox(QnMesh *mesh, QnBbox *box) {
  return mesh != nullptr ? mesh->GetBbox(box) : QNERR_MOVEABLE_NOMESH;
}
long QnPlugMeshBaryCenter(QnMesh *mesh, QnVector *center) {
  return mesh != nullptr ? mesh->GetBaryCenter(center) : QNERR_MOVEABLE_NOMESH;
}
int QnPlugMeshRayTest(QnMesh *mesh, const QnVector &p1, const QnVector &p2,
                      QnIntersectionDesc *best) {
  return QuonRayTestMesh(mesh, p1, p2, best);
}
int QnPlugMeshInViewFrustum(QnMesh *mesh, QnMoveable *moveable, QnDevice *device) {
  return mesh != nullptr ? mesh->IsInViewFrustrum(device, moveable) : 0;
}

// Callbacks of meshes (render, pre- and post-render) and textures (procedural): the holder is
// being deleted and lets go of the callback.
void QnPlugUnhookCallBack(QnObject *holder, QnCallBack *cb) {
  // The holder's class is not known at this point, so it is tried as a texture and then as a mesh.
  // A holder that is neither gives nullptr twice and nothing is changed.
  QnTexture *texture = QnPlugObjectTexture(holder);
  if (texture != nullptr && texture->GetProceduralCallBack() == cb && cb != nullptr)
    texture->RemoveProceduralCallBack();
  QnMesh *mesh = QnPlugObjectMesh(holder);
  if (mesh == nullptr || cb == nullptr) return;
  // The same callback may sit in the render slot and in both lists at once, so the three places
  // are checked one after another and not as alternatives.
  if (mesh->GetRenderCallBack() == cb) mesh->RemoveRenderCallBack();
  if (mesh->GetPreRenderCallBacks()->IsHere(cb)) mesh->RemovePreRenderCallBack(cb);
  if (mesh->GetPostRenderCallBacks()->IsHere(cb)) mesh->RemovePostRenderCallBack(cb);
}

// Materials.
QnObject *QnPlugMaterialObject(QnMaterial *material) { return material; }
// The material must not be null, as it is used without a test. The diffuse alpha of 1 keeps the
// black opaque.
void QnPlugMaterialBackground(QnMaterial *material) {
  material->SetDiffuse(0.0f, 0.0f, 0.0f, 1.0f);
  material->SetAmbient(0.0f, 0.0f, 0.0f);
  material->SetSpecular(0.0f, 0.0f, 0.0f);
  material->SetEmissive(0.0f, 0.0f, 0.0f);
}
D3DMATERIALHANDLE QnPlugMaterialSetAsCurrent(QnMaterial *material, QnDevice *device) {
  // The handle starts at 0, which is what the caller gets for a null material or when SetAsCurrent
  // does not write it.
  D3DMATERIALHANDLE handle = 0;
  if (material != nullptr) material->SetAsCurrent(device, &handle);
  return handle;
}
void QnPlugDropMaterial(QnObject *, QnMaterial *) {}

// Textures (and sprites, which derive from them).
QnObject *QnPlugTextureObject(QnTexture *texture) { return texture; }
// Classes derived from the texture class, sprites among them, pass this test too. The functions
// below that take a plain object use it as their filter and do nothing when it returns nullptr.
QnTexture *QnPlugObjectTexture(QnObject *object) {
  return object != nullptr && QuonIsChildClassOf(object, QNCID_TEXTURE)
             ? static_cast<QnTexture *>(object)
             : nullptr;
}
D3DTEXTUREHANDLE QnPlugTextureHandle(QnTexture *texture, QnDevice *device) {
  return texture != nullptr ? texture->GetTextureHandle(device) : 0;
}
// The comparison binds tighter than the conditional, so the whole test for a non-null alpha
// texture selects between 1 and 0.
int QnPlugTextureIsAlpha(QnTexture *texture) {
  return texture != nullptr && texture->GetType() == QNTEXTURE_ALPHA ? 1 : 0;
}
void QnPlugTextureSetAsCurrent(QnTexture *texture, QnDevice *device) {
  if (texture != nullptr) texture->SetAsCurrent(device);
}
// All four output pointers must be valid; they are written even without a texture.
void QnPlugTextureMasks(QnTexture *texture, int *red, int *green, int *blue, int *alpha) {
  *red = texture != nullptr ? texture->GetRedMask() : 0;
  *green = texture != nullptr ? texture->GetGreenMask() : 0;
  *blue = texture != nullptr ? texture->GetBlueMask() : 0;
  *alpha = texture != nullptr ? texture->GetAlphaMask() : 0;
}
void QnPlugTextureDestroySurfaces(QnObject *object) {
  QnTexture *texture = QnPlugObjectTexture(object);
  if (texture != nullptr) texture->DestroySurfaces();
}
void QnPlugTextureProcedural(QnObject *object, QnDevice *device) {
  QnTexture *texture = QnPlugObjectTexture(object);
  if (texture != nullptr) texture->CallProceduralCallBack(device);
}

// Lights.
IDirect3DLight *QnPlugLightUpdate(QnObject *object, QnDevice *device) {
  // The exact identifier is compared, not the child-class relation, so an object with any other
  // identifier gives nullptr before the cast.
  if (object == nullptr || object->GetClassID() != QNCID_LIGHT || device == nullptr) return nullptr;
  QnLight *light = static_cast<QnLight *>(object);
  // The update has to run before the pointer is fetched, so that the caller receives the light as
  // brought up to date for this device's driver.
  light->UpdateD3DLight(device);
  return light->GetD3DLight(device->GetDriverIndex());
}

// 3D sprites.
long QnPlugSprite3DDraw(QnObject *sprite, QnDevice *device, const QnMatrix &camera) {
  // A null or foreign object gives -1, so the caller can tell it from the 0 of a drawn sprite.
  if (sprite == nullptr || sprite->GetClassID() != QNCID_SPRITE3D) return -1;
  return static_cast<QnSprite3D *>(sprite)->Draw(device, camera);
}

// Texture projectors.
void QnPlugProjectorDetach(QnObject *projector, QnSceneManager *scene) {
  // The scene is handed on as it is; an object that is not a projector is ignored, so callers may
  // pass objects of any class.
  if (projector != nullptr && projector->GetClassID() == QNCID_TEXTUREPROJECTOR)
    static_cast<QnTextureProjector *>(projector)->RemoveChannels(scene);
}
void QnPlugProjectorApply(QnObject *projector, QnSceneManager *, QnDevice *device) {
  if (projector == nullptr || projector->GetClassID() != QNCID_TEXTUREPROJECTOR) return;
  QnTextureProjector *p = static_cast<QnTextureProjector *>(projector);
  // An inactive projector is skipped here, which leaves callers free to apply the projectors of a
  // scene without asking for their state.
  if (p->IsActive()) p->Project(device);
}

// Scene-file readers.
long QnPlugLoadScene(const char *fileName, QnSceneManager *scene, QnMoveable *parent,
                     QnObjectArray *objects) {
  // The two conventions are opposite: the loader returns non-zero for success, while the callers
  // of this function expect 0. A loader result of 1 becomes 0, and a result of 0 becomes -1.
  return QuonLoadSceneFile(fileName, scene, parent, objects) != 0 ? 0 : -1;
}
void QnPlugWriteObject(FILE *stream, QnObject *object) { QuonWriteObject(stream, object); }
