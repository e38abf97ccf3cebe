// QnMoveable: placement in frames, hierarchy, scale operations, callbacks, copies, records.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EngineTest.h"

namespace {
const float kPi = 3.14159265358979f;

// Compares each component on its own with an absolute tolerance. The default of 1e-4 leaves room
// for the rounding that sines, cosines and matrix products bring into single floats.
void ExpectVector(float x, float y, float z, const QnVector &v, float eps = 1e-4f) {
  EXPECT_NEAR(x, v.x, eps);
  EXPECT_NEAR(y, v.y, eps);
  EXPECT_NEAR(z, v.z, eps);
}

// Reads the position in the space of frame, or in world space when frame is null. Most checks use
// the null form and set the result against LocalPosition.
QnVector Position(QnMoveable *m, QnMoveable *frame = nullptr) {
  QnVector p;
  m->GetPosition(p, frame);
  return p;
}

// Takes the translation from row 3 of the local matrix, since vectors are rows here. The result is
// relative to the parent, so it differs from Position as soon as the parent is away from the
// origin.
QnVector LocalPosition(QnMoveable *m) {
  QnMatrix l;
  m->GetLocalMatrix(l);
  return QnVector(l.m[3][0], l.m[3][1], l.m[3][2]);
}

// Checks all sixteen elements and stops at the first pair that differs by more than eps.
bool SameMatrix(const QnMatrix &a, const QnMatrix &b, float eps = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.m[i][j] - b.m[i][j]) > eps) return false;
  return true;
}

using MoveableTest = EngineTest;
}  // namespace

TEST_F(MoveableTest, NewMoveableStandsAtTheOriginVisibleAndPickable) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  QnMatrix identity, w, l, inv;
  MatrixIdentity(identity);
  m->GetWorldMatrix(w);
  m->GetLocalMatrix(l);
  m->GetInverseWorldMatrix(inv);
  EXPECT_TRUE(SameMatrix(identity, w) && SameMatrix(identity, l) && SameMatrix(identity, inv));
  EXPECT_EQ(nullptr, m->GetMesh());
  EXPECT_EQ(nullptr, m->GetParent());
  EXPECT_EQ(1, m->IsPickable());
  EXPECT_EQ(1, m->IsVisible());
  RECT r = {1, 2, 3, 4};
  // The rectangle starts with non-zero values, so the zero sum shows that the call overwrote it. A
  // moveable that was never rendered reports zeros here, not the inverted rectangle seen after
  // Render.
  EXPECT_EQ(0, m->GetExtents2D(&r));
  EXPECT_EQ(0, r.left + r.top + r.right + r.bottom);
  EXPECT_EQ(E_INVALIDARG, m->GetExtents2D(nullptr));
  m->SetPickable(0);
  EXPECT_EQ(0, m->IsPickable());
  m->Hide();
  EXPECT_EQ(0, m->IsVisible());
}

TEST_F(MoveableTest, ChildOfAParentAtTenFollowsItsParent) {
  QnMoveable *parent = QuonCreateMoveable(nullptr, "parent");
  QnMoveable *child = QuonCreateMoveable(nullptr, "child");
  parent->SetPosition(10, 0, 0);
  child->SetParent(parent, 1);
  // Without a frame SetPosition takes world coordinates even for a child. The local matrix is then
  // derived from the parent: 1 - 10 = -9 on x.
  child->SetPosition(1, 2, 3);
  ExpectVector(1, 2, 3, Position(child));
  ExpectVector(-9, 2, 3, LocalPosition(child));
  ExpectVector(-9, 2, 3, Position(child, parent));
  // A parent's move keeps the child's local matrix and recomputes its world matrix: (10, 5, 0)
  // plus (-9, 2, 3) gives (1, 7, 3).
  parent->Translate(0, 5, 0);
  ExpectVector(1, 7, 3, Position(child));
  // A grandchild follows too: every change updates the whole subtree.
  QnMoveable *grandchild = QuonCreateMoveable(nullptr, "grandchild");
  // Flag 0 keeps the grandchild's identity local matrix, so from here on it stands exactly where
  // the child does.
  grandchild->SetParent(child, 0);
  // With the parent at the origin the child's world position equals its local one, (-9, 2, 3). The
  // grandchild adds nothing to it, so it must read the same values two levels down.
  parent->SetPosition(0, 0, 0);
  ExpectVector(-9, 2, 3, Position(grandchild));
}

