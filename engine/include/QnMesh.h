// QnMesh: the base of all geometry. It owns its vertex and face arrays, keeps bounding volumes,
// holds each face's material, switches its vertices between the lit layout (normals) and the
// pre-lit layout (colours) while keeping the other layout's data aside, carries up to 10 extra
// texture-coordinate channels, and draws through its pre-render, render and post-render
// callbacks. Only the subclasses (triangle, quad and line meshes) are ever created.
#pragma once

#include <cstdint>

#include "QnObject.h"
#include "QnObjectArray.h"
#include "QuonTypes.h"

// 1: vertices carry normals and are lit by the scene's lights; 0: they carry colours.
enum _QNMESH_LITMODE {
  QNMESH_PRELIT = 0,
  QNMESH_LIT = 1,
};

// Bit 0: wrap texture coordinates in u; bit 1: in v.
enum _QNTEXTURE_WRAPMODE {
  QNWRAP_NONE = 0,
  QNWRAP_U = 1,
  QNWRAP_V = 2,
  QNWRAP_UV = 3,
};

// void function(device, moveable, mesh, argument).
typedef void (*QNMESHCALLBACK)(QnDevice *device, QnMoveable *moveable, QnMesh *mesh,
                               void *argument);

#define QNMESH_MAXCHANNELS 10

// A texture-coordinate channel; free when both its material and its owner are NULL.
struct QnChannel {
  QnUV *coordinates;     // one pair per vertex
  QnMaterial *material;  // one reference held
  int sourceBlend;       // Direct3D blend factors of the channel's pass
  int destBlend;
  int active;
  QnObject *owner;       // no reference held
};

