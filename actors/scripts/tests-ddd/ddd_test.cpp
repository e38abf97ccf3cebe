// The DDD model loader: a small model built whole, the refusals of missing, foreign and cut
// files, damaged counts and indices, names shared between files and the given parent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Quon.h"
#include "ddd_writer.h"
#include "image_writer.h"
#include "rkDDDLoader.h"
#include "report_capture.h"

namespace {

using fixtures::Bytes;
using fixtures::DddModel;

// Each test gets a fresh scene and a wood.bmp on disk for the sample model's texture. Load writes
// a model file, opens it in a new loader and builds it into m_Scene. The loader is held in
// m_Loader until TearDownLoader releases it. gtest runs TearDown before the destructor, so a
// loader that is still held is released after the Quon objects are deleted.
class DddLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Scene = QuonCreateSceneManager("World");
    ASSERT_NE(nullptr, m_Scene);
    ASSERT_TRUE(fixtures::WriteFile("wood.bmp", fixtures::SampleDddTexture()));
  }
  void TearDown() override { QuonDeleteAllObjects(); }

  // Writes the bytes to name and builds them; the loader's Open and Build results.
  std::pair<int, int> Load(const Bytes &bytes, const char *name = "model.ddd",
                           QnMoveable *parent = nullptr, QnObjectArray *list = nullptr) {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and can't
    // stand in a function that returns a pair.
    EXPECT_TRUE(fixtures::WriteFile(name, bytes));
    // Overwrites m_Loader without releasing it, so a test that loads twice must call
    // TearDownLoader in between. The constructor already opens the file, which is why IsLoaded
    // gives the result of opening.
    m_Loader = new rkDDDLoader("LOADER", name);
    const int opened = m_Loader->IsLoaded() ? 1 : 0;
    // Build runs even when opening failed, so the pair tells the stages apart: {1, 1} is a whole
    // model, {1, 0} a file that opened but had something wrong in it.
    const int built = m_Loader->Build(m_Scene, parent, list);
    return {opened, built};
  }
  void TearDownLoader() {
    // Clearing the pointer after the release makes a second call harmless; the destructor makes
    // one after tests that already released their loader.
    if (m_Loader != nullptr) m_Loader->Release();
    m_Loader = nullptr;
  }
  ~DddLoader() override { TearDownLoader(); }

  // The cast is unchecked, so T must match the class of the object that bears the name. An unknown
  // name gives a null pointer, which the cast keeps.
  template <typename T>
  T *Named(const char *name) {
    return static_cast<T *>(m_Scene->GetObjectByName(name));
  }

  QnSceneManager *m_Scene = nullptr;
  rkDDDLoader *m_Loader = nullptr;
};

// The tolerance leaves room for the rounding of matrix products, since placements are combined
// from parent and child.
void ExpectNear(const QnVector &v, float x, float y, float z) {
  EXPECT_NEAR(x, v.x, 1e-5f);
  EXPECT_NEAR(y, v.y, 1e-5f);
  EXPECT_NEAR(z, v.z, 1e-5f);
}

