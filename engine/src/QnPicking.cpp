// QnPicker: picking under a pixel and in a rectangle, dragging in a plane, 2D frames; and the
// device's extents list letting go of a deleted object.
#include "QnPicking.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "QnDevice.h"
#include "QnLineMesh.h"
#include "QnMoveable.h"
#include "QnObjectArray.h"
#include "QnPickingInternal.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "windows.h"

namespace {
// Both the starting capacity and the step by which AddPrimitive grows the array.
const int kExtraPrimitives = 100;

float Dot(const QnVector &a, const QnVector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The ray through pixel (x, y), in the camera's frame. Both screen coordinates are divided by
// the width, as the device's projection spreads the field of view across the width.
void ScreenRay(QnDevice *device, int x, int y, QnVector *origin, QnVector *target) {
  float w = device->GetWidth() != 0 ? (float)device->GetWidth() : 1.0f;
  float h = (float)device->GetHeight();
  float px = 2.0f * ((float)x - w / 2.0f) / w;
  // Dividing by the width here too keeps pixels square. At 640 by 480, pixel (0, 0) gives px = -1
  // and py = 0.75, and the centre (320, 240) gives 0 for both. Screen y runs down and camera y
  // runs up, hence the swapped subtraction.
  float py = 2.0f * (h / 2.0f - (float)y) / w;
  float front = device->GetFrontPlane();
  if (device->IsPerspectiveProjection()) {
    float half = device->GetFov() / 2.0f;
    // s / c is the tangent of half the field of view, so the target lies on the front plane and px
    // = 1 reaches the right edge of the view.
    float c = std::cos(half), s = std::sin(half);
    *origin = QnVector(0.0f, 0.0f, 0.0f);
    *target = QnVector(px * s * front / c, py * s * front / c, front);
  } else {
    float zoom = device->GetOrthographicZoom();
    if (zoom == 0.0f) zoom = 1.0f;
    *origin = QnVector(px / zoom, py / zoom, 0.0f);
    *target = QnVector(px / zoom, py / zoom, front);
  }
}

// How far a camera-frame direction spreads across the screen.
float Spread(const QnVector &v) { return std::fabs(v.x) + std::fabs(v.y); }

}  // namespace

// A drag runs through BeginDrag, any number of ContinueDrag calls, then EndDrag or CancelDrag.
// BeginDrag fixes the start position, the grabbed point and the drag plane, and the later calls
// work from these.
QnPicker::QnPicker()
    : m_pDragMoveable(nullptr),
      m_pDragReference(nullptr),
      m_DragMode(0),
      m_bInDrag(0),
      m_DragHit(QuonMissedIntersection(nullptr)),
      m_Primitives(nullptr),
      m_PrimitiveCount(0),
      m_PrimitiveCapacity(0) {
  m_Primitives = static_cast<QnPrimitive2D *>(malloc(sizeof(QnPrimitive2D) * kExtraPrimitives));
  // If the allocation fails, the capacity stays 0 and the first AddPrimitive tries again, since
  // realloc on a null pointer allocates.
  if (m_Primitives != nullptr) m_PrimitiveCapacity = kExtraPrimitives;
}

QnPicker::~QnPicker() {
  free(m_Primitives);
  m_Primitives = nullptr;
}

// ---- Picking ----

QnMoveable *QnPicker::Pick(QnDevice *device, int x, int y, QnIntersectionDesc *desc) {
  // Picking relies on the extents the device holds in its list; with an empty list nothing can be
  // hit.
  QnSceneManager *scene = device != nullptr ? device->GetCurrentScene() : nullptr;
  if (scene == nullptr || device->GetExtents2DCount() == 0) return nullptr;
  QnMoveable *camera = scene->GetCamera();
  QnVector origin, target;
  ScreenRay(device, x, y, &origin, &target);
  // Starts beyond any expected distance, so the first hit is taken. On equal distances the earlier
  // entry stays.
  float bestDistance = 1.0e30f;
  QnMoveable *best = nullptr;
  for (int i = 0; i < device->GetExtents2DCount(); ++i) {
    // Read again at every entry: a line mesh's pick geometry is rebuilt on the way.
    const QnExtents2D &extent = device->GetExtents2D()[i];
    QnMoveable *object = extent.moveable;
    if (object == nullptr) continue;
    int cid = object->GetClassID();
    if (cid != QNCID_MOVEABLE && cid != QNCID_SPRITE3D) continue;
    if (!object->IsPickable()) continue;
    // A cheap test on the screen rectangle, edges included, that spares most objects the full ray
    // test.
    if (x < extent.rect.left || x > extent.rect.right || y < extent.rect.top ||
        y > extent.rect.bottom)
      continue;
    QnMesh *mesh = cid == QNCID_MOVEABLE ? object->GetMesh() : nullptr;
    // A line mesh needs its screen coordinates for this device and this moveable before the ray
    // test, as the mesh holds no position of its own.
    if (mesh != nullptr && mesh->GetClassID() == QNCID_LINEMESH)
      static_cast<QnLineMesh *>(mesh)->CalculateScreenCoordinates(device, object);
    QnIntersectionDesc hit = QuonMissedIntersection(nullptr);
    // Each object gets its own copies of the ray, because RayIntersection takes non-const pointers
    // and could change them for the next object.
    QnVector a = origin, b = target;
    // The return value must be tested first: a missed description has distance -1, which would
    // pass as the nearest hit.
    if (object->RayIntersection(x, y, &a, &b, &hit, camera) && hit.distance < bestDistance) {
      bestDistance = hit.distance;
      best = object;
      if (desc != nullptr) *desc = hit;
    }
  }
  return best;
}

long QnPicker::RectPick(QnDevice *device, const RECT *rect, QnObjectArray *objects,
                        int fullyInside) {
  QnSceneManager *scene = device != nullptr ? device->GetCurrentScene() : nullptr;
  if (scene == nullptr || device->GetExtents2DCount() == 0 || objects == nullptr ||
      rect == nullptr)
    return E_INVALIDARG;
  for (int i = 0; i < device->GetExtents2DCount(); ++i) {
    const QnExtents2D &extent = device->GetExtents2D()[i];
    QnMoveable *object = extent.moveable;
    // Wider than Pick, which compares two exact class identifiers: here classes derived from the
    // moveable count as well.
    if (object == nullptr || !QuonIsChildClassOf(object, QNCID_MOVEABLE) || !object->IsPickable())
      continue;
    const RECT &e = extent.rect;
    bool taken;
    if (fullyInside) {
      taken = e.left >= rect->left && e.right <= rect->right && e.top >= rect->top &&
              e.bottom <= rect->bottom;
    } else {
      // Looks for an edge of the extent inside the rectangle in each direction. With the rectangle
      // spanning 100 to 200, an extent from 50 to 120 counts across because its right edge, 120,
      // lies within.
      auto within = [](LONG v, LONG low, LONG high) { return v >= low && v <= high; };
      bool across = within(e.left, rect->left, rect->right) ||
                    within(e.right, rect->left, rect->right);
      bool down = within(e.top, rect->top, rect->bottom) ||
                  within(e.bottom, rect->top, rect->bottom);
      taken = across && down;
    }
    // Inserting at the front leaves the last match first in the list. Entries already in the list
    // stay.
    if (taken) objects->InsertFront(object);
  }
  return 0;
}

// ---- Dragging ----

QnMoveable *QnPicker::BeginDrag(QnDevice *device, int x, int y, int mode,
                                QnMoveable *reference) {
  QnSceneManager *scene = device != nullptr ? device->GetCurrentScene() : nullptr;
  if (scene == nullptr) return nullptr;
  QnIntersectionDesc hit = QuonMissedIntersection(nullptr);
  // Nothing is stored until both the pick and the camera are there, so a failed call leaves the
  // drag state as it was.
  QnMoveable *picked = Pick(device, x, y, &hit);
  if (picked == nullptr) return nullptr;
  QnMoveable *camera = scene->GetCamera();
  if (camera == nullptr) return nullptr;
  m_DragHit = hit;
  m_pDragMoveable = picked;
  m_DragMode = mode;
  m_pDragReference = reference;
  m_bInDrag = 1;
  picked->GetPosition(m_DragStart, nullptr);
  // Takes the hit point from the picked object's frame into the reference frame, where
  // ContinueDrag does its plane arithmetic.
  picked->Transform(&m_DragGrab, &hit.point, reference);

  // The reference frame's axes as directions in the camera's frame (the frames' offset taken
  // out, so that only their turn decides the plane).
  const QnVector zero, unitX(1.0f, 0.0f, 0.0f), unitY(0.0f, 1.0f, 0.0f), unitZ(0.0f, 0.0f, 1.0f);
  QnVector o, xc, yc, zc;
  camera->InverseTransform(&o, &zero, reference);
  camera->InverseTransform(&xc, &unitX, reference);
  camera->InverseTransform(&yc, &unitY, reference);
  camera->InverseTransform(&zc, &unitZ, reference);
  float ex = Spread(QnVector(xc.x - o.x, xc.y - o.y, xc.z - o.z));
  float ey = Spread(QnVector(yc.x - o.x, yc.y - o.y, yc.z - o.z));
  float ez = Spread(QnVector(zc.x - o.x, zc.y - o.y, zc.z - o.z));
  switch (mode) {
    case QNDRAG_X:
      m_DragAxis = unitX;
      // One axis does not define a plane, so the second is whichever of the other two spreads more
      // on the screen. Looking along the reference z axis, ez is 0 and ey is 1: y is chosen and
      // the plane faces the viewer. Choosing z would give a plane parallel to the central view
      // ray, with no usable crossing.
      m_DragPlaneAxis = ez > ey ? unitZ : unitY;
      break;
    case QNDRAG_Y:
      m_DragAxis = unitY;
      m_DragPlaneAxis = ez > ex ? unitZ : unitX;
      break;
    case QNDRAG_Z:
      m_DragAxis = unitZ;
      m_DragPlaneAxis = ey > ex ? unitY : unitX;
      break;
    case QNDRAG_X | QNDRAG_Y:
      m_DragAxis = unitX;
      m_DragPlaneAxis = unitY;
      break;
    case QNDRAG_X | QNDRAG_Z:
      m_DragAxis = unitX;
      m_DragPlaneAxis = unitZ;
      break;
    case QNDRAG_Y | QNDRAG_Z:
      m_DragAxis = unitY;
      m_DragPlaneAxis = unitZ;
      break;
    default:
      break;  // the plane of the previous drag
  }
  // The plane runs through the grabbed point at right angles to this vector. Its length does not
  // matter, as it cancels out in the division in ContinueDrag.
  m_DragNormal = QuonCross(m_DragAxis, m_DragPlaneAxis);
  return picked;
}

QnMoveable *QnPicker::ContinueDrag(QnDevice *device, int x, int y) {
  QnSceneManager *scene = device != nullptr ? device->GetCurrentScene() : nullptr;
  if (scene == nullptr || !m_bInDrag || m_pDragMoveable == nullptr) return nullptr;
  // Every step starts again from the original position, so the movement below is the whole offset
  // since the grab and rounding errors do not add up. It also means the object rests at its start
  // whenever no crossing is found.
  m_pDragMoveable->SetPosition(&m_DragStart, nullptr);
  QnMoveable *camera = scene->GetCamera();
  if (camera == nullptr) return nullptr;
  QnVector origin, target;
  ScreenRay(device, x, y, &origin, &target);
  // The ray moves into the reference frame, the one m_DragGrab and m_DragNormal are given in.
  camera->Transform(&origin, &origin, m_pDragReference);
  camera->Transform(&target, &target, m_pDragReference);
  QnVector d(target.x - origin.x, target.y - origin.y, target.z - origin.z);
  float denom = Dot(m_DragNormal, d);
  // Zero means the ray runs parallel to the plane and never crosses it.
  if (denom != 0.0f) {
    QnVector fromGrab(origin.x - m_DragGrab.x, origin.y - m_DragGrab.y, origin.z - m_DragGrab.z);
    // Solves for the point origin + t * d on the plane. With normal (0, 0, 1), origin z 0, d.z 1
    // and the grabbed point at z 10, the result is -(-10) / 1 = 10. Values above 1 are normal,
    // since the target is only on the front plane.
    float t = -Dot(m_DragNormal, fromGrab) / denom;
    // A crossing at or behind the ray's origin is ignored.
    if (t > 0.0f) {
      QnVector delta(origin.x + t * d.x - m_DragGrab.x, origin.y + t * d.y - m_DragGrab.y,
                     origin.z + t * d.z - m_DragGrab.z);
      // Removes movement along axes the mode leaves out. In an x-only drag on the x-y plane, an
      // offset of (3, 2, 0) becomes (3, 0, 0).
      if ((m_DragMode & QNDRAG_X) == 0) delta.x = 0.0f;
      if ((m_DragMode & QNDRAG_Y) == 0) delta.y = 0.0f;
      if ((m_DragMode & QNDRAG_Z) == 0) delta.z = 0.0f;
      m_pDragMoveable->Translate(&delta, m_pDragReference);
    }
  }
  return m_pDragMoveable;
}

void QnPicker::ForgetDrag() {
  m_pDragMoveable = nullptr;
  m_pDragReference = nullptr;
  m_DragMode = 0;
  m_bInDrag = 0;
}

long QnPicker::EndDrag() {
  // The object stays where the last ContinueDrag put it.
  ForgetDrag();
  return 0;
}

long QnPicker::CancelDrag() {
  // Must come before ForgetDrag, which clears the pointer.
  if (m_pDragMoveable != nullptr) m_pDragMoveable->SetPosition(&m_DragStart, nullptr);
  ForgetDrag();
  return 0;
}

void QnPicker::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return;
  // Losing either the dragged object or its reference ends the drag, so ContinueDrag cannot use a
  // removed object. The dragged object is not moved back.
  if (static_cast<QnObject *>(m_pDragMoveable) == removed ||
      static_cast<QnObject *>(m_pDragReference) == removed)
    ForgetDrag();
}

