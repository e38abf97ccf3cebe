// Q3D scene files: the header, object records and the identifier remap, single records
// written and read back, and damaged files.
#include <cstdio>
#include <cstdlib>

#include "SceneFileTest.h"
#include "q3d_writer.h"

using fixtures::Bytes;
using fixtures::Q3dObject;
using fixtures::Q3dScene;

namespace {

// Row-major 4x4 matrix with the translation in elements 12 to 14, which is why MoveableRecord puts
// its x offset at index 12.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Builds one moveable record, class 0x201, with an identity rotation and a shift of x along the
// first axis. Both id and parent are identifiers as saved in the file, not live engine ones; the
// tests pass parent 0 for a moveable without a parent.
Q3dObject MoveableRecord(const std::string &name, uint32_t id, uint32_t parent, float x = 0) {
  float world[16];
  for (int i = 0; i < 16; ++i) world[i] = kIdentity[i];
  world[12] = x;
  return {0x201, fixtures::Q3dMoveableRecord(name, id, parent, 0, world)};
}

// The object records of a file written record by record: a class identifier, then a record
// whose first word is its length.
std::vector<Q3dObject> RecordsOf(const std::string &path) {
  Bytes body;
  if (FILE *in = fopen(path.c_str(), "rb")) {
    for (int c; (c = fgetc(in)) != EOF;) body.push_back((uint8_t)c);
    fclose(in);
  }
  std::vector<Q3dObject> records;
  size_t pos = 0;
  // A record needs at least 8 bytes, 4 for the class identifier and 4 for the length word, so a
  // shorter tail ends the walk.
  while (pos + 8 <= body.size()) {
    // Class and length are little-endian. The class is taken from its low three bytes and the
    // length from its low two, so this helper suits records shorter than 65536 bytes.
    uint32_t cls = body[pos] | body[pos + 1] << 8 | body[pos + 2] << 16;
    uint32_t len = body[pos + 4] | body[pos + 5] << 8;
    // The copied bytes start at the length word, not after it, because a Q3dObject carries its
    // length as the first word of its own data.
    records.push_back(
        {cls, Bytes(body.begin() + (long)pos + 4, body.begin() + (long)(pos + 4 + len))});
    // The length counts its own word but not the class identifier in front of it. A record of
    // length 122 at position 0 therefore puts the next one at 126.
    pos += 4 + len;
  }
  return records;
}

}  // namespace

// Loads a file with no object records, so whatever changes in the scene comes from the header.
// Apart from the background material, the values expected here are the defaults of Q3dScene.
TEST_F(SceneFileTest, Q3dHeaderSetsBackgroundFogAndAmbient) {
  Q3dScene q;
  const float blue[4] = {0, 0, 1, 1};
  q.background = fixtures::Q3dMaterialRecord("Sky", 0, blue);
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("scene.q3d", fixtures::Q3dWrite(q)).c_str(), m_Scene,
                                 nullptr, &list));
  // The background material is loaded but not listed: the list stays empty although the load
  // succeeds.
  EXPECT_EQ(0, list.GetCount());
  EXPECT_FLOAT_EQ(1.0f, m_Scene->GetFogStart());
  EXPECT_FLOAT_EQ(100.0f, m_Scene->GetFogEnd());
  EXPECT_FLOAT_EQ(0.5f, m_Scene->GetFogDensity());
  EXPECT_EQ(0xFF102030u, m_Scene->GetFogColor());
  EXPECT_EQ(QNFOG_LINEAR, m_Scene->GetFogMode());
  EXPECT_EQ(0x00405060u, m_Scene->GetAmbientLight());  // alpha 0 kept
  QnColor diffuse;
  m_Scene->GetBackgroundMaterial()->GetDiffuse(&diffuse);
  EXPECT_FLOAT_EQ(1.0f, diffuse.b);
}

