// QnMoveable: a node of the 3D scene with a place, an orientation and a scale, optionally
// drawing a mesh. Matrices are row-vector (p' = p * M); the world matrix is the local matrix
// times the parent's world matrix, and every change updates the whole subtree at once.
// The frame argument names the reference frame of vectors passed or returned (NULL: world).
#pragma once

#include "QnObject.h"
#include "QnObjectArray.h"
#include "QuonTypes.h"
#include "wintypes.h"

typedef void (*QNMOVECALLBACK)(QnMoveable *moveable, void *argument);

class QUON_API QnMoveable : public QnObject {
 public:
  QnMoveable();
  explicit QnMoveable(const char *name);

  // Slots 0 to 3. CreateCopy makes the copy itself for a plain moveable; a derived class puts
  // its new object in *place first.
  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  // Slots 4 to 8.
  // Copies this moveable and its direct children (one level) into the scene given.
  virtual long CreateRecursiveCopy(QnObject **place, const char *name, QnSceneManager *scene);
  virtual long GetExtents2D(RECT *rect);
  // 1 when the ray through p1 and p2 hits the mesh; desc (may be NULL) gets the nearest hit.
  // x and y are not used by the moveable's own test.
  virtual int RayIntersection(int x, int y, QnVector *p1, QnVector *p2, QnIntersectionDesc *desc,
                              QnMoveable *frame);
  virtual long Render(QnDevice *device);
  // World-space box of the mesh.
  virtual long GetBbox(QnBbox *box);

  // Flags and mesh.
  void SetPickable(int pickable);
  int IsPickable() const { return (int)(m_Flags & 1u); }
  void Show() { m_Visible = 1; }
  void Hide() { m_Visible = 0; }
  int IsVisible() const { return m_Visible; }
  void SetSelected(int selected) { m_Selected = selected; }
  QnMesh *GetMesh() const { return m_Mesh; }
  // Takes a reference on the new mesh and drops the one on the previous mesh, which is
  // returned (valid only while something else holds it).
  QnMesh *SetMesh(QnMesh *mesh);
  float GetRadius();
  long GetBaryCenter(QnVector *center);

  // Hierarchy. The parent holds a reference to each child; a child holds none to its parent.
  void SetParent(QnMoveable *parent, int keepWorld);
  QnMoveable *GetParent() const { return m_Parent; }
  // Refuses NULL, this moveable itself, any of its ancestors and a child already present.
  long AddChild(QnMoveable *child, int keepWorld);
  long RemoveChild(QnMoveable *child);
  QnObjectArray *GetChildren() { return &m_Children; }
  int GetChildrenCount() const { return m_Children.GetCount(); }

  // Matrices.
  void SetLocalMatrix(const QnMatrix &m);
  void GetLocalMatrix(QnMatrix &m) const { m = m_LocalMatrix; }
  void SetWorldMatrix(const QnMatrix &m);
  void GetWorldMatrix(QnMatrix &m) const { m = m_WorldMatrix; }
  void GetInverseWorldMatrix(QnMatrix &m) const { m = m_InverseWorldMatrix; }

  // Position, orientation and scale.
  void SetPosition(float x, float y, float z, QnMoveable *frame = nullptr);
  void SetPosition(const QnVector *p, QnMoveable *frame = nullptr);
  void GetPosition(QnVector &out, QnMoveable *frame = nullptr);
  void Translate(float x, float y, float z, QnMoveable *frame = nullptr);
  void Translate(const QnVector *v, QnMoveable *frame = nullptr);
  void SetRotation(float ax, float ay, float az, float angle, QnMoveable *frame = nullptr);
  void SetRotation(const QnVector *axis, float angle, QnMoveable *frame = nullptr);
  void Rotate(float ax, float ay, float az, float angle, QnMoveable *frame = nullptr);
  void Rotate(const QnVector *axis, float angle, QnMoveable *frame = nullptr);
  void GetOrientation(QnVector &dir, QnVector &up, QnVector &right, QnMoveable *frame = nullptr);
  // The vectors are used as given, without normalisation; the position is kept.
  void SetOrientation(const QnVector *dir, const QnVector *up, const QnVector *right,
                      QnMoveable *frame = nullptr);
  // Right and up are left unnormalised: they shrink when the direction is not horizontal.
  void LookAt(const QnVector *target, float roll, QnMoveable *frame = nullptr);
  void SetScale(const QnVector *s);
  void GetScale(QnVector &out) const;
  void Scale(float x, float y, float z);
  void Scale(const QnVector *s);
  void AddScale(float x, float y, float z);
  void AddScale(const QnVector *s);
  // dst = src taken from this moveable's frame into the frame given (dst may be src).
  void Transform(QnVector *dst, const QnVector *src, QnMoveable *frame = nullptr);
  // dst = src taken from the frame given into this moveable's frame (dst may be src).
  void InverseTransform(QnVector *dst, const QnVector *src, QnMoveable *frame = nullptr);
  void SetQuaternion(QnQuaternion *, QnMoveable * = nullptr) {}
  void GetQuaternion(QnQuaternion *, QnMoveable * = nullptr) {}

  // Move callbacks, called by the flat scene draw.
  long AddMoveCallBack(QNMOVECALLBACK function, void *argument);
  long RemoveMoveCallBack(QNMOVECALLBACK function, void *argument);
  long RemoveMoveCallBack(QnCallBack *callback);
  void CallMoveCallBacks(QnDevice *device);
  QnObjectArray *GetMoveCallBacks() { return &m_MoveCallBacks; }

  // Scene-file record: 84 + N bytes (N the name's length with its terminator, 0 unnamed).
  // SaveToBuffer returns a malloc'ed buffer the caller frees, *size set when size is not NULL.
  unsigned char *SaveToBuffer(unsigned *size = nullptr);
  // size is the number of bytes readable at record; a short or inconsistent record is refused.
  long LoadFromBuffer(const unsigned char *record, unsigned size);

 protected:
  ~QnMoveable() override;
  void Init();
  void UpdateWorldMatrix();
  void UpdateLocalMatrix();
  void UpdateChildren();
  void SetWorldPosition(const QnVector &p);
  bool IsAncestorOrSelf(const QnMoveable *other) const;

  QnMatrix m_LocalMatrix;
  QnMatrix m_WorldMatrix;
  QnMatrix m_InverseWorldMatrix;
  QnMesh *m_Mesh;              // one reference held; NULL when none
  QnMoveable *m_Parent;        // no reference held
  QnObjectArray m_Children;    // references held
  QnObjectArray m_MoveCallBacks;
  unsigned m_Flags;            // bit 0: pickable
  RECT m_Extents2D;            // screen rectangle of the last Render
  int m_Selected;
  int m_Visible;
};