TEST_F(DddLoader, SampleModelBuildsEveryObjectAndItsHierarchy) {
  fixtures::DddLayout layout;
  const Bytes bytes = fixtures::WriteDdd(fixtures::SampleDddModel(), &layout);
  // The texture section follows the header: its offset, counted from byte 4, is 68.
  EXPECT_EQ(72u, layout.sectionStart[0]);
  // Only one byte of the offset field is read, which is enough for 68: 72, where the section
  // starts, less the 4 bytes the offset doesn't count.
  EXPECT_EQ(68u, bytes[fixtures::DddOffsetField(0)]);
  ReportCapture reports;
  EXPECT_EQ(std::make_pair(1, 1), Load(bytes));
  // A well-formed model must build without a single report; the damage tests rely on reports
  // meaning something.
  EXPECT_EQ(0u, reports.Total());
  // The four magic bytes "DdD " read as a little-endian word: 0x44 'D', 0x64 'd', 0x44 'D', 0x20
  // blank.
  EXPECT_EQ(0x20446444u, m_Loader->m_Header[0]);
  EXPECT_EQ(1u, m_Loader->GetTextureCount());
  EXPECT_EQ(2u, m_Loader->GetMaterialCount());
  EXPECT_EQ(2u, m_Loader->GetMeshCount());
  EXPECT_EQ(2u, m_Loader->GetMoveableCount());
  EXPECT_EQ(1u, m_Loader->GetSprite3DCount());
  EXPECT_EQ(1u, m_Loader->GetLightCount());

  QnTexture *wood = m_Loader->GetTexture(0);
  ASSERT_NE(nullptr, wood);
  EXPECT_STREQ("wood.bmp", wood->GetName());
  ASSERT_NE(nullptr, wood->GetTextureSlot(0));
  EXPECT_NE(nullptr, wood->GetTextureSlot(0)->bitmap);
  EXPECT_EQ(1, wood->GetTransparency());  // colour-keyed by "bark"
  EXPECT_EQ(0u, wood->GetTransparentColor());
  EXPECT_EQ(wood, m_Loader->FindTexture("wood.bmp"));

  QnMaterial *bark = Named<QnMaterial>("bark");
  QnMaterial *leaf = Named<QnMaterial>("leaf");
  ASSERT_NE(nullptr, bark);
  ASSERT_NE(nullptr, leaf);
  EXPECT_EQ(bark, m_Loader->GetMaterial(0));
  EXPECT_EQ(wood, bark->GetTexture());
  EXPECT_EQ(1, bark->GetTwoSided());
  EXPECT_EQ(D3DFILTER_NEAREST, bark->GetTextureMinMode());
  EXPECT_EQ(D3DFILTER_NEAREST, bark->GetTextureMagMode());
  QnColor c;
  bark->GetDiffuse(&c);
  // Colours are compared exactly, so they must come through the file and the material without any
  // rounding, even 0.1f, which has no exact binary form.
  EXPECT_EQ(0.5f, c.r);
  EXPECT_EQ(0.25f, c.g);
  EXPECT_EQ(0.125f, c.b);
  bark->GetEmissive(&c);
  EXPECT_EQ(0.1f, c.r);
  bark->GetSpecular(&c);
  EXPECT_EQ(0.75f, c.g);
  EXPECT_EQ(8.0f, bark->GetPower());
  EXPECT_EQ(nullptr, leaf->GetTexture());
  EXPECT_EQ(0, leaf->GetTwoSided());
  // "leaf" isn't colour-keyed, so it keeps linear filtering, where "bark" above got nearest.
  EXPECT_EQ(D3DFILTER_LINEAR, leaf->GetTextureMinMode());
  EXPECT_EQ(D3DFILTER_LINEAR, leaf->GetTextureMagMode());

  QnMesh *trunk = m_Loader->FindMesh("trunk");
  QnMesh *crown = m_Loader->FindMesh("crown");
  ASSERT_NE(nullptr, trunk);
  ASSERT_NE(nullptr, crown);
  EXPECT_EQ(QNCID_TRIMESH, trunk->GetClassID());
  EXPECT_EQ(QNCID_QUADMESH, crown->GetClassID());
  EXPECT_EQ((QnMesh *)m_Loader->FindQuadMesh("crown"), crown);
  // The typed lookups also check the class: "crown" is a quad mesh, so asking for a triangle mesh
  // of that name gives nothing.
  EXPECT_EQ(nullptr, m_Loader->FindTriMesh("crown"));
  EXPECT_EQ(QNMESH_LIT, trunk->GetLitMode());
  EXPECT_EQ(QNMESH_PRELIT, crown->GetLitMode());
  ASSERT_EQ(4, trunk->GetVertexCount());
  ASSERT_EQ(2, trunk->GetFaceCount());
  QnVector v;
  trunk->GetVertexPosition(2, &v);
  ExpectNear(v, 1, 4, 0);
  trunk->GetVertexNormal(2, &v);
  ExpectNear(v, 0, 0, -1);
  int a = -1, b = -1, cc = -1;
  // The second face of the four-cornered trunk shares the corners 0 and 2 with the first, so a
  // shifted or swapped index would show here.
  trunk->GetFaceVertexIndex(1, &a, &b, &cc);
  EXPECT_EQ(0, a);
  EXPECT_EQ(2, b);
  EXPECT_EQ(3, cc);
  trunk->GetFaceNormal(1, &v);
  ExpectNear(v, 0, 0, -1);
  EXPECT_EQ(bark, trunk->GetFaceMaterial(0));
  EXPECT_EQ(bark, trunk->GetFaceMaterial(1));
  ASSERT_EQ(3, crown->GetVertexCount());
  unsigned long colour = 0;
  crown->GetVertexColor(2, &colour);
  EXPECT_EQ(0xFF00C000ul, colour);
  EXPECT_EQ(leaf, crown->GetFaceMaterial(0));

  QnMoveable *tree = Named<QnMoveable>("tree");
  QnMoveable *branch = Named<QnMoveable>("branch");
  QnSprite3D *bird = Named<QnSprite3D>("bird");
  QnLight *sun = Named<QnLight>("sun");
  ASSERT_NE(nullptr, tree);
  ASSERT_NE(nullptr, branch);
  ASSERT_NE(nullptr, bird);
  ASSERT_NE(nullptr, sun);
  EXPECT_EQ(trunk, tree->GetMesh());
  EXPECT_EQ(crown, branch->GetMesh());
  EXPECT_EQ(nullptr, tree->GetParent());
  EXPECT_EQ(tree, branch->GetParent());
  EXPECT_EQ(branch, bird->GetParent());
  // Child matrices are relative to their parents.
  tree->GetPosition(v);
  ExpectNear(v, 10, 0, 0);
  branch->GetPosition(v);
  // The tree's (10, 0, 0) plus the branch's own (0, 5, 0). Without the parent the branch would
  // stand at (0, 5, 0).
  ExpectNear(v, 10, 5, 0);
  bird->GetPosition(v);
  // Two levels deep: (1, 2, 3) relative to the branch at (10, 5, 0).
  ExpectNear(v, 11, 7, 3);
  EXPECT_EQ(leaf, bird->GetMaterial());
  // A plain 3D sprite child gets twice its x and z scale as its size.
  float w = 0, h = 0;
  bird->GetSize(&w, &h);
  // The scale is 2 in x and 3 in z, so the size is 4 by 6.
  EXPECT_NEAR(4.0f, w, 1e-5f);
  EXPECT_NEAR(6.0f, h, 1e-5f);
  sun->GetPosition(v);
  ExpectNear(v, 0, 100, 0);
}