// One file has the magic text in lower case, the other a different scene class. A good header sets
// the ambient light, so finding the old value after each refusal shows that the header is checked
// before it is applied.
TEST_F(SceneFileTest, Q3dWrongHeadersChangeNothing) {
  Q3dScene lower, other;
  lower.magic = "quon scene file";
  other.sceneClass = 0x2002;
  uint32_t ambient = m_Scene->GetAmbientLight();
  for (const Q3dScene &q : {lower, other}) {
    EXPECT_EQ(0, QuonLoadQ3DFile(File("bad.Q3D", fixtures::Q3dWrite(q)).c_str(), m_Scene,
                                 nullptr, nullptr));
    EXPECT_EQ(ambient, m_Scene->GetAmbientLight());
  }
}

// Covers the ways a saved parent identifier can end: already read, read later, outside the table,
// and no table at all. Just the first gives a parent; the others leave the moveable without one,
// and the load still succeeds.
TEST_F(SceneFileTest, Q3dReferencesResolveThroughTheRemapOnly) {
  QnMoveable *stranger = QuonCreateMoveable(m_Scene, "Stranger");
  Q3dScene q;
  // With a table of 8 entries the saved identifiers 5, 6, 2, 7 and 3 fit, while the parent 100 of
  // Outside does not.
  q.identifiers = 8;
  q.objects = {MoveableRecord("Parent", 5, 0, 3), MoveableRecord("Child", 6, 5),
               MoveableRecord("Early", 2, 7),  // its parent is saved later
               MoveableRecord("Late", 7, 0),
               MoveableRecord("Outside", 3, 100)};  // outside the table
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("tree.q3d", fixtures::Q3dWrite(q)).c_str(), m_Scene,
                                 nullptr, &list));
  EXPECT_EQ((std::vector<std::string>{"Parent", "Child", "Early", "Late", "Outside"}),
            Names(list));
  EXPECT_EQ(Moveable("Parent"), Moveable("Child")->GetParent());
  EXPECT_EQ(nullptr, Moveable("Early")->GetParent());
  EXPECT_EQ(nullptr, Moveable("Outside")->GetParent());
  // Without a table of its own (N = 0), a saved identifier equal to a live one resolves to
  // nothing.
  Q3dScene none;
  // The parent field holds the live identifier of Stranger. A reader that looked saved identifiers
  // up among live objects would wrongly attach Orphan to it.
  none.objects = {MoveableRecord("Orphan", 0, (uint32_t)stranger->GetID())};
  ASSERT_EQ(1, QuonLoadSceneFile(File("orphan.q3d", fixtures::Q3dWrite(none)).c_str(), m_Scene,
                                 nullptr, nullptr));
  EXPECT_EQ(nullptr, Moveable("Orphan")->GetParent());
  stranger->Release();
}