TEST_F(MoveableTest, KeepWorldFlagChoosesWhichMatrixSurvivesReparenting) {
  QnMoveable *parent = QuonCreateMoveable(nullptr, "parent");
  parent->SetPosition(10, 0, 0);
  QnMoveable *kept = QuonCreateMoveable(nullptr, "kept");
  kept->SetPosition(1, 0, 0);
  // Flag 1 keeps the world matrix: the moveable stays at 1 and its local x becomes 1 - 10 = -9.
  kept->SetParent(parent, 1);
  ExpectVector(1, 0, 0, Position(kept));
  ExpectVector(-9, 0, 0, LocalPosition(kept));

  QnMoveable *carried = QuonCreateMoveable(nullptr, "carried");
  carried->SetPosition(1, 0, 0);
  // Flag 0 keeps the local matrix: the moveable jumps to 10 + 1 = 11 in the world.
  carried->SetParent(parent, 0);
  ExpectVector(11, 0, 0, Position(carried));
  ExpectVector(1, 0, 0, LocalPosition(carried));

  // Leaving the parent recomputes nothing until the next change.
  parent->SetPosition(20, 0, 0);
  // The parent's move to 20 has put the child at 21. After it leaves, the local x still reads 1
  // although there is no parent to be relative to. World and local agree again only once
  // SetPosition writes both, so code that reads the local matrix straight after detaching gets the
  // old value.
  carried->SetParent(nullptr, 1);
  EXPECT_EQ(nullptr, carried->GetParent());
  EXPECT_EQ(1, parent->GetChildrenCount());
  ExpectVector(21, 0, 0, Position(carried));
  ExpectVector(1, 0, 0, LocalPosition(carried));
  carried->SetPosition(21, 0, 0);
  ExpectVector(21, 0, 0, LocalPosition(carried));
}

TEST_F(MoveableTest, HierarchyRefusesCyclesAndDuplicates) {
  QnMoveable *a = QuonCreateMoveable(nullptr, "a");
  QnMoveable *b = QuonCreateMoveable(nullptr, "b");
  QnMoveable *c = QuonCreateMoveable(nullptr, "c");
  // These two calls build the chain a, b, c from the top down. The refusals below depend on it, so
  // a failure here ends the test.
  ASSERT_EQ(0, a->AddChild(b, 1));
  ASSERT_EQ(0, b->AddChild(c, 1));
  EXPECT_EQ(E_INVALIDARG, b->AddChild(a, 1));  // own parent
  EXPECT_EQ(E_INVALIDARG, c->AddChild(a, 1));  // a longer cycle
  EXPECT_EQ(E_INVALIDARG, a->AddChild(a, 1));
  EXPECT_EQ(E_INVALIDARG, a->AddChild(b, 1));  // twice
  EXPECT_EQ(E_INVALIDARG, a->AddChild(nullptr, 1));
  // SetParent gives no result that is checked here, so a refusal shows only in the parent
  // pointers: c must still hang under b, and a must still have no parent.
  c->SetParent(c, 1);
  a->SetParent(c, 1);  // refused through AddChild
  EXPECT_EQ(nullptr, a->GetParent());
  EXPECT_EQ(b, c->GetParent());
  // RemoveChild looks at direct children only. Here c is a grandchild of a, so it is not found,
  // and the same code is left as the last warning.
  EXPECT_EQ(QNERR_MOVEABLE_NOTFOUND, a->RemoveChild(c));
  EXPECT_EQ(QNERR_MOVEABLE_NOTFOUND, QuonGetLastWarning());
  EXPECT_EQ(E_INVALIDARG, a->RemoveChild(nullptr));
  EXPECT_EQ(0, b->RemoveChild(c));
  EXPECT_EQ(nullptr, c->GetParent());
  // Moving a child to a new parent takes it out of the old one.
  ASSERT_EQ(0, c->GetChildrenCount());
  c->SetParent(a, 1);
  // Before this call a holds both b and c. Giving b to c must also take it out of a's list, which
  // leaves c as the sole entry at index 0 and the chain a, c, b.
  b->SetParent(c, 1);
  EXPECT_EQ(1, a->GetChildrenCount());
  EXPECT_EQ(c, a->GetChildren()->Seek(0));
}

