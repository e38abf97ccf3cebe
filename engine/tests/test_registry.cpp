// The object registry: identifiers, factory, names, class masks, deletion and colour packing.
#include <cstring>
#include <string>
#include <vector>

#include "EngineTest.h"
#include "QuonInternal.h"
#include "QuonTestSeams.h"

using RegistryTest = EngineTest;

TEST_F(RegistryTest, IdentifiersStartAtOneAndReuseTheLowestFreeOne) {
  std::vector<QnMoveable *> m;
  for (int i = 0; i < 5; ++i) m.push_back(QuonCreateMoveable(nullptr, "m"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i + 1, m[i]->GetID());
  // This frees identifier 3 between used ones. The next object fills the gap, and the one after
  // that gets 6 because 1 to 5 are taken again.
  ASSERT_EQ(0, QuonDeleteObject(m[2]));
  EXPECT_EQ(nullptr, QuonGetObjectByID(3));
  EXPECT_EQ(3, QuonCreateMoveable(nullptr, "a")->GetID());
  EXPECT_EQ(6, QuonCreateMoveable(nullptr, "b")->GetID());
  EXPECT_EQ(nullptr, QuonGetObjectByID(-1));
  // The highest identifier in use is 6, so 7 is the first one past it. Like -1 and 0 it must give
  // null.
  EXPECT_EQ(nullptr, QuonGetObjectByID(7));
  EXPECT_EQ(nullptr, QuonGetObjectByID(0));
}

TEST_F(RegistryTest, TableGrowsByOneHundredAndKeepsIdentifiersAndAttachments) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *first = QuonCreateMoveable(scene, "first");
  int firstID = first->GetID();
  EXPECT_EQ(500, QuonTestRegistryCapacity());
  QnObject *last = nullptr;
  // The loop creates objects until one has identifier 499. Slot 0 is not handed out, so that fills
  // the 500 slots without making the table grow.
  while ((last = QuonCreateMoveable(nullptr, "x"))->GetID() < 499) {
  }
  EXPECT_EQ(500, QuonTestRegistryCapacity());
  // Identifier 500 needs a slot beyond the table, so this creation makes it grow to 600.
  QnObject *five00 = QuonCreateMoveable(nullptr, "500th");
  EXPECT_EQ(500, five00->GetID());
  EXPECT_EQ(600, QuonTestRegistryCapacity());
  EXPECT_EQ(first, QuonGetObjectByID(firstID));
  EXPECT_EQ(1, scene->IsObjectAttached(first));
  // The attach record moved with the table: detaching still finds it.
  EXPECT_EQ(0, scene->DetachObject(first));
  // The first detach removed the record, so the second one has nothing to find.
  EXPECT_EQ(QNERR_OBJECT_NOTATTACHED, scene->DetachObject(first));
}

TEST_F(RegistryTest, FullTableLeavesTheObjectWithIdentifierZeroAndSlotZeroUntouched) {
  // With the capacity held at 500 the table cannot grow, and identifiers run out after 499.
  QuonTestLimitRegistry(500);
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *m = nullptr;
  // Creation still succeeds when no slot is free. The object only lacks an identifier, so the loop
  // ends at the first one that reports 0.
  do {
    m = QuonCreateMoveable(nullptr, "m");
    ASSERT_NE(nullptr, m);
  } while (m->GetID() != 0);
  EXPECT_EQ(500, QuonTestRegistryCapacity());
  EXPECT_EQ(nullptr, QuonGetObjectByID(0));
  // Lists cannot hold it, scenes refuse it, and nothing lands in slot 0.
  QnObjectArray list;
  list.InsertRear(m);
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(E_INVALIDARG, scene->AttachObject(m));
  EXPECT_EQ(0, scene->IsObjectAttached(m));
  // Deletion must work without a slot, and must not clear slot 0 as if it belonged to this object.
  EXPECT_EQ(0, QuonDeleteObject(m));
  EXPECT_EQ(nullptr, QuonGetObjectByID(0));
  // Zero lifts the limit. The next object gets 500, the identifier that did not fit before, and
  // can be attached to a scene as usual.
  QuonTestLimitRegistry(0);
  QnMoveable *after = QuonCreateMoveable(scene, "after");
  EXPECT_EQ(500, after->GetID());
  EXPECT_EQ(1, scene->IsObjectAttached(after));
}