// Writes objects with QuonWriteObject, wraps the raw records in a scene file and loads that into
// an emptied engine. The write order matters: a reference resolves to a record read earlier, so
// the material precedes the mesh, the mesh its moveable and the parent its child.
TEST_F(SceneFileTest, Q3dWrittenRecordsReadBack) {
  QnMoveable *parent = QuonCreateMoveable(m_Scene, "Saved");
  QnMoveable *child = QuonCreateMoveable(m_Scene, "SavedChild");
  parent->SetPosition(1, 2, 3);
  child->SetParent(parent, 0);
  QnMaterial *material = QuonCreateMaterial(m_Scene, "Paint");
  QnTriMesh *mesh = QuonCreateTriMesh(m_Scene, "Plate");
  mesh->SetVertexCount(3);
  mesh->SetFaceCount(1);
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceMaterial(0, material);
  parent->SetMesh(mesh);
  std::string records = m_Dir + "/records.bin";
  FILE *out = fopen(records.c_str(), "wb");
  ASSERT_NE(nullptr, out);
  // A null object adds nothing to the file: the seven write calls here give the five records
  // counted below.
  QuonWriteObject(out, nullptr);
  QuonWriteObject(out, m_Scene);  // no record of its own: nothing
  QuonWriteObject(out, material);
  QuonWriteObject(out, mesh);
  QuonWriteObject(out, parent);
  QuonWriteObject(out, child);
  QnQuadMesh *quad = QuonCreateQuadMesh(m_Scene, "Quad");
  QuonWriteObject(out, quad);  // an empty record
  fclose(out);

  FILE *in = fopen(records.c_str(), "rb");
  ASSERT_NE(nullptr, in);
  unsigned char head[8];
  ASSERT_EQ(8u, fread(head, 1, 8, in));
  // The first two bytes are the low end of the class identifier, 0x0801 for a material.
  EXPECT_EQ(0x01, head[0]);
  EXPECT_EQ(0x08, head[1]);
  unsigned length = head[4] | head[5] << 8;
  EXPECT_EQ(116u + 6u, length);  // "Paint" and its terminator
  fclose(in);
  Q3dScene q;
  // The table must be larger than the identifiers the engine gave the saved objects, or the mesh,
  // material and parent references checked below would resolve to nothing.
  q.identifiers = 64;
  q.objects = RecordsOf(records);
  ASSERT_EQ(5u, q.objects.size());
  // Emptying the engine makes sure that the names looked up later belong to loaded objects. It
  // also ends the fixture's scene, so m_Scene has to be replaced before the load.
  ASSERT_EQ(0, QuonDeleteAllObjects());
  m_Scene = QuonCreateSceneManager("Again");
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("back.q3d", fixtures::Q3dWrite(q)).c_str(), m_Scene,
                                 nullptr, &list));
  // A triangle mesh's record carries no name: it keeps the factory's.
  EXPECT_EQ((std::vector<std::string>{"Paint", "Object", "Saved", "SavedChild", "Object"}),
            Names(list));
  QnMesh *plate = Moveable("Saved")->GetMesh();
  ASSERT_NE(nullptr, plate);
  EXPECT_EQ(1, plate->GetFaceCount());
  ASSERT_NE(nullptr, plate->GetFaceMaterial(0));
  EXPECT_STREQ("Paint", plate->GetFaceMaterial(0)->GetName());
  QnMoveable *again = Moveable("SavedChild");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(Moveable("Saved"), again->GetParent());
  // SavedChild was never given a position of its own. Its y of 2 comes from the parent at (1, 2,
  // 3), so this checks that the place taken on through SetParent was saved.
  QnVector p;
  again->GetPosition(p);
  EXPECT_FLOAT_EQ(2.0f, p.y);
}