TEST_F(MoveableTest, RotationsTurnAboutTheMoveablesOwnPosition) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  m->SetPosition(5, 0, 0);
  // Only the orientation turns. The translation is left alone, so the moveable stays at x = 5
  // instead of circling the world origin.
  m->Rotate(0, 1, 0, kPi / 2);
  ExpectVector(5, 0, 0, Position(m));
  QnVector dir, up, right;
  m->GetOrientation(dir, up, right);
  ExpectVector(-1, 0, 0, dir);  // the Z axis turned a quarter about Y
  // Rotate adds to the present orientation: the second quarter turn takes the direction from -X on
  // to -Z, half a turn in all.
  m->Rotate(0, 1, 0, kPi / 2);
  m->GetOrientation(dir, up, right);
  ExpectVector(0, 0, -1, dir);

  QnVector two(2, 2, 2), scale;
  m->SetScale(&two);
  // SetRotation replaces the orientation instead of adding to it, and it also discards the scale:
  // the 2 set just before reads back as 1. The position survives. A caller that wants to keep a
  // scale has to set it again afterwards.
  m->SetRotation(0, 1, 0, 0.3f);
  m->GetScale(scale);
  ExpectVector(1, 1, 1, scale);
  ExpectVector(5, 0, 0, Position(m));
}

TEST_F(MoveableTest, ScaleOperationsSetMultiplyOrScaleThePosition) {
  struct Case {
    const char *what;
    int op;  // 0 SetScale, 1 Scale, 2 AddScale
    // The scale expected on each axis and the expected world x, after starting from scale 3 at x =
    // 1.
    float scale, x;
  } cases[] = {
      {"SetScale replaces", 0, 2, 1},
      {"Scale multiplies", 1, 6, 1},
      {"AddScale also scales the position", 2, 6, 2},
  };
  for (const Case &c : cases) {
    // Each case gets a new moveable, so no scale or position carries over from the case before.
    QnMoveable *m = QuonCreateMoveable(nullptr, c.what);
    QnVector three(3, 3, 3), two(2, 2, 2), s;
    m->SetPosition(1, 0, 0);
    m->SetScale(&three);
    if (c.op == 0) m->SetScale(&two);
    if (c.op == 1) m->Scale(&two);
    // AddScale multiplies the translation along with the axes: scale 3 * 2 = 6 and x 1 * 2 = 2.
    // The other two calls leave x at 1.
    if (c.op == 2) m->AddScale(&two);
    m->GetScale(s);
    ExpectVector(c.scale, c.scale, c.scale, s);
    EXPECT_NEAR(c.x, Position(m).x, 1e-5f) << c.what;
  }
}

TEST_F(MoveableTest, LookAtAimsTheDirectionAndLeavesRightAndUpUnnormalised) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  QnVector target(0, 0, 10);
  // A target straight along +Z with no roll must give the identity orientation. Rows 0, 1 and 2 of
  // the world matrix are right, up and direction.
  m->LookAt(&target, 0.0f);
  QnMatrix w;
  m->GetWorldMatrix(w);
  ExpectVector(1, 0, 0, QnVector(w.m[0][0], w.m[0][1], w.m[0][2]));
  ExpectVector(0, 1, 0, QnVector(w.m[1][0], w.m[1][1], w.m[1][2]));
  ExpectVector(0, 0, 1, QnVector(w.m[2][0], w.m[2][1], w.m[2][2]));

  QnVector above(0, 10, 0);
  m->SetPosition(0, 0, 0);
  // Looking straight up makes the direction parallel to the Y axis, so their cross product has no
  // length. Right and up become zero rows and only the direction stays usable. Such a matrix has
  // no inverse.
  m->LookAt(&above, 0.0f);
  m->GetWorldMatrix(w);
  ExpectVector(0, 0, 0, QnVector(w.m[0][0], w.m[0][1], w.m[0][2]));
  ExpectVector(0, 0, 0, QnVector(w.m[1][0], w.m[1][1], w.m[1][2]));
  ExpectVector(0, 1, 0, QnVector(w.m[2][0], w.m[2][1], w.m[2][2]));

  // Diagonal target: right and up are shorter than 1 by sqrt(dx^2 + dz^2).
  QnVector diagonal(0, 1, 1);
  m->LookAt(&diagonal, 0.0f);
  m->GetWorldMatrix(w);
  float shrink = std::sqrt(0.5f);
  // Right is perpendicular to the Y axis, so its x and z parts give its whole length. The
  // direction is (0, 0.707, 0.707), which makes that length sqrt(0.5), about 0.707.
  EXPECT_NEAR(shrink, std::sqrt(w.m[0][0] * w.m[0][0] + w.m[0][2] * w.m[0][2]), 1e-5f);
}

