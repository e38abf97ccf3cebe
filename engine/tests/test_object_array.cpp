// QnObjectArray: cursor moves, insertion and removal, and reads of deleted objects.
#include <vector>

#include "EngineTest.h"

namespace {
// Keeps a list under test beside a plain vector of the same objects. Straight after Fill,
// objects[i] is the object at list index i, so the checks can name the expected object by
// position. The vector's pointers are not updated when an object is deleted, so afterwards they
// serve only for comparison.
class ObjectArrayTest : public EngineTest {
 protected:
  // A list of n moveables named "0", "1", ... in order; the list holds a reference to each
  // and the test keeps the creation reference.
  void Fill(int n) {
    for (int i = 0; i < n; ++i) {
      char name[8];
      snprintf(name, sizeof(name), "%d", i);
      objects.push_back(QuonCreateMoveable(nullptr, name));
      list.InsertRear(objects.back());
    }
  }
  void TearDown() override {
    // The list member is destroyed only with the fixture, after TearDown. Clearing it here gives
    // its references back before the base class cleans up.
    list.Clear();
    EngineTest::TearDown();
  }
  QnObjectArray list;
  std::vector<QnObject *> objects;
};
}  // namespace

TEST_F(ObjectArrayTest, DeletedObjectReadsNullAndEndsTheNamedWalks) {
  Fill(3);
  ASSERT_EQ(0, QuonDeleteObject(objects[1]));
  list.Reset();
  EXPECT_EQ(objects[0], list.GetData());
  // Null from Next does not have to mean the end: here the cursor stands on the dead node, and the
  // following Next still reaches objects[2]. Loops that stop at null miss what lies behind it, as
  // IsHere and FindByName do below.
  EXPECT_EQ(nullptr, list.Next());
  EXPECT_EQ(objects[2], list.Next());
  EXPECT_EQ(0, list.IsHere(objects[2]));
  EXPECT_EQ(nullptr, list.FindByName("2"));
  EXPECT_EQ(objects[0], list.FindByName("0"));
  // Removing the dead node releases nothing and gives NULL.
  list.Seek(1);
  EXPECT_EQ(nullptr, list.RemoveAt());
  EXPECT_EQ(2, list.GetCount());
  // The cursor moves from the removed node to the one after it.
  EXPECT_EQ(objects[2], list.GetData());
}

TEST_F(ObjectArrayTest, ANewHolderOfADeletedObjectsIdentifierIsNotReadOrReleased) {
  Fill(3);
  int id = objects[1]->GetID();
  ASSERT_EQ(0, QuonDeleteObject(objects[1]));
  QnMoveable *newcomer = QuonCreateMoveable(nullptr, "new");
  // The newcomer must really get the old identifier, or the checks below would prove nothing. A
  // node therefore cannot go by the identifier alone.
  ASSERT_EQ(id, newcomer->GetID());
  list.Reset();
  EXPECT_EQ(nullptr, list.Seek(1));
  EXPECT_EQ(nullptr, list.RemoveAt());
  // Zero means that only the creation reference is left. A release through the old node would have
  // ended the newcomer.
  EXPECT_EQ(0, newcomer->IsUsed());  // the old node took nothing from it
  EXPECT_EQ(newcomer, QuonGetObjectByID(id));
}

TEST_F(ObjectArrayTest, InsertionPlacesTheCursorAsEachFormSays) {
  QnMoveable *a = QuonCreateMoveable(nullptr, "a");
  QnMoveable *b = QuonCreateMoveable(nullptr, "b");
  QnMoveable *c = QuonCreateMoveable(nullptr, "c");
  QnObjectArray rear;
  // InsertRear into an empty list puts the cursor on the new node.
  rear.InsertRear(a);
  EXPECT_EQ(0, rear.EndOfList());
  EXPECT_EQ(0, rear.GetCursorIndex());
  EXPECT_EQ(1, a->IsUsed());

  QnObjectArray front;
  // InsertFront into an empty list leaves the cursor off the list, so Reset is needed before
  // reading.
  front.InsertFront(a);
  EXPECT_EQ(1, front.EndOfList());
  front.Reset();
  EXPECT_EQ(0, front.EndOfList());
  // The cursor stays with its node, so its index rises from 0 to 1.
  front.InsertFront(b);  // b a, cursor on a
  EXPECT_EQ(1, front.GetCursorIndex());
  front.InsertAt(c);  // b c a, cursor still on a
  EXPECT_EQ(2, front.GetCursorIndex());
  EXPECT_EQ(a, front.GetData());
  EXPECT_EQ(b, front.Seek(0));
  EXPECT_EQ(c, front.Seek(1));
  // A null object is ignored and the count stays at 3.
  front.InsertFront(nullptr);
  EXPECT_EQ(3, front.GetCount());
}