// A hierarchy saved moveable by moveable, depth first, and read back as a whole file: the same
// moveables, parents and places. The scene's camera is left out, its descendants are not.
TEST_F(SceneFileTest, SavedHierarchyReadsBackTheSame) {
  QnMoveable *root = QuonCreateMoveable(m_Scene, "Root");
  QnMoveable *arm = QuonCreateMoveable(m_Scene, "Arm");
  QnMoveable *hand = QuonCreateMoveable(m_Scene, "Hand");
  QnMoveable *mount = QuonCreateMoveable(m_Scene, "Mount");
  QnMoveable *camera = m_Scene->GetCamera();
  ASSERT_NE(nullptr, camera);
  root->SetPosition(1, 2, 3);
  root->Rotate(0, 1, 0, 0.5f, nullptr);
  arm->SetParent(root, 0);
  arm->SetPosition(0, 0, 4);
  hand->SetParent(arm, 0);
  hand->Rotate(1, 0, 0, -0.25f, arm);
  // The camera is attached after Arm and so stands ahead of it in Root's list. That is why Mount,
  // below the camera, comes before Arm in the expected order.
  camera->SetParent(root, 0);
  mount->SetParent(camera, 0);
  mount->SetPosition(5, 0, 0);
  const std::string path = m_Dir + "/hierarchy.bin";
  FILE *out = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, out);
  m_Scene->SaveHierarchy(out, nullptr);  // nothing
  m_Scene->SaveHierarchy(out, root);
  fclose(out);

  // Depth first in children-list order; a new child stands at the head of its parent's list.
  const std::vector<std::string> names = {"Root", "Mount", "Arm", "Hand"};
  // The world matrices are taken before the engine is emptied, in the order of names, so that
  // index i means the same moveable in both loops.
  std::vector<QnMatrix> worlds;
  for (const std::string &name : names) {
    QnMatrix world;
    Moveable(name.c_str())->GetWorldMatrix(world);
    worlds.push_back(world);
  }
  Q3dScene q;
  q.identifiers = 1024;
  q.objects = RecordsOf(path);
  // Five moveables hang together under Root, counting Root itself; the camera writes no record,
  // which leaves four.
  ASSERT_EQ(4u, q.objects.size());
  for (const Q3dObject &o : q.objects) EXPECT_EQ(0x201u, o.classID);
  ASSERT_EQ(0, QuonDeleteAllObjects());
  m_Scene = QuonCreateSceneManager("Again");
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("hierarchy.q3d", fixtures::Q3dWrite(q)).c_str(), m_Scene,
                                 nullptr, &list));
  EXPECT_EQ(names, Names(list)) << "depth first, the camera left out";
  EXPECT_EQ(nullptr, Moveable("Root")->GetParent());
  EXPECT_EQ(Moveable("Root"), Moveable("Arm")->GetParent());
  EXPECT_EQ(Moveable("Arm"), Moveable("Hand")->GetParent());
  EXPECT_EQ(nullptr, Moveable("Mount")->GetParent()) << "its parent, the camera, was not saved";
  // Mount is compared too, although it lost its parent. Its world matrix must survive unchanged,
  // so a record has to keep the place in the world and not the one relative to the parent.
  for (size_t i = 0; i < names.size(); ++i) {
    QnMatrix world;
    Moveable(names[i].c_str())->GetWorldMatrix(world);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(worlds[i].m[r][c], world.m[r][c], 1e-5f) << names[i] << " " << r << c;
  }
}

TEST_F(SceneFileTest, DamagedQ3dFilesAreRefused) {
  Q3dScene good;
  good.identifiers = 4;
  good.objects = {MoveableRecord("One", 1, 0)};
  Bytes whole = fixtures::Q3dWrite(good);
  // Takes the scene by value, so the extra record goes into a copy and good stays usable for the
  // next case.
  auto with = [](Q3dScene q, const Q3dObject &o) {
    q.objects.push_back(o);
    return fixtures::Q3dWrite(q);
  };
  Q3dScene many = good;
  // Announces a million objects while the file holds a single record, so the reader must notice
  // the end of the data instead of trusting the count.
  many.objectCount = 1000000;
  Q3dScene huge = good;
  huge.identifiers = 0xFFFFFFF0u;
  struct Case {
    const char *name;
    Bytes bytes;
  } cases[] = {
      {"empty", Bytes()},
      {"only the magic", Bytes(whole.begin(), whole.begin() + 15)},
      {"cut in the background record", Bytes(whole.begin(), whole.begin() + 40)},
      {"cut inside an object record", Bytes(whole.begin(), whole.end() - 10)},
      {"record length below 4", with(good, {0x201, {2, 0, 0, 0}})},
      {"record length beyond the file", with(good, {0x201, {0xF0, 0xFF, 0xFF, 0x7F}})},
      {"unknown class identifier", with(good, {0x9999, {4, 0, 0, 0}})},
      {"more objects than records", fixtures::Q3dWrite(many)},
      {"identifier count no scene can hold", fixtures::Q3dWrite(huge)},
  };
  // The cuts fall at different depths: 15 bytes is just the length of the magic text, and dropping
  // the last 10 bytes ends the file inside the object record. A length below 4 is impossible
  // because the length word counts itself.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, QuonLoadSceneFile(File("damaged.q3d", c.bytes).c_str(), m_Scene, nullptr,
                                   nullptr));
  }
  // A short moveable record inside a whole one is refused by the moveable's reader.
  EXPECT_EQ(1, QuonLoadSceneFile(File("short.q3d", with(good, {0x201, {8, 0, 0, 0, 0, 0, 0, 0}}))
                                     .c_str(),
                                 m_Scene, nullptr, nullptr));
}