// Each case must fail on opening with exactly one report. Fewer than four bytes, or a wrong magic,
// is "not a DDD file"; a right magic with too little behind it is "corrupted".
TEST_F(DddLoader, RefusedFilesLeaveNoBufferAndReportWhy) {
  Bytes good = fixtures::WriteDdd(fixtures::SampleDddModel());
  Bytes lower = good;
  lower[0] = 'd';
  Bytes upper = good;
  upper[3] = 'D';  // "DdDD"
  Bytes caseOnly = good;
  caseOnly[1] = 'D';  // "DDD "
  struct Case {
    const char *what;
    Bytes bytes;
    bool write;
    const char *message;  // NULL: no report
  };
  const Case cases[] = {
      {"missing file", {}, false, "Can't find file missing.ddd"},
      {"empty file", {}, true, "Not a DDD file !!"},
      {"three bytes", fixtures::Truncated(good, 3), true, "Not a DDD file !!"},
      {"lower-case first letter", lower, true, "Not a DDD file !!"},
      {"magic differing only in case", caseOnly, true, "Not a DDD file !!"},
      {"fourth byte not a blank", upper, true, "Not a DDD file !!"},
      {"header cut short", fixtures::Truncated(good, 40), true, "Corrupted DDD file"},
  };
  // All cases share the name missing.ddd. The first writes nothing and needs the file to be
  // absent, and the others remove it again at the end of their round.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.write) {
      ASSERT_TRUE(fixtures::WriteFile("missing.ddd", c.bytes));
    }
    ReportCapture reports;
    rkDDDLoader *loader = new rkDDDLoader("LOADER", "missing.ddd");
    EXPECT_FALSE(loader->IsLoaded());
    EXPECT_EQ(1, reports.Count(c.message));
    // Counted before Build and Open are called below, so the single report comes from the
    // constructor alone.
    EXPECT_EQ(1u, reports.Total());
    // After a failed open there is nothing to build, so Build must return 0, and opening the same
    // file again must fail just as the constructor did.
    EXPECT_EQ(0, loader->Build(m_Scene, nullptr, nullptr));
    EXPECT_EQ(0, loader->Open("missing.ddd"));
    loader->Release();
    remove("missing.ddd");
  }
  // A good file opens through the path resolver, with backslashes and any letter case.
  ASSERT_EQ(0, system("mkdir -p Models"));
  ASSERT_TRUE(fixtures::WriteFile("Models/tree.ddd", good));
  rkDDDLoader loader("LOADER", "MODELS\\Tree.DDD");
  EXPECT_TRUE(loader.IsLoaded());
  // The path is kept as it was given, not as the resolver found it on disk.
  EXPECT_STREQ("MODELS\\Tree.DDD", loader.m_Path);
}