TEST_F(RegistryTest, FactoryCreatesOnlyItsOwnClasses) {
  struct Case {
    const char *what;
    int classID;
    // Whether the general factory makes this class. Scene managers have their own creation call,
    // and the factory returns null for them.
    bool created;
  } cases[] = {
      {"moveable", QNCID_MOVEABLE, true},      {"callback", QNCID_CALLBACK, true},
      {"plain object", QNCID_OBJECT, false},   {"plain mesh", QNCID_MESH, false},
      {"device", QNCID_DEVICE, false},         {"scene manager", QNCID_SCENEMANAGER, false},
      {"unknown", 0x12345, false},
  };
  for (const Case &c : cases) {
    QnObject *o = QuonCreateObject(nullptr, c.classID, "obj");
    EXPECT_EQ(c.created, o != nullptr) << c.what;
    if (o != nullptr) {
      EXPECT_EQ(c.classID, o->GetClassID()) << c.what;
    }
  }
}

TEST_F(RegistryTest, NamesAreNormalisedByTheFactory) {
  std::string longName(300, 'n');
  // Names are cut to 255 characters, so 300 letters lose their last 45.
  EXPECT_EQ(std::string(255, 'n'), QuonCreateMoveable(nullptr, longName.c_str())->GetName());
  EXPECT_STREQ("Object", QuonCreateMoveable(nullptr, nullptr)->GetName());
  EXPECT_STREQ("Object", QuonCreateMoveable(nullptr, "")->GetName());
  // The cast gives both list elements the same type, without which the loop's braced list would
  // not compile.
  for (const char *name : {(const char *)nullptr, ""}) {
    QnSceneManager *scene = QuonCreateSceneManager(name);
    EXPECT_STREQ("Scene", scene->GetName());
    // The camera's name is built from the scene's name after the default was put in, not from the
    // null or empty argument.
    EXPECT_STREQ("Viewpoint_Scene", scene->GetCamera()->GetName());
  }
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  // SetName stores what it gets: the defaults belong to creation alone. Code that reads a name
  // must therefore be ready for an empty string and for null.
  m->SetName("");
  EXPECT_STREQ("", m->GetName());
  m->SetName(nullptr);
  EXPECT_EQ(nullptr, m->GetName());
}

TEST_F(RegistryTest, ClassTestsUseTheMaskRule) {
  struct Case {
    // The two classes and the expected answer. The relation runs one way, so a triangle mesh is a
    // mesh but not the reverse, and a class counts as its own child.
    int id, base, expected;
  } cases[] = {
      {QNCID_LIGHT, QNCID_MOVEABLE, 1},     {QNCID_SPRITE, QNCID_MOVEABLE, 0},
      {QNCID_SPRITE, QNCID_TEXTURE, 1},     {QNCID_TRIMESH, QNCID_MESH, 1},
      {QNCID_MESH, QNCID_TRIMESH, 0},       {QNCID_QUADMESH, QNCID_TRIMESH, 0},
      {QNCID_SPRITE3D, QNCID_LIGHT, 0},     {QNCID_DEVICE, QNCID_OBJECT, 1},
      {QNCID_CALLBACK, QNCID_CALLBACK, 1},  {QNCID_OBJECT, QNCID_MOVEABLE, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, QuonIsChildClassOf(c.id, c.base)) << std::hex << c.id << " " << c.base;
  // The cast selects the overload that takes an object. A null object belongs to no class, not
  // even the base class.
  EXPECT_EQ(0, QuonIsChildClassOf((QnObject *)nullptr, QNCID_OBJECT));
  EXPECT_EQ(1, QuonIsChildClassOf(QuonCreateMoveable(nullptr, "m"), QNCID_OBJECT));
  EXPECT_EQ(0, QuonIsObjectSafe(nullptr));
}

TEST_F(RegistryTest, ReferenceCountingReturnsThePreviousAndNewCounts) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  // A new object has one reference, and IsUsed reports the count less one, so it reads 0.
  EXPECT_EQ(0, m->IsUsed());
  // AddRef returns the count before the change, 1, although the count is now 2. Release returns
  // the count after it, first 1 and then 0.
  EXPECT_EQ(1, m->AddRef());
  EXPECT_EQ(1, m->IsUsed());
  EXPECT_EQ(1, m->Release());
  // The identifier is taken before the last Release, since the object cannot be asked once it is
  // gone.
  int id = m->GetID();
  EXPECT_EQ(0, m->Release());
  EXPECT_EQ(nullptr, QuonGetObjectByID(id));
}

