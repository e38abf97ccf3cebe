// QnTextureProjector: throws its material's texture onto the meshes of a scene like a slide
// projector. Its own frame is the projection frame (the picture along its x and y axes, shining
// along z); each flat scene draw writes texture coordinates for every visible mesh in view into
// a texture-coordinate channel of that mesh owned by the projector.
#pragma once

#include <cstdint>

#include "QnMoveable.h"

// How the coordinates are made; other values (any 32-bit number) leave them unwritten.
enum _QNTEXTUREPROJECTOR_TYPE : int32_t {
  QNPROJECTOR_PARALLEL = 0,     // a square of side zoom receives the whole texture
  QNPROJECTOR_PERSPECTIVE = 1,  // simple perspective by the field of view
  QNPROJECTOR_NORMALISED = 2,   // perspective with the direction normalised
};

class QUON_API QnTextureProjector : public QnMoveable {
 public:
  QnTextureProjector();
  explicit QnTextureProjector(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;

  QnMaterial *GetMaterial() const { return m_Material; }
  // Takes a reference on the material, sets its texture addressing to clamp and reads its
  // texture's size; QNERR_PROJECTOR_NOTEXTURE (the material kept) without texture. NULL
  // removes the material.
  long SetMaterial(QnMaterial *material);
  long RemoveMaterial();
  void Active(int on) { m_Active = on; }
  int IsActive() const { return m_Active; }
  void SetZoom(float zoom) { m_Zoom = zoom; }
  float GetZoom() const { return m_Zoom; }
  // Radians.
  void SetFov(float fov) { m_Fov = fov; }
  float GetFov() const { return m_Fov; }
  void SetMode(_QNTEXTUREPROJECTOR_TYPE mode) { m_Mode = mode; }
  _QNTEXTUREPROJECTOR_TYPE GetMode() const { return m_Mode; }
  // -1 until a material with a texture is set.
  int GetTextureWidth() const { return m_TextureWidth; }
  int GetTextureHeight() const { return m_TextureHeight; }

  // Writes the coordinates of every plain moveable's visible mesh in the device's view, for the
  // scene the device is drawing. A mesh that has no free channel left is skipped.
  long Project(QnDevice *device);
  // Removes this projector's channels from the scene's triangle meshes.
  void RemoveChannels(QnSceneManager *scene);

  // Scene-file record: the moveable's record (84 + N bytes) plus 24. SaveToBuffer returns a
  // malloc'ed buffer the caller frees; size is the number of bytes readable at record.
  unsigned char *SaveToBuffer(unsigned *size = nullptr);
  long LoadFromBuffer(const unsigned char *record, unsigned size);

 protected:
  ~QnTextureProjector() override;
  void InitProjector();
  // The channel of the mesh for this projector, added when missing; -1 when none is free.
  int ChannelOf(QnMesh *mesh);

  float m_Zoom;
  float m_Fov;
  int m_TextureWidth, m_TextureHeight;
  _QNTEXTUREPROJECTOR_TYPE m_Mode;
  int m_Active;
  QnMaterial *m_Material;  // one reference held; NULL when none
};
