// QnSceneManager: the engine's scene. Keeps its attached objects in thirteen lists by kind
// (newest first), owns its camera ("Viewpoint_" + name) and background material
// ("Background Mat_" + name), holds ambient light and fog, and draws itself flat (Render) or by
// hierarchies (RenderHierarchies: the roots built by BuildHierarchies and their direct children).
#pragma once

#include <cstdint>
#include <cstdio>

#include "QnObject.h"
#include "QnObjectArray.h"
#include "QuonTypes.h"

// Direct3D's fog-mode numbering.
enum _QNFOGMODE {
  QNFOG_NONE = 0,
  QNFOG_EXP = 1,
  QNFOG_EXP2 = 2,
  QNFOG_LINEAR = 3,
};

class QUON_API QnSceneManager : public QnObject {
 public:
  explicit QnSceneManager(const char *name);

  int GetObjectSize() override;
  long NotifyRemoval(QnObject *removed) override;

  long Init();
  long CreateDefaultObjects();

  long AttachObject(QnObject *object);
  long DetachObject(QnObject *object);
  int IsObjectAttached(QnObject *object);
  // The most recently attached object of that exact name.
  QnObject *GetObjectByName(const char *name);
  int GetObjectCount() const { return m_ObjectArray.GetCount(); }
  // Adds to list, each at its head, every attached object holding all bits of classID.
  long GetObjectList(int classID, QnObjectArray *list);
  // Both leave the camera and the background material in place.
  long DetachAll();
  long DetachAndDeleteAll();

  long BuildHierarchies();
  long RenderHierarchies(QnDevice *device);
  long Render(QnDevice *device);
  void UpdateHiddenMoveables(QnDevice *device);
  uint32_t GetNbRenderedFaces() const { return m_NbRenderedFaces; }
  uint32_t GetNbRenderedVertices() const { return m_NbRenderedVertices; }

  // Box of the plain moveables' meshes, maximum corner first.
  void GetBbox(QnBbox *box);
  // Moves the camera back along its direction until the whole scene is in view.
  void ZoomAll();

  // Packed 0xAARRGGBB: floats in 0..1, ints in 0..255, alpha 255; the word form as given.
  void SetAmbientLight(float r, float g, float b);
  void SetAmbientLight(int r, int g, int b);
  void SetAmbientLight(uint32_t argb);
  uint32_t GetAmbientLight() const { return m_AmbientLight; }

  long Load(const char *fileName, QnMoveable *parent, QnObjectArray *objects);
  // Writes the Q3D records of the moveable (unless it is the scene's camera) and then, depth
  // first, of all its descendants (a camera's are written) to the file open for writing: the
  // object records of a whole-file writer. Nothing for NULL.
  void SaveHierarchy(FILE *file, QnMoveable *moveable);

  QnMoveable *GetCamera() const { return m_Camera; }
  QnMaterial *GetBackgroundMaterial() const { return m_BackgroundMaterial; }
  void SetFogMode(_QNFOGMODE mode) { m_FogMode = mode; }
  void SetFogStart(float start) { m_FogStart = start; }
  void SetFogEnd(float end) { m_FogEnd = end; }
  void SetFogDensity(float density) { m_FogDensity = density; }
  void SetFogColor(uint32_t argb) { m_FogColor = argb; }
  _QNFOGMODE GetFogMode() const { return m_FogMode; }
  float GetFogStart() const { return m_FogStart; }
  float GetFogEnd() const { return m_FogEnd; }
  float GetFogDensity() const { return m_FogDensity; }
  uint32_t GetFogColor() const { return m_FogColor; }

  QnObjectArray *GetObjectArray() { return &m_ObjectArray; }
  QnObjectArray *GetMoveableArray() { return &m_MoveableArray; }
  QnObjectArray *GetRealMoveableArray() { return &m_RealMoveableArray; }
  QnObjectArray *GetLightArray() { return &m_LightArray; }
  QnObjectArray *GetProjectorArray() { return &m_ProjectorArray; }
  QnObjectArray *GetSprite3DArray() { return &m_Sprite3DArray; }
  QnObjectArray *GetParentsArray() { return &m_ParentsArray; }
  QnObjectArray *GetMaterialArray() { return &m_MaterialArray; }
  QnObjectArray *GetSpriteArray() { return &m_SpriteArray; }
  QnObjectArray *GetTextureArray() { return &m_TextureArray; }
  QnObjectArray *GetLineMeshArray() { return &m_LineMeshArray; }
  QnObjectArray *GetTriMeshArray() { return &m_TriMeshArray; }
  QnObjectArray *GetQuadMeshArray() { return &m_QuadMeshArray; }

 protected:
  ~QnSceneManager() override;

  QnObjectArray m_ObjectArray;
  QnObjectArray m_MoveableArray;
  QnObjectArray m_RealMoveableArray;
  QnObjectArray m_LightArray;
  QnObjectArray m_ProjectorArray;
  QnObjectArray m_Sprite3DArray;
  QnObjectArray m_ParentsArray;
  QnObjectArray m_MaterialArray;
  QnObjectArray m_SpriteArray;
  QnObjectArray m_TextureArray;
  QnObjectArray m_LineMeshArray;
  QnObjectArray m_TriMeshArray;
  QnObjectArray m_QuadMeshArray;
  QnMaterial *m_BackgroundMaterial;  // creation reference held; NULL once deleted
  QnMoveable *m_Camera;              // creation reference held; NULL once deleted
  uint32_t m_AmbientLight;
  _QNFOGMODE m_FogMode;
  float m_FogStart;
  float m_FogEnd;
  float m_FogDensity;
  uint32_t m_FogColor;
  uint32_t m_NbRenderedFaces;
  uint32_t m_NbRenderedVertices;

 private:
  // The kind lists an object of this exact class joins besides m_ObjectArray, in insertion order.
  int KindLists(int classID, QnObjectArray *lists[2]);
  long DetachOrDeleteAll(bool deleting);
};