// ---- 2D primitives ----

void QnPicker::AddPrimitive(const RECT *rect) {
  if (rect == nullptr) return;
  // Grows one entry early: with 100 slots, the call that finds 99 in use enlarges the array to
  // 200. If that fails, the rectangle is dropped and the existing ones stay valid.
  if (m_PrimitiveCount >= m_PrimitiveCapacity - 1) {
    int capacity = m_PrimitiveCapacity + kExtraPrimitives;
    QnPrimitive2D *grown = static_cast<QnPrimitive2D *>(
        realloc(m_Primitives, sizeof(QnPrimitive2D) * (size_t)capacity));
    if (grown == nullptr) return;
    m_Primitives = grown;
    m_PrimitiveCapacity = capacity;
  }
  m_Primitives[m_PrimitiveCount].type = QNPRIMITIVE_FRAME;
  m_Primitives[m_PrimitiveCount].rect = *rect;
  ++m_PrimitiveCount;
}

void QnPicker::SetPrimitiveType(int index, int type) {
  // Indices follow the order of adding. A type other than QNPRIMITIVE_FRAME makes DrawPrimitives
  // skip the entry.
  if (index >= 0 && index < m_PrimitiveCount) m_Primitives[index].type = type;
}

long QnPicker::DrawPrimitives(QnDevice *device) {
  if (m_PrimitiveCount == 0) return 0;
  IDirectDrawSurface3 *back = device != nullptr ? device->GetBackBuffer() : nullptr;
  HDC dc = nullptr;
  // Without a back buffer or a device context the frames are skipped and the call still reports
  // success.
  if (back == nullptr || back->GetDC(&dc) != DD_OK) return 0;
  for (int i = 0; i < m_PrimitiveCount; ++i) {
    if (m_Primitives[i].type != QNPRIMITIVE_FRAME) continue;
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    FrameRect(dc, &m_Primitives[i].rect, brush);
    // This is the GDI call that frees the brush; without it each frame drawn would leak one.
    DeleteObject(brush);
  }
  // Must pair with GetDC, as DirectDraw keeps the surface locked until the context is released.
  // The list itself is not emptied, so the same frames are drawn next time.
  back->ReleaseDC(dc);
  return 0;
}