TEST_F(ObjectArrayTest, SeekWalksFromTheCursorAndLeavesItAloneOutOfRange) {
  Fill(5);
  EXPECT_EQ(objects[3], list.Seek(3));
  EXPECT_EQ(objects[1], list.Seek(1));
  EXPECT_EQ(1, list.GetCursorIndex());
  // Indexes 0 to 4 are valid, so 5 is the first one past the end.
  EXPECT_EQ(nullptr, list.Seek(5));
  EXPECT_EQ(nullptr, list.Seek(-1));
  EXPECT_EQ(1, list.GetCursorIndex());
  EXPECT_EQ(objects[0], list.Previous());
  // Stepping back from the first node takes the cursor off the list, where its index reads -1.
  // Next does not bring it back, but a Seek does.
  EXPECT_EQ(nullptr, list.Previous());
  EXPECT_EQ(1, list.EndOfList());
  EXPECT_EQ(-1, list.GetCursorIndex());
  EXPECT_EQ(nullptr, list.Next());
  EXPECT_EQ(1, list.Seek(objects[4]));
  EXPECT_EQ(4, list.GetCursorIndex());
  QnMoveable *stranger = QuonCreateMoveable(nullptr, "stranger");
  // Unlike a Seek by index that fails, a failed Seek by object loses the cursor.
  EXPECT_EQ(0, list.Seek(stranger));
  EXPECT_EQ(1, list.EndOfList());
}

TEST_F(ObjectArrayTest, RemovalsMoveTheCursorToItsNeighbour) {
  Fill(5);
  list.Seek(4);
  EXPECT_EQ(objects[4], list.RemoveAt());  // tail: cursor to the new tail
  EXPECT_EQ(3, list.GetCursorIndex());
  EXPECT_EQ(objects[3], list.GetData());
  list.Seek(1);
  EXPECT_EQ(objects[1], list.RemoveAt());  // middle: cursor to the following node
  EXPECT_EQ(1, list.GetCursorIndex());
  EXPECT_EQ(objects[2], list.GetData());
  // The list is now 0, 2, 3 with the cursor on 2. Losing the front node moves its index from 1 to
  // 0.
  EXPECT_EQ(objects[0], list.RemoveFront());  // cursor on a later node: index drops
  EXPECT_EQ(0, list.GetCursorIndex());
  EXPECT_EQ(objects[2], list.GetData());
  EXPECT_EQ(objects[3], list.RemoveRear());
  EXPECT_EQ(1, list.GetCount());
  // Removing the last node leaves the list empty and the cursor off it, and further removals
  // return null.
  EXPECT_EQ(objects[2], list.RemoveRear());
  EXPECT_EQ(1, list.EndOfList());
  EXPECT_EQ(nullptr, list.RemoveFront());
  EXPECT_EQ(nullptr, list.RemoveAt());
}

TEST_F(ObjectArrayTest, RemovingTheLastReferenceDestroysTheObject) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  int id = m->GetID();
  list.InsertRear(m);
  m->Release();
  // The list held the last reference, so giving it up ends the object. The call returns null
  // because a pointer to it would no longer be valid.
  EXPECT_EQ(nullptr, list.RemoveFront());
  EXPECT_EQ(nullptr, QuonGetObjectByID(id));
}

TEST_F(ObjectArrayTest, RemoveKeepsTheCursorOnItsNode) {
  Fill(5);
  list.Seek(3);
  // Removing a node before the cursor lowers the index from 3 to 2; removing one behind it changes
  // nothing.
  EXPECT_EQ(1, list.Remove(objects[1]));
  EXPECT_EQ(objects[3], list.GetData());
  EXPECT_EQ(2, list.GetCursorIndex());
  EXPECT_EQ(1, list.Remove(objects[4]));
  EXPECT_EQ(objects[3], list.GetData());
  EXPECT_EQ(2, list.GetCursorIndex());
  // An object that is no longer in the list gives 0 and leaves the cursor in place, unlike a
  // failed Seek by object.
  EXPECT_EQ(0, list.Remove(objects[1]));
  EXPECT_EQ(objects[3], list.GetData());
  EXPECT_EQ(3, list.GetCount());
  // Named walks leave the cursor where it was.
  EXPECT_EQ(objects[0], list.FindByName("0"));
  EXPECT_EQ(1, list.IsHere(objects[2]));
  EXPECT_EQ(objects[3], list.GetData());
  EXPECT_EQ(2, list.GetCursorIndex());
}