// Opening has to check the file to its very end: even a file one byte short is refused, before
// Build can make any object from it.
TEST_F(DddLoader, EveryCutOfTheFileIsRefusedWhole) {
  const Bytes good = fixtures::WriteDdd(fixtures::SampleDddModel());
  // Starts at 4, where the magic is complete; anything shorter gets the other message, "Not a DDD
  // file !!".
  for (size_t length = 4; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(fixtures::WriteFile("cut.ddd", fixtures::Truncated(good, length)));
    ReportCapture reports;
    rkDDDLoader loader("LOADER", "cut.ddd");
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(1, reports.Count("Corrupted DDD file cut.ddd"));
    EXPECT_EQ(0, loader.Build(m_Scene, nullptr, nullptr));
  }
  // None of the refused files may have left a part of the model in the scene.
  EXPECT_EQ(nullptr, m_Scene->GetObjectByName("tree"));
}

// Each case changes one 32-bit word of a good file, so the refusal can only come from that word.
// The expected result is the same for all: not loaded, one report.
TEST_F(DddLoader, CountsAndOffsetsBeyondTheFileAreRefused) {
  fixtures::DddLayout layout;
  const Bytes good = fixtures::WriteDdd(fixtures::SampleDddModel(), &layout);
  struct Case {
    const char *what;
    size_t offset;
    uint32_t value;
  };
  // Skips the five letters and the closing zero of the name. From there the vertex count is at +4
  // and the face count at +8; in the hierarchy records below, the child count is at +8 after the
  // name.
  const size_t trunk = layout.records[2][0] + 6;  // after "trunk\0"
  const size_t tree = layout.records[6][0] + 5;   // after "tree\0"
  const size_t branch = layout.records[6][1] + 7; // after "branch\0"
  std::vector<Case> cases;
  for (int s = 0; s < 7; ++s) {
    cases.push_back({"huge record count", fixtures::DddCountField(s), 0xFFFFFFFFu});
    cases.push_back({"offset past the end", fixtures::DddOffsetField(s), uint32_t(good.size())});
    // Offsets count from byte 4, so 0xFFFFFFFE + 4 is 2 in 32 bits, a place inside the file. A
    // bounds check done after a wrapping addition would let it through.
    cases.push_back({"offset wrapping round", fixtures::DddOffsetField(s), 0xFFFFFFFEu});
  }
  // Records of the last section run on past the file's end (earlier ones would read into the
  // next section, which lies within the file).
  cases.push_back({"one record too many", fixtures::DddCountField(6), 3u});
  cases.push_back({"huge vertex count", trunk + 4, 0xFFFFFFFFu});
  // 0x08000000 is 2^27. With 32 bytes to a vertex the size would be 2^32, which is 0 in 32 bits,
  // so the comparison with the remaining bytes must not be done on a wrapped product.
  cases.push_back({"vertex count whose size wraps 32 bits", trunk + 4, 0x08000000u});
  cases.push_back({"huge face count", trunk + 8, 0x7FFFFFFFu});
  cases.push_back({"huge child count", tree + 8, 0xFFFFFFFFu});
  // The branch has one child, the bird. It is the last record, so a second child would lie past
  // the end of the file.
  cases.push_back({"child count of the last record over by one", branch + 8, 2u});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    fixtures::Poke32(bytes, c.offset, c.value);
    ASSERT_TRUE(fixtures::WriteFile("bad.ddd", bytes));
    ReportCapture reports;
    rkDDDLoader loader("LOADER", "bad.ddd");
    EXPECT_FALSE(loader.IsLoaded()) << c.offset;
    EXPECT_EQ(1, reports.Count("Corrupted DDD file bad.ddd"));
  }
  // A name running to the end of the file.
  Bytes unterminated = good;
  // Keeps the four letters of "tree" but not the closing zero, so a reader looking for the end of
  // the name would run off the buffer.
  unterminated.resize(layout.records[6][0] + 4);
  // Lowers the count to the one record that is left, so the file isn't refused merely for lacking
  // the second one.
  fixtures::Poke32(unterminated, fixtures::DddCountField(6), 1);
  ASSERT_TRUE(fixtures::WriteFile("bad.ddd", unterminated));
  rkDDDLoader loader("LOADER", "bad.ddd");
  EXPECT_FALSE(loader.IsLoaded());
}

