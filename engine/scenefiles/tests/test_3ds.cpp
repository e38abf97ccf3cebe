// The 3DS reader: the chunk walk, smoothing groups, names and node hierarchy, the engine
// objects built from a file, and damaged files.
#include <sys/stat.h>

#include <cmath>

#include "Qn3dsLoader.h"
#include "QnTexture.h"
#include "SceneFileTest.h"
#include "tds_writer.h"

using fixtures::Bytes;
using fixtures::TdsChunk;

namespace {

// Runs only the chunk walk over bytes in memory, from offset 0 to the file size, and makes no
// engine objects. The model is copied out because the loader ends with this function.
Qn3dsModel Parse(const Bytes &bytes) {
  Qn3dsLoader loader(bytes.data(), bytes.size());
  loader.ReadChunks(0, loader.GetFileSize());
  Qn3dsModel model = loader.m_Model;
  return model;
}

// MakeMesh takes the vertex list apart from the object; handing it the object's own list builds
// the mesh on the positions exactly as the walk stored them.
Qn3dsMeshData Mesh(const Qn3dsObject &o) {
  Qn3dsMeshData mesh;
  Qn3dsLoader::MakeMesh(o, o.vertices, &mesh);
  return mesh;
}

}  // namespace

// The reader's chunk table: containers walked, data chunks handled, other ids skipped.
TEST(Tds, ChunkTableNamesContainersAndHandlers) {
  struct Row {
    uint16_t id;
    const char *name;
    bool container;
  };
  // "Object Block" is no container here although other chunks nest in it: it has a handler, since
  // a name comes before its children.
  const Row rows[] = {{0x4D4D, "Main", true},           {0x3D3D, "Object Mesh", true},
                      {0x4000, "Object Block", false},  {0x4110, "Vertex list", false},
                      {0xAFFF, "Material", true},       {0xA300, "Map filename", false},
                      {0xB002, "Track info", false},    {0xB024, "Roll track", true},
                      {0x0011, "RGB byte", false}};
  for (const Row &r : rows) {
    const Qn3dsChunkDesc *d = Qn3dsLoader::FindChunk(r.id);
    ASSERT_NE(nullptr, d) << std::hex << r.id;
    EXPECT_STREQ(r.name, d->name);
    // A null handler is what marks a container, so a table entry that loses its handler turns into
    // one.
    EXPECT_EQ(r.container, d->handler == nullptr) << r.name;
  }
  EXPECT_EQ(nullptr, Qn3dsLoader::FindChunk(0x0000));
  EXPECT_EQ(nullptr, Qn3dsLoader::FindChunk(0x4200));
}

// One reader per file: no data for a missing or empty file (Load answers 0 and builds
// nothing); a file of one empty header loads nothing and succeeds.
TEST(Tds, TheReaderLoadsOnlyAFileItCouldRead) {
  // A plain TEST has no fixture, so this one makes its own scene and has to delete all objects
  // itself at the end.
  QnSceneManager *scene = QuonCreateSceneManager("Tds");
  Qn3dsLoader missing((testing::TempDir() + "missing.3ds").c_str());
  EXPECT_FALSE(missing.HasData());
  EXPECT_EQ(0, missing.Load(scene, nullptr, nullptr));
  ASSERT_TRUE(fixtures::WriteFile("empty.3ds", Bytes()));
  Qn3dsLoader empty("empty.3ds");
  EXPECT_EQ(0, empty.Load(scene, nullptr, nullptr));
  // Six bytes make one whole header: id 0x4D4D, low byte first, then a length of 0. The file
  // counts as data, so Load answers 1 where the empty file gave 0.
  ASSERT_TRUE(fixtures::WriteFile("header.3ds", Bytes{0x4D, 0x4D, 0, 0, 0, 0}));
  Qn3dsLoader header("header.3ds");
  EXPECT_TRUE(header.HasData());
  EXPECT_EQ(1, header.Load(scene, nullptr, nullptr));
  EXPECT_TRUE(header.m_Model.objects.empty());
  ASSERT_TRUE(fixtures::WriteFile("cube.3ds", fixtures::TdsCubeFile(false)));
  Qn3dsLoader cube("cube.3ds");
  QnObjectArray list;
  EXPECT_EQ(1, cube.Load(scene, nullptr, &list));
  ASSERT_EQ(1u, cube.m_Model.objects.size());
  // The model keeps the name from the file; the "x3ds_" prefix belongs to the moveable built from
  // it.
  EXPECT_NE(nullptr, scene->GetObjectByName(("x3ds_" + cube.m_Model.objects[0].name).c_str()));
  // The list is still alive here, unlike in the fixture tests, where it is destroyed before
  // TearDown deletes the objects. It is therefore emptied by hand first.
  list.Clear();
  QuonDeleteAllObjects();
}

