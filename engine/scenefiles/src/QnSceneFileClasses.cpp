// The scene-file readers' bridge to the engine classes: each class's record reader and writer.
#include "QnSceneFileClasses.h"

#include <cstdlib>

#include "QnLight.h"
#include "QnMaterial.h"
#include "QnMesh.h"
#include "QnMoveable.h"
#include "QnSceneManager.h"
#include "QnSprite3D.h"
#include "QnTexture.h"
#include "QnTextureProjector.h"
#include "QnTriMesh.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"

// Turns the readers' plain descriptions into engine objects, and moves objects to and from their
// stored records. Each maker gets its object from a factory, copies the description into it and
// passes on NULL when the factory gives nothing, so a reader can carry on without it. Order
// matters between the makers: a texture must exist before the material that uses it, and materials
// before the mesh whose faces point to them. The record functions choose the class by GetClassID
// and leave the bytes to that class's own LoadFromBuffer or SaveToBuffer.
QnObject *QnSceneMakeMaterial(QnSceneManager *scene, const QnSceneMaterialDesc &desc) {
  QnMaterial *m = QuonCreateMaterial(scene, desc.name.c_str());
  if (m == nullptr) return nullptr;
  if (desc.setSpecularEmissive) {
    m->SetEmissive(desc.emissive[0], desc.emissive[1], desc.emissive[2]);
    m->SetSpecular(desc.specular[0], desc.specular[1], desc.specular[2]);
  }
  const float *c = desc.diffuse;
  if (desc.setDiffuse) m->SetDiffuse(c[0], c[1], c[2], c[3]);
  if (desc.setAmbient) m->SetAmbient(desc.ambient[0], desc.ambient[1], desc.ambient[2]);
  if (desc.setPower) m->SetPower(desc.power);
  // The cast is unchecked, so the pointer must really be a texture. An object found by name has to
  // pass a class test before it is put in the description.
  if (desc.texture != nullptr) m->SetTexture(static_cast<QnTexture *>(desc.texture));
  return m;
}

QnObject *QnSceneMakeTexture(QnSceneManager *scene, const std::string &name,
                             const std::string &file) {
  QnTexture *texture = QuonCreateTexture(scene, name.c_str());
  if (texture == nullptr) return nullptr;
  if (texture->Load(file.c_str(), 0) != 0) {
    // Release would drop just the creation reference and leave an empty texture registered under
    // this name, so the object is deleted outright.
    QuonDeleteObject(texture);
    return nullptr;
  }
  return texture;
}

// The counts are set first because the vertex and face calls write into slots by index. Normals
// and bounding volumes are derived from that data, so they come last.
QnObject *QnSceneMakeTriMesh(QnSceneManager *scene, const QnSceneMeshDesc &desc) {
  QnTriMesh *mesh = QuonCreateTriMesh(scene, desc.name.c_str());
  if (mesh == nullptr) return nullptr;
  mesh->SetVertexCount((int)desc.vertices.size());
  mesh->SetFaceCount((int)desc.faces.size());
  if (!desc.vertices.empty())
    mesh->SetVertices(0, (int)desc.vertices.size(), desc.vertices.data());
  for (size_t i = 0; i < desc.faces.size(); ++i) {
    const QnSceneMeshDesc::Face &f = desc.faces[i];
    mesh->SetFaceVertexIndex((int)i, f.vertex[0], f.vertex[1], f.vertex[2]);
    if (f.material != nullptr) mesh->SetFaceMaterial((int)i, static_cast<QnMaterial *>(f.material));
    mesh->SetFaceEdgeFlags((int)i, f.edgeFlags);
  }
  if (desc.wrapMode >= 0) mesh->SetWrapMode((_QNTEXTURE_WRAPMODE)desc.wrapMode);
  // Face normals are built in both cases. BuildNormals runs only on request because it would
  // replace the vertex normals that came with the description, such as those of an X mesh.
  mesh->BuildFaceNormals();
  if (desc.rebuildNormals) mesh->BuildNormals();
  mesh->UpdateBoundingVolumes();
  return mesh;
}