TEST_F(RegistryTest, LookupByNameFindsTheLowestIdentifier) {
  QnMoveable *a = QuonCreateMoveable(nullptr, "twin");
  QuonCreateMoveable(nullptr, "twin");
  QnMoveable *unnamed = QuonCreateMoveable(nullptr, "x");
  // An object without a name stays in the table. The search for "TWIN" has to pass over it, and a
  // null search must not match it. The comparison is also case-sensitive.
  unnamed->SetName(nullptr);
  EXPECT_EQ(a, QuonGetObjectByName("twin"));
  EXPECT_EQ(nullptr, QuonGetObjectByName("TWIN"));
  EXPECT_EQ(nullptr, QuonGetObjectByName(nullptr));
}

TEST_F(RegistryTest, DeletingAReferencedObjectSucceedsAndListsReadNull) {
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  QnMoveable *after = QuonCreateMoveable(nullptr, "after");
  QnObjectArray one, two;
  one.InsertRear(m);
  two.InsertRear(m);
  two.InsertRear(after);
  // Besides the creation reference and those of the two lists there is now one more. Deletion goes
  // ahead all the same: it returns success and reports the use as a warning, not as an error.
  m->AddRef();
  EXPECT_EQ(0, QuonDeleteObject(m));
  EXPECT_EQ(QNERR_OBJECT_INUSE, QuonGetLastWarning());
  EXPECT_EQ(0, QuonGetLastError());
  one.Reset();
  two.Reset();
  // The lists keep their nodes and read them as null, so the object after the dead one can still
  // be reached with Next.
  EXPECT_EQ(nullptr, one.GetData());
  EXPECT_EQ(nullptr, two.GetData());
  EXPECT_EQ(after, two.Next());
  EXPECT_EQ(E_INVALIDARG, QuonDeleteObject(nullptr));
}

TEST_F(RegistryTest, DeletingAnObjectHeldOnlyByItsScenesNeverTouchesFreedMemory) {
  // The scene's lists hold the only references: the notification that detaches the object
  // would end it before the deletion is finished.
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *m = QuonCreateMoveable(scene, "m");
  int id = m->GetID();
  // After this the scene's references alone keep the object alive, which the lookup below
  // confirms.
  m->Release();
  ASSERT_EQ(m, QuonGetObjectByID(id));
  EXPECT_EQ(0, QuonDeleteObject(m));
  EXPECT_EQ(nullptr, QuonGetObjectByID(id));
  EXPECT_EQ(nullptr, scene->GetObjectByName("m"));
}

TEST_F(RegistryTest, DeletingAParentEndsAChildHeldOnlyByIt) {
  QnMoveable *parent = QuonCreateMoveable(nullptr, "parent");
  QnMoveable *child = QuonCreateMoveable(nullptr, "child");
  child->SetParent(parent, 1);
  int childID = child->GetID();
  // Giving up the creation reference leaves the child to its parent. When the parent is deleted it
  // lets the child go, and that ends the child too.
  child->Release();
  ASSERT_EQ(child, QuonGetObjectByID(childID));
  EXPECT_EQ(0, QuonDeleteObject(parent));
  EXPECT_EQ(nullptr, QuonGetObjectByID(childID));
}

TEST_F(RegistryTest, PlainObjectsHaveNoReleasePathAndCannotBeCopied) {
  QnObject *plain = new QnObject("plain");
  // An object made with new is registered like the others, but deletion refuses it and leaves it
  // in the table.
  EXPECT_EQ(QNERR_UNEXPECTED, QuonDeleteObject(plain));
  EXPECT_EQ(plain, QuonGetObjectByID(plain->GetID()));
  QnObject *copy = nullptr;
  // The arguments are checked before the class: a missing destination or name gives the argument
  // error, and only a complete call learns that the class cannot be copied.
  EXPECT_EQ(E_INVALIDARG, plain->CreateCopy(nullptr, "c", nullptr));
  EXPECT_EQ(E_INVALIDARG, plain->CreateCopy(&copy, nullptr, nullptr));
  EXPECT_EQ(QNERR_CLASS_NOTCOPYABLE, plain->CreateCopy(&copy, "c", nullptr));
  // Delete-all stops at the object it cannot release.
  EXPECT_EQ(QNERR_UNEXPECTED, QuonDeleteAllObjects());
  // The object's own Release still takes the count to 0, although both deletion calls refused it.
  EXPECT_EQ(0, plain->Release());
}

TEST_F(RegistryTest, DeleteAllLeavesNothingAndIdentifiersRestartAtOne) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *parent = QuonCreateMoveable(scene, "p");
  // The mix matters: a child under a parent, a callback with an owner and a second scene all hold
  // references that deletion has to resolve in some order.
  QuonCreateMoveable(scene, "c")->SetParent(parent, 0);
  QuonCreateCallBack(parent, "cb");
  QuonCreateSceneManager("other");
  // Makes sure there is something to delete, so the zero below means something.
  EXPECT_GT(LiveObjects(), 0);
  EXPECT_EQ(0, QuonDeleteAllObjects());
  EXPECT_EQ(0, LiveObjects());
  // Identifier 1 is free again only if the first slot was emptied.
  EXPECT_EQ(1, QuonCreateMoveable(nullptr, "again")->GetID());
}