// Eight corners stay eight vertices, and six sides of two triangles each give the 12 faces.
TEST(Tds, CubeWithoutGroupsSharesOneVertexPerCornerWithTheMeanNormal) {
  Qn3dsModel model = Parse(fixtures::TdsCubeFile(false));
  ASSERT_EQ(1u, model.objects.size());
  Qn3dsMeshData mesh = Mesh(model.objects[0]);
  EXPECT_EQ(8u, mesh.positions.size());
  EXPECT_EQ(12u, mesh.faces.size());
  // The corner at the origin: its normal points out of the cube along all three axes.
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    // The cube spans 0 to 1, so p minus 0.5 is the direction from its centre. At p.x = 0 that is
    // -0.5, and the product is positive only when n.x is negative too, that is, when the normal
    // points outwards on that axis.
    const Qn3dsVec &p = mesh.positions[v], &n = mesh.normals[v];
    EXPECT_NEAR(1.0f, std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-5f);
    EXPECT_GT(n.x * (p.x - 0.5f), 0);
    EXPECT_GT(n.y * (p.y - 0.5f), 0);
    EXPECT_GT(n.z * (p.z - 0.5f), 0);
  }
}

// Three sides meet at each corner and no two share a smoothing group, so each corner needs three
// vertices with different normals: 8 * 3 = 24.
TEST(Tds, CubeWithOneGroupPerSideSplitsEveryCornerThreeWays) {
  Qn3dsModel model = Parse(fixtures::TdsCubeFile(true));
  Qn3dsMeshData mesh = Mesh(model.objects[0]);
  EXPECT_EQ(24u, mesh.positions.size());
  // Each side's normal is its face normal: one axis only, pointing outwards.
  for (const Qn3dsMeshData::Face &f : mesh.faces) {
    // For a normal of length 1 the absolute components add up to 1 only when it lies along one
    // axis; a corner's mean normal, about 0.577 on each axis, would give 1.73.
    const Qn3dsVec &n = mesh.normals[(size_t)f.vertex[0]];
    EXPECT_NEAR(1.0f, std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1e-5f);
  }
}

// Exchanging two axes mirrors the model and would turn its triangles inside out; reversing the
// corner order of each face undoes that. The two steps must therefore change together.
TEST(Tds, AxesAreExchangedAndCornersReversed) {
  Qn3dsModel model = Parse(fixtures::TdsCubeFile(false));
  const Qn3dsObject &cube = model.objects[0];
  ASSERT_EQ(8u, cube.vertices.size());
  // File vertex 4 is (0, 0, 1): z up becomes y up.
  EXPECT_EQ(0.0f, cube.vertices[4].x);
  EXPECT_EQ(1.0f, cube.vertices[4].y);
  EXPECT_EQ(0.0f, cube.vertices[4].z);
  // File face 0 is (0, 2, 1): stored as (1, 2, 0).
  EXPECT_EQ(1, cube.faces[0].corner[0]);
  EXPECT_EQ(2, cube.faces[0].corner[1]);
  EXPECT_EQ(0, cube.faces[0].corner[2]);
  // Faces keep the material name as the file has it, while the material records carry the
  // "_mat3DS" suffix. Matching a face to its material has to allow for that difference.
  EXPECT_EQ("Red", cube.faces[0].material);
  EXPECT_EQ("Blue", cube.faces[11].material);
  ASSERT_EQ(2u, model.materials.size());
  EXPECT_EQ("Red_mat3DS", model.materials[0].name);
  EXPECT_FLOAT_EQ(1.0f, model.materials[0].diffuse[0]);
  EXPECT_FLOAT_EQ(0.0f, model.materials[0].diffuse[2]);
}

