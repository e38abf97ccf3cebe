// QnSprite3D: corners, turning towards the camera, drawing, the quad's ray test, copies,
// removal notices and the scene-file record.
#include "QnSprite3D.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "QnDevice.h"
#include "QnMaterial.h"
#include "QnObjectRegistry.h"
#include "QnPickingInternal.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonRay.h"
#include "QuonInternal.h"

namespace {
// A textured quad placed in the scene as a moveable, which can turn towards the camera each time
// it is drawn. The corners are derived from half sizes and offsets by Update, and m_CornersValid
// tells whether they still match; drawing and ray tests call Update when they do not. Draw turns
// the sprite by its mode, draws the quad as pre-lit vertices and hands its screen rectangle to the
// device. The sprite holds a reference on its material, and without a material it is not drawn.
// Copies and scene-file records carry the sizes, offsets, mode and material.
const float kBaseCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
// Texture v runs downwards, so the lower corners, with y = -1, have v = 1 and the upper ones v =
// 0.
const float kCornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
const unsigned kOwnRecord = 24;  // material identifier, mode, four floats

}  // namespace

QnSprite3D::QnSprite3D() : QnMoveable() { InitSprite(); }

QnSprite3D::QnSprite3D(const char *name) : QnMoveable(name) { InitSprite(); }

void QnSprite3D::InitSprite() {
  SetClassID(QNCID_SPRITE3D);
  m_Material = nullptr;
  // The quad as two triangles sharing the diagonal from corner 0 to corner 2. The ray test uses
  // them; drawing goes through m_Indices.
  const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int f = 0; f < 2; ++f) {
    QnFace &face = m_Faces[f];
    memset(&face, 0, sizeof(face));
    face.a = corners[f][0];
    face.b = corners[f][1];
    face.c = corners[f][2];
    face.edgeFlags = 7;
    // The corners lie in the plane z = 0, so the face normal is (0, 0, 1); the memset has cleared
    // the other two components.
    face.nz = 1.0f;
  }
  for (int k = 0; k < 4; ++k) {
    QnVertex &c = m_Corners[k];
    memset(&c, 0, sizeof(c));
    c.diffuse = 0xFFFFFFFFu;
    c.u = kCornerUV[k][0];
    c.v = kCornerUV[k][1];
    // The indices run 3, 2, 1, 0, the opposite winding to m_Faces. With culling on, the winding
    // decides which side of the quad is seen.
    m_Indices[k] = (uint16_t)(3 - k);
  }
  m_Mode = QNSPRITE3D_CAMERAALIGNED;
  m_HalfWidth = m_HalfHeight = 1.0f;
  m_OffsetX = m_OffsetY = 0.0f;
  m_CornersValid = 0;
}

QnSprite3D::~QnSprite3D() { RemoveMaterial(); }

int QnSprite3D::GetObjectSize() {
  return QnMoveable::GetObjectSize() + (int)(sizeof(QnSprite3D) - sizeof(QnMoveable));
}

// ---- Material, corners, colour ----

QnMaterial *QnSprite3D::SetMaterial(QnMaterial *material) {
  // NULL removes the material and returns NULL, not the previous one.
  if (material == nullptr) {
    RemoveMaterial();
    return nullptr;
  }
  QnMaterial *previous = m_Material;
  // Taken before the old reference is released, so setting the same material again cannot destroy
  // it in between.
  material->AddRef();
  if (previous != nullptr) previous->Release();
  m_Material = material;
  // The sprite's reference on this material is gone, so the pointer can be used just as long as
  // someone else holds one.
  return previous;
}