// Bad indices differ from bad counts: the file still opens, the reference is dropped, the rest is
// built, and Build returns 0 with one report.
TEST_F(DddLoader, IndicesThatNameNothingAreTakenAsNone) {
  struct Case {
    const char *what;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*damage)(DddModel &);
  };
  // The values are mostly the first ones out of range: the sample has 1 texture, 4 trunk vertices,
  // 2 materials, 2 moveables and 1 light. -1 is the valid way to say "none", so the negative cases
  // for textures and sprites start below it. The kind of a parent or child sits in the top seven
  // bits of its word, so kind 127 is 127 << 25 = 0xFE000000.
  const Case cases[] = {
      {"texture index past the textures", [](DddModel &m) { m.materials[0].texture = 1; }},
      {"texture index below -1", [](DddModel &m) { m.materials[0].texture = -2; }},
      {"face vertex past the vertices", [](DddModel &m) { m.meshes[0].faces[1].c = 4; }},
      {"negative face vertex", [](DddModel &m) { m.meshes[0].faces[0].a = -1; }},
      {"face material past the materials", [](DddModel &m) { m.meshes[0].faces[0].material = 2; }},
      {"mesh index past the meshes", [](DddModel &m) { m.moveables[0].index = 7; }},
      {"sprite material below -1", [](DddModel &m) { m.sprites[0].index = -5; }},
      {"parent kind 3", [](DddModel &m) { m.links[0].parentKind = 3u << 25; }},
      {"parent index past the moveables", [](DddModel &m) { m.links[1].parent = 2; }},
      {"child kind 127", [](DddModel &m) { m.links[0].childKinds[0] = 0xFE000000u; }},
      {"child index past the lights",
       [](DddModel &m) {
         // The kind has to change along with the index: index 1 would be a valid moveable, but the
         // sample has only light 0.
         m.links[0].childKinds[0] = fixtures::DDD_WORD_LIGHT;
         m.links[0].children[0] = 1;
       }},
      {"child that is its own parent", [](DddModel &m) { m.links[0].children[0] = 0; }},
      {"child that is its parent's parent", [](DddModel &m) { m.links[1].children[0] = 0;
                                                               // Makes the tree, which is the branch's parent, a
                                                               // child of the branch as well. Linking it would
                                                               // close a loop.
                                                               m.links[1].childKinds[0] = 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DddModel model = fixtures::SampleDddModel();
    c.damage(model);
    ReportCapture reports;
    EXPECT_EQ(std::make_pair(1, 0), Load(fixtures::WriteDdd(model)));
    EXPECT_EQ(1, reports.Count("Corrupted DDD file model.ddd"));
    // The rest of the model is there.
    EXPECT_EQ(2u, m_Loader->GetMoveableCount());
    EXPECT_NE(nullptr, m_Loader->GetLight(0));
    EXPECT_NE(nullptr, m_Loader->GetMoveable(1));
    for (uint32_t i = 0; i < 2; ++i) {
      QnMoveable *moveable = m_Loader->GetMoveable(i);
      for (int depth = 0; moveable != nullptr; ++depth) {
        // A loop would never reach a null parent; the limit turns that into a failure instead of
        // an endless test.
        ASSERT_LT(depth, 4);  // no loop in the parents
        moveable = moveable->GetParent();
      }
    }
    TearDownLoader();
    // The scene must be emptied between cases, because materials and meshes already in it are used
    // again by name and would hide the damage of the next case.
    m_Scene->DetachAndDeleteAll();
  }
}

// A picture that can't be loaded is no fault of the model file, so Build still returns 1.
TEST_F(DddLoader, MissingPictureGivesNoTextureAndIsNotDamage) {
  remove("wood.bmp");
  ReportCapture reports;
  EXPECT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(fixtures::SampleDddModel())));
  // The missing texture keeps its place in the count, with a null entry, so the texture indices in
  // the materials still mean the same thing.
  EXPECT_EQ(1u, m_Loader->GetTextureCount());
  EXPECT_EQ(nullptr, m_Loader->GetTexture(0));
  EXPECT_EQ(nullptr, m_Loader->FindTexture("wood.bmp"));
  QnMaterial *bark = Named<QnMaterial>("bark");
  ASSERT_NE(nullptr, bark);
  EXPECT_EQ(nullptr, bark->GetTexture());
  // The filter follows the material's colour-key flag and not the texture, so it is nearest even
  // without a picture.
  EXPECT_EQ(D3DFILTER_NEAREST, bark->GetTextureMinMode());
}