// Groups are numbered from the highest bit down, and each group overwrites the corner indices of
// its faces, so the lowest bit has the last word. Vertices made for an earlier group stay in the
// list even when no face uses them any more.
TEST(Tds, FaceInTwoGroupsEndsWithTheLowestBitsVertices) {
  fixtures::TdsMesh m;
  m.name = "Two";
  m.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  m.faces = {{0, 1, 2, 0}, {1, 3, 2, 0}};
  // Mask 3 is bits 0 and 1, mask 2 is bit 1 alone. Group 1 covers both faces and their four
  // distinct corners, group 0 only face 0 with three, which makes 4 + 3 = 7 vertices.
  m.smoothing = {3, 2};  // face 0 in groups 0 and 1, face 1 in group 1
  Qn3dsModel model = Parse(fixtures::TdsFile({fixtures::TdsMeshObject(m)}));
  Qn3dsMeshData mesh = Mesh(model.objects[0]);
  // Group 1 numbers all four vertices first (0..3); group 0 then face 0's three (4..6).
  ASSERT_EQ(7u, mesh.positions.size());
  // Face 0 was first given vertices from 0..3 and then moved to 4..6 by group 0; face 1 is not in
  // group 0 and keeps its first ones.
  for (int k = 0; k < 3; ++k) EXPECT_GE(mesh.faces[0].vertex[k], 4);
  for (int k = 0; k < 3; ++k) EXPECT_LT(mesh.faces[1].vertex[k], 4);
}

// With the corners reversed, the edge bits swap ends as well: 1 becomes 4, 4 becomes 1, and the
// middle bit 2 stays, so 7 remains 7. Flags 0x0008 and 0x0800 set no edge bit but choose the wrap
// mode of the whole mesh: 1, 2, or 3 for both, and -1 when neither occurs.
TEST(Tds, EdgeFlagsFollowTheReversedCornersAndWrapFlagsChooseTheMode) {
  struct Case {
    // One value for each of the two faces; the last case sets one wrap flag on each, showing that
    // the mode is gathered over all faces of the mesh.
    uint16_t flags[2];
    int edges0;
    int wrap;
  } cases[] = {
      {{0x0001, 0x0000}, 4, -1}, {{0x0002, 0}, 2, -1}, {{0x0004, 0}, 1, -1},
      {{0x0007, 0}, 7, -1},      {{0x0008, 0}, 0, 1},  {{0x0800, 0}, 0, 2},
      {{0x0008, 0x0800}, 0, 3},
  };
  for (const Case &c : cases) {
    fixtures::TdsMesh m;
    m.name = "Flags";
    m.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.faces = {{0, 1, 2, c.flags[0]}, {0, 1, 2, c.flags[1]}};
    // The parsed model is a temporary that lasts until the end of this statement, which is long
    // enough because Mesh returns its result by value.
    Qn3dsMeshData mesh = Mesh(Parse(fixtures::TdsFile({fixtures::TdsMeshObject(m)})).objects[0]);
    SCOPED_TRACE(c.flags[0]);
    EXPECT_EQ(c.edges0, mesh.faces[0].edgeFlags);
    EXPECT_EQ(c.wrap, mesh.wrapMode);
  }
}

