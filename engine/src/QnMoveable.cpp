// QnMoveable: placement, hierarchy, move callbacks, bounds, ray test, copies, scene records.
#include "QnMoveable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QnCallBack.h"
#include "QnClassPlugs.h"
#include "QnDevice.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonInternal.h"

namespace {
QnVector Normalised(const QnVector &v) {
  float length = std::sqrt(v.SquareMagnitude());
  // A zero vector has no direction, so it comes back as zero instead of being divided by zero.
  // Otherwise (3, 0, 4), of length 5, becomes (0.6, 0, 0.8).
  if (length == 0.0f) return QnVector(0.0f, 0.0f, 0.0f);
  return QnVector(v.x / length, v.y / length, v.z / length);
}

QnVector Row(const QnMatrix &m, int i) { return QnVector(m.m[i][0], m.m[i][1], m.m[i][2]); }

// Leaves the fourth column alone, so a matrix that began as the identity keeps its 0, 0, 0, 1
// there.
void SetRow(QnMatrix &m, int i, const QnVector &v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
}

// Stores the low byte first on any host: 0x01020304 is written as 04 03 02 01, and GetU32 rebuilds
// the same value from those bytes.
void PutU32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

uint32_t GetU32(const unsigned char *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// 4 + 4 + 3 * 4 + 16 * 4 = 84. The name bytes come on top of this and sit between the two lengths
// and the identifiers.
const unsigned kRecordFixed = 84;  // length, name length, three identifiers, sixteen floats
}  // namespace

QnMoveable::QnMoveable() : QnObject() { Init(); }

QnMoveable::QnMoveable(const char *name) : QnObject(name) { Init(); }

// The base constructor has already registered the object under the plain object class, so the
// class identifier is replaced here. Three identity matrices agree with each other for a moveable
// without a parent, and bit 0 of the flags is the one SetPickable switches.
void QnMoveable::Init() {
  SetClassID(QNCID_MOVEABLE);
  MatrixIdentity(m_LocalMatrix);
  MatrixIdentity(m_WorldMatrix);
  MatrixIdentity(m_InverseWorldMatrix);
  m_Mesh = nullptr;
  m_Parent = nullptr;
  m_Flags = 1;
  m_Extents2D = RECT{0, 0, 0, 0};
  m_Selected = 0;
  m_Visible = 1;
}

QnMoveable::~QnMoveable() {
  // Children that live on (held elsewhere) must not keep a link to this moveable.
  m_Children.Reset();
  for (int i = 0; i < m_Children.GetCount(); ++i) {
    QnObject *child = m_Children.Seek(i);
    if (child != nullptr && static_cast<QnMoveable *>(child)->m_Parent == this)
      static_cast<QnMoveable *>(child)->m_Parent = nullptr;
  }
  // Releases the list's references, which destroys a child that nobody else holds. It has to
  // follow the loop above, which needs the entries to find the children.
  m_Children.Clear();
  SetMesh(nullptr);
  m_MoveCallBacks.Clear();
}

int QnMoveable::GetObjectSize() {
  // The base call already counts the QnObject part and the name, so just the bytes added by this
  // class are put on top.
  int size = QnObject::GetObjectSize() + (int)(sizeof(QnMoveable) - sizeof(QnObject));
  size += m_Children.GetObjectSize() + m_MoveCallBacks.GetObjectSize();
  size += m_MoveCallBacks.GetCount() * (int)sizeof(QnCallBack);
  return size;
}

// ---- Flags and mesh ----

void QnMoveable::SetPickable(int pickable) {
  if (pickable != 0)
    m_Flags |= 1u;
  else
    m_Flags &= ~1u;
}

// The new mesh gets its reference before the old one loses its own. The returned previous mesh
// carries no reference, so a caller who wants to go on using it must hold one already. Setting the
// same mesh again changes no count.
QnMesh *QnMoveable::SetMesh(QnMesh *mesh) {
  QnMesh *previous = m_Mesh;
  if (mesh == previous) return previous;
  if (mesh != nullptr) {
    QnObject *object = QnPlugMeshObject(mesh);
    if (object != nullptr) object->AddRef();
  }
  m_Mesh = mesh;
  if (previous != nullptr) {
    QnObject *object = QnPlugMeshObject(previous);
    if (object != nullptr) object->Release();
  }
  return previous;
}

long QnMoveable::GetBaryCenter(QnVector *center) {
  long result = 0;
  if (center == nullptr)
    result = E_INVALIDARG;
  else if (m_Mesh == nullptr)
    result = QNERR_MOVEABLE_NOMESH;
  else {
    result = QnPlugMeshBaryCenter(m_Mesh, center);
    // The mesh answers in its own space; a null frame turns that into world coordinates, in place.
    if (result == 0) Transform(center, center, nullptr);
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

// Measures from the world barycentre to the maximum corner of the world box: centre (0, 0, 0) and
// corner (1, 2, 2) give 3. A result of 0 can also mean that there is no mesh or that a query
// failed.
float QnMoveable::GetRadius() {
  if (m_Mesh == nullptr) return 0.0f;
  QnVector center;
  QnBbox box;
  if (GetBaryCenter(&center) != 0 || GetBbox(&box) != 0) return 0.0f;
  QnVector d(box.maxX - center.x, box.maxY - center.y, box.maxZ - center.z);
  return std::sqrt(d.SquareMagnitude());
}

long QnMoveable::GetBbox(QnBbox *box) {
  long result = 0;
  QnBbox local;
  if (box == nullptr)
    result = E_INVALIDARG;
  else if (m_Mesh == nullptr)
    result = QNERR_MOVEABLE_NOMESH;
  else if ((result = QnPlugMeshBbox(m_Mesh, &local)) == 0) {
    // The box starts inside out, so the first merged corner replaces both its low and its high
    // sides.
    QnBbox world = {-1.0e8f, -1.0e8f, -1.0e8f, 1.0e8f, 1.0e8f, 1.0e8f};
    for (int corner = 0; corner < 8; ++corner) {
      // Bits 0, 1 and 2 of the corner number choose the maximum in x, y and z: corner 5 is (maxX,
      // minY, maxZ). All eight are needed because, once rotated, any of them may become an extreme
      // in world space.
      QnVector p((corner & 1) ? local.maxX : local.minX, (corner & 2) ? local.maxY : local.minY,
                 (corner & 4) ? local.maxZ : local.minZ);
      Transform(&p, &p, nullptr);
      QuonMergeBox(world, QnBbox{p.x, p.y, p.z, p.x, p.y, p.z});
    }
    *box = world;
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

// Gives the rectangle left by the last Render. If that call had no mesh to draw, left is 1000000
// and right is -1000000, so left > right means that nothing was measured.
long QnMoveable::GetExtents2D(RECT *rect) {
  if (rect == nullptr) return E_INVALIDARG;
  *rect = m_Extents2D;
  return 0;
}

// ---- Hierarchy ----

bool QnMoveable::IsAncestorOrSelf(const QnMoveable *other) const {
  // Walks up from this moveable; a bounded walk in case a chain was ever corrupted.
  int steps = 0;
  for (const QnMoveable *m = this; m != nullptr && steps < 1000000; m = m->m_Parent, ++steps)
    if (m == other) return true;
  return false;
}

long QnMoveable::AddChild(QnMoveable *child, int keepWorld) {
  long result = 0;
  // Attaching an ancestor below its own descendant would close a loop, and UpdateWorldMatrix would
  // then recurse without end. If A is the parent of B, B.AddChild(A) walks from B up to A, finds
  // it and is refused.
  if (child == nullptr || IsAncestorOrSelf(child) || child->m_Parent == this ||
      m_Children.IsHere(child)) {
    result = E_INVALIDARG;
  } else {
    // Insert before leaving the former parent: the new list's reference keeps the child alive.
    m_Children.InsertFront(child);
    QnMoveable *former = child->m_Parent;
    child->m_Parent = this;
    if (former != nullptr) former->m_Children.Remove(child);
    // With keepWorld the child stays where it is and its local matrix is derived again; otherwise
    // the local matrix is kept and the child moves. For an unrotated parent at x = 10 and a former
    // root child at x = 12, the first gives local x = 2, the second world x = 22.
    if (keepWorld != 0)
      child->UpdateLocalMatrix();
    else
      child->UpdateWorldMatrix();
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

void QnMoveable::SetParent(QnMoveable *parent, int keepWorld) {
  // The first test also catches a null parent for a moveable that has none, so the former parent
  // used further down is not null.
  if (parent == m_Parent || parent == this) return;
  // AddChild does the whole move, including leaving the former parent and refusing loops; its
  // result is not passed on to the caller.
  if (parent != nullptr) {
    parent->AddChild(this, keepWorld);
    return;
  }
  // Leaving the parent: no matrix is recomputed. The parent's list may hold the last
  // reference, so this moveable is not touched after the removal.
  QnMoveable *former = m_Parent;
  m_Parent = nullptr;
  former->m_Children.Remove(this);
}

long QnMoveable::RemoveChild(QnMoveable *child) {
  long result = 0;
  if (child == nullptr) {
    result = E_INVALIDARG;
  } else if (!m_Children.IsHere(child)) {
    result = QNERR_MOVEABLE_NOTFOUND;
    g_ObjectRegistry.RecordWarning(result, this);
  } else {
    // The link is cleared before the removal, because the list may hold the last reference and the
    // child may be gone afterwards.
    if (child->m_Parent == this) child->m_Parent = nullptr;
    m_Children.Remove(child);
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

// ---- Matrices ----

void QnMoveable::UpdateWorldMatrix() {
  // MultiplyMatrix applies its last argument first, so a point goes through the local matrix and
  // then through the parent's world matrix. The parent's world matrix must therefore be current
  // before this runs.
  if (m_Parent != nullptr)
    MultiplyMatrix(m_WorldMatrix, m_Parent->m_WorldMatrix, m_LocalMatrix);
  else
    m_WorldMatrix = m_LocalMatrix;
  // The inverse is stored rather than computed on demand, so it has to be renewed whenever the
  // world matrix changes: InverseTransform, relative frames and the children's UpdateLocalMatrix
  // read it.
  InverseMatrix(m_InverseWorldMatrix, m_WorldMatrix);
  UpdateChildren();
}

// The opposite direction to UpdateWorldMatrix: here the world matrix is given and the local one
// follows, so world x = 12 under an unrotated parent at x = 10 gives local x = 2. The inverse is
// not renewed, so a caller that changed the world matrix must do that first.
void QnMoveable::UpdateLocalMatrix() {
  if (m_Parent != nullptr)
    MultiplyMatrix(m_LocalMatrix, m_Parent->m_InverseWorldMatrix, m_WorldMatrix);
  else
    m_LocalMatrix = m_WorldMatrix;
  // The children keep their local matrices, so their world matrices have to follow the one that
  // was set here.
  UpdateChildren();
}

// Each child's UpdateWorldMatrix calls this method in turn, which carries a change down the whole
// subtree. Seek continues from the list's cursor, so a pass in rising order takes one step per
// child.
void QnMoveable::UpdateChildren() {
  for (int i = 0; i < m_Children.GetCount(); ++i) {
    QnObject *child = m_Children.Seek(i);
    if (child != nullptr) static_cast<QnMoveable *>(child)->UpdateWorldMatrix();
  }
}

void QnMoveable::SetLocalMatrix(const QnMatrix &m) {
  m_LocalMatrix = m;
  UpdateWorldMatrix();
}

void QnMoveable::SetWorldMatrix(const QnMatrix &m) {
  m_WorldMatrix = m;
  // Has to come before UpdateLocalMatrix, which neither renews the inverse nor reads the old one.
  InverseMatrix(m_InverseWorldMatrix, m_WorldMatrix);
  UpdateLocalMatrix();
}

// ---- Frames ----

void QnMoveable::Transform(QnVector *dst, const QnVector *src, QnMoveable *frame) {
  // Takes a point from this moveable's space to world space, or on into the space of the given
  // frame. For an unrotated, unscaled moveable at (10, 0, 0), the point (1, 0, 0) becomes (11, 0,
  // 0) in the world.
  if (dst == nullptr || src == nullptr) return;
  QnMatrix m = m_WorldMatrix;
  if (frame != nullptr) MultiplyMatrix(m, frame->m_InverseWorldMatrix, m_WorldMatrix);
  MultiplyMatrixVector(*dst, m, *src);
}

void QnMoveable::InverseTransform(QnVector *dst, const QnVector *src, QnMoveable *frame) {
  // The way back from Transform: the source is read in the frame's space, or in world space for a
  // null frame, and the result is in this moveable's own space.
  if (dst == nullptr || src == nullptr) return;
  QnMatrix m = m_InverseWorldMatrix;
  if (frame != nullptr) MultiplyMatrix(m, m_InverseWorldMatrix, frame->m_WorldMatrix);
  MultiplyMatrixVector(*dst, m, *src);
}

// ---- Position, orientation, scale ----

void QnMoveable::SetWorldPosition(const QnVector &p) {
  // Row 3 holds the translation, so rotation and scale in the other rows stay as they are.
  SetRow(m_WorldMatrix, 3, p);
  InverseMatrix(m_InverseWorldMatrix, m_WorldMatrix);
  UpdateLocalMatrix();
}

void QnMoveable::SetPosition(float x, float y, float z, QnMoveable *frame) {
  QnVector p(x, y, z);
  SetPosition(&p, frame);
}

void QnMoveable::SetPosition(const QnVector *p, QnMoveable *frame) {
  if (p == nullptr) return;
  QnVector world = *p;
  // The point is read in the frame's space, so (0, 0, 0) places this moveable exactly at the
  // frame's origin.
  if (frame != nullptr) frame->Transform(&world, p, nullptr);
  SetWorldPosition(world);
}

void QnMoveable::GetPosition(QnVector &out, QnMoveable *frame) {
  QnVector world = Row(m_WorldMatrix, 3);
  if (frame != nullptr)
    frame->InverseTransform(&out, &world, nullptr);
  else
    out = world;
}

void QnMoveable::Translate(float x, float y, float z, QnMoveable *frame) {
  QnVector v(x, y, z);
  Translate(&v, frame);
}

void QnMoveable::Translate(const QnVector *v, QnMoveable *frame) {
  if (v == nullptr) return;
  QnVector d = *v;
  // An offset is a direction, not a point, so it goes through RotateVector; Transform would add
  // the frame's position as well.
  if (frame != nullptr) RotateVector(d, frame->m_WorldMatrix, *v);
  QnVector p = Row(m_WorldMatrix, 3);
  SetWorldPosition(QnVector(p.x + d.x, p.y + d.y, p.z + d.z));
}

void QnMoveable::SetRotation(float ax, float ay, float az, float angle, QnMoveable *frame) {
  QnVector axis(ax, ay, az);
  SetRotation(&axis, angle, frame);
}

// Replaces the orientation instead of adding to it. The new matrix is built from the axis and
// angle alone, so any scale in the old world matrix is lost too; the position is put back from row
// 3.
void QnMoveable::SetRotation(const QnVector *axis, float angle, QnMoveable *frame) {
  if (axis == nullptr) return;
  QnVector a = *axis;
  if (frame != nullptr) RotateVector(a, frame->m_WorldMatrix, *axis);
  QnMatrix r;
  MatrixFromRotation(r, a, angle);
  SetRow(r, 3, Row(m_WorldMatrix, 3));
  SetWorldMatrix(r);
}

void QnMoveable::Rotate(float ax, float ay, float az, float angle, QnMoveable *frame) {
  QnVector axis(ax, ay, az);
  Rotate(&axis, angle, frame);
}

void QnMoveable::Rotate(const QnVector *axis, float angle, QnMoveable *frame) {
  if (axis == nullptr) return;
  QnVector a = *axis;
  if (frame != nullptr) RotateVector(a, frame->m_WorldMatrix, *axis);
  QnMatrix r, turned;
  MatrixFromRotation(r, a, angle);
  MultiplyMatrix(turned, r, m_WorldMatrix);  // world * R
  // Applying the turn after the world matrix also swings the position around the world origin.
  // Restoring row 3 keeps a moveable at (10, 0, 0) in place, so that it turns about its own
  // origin.
  SetRow(turned, 3, Row(m_WorldMatrix, 3));
  SetWorldMatrix(turned);
}

void QnMoveable::GetOrientation(QnVector &dir, QnVector &up, QnVector &right, QnMoveable *frame) {
  QnMatrix m = m_WorldMatrix;
  if (frame != nullptr) MultiplyMatrix(m, frame->m_InverseWorldMatrix, m_WorldMatrix);
  // Rows 0, 1 and 2 are the right, up and forward axes. Normalising removes the scale they carry;
  // an axis scaled to zero comes back as a zero vector.
  right = Normalised(Row(m, 0));
  up = Normalised(Row(m, 1));
  dir = Normalised(Row(m, 2));
}

// The three vectors are stored as given, without normalising, so their lengths become the scale
// along each axis and replace the previous scale.
void QnMoveable::SetOrientation(const QnVector *dir, const QnVector *up, const QnVector *right,
                                QnMoveable *frame) {
  if (dir == nullptr || up == nullptr || right == nullptr) return;
  QnMatrix o;
  MatrixIdentity(o);
  SetRow(o, 0, *right);
  SetRow(o, 1, *up);
  SetRow(o, 2, *dir);
  if (frame != nullptr) MultiplyMatrix(o, frame->m_WorldMatrix, o);
  // Saved now because the products with the frame and the inverse of the parent also fill row 3
  // with their own translations. Putting it back leaves the moveable where it was under its
  // parent.
  QnVector position = Row(m_LocalMatrix, 3);
  // The destination is also an input here, as it is in the product above, so MultiplyMatrix must
  // cope with that.
  if (m_Parent != nullptr) MultiplyMatrix(o, m_Parent->m_InverseWorldMatrix, o);
  SetRow(o, 3, position);
  m_LocalMatrix = o;
  UpdateWorldMatrix();
}

void QnMoveable::LookAt(const QnVector *target, float roll, QnMoveable *frame) {
  if (target == nullptr) return;
  QnVector t = *target;
  if (frame != nullptr) frame->Transform(&t, target, nullptr);
  QnVector p = Row(m_WorldMatrix, 3);
  QnVector d = Normalised(QnVector(t.x - p.x, t.y - p.y, t.z - p.z));
  // This is the cross product of the world's y axis with d, and up is the cross product of d with
  // right. For d = (0, 0, 1) they give (1, 0, 0) and (0, 1, 0).
  QnVector right(d.z, 0.0f, -d.x);
  QnVector up(-d.x * d.y, d.x * d.x + d.z * d.z, -d.y * d.z);
  SetOrientation(&d, &up, &right, nullptr);
  QnMatrix rz;
  MatrixFromRotation(rz, QnVector(0.0f, 0.0f, 1.0f), roll);
  // The roll is applied before the local matrix, so it turns about the moveable's own forward axis
  // and leaves row 3 alone. SetOrientation must have written the local matrix by then.
  MultiplyMatrix(m_LocalMatrix, m_LocalMatrix, rz);  // Rz * local
  UpdateWorldMatrix();
}

// Sets the scale outright, relative to the parent: each axis is normalised first, so (0, 3, 0)
// with a y factor of 2 becomes (0, 2, 0). An axis already scaled to zero has no direction left and
// stays zero.
void QnMoveable::SetScale(const QnVector *s) {
  if (s == nullptr) return;
  const float factors[3] = {s->x, s->y, s->z};
  for (int i = 0; i < 3; ++i) {
    QnVector row = Normalised(Row(m_LocalMatrix, i));
    SetRow(m_LocalMatrix, i, QnVector(row.x * factors[i], row.y * factors[i], row.z * factors[i]));
  }
  UpdateWorldMatrix();
}

// Reads the scale back as the lengths of the local axes, so the sign of a negative factor is lost.
void QnMoveable::GetScale(QnVector &out) const {
  out.x = std::sqrt(Row(m_LocalMatrix, 0).SquareMagnitude());
  out.y = std::sqrt(Row(m_LocalMatrix, 1).SquareMagnitude());
  out.z = std::sqrt(Row(m_LocalMatrix, 2).SquareMagnitude());
}

void QnMoveable::Scale(float x, float y, float z) {
  QnVector s(x, y, z);
  Scale(&s);
}

// Multiplies the present scale along the moveable's own axes: an axis of length 2 scaled by 3 ends
// at 6. Row 3 is left out, so the position does not move.
void QnMoveable::Scale(const QnVector *s) {
  if (s == nullptr) return;
  QnMatrix m = m_LocalMatrix;
  const float factors[3] = {s->x, s->y, s->z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] *= factors[i];
  SetLocalMatrix(m);
}

void QnMoveable::AddScale(float x, float y, float z) {
  QnVector s(x, y, z);
  AddScale(&s);
}

// Multiplies columns, not rows, so it stretches along the parent's axes and includes row 3: local
// position (5, 0, 0) with an x factor of 2 becomes (10, 0, 0).
void QnMoveable::AddScale(const QnVector *s) {
  if (s == nullptr) return;
  QnMatrix m = m_LocalMatrix;
  for (int i = 0; i < 4; ++i) {
    m.m[i][0] *= s->x;
    m.m[i][1] *= s->y;
    m.m[i][2] *= s->z;
  }
  SetLocalMatrix(m);
}

// ---- Move callbacks ----

long QnMoveable::AddMoveCallBack(QNMOVECALLBACK function, void *argument) {
  long result = QuonAddListCallBack(m_MoveCallBacks, this,
                                    reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

long QnMoveable::RemoveMoveCallBack(QNMOVECALLBACK function, void *argument) {
  if (function == nullptr) {
    g_ObjectRegistry.RecordError(E_INVALIDARG, this);
    return E_INVALIDARG;
  }
  QnCallBack *cb =
      QuonFindListCallBack(m_MoveCallBacks, reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  // The search uses the function together with its argument, so a known function with another
  // argument ends here too.
  if (cb == nullptr) {
    g_ObjectRegistry.RecordWarning(QNERR_CALLBACK_NOTFOUND, this);
    g_ObjectRegistry.RecordError(QNERR_CALLBACK_NOTFOUND, this);
    return QNERR_CALLBACK_NOTFOUND;
  }
  return RemoveMoveCallBack(cb);
}

long QnMoveable::RemoveMoveCallBack(QnCallBack *callback) {
  long result = QuonRemoveListCallBack(m_MoveCallBacks, this, callback);
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

void QnMoveable::CallMoveCallBacks(QnDevice *) {
  // The count is read again on each round, because a callback receives this moveable and may
  // change the list.
  for (int i = 0; i < m_MoveCallBacks.GetCount(); ++i) {
    QnCallBack *cb = static_cast<QnCallBack *>(m_MoveCallBacks.Seek(i));
    if (cb == nullptr || cb->GetFunction() == nullptr) continue;
    // Callbacks are stored under a general function type and must be cast back to the type they
    // were added with before the call.
    reinterpret_cast<QNMOVECALLBACK>(cb->GetFunction())(this, cb->GetArgument());
  }
}

// ---- Removal notice ----

long QnMoveable::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  int cid = removed->GetClassID();
  // The mesh pointer is compared through its QnObject, because the mesh type and the object type
  // are not the same.
  if ((cid == QNCID_LINEMESH || cid == QNCID_TRIMESH || cid == QNCID_QUADMESH) &&
      m_Mesh != nullptr && QnPlugMeshObject(m_Mesh) == removed)
    SetMesh(nullptr);
  if (QuonIsChildClassOf(cid, QNCID_MOVEABLE)) {
    QnMoveable *m = static_cast<QnMoveable *>(removed);
    if (m == m_Parent) SetParent(nullptr, 1);
    // RemoveChild clears the child's parent link as well as the list entry.
    if (m_Children.IsHere(m)) RemoveChild(m);
  }
  if (cid == QNCID_CALLBACK && m_MoveCallBacks.IsHere(removed))
    RemoveMoveCallBack(static_cast<QnCallBack *>(removed));
  // The test is for the exact class, so moveables of derived classes do not detach themselves
  // here.
  if (cid == QNCID_SCENEMANAGER && GetClassID() == QNCID_MOVEABLE) {
    QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
    if (scene->IsObjectAttached(this)) scene->DetachObject(this);
  }
  return 0;
}

// ---- Drawing and picking ----

long QnMoveable::Render(QnDevice *device) {
  // Starts inside out, so a call that draws nothing does not leave the rectangle of an earlier
  // one.
  m_Extents2D = RECT{1000000, 1000000, -1000000, -1000000};
  IDirect3DDevice2 *d3d = device != nullptr ? device->GetD3DDevice() : nullptr;
  if (d3d != nullptr) {
    D3DCLIPSTATUS status;
    memset(&status, 0, sizeof(status));
    status.dwFlags = D3DCLIPSTATUS_EXTENTS2;
    status.minx = status.miny = 1.0e6f;
    status.maxx = status.maxy = -1.0e6f;
    d3d->SetClipStatus(&status);
    // The world transform must be on the device before the mesh is drawn. The cast relies on
    // QnMatrix having the same sixteen-float layout as D3DMATRIX.
    d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<LPD3DMATRIX>(&m_WorldMatrix));
  }
  // Without a mesh there is nothing to draw, which counts as success even without a device.
  if (m_Mesh == nullptr) return 0;
  if (d3d == nullptr) return QNERR_NODEVICE;
  // Copies share one mesh, so the selection state has to be handed over before each draw.
  QnPlugMeshSetSelected(m_Mesh, m_Selected);
  long result = QnPlugMeshRender(m_Mesh, device, this);
  D3DCLIPSTATUS status;
  memset(&status, 0, sizeof(status));
  status.dwFlags = D3DCLIPSTATUS_EXTENTS2;
  // Drawing widens the clip extents that were set inside out above, and they are read back here.
  // If the query fails, the rectangle stays inside out.
  if (d3d->GetClipStatus(&status) == D3D_OK) {
    m_Extents2D.left = (LONG)status.minx;
    m_Extents2D.right = (LONG)status.maxx;
    m_Extents2D.top = (LONG)status.miny;
    m_Extents2D.bottom = (LONG)status.maxy;
  }
  device->AddExtents2D(&m_Extents2D, this);
  return result;
}

int QnMoveable::RayIntersection(int, int, QnVector *p1, QnVector *p2, QnIntersectionDesc *desc,
                                QnMoveable *frame) {
  QnIntersectionDesc record;
  record.moveable = this;
  record.point = QnVector();
  record.normal = QnVector();
  record.u = record.v = 0.0f;
  // A negative distance marks a miss; the caller's record is filled with it first, so early
  // returns leave a defined answer.
  record.distance = -1.0f;
  record.faceIndex = 0;
  if (desc != nullptr) *desc = record;
  if (m_Mesh == nullptr || p1 == nullptr || p2 == nullptr) return 0;
  QnVector a = *p1, b = *p2;
  // When the frame is this moveable, the points are already in local space; a null frame means
  // world space.
  if (frame != this) {
    InverseTransform(&a, p1, frame);
    InverseTransform(&b, p2, frame);
  }
  QnVector dir = Normalised(QnVector(b.x - a.x, b.y - a.y, b.z - a.z));
  // Puts the second point one unit from the first, so just the direction counts: (0, 0, 0) and (0,
  // 0, 50) become (0, 0, 0) and (0, 0, 1).
  b = QnVector(a.x + dir.x, a.y + dir.y, a.z + dir.z);
  QnIntersectionDesc best = record;
  // The search needs a huge starting distance that a real hit can beat. It runs in its own record,
  // so this number does not reach the caller on a miss.
  best.distance = 1.0e35f;
  int hit = QnPlugMeshRayTest(m_Mesh, a, b, &best);
  if (hit) {
    record.point = best.point;
    record.normal = best.normal;
    record.u = best.u;
    record.v = best.v;
    record.distance = best.distance;
    record.faceIndex = best.faceIndex;
  }
  if (desc != nullptr) *desc = record;
  return hit;
}

// ---- Copies ----

long QnMoveable::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  // The lambda runs the base step, which refuses a null *place, so the new object has to be there
  // before it is called.
  long result = QuonOpenCopy(this, QNCID_MOVEABLE, QuonCopyOf<QuonCreateMoveable>, place, name,
                             scene, [&] { return QnObject::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnMoveable *copy = static_cast<QnMoveable *>(*place);
  for (int i = 0; i < m_MoveCallBacks.GetCount(); ++i) {
    QnCallBack *cb = static_cast<QnCallBack *>(m_MoveCallBacks.Seek(i));
    if (cb == nullptr) continue;
    // The copy gets callback objects of its own with the same function and argument.
    QnCallBack *twin = QuonCreateCallBack(copy, "Callback");
    if (twin == nullptr) {
      QuonDeleteObject(copy);
      *place = nullptr;
      g_ObjectRegistry.RecordError(E_OUTOFMEMORY, this);
      return E_OUTOFMEMORY;
    }
    twin->SetFunction(cb->GetFunction(), cb->GetArgument());
    copy->m_MoveCallBacks.InsertRear(twin);
    // Drops the creation reference; the copy's list took its own in InsertRear.
    twin->Release();
  }
  // The matrices go in before SetParent, which keeps the world matrix and derives the local one
  // from it.
  copy->m_LocalMatrix = m_LocalMatrix;
  copy->m_WorldMatrix = m_WorldMatrix;
  copy->m_InverseWorldMatrix = m_InverseWorldMatrix;
  copy->SetParent(m_Parent, 1);
  if (m_Visible)
    copy->Show();
  else
    copy->Hide();
  copy->m_Extents2D = m_Extents2D;
  // The mesh is shared, not duplicated; SetMesh takes a further reference to it.
  if (m_Mesh != nullptr) copy->SetMesh(m_Mesh);
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnMoveable::CreateRecursiveCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = 0;
  if (place == nullptr || name == nullptr)
    result = E_INVALIDARG;
  else if (GetClassID() != QNCID_MOVEABLE)
    result = QNERR_CLASS_NOTCOPYABLE;
  if (result != 0) {
    g_ObjectRegistry.RecordError(result, this);
    return result;
  }
  result = CreateCopy(place, name, scene);
  if (result != 0) {
    // The failure is recorded here as a follow-on error, while the caller still receives the
    // original code.
    g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
    return result;
  }
  QnMoveable *copy = static_cast<QnMoveable *>(*place);
  // The list changes while the children are copied (each copy joins this moveable first).
  std::vector<QnMoveable *> children;
  for (int i = 0; i < m_Children.GetCount(); ++i) {
    QnObject *child = m_Children.Seek(i);
    if (child != nullptr) children.push_back(static_cast<QnMoveable *>(child));
  }
  for (QnMoveable *child : children) {
    QnObject *twinObject = nullptr;
    result = child->CreateCopy(&twinObject, child->GetName(), scene);
    if (result != 0) {
      g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
      return result;
    }
    QnMoveable *twin = static_cast<QnMoveable *>(twinObject);
    // The new parent's list takes its reference before the old list gives its own up. Inserting at
    // the rear keeps the children in the order of the source list.
    copy->m_Children.InsertRear(twin);
    if (twin->m_Parent != nullptr && twin->m_Parent != copy) twin->m_Parent->m_Children.Remove(twin);
    // Set directly, without recomputing matrices: the copy has the same world matrix as this
    // moveable, so the twin's local matrix is already right.
    twin->m_Parent = copy;
    twin->Release();  // the creation reference; the scene and the new parent hold it
  }
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

// ---- Scene-file record ----

unsigned char *QnMoveable::SaveToBuffer(unsigned *size) {
  // The size includes the terminator, or is 0 without a name. For "Box", n is 4, the total is 88,
  // the identifiers start at byte 12 and the matrix at byte 24. The buffer comes from malloc, and
  // the caller must free it.
  unsigned n = (unsigned)NameSize();
  unsigned total = kRecordFixed + n;
  unsigned char *buffer = static_cast<unsigned char *>(malloc(total));
  if (buffer == nullptr) return nullptr;
  PutU32(buffer, total);
  PutU32(buffer + 4, n);
  if (n != 0) memcpy(buffer + 8, m_Name, n);
  unsigned char *p = buffer + 8 + n;
  PutU32(p, (uint32_t)GetID());
  // Identifier 0 stands for no parent, and likewise for no mesh.
  PutU32(p + 4, m_Parent != nullptr ? (uint32_t)m_Parent->GetID() : 0u);
  QnObject *mesh = m_Mesh != nullptr ? QnPlugMeshObject(m_Mesh) : nullptr;
  PutU32(p + 8, mesh != nullptr ? (uint32_t)mesh->GetID() : 0u);
  for (int i = 0; i < 16; ++i) {
    uint32_t bits;
    // Copies the bit pattern, so each float survives exactly and PutU32 fixes the byte order.
    memcpy(&bits, &m_WorldMatrix.m[i / 4][i % 4], 4);
    PutU32(p + 12 + 4 * i, bits);
  }
  if (size != nullptr) *size = total;
  return buffer;
}

long QnMoveable::LoadFromBuffer(const unsigned char *record, unsigned size) {
  if (record == nullptr || size < kRecordFixed) return E_INVALIDARG;
  uint32_t total = GetU32(record);
  uint32_t n = GetU32(record + 4);
  // The first test cannot wrap, because size is at least 84 here, and it must come before the sum,
  // which a huge n could overflow. With a size of 88, n may be at most 4; bytes after the record
  // are ignored.
  if (n > size - kRecordFixed || total != kRecordFixed + n) return E_INVALIDARG;
  if (n != 0) {
    char name[200];
    uint32_t length = n < sizeof(name) ? n : (uint32_t)sizeof(name);
    memcpy(name, record + 8, length);
    // Ends the name whatever the record's last byte is. A longer name is cut to 199 characters.
    name[length - 1] = '\0';
    SetName(name);
  }
  const unsigned char *p = record + 8 + n;
  g_ObjectRegistry.SetRemappedID(this, (int)GetU32(p));
  // Identifiers in a record are those from when it was saved, so they are looked up through the
  // remapping. If no suitable parent is found, the present one stays.
  QnObject *parent = g_ObjectRegistry.GetRemappedObject((int)GetU32(p + 4));
  if (parent != nullptr && parent != this && QuonIsChildClassOf(parent, QNCID_MOVEABLE))
    SetParent(static_cast<QnMoveable *>(parent), 1);
  uint32_t meshID = GetU32(p + 8);
  QnMesh *mesh = meshID != 0 ? QnPlugObjectMesh(g_ObjectRegistry.GetRemappedObject((int)meshID))
                             : nullptr;
  if (mesh != nullptr) SetMesh(mesh);
  QnMatrix world;
  for (int i = 0; i < 16; ++i) {
    uint32_t bits = GetU32(p + 12 + 4 * i);
    memcpy(&world.m[i / 4][i % 4], &bits, 4);
  }
  // With the parent already in place, this derives the inverse and the local matrix from the saved
  // world matrix and passes the change on to the children.
  SetWorldMatrix(world);
  return 0;
}
