// QnSceneManager: default objects, attachment lists, lookups, hierarchy roots, bounds, ambient.
#include "EngineTest.h"

namespace {
using SceneTest = EngineTest;

// Objects of a list, head first.
std::vector<QnObject *> Contents(QnObjectArray *list) {
  // The list is copied into a vector so its order can be checked by index; the pointers stay owned
  // by the engine.
  std::vector<QnObject *> out;
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->Seek(i));
  return out;
}
}  // namespace

TEST_F(SceneTest, NewSceneHoldsOnlyItsDefaultObjects) {
  QnSceneManager *scene = QuonCreateSceneManager("World");
  ASSERT_NE(nullptr, scene->GetCamera());
  EXPECT_STREQ("Viewpoint_World", scene->GetCamera()->GetName());
  ASSERT_NE(nullptr, scene->GetBackgroundMaterial());
  EXPECT_STREQ("Background Mat_World", scene->GetBackgroundMaterial()->GetName());
  EXPECT_EQ(1, scene->GetMaterialArray()->IsHere(scene->GetBackgroundMaterial()));
  // The two objects are the camera and the background material. DetachAll succeeds but leaves both
  // in place, so the count is 2 before and after it.
  EXPECT_EQ(2, scene->GetObjectCount());
  EXPECT_EQ(0, scene->DetachAll());
  EXPECT_EQ(2, scene->GetObjectCount());
  EXPECT_EQ(1, scene->IsObjectAttached(scene->GetCamera()));
  EXPECT_EQ(1, scene->GetRealMoveableArray()->IsHere(scene->GetCamera()));
  EXPECT_EQ(0x000F0F0Fu, scene->GetAmbientLight());
  EXPECT_EQ(QNFOG_NONE, scene->GetFogMode());
  EXPECT_EQ(15.0f, scene->GetFogEnd());
  EXPECT_EQ(1.0f, scene->GetFogDensity());
}

TEST_F(SceneTest, AttachingTwiceOrDetachingAStrangerIsRefused) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *m = QuonCreateMoveable(nullptr, "m");
  // The moveable was made with a null scene, so it starts out attached to nothing and this first
  // attach succeeds.
  EXPECT_EQ(0, scene->AttachObject(m));
  EXPECT_EQ(QNERR_OBJECT_ALREADYATTACHED, scene->AttachObject(m));
  EXPECT_EQ(E_INVALIDARG, scene->AttachObject(nullptr));
  EXPECT_EQ(0, scene->DetachObject(m));
  EXPECT_EQ(QNERR_OBJECT_NOTATTACHED, scene->DetachObject(m));
  // The refused second attach must not have counted as a use: one attach and one detach leave the
  // object unused.
  EXPECT_EQ(0, m->IsUsed());
  // Callbacks, scene managers and plain objects are never attached.
  QnCallBack *cb = QuonCreateCallBack(nullptr, "cb");
  EXPECT_EQ(QNERR_OBJECT_NOTSUITABLE, scene->AttachObject(cb));
  EXPECT_EQ(QNERR_OBJECT_NOTSUITABLE, scene->AttachObject(QuonCreateSceneManager("T")));
  EXPECT_EQ(0, scene->IsObjectAttached(cb));
}

TEST_F(SceneTest, ObjectsJoinTheirKindListsNewestFirst) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *a = QuonCreateMoveable(scene, "a");
  QnMoveable *b = QuonCreateMoveable(scene, "b");
  std::vector<QnObject *> real = Contents(scene->GetRealMoveableArray());
  // Three entries: b, a and the camera. The camera joined when the scene was made, so it comes
  // last.
  ASSERT_EQ(3u, real.size());
  EXPECT_EQ(b, real[0]);
  EXPECT_EQ(a, real[1]);
  EXPECT_EQ(scene->GetCamera(), real[2]);
  EXPECT_EQ(3, scene->GetMoveableArray()->GetCount());
  EXPECT_EQ(0, scene->GetLightArray()->GetCount());
  // One object may belong to several scenes.
  QnSceneManager *other = QuonCreateSceneManager("T");
  EXPECT_EQ(0, other->AttachObject(a));
  // One delete takes the object out of both scenes. The pointer is used afterwards just as a value
  // to look for, and b and the camera remain in the first scene.
  EXPECT_EQ(0, QuonDeleteObject(a));
  EXPECT_EQ(0, scene->IsObjectAttached(a));
  EXPECT_EQ(0, other->IsObjectAttached(a));
  EXPECT_EQ(2, scene->GetRealMoveableArray()->GetCount());
}