// Materials, meshes and textures are shared by name: the first one in the scene wins, and what a
// later file says about that name is ignored. Moveables are not shared.
TEST_F(DddLoader, NamesAlreadyInTheSceneAreUsedAgain) {
  EXPECT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(fixtures::SampleDddModel())));
  QnMaterial *bark = Named<QnMaterial>("bark");
  QnMesh *trunk = m_Loader->FindMesh("trunk");
  QnTexture *wood = m_Loader->FindTexture("wood.bmp");
  // Releasing the loader leaves the built objects in the scene, so the three pointers above can be
  // compared with what the second file gives.
  TearDownLoader();

  DddModel second = fixtures::SampleDddModel();
  second.materials[0].diffuse[0] = 0.9f;
  second.materials[0].flags = 0;
  second.meshes[0].flags = 0;  // would be a pre-lit quad mesh
  second.meshes[0].vertices.resize(3);
  second.meshes[0].faces.resize(1);
  second.moveables.resize(1);
  second.moveables[0].name = "tree2";
  second.sprites.clear();
  second.lights.clear();
  // The links must go too: they refer to the second moveable, the sprite and the light removed
  // above, and indices that name nothing would make Build return 0.
  second.links.clear();
  EXPECT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(second), "second.ddd"));
  EXPECT_EQ(bark, m_Loader->GetMaterial(0));
  EXPECT_EQ(trunk, m_Loader->GetMesh(0));
  EXPECT_EQ(wood, m_Loader->GetTexture(0));
  QnColor c;
  bark->GetDiffuse(&c);
  // Still the first file's 0.5, not the 0.9 of the second.
  EXPECT_EQ(0.5f, c.r);
  EXPECT_EQ(1, bark->GetTwoSided());
  EXPECT_EQ(4, trunk->GetVertexCount());
  EXPECT_EQ(QNCID_TRIMESH, trunk->GetClassID());
  EXPECT_EQ(trunk, Named<QnMoveable>("tree2")->GetMesh());
  QnObjectArray materials;
  m_Scene->GetObjectList(QNCID_MATERIAL, &materials);
  // Looking the name up would find one "bark" whether there were one or more, so the whole list is
  // counted. The null checks are needed because an entry or its name may be missing.
  int barks = 0;
  for (materials.Reset(); !materials.EndOfList(); materials.Next())
    barks += materials.GetData() != nullptr && materials.GetData()->GetName() != nullptr &&
             std::string(materials.GetData()->GetName()) == "bark";
  EXPECT_EQ(1, barks);

  // Moveables are made again on every build.
  EXPECT_EQ(1, m_Loader->Build(m_Scene, nullptr, nullptr));
  QnObjectArray moveables;
  m_Scene->GetObjectList(QNCID_MOVEABLE, &moveables);
  int trees = 0;
  for (moveables.Reset(); !moveables.EndOfList(); moveables.Next())
    trees += moveables.GetData() != nullptr && moveables.GetData()->GetName() != nullptr &&
             std::string(moveables.GetData()->GetName()) == "tree2";
  // One "tree2" from Load and one from the extra Build.
  EXPECT_EQ(2, trees);
}