// Does nothing when either pointer is NULL or the object is not a mesh class, so callers get no
// sign that the moveable stayed without a mesh.
void QnSceneGiveMesh(QnMoveable *moveable, QnObject *mesh) {
  if (moveable != nullptr && mesh != nullptr && QuonIsChildClassOf(mesh, QNCID_MESH))
    moveable->SetMesh(static_cast<QnMesh *>(mesh));
}

QnObject *QnSceneMakeLight(QnSceneManager *scene, const std::string &name, const QnVector &p,
                           QnMoveable *frame) {
  QnLight *light = QuonCreateLight(scene, name.c_str());
  if (light != nullptr) light->SetPosition(p.x, p.y, p.z, frame);
  return light;
}

// The switch compares exact class ids, which is what makes each downcast valid. Related classes
// share a case through their base, for example a sprite is read as a QnTexture. A new class needs
// a case here and in QnSceneSaveRecord.
long QnSceneLoadRecord(QnObject *object, const unsigned char *record, unsigned size) {
  if (object == nullptr) return E_INVALIDARG;
  switch (object->GetClassID()) {
    case QNCID_MOVEABLE:
      return static_cast<QnMoveable *>(object)->LoadFromBuffer(record, size);
    case QNCID_MATERIAL:
      return static_cast<QnMaterial *>(object)->LoadFromBuffer(record, size);
    case QNCID_LIGHT:
      return static_cast<QnLight *>(object)->LoadFromBuffer(record, size);
    case QNCID_LINEMESH:
    case QNCID_TRIMESH:
    case QNCID_QUADMESH:
      return static_cast<QnMesh *>(object)->LoadFromBuffer(record, size);
    case QNCID_TEXTURE:
    case QNCID_SPRITE:
      return static_cast<QnTexture *>(object)->LoadFromBuffer(record, size);
    case QNCID_SPRITE3D:
      return static_cast<QnSprite3D *>(object)->LoadFromBuffer(record, size);
    case QNCID_TEXTUREPROJECTOR:
      return static_cast<QnTextureProjector *>(object)->LoadFromBuffer(record, size);
    default:
      return QNERR_FILE_LOAD_FAILED;
  }
}

void QnSceneLoadBackground(QnSceneManager *scene, const unsigned char *record, unsigned size) {
  if (scene != nullptr && scene->GetBackgroundMaterial() != nullptr)
    scene->GetBackgroundMaterial()->LoadFromBuffer(record, size);
}

// The size is zeroed before anything else, so a NULL object or a class without a writer gives NULL
// together with size 0.
unsigned char *QnSceneSaveRecord(QnObject *object, unsigned *size) {
  if (size != nullptr) *size = 0;
  if (object == nullptr) return nullptr;
  switch (object->GetClassID()) {
    case QNCID_MOVEABLE:
      return static_cast<QnMoveable *>(object)->SaveToBuffer(size);
    case QNCID_MATERIAL:
      return static_cast<QnMaterial *>(object)->SaveToBuffer(size);
    case QNCID_LIGHT:
      return static_cast<QnLight *>(object)->SaveToBuffer(size);
    case QNCID_LINEMESH:
    case QNCID_TRIMESH:
    case QNCID_QUADMESH:
      return static_cast<QnMesh *>(object)->SaveToBuffer(size);
    case QNCID_TEXTURE:
    case QNCID_SPRITE:
      return static_cast<QnTexture *>(object)->SaveToBuffer(size);
    case QNCID_SPRITE3D:
      return static_cast<QnSprite3D *>(object)->SaveToBuffer(size);
    case QNCID_TEXTUREPROJECTOR:
      return static_cast<QnTextureProjector *>(object)->SaveToBuffer(size);
    default:
      return nullptr;
  }
}