// Objects from the file come first (0 the cube, 1 the camera), then one new record for each dummy
// node. Dummies share a name, so only the node id tells them apart, and looking them up by name
// would merge them into one.
TEST(Tds, DummyNodesGetARecordEachAndCamerasAreMarked) {
  Bytes file = fixtures::TdsFile(
      {fixtures::TdsMeshObject(fixtures::TdsCube(false)),
       TdsChunk(0x4000).Str("Cam").Add(TdsChunk(0x4700).U32(0).U32(0).U32(0).U32(0).U32(0)
                                           .U32(0).U32(0).U32(0))},
      {fixtures::TdsNode(3, "$$$DUMMY", 65535), fixtures::TdsNode(4, "$$$DUMMY", 65535),
       fixtures::TdsNode(5, "Cube", 4)});
  Qn3dsModel model = Parse(file);
  ASSERT_EQ(4u, model.objects.size());
  EXPECT_TRUE(model.objects[1].camera);
  EXPECT_EQ("$$$DUMMY", model.objects[2].name);
  EXPECT_EQ("$$$DUMMY", model.objects[3].name);
  EXPECT_TRUE(model.objects[2].madeByNode);
  EXPECT_EQ(3, model.objects[2].nodeId);
  EXPECT_EQ(4, model.objects[3].nodeId);
  // The node named "Cube" found the existing object and only gave it its parent id 4, the second
  // dummy; no fifth record was made.
  EXPECT_EQ(4, model.objects[0].parentNodeId);
}

// Each kind of name has its own limit, and a longer one is cut without failing the file: 49
// characters for objects, face materials and materials, 201 for textures and 99 for lights.
TEST(Tds, NamesLongerThanTheirFieldsAreCut) {
  std::string longName(250, 'n');  // within the 257 bytes a name read takes
  fixtures::TdsMesh m = fixtures::TdsCube(false);
  m.name = longName;
  m.materials = {{longName, {0}}};
  Qn3dsModel model = Parse(fixtures::TdsFile(
      {fixtures::TdsMaterial(longName, 1, 2, 3, longName), fixtures::TdsMeshObject(m),
       fixtures::TdsLight(longName, 0, 0, 0)}));
  ASSERT_EQ(1u, model.objects.size());
  EXPECT_EQ(49u, model.objects[0].name.size());
  EXPECT_EQ(49u, model.objects[0].faces[0].material.size());
  // The limit holds for the whole stored name, so a long material name leaves no room to add the
  // suffix on top of the 49.
  EXPECT_EQ(49u, model.materials[0].name.size());
  EXPECT_EQ(201u, model.materials[0].texture.size());
  ASSERT_EQ(1u, model.lights.size());
  // The 5 is the "x3ds_" prefix, which a light's name already carries in the model, unlike an
  // object's.
  EXPECT_EQ(5u + 99u, model.lights[0].name.size());  // the current name holds 99
}