// The parent stands at z 100 while the tree must stay at (10, 0, 0), so attaching a root keeps its
// world position and doesn't move it along with the parent.
TEST_F(DddLoader, GivenParentTakesTheRootsAndTheListEveryObject) {
  QnMoveable *world = QuonCreateMoveable(m_Scene, "world");
  world->SetPosition(0, 0, 100);
  QnObjectArray list;
  EXPECT_EQ(std::make_pair(1, 1),
            Load(fixtures::WriteDdd(fixtures::SampleDddModel()), "model.ddd", world, &list));
  QnMoveable *tree = Named<QnMoveable>("tree");
  QnMoveable *branch = Named<QnMoveable>("branch");
  EXPECT_EQ(world, tree->GetParent());
  EXPECT_EQ(tree, branch->GetParent());  // not taken away from its own parent
  QnVector v;
  tree->GetPosition(v);
  ExpectNear(v, 10, 0, 0);  // the root keeps its world placement
  // 1 texture, 2 materials, 2 meshes, 2 moveables, 1 sprite and 1 light.
  EXPECT_EQ(9, list.GetCount());
  EXPECT_EQ(1, list.IsHere(Named<QnLight>("sun")));
  EXPECT_EQ(1, list.IsHere(Named<QnMaterial>("leaf")));
  world->Release();
}

TEST_F(DddLoader, RecordWithoutParentLeavesItsChildrenPlaced) {
  DddModel model = fixtures::SampleDddModel();
  // -1 is a valid "no parent" here, so the record is skipped without a report of damage.
  model.links[0].parent = -1;
  EXPECT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(model)));
  QnMoveable *branch = Named<QnMoveable>("branch");
  EXPECT_EQ(nullptr, branch->GetParent());
  QnVector v;
  branch->GetPosition(v);
  // The branch's own placement, without the tree's 10 in x.
  ExpectNear(v, 0, 5, 0);
}

TEST_F(DddLoader, OpenForgetsThePreviousFile) {
  EXPECT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(fixtures::SampleDddModel())));
  EXPECT_EQ(2u, m_Loader->GetMaterialCount());
  // A default model has no records in any section but is still a valid file.
  DddModel empty;
  ASSERT_TRUE(fixtures::WriteFile("empty.ddd", fixtures::WriteDdd(empty)));
  EXPECT_EQ(1, m_Loader->Open("empty.ddd"));
  EXPECT_EQ(0u, m_Loader->GetMaterialCount());
  EXPECT_EQ(nullptr, m_Loader->GetMaterial(0));
  EXPECT_EQ(nullptr, m_Loader->FindMaterial("bark"));  // no scene until the next build
  EXPECT_EQ(1, m_Loader->Build(m_Scene, nullptr, nullptr));
  // The empty file holds no material. This "bark" is the one the first model left in the scene,
  // and it can be found because Build gave the loader its scene again.
  EXPECT_NE(nullptr, m_Loader->FindMaterial("bark"));
  EXPECT_EQ(nullptr, m_Loader->FindMaterial(""));
  EXPECT_EQ(0, m_Loader->Build(nullptr, nullptr, nullptr));
}

}  // namespace

