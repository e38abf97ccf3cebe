// QnSprite3D: a flat textured rectangle placed like any moveable and turned towards the camera
// each time it is drawn (trees, signs, clouds). Its picture is its material's texture; the
// scene's hierarchy draw calls Draw for the visible sprites after the opaque moveables.
#pragma once

#include <cstdint>

#include "QnMoveable.h"
#include "QuonTypes.h"

// How the sprite turns towards the camera at each draw; other values (any 32-bit number, as
// read from a scene file) leave it as it is.
enum _QNSPRITE3D_TYPE : int32_t {
  QNSPRITE3D_CAMERAALIGNED = 0,  // parallel to the view plane, upright on the screen
  QNSPRITE3D_AXISX = 1,          // turns about its own X axis
  QNSPRITE3D_AXISY = 2,          // turns about its own Y axis
};

class QUON_API QnSprite3D : public QnMoveable {
 public:
  QnSprite3D();
  explicit QnSprite3D(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  // The screen rectangle of the last draw; E_INVALIDARG for NULL.
  long GetExtents2D(RECT *rect) override;
  // Tests the two triangles of the quad (two-sided); x and y are not used. Results are in the
  // sprite's own frame; desc (may be NULL) is filled also on a miss (distance -1). The normal
  // of a hit is the quad's normal (0, 0, 1).
  int RayIntersection(int x, int y, QnVector *p1, QnVector *p2, QnIntersectionDesc *desc,
                      QnMoveable *frame) override;

  QnMaterial *GetMaterial() const { return m_Material; }
  // Takes a reference on the new material and drops the one on the old, which is returned
  // (no longer held by the sprite). NULL removes the material and returns NULL.
  QnMaterial *SetMaterial(QnMaterial *material);
  long RemoveMaterial();

  // Full width and height in scene units (2 by 2 by default).
  void SetSize(float width, float height) {
    m_HalfWidth = width / 2.0f;
    m_HalfHeight = height / 2.0f;
    m_CornersValid = 0;
  }
  void GetSize(float *width, float *height) const {
    if (width != nullptr) *width = 2.0f * m_HalfWidth;
    if (height != nullptr) *height = 2.0f * m_HalfHeight;
  }
  void SetMode(_QNSPRITE3D_TYPE mode) { m_Mode = mode; }
  _QNSPRITE3D_TYPE GetMode() const { return m_Mode; }
  // Shift of the quad in units of the half sizes: (0, 1) stands the quad on its position.
  void SetOffset(float x, float y) {
    m_OffsetX = x;
    m_OffsetY = y;
    m_CornersValid = 0;
  }
  void GetOffset(float *x, float *y) const {
    if (x != nullptr) *x = m_OffsetX;
    if (y != nullptr) *y = m_OffsetY;
  }
  // Packed 0xAARRGGBB, written into all four corners.
  void SetVertexColor(uint32_t color);
  uint32_t GetVertexColor() const { return m_Corners[0].diffuse; }
  const QnVertex *GetCorners() const { return m_Corners; }

  // Recomputes the corners after a size or offset change.
  long Update();
  // Turns the sprite by its mode towards the camera (its world matrix), draws it as one
  // triangle fan and hands its screen rectangle to the device. QNERR_SPRITE3D_NOMATERIAL
  // without a material (nothing drawn).
  long Draw(QnDevice *device, const QnMatrix &camera);

  // Scene-file record: the moveable's record (84 + N bytes) plus 28. SaveToBuffer returns a
  // malloc'ed buffer the caller frees; size is the number of bytes readable at record.
  unsigned char *SaveToBuffer(unsigned *size = nullptr);
  long LoadFromBuffer(const unsigned char *record, unsigned size);

 protected:
  ~QnSprite3D() override;
  void InitSprite();

  QnMaterial *m_Material;  // one reference held; NULL when none
  QnFace m_Faces[2];       // the quad's triangles for ray tests: corners 0 1 2 and 0 2 3
  QnVertex m_Corners[4];   // pre-lit layout, in the sprite's frame
  uint16_t m_Indices[4];   // drawing order 3 2 1 0
  _QNSPRITE3D_TYPE m_Mode;
  float m_HalfWidth, m_HalfHeight;
  float m_OffsetX, m_OffsetY;
  int m_CornersValid;
};