long QnSprite3D::RemoveMaterial() {
  QnMaterial *material = m_Material;
  // Cleared before the Release, so that nothing run by it finds the sprite still pointing at the
  // material.
  m_Material = nullptr;
  if (material != nullptr) material->Release();
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

void QnSprite3D::SetVertexColor(uint32_t color) {
  // Update does not write the colours, so m_CornersValid can stay as it is.
  for (QnVertex &c : m_Corners) c.diffuse = color;
}

// Offsets count in half sizes, not in scene units. With a half width of 2 and an offset of 1, x
// runs from (1 - 1) * 2 = 0 to (1 + 1) * 2 = 4, which puts the left edge on the sprite's position.
// Code that changes a size or offset must clear m_CornersValid, or the old corners stay in use.
long QnSprite3D::Update() {
  if (!m_CornersValid) {
    for (int k = 0; k < 4; ++k) {
      m_Corners[k].x = (m_OffsetX + kBaseCorners[k][0]) * m_HalfWidth;
      m_Corners[k].y = (m_OffsetY + kBaseCorners[k][1]) * m_HalfHeight;
      m_Corners[k].z = 0.0f;
    }
    m_CornersValid = 1;
  }
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnSprite3D::GetExtents2D(RECT *rect) {
  long result = rect != nullptr ? 0 : E_INVALIDARG;
  if (rect != nullptr) *rect = m_Extents2D;
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

// ---- Drawing ----

long QnSprite3D::Draw(QnDevice *device, const QnMatrix &camera) {
  if (m_Material == nullptr) {
    g_ObjectRegistry.RecordError(QNERR_SPRITE3D_NOMATERIAL, this);
    return QNERR_SPRITE3D_NOMATERIAL;
  }
  IDirect3DDevice2 *d3d = device != nullptr ? device->GetD3DDevice() : nullptr;
  if (d3d == nullptr) {
    g_ObjectRegistry.RecordError(QNERR_NODEVICE, this);
    return QNERR_NODEVICE;
  }
  m_Material->SetAsCurrent(device, nullptr);
  // An inverted, empty rectangle. QuonReadClipExtents leaves it untouched when the device does not
  // answer, so the extents of an earlier draw cannot remain.
  m_Extents2D = RECT{1000000, 1000000, -1000000, -1000000};
  // Must come just before this sprite's drawing, so that the rectangle read afterwards covers
  // nothing else.
  QuonResetClipExtents(d3d);
  if (!m_CornersValid) Update();

  QnVector cameraPosition(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
  QnVector position;
  // Read before any turning, because the camera-aligned mode overwrites the whole world matrix.
  GetPosition(position, nullptr);
  QnVector d(cameraPosition.x - position.x, cameraPosition.y - position.y,
             cameraPosition.z - position.z);
  if (m_Mode == QNSPRITE3D_CAMERAALIGNED) {
    // The sprite takes over the camera's axes, then gets its own position back. A mode not handled
    // in this chain leaves the orientation alone.
    SetWorldMatrix(camera);
    SetPosition(&position, nullptr);
  } else if (m_Mode == QNSPRITE3D_AXISX) {
    float length = std::sqrt(d.SquareMagnitude());
    // With the camera exactly at the sprite's position there is no direction to turn to, and the
    // orientation stays.
    if (length != 0.0f) {
      QnVector n(d.x / length, d.y / length, d.z / length);
      QnVector dir, up, right;
      GetOrientation(dir, up, right, nullptr);
      // The right axis is kept and up follows from it: right (1, 0, 0) and n (0, 0, -1) give up
      // (0, 1, 0).
      QnVector newUp = QuonCross(right, n);
      SetOrientation(&n, &newUp, &right, nullptr);
    }
  } else if (m_Mode == QNSPRITE3D_AXISY) {
    // A camera straight above or below gives no horizontal direction, so the sprite then keeps its
    // orientation.
    if (d.x * d.x + d.z * d.z != 0.0f) {
      QnVector dir, up, right;
      GetOrientation(dir, up, right, nullptr);
      QnVector newRight = QuonCross(d, up);
      SetOrientation(&d, &up, &newRight, nullptr);
    }
  }

  d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<LPD3DMATRIX>(&m_WorldMatrix));
  // The vertices are pre-lit, so Direct3D uses their diffuse colours and the scene's lights have
  // no effect on them.
  long result = d3d->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, m_Corners, 4,
                                          reinterpret_cast<LPWORD>(m_Indices), 4, 0);
  QuonReadClipExtents(d3d, &m_Extents2D);
  device->AddExtents2D(&m_Extents2D, this);
  return result;
}

// ---- Ray test ----

int QnSprite3D::RayIntersection(int, int, QnVector *p1, QnVector *p2, QnIntersectionDesc *desc,
                                QnMoveable *frame) {
  // The ray is brought into the sprite's frame and tested against both triangles. The point,
  // normal and distance of the nearest hit are left in that frame. With either end of the ray NULL
  // the answer is a miss.
  QnIntersectionDesc record = QuonMissedIntersection(this);
  int result = 0;
  if (p1 != nullptr && p2 != nullptr) {
    if (!m_CornersValid) Update();
    QnVector a = *p1, b = *p2;
    // With the sprite itself as the frame the points are already in place. The results go to the
    // local a and b, so the caller's points are not changed.
    if (frame != this) {
      InverseTransform(&a, p1, frame);
      InverseTransform(&b, p2, frame);
    }
    QnVector d(b.x - a.x, b.y - a.y, b.z - a.z);
    float length = std::sqrt(d.SquareMagnitude());
    // Puts b one unit from a, so the spacing of the caller's points does not matter: from (0, 0,
    // -5) towards (0, 0, 5) b becomes (0, 0, -4). Equal points are left alone, which avoids a
    // division by zero.
    if (length != 0.0f) b = QnVector(a.x + d.x / length, a.y + d.y / length, a.z + d.z / length);
    float best = 1.0e35f;
    for (int f = 0; f < 2; ++f) {
      QnVector point;
      float t = 0.0f, u = 0.0f, v = 0.0f;
      // The corners are pre-lit: their normal words hold colours, so the face normal is used.
      if (!QuonIntersectRayFace(&a, &b, m_Corners, &m_Faces[f], &point, &t, nullptr, &u, &v))
        continue;
      result = 1;
      // On the shared diagonal both triangles may be hit at the same distance; the strict test
      // then keeps face 0.
      if (t < best) {
        best = t;
        record.point = point;
        record.normal = QnVector(m_Faces[f].nx, m_Faces[f].ny, m_Faces[f].nz);
        record.u = u;
        record.v = v;
        record.distance = t;
        record.faceIndex = f;
      }
    }
  }
  // Written on a miss too, so the caller must go by the return value or the distance of -1.
  if (desc != nullptr) *desc = record;
  return result;
}

// ---- Copies and removal ----

long QnSprite3D::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = QuonOpenCopy(this, QNCID_SPRITE3D, QuonCopyOf<QuonCreateSprite3D>, place, name,
                             scene, [&] { return QnMoveable::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnSprite3D *copy = static_cast<QnSprite3D *>(*place);
  copy->m_HalfWidth = m_HalfWidth;
  copy->m_HalfHeight = m_HalfHeight;
  copy->m_OffsetX = m_OffsetX;
  copy->m_OffsetY = m_OffsetY;
  copy->m_Mode = m_Mode;
  copy->m_Extents2D = m_Extents2D;
  // The copy works out its corners from the copied sizes at its next Update.
  copy->m_CornersValid = 0;
  // Goes through SetMaterial so that the copy holds a reference of its own.
  if (m_Material != nullptr) copy->SetMaterial(m_Material);
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnSprite3D::NotifyRemoval(QnObject *removed) {
  // The moveable's own step is an argument, so it has run before the material is dropped and the
  // scene detached.
  return QuonEndMaterialUserRemoval(this, removed, QnMoveable::NotifyRemoval(removed));
}

// ---- Scene-file record ----

unsigned char *QnSprite3D::SaveToBuffer(unsigned *size) {
  QnRecordWriter w;
  unsigned char *buffer = QuonBeginDerivedRecord(this, kOwnRecord, size, &w);
  if (buffer == nullptr) return nullptr;
  // An identifier of 0 stands for no material. The six values written from here are 4 bytes each
  // and make up the 24 of kOwnRecord; their order must match LoadFromBuffer.
  w.U32(m_Material != nullptr ? (uint32_t)m_Material->GetID() : 0u);
  w.U32((uint32_t)(int32_t)m_Mode);
  w.F32(m_HalfWidth);
  w.F32(m_HalfHeight);
  w.F32(m_OffsetX);
  w.F32(m_OffsetY);
  return buffer;
}

long QnSprite3D::LoadFromBuffer(const unsigned char *record, unsigned size) {
  QnRecordReader r;
  long result = QuonReadDerivedRecord(this, record, size, kOwnRecord, &r);
  // On a bad record the sprite's own fields are left as they were.
  if (result != 0) return result;
  uint32_t materialID = r.U32();
  m_Mode = (_QNSPRITE3D_TYPE)(int32_t)r.U32();
  m_HalfWidth = r.F32();
  m_HalfHeight = r.F32();
  m_OffsetX = r.F32();
  m_OffsetY = r.F32();
  // The saved identifier is translated to an object of the present session. When it resolves to no
  // material, NULL reaches SetMaterial and the sprite loses the one it had.
  SetMaterial(QuonRemappedMaterial(materialID));
  // The sizes and offsets have just changed, so the corners must be worked out again.
  m_CornersValid = 0;
  return 0;
}