TEST_F(MoveableTest, FramesConvertPointsBothWays) {
  QnMoveable *frame = QuonCreateMoveable(nullptr, "frame");
  frame->SetPosition(0, 0, 10);
  // The quarter turn sends the frame's X axis to world +Z, so a step in x inside the frame shows
  // up as a step in z outside it.
  frame->Rotate(0, 1, 0, kPi / 2);
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  m->SetPosition(1, 0, 0, frame);  // one unit along the frame's X axis, which points to +Z
  ExpectVector(0, 0, 11, Position(m));
  ExpectVector(1, 0, 0, Position(m, frame));
  // The step is read along the frame's axes too: one more unit of its X moves the world z from 11
  // to 12.
  m->Translate(1, 0, 0, frame);
  ExpectVector(0, 0, 12, Position(m));
  QnVector p(0, 0, 0), back;
  // Source and destination are the same vector, so the transform has to work in place. The
  // moveable's own origin comes out as its world position.
  m->Transform(&p, &p, nullptr);
  ExpectVector(0, 0, 12, p);
  m->InverseTransform(&back, &p, nullptr);
  ExpectVector(0, 0, 0, back);
}

TEST_F(MoveableTest, WithoutAMeshBoundsAndRayTestsReportNothing) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  // The sevens are markers: on the no-mesh error the box must be left as the caller filled it.
  QnBbox box = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(QNERR_MOVEABLE_NOMESH, m->GetBbox(&box));
  EXPECT_EQ(7.0f, box.maxX);
  EXPECT_EQ(E_INVALIDARG, m->GetBbox(nullptr));
  EXPECT_EQ(0.0f, m->GetRadius());
  QnVector c;
  EXPECT_EQ(QNERR_MOVEABLE_NOMESH, m->GetBaryCenter(&c));
  QnVector p1(0, 0, -5), p2(0, 0, 5);
  QnIntersectionDesc desc;
  desc.moveable = nullptr;
  // The description is filled with values a miss must not leave behind. Even without a hit the
  // call writes the moveable, a distance of -1 and face 0, so the return value tells a hit from a
  // miss, not the moveable pointer.
  desc.distance = 5.0f;
  desc.faceIndex = 9;
  EXPECT_EQ(0, m->RayIntersection(0, 0, &p1, &p2, &desc, nullptr));
  EXPECT_EQ(m, desc.moveable);
  EXPECT_EQ(-1.0f, desc.distance);
  EXPECT_EQ(0, desc.faceIndex);
  // Rendering without a mesh succeeds even with a null device. The extents read afterwards are
  // inverted, with left far greater than right, which means an empty area.
  EXPECT_EQ(0, m->Render(nullptr));
  RECT r;
  m->GetExtents2D(&r);
  EXPECT_EQ(1000000, r.left);
  EXPECT_EQ(-1000000, r.right);
}

namespace {
int g_Calls = 0;
// Adds the integer behind the argument, so the sum tells which registrations ran. That integer
// must outlive the registration, because only its address is passed.
void Count(QnMoveable *, void *arg) { g_Calls += *static_cast<int *>(arg); }
}  // namespace

TEST_F(MoveableTest, MoveCallbacksAreKeptOncePerFunctionAndArgument) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  int one = 1, ten = 10;
  EXPECT_EQ(E_INVALIDARG, m->AddMoveCallBack(nullptr, &one));
  EXPECT_EQ(0, m->AddMoveCallBack(Count, &one));
  // The pair of function and argument identifies a registration. The same function with another
  // argument, as in the next call, is a separate one.
  EXPECT_EQ(QNERR_CALLBACK_ALREADYSET, m->AddMoveCallBack(Count, &one));
  EXPECT_EQ(0, m->AddMoveCallBack(Count, &ten));
  QnCallBack *cb = static_cast<QnCallBack *>(m->GetMoveCallBacks()->Seek(0));
  // IsUsed gives the reference count less one, so two references read as 1.
  EXPECT_EQ(1, cb->IsUsed());  // the list's and the owner's references
  EXPECT_STREQ("Callback", cb->GetName());
  g_Calls = 0;
  m->CallMoveCallBacks(nullptr);
  // Weights 1 and 10 add up to 11 only if both registrations ran exactly once.
  EXPECT_EQ(11, g_Calls);
  // The identifier is read before the removal, which ends the object. Afterwards cb must not be
  // used, and only a lookup by identifier can show that the object is gone.
  int id = cb->GetID();
  EXPECT_EQ(0, m->RemoveMoveCallBack(Count, &one));
  EXPECT_EQ(nullptr, QuonGetObjectByID(id));
  EXPECT_EQ(QNERR_CALLBACK_NOTFOUND, m->RemoveMoveCallBack(Count, &one));
  EXPECT_EQ(QNERR_CALLBACK_NOTFOUND, QuonGetLastWarning());
  // The cast selects the overload that takes a callback object.
  EXPECT_EQ(E_INVALIDARG, m->RemoveMoveCallBack((QnCallBack *)nullptr));
}

