// The scene-file readers' bridge to the engine classes. Moveables are in the library; the
// materials, textures, triangle meshes and lights of scene files are made here once their
// classes join it (each function below is the one place to fill in).
#include "QnSceneFileClasses.h"

#include <cstdlib>

#include "QnMoveable.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"

QnObject *QnSceneMakeMaterial(QnSceneManager *, const QnSceneMaterialDesc &) { return nullptr; }

QnObject *QnSceneMakeTexture(QnSceneManager *, const std::string &, const std::string &) {
  return nullptr;
}

QnObject *QnSceneMakeTriMesh(QnSceneManager *, const QnSceneMeshDesc &) { return nullptr; }

void QnSceneGiveMesh(QnMoveable *, QnObject *) {}

QnObject *QnSceneMakeLight(QnSceneManager *, const std::string &, const QnVector &,
                           QnMoveable *) {
  return nullptr;
}

long QnSceneLoadRecord(QnObject *object, const unsigned char *record, unsigned size) {
  if (object == nullptr) return E_INVALIDARG;
  switch (object->GetClassID()) {
    case QNCID_MOVEABLE:
      return static_cast<QnMoveable *>(object)->LoadFromBuffer(record, size);
    default:
      return QNERR_FILE_LOAD_FAILED;
  }
}

void QnSceneLoadBackground(QnSceneManager *, const unsigned char *, unsigned) {}

unsigned char *QnSceneSaveRecord(QnObject *object, unsigned *size) {
  if (object == nullptr) return nullptr;
  switch (object->GetClassID()) {
    case QNCID_MOVEABLE:
      return static_cast<QnMoveable *>(object)->SaveToBuffer(size);
    default:
      return nullptr;
  }
}