// Damaged files: each is walked without reading outside its bytes, then built.
TEST_F(SceneFileTest, DamagedTdsFilesEndTheWalkSafely) {
  Bytes cube = fixtures::TdsCubeFile(false);
  Bytes deep;  // 20000 nested "Main" chunks, each claiming the rest of the file
  for (int i = 0; i < 20000; ++i) {
    // Header i claims the bytes from itself to the end of the file: 120000 for the first, down to
    // 6, a bare header, for the last. All the chunks are consistent, so only the depth is at
    // fault.
    uint32_t length = (uint32_t)(6 * (20000 - i));
    Bytes h = {0x4D, 0x4D, (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16),
               (uint8_t)(length >> 24)};
    deep.insert(deep.end(), h.begin(), h.end());
  }
  fixtures::TdsMesh wild = fixtures::TdsCube(false);
  // This thirteenth face is dropped when the mesh is made, which is why the case below still
  // expects 12.
  wild.faces.push_back({0, 1, 9999, 0});  // a corner outside the vertex list
  // Face 40000 does not exist, so this entry must not be used to index the face list.
  wild.materials.push_back({"Red", {40000}});
  wild.smoothing.assign(40, 1);           // more masks than faces
  wild.uv.assign(100, 0.5f);              // more mappings than vertices
  struct Case {
    const char *name;
    Bytes bytes;
    size_t objects;
    size_t faces;  // faces of the first object's mesh
  } cases[] = {
      {"header of length 0", TdsChunk(0x4D4D).Length(0).Write(), 0, 0},
      {"length below the header", TdsChunk(0x4D4D).Length(3).Write(), 0, 0},
      {"cut in the middle", Bytes(cube.begin(), cube.begin() + (long)cube.size() / 2), 1, 0},
      {"main chunk longer than the file", [&] {
         // Sets the main chunk's four length bytes to 0xFFFFFFFF. The walk is held to the real end
         // of the file, so the cube inside still loads whole.
         Bytes b = cube;
         b[2] = b[3] = b[4] = b[5] = 0xFF;
         return b;
       }(), 1, 12},
      {"nesting deeper than any exporter", deep, 0, 0},
      {"counts beyond the data",
       TdsChunk(0x4D4D).Add(TdsChunk(0x4000).Str("X").Add(
           TdsChunk(0x4100).Add(TdsChunk(0x4110).U16(65535).F32(1)).Add(
               TdsChunk(0x4120).U16(65535).U16(0)))).Write(), 1, 0},
      {"face corner outside the vertex list", fixtures::TdsFile({fixtures::TdsMeshObject(wild)}),
       1, 12},
      {"vertex list outside any object",
       TdsChunk(0x4D4D).Add(TdsChunk(0x4110).U16(1).F32(1).F32(2).F32(3)).Write(), 0, 0},
      {"name without terminator", TdsChunk(0x4000).Str(std::string(5000, 'a')).Write(), 0, 0},
  };
  // Each case runs twice: the bare walk first, to check what the model keeps, then the full load
  // into the same scene, to check that building from it holds too.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Qn3dsModel model = Parse(c.bytes);
    EXPECT_EQ(c.objects, model.objects.size());
    // Cases that expect no object have no first element to make a mesh from.
    if (!model.objects.empty()) {
      EXPECT_EQ(c.faces, Mesh(model.objects[0]).faces.size());
    }
    QnObjectArray list;
    // Damage is not a failed load: the answer is 1 for all of these, even when nothing could be
    // kept.
    EXPECT_EQ(1, QuonLoadSceneFile(File("damaged.3ds", c.bytes).c_str(), m_Scene, nullptr, &list));
  }
}

// A names B's node as its parent and B names A's, while the dummy names itself. Following such
// links upwards would never reach a top.
TEST_F(SceneFileTest, TdsNodeCyclesAndSelfParentsCannotLoop) {
  fixtures::TdsMesh a = fixtures::TdsCube(false), b = fixtures::TdsCube(false);
  a.name = "A";
  b.name = "B";
  std::string path = File("cycle.3ds", fixtures::TdsFile(
      {fixtures::TdsMeshObject(a), fixtures::TdsMeshObject(b)},
      {fixtures::TdsNode(1, "A", 2), fixtures::TdsNode(2, "B", 1), fixtures::TdsNode(3, "$$$DUMMY", 3)}));
  ASSERT_EQ(1, QuonLoadSceneFile(path.c_str(), m_Scene, nullptr, nullptr));
  QnMoveable *ma = Moveable("x3ds_A"), *mb = Moveable("x3ds_B");
  ASSERT_NE(nullptr, ma);
  ASSERT_NE(nullptr, mb);
  // One of the two links is refused: they do not both hold each other.
  EXPECT_FALSE(ma->GetParent() == mb && mb->GetParent() == ma);
  QnMoveable *dummy = Moveable("x3ds_$$$DUMMY");
  ASSERT_NE(nullptr, dummy);
  EXPECT_EQ(nullptr, dummy->GetParent());
}

