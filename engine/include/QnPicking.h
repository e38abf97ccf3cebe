// QnPicker: the picking, dragging and 2D-frame state of a render device. From the screen
// rectangles that the last drawing reported (QnDevice::AddExtents2D) it finds the pickable
// object under a pixel, by a ray through that pixel against the object's geometry, and the
// objects in a rectangle; it drags a picked moveable along an axis or in a plane; and it keeps
// rectangles to frame on the back buffer. One thread, like the device.
#pragma once

#include "QnObject.h"
#include "QuonTypes.h"
#include "wintypes.h"

// Drag modes: a bit per axis of the reference frame the drag works in.
#define QNDRAG_X 1
#define QNDRAG_Y 2
#define QNDRAG_Z 4

// Type of a 2D primitive: 3 draws a one-pixel white frame; other types are kept, not drawn.
#define QNPRIMITIVE_FRAME 3

struct QnPrimitive2D {
  int type;
  RECT rect;  // screen pixels
};

class QUON_API QnPicker {
 public:
  QnPicker();
  ~QnPicker();

  // The nearest pickable plain moveable or 3D sprite under the pixel in the device's last
  // drawing, or NULL; desc (may be NULL) gets its hit, in the object's own frame.
  QnMoveable *Pick(QnDevice *device, int x, int y, QnIntersectionDesc *desc);
  // Inserts at the front of objects every pickable moveable (derived classes included) whose
  // extent lies wholly inside rect (fullyInside) or has a vertical edge within the rectangle's
  // horizontal span and a horizontal edge within its vertical span. E_INVALIDARG without a
  // current scene, extents, rectangle or array.
  long RectPick(QnDevice *device, const RECT *rect, QnObjectArray *objects, int fullyInside);

  // Picks at (x, y) and starts dragging the object in the frame of reference (NULL: world),
  // mode a QNDRAG_ mask. NULL (no drag) when nothing is picked or the scene has no camera.
  QnMoveable *BeginDrag(QnDevice *device, int x, int y, int mode, QnMoveable *reference);
  // Moves the dragged object from its start position to where the pixel's ray meets the drag
  // plane; the dragged moveable, or NULL without a scene, camera or drag.
  QnMoveable *ContinueDrag(QnDevice *device, int x, int y);
  int IsInDrag() const { return m_bInDrag; }
  // Leaves the object where it is.
  long EndDrag();
  // Puts the object back at its start position first.
  long CancelDrag();
  QnMoveable *GetDragMoveable() const { return m_pDragMoveable; }

  // Rectangles to frame: a new one gets type QNPRIMITIVE_FRAME; nothing removes them.
  void AddPrimitive(const RECT *rect);
  // Index 0 to count - 1; others are ignored.
  void SetPrimitiveType(int index, int type);
  int GetPrimitiveCount() const { return m_PrimitiveCount; }
  const QnPrimitive2D *GetPrimitives() const { return m_Primitives; }
  // Frames every entry of type QNPRIMITIVE_FRAME in white on the device's back buffer.
  long DrawPrimitives(QnDevice *device);

  // An object is being deleted: a drag of it, or in its frame, ends.
  void NotifyRemoval(QnObject *removed);

 private:
  QnPicker(const QnPicker &) = delete;
  QnPicker &operator=(const QnPicker &) = delete;
  void ForgetDrag();

  QnMoveable *m_pDragMoveable;   // no reference held; forgotten when it is deleted
  QnMoveable *m_pDragReference;  // the drag's frame; NULL = world
  QnVector m_DragStart;          // world position when the drag began
  int m_DragMode;
  QnVector m_DragGrab;           // the grabbed point, in the reference frame
  QnVector m_DragAxis;           // the two axes spanning the drag plane
  QnVector m_DragPlaneAxis;
  QnVector m_DragNormal;
  int m_bInDrag;
  QnIntersectionDesc m_DragHit;
  QnPrimitive2D *m_Primitives;
  int m_PrimitiveCount, m_PrimitiveCapacity;
};
