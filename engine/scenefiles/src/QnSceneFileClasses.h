// The scene-file readers' bridge to the engine classes that materials, meshes, lights and
// textures bring: everything the readers make beyond moveables goes through these functions,
// so the readers themselves depend only on the moveables and the scene manager.
// Internal to the engine library. Each function answers "not made" (NULL, or an error code)
// while its class is not in the library.
#pragma once

#include <string>
#include <vector>

#include "QnObject.h"
#include "QuonTypes.h"

struct QnSceneMaterialDesc {
  std::string name;
  float ambient[4] = {0, 0, 0, 1};
  float diffuse[4] = {1, 1, 1, 1};
  float specular[4] = {0, 0, 0, 1};
  float emissive[4] = {0, 0, 0, 1};
  float power = 0;
  // Which values are set; the others keep the factory's.
  bool setDiffuse = true;
  bool setAmbient = true;
  bool setSpecularEmissive = true;
  bool setPower = false;
  QnObject *texture = nullptr;  // a texture made by QnSceneMakeTexture, or NULL
};

// A triangle mesh to make: per vertex position, normal and texture coordinates, per face
// three vertex indices, a material and edge flags.
struct QnSceneMeshDesc {
  std::string name;
  std::vector<QnVertex> vertices;
  struct Face {
    int vertex[3];
    QnObject *material;  // NULL: none
    int edgeFlags;
  };
  std::vector<Face> faces;
  int wrapMode = -1;          // -1: left alone
  bool rebuildNormals = true; // true: face and vertex normals rebuilt; false: face normals only
};

// Every object made here still holds its creation reference: the reader drops it (Release)
// once its build is done, leaving the object to the registry and the scene.

// A material in the scene; NULL when materials are not available.
QnObject *QnSceneMakeMaterial(QnSceneManager *scene, const QnSceneMaterialDesc &desc);
// A texture named and loaded from the file (slot 0); NULL when it cannot be loaded (the
// texture made for it is then deleted) or textures are not available.
QnObject *QnSceneMakeTexture(QnSceneManager *scene, const std::string &name,
                             const std::string &file);
// A triangle mesh holding the description; NULL when meshes are not available.
QnObject *QnSceneMakeTriMesh(QnSceneManager *scene, const QnSceneMeshDesc &desc);
// Gives the mesh (from QnSceneMakeTriMesh) to the moveable.
void QnSceneGiveMesh(QnMoveable *moveable, QnObject *mesh);
// A light at the position relative to the frame moveable (NULL: world); NULL when lights are
// not available. The light keeps the factory's type and colour.
QnObject *QnSceneMakeLight(QnSceneManager *scene, const std::string &name, const QnVector &p,
                           QnMoveable *frame);

// Q3D records of every class: fills the object from its record; E_INVALIDARG for a damaged
// record, QNERR_FILE_LOAD_FAILED for a class whose reader is not available.
long QnSceneLoadRecord(QnObject *object, const unsigned char *record, unsigned size);
// The background material of the scene from a material record (nothing when not available).
void QnSceneLoadBackground(QnSceneManager *scene, const unsigned char *record, unsigned size);
// The object's record (malloc'ed, the caller frees), NULL when its class gives none.
unsigned char *QnSceneSaveRecord(QnObject *object, unsigned *size);