// ---- Shared by the ray tests and the drawings that report extents ----

QnIntersectionDesc QuonMissedIntersection(QnMoveable *moveable) {
  QnIntersectionDesc d;
  d.moveable = moveable;
  d.point = QnVector();
  d.normal = QnVector();
  d.u = d.v = 0.0f;
  // A negative distance marks a miss.
  d.distance = -1.0f;
  d.faceIndex = 0;
  return d;
}

void QuonResetClipExtents(IDirect3DDevice2 *d3d) {
  D3DCLIPSTATUS status;
  memset(&status, 0, sizeof(status));
  status.dwFlags = D3DCLIPSTATUS_EXTENTS2;
  // The box starts inside out, minimum above maximum, so the first point drawn replaces both.
  // Reading it back with nothing drawn gives left greater than right.
  status.minx = status.miny = 1.0e6f;
  status.maxx = status.maxy = -1.0e6f;
  d3d->SetClipStatus(&status);
}

bool QuonReadClipExtents(IDirect3DDevice2 *d3d, RECT *rect) {
  D3DCLIPSTATUS status;
  memset(&status, 0, sizeof(status));
  status.dwFlags = D3DCLIPSTATUS_EXTENTS2;
  if (d3d->GetClipStatus(&status) != D3D_OK) return false;
  // The casts cut off the fraction, so 12.7 becomes 12. On failure the caller's rectangle is left
  // unchanged.
  rect->left = (LONG)status.minx;
  rect->top = (LONG)status.miny;
  rect->right = (LONG)status.maxx;
  rect->bottom = (LONG)status.maxy;
  return true;
}

// ---- Extents of deleted objects ----

int QuonDropExtents2D(QnExtents2D *extents, int count, const QnObject *object) {
  if (extents == nullptr || object == nullptr) return count;
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (static_cast<const QnObject *>(extents[i].moveable) != object) extents[kept++] = extents[i];
  // The array is packed in place and keeps its order: dropping A from A, B, A, C leaves B, C and
  // returns 2. The caller must take over the returned count, since the entries beyond it are
  // leftovers.
  return kept;
}
