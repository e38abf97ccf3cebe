// The X file reader: the text and binary forms into frames, mesh builders and face groups,
// the engine objects built from them, and damaged files.
#include <fstream>
#include <sstream>

#include "QnXFile.h"
#include "QuonImageSearch.h"
#include "QnTexture.h"
#include "SceneFileTest.h"
#include "xbin_writer.h"

#ifndef SCENEFILES_TEST_DATA
#error "SCENEFILES_TEST_DATA names the folder of the X test files"
#endif

namespace {

std::string Data(const char *name) { return std::string(SCENEFILES_TEST_DATA) + "/" + name; }

// Binary mode keeps the bytes and line ends as they are on disk, so text cut or copied by the
// tests matches the file.
std::string ReadText(const char *name) {
  std::ifstream in(Data(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Passes the size of the string along with its data, so zero bytes inside the binary cases do not
// end the input early.
int Load(QnXLoader &loader, const std::string &text) {
  return loader.Load(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

}  // namespace

// Follows one mesh outside any frame from the loader into groups. CreateMesh splits the builder's
// faces by material, and each group brings its own vertices, face size, colour and texture name.
TEST(XFile, TopLevelMeshGivesOneGroupPerMaterial) {
  QnXLoader loader;
  ASSERT_EQ(0, loader.LoadFile(Data("one_mesh.x").c_str()));
  EXPECT_TRUE(loader.topFrames.empty());
  ASSERT_EQ(1u, loader.topMeshBuilders.size());
  const QnXMeshBuilder &b = loader.meshBuilders[0];
  EXPECT_EQ("Panel", b.name);
  ASSERT_EQ(2u, b.materials.size());
  EXPECT_EQ("wood.ppm", b.materials[0].texture);
  std::vector<QnXGroup> groups;
  ASSERT_TRUE(b.CreateMesh(&groups));
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(3, groups[0].vertexPerFace);
  EXPECT_EQ(2, groups[0].faceCount);
  // The two triangles have six corners but share an edge, so the group keeps four vertices and
  // refers to them by index.
  EXPECT_EQ(4u, groups[0].vertices.size());
  EXPECT_EQ("wood.ppm", groups[0].texture);
  // Colours are packed as alpha, red, green, blue: here red is FF, green 80 and blue 40.
  EXPECT_EQ(0xFFFF8040u, groups[0].color);
  EXPECT_EQ(4, groups[1].vertexPerFace);
  EXPECT_EQ(0xFF00FF00u, groups[1].color);  // the referenced top-level material
  EXPECT_FLOAT_EQ(-1.0f, groups[1].vertices[0].normal[2]);
  EXPECT_FLOAT_EQ(1.0f, groups[0].vertices[0].v);
}

// Frames and mesh builders lie in flat arrays of the loader; children and visuals are indices into
// them. The test walks from Root down to Leaf through these indices.
TEST(XFile, FramesNestWithTransformsVisualsAndTheirPoseAtTimeZero) {
  QnXLoader loader;
  ASSERT_EQ(0, loader.LoadFile(Data("frames.x").c_str()));
  ASSERT_EQ(1u, loader.topFrames.size());
  ASSERT_EQ(4u, loader.frames.size());
  const QnXFrame &root = loader.frames[0];
  EXPECT_EQ("Root", root.name);
  EXPECT_EQ(10.0f, root.transform[12]);
  ASSERT_EQ(2u, root.children.size());
  const QnXFrame &middle = loader.frames[(size_t)root.children[0]];
  EXPECT_EQ("Middle", middle.name);
  EXPECT_EQ("Empty", loader.frames[(size_t)root.children[1]].name);
  EXPECT_EQ("Leaf", loader.frames[(size_t)middle.children[0]].name);
  // Root and Leaf both show the top-level mesh by reference.
  ASSERT_EQ(1u, root.visuals.size());
  // Equal index lists mean that both frames point at one builder, not at copies of it.
  EXPECT_EQ(root.visuals, loader.frames[(size_t)middle.children[0]].visuals);
  EXPECT_EQ("Tri", loader.meshBuilders[(size_t)root.visuals[0]].name);
  EXPECT_EQ(0xFFFF0000u, loader.meshBuilders[0].vertexColors[0]);
  EXPECT_EQ(5.0f, middle.transform[13]);
  // Replaces the stored transforms in place with the pose at time 0. The y translation of Middle,
  // element 13, goes from the file's 5 to the animation's 7.
  loader.SetAnimationTime0();
  EXPECT_EQ(7.0f, loader.frames[1].transform[13]);
}

TEST(XFile, PolygonsOfVariableSizeAreGivenWithTheirCounts) {
  QnXLoader loader;
  ASSERT_EQ(0, loader.LoadFile(Data("polygons.x").c_str()));
  std::vector<QnXGroup> groups;
  ASSERT_TRUE(loader.meshBuilders[0].CreateMesh(&groups));
  ASSERT_EQ(1u, groups.size());
  // Zero says that the faces differ in size, so faceData must carry the counts: 6 and its six
  // indices, then 3 and its three, 11 entries for two polygons.
  EXPECT_EQ(0, groups[0].vertexPerFace);
  EXPECT_EQ((std::vector<unsigned>{6, 0, 1, 2, 3, 4, 5, 3, 0, 2, 4}), groups[0].faceData);
}

// Each damaged input has to give its particular error code. Compressed files are told apart from
// files that are not X files at all, and excessive nesting from plain damage.
TEST(XFile, DamagedAndUnsupportedFilesAreRefused) {
  std::string frames = ReadText("frames.x");
  std::string deep = "xof 0302txt 0032\n";
  // None of the 5000 frames is closed, so this text is also cut short. The expected result is the
  // nesting error, so the depth limit must strike before the end of the data is reached.
  for (int i = 0; i < 5000; ++i) deep += "Frame {";
  struct Case {
    const char *name;
    std::string text;
    int result;
  } cases[] = {
      {"empty", "", QNXERR_NOTXFILE},
      {"no header", "Mesh { 0;; 0;; }", QNXERR_NOTXFILE},
      {"unknown version", "xof 0102txt 0032\n", QNXERR_NOTXFILE},
      {"unknown float size", "xof 0302txt 0016\n", QNXERR_NOTXFILE},
      {"compressed text", "xof 0302tzip0032\x01\x02", QNXERR_COMPRESSED},
      {"compressed binary", "xof 0303bzip0032\x01\x02", QNXERR_COMPRESSED},
      {"cut in the middle", frames.substr(0, frames.size() / 2), QNXERR_BADFILE},
      {"unclosed unknown object", "xof 0302txt 0032\nStrange { 1; 2; ", QNXERR_BADFILE},
      {"count far beyond the data", "xof 0302txt 0032\nMesh M { 4000000000; 1;2;3;; }",
       QNXERR_BADFILE},
      {"letters where numbers belong", "xof 0302txt 0032\nMesh M { 3; a; b; }", QNXERR_BADFILE},
      {"stray closing brace", "xof 0302txt 0032\n}", QNXERR_BADFILE},
      {"frames nested without end", deep, QNXERR_TOODEEP},
      {"binary cut after a token", std::string("xof 0302bin 0032\x01\x00\xff\xff", 20),
       QNXERR_BADFILE},
      {"binary list longer than the file", std::string("xof 0302bin 0032\x07\x00\xff\xff\xff\x7f", 22),
       QNXERR_BADFILE},
  };
  // The binary cases give their length explicitly, 20 and 22 bytes, because a literal with a zero
  // byte would otherwise be cut there. In the last one a count of 0x7FFFFFFF follows the token,
  // with no data behind it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QnXLoader loader;
    EXPECT_EQ(c.result, Load(loader, c.text));
  }
}

// Bad faces do not fail the load; CreateMesh drops them. Of the three faces in the first mesh, one
// names vertex 7 of three and one has just two corners, which leaves a single triangle.
TEST(XFile, FacesNamingMissingVerticesOrNormalsAreLeftOut) {
  QnXLoader loader;
  ASSERT_EQ(0, Load(loader,
                    "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 3; 3;0,1,2;, "
                    "3;0,1,7;, 2;0,1;; MeshNormals { 1; 0;0;1;; 3; 3;0,0,0;, 3;0,0,0;, "
                    "2;0,0;; } }"));
  std::vector<QnXGroup> groups;
  ASSERT_TRUE(loader.meshBuilders[0].CreateMesh(&groups));
  EXPECT_EQ(1, groups[0].faceCount);
  QnXLoader bad;
  ASSERT_EQ(0, Load(bad, "xof 0302txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }"));
  // The sole face names vertex 9 of three. With no face left CreateMesh reports failure, although
  // the load itself succeeded.
  EXPECT_FALSE(bad.meshBuilders[0].CreateMesh(&groups));
}

// The name is 5004 characters long. The test asks that such a file still loads; it does not look
// at the stored name.
TEST(XFile, TextureNamesAreCutToThePathBuffer) {
  QnXLoader loader;
  std::string text = "xof 0302txt 0032\nMaterial Long { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
                     "TextureFilename { \"" + std::string(5000, 't') + ".ppm\"; } }";
  ASSERT_EQ(0, Load(loader, text));
}

// Loads the frame file under an existing moveable and checks the engine objects made from it:
// frames become moveables with the same nesting, and the top frame hangs below the given parent.
TEST_F(SceneFileTest, XFramesBecomeNestedMoveablesWithMeshes) {
  QnMoveable *holder = QuonCreateMoveable(m_Scene, "Holder");
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(Data("frames.x").c_str(), m_Scene, holder, &list));
  QnMoveable *root = Moveable("Root"), *middle = Moveable("Middle"), *leaf = Moveable("Leaf"),
             *empty = Moveable("Empty");
  // Stops the test here if a name is missing, as the pointers are followed from the next lines on.
  ASSERT_TRUE(root && middle && leaf && empty);
  EXPECT_EQ(holder, root->GetParent());
  EXPECT_EQ(root, middle->GetParent());
  EXPECT_EQ(middle, leaf->GetParent());
  EXPECT_EQ(root, empty->GetParent());
  EXPECT_EQ(nullptr, empty->GetMesh());
  QnMatrix local;
  // Row 3, column 1 of the matrix is element 13 of the frame's transform, so the 7 expected here
  // is the animated value and not the 5 from the file.
  middle->GetLocalMatrix(local);
  EXPECT_FLOAT_EQ(7.0f, local.m[3][1]);  // posed at time 0
  ASSERT_NE(nullptr, middle->GetMesh());
  EXPECT_EQ(4, middle->GetMesh()->GetFaceCount());  // two quads, two triangles each
  EXPECT_EQ(1, leaf->GetMesh()->GetFaceCount());
  // The list runs depth first, with a frame's mesh ahead of its moveable. Tri appears twice
  // because Root and Leaf both show it; Empty has no mesh, and Holder is missing because the load
  // did not create it.
  EXPECT_EQ((std::vector<std::string>{"Tri", "Root", "MiddleMesh", "Middle", "Tri", "Leaf",
                                      "Empty"}),
            Names(list));
  holder->Release();
}

// A mesh outside any frame has no moveable in the file, so the load makes one and gives it the
// mesh's name.
TEST_F(SceneFileTest, XTopLevelMeshGetsAMoveableOfItsName) {
  QnObjectArray list;
  ASSERT_EQ(1, QuonLoadSceneFile(Data("one_mesh.x").c_str(), m_Scene, nullptr, &list));
  EXPECT_EQ((std::vector<std::string>{"Panel"}), Names(list));
  QnMoveable *panel = Moveable("Panel");
  ASSERT_NE(nullptr, panel);
  QnMesh *mesh = panel->GetMesh();
  ASSERT_NE(nullptr, mesh);
  // The groups keep separate vertices, 4 for the triangles and 4 for the quad. The quad is split
  // in two, so the faces number 2 + 2, and faces 2 and 3 are its halves.
  EXPECT_EQ(8, mesh->GetVertexCount());
  EXPECT_EQ(4, mesh->GetFaceCount());
  // Two groups: two materials of the builder's name; the quad's halves share the second.
  QnMaterial *wood = mesh->GetFaceMaterial(0), *shared = mesh->GetFaceMaterial(2);
  ASSERT_TRUE(wood && shared);
  EXPECT_NE(wood, shared);
  EXPECT_STREQ("Panel", wood->GetName());
  EXPECT_STREQ("Panel", shared->GetName());
  EXPECT_EQ(shared, mesh->GetFaceMaterial(3));
  EXPECT_FLOAT_EQ(10.0f, wood->GetPower());
}

// Reads the binary form from memory and expects frames, builders and groups filled just as from
// text.
TEST(XFile, BinaryFormReadsTheSameObjects) {
  fixtures::Bytes square = fixtures::XBinSquare();
  QnXLoader loader;
  ASSERT_EQ(0, loader.Load(square.data(), square.size()));
  ASSERT_EQ(1u, loader.topFrames.size());
  const QnXFrame &frame = loader.frames[0];
  EXPECT_EQ("Holder", frame.name);
  EXPECT_EQ(3.0f, frame.transform[13]);
  ASSERT_EQ(1u, frame.visuals.size());
  const QnXMeshBuilder &b = loader.meshBuilders[0];
  EXPECT_EQ("Square", b.name);
  ASSERT_EQ(1u, b.materials.size());
  EXPECT_EQ("stone.tga", b.materials[0].texture);
  EXPECT_EQ(2.0f, b.materials[0].power);
  std::vector<QnXGroup> groups;
  ASSERT_TRUE(b.CreateMesh(&groups));
  // A quad stays a quad in the group; the split into triangles happens later, when the engine mesh
  // is built.
  EXPECT_EQ(4, groups[0].vertexPerFace);
  EXPECT_EQ(4u, groups[0].vertices.size());
}

// The file names wood.ppm, yet the texture is looked for and named as wood.bmp. The load without
// the image has to come first, before its folder joins the search paths.
TEST_F(SceneFileTest, XTexturesAreAskedForAsBitmapsThroughTheSearchPaths) {
  std::string text = ReadText("one_mesh.x");
  std::string path = Text("panel.x", text);
  // No wood.bmp anywhere: the group's material has no texture.
  ASSERT_EQ(1, QuonLoadSceneFile(path.c_str(), m_Scene, nullptr, nullptr));
  EXPECT_EQ(nullptr, Moveable("Panel")->GetMesh()->GetFaceMaterial(0)->GetTexture());
  EXPECT_EQ(nullptr, QuonGetObjectByName("wood.bmp"));
  // With wood.bmp in a searched folder it is made once and shared by later loads.
  std::string images = fixtures::MakeTempDir("scenefiles-images");
  // The file name is in capitals while the texture is asked for in lower case, so the search must
  // match names without regard to case.
  ASSERT_TRUE(fixtures::WriteFile(images + "/WOOD.BMP",
                                  fixtures::WriteBmp(fixtures::Gradient(4, 4, 0, 1, 2, 0xFFFFFF),
                                                     fixtures::BmpOptions())));
  QuonAddImageSearchPath(images.c_str());
  ASSERT_EQ(1, QuonLoadSceneFile(path.c_str(), m_Scene, nullptr, nullptr));
  // Several loads leave more than one Panel behind. This relies on the lookup giving the one from
  // the latest load, since the first load's material had no texture.
  QnTexture *wood = Moveable("Panel")->GetMesh()->GetFaceMaterial(0)->GetTexture();
  ASSERT_NE(nullptr, wood);
  EXPECT_STREQ("wood.bmp", wood->GetName());
  EXPECT_EQ(nullptr, Moveable("Panel")->GetMesh()->GetFaceMaterial(2)->GetTexture());
  ASSERT_EQ(1, QuonLoadSceneFile(path.c_str(), m_Scene, nullptr, nullptr));
  // Comparing pointers shows that the third load took the existing texture and did not make a
  // second one from the same image.
  EXPECT_EQ(wood, Moveable("Panel")->GetMesh()->GetFaceMaterial(0)->GetTexture());
}