TEST_F(SceneFileTest, TdsCubeBuildsMoveableMeshAndMaterials) {
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("cube.3ds", fixtures::TdsCubeFile(true)).c_str(), m_Scene,
                                 nullptr, &list));
  // The order is part of the check: materials as the file has them, then the moveable, then its
  // mesh, which keeps the plain name from the file.
  EXPECT_EQ((std::vector<std::string>{"Red_mat3DS", "Blue_mat3DS", "x3ds_Cube", "Cube"}),
            Names(list));
  QnMoveable *cube = Moveable("x3ds_Cube");
  ASSERT_NE(nullptr, cube);
  QnMesh *mesh = cube->GetMesh();
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(24, mesh->GetVertexCount());
  EXPECT_EQ(12, mesh->GetFaceCount());
  EXPECT_STREQ("Red_mat3DS", mesh->GetFaceMaterial(0)->GetName());
  EXPECT_STREQ("Blue_mat3DS", mesh->GetFaceMaterial(11)->GetName());
  QnColor diffuse;
  // Index 1 is "Blue_mat3DS" by the order checked above; the cast itself checks nothing, so a
  // change of that order must be followed here.
  static_cast<QnMaterial *>(list.Seek(1))->GetDiffuse(&diffuse);
  EXPECT_FLOAT_EQ(1.0f, diffuse.b);
  EXPECT_FLOAT_EQ(1.0f, diffuse.a);
  // The default material is made only when a face needs it, and here all faces have a known one.
  EXPECT_EQ(nullptr, QuonGetObjectByName("Default Material"));
}

// Faces 0 to 2 name a material the file does not define and the other nine name none; both kinds
// end up with the same object.
TEST_F(SceneFileTest, TdsFacesWithoutAKnownMaterialShareOneDefaultMaterial) {
  fixtures::TdsMesh m = fixtures::TdsCube(false);
  m.materials = {{"Nowhere", {0, 1, 2}}};
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("bare.3DS", fixtures::TdsFile({fixtures::TdsMeshObject(m)}))
                                     .c_str(),
                                 m_Scene, nullptr, &list));
  QnMesh *mesh = Moveable("x3ds_Cube")->GetMesh();
  ASSERT_NE(nullptr, mesh);
  QnMaterial *first = mesh->GetFaceMaterial(0);
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ("Default Material", first->GetName());
  for (int f = 1; f < 12; ++f) EXPECT_EQ(first, mesh->GetFaceMaterial(f));
  // The default material is left out of the list, so a caller going by the list alone does not see
  // it.
  EXPECT_EQ((std::vector<std::string>{"x3ds_Cube", "Cube"}), Names(list));
}

// Only the top of the file's hierarchy goes under the holder; Arm and Hand hang on their own
// parents and reach it through them.
TEST_F(SceneFileTest, TdsHierarchyAttachesByNodeIdsUnderTheParent) {
  QnMoveable *holder = QuonCreateMoveable(m_Scene, "Holder");
  holder->SetPosition(100, 0, 0);
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(File("arm.3ds", fixtures::TdsHierarchyFile()).c_str(), m_Scene,
                                 holder, &list));
  QnMoveable *base = Moveable("x3ds_Base"), *arm = Moveable("x3ds_Arm"),
             *hand = Moveable("x3ds_Hand");
  ASSERT_TRUE(base && arm && hand);
  EXPECT_EQ(holder, base->GetParent());
  EXPECT_EQ(base, arm->GetParent());
  EXPECT_EQ(arm, hand->GetParent());
  QnObject *lamp = QuonGetObjectByName("x3ds_Lamp");
  ASSERT_NE(nullptr, lamp);
  EXPECT_EQ(QNCID_LIGHT, lamp->GetClassID());
  // Given an object, Seek answers its presence in the list, 0 here; given an index, as elsewhere
  // in these tests, it answers the object.
  EXPECT_EQ(0, list.Seek(lamp));  // lights are not listed
  // The hand's mesh is in its own frame: placed by the moveables, it lands at the holder.
  QnMesh *mesh = hand->GetMesh();
  ASSERT_NE(nullptr, mesh);
  QnVector p;
  // The vertex is read in the mesh's own frame, and Transform then takes it through hand, arm,
  // base and holder. The holder's 100 on x shows that the whole chain was applied, and applied
  // once.
  mesh->GetVertexPosition(0, &p);
  hand->Transform(&p, &p, nullptr);
  EXPECT_NEAR(100.0f, p.x, 1e-4f);
  EXPECT_NEAR(4.0f, p.y, 1e-4f);  // the file's z offset of the hand, now up
  // Gives back the reference from QuonCreateMoveable before TearDown expects the final deletion to
  // answer 0.
  holder->Release();
}

