/*
 * Checks the containers that share objects by counting references: rkList links nodes and keeps a
 * current one, rkArray holds numbered slots, and both delete an object when they drop its last
 * reference. Probes report their deletion through a counter or through the shared g_Deleted list,
 * so the tests can see when and in what order objects go. Tests that use g_Deleted must clear it
 * first. The last test covers the text copy kept by rkString.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rkArray.h"
#include "rkList.h"
#include "rkString.h"

namespace {

// Notes the order in which containers are deleted.
std::vector<int> g_Deleted;
// The number given at construction is what appears in g_Deleted, so the sequence there can be
// compared with the order of insertion.
struct Ordered : rkContainer {
  explicit Ordered(int n) : m_N(n) {}
  ~Ordered() override { g_Deleted.push_back(m_N); }
  int m_N;
};

// The counter belongs to the caller and must outlive the probe, because the destructor writes to
// it. Without one the deletion goes uncounted.
struct Probe : rkContainer {
  explicit Probe(const char *name = nullptr, int *deaths = nullptr)
      : rkContainer(name), m_Deaths(deaths) {}
  ~Probe() override {
    if (m_Deaths) ++*m_Deaths;
  }
  int *m_Deaths;
};

// Objects of the list from the head, checking the back links on the way.
std::vector<rkContainer *> Walk(const rkList &list) {
  std::vector<rkContainer *> out;
  rkListNode *prev = nullptr;
  for (rkListNode *n = list.m_Head; n; n = n->m_Next) {
    EXPECT_EQ(n->m_Prev, prev);
    out.push_back(n->m_Object);
    prev = n;
  }
  // prev is now the last node, or null when the loop never ran, so this also requires an empty
  // list to have no tail.
  EXPECT_EQ(list.m_Tail, prev);
  EXPECT_EQ(out.size(), list.m_Count);
  return out;
}

// A list of three probes a, b, c, each also held by the test so removals do not delete them.
struct RkListOfThree : ::testing::Test {
  void SetUp() override {
    for (Probe *p : {&a, &b, &c}) {
      // This is the test's own reference; AddRear raises the count to 2 and a removal brings it
      // back to 1. Without it a removal would reach 0 and delete a member of the fixture, which
      // was not made with new.
      p->m_RefCount = 1;
      list.AddRear(p);
    }
  }
  void TearDown() override {
    list.RemoveAll();
    for (Probe *p : {&a, &b, &c}) {
      // The probes outlive RemoveAll because of the test's reference, so their identifiers have to
      // be given back by hand. An m_ID of 0 stands for having none.
      if (p->m_ID) g_IDGenerator.ReleaseID(p->m_ID);
      p->m_ID = 0;
    }
  }
  Probe a{"A"}, b{"B"}, c{"C"};
  rkList list;
};

TEST(RkList, DefaultNameAndFirstAddSetsCurrent) {
  rkList list, named("ZONES");
  EXPECT_STREQ(list.m_Name, "LIST");
  EXPECT_STREQ(rkList("").m_Name, "LIST");
  EXPECT_STREQ(named.m_Name, "ZONES");
  // The list holds the only references to these two and deletes them when it is destroyed.
  Probe *x = new Probe, *y = new Probe;
  EXPECT_EQ(list.AddRear(x), 1);
  EXPECT_EQ(list.m_Head, list.m_Tail);
  EXPECT_EQ(list.m_Current, list.m_Head);
  EXPECT_EQ(x->m_RefCount, 1u);
  EXPECT_NE(x->m_ID, 0u);
  list.AddRear(y);
  EXPECT_EQ(list.m_Current->m_Object, x);  // current stays
  EXPECT_EQ(list.m_Tail->m_Object, y);
  EXPECT_EQ(list.Next(), 1);
  // At the tail Next returns 0 and leaves the current node where it is.
  EXPECT_EQ(list.Next(), 0);
  EXPECT_EQ(list.m_Current->m_Object, y);
}

TEST_F(RkListOfThree, CurrentMovesAsRemovalsSay) {
  struct Case {
    const char *name;
    int moves;            // Next calls from the head before the removal
    // The probes are passed in because identifiers are assigned when objects are added, so
    // RemoveByID can look up its argument only once the case runs.
    int (*remove)(rkList &, Probe &, Probe &, Probe &);
    std::vector<const char *> left;
    const char *current;  // name of current object afterwards, or nullptr
  };
  // The way of removing decides what becomes current. RemoveCurrent and RemoveTail step back to
  // the new tail when the current tail goes, but RemoveByID takes the following node, and behind
  // the tail there is none, so current becomes null. Removing a node that is not current leaves it
  // alone.
  const Case cases[] = {
      {"current tail removed moves to new tail", 2,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveCurrent(); }, {"A", "B"}, "B"},
      {"current middle removed moves to next", 1,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveCurrent(); }, {"A", "C"}, "C"},
      {"current head removed moves to new head", 0,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveCurrent(); }, {"B", "C"}, "B"},
      {"head removed while current", 0,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveHead(); }, {"B", "C"}, "B"},
      {"tail removed while current", 2,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveTail(); }, {"A", "B"}, "B"},
      {"tail removed elsewhere keeps current", 0,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveTail(); }, {"A", "B"}, "A"},
      {"current tail removed by id leaves no current", 2,
       [](rkList &l, Probe &, Probe &, Probe &c) { return (int)l.RemoveByID(c.m_ID); }, {"A", "B"},
       nullptr},
      {"current middle removed by name moves to next", 1,
       [](rkList &l, Probe &, Probe &, Probe &) { return (int)l.RemoveByName("B"); }, {"A", "C"},
       "C"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts again from A, B, C with the head current, whatever the case before it
    // removed.
    list.RemoveAll();
    for (Probe *p : {&a, &b, &c}) list.AddRear(p);
    list.m_Current = list.m_Head;
    for (int i = 0; i < k.moves; ++i) list.Next();
    EXPECT_EQ(k.remove(list, a, b, c), 1);
    std::vector<rkContainer *> left = Walk(list);
    ASSERT_EQ(left.size(), k.left.size());
    for (size_t i = 0; i < left.size(); ++i) EXPECT_STREQ(left[i]->m_Name, k.left[i]);
    if (k.current == nullptr) {
      EXPECT_EQ(list.m_Current, nullptr);
      // Without a current node Next fails; it does not start over from the head.
      EXPECT_EQ(list.Next(), 0);
    } else {
      ASSERT_NE(list.m_Current, nullptr);
      EXPECT_STREQ(list.m_Current->m_Object->m_Name, k.current);
    }
  }
}

TEST_F(RkListOfThree, MissingTargetsChangeNothing) {
  EXPECT_EQ(list.RemoveByName("Z"), 0);
  EXPECT_EQ(list.RemoveByName(nullptr), 0);
  EXPECT_EQ(list.RemoveByID(99999), 0);
  EXPECT_EQ(list.m_Count, 3u);
  // The list still has three objects, but RemoveCurrent has no node to work on and must not fall
  // back to another.
  list.m_Current = nullptr;
  EXPECT_EQ(list.RemoveCurrent(), 0);
  EXPECT_EQ(list.m_Count, 3u);
  rkList empty;
  EXPECT_EQ(empty.RemoveHead(), 0);
  EXPECT_EQ(empty.RemoveTail(), 0);
  EXPECT_EQ(empty.RemoveAll(), 0);
  EXPECT_EQ(empty.Next(), 0);
}

TEST(RkList, RemovingOnlyNodeEmptiesEveryField) {
  int deaths = 0;
  rkList list;
  Probe *p = new Probe("P", &deaths);
  list.AddRear(p);
  // Taken after the add, so it includes the probe's identifier; deleting the probe must lower the
  // number by one.
  uint32_t used = g_IDGenerator.m_UsedCount;
  EXPECT_EQ(list.RemoveHead(), 1);
  EXPECT_EQ(list.m_Head, nullptr);
  EXPECT_EQ(list.m_Tail, nullptr);
  EXPECT_EQ(list.m_Current, nullptr);
  EXPECT_EQ(list.m_Count, 0u);
  EXPECT_EQ(deaths, 1);  // held by the list only: deleted, identifier given back
  EXPECT_EQ(g_IDGenerator.m_UsedCount, used - 1);
}

TEST(RkList, RemoveByNameTakesOnlyTheFirstMatch) {
  rkList list;
  Probe *first = new Probe("SAME"), *second = new Probe("SAME"), *nameless = new Probe;
  // The object without a name comes first, so the search has to get past it before it reaches a
  // match.
  list.AddRear(nameless);
  list.AddRear(first);
  list.AddRear(second);
  EXPECT_EQ(list.RemoveByName("SAME"), 1);
  std::vector<rkContainer *> left = Walk(list);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], nameless);
  EXPECT_EQ(left[1], second);
  EXPECT_EQ(list.RemoveByName("same"), 0);  // case counts
}

TEST_F(RkListOfThree, CopyFromKeepsOrderAndRestoresSourceCurrent) {
  // The middle node is made current so that a source whose current was left moved by the copying
  // would show. The copy gets its own current, at its head.
  list.m_Current = list.m_Head->m_Next;
  rkList copy;
  copy.CopyFrom(list);
  std::vector<rkContainer *> objects = Walk(copy);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0], &a);
  EXPECT_EQ(objects[2], &c);
  EXPECT_EQ(copy.m_Current, copy.m_Head);
  EXPECT_EQ(list.m_Current, list.m_Head->m_Next);
  EXPECT_EQ(b.m_RefCount, 3u);  // test, source, copy
  copy.RemoveAll();
  EXPECT_EQ(b.m_RefCount, 2u);

  // One object twice, second occurrence current: the source ends on the first occurrence.
  list.AddRear(&a);
  // The source is now a, b, c, a with the last node current. Current is found again by its object
  // and not by its node, so the search from the head stops at the first a.
  list.m_Current = list.m_Tail;
  copy.CopyFrom(list);
  EXPECT_EQ(copy.m_Count, 4u);
  EXPECT_EQ(list.m_Current, list.m_Head);
  copy.RemoveAll();

  // Onto itself: nothing is lost.
  list.CopyFrom(list);
  EXPECT_EQ(list.m_Count, 4u);
}

TEST(RkList, DestroyedWithoutCurrentReleasesEverything) {
  int deaths = 0;
  {
    rkList list;
    for (int i = 0; i < 3; ++i) list.AddRear(new Probe(nullptr, &deaths));
    // The destructor must walk from the head; a release that started at the current node would
    // leave all three probes alive.
    list.m_Current = nullptr;
  }
  EXPECT_EQ(deaths, 3);
}

TEST(RkList, ObjectReleasedFromHeadToTail) {
  g_Deleted.clear();
  {
    rkList list;
    for (int i = 0; i < 4; ++i) list.AddRear(new Ordered(i));
    // Current stands at the tail to show that the order of release runs from the head regardless
    // of it.
    list.m_Current = list.m_Tail;
  }
  EXPECT_EQ(g_Deleted, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RkArray, CapacityFollowsTheUsedPart) {
  rkArray array;
  EXPECT_EQ(array.m_Name, nullptr);
  EXPECT_EQ(array.m_Capacity, 16u);
  EXPECT_EQ(array.GetCount(), 0u);
  // The array starts with 16 slots and the seventeenth object makes it grow to just 17, not to a
  // doubled size.
  for (int i = 0; i < 17; ++i) array.Add(new Probe);
  EXPECT_EQ(array.m_Capacity, 17u);
  EXPECT_EQ(array.GetCount(), 17u);
  for (uint32_t i = 0; i < 17; ++i) EXPECT_NE(array.Get(i), nullptr) << i;
  EXPECT_EQ(array.Get(17), nullptr);
  EXPECT_EQ(array.Get(0xFFFFFFFFu), nullptr);

  rkArray sparse("S", 4);
  // A requested capacity of 4 is raised to the minimum of 16.
  EXPECT_EQ(sparse.m_Capacity, 16u);
  // Set returns the capacity, here the index plus one. The count follows the highest used index in
  // the same way, so the 40 slots below are counted though they are null.
  EXPECT_EQ(sparse.Set(40, new Probe), 41u);
  EXPECT_EQ(sparse.GetCount(), 41u);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(sparse.Get(i), nullptr);
  EXPECT_NE(sparse.Get(40), nullptr);
}

TEST(RkArray, SetReplacesAndReleasesTheOldElement) {
  int deaths = 0;
  rkArray array;
  Probe *first = new Probe(nullptr, &deaths), *second = new Probe(nullptr, &deaths);
  array.Set(2, first);
  EXPECT_EQ(array.GetCount(), 3u);
  // Storing the object in the slot it already holds must leave its count at 1. Releasing the old
  // element first, without a reference to spare, would delete the very object being stored.
  array.Set(2, first);  // same object again: harmless
  EXPECT_EQ(first->m_RefCount, 1u);
  EXPECT_EQ(deaths, 0);
  array.Set(2, second);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(array.Get(2), second);
  // Index 0xFFFFFFFF would need a capacity of index + 1, which wraps to 0 in 32 bits. The call
  // returns the unchanged capacity and takes no reference to second.
  EXPECT_EQ(array.Set(0xFFFFFFFFu, second), 16u);  // no slot can be made: nothing changes
  EXPECT_EQ(second->m_RefCount, 1u);
  // Storing null above the used part does not extend it, so the count stays at 3.
  EXPECT_EQ(array.Set(3, nullptr), 16u);
  EXPECT_EQ(array.GetCount(), 3u);
}

TEST(RkArray, ClearReleasesFromTheTopAndRefillsFromZero) {
  g_Deleted.clear();
  rkArray array;
  for (int i = 0; i < 20; ++i) array.Add(new Ordered(i));
  array.Clear();
  ASSERT_EQ(g_Deleted.size(), 20u);
  // The array releases from the highest index down, the reverse of a list, which goes from head to
  // tail.
  EXPECT_EQ(g_Deleted.front(), 19);
  EXPECT_EQ(g_Deleted.back(), 0);
  EXPECT_EQ(array.m_Capacity, 16u);
  EXPECT_EQ(array.GetCount(), 0u);
  Probe *p = new Probe;
  array.Add(p);
  EXPECT_EQ(array.Get(0), p);
}

TEST(RkString, HoldsACopyAndNoName) {
  char text[] = "essence";
  rkString s(text);
  // Changes the caller's buffer after construction; the string must still hold the lower-case e.
  text[0] = 'E';
  EXPECT_EQ(s.m_Name, nullptr);
  EXPECT_EQ(s.m_Length, 7);
  EXPECT_STREQ(s.m_Text, "essence");
  EXPECT_EQ(s.SetString(""), 0);
  EXPECT_EQ(s.m_Length, 0);
  // An empty text is still a terminated string in memory, not a null pointer, and a longer text
  // can follow it.
  ASSERT_NE(s.m_Text, nullptr);
  EXPECT_EQ(s.m_Text[0], '\0');
  s.SetString("garage");
  EXPECT_EQ(s.m_Length, 6);
  EXPECT_STREQ(s.m_Text, "garage");
}

}  // namespace