class QUON_API QnMesh : public QnObject {
 public:
  QnMesh();
  explicit QnMesh(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  // A malloc'ed scene-file record (beginning with its length) or NULL; *size gets its length.
  virtual unsigned char *SaveToBuffer(unsigned *size = nullptr);
  // size is the number of bytes readable at record.
  virtual long LoadFromBuffer(const unsigned char *record, unsigned size);

  // Vertices. Every operation but the count, the pointer, SetVertexCount and AddVertex answers
  // QNERR_MESH_NOVERTICES on a mesh without vertices.
  int GetVertexCount() const { return m_VertexCount; }
  long SetVertexCount(int n);
  QnVertex *GetVerticesPtr() { return m_Vertices; }
  long GetVertices(int first, int n, QnVertex *out);
  long SetVertices(int first, int n, const QnVertex *in);
  int AddVertex(const QnVertex *v);
  long GetVertex(int i, QnVertex *out);
  long SetVertex(int i, const QnVertex *in);
  long GetVertexPosition(int i, QnVector *out);
  long SetVertexPosition(int i, const QnVector *in);
  long GetVertexNormal(int i, QnVector *out);
  long SetVertexNormal(int i, const QnVector *in);
  long GetVertexColor(int i, unsigned long *out);
  long SetVertexColor(int i, unsigned long color);
  long GetVertexTextureCoordinates(int i, float *u, float *v);
  long SetVertexTextureCoordinates(int i, float u, float v);
  long ScaleVertices(const QnVector *scale, const QnVector *center);
  long ScaleVertices(float factor, const QnVector *center);
  long RotateVertices(const QnVector *axis, float angle);
  long TranslateVertices(const QnVector *t);
  long DeleteIsolatedVertices();
  long CountIsolatedVertices(int *count);
  long MergeVertices();

  // Faces. Every operation but the count, the pointer, SetFaceCount and GetFaceMaterial answers
  // QNERR_MESH_NOFACES on a mesh without faces. Vertex indices must name existing vertices.
  int GetFaceCount() const { return m_FaceCount; }
  long SetFaceCount(int n);
  QnFace *GetFacesPtr() { return m_Faces; }
  long GetFace(int i, QnFace *out);
  long SetFace(int i, const QnFace *in);
  long GetFaces(int first, int n, QnFace *out);
  long SetFaces(int first, int n, const QnFace *in);
  long GetFaceVertexIndex(int i, int *a, int *b, int *c);
  long SetFaceVertexIndex(int i, int a, int b, int c);
  long GetFaceNormal(int i, QnVector *out);
  long SetFaceNormal(int i, const QnVector *in);
  long SetFaceEdgeFlags(int i, int flags);
  QnMaterial *GetFaceMaterial(int i);
  long SetFaceMaterial(int i, QnMaterial *material);
  long SetGlobalMaterial(QnMaterial *material);
  long RemoveFaceMaterial(int i);
  long RemoveMeshMaterials();

  // Bounding volumes and visibility.
  long UpdateBoundingVolumes();
  float GetRadius();
  long GetBbox(QnBbox *out);
  long GetBaryCenter(QnVector *out);
  // 1 when the mesh, placed by the moveable, may be visible on the device. Sets the device's
  // world transform to the moveable's world matrix whatever the answer.
  int IsInViewFrustrum(QnDevice *device, QnMoveable *moveable);
  int IsFullyOnScreen() const { return m_FullyOnScreen; }
  int IsBoundsValid() const { return m_BoundsValid; }
  int IsRenderDataValid() const { return m_RenderDataValid; }

  // Modes and flags.
  long SetLitMode(_QNMESH_LITMODE mode, int keep);
  int GetLitMode() const { return (int)m_LitMode; }
  void SetWrapMode(_QNTEXTURE_WRAPMODE mode) { m_WrapMode = mode; }
  _QNTEXTURE_WRAPMODE GetWrapMode() const { return m_WrapMode; }
  void SetTransparency(int transparent) { m_Transparent = transparent; }
  int GetTransparency() const { return m_Transparent; }
  long SetSelected(int selected) { m_Selected = selected; return 0; }
  int GetSavedNormalCount() const { return m_SavedNormalCount; }
  int GetSavedColorCount() const { return m_SavedColorCount; }

  // Texture-coordinate channels.
  int GetChannelCount() const { return m_ChannelCount; }
  int AddChannel(QnMaterial *material, QnObject *owner, int copy);
  int GetChannelByOwner(QnMaterial *material, QnObject *owner);
  long RemoveChannel(QnMaterial *material, QnObject *owner);
  long RemoveChannel(int n);
  long ActivateChannel(int n, int active);
  int IsChannelActive(int n);
  long SetChannelTextureCoord(int n, int vertex, float u, float v);
  long GetChannelTextureCoord(int n, int vertex, float *u, float *v);
  QnUV *GetChannelTextureCoordPtr(int n);
  QnMaterial *GetChannelMaterial(int n);
  long SetChannelMaterial(int n, QnMaterial *material);
  long SetChannelSourceBlend(int n, int blend);
  long SetChannelDestBlend(int n, int blend);
  const QnChannel *GetChannel(int n) const;

  // Callbacks.
  long Render(QnDevice *device, QnMoveable *moveable);
  long SetRenderCallBack(QNMESHCALLBACK function, void *argument);
  long RemoveRenderCallBack();
  QnCallBack *GetRenderCallBack() const { return m_RenderCallBack; }
  long AddPreRenderCallBack(QNMESHCALLBACK function, void *argument);
  long AddPostRenderCallBack(QNMESHCALLBACK function, void *argument);
  long RemovePreRenderCallBack(QNMESHCALLBACK function, void *argument);
  long RemovePostRenderCallBack(QNMESHCALLBACK function, void *argument);
  long RemovePreRenderCallBack(QnCallBack *callback);
  long RemovePostRenderCallBack(QnCallBack *callback);
  QnObjectArray *GetPreRenderCallBacks() { return &m_PreRenderCallBacks; }
  QnObjectArray *GetPostRenderCallBacks() { return &m_PostRenderCallBacks; }

  // Drops every use of a material being deleted: its channels and its faces.
  void DropMaterial(QnMaterial *material);
  // Forgets a callback being deleted (render callback and both lists).
  void DropCallBack(QnCallBack *callback);

 protected:
  ~QnMesh() override;
  void InitMesh();
  long CheckVertex(int i) const;
  long CheckFace(int i) const;
  long CheckChannel(int n) const;
  bool IndexInRange(int index) const { return index >= 0 && index < m_VertexCount; }
  // The first m_IndicesPerFace indices of the face name existing vertices.
  bool FaceIndicesValid(const QnFace &face) const;
  void ClearFlags() { m_BoundsValid = 0; m_RenderDataValid = 0; }
  // Keeps the saved normals and colours as long as the vertex array.
  void ResizeSavedArrays(int n);
  // Releases every channel's material and coordinates; no channel is left.
  void ClearChannels();
  // Installs arrays of kept vertices (remap[i]: old vertex i's new index, -1 when dropped).
  long Compact(const int *remap, int kept, const int *source);

  int m_BoundsValid;
  int m_RenderDataValid;
  int m_Selected;
  QnVector m_BaryCenter;
  QnVector m_BboxCenter;
  float m_Radius;
  QnBbox m_Bbox;
  int m_Offscreen;
  int m_FullyOnScreen;
  int m_VertexCount;
  int m_FaceCount;
  QnVertex *m_Vertices;
  QnFace *m_Faces;
  int m_IndicesPerFace;
  QnChannel m_Channels[QNMESH_MAXCHANNELS];
  int m_ChannelCount;
  int m_Transparent;
  QnVector *m_SavedNormals;
  uint32_t *m_SavedColors;
  int m_SavedColorCount;
  int m_SavedNormalCount;
  QnObjectArray m_PreRenderCallBacks;
  QnObjectArray m_PostRenderCallBacks;
  QnCallBack *m_RenderCallBack;
  _QNMESH_LITMODE m_LitMode;
  _QNTEXTURE_WRAPMODE m_WrapMode;
};