TEST_F(SceneTest, LookupsFindTheNewestNamesakeAndListsByClass) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  // The older twin is never compared by pointer; it is there so that the name lookup has two
  // candidates to choose from.
  QuonCreateMoveable(scene, "twin");
  QnMoveable *newer = QuonCreateMoveable(scene, "twin");
  EXPECT_EQ(newer, scene->GetObjectByName("twin"));
  EXPECT_EQ(nullptr, scene->GetObjectByName("none"));

  QnObjectArray meshes, moveables;
  // A class with no objects in the scene is not an error: the call returns 0 and the list stays
  // empty.
  EXPECT_EQ(0, scene->GetObjectList(QNCID_MESH, &meshes));
  EXPECT_EQ(0, meshes.GetCount());
  EXPECT_EQ(0, scene->GetObjectList(QNCID_MOVEABLE, &moveables));
  std::vector<QnObject *> got = Contents(&moveables);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(newer, got.back());  // reverse of the scene's order: the newest last
  EXPECT_EQ(scene->GetCamera(), got.front());
}

TEST_F(SceneTest, HierarchyRootsAreTheParentlessMoveables) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  // The roots list is filled by BuildHierarchies, so it is empty until that has run, even though
  // the camera is already a parentless moveable.
  EXPECT_EQ(0, scene->GetParentsArray()->GetCount());
  QnMoveable *root = QuonCreateMoveable(scene, "root");
  QnMoveable *child = QuonCreateMoveable(scene, "child");
  child->SetParent(root, 1);
  EXPECT_EQ(0, scene->BuildHierarchies());
  std::vector<QnObject *> roots = Contents(scene->GetParentsArray());
  // The child was attached last and would head the list if it counted, but having a parent keeps
  // it out.
  ASSERT_EQ(2u, roots.size());  // root and the camera, in moveable-list order
  EXPECT_EQ(root, roots[0]);
  EXPECT_EQ(scene->GetCamera(), roots[1]);
  // A root deleted since the build reads NULL.
  ASSERT_EQ(0, QuonDeleteObject(root));
  EXPECT_EQ(nullptr, scene->GetParentsArray()->Seek(0));
  // The delete also clears the child's link to its parent, so the child does not keep a dangling
  // pointer.
  EXPECT_EQ(nullptr, child->GetParent());
}

TEST_F(SceneTest, DeletingTheSceneDetachesEverythingAndTheCameraCanGo) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMoveable *m = QuonCreateMoveable(scene, "m");
  // The camera survives DetachAll as a default object, yet deleting it directly is allowed and the
  // scene's own pointer to it becomes null.
  ASSERT_EQ(0, QuonDeleteObject(scene->GetCamera()));
  EXPECT_EQ(nullptr, scene->GetCamera());
  scene->ZoomAll();  // without a camera: nothing
  EXPECT_EQ(0, QuonDeleteObject(scene));
  // Deleting the scene detaches the moveable without deleting it, so it can still be queried here
  // and then released by the test.
  EXPECT_EQ(0, m->IsUsed());
  EXPECT_EQ(0, m->Release());
}

TEST_F(SceneTest, DetachAndDeleteAllKeepsTheDefaultObjects) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  // All five share one name, so the null lookup at the end shows that none of them is left.
  for (int i = 0; i < 5; ++i) QuonCreateMoveable(scene, "m");
  // This one belongs to no scene, so the scene's delete must not reach it.
  QnMoveable *kept = QuonCreateMoveable(nullptr, "kept");
  EXPECT_EQ(0, scene->DetachAndDeleteAll());
  EXPECT_EQ(2, scene->GetObjectCount());
  EXPECT_EQ(kept, QuonGetObjectByName("kept"));
  EXPECT_EQ(nullptr, QuonGetObjectByName("m"));
}

TEST_F(SceneTest, BoundsWithoutMeshesAreTheEmptyBox) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QuonCreateMoveable(scene, "m");
  QnBbox box;
  scene->GetBbox(&box);
  // The empty box is inside out, with each maximum at -1000000 and each minimum at 1000000. The
  // moveable has no mesh, so its position does not widen the box.
  EXPECT_EQ(-1000000.0f, box.maxX);
  EXPECT_EQ(-1000000.0f, box.maxZ);
  EXPECT_EQ(1000000.0f, box.minY);
}

TEST_F(SceneTest, AmbientLightPacking) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  scene->SetAmbientLight(1.0f, 0.5f, 0.0f);
  // Each float is scaled by 255 and cut, not rounded: 0.5 gives 127.5, stored as 0x7F. The top
  // byte is set to 0xFF.
  EXPECT_EQ(0xFFFF7F00u, scene->GetAmbientLight());
  scene->SetAmbientLight(16, 32, 64);
  // Integers go in as they are: 16, 32 and 64 become 0x10, 0x20 and 0x40, again under a top byte
  // of 0xFF.
  EXPECT_EQ(0xFF102040u, scene->GetAmbientLight());
  scene->SetAmbientLight(0x12345678u);
  // The packed form is stored unchanged, top byte included, so 0x12 is not replaced by 0xFF.
  EXPECT_EQ(0x12345678u, scene->GetAmbientLight());
}

TEST_F(SceneTest, LoadingWithoutAReaderFails) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  EXPECT_EQ(QNERR_FILE_LOAD_FAILED, scene->Load("missing.3ds", nullptr, nullptr));
}