namespace {

// Flag 0x20 alone makes a material's texture colour-keyed, with the material's colour; every
// other flag leaves the texture opaque and filtered.
TEST_F(DddLoader, OnlyFlag0x20KeysTheTexture) {
  struct Case {
    uint32_t flags;
    int transparent;
    _QNTEXTURE_FILTERMODE filter;
  };
  // 0x30 and 0xFFFF contain bit 0x20 along with others, and 0xFFDF is every bit of 0xFFFF except
  // that one. 0x10, 0x1F and 0x40 are its neighbours, so a wrong mask would show.
  const Case cases[] = {
      {0x20, 1, D3DFILTER_NEAREST},   {0x30, 1, D3DFILTER_NEAREST},
      {0xFFFF, 1, D3DFILTER_NEAREST}, {0x0, 0, D3DFILTER_LINEAR},
      {0x10, 0, D3DFILTER_LINEAR},    {0x1F, 0, D3DFILTER_LINEAR},
      {0x40, 0, D3DFILTER_LINEAR},    {0xFFDF, 0, D3DFILTER_LINEAR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    TearDownLoader();
    // This deletes the scene as well, so m_Scene has to be made anew before the next Load.
    QuonDeleteAllObjects();  // no material or texture of an earlier case is used again
    m_Scene = QuonCreateSceneManager("World");
    DddModel model = fixtures::SampleDddModel();
    model.materials[0].flags = c.flags;  // "bark", on the texture "wood.bmp"
    // A colour other than 0, so a texture that took the material's colour can be told from one
    // that kept the default.
    model.materials[0].transparent = 0x1234;
    ASSERT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(model)));
    QnTexture *wood = m_Loader->GetTexture(0);
    ASSERT_NE(nullptr, wood);
    EXPECT_EQ(c.transparent, wood->GetTransparency());
    EXPECT_EQ(c.transparent ? 0x1234u : 0u, wood->GetTransparentColor());
    EXPECT_EQ(c.filter, Named<QnMaterial>("bark")->GetTextureMinMode());
  }
}

// The colour-key flag on a material with no texture must not be taken as damage; only the filter
// changes.
TEST_F(DddLoader, ColourKeyWithoutTextureAndSpriteKindWithExtraBits) {
  DddModel model = fixtures::SampleDddModel();
  model.materials[1].flags = 0x20;  // "leaf": colour-keyed, texture index -1
  model.materials[1].transparent = 0x1234;
  // The added low bit leaves the kind in the top bits as it was, so the sprite is still attached,
  // but the word no longer equals the plain one that asks for sizing.
  model.links[1].childKinds[0] = fixtures::DDD_WORD_SPRITE3D | 1;  // a 3D sprite, not plain
  EXPECT_EQ(std::make_pair(1, 1), Load(fixtures::WriteDdd(model)));
  QnMaterial *leaf = Named<QnMaterial>("leaf");
  EXPECT_EQ(nullptr, leaf->GetTexture());
  EXPECT_EQ(D3DFILTER_NEAREST, leaf->GetTextureMinMode());
  EXPECT_EQ(D3DFILTER_NEAREST, leaf->GetTextureMagMode());
  QnSprite3D *bird = Named<QnSprite3D>("bird");
  EXPECT_EQ(Named<QnMoveable>("branch"), bird->GetParent());
  float w = 0, h = 0;
  bird->GetSize(&w, &h);
  // With the plain kind the size would have been 4 by 6, as in the sample model.
  EXPECT_EQ(2.0f, w);  // the engine's default size: not sized from the scale
  EXPECT_EQ(2.0f, h);
}

}  // namespace