// The refused files come first, so the check in the middle can show that none of them left a cube
// behind; the accepted one must stay last.
TEST_F(SceneFileTest, SceneFilesAreChosenByExtension) {
  Bytes cube = fixtures::TdsCubeFile(false);
  EXPECT_EQ(0, QuonLoadSceneFile(File("cube.obj", cube).c_str(), m_Scene, nullptr, nullptr));
  EXPECT_EQ(0, QuonLoadSceneFile(File("cube", cube).c_str(), m_Scene, nullptr, nullptr));
  // The extension counts only in the last part of the path: in "dir.3ds/cube" the dot belongs to
  // the folder, and the file has none.
  ASSERT_EQ(0, mkdir((m_Dir + "/dir.3ds").c_str(), 0755));
  EXPECT_EQ(0, QuonLoadSceneFile(File("dir.3ds/cube", cube).c_str(), m_Scene, nullptr, nullptr));
  EXPECT_EQ(nullptr, Moveable("x3ds_Cube"));
  // A file without a single byte fails, although damaged files with some content answer 1.
  EXPECT_EQ(0, QuonLoadSceneFile(File("empty.3ds", Bytes()).c_str(), m_Scene, nullptr, nullptr));
  EXPECT_EQ(0, QuonLoadSceneFile((m_Dir + "/missing.3ds").c_str(), m_Scene, nullptr, nullptr));
  // Upper case is accepted, so the extension is compared without regard to case.
  EXPECT_EQ(1, QuonLoadSceneFile(File("CUBE.3DS", cube).c_str(), m_Scene, nullptr, nullptr));
  EXPECT_NE(nullptr, Moveable("x3ds_Cube"));
}

// A texture that cannot be loaded costs only the texture: its material is still built and listed,
// with no texture set and no object left under the missing name.
TEST_F(SceneFileTest, TdsTexturesAreLoadedOrLeftOut) {
  std::string image = File("stripes.bmp", fixtures::WriteBmp(fixtures::Gradient(8, 8, 0, 16, 32, 0xFFFFFF),
                                                            fixtures::BmpOptions()));
  fixtures::TdsMesh m = fixtures::TdsCube(false);
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(
                   File("tex.3ds", fixtures::TdsFile({fixtures::TdsMaterial("Red", 255, 0, 0, image),
                                                      fixtures::TdsMaterial("Blue", 0, 0, 255,
                                                                            m_Dir + "/none.bmp"),
                                                      fixtures::TdsMeshObject(m)}))
                       .c_str(),
                   m_Scene, nullptr, &list));
  // A loaded texture is listed right after its material, under its path as name, which moves Blue
  // to index 2; the seeks below rely on this.
  EXPECT_EQ((std::vector<std::string>{"Red_mat3DS", image, "Blue_mat3DS", "x3ds_Cube", "Cube"}),
            Names(list));
  QnMaterial *red = static_cast<QnMaterial *>(list.Seek(0));
  QnMaterial *blue = static_cast<QnMaterial *>(list.Seek(2));
  EXPECT_EQ(static_cast<QnObject *>(red->GetTexture()), list.Seek(1));
  EXPECT_EQ(nullptr, blue->GetTexture());
  EXPECT_EQ(nullptr, QuonGetObjectByName((m_Dir + "/none.bmp").c_str()));
}