TEST_F(MoveableTest, CopiesStandBesideTheOriginalAndRecursiveCopiesTakeOneLevel) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *root = QuonCreateMoveable(scene, "root");
  QnMoveable *m = QuonCreateMoveable(scene, "m");
  m->SetParent(root, 1);
  m->SetPosition(3, 4, 5);
  m->Hide();
  int one = 1;
  m->AddMoveCallBack(Count, &one);
  QnMoveable *child = QuonCreateMoveable(scene, "child");
  child->SetParent(m, 1);
  child->SetPosition(3, 4, 6);
  QnMoveable *grandchild = QuonCreateMoveable(scene, "grandchild");
  grandchild->SetParent(child, 1);

  QnObject *place = nullptr;
  // A copy needs a name. A null one is refused before the real copy is made below.
  EXPECT_EQ(E_INVALIDARG, m->CreateCopy(&place, nullptr, scene));
  ASSERT_EQ(0, m->CreateRecursiveCopy(&place, "copy", scene));
  QnMoveable *copy = static_cast<QnMoveable *>(place);
  EXPECT_EQ(root, copy->GetParent());
  EXPECT_EQ(1, scene->IsObjectAttached(copy));
  ExpectVector(3, 4, 5, Position(copy));
  EXPECT_EQ(0, copy->IsVisible());
  EXPECT_EQ(1, copy->GetMoveCallBacks()->GetCount());
  ASSERT_EQ(1, copy->GetChildrenCount());
  QnMoveable *childCopy = static_cast<QnMoveable *>(copy->GetChildren()->Seek(0));
  // Only the top copy takes the name that was passed in; the copied child keeps the name of its
  // original.
  EXPECT_STREQ("child", childCopy->GetName());
  EXPECT_EQ(copy, childCopy->GetParent());
  ExpectVector(3, 4, 6, Position(childCopy));
  EXPECT_EQ(0, childCopy->GetChildrenCount());  // grandchildren are not copied
  // The original keeps its own child, so the copy received a new one and did not take the old one
  // over.
  EXPECT_EQ(1, m->GetChildrenCount());
  // Four references read as 3, because IsUsed is the count less one.
  EXPECT_EQ(3, childCopy->IsUsed());  // three scene lists and the new parent; no creation reference
}

TEST_F(MoveableTest, SceneRecordRoundTripsAndRefusesDamagedRecords) {
  QnMoveable *parent = QuonCreateMoveable(nullptr, "parent");
  QnMoveable *m = QuonCreateMoveable(nullptr, "saved");
  parent->SetPosition(1, 1, 1);
  m->SetParent(parent, 1);
  // World (2, 3, 4) under a parent at (1, 1, 1) gives the local position (1, 2, 3), so the loaded
  // moveable can be checked for both.
  m->SetPosition(2, 3, 4);
  unsigned size = 0;
  unsigned char *record = m->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  // The record is 84 bytes plus the name with its terminator, 5 + 1 for "saved". Byte 0 holds the
  // low part of the total, 90, byte 4 that of the name length, 6, and the name itself starts at
  // offset 8.
  EXPECT_EQ(84u + 6u, size);
  EXPECT_EQ(90, record[0]);
  EXPECT_EQ(6, record[4]);
  EXPECT_EQ(0, memcmp(record + 8, "saved", 6));

  QnMoveable *loaded = QuonCreateMoveable(nullptr, "fresh");
  ASSERT_EQ(0, loaded->LoadFromBuffer(record, size));
  EXPECT_STREQ("saved", loaded->GetName());
  EXPECT_EQ(parent, loaded->GetParent());
  ExpectVector(2, 3, 4, Position(loaded));
  ExpectVector(1, 2, 3, LocalPosition(loaded));

  QnMoveable *other = QuonCreateMoveable(nullptr, "other");
  // One byte fewer than the record states about itself is enough for a refusal.
  EXPECT_EQ(E_INVALIDARG, other->LoadFromBuffer(record, size - 1));
  // A length of 255 starting at offset 8 would run far beyond the 90 bytes. The record is damaged
  // only after the good load above, which needs it whole.
  record[4] = 0xFF;  // name length past the record
  EXPECT_EQ(E_INVALIDARG, other->LoadFromBuffer(record, size));
  EXPECT_EQ(E_INVALIDARG, other->LoadFromBuffer(nullptr, 0));
  // The refused loads must leave the target as it was, shown here by its name.
  EXPECT_STREQ("other", other->GetName());
  // The buffer belongs to the caller and is given back with free.
  free(record);
}