TEST_F(RegistryTest, ColourPackingKeepsTheTopBitsOfEachChannel) {
  struct Case {
    const char *what;
    // Alpha, red, green and blue from the top byte down.
    uint32_t color;
    // The channel masks of the target format. A mask of zero drops the channel.
    int r, g, b, a;
    // Channels are cut to their top bits, not rounded. For 5-6-5, red 0xFF gives 0xF800, green
    // 0x80 gives 0x0400 and blue 0x40 gives 0x0008, together 0xFC08. For 4-4-4-4 the upper digits
    // 8, F, 8 and 4 give 0x8F84. A mask wider than eight bits yields 0.
    uint32_t expected;
  } cases[] = {
      {"5-6-5", 0x80FF8040, 0xF800, 0x07E0, 0x001F, 0, 0xFC08},
      {"5-5-5", 0x80FF8040, 0x7C00, 0x03E0, 0x001F, 0, 0x7E08},
      {"1-5-5-5", 0x80FF8040, 0x7C00, 0x03E0, 0x001F, 0x8000, 0xFE08},
      {"4-4-4-4", 0x80FF8040, 0x0F00, 0x00F0, 0x000F, 0xF000, 0x8F84},
      {"8-8-8-8", 0x80FF8040, 0xFF0000, 0xFF00, 0xFF, (int)0xFF000000, 0x80FF8040},
      {"BGR order", 0x00FF0000, 0x1F, 0x07E0, 0xF800, 0, 0x1F},
      {"10-bit mask", 0xFFFFFFFF, 0x3FF, 0, 0, 0, 0},
      {"no masks", 0xFFFFFFFF, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, QuonCreateColorFromMask(c.color, c.r, c.g, c.b, c.a)) << c.what;
  // The packed, float and integer forms all return 0 without a texture, as there is no format to
  // convert to.
  EXPECT_EQ(0u, QuonCreateCompatibleColor((QnTexture *)nullptr, 0xFFFFFFFFu));
  EXPECT_EQ(0u, QuonCreateCompatibleColor((QnTexture *)nullptr, 1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(0u, QuonCreateCompatibleColor((QnTexture *)nullptr, 255, 255, 255, 255));
}

namespace {
int g_Moves = 0;
// Adds the registered weight, so a total of 0 shows that no callback ran.
void CountMove(QnMoveable *, void *arg) { g_Moves += *static_cast<int *>(arg); }
}  // namespace

TEST_F(RegistryTest, CallbacksHoldTheirOwnerReferenceAndUnhookWhenDeleted) {
  // Without an owner a callback has only its creation reference; an owner adds one, which the next
  // check reads as 1.
  EXPECT_EQ(0, QuonCreateCallBack(nullptr, "free")->IsUsed());
  QnMoveable *holder = QuonCreateMoveable(nullptr, "holder");
  EXPECT_EQ(1, QuonCreateCallBack(holder, "held")->IsUsed());
  EXPECT_STREQ("Object", QuonCreateCallBack(nullptr, nullptr)->GetName());

  // Deleting a callback object unhooks it from the moveable that holds it.
  int weight = 1;
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  ASSERT_EQ(0, m->AddMoveCallBack(CountMove, &weight));
  QnCallBack *cb = static_cast<QnCallBack *>(m->GetMoveCallBacks()->Seek(0));
  ASSERT_NE(nullptr, cb);
  EXPECT_EQ(0, QuonDeleteObject(cb));
  // Here the entry itself goes away, whereas a plain object list keeps a dead node. Calling the
  // callbacks afterwards must then run nothing.
  EXPECT_EQ(0, m->GetMoveCallBacks()->GetCount());
  g_Moves = 0;
  m->CallMoveCallBacks(nullptr);
  EXPECT_EQ(0, g_Moves);

  // Deleting the moveable ends the callbacks it holds.
  ASSERT_EQ(0, m->AddMoveCallBack(CountMove, &weight));
  // The identifier is read while the moveable still holds the callback, since both are gone after
  // the deletion.
  int cbID = m->GetMoveCallBacks()->Seek(0)->GetID();
  EXPECT_EQ(0, QuonDeleteObject(m));
  EXPECT_EQ(nullptr, QuonGetObjectByID(cbID));
}
