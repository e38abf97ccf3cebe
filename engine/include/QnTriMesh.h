// QnTriMesh: the mesh the engine draws. Its faces are triangles, grouped by material into render
// groups drawn opaque first, then translucent, then the texture-coordinate channels laid over
// them. It computes face and vertex normals, gives faces vertices of their own, and has a
// scene-file record. QnQuadMesh holds four-index faces and draws only through user callbacks.
#pragma once

#include <cstdint>

#include "QnMesh.h"

// Faces of one material, with their triangle and edge index lists (16-bit, as Direct3D takes).
struct QnRenderGroup {
  QnMaterial *material;  // no reference held; NULL for the faces without material
  int faceCount;
  uint16_t *faces;
  int triangleIndexCount;  // 3 per face
  uint16_t *triangleIndices;
  int edgeIndexCount;  // 6 per face
  uint16_t *edgeIndices;
};

class QUON_API QnTriMesh : public QnMesh {
 public:
  QnTriMesh();
  explicit QnTriMesh(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  // Record: 48 + 32 V + 12 N + 4 C + 36 F + 4 K + (8 V + 20) per channel written in full.
  unsigned char *SaveToBuffer(unsigned *size = nullptr) override;
  // Refuses (QNERR_FILE_LOAD_FAILED) a record whose counts disagree with its length, with more
  // channels than a mesh holds, or with face indices beyond its vertices; the mesh is unchanged.
  long LoadFromBuffer(const unsigned char *record, unsigned size) override;

  long BuildFaceNormal(int n);
  long BuildFaceNormals();
  long BuildNormals();
  long DissociateFace(int n);
  long DissociateAllFaces();
  // E_INVALIDARG (no groups) when a face names a vertex beyond 65535 or there are more faces
  // than 16-bit lists hold.
  long CreateRenderGroups();
  int GetMaterialList(QnObjectArray *list);
  long RemoveGroupsMaterial(QnMaterial *material);
  void SetDefaultRenderCallBack();
  int GetGroupCount() const { return m_GroupCount; }
  const QnRenderGroup *GetGroup(int i) const {
    return i >= 0 && i < m_GroupCount ? &m_Groups[i] : nullptr;
  }

  static void RenderProc(QnDevice *device, QnMoveable *moveable, QnMesh *mesh, void *argument);

 protected:
  ~QnTriMesh() override;
  void InitTriMesh();
  void FreeGroups();
  long DrawGroup(int group, QnDevice *device, QnMoveable *moveable);
  void DrawChannels(QnDevice *device);

  int m_GroupCount;
  QnRenderGroup *m_Groups;
};

class QUON_API QnQuadMesh : public QnMesh {
 public:
  QnQuadMesh();
  explicit QnQuadMesh(const char *name);

  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;

 protected:
  ~QnQuadMesh() override = default;
};
