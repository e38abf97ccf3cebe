// Meshes and triangle and quad meshes: arrays and their edge flags, validity flags, lit modes,
// geometry utilities, channels, callbacks, removal notices, copies, render groups and the
// drawing passes, normals, dissociation and the triangle mesh's scene-file record.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "EngineDisplay.h"
#include "EngineTest.h"
#include "QuonInternal.h"
#include "QuonTestSeams.h"

namespace {
const float kPi = 3.14159265f;

// The memset clears the fields not set here, so whole-vertex memcmp checks compare known bytes.
// The normal points towards -z, the side the drawing tests look from.
QnVertex Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
  QnVertex p;
  memset(&p, 0, sizeof(p));
  p.x = x;
  p.y = y;
  p.z = z;
  p.nz = -1.0f;
  p.u = u;
  p.v = v;
  return p;
}

// A mesh holding the vertices and the triangles given (indices three by three).
QnTriMesh *MakeMesh(QnSceneManager *scene, const std::vector<QnVertex> &vertices,
                    const std::vector<int> &indices, QnMaterial *material = nullptr) {
  // Vertices must go in before faces, because SetFaceVertexIndex refuses an index that is not
  // below the vertex count. Return codes are not checked here, so a wrong index in a test's list
  // leaves that face as SetFaceCount made it.
  QnTriMesh *mesh = QuonCreateTriMesh(scene, "mesh");
  mesh->SetVertexCount((int)vertices.size());
  // The vertices are written straight through the array pointer, so the words arrive exactly as
  // given. An empty list skips the copy, since a mesh without vertices has no array to write to.
  if (!vertices.empty()) memcpy(mesh->GetVerticesPtr(), vertices.data(), vertices.size() * sizeof(QnVertex));
  mesh->SetFaceCount((int)indices.size() / 3);
  // The division drops a trailing group of fewer than three indices. With no indices the mesh has
  // vertices only, which the rotation cases rely on.
  for (size_t f = 0; f < indices.size() / 3; ++f) {
    mesh->SetFaceVertexIndex((int)f, indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]);
    if (material != nullptr) mesh->SetFaceMaterial((int)f, material);
  }
  return mesh;
}

// Two triangles of a unit square facing a camera at -z, sharing the diagonal through four
// vertices.
QnTriMesh *Square(QnSceneManager *scene, QnMaterial *material = nullptr) {
  // The corners run (0,0), (0,1), (1,1), (1,0), and the shared diagonal joins vertices 0 and 2.
  // Several tests depend on these exact counts: four vertices, two faces, highest valid index 3.
  return MakeMesh(scene, {Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0), Vertex(1, 0, 0)},
                  {0, 1, 2, 0, 2, 3}, material);
}

class MeshDrawTest : public EngineDrawTest {
 protected:
  // 1 when the moveable's last draw reached the screen.
  static bool DrewSomething(QnMoveable *m) {
    // Extents whose left lies beyond their right count as nothing drawn. A single column, where
    // left equals right, still counts as drawn.
    RECT r;
    m->GetExtents2D(&r);
    return r.left <= r.right;
  }
};

// Shared by the three callbacks below, which only append to it. A test has to clear it before each
// Render whose order it compares.
std::vector<int> g_Order;
// The logged number tells the kind of callback and its argument apart: the argument itself for
// Pre, 10 for Draw, 20 plus the argument for Post. Arguments below 10 keep the three ranges
// separate.
void Pre(QnDevice *, QnMoveable *, QnMesh *, void *a) { g_Order.push_back(0 + (int)(intptr_t)a); }
void Post(QnDevice *, QnMoveable *, QnMesh *, void *a) { g_Order.push_back(20 + (int)(intptr_t)a); }
void Draw(QnDevice *, QnMoveable *, QnMesh *, void *) { g_Order.push_back(10); }
}  // namespace

using MeshTest = EngineTest;

TEST_F(MeshTest, NewMeshesAreEmptyAndFaceCountsSetEdgeFlags) {
  QnTriMesh *mesh = QuonCreateTriMesh(nullptr, "m");
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(QNCID_TRIMESH, mesh->GetClassID());
  EXPECT_EQ(nullptr, mesh->GetVerticesPtr());
  EXPECT_EQ(nullptr, mesh->GetFacesPtr());
  QnBbox box;
  EXPECT_EQ(QNERR_MESH_NOVERTICES, mesh->GetBbox(&box));
  EXPECT_EQ(0.0f, mesh->GetRadius());
  EXPECT_EQ(1, mesh->GetLitMode());
  EXPECT_NE(nullptr, mesh->GetRenderCallBack());
  // With no arrays at all, the setters report which array is missing instead of a bad index.
  EXPECT_EQ(QNERR_MESH_NOFACES, mesh->SetFaceEdgeFlags(0, 7));
  EXPECT_EQ(QNERR_MESH_NOVERTICES, mesh->SetVertexTextureCoordinates(0, 0, 0));

  // Faces made when the mesh had none start with all three edge bits set (7). Compare the growth
  // from 4 to 6 below, where the added faces start at 0.
  ASSERT_EQ(0, mesh->SetFaceCount(4));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(7u, mesh->GetFacesPtr()[i].edgeFlags);
    EXPECT_EQ(nullptr, mesh->GetFaceMaterial(i));
  }
  // The value 5 differs from both starting values, 7 and 0, so it shows that face 1 was kept
  // through the growth and not set up again.
  ASSERT_EQ(0, mesh->SetFaceEdgeFlags(1, 5));
  ASSERT_EQ(0, mesh->SetFaceCount(6));
  EXPECT_EQ(5u, mesh->GetFacesPtr()[1].edgeFlags);
  EXPECT_EQ(7u, mesh->GetFacesPtr()[3].edgeFlags);
  for (int i = 4; i < 6; ++i) {
    QnFace f;
    mesh->GetFace(i, &f);
    EXPECT_EQ(0u, f.edgeFlags);
    // The OR of the four indices is zero only when each of them is zero.
    EXPECT_EQ(0, f.a | f.b | f.c | f.d);
    EXPECT_EQ(nullptr, f.material);
  }
  // Asking for a face just past the end or before the start gives null, the same answer as a face
  // without a material.
  EXPECT_EQ(nullptr, mesh->GetFaceMaterial(6));
  EXPECT_EQ(nullptr, mesh->GetFaceMaterial(-1));
}

TEST_F(MeshTest, RangesAndIndicesAreCheckedAgainstTheArrays) {
  QnTriMesh *mesh = Square(nullptr);
  std::vector<QnVertex> out(4);
  EXPECT_EQ(0, mesh->GetVertices(0, 4, out.data()));
  EXPECT_EQ(1.0f, out[2].x);
  // Against four vertices: 1+4 ends at 5, -1 starts before the array, 0+5 is one too long, 4+1
  // starts at the count, and the last has a negative length. Reading and writing must refuse the
  // same ranges.
  struct Case {
    int first, n;
  } bad[] = {{1, 4}, {-1, 1}, {0, 5}, {4, 1}, {2, -1}};
  for (const Case &c : bad) {
    EXPECT_EQ(E_INVALIDARG, mesh->GetVertices(c.first, c.n, out.data())) << c.first << "," << c.n;
    EXPECT_EQ(E_INVALIDARG, mesh->SetVertices(c.first, c.n, out.data()));
  }
  // Face indices from outside name existing vertices only.
  EXPECT_EQ(E_INVALIDARG, mesh->SetFaceVertexIndex(0, 0, 1, 4));
  EXPECT_EQ(E_INVALIDARG, mesh->SetFaceVertexIndex(0, -1, 1, 2));
  EXPECT_EQ(E_INVALIDARG, mesh->SetFaceVertexIndex(2, 0, 1, 2));
  QnFace f;
  mesh->GetFace(0, &f);
  // SetFace takes the indices inside a whole face record, so it needs the same check as
  // SetFaceVertexIndex.
  f.c = 70000;
  EXPECT_EQ(E_INVALIDARG, mesh->SetFace(0, &f));
  int a, b, c;
  // Reads the face back to show that the refused calls wrote nothing: its third index is still 2,
  // neither 4 nor 70000.
  mesh->GetFaceVertexIndex(0, &a, &b, &c);
  EXPECT_EQ(2, c);
  EXPECT_EQ(E_INVALIDARG, mesh->SetFaceMaterial(0, nullptr));
  EXPECT_EQ(E_INVALIDARG, mesh->SetGlobalMaterial(nullptr));
}

TEST_F(MeshTest, ValidityFlagsFollowWhatChanges) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMaterial *m1 = QuonCreateMaterial(scene, "m1");
  QnMaterial *m2 = QuonCreateMaterial(scene, "m2");
  QnTriMesh *mesh = Square(scene, m1);
  QnVector v(1, 2, 3);
  QnVertex vertex = Vertex(0, 0, 0);
  // The cases run in order on one mesh, so each sees what the earlier ones left. Setting the
  // "same" material works because Square gave face 0 m1, and SetGlobalMaterial later undoes the
  // switch to m2. SetVertexCount passes the current count, 4, and still clears both flags.
  struct Case {
    const char *what;
    std::function<void()> change;
    bool clearsBounds, clearsRenderData;
  } cases[] = {
      {"SetVertexCount", [&] { mesh->SetVertexCount(4); }, true, true},
      {"SetVertex", [&] { mesh->SetVertex(0, &vertex); }, true, false},
      {"SetVertexPosition", [&] { mesh->SetVertexPosition(0, &v); }, true, false},
      {"SetVertexNormal", [&] { mesh->SetVertexNormal(0, &v); }, true, false},
      {"TranslateVertices", [&] { mesh->TranslateVertices(&v); }, true, false},
      {"ScaleVertices", [&] { mesh->ScaleVertices(2.0f, nullptr); }, true, false},
      {"RotateVertices", [&] { mesh->RotateVertices(&v, 0.1f); }, true, false},
      {"SetFaceCount", [&] { mesh->SetFaceCount(2); }, false, true},
      {"SetFaceVertexIndex", [&] { mesh->SetFaceVertexIndex(0, 0, 1, 2); }, false, true},
      {"SetFaceEdgeFlags", [&] { mesh->SetFaceEdgeFlags(0, 3); }, false, true},
      {"SetFaceMaterial same", [&] { mesh->SetFaceMaterial(0, m1); }, false, false},
      {"SetFaceMaterial other", [&] { mesh->SetFaceMaterial(0, m2); }, false, true},
      {"SetGlobalMaterial", [&] { mesh->SetGlobalMaterial(m1); }, false, true},
      {"SetFaceNormal", [&] { mesh->SetFaceNormal(0, &v); }, false, false},
      {"SetVertexColor", [&] { mesh->SetVertexColor(0, 0xFF00FF00u); }, false, false},
      {"SetVertexTextureCoordinates", [&] { mesh->SetVertexTextureCoordinates(0, 1, 1); }, false, false},
      {"SetLitMode", [&] { mesh->SetLitMode(QNMESH_PRELIT, 1); mesh->SetLitMode(QNMESH_LIT, 1); }, false, true},
      {"RemoveFaceMaterial", [&] { mesh->RemoveFaceMaterial(1); mesh->SetFaceMaterial(1, m1); }, false, true},
      {"DissociateFace", [&] { mesh->DissociateFace(0); }, true, true},
  };
  for (const Case &c : cases) {
    // Both flags are brought back to 1 before each change, so a 0 afterwards comes from that
    // change alone and not from an earlier case.
    ASSERT_EQ(0, mesh->UpdateBoundingVolumes());
    ASSERT_EQ(0, mesh->CreateRenderGroups());
    c.change();
    EXPECT_EQ(c.clearsBounds ? 0 : 1, mesh->IsBoundsValid()) << c.what;
    EXPECT_EQ(c.clearsRenderData ? 0 : 1, mesh->IsRenderDataValid()) << c.what;
  }
}

TEST_F(MeshTest, BoundsAndRotations) {
  // The box spans x -1 to 3, y 0 to 2 and z 0 to 4, so the extremes come from different vertices.
  QnTriMesh *mesh = MakeMesh(nullptr, {Vertex(-1, 0, 0), Vertex(3, 2, 0), Vertex(1, 1, 4)}, {0, 1, 2});
  QnBbox box;
  ASSERT_EQ(0, mesh->GetBbox(&box));
  EXPECT_EQ(3.0f, box.maxX);
  EXPECT_EQ(-1.0f, box.minX);
  EXPECT_EQ(4.0f, box.maxZ);
  QnVector center;
  mesh->GetBaryCenter(&center);
  EXPECT_FLOAT_EQ(1.0f, center.x);
  EXPECT_FLOAT_EQ(1.0f, center.y);
  // The radius is half the box diagonal: sides 4, 2 and 4 give sqrt(36) = 6, so 3.
  EXPECT_FLOAT_EQ(std::sqrt(16.0f + 4.0f + 16.0f) / 2, mesh->GetRadius());

  // A positive quarter turn about z takes +x to +y, and about x it takes +z to -y. The second axis
  // has length 2 but still gives a plain quarter turn, so the axis need not be of unit length.
  struct Case {
    QnVector p, axis, want;
  } rotations[] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{1, 1, 0}, {0, 0, 2}, {-1, 1, 0}},
      {{0, 0, 3}, {1, 0, 0}, {0, -3, 0}},
  };
  for (const Case &c : rotations) {
    QnTriMesh *m = MakeMesh(nullptr, {Vertex(c.p.x, c.p.y, c.p.z)}, {});
    // kPi is a rounded float, so the turned coordinates are compared within 1e-5 and not exactly.
    ASSERT_EQ(0, m->RotateVertices(&c.axis, kPi / 2));
    QnVector got;
    m->GetVertexPosition(0, &got);
    EXPECT_NEAR(c.want.x, got.x, 1e-5f);
    EXPECT_NEAR(c.want.y, got.y, 1e-5f);
    EXPECT_NEAR(c.want.z, got.z, 1e-5f);
  }
  QnVector scale(2, 3, 4), around(1, 1, 1);
  // Each coordinate moves away from the fixed point by its own factor. Vertex 1 is (3, 2, 0): 1 +
  // 2*2 = 5, 1 + 1*3 = 4, 1 + (-1)*4 = -3.
  ASSERT_EQ(0, mesh->ScaleVertices(&scale, &around));
  QnVector p;
  mesh->GetVertexPosition(1, &p);
  EXPECT_EQ(5.0f, p.x);
  EXPECT_EQ(4.0f, p.y);
  EXPECT_EQ(-3.0f, p.z);
}

TEST_F(MeshTest, LitModesSwitchAndKeepTheOtherLayoutAside) {
  // Without vertices the switch succeeds and there is nothing to set aside.
  QnTriMesh *empty = QuonCreateTriMesh(nullptr, "empty");
  EXPECT_EQ(0, empty->SetLitMode(QNMESH_PRELIT, 1));
  EXPECT_EQ(0, empty->GetSavedNormalCount());

  QnTriMesh *mesh = Square(nullptr);
  // A recognisable value is put in first: on a lit mesh without saved colours GetVertexColor
  // returns 0 but leaves the caller's variable alone, so this value must still be there.
  unsigned long color = 0x12345678;
  EXPECT_EQ(0, mesh->SetVertexColor(0, 0xFFFF0000u));  // lit, nothing set aside: nothing changes
  EXPECT_EQ(0, mesh->GetVertexColor(0, &color));
  EXPECT_EQ(0x12345678u, color);
  EXPECT_EQ(-1.0f, mesh->GetVerticesPtr()[0].nz);

  for (int i = 0; i < 4; ++i) {
    // The x component differs per vertex (0, 0.1, 0.2, 0.3), so an entry that ended up with the
    // wrong vertex would show in the later checks.
    QnVector n(0.1f * i, 0.7f, -0.3f);
    mesh->SetVertexNormal(i, &n);
  }
  // A copy is needed, since switching modes reuses the words inside the vertices themselves and
  // the array pointer would show the changed contents.
  std::vector<QnVertex> before(mesh->GetVerticesPtr(), mesh->GetVerticesPtr() + 4);
  // The second argument 1 asks for the layout being left to be kept: the four normals go to the
  // saved array, and the vertex words then hold colours.
  ASSERT_EQ(0, mesh->SetLitMode(QNMESH_PRELIT, 1));
  EXPECT_EQ(4, mesh->GetSavedNormalCount());
  mesh->SetVertexColor(2, 0xFF00FF00u);
  EXPECT_EQ(0xFF00FF00u, mesh->GetVerticesPtr()[2].diffuse);
  QnVector saved;
  // In prelit mode the normal is answered from the saved array, as the vertex no longer holds it.
  mesh->GetVertexNormal(3, &saved);
  EXPECT_FLOAT_EQ(0.3f, saved.x);
  // Going back swaps the roles: the saved normals return to the vertices bit for bit, and the
  // colours, including the green set on vertex 2, are set aside in turn.
  ASSERT_EQ(0, mesh->SetLitMode(QNMESH_LIT, 1));
  EXPECT_EQ(4, mesh->GetSavedColorCount());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(before[i].nx, mesh->GetVerticesPtr()[i].nx);
    EXPECT_EQ(before[i].ny, mesh->GetVerticesPtr()[i].ny);
    EXPECT_EQ(before[i].nz, mesh->GetVerticesPtr()[i].nz);
  }
  mesh->GetVertexColor(2, &color);
  EXPECT_EQ(0xFF00FF00u, color);
  // The set-aside arrays follow the vertex count, so the new vertices have their entries.
  ASSERT_EQ(0, mesh->SetVertexCount(9));
  EXPECT_EQ(9, mesh->GetSavedColorCount());
  EXPECT_EQ(0, mesh->SetVertexColor(8, 0xFF0000FFu));
  mesh->GetVertexColor(8, &color);
  EXPECT_EQ(0xFF0000FFu, color);
  ASSERT_EQ(0, mesh->SetLitMode(QNMESH_PRELIT, 0));  // not kept: the words are read as they are
  // The count is 9 because the array saved by the first switch is still there and grew along with
  // the vertices.
  EXPECT_EQ(9, mesh->GetSavedNormalCount());
  QnVector n(1, 2, 3);
  EXPECT_EQ(0, mesh->SetVertexNormal(8, &n));
  // Removing vertices keeps the set-aside entries with their vertices.
  ASSERT_EQ(0, mesh->DeleteIsolatedVertices());
  // The two faces use vertices 0 to 3 only, so the five added ones go, and both saved arrays
  // shrink from 9 to 4 with them. Vertex 3 must still own the normal with x = 0.3.
  EXPECT_EQ(4, mesh->GetVertexCount());
  EXPECT_EQ(4, mesh->GetSavedNormalCount());
  EXPECT_EQ(4, mesh->GetSavedColorCount());
  mesh->GetVertexNormal(3, &saved);
  EXPECT_FLOAT_EQ(0.3f, saved.x);
}

TEST_F(MeshTest, IsolatedAndEqualVerticesGo) {
  // Vertices 1 and 3 belong to no face. Removing them slides the others down, so the face's
  // indices 0, 2, 4 must become 0, 1, 2, and new vertex 2 is the old vertex 4 with y = 1.
  QnTriMesh *five = MakeMesh(nullptr, {Vertex(0, 0, 0), Vertex(9, 9, 9), Vertex(1, 0, 0),
                                       Vertex(8, 8, 8), Vertex(0, 1, 0)},
                             {0, 2, 4});
  int count = -1;
  ASSERT_EQ(0, five->CountIsolatedVertices(&count));
  EXPECT_EQ(2, count);
  ASSERT_EQ(0, five->DeleteIsolatedVertices());
  EXPECT_EQ(3, five->GetVertexCount());
  int a, b, c;
  five->GetFaceVertexIndex(0, &a, &b, &c);
  EXPECT_EQ(0, a);
  EXPECT_EQ(1, b);
  EXPECT_EQ(2, c);
  QnVector p;
  five->GetVertexPosition(2, &p);
  EXPECT_EQ(1.0f, p.y);

  // Vertices 3 and 4 repeat the positions of 0 and 2. With equal coordinates they merge, leaving 4
  // vertices, and the face 3, 4, 5 becomes 0, 2, 3. With u = 0.5 the positions match but the
  // vertices differ, so all 6 stay.
  for (bool sameUV : {true, false}) {
    float u = sameUV ? 0.0f : 0.5f;
    QnTriMesh *mesh = MakeMesh(nullptr, {Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0),
                                         Vertex(0, 0, 0, u), Vertex(1, 1, 0, u), Vertex(1, 0, 0)},
                               {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(0, mesh->MergeVertices());
    EXPECT_EQ(sameUV ? 4 : 6, mesh->GetVertexCount());
    mesh->GetFaceVertexIndex(1, &a, &b, &c);
    if (sameUV) {
      EXPECT_EQ(0, a);
      EXPECT_EQ(2, b);
      EXPECT_EQ(3, c);
    }
  }
  QnTriMesh *empty = QuonCreateTriMesh(nullptr, "e");
  EXPECT_EQ(QNERR_MESH_NOVERTICES, empty->MergeVertices());
  // With vertices but no faces the call reports the missing faces and does not treat each vertex
  // as isolated.
  empty->SetVertexCount(3);
  EXPECT_EQ(QNERR_MESH_NOFACES, empty->DeleteIsolatedVertices());
}

TEST_F(MeshTest, ChannelsFillFreeRecordsAndMoveDownWhenRemoved) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnTriMesh *mesh = Square(scene);
  // One more material than a mesh has places for channels, so the last can be used to show the
  // refusal and later to take the freed place.
  QnMaterial *materials[11];
  for (QnMaterial *&m : materials) m = QuonCreateMaterial(scene, "channel");
  EXPECT_EQ(-1, mesh->AddChannel(nullptr, nullptr, 0));
  // This has to precede AddChannel: a channel added with 1 as its last argument starts with the
  // mesh's own coordinates, which is how channel 4 comes to hold 0.75 at vertex 1.
  mesh->SetVertexTextureCoordinates(1, 0.25f, 0.75f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(i, mesh->AddChannel(materials[i], mesh, 1));
  EXPECT_EQ(-1, mesh->AddChannel(materials[10], mesh, 0));
  float u = 0, v = 0;
  ASSERT_EQ(0, mesh->GetChannelTextureCoord(4, 1, &u, &v));
  EXPECT_EQ(0.75f, v);
  const QnChannel *c = mesh->GetChannel(0);
  // These default factors multiply what is already on the screen by the channel's colour: source
  // times zero plus destination times source.
  EXPECT_EQ(D3DBLEND_ZERO, c->sourceBlend);
  EXPECT_EQ(D3DBLEND_SRCCOLOR, c->destBlend);
  EXPECT_EQ(1, c->active);
  // Channels 4 to 9 each move down one place, so an index held from before the removal may name
  // another channel. Material 4 is now at 3 and material 6 at 5, and the next channel added gets
  // index 9.
  ASSERT_EQ(0, mesh->RemoveChannel(3));
  EXPECT_EQ(9, mesh->GetChannelCount());
  EXPECT_EQ(materials[4], mesh->GetChannelMaterial(3));
  EXPECT_EQ(9, mesh->AddChannel(materials[10], nullptr, 0));
  EXPECT_EQ(E_INVALIDARG, mesh->RemoveChannel(10));
  EXPECT_EQ(E_INVALIDARG, mesh->SetChannelTextureCoord(0, 4, 0, 0));
  // The lookup takes the material and the owner together; here the owner is the mesh passed to
  // AddChannel.
  EXPECT_EQ(5, mesh->GetChannelByOwner(materials[6], mesh));
  EXPECT_EQ(-1, mesh->GetChannelByOwner(nullptr, nullptr));
  // Channels follow the vertex count.
  ASSERT_EQ(0, mesh->SetVertexCount(6));
  // Vertex 5 exists only since the growth from 4 to 6, so success shows that the channel's
  // coordinate array grew too.
  EXPECT_EQ(0, mesh->SetChannelTextureCoord(2, 5, 1, 1));
  ASSERT_EQ(0, mesh->RemoveChannel(materials[0], mesh));
  EXPECT_EQ(9, mesh->GetChannelCount());
  EXPECT_EQ(QNERR_MESH_NOCHANNELS, QuonCreateTriMesh(nullptr, "x")->RemoveChannel(materials[0], mesh));
}

TEST_F(MeshTest, CallbacksRunInOrderAndRefuseDoubles) {
  QnTriMesh *mesh = QuonCreateTriMesh(nullptr, "m");
  EXPECT_EQ(E_INVALIDARG, mesh->AddPreRenderCallBack(nullptr, nullptr));
  EXPECT_EQ(0, mesh->AddPreRenderCallBack(Pre, (void *)1));
  // A double is the same function with the same argument. The same function with another argument,
  // as on the next call, is a separate entry.
  EXPECT_EQ(QNERR_CALLBACK_ALREADYSET, mesh->AddPreRenderCallBack(Pre, (void *)1));
  EXPECT_EQ(0, mesh->AddPreRenderCallBack(Pre, (void *)2));
  EXPECT_EQ(0, mesh->AddPostRenderCallBack(Post, (void *)1));
  EXPECT_EQ(0, mesh->SetRenderCallBack(Draw, nullptr));
  g_Order.clear();
  EXPECT_EQ(0, mesh->Render(nullptr, nullptr));
  // Pre callbacks run in the order they were added (1, 2), then the drawing routine (10), then
  // Post with argument 1 (20 + 1 = 21).
  EXPECT_EQ((std::vector<int>{1, 2, 10, 21}), g_Order);
  EXPECT_EQ(0, mesh->RemovePreRenderCallBack(Pre, (void *)1));
  EXPECT_EQ(QNERR_CALLBACK_NOTFOUND, mesh->RemovePreRenderCallBack(Pre, (void *)1));
  EXPECT_EQ(QNERR_CALLBACK_NOTFOUND, QuonGetLastWarning());
  // A callback deleted through the registry leaves the mesh.
  QnCallBack *post = static_cast<QnCallBack *>(mesh->GetPostRenderCallBacks()->Seek(0));
  ASSERT_EQ(0, QuonDeleteObject(post));
  EXPECT_EQ(0, mesh->GetPostRenderCallBacks()->GetCount());
  ASSERT_EQ(0, QuonDeleteObject(mesh->GetRenderCallBack()));
  EXPECT_EQ(nullptr, mesh->GetRenderCallBack());
  g_Order.clear();
  mesh->Render(nullptr, nullptr);
  // Only Pre with argument 2 is left. Render still runs it even though the mesh no longer has a
  // drawing routine.
  EXPECT_EQ((std::vector<int>{2}), g_Order);
  int live = LiveObjects();
  ASSERT_EQ(0, QuonDeleteObject(mesh));
  EXPECT_EQ(live - 2, LiveObjects());  // the mesh and its last callback
}

TEST_F(MeshTest, DeletedMaterialsLeaveFacesChannelsAndGroups) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMaterial *m = QuonCreateMaterial(scene, "m");
  QnMaterial *keep = QuonCreateMaterial(scene, "keep");
  QnTriMesh *mesh = Square(scene, m);
  mesh->SetFaceMaterial(1, keep);
  // The deleted material sits on both sides of the one that stays, so removal has to find both
  // entries while the channels move down beneath it.
  mesh->AddChannel(m, nullptr, 0);
  mesh->AddChannel(keep, nullptr, 0);
  mesh->AddChannel(m, nullptr, 0);
  // The groups are built before the deletion so that group 0, which belongs to m by first
  // appearance, can be seen to stay with a null material while the render data is marked stale.
  ASSERT_EQ(0, mesh->CreateRenderGroups());
  ASSERT_EQ(2, mesh->GetGroupCount());
  ASSERT_EQ(0, QuonDeleteObject(m));
  EXPECT_EQ(nullptr, mesh->GetFaceMaterial(0));
  EXPECT_EQ(keep, mesh->GetFaceMaterial(1));
  EXPECT_EQ(1, mesh->GetChannelCount());
  EXPECT_EQ(keep, mesh->GetChannelMaterial(0));
  EXPECT_EQ(nullptr, mesh->GetGroup(0)->material);
  EXPECT_EQ(0, mesh->IsRenderDataValid());
  EXPECT_EQ(QNERR_MATERIAL_NOTFOUND, mesh->RemoveGroupsMaterial(m));
  // A deleted mesh leaves the moveables that drew it.
  QnMoveable *holder = QuonCreateMoveable(scene, "holder");
  holder->SetMesh(mesh);
  ASSERT_EQ(0, QuonDeleteObject(mesh));
  EXPECT_EQ(nullptr, holder->GetMesh());
}

TEST_F(MeshTest, CopiesHaveTheirOwnArraysAndReferenceTheMaterials) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMaterial *m1 = QuonCreateMaterial(scene, "m1");
  QnMaterial *m2 = QuonCreateMaterial(scene, "m2");
  QnTriMesh *mesh = Square(scene, m1);
  mesh->AddChannel(m1, nullptr, 1);
  mesh->AddChannel(m2, nullptr, 1);
  mesh->AddPreRenderCallBack(Pre, nullptr);
  mesh->SetSelected(1);
  ASSERT_EQ(0, mesh->CreateRenderGroups());
  // The use counts are taken just before the copy, so the differences below are the references the
  // copy added. For m2 that is one channel.
  int used1 = m1->IsUsed(), used2 = m2->IsUsed();
  QnObject *place = nullptr;
  ASSERT_EQ(0, mesh->CreateCopy(&place, "copy", scene));
  QnTriMesh *copy = static_cast<QnTriMesh *>(place);
  EXPECT_EQ(QNCID_TRIMESH, copy->GetClassID());
  EXPECT_EQ(used1 + 1 + 2, m1->IsUsed());  // one channel and two faces
  EXPECT_EQ(used2 + 1, m2->IsUsed());
  EXPECT_EQ(m2, copy->GetChannelMaterial(1));
  EXPECT_NE(mesh->GetVerticesPtr(), copy->GetVerticesPtr());
  EXPECT_NE(mesh->GetChannelTextureCoordPtr(0), copy->GetChannelTextureCoordPtr(0));
  // The drawing callback is one object shared by both meshes, while arrays, channel coordinates
  // and group index lists are the copy's own.
  EXPECT_EQ(mesh->GetRenderCallBack(), copy->GetRenderCallBack());
  EXPECT_EQ(1, copy->GetPreRenderCallBacks()->GetCount());
  EXPECT_EQ(1, copy->IsRenderDataValid());
  EXPECT_EQ(1, copy->GetGroupCount());
  EXPECT_NE(mesh->GetGroup(0)->triangleIndices, copy->GetGroup(0)->triangleIndices);
  EXPECT_EQ(1, scene->IsObjectAttached(copy));
  // The shared drawing routine survives the source.
  ASSERT_EQ(0, QuonDeleteObject(mesh));
  EXPECT_NE(nullptr, copy->GetRenderCallBack());

  QnQuadMesh *quad = QuonCreateQuadMesh(scene, "quad");
  ASSERT_NE(nullptr, quad);
  EXPECT_EQ(QNCID_QUADMESH, quad->GetClassID());
  EXPECT_EQ(1, scene->GetQuadMeshArray()->IsHere(quad));
  // Unlike a triangle mesh, a new quad mesh has no drawing routine.
  EXPECT_EQ(nullptr, quad->GetRenderCallBack());
  quad->SetVertexCount(4);
  quad->SetFaceCount(1);
  QnFace f;
  quad->GetFace(0, &f);
  // For quads the fourth index counts too and has the same limit: 3 names the last of four
  // vertices, 4 is refused.
  f.d = 3;
  EXPECT_EQ(0, quad->SetFace(0, &f));
  f.d = 4;
  EXPECT_EQ(E_INVALIDARG, quad->SetFace(0, &f));
  place = nullptr;
  ASSERT_EQ(0, quad->CreateCopy(&place, "quad copy", scene));
  QnQuadMesh *quadCopy = static_cast<QnQuadMesh *>(place);
  EXPECT_STREQ("quad copy", quadCopy->GetName());
  EXPECT_NE(quad->GetID(), quadCopy->GetID());
  EXPECT_NE(quad->GetFacesPtr(), quadCopy->GetFacesPtr());
  EXPECT_EQ(3, quadCopy->GetFacesPtr()[0].d);
  EXPECT_EQ(nullptr, quad->SaveToBuffer());
}

TEST_F(MeshTest, RenderGroupsFollowFirstAppearance) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMaterial *m1 = QuonCreateMaterial(scene, "m1");
  QnMaterial *m2 = QuonCreateMaterial(scene, "m2");
  // The vertices are all alike because only indices and materials decide the grouping.
  std::vector<QnVertex> v(5, Vertex(0, 0, 0));
  QnTriMesh *mesh = MakeMesh(scene, v, {0, 1, 2, 1, 2, 3, 2, 3, 4, 0, 1, 2, 1, 2, 3});
  QnMaterial *order[] = {m1, m2, m1, nullptr, m2};
  // Face 3 keeps its empty material; passing null to SetFaceMaterial would be refused.
  for (int i = 0; i < 5; ++i)
    if (order[i] != nullptr) mesh->SetFaceMaterial(i, order[i]);
  ASSERT_EQ(0, mesh->CreateRenderGroups());
  ASSERT_EQ(3, mesh->GetGroupCount());
  struct Want {
    QnMaterial *material;
    std::vector<uint16_t> faces;
  } want[] = {{m1, {0, 2}}, {m2, {1, 4}}, {nullptr, {3}}};
  // Groups come in the order their material is first met: m1 at face 0, m2 at face 1, none at face
  // 3. Within a group the faces keep ascending order.
  for (int g = 0; g < 3; ++g) {
    const QnRenderGroup *group = mesh->GetGroup(g);
    EXPECT_EQ(want[g].material, group->material);
    EXPECT_EQ(want[g].faces, std::vector<uint16_t>(group->faces, group->faces + group->faceCount));
    EXPECT_EQ(3 * group->faceCount, group->triangleIndexCount);
    // Each triangle has three edges of two indices, hence 6 a face. For face 0, 1, 2 the pairs are
    // 0-1, 1-2 and 2-0.
    EXPECT_EQ(6 * group->faceCount, group->edgeIndexCount);
  }
  const QnRenderGroup *first = mesh->GetGroup(0);
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 4}),
            std::vector<uint16_t>(first->triangleIndices, first->triangleIndices + 6));
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 1, 2, 2, 0}),
            std::vector<uint16_t>(first->edgeIndices, first->edgeIndices + 6));
  QnObjectArray list;
  // The group without a material adds nothing to the list, so three groups give two materials.
  EXPECT_EQ(2, mesh->GetMaterialList(&list));

  // Translucency is recomputed at every rebuild.
  EXPECT_EQ(0, mesh->GetTransparency());
  // A value set by hand lasts only until the next rebuild, which derives it from the materials.
  // Once m2 has alpha 0.5 the rebuild sets it to 1.
  mesh->SetTransparency(1);
  mesh->CreateRenderGroups();
  EXPECT_EQ(0, mesh->GetTransparency());
  m2->SetDiffuse(1.0f, 1.0f, 1.0f, 0.5f);
  mesh->CreateRenderGroups();
  EXPECT_EQ(1, mesh->GetTransparency());

  // 16-bit lists: a vertex beyond 65535 is refused rather than cut.
  QnTriMesh *big = QuonCreateTriMesh(scene, "big");
  big->SetVertexCount(70000);
  big->SetFaceCount(1);
  // The face itself accepts 65536, as it is below 70000. In a 16-bit list that index would wrap to
  // 0, so building the groups has to fail, and it leaves no groups behind.
  ASSERT_EQ(0, big->SetFaceVertexIndex(0, 0, 1, 65536));
  EXPECT_EQ(E_INVALIDARG, big->CreateRenderGroups());
  EXPECT_EQ(0, big->GetGroupCount());
}

TEST_F(MeshTest, NormalsAndDissociation) {
  QnTriMesh *mesh = MakeMesh(nullptr, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)},
                             {0, 1, 2, 1, 3, 2});
  ASSERT_EQ(0, mesh->BuildFaceNormal(0));
  QnVector n;
  mesh->GetFaceNormal(0, &n);
  EXPECT_EQ(0.0f, n.x);
  EXPECT_EQ(0.0f, n.y);
  // The normal follows the order of the corners: (1,0,0) cross (0,1,0) gives +z. Vertex put -1 in
  // the vertex normals, so the +1 read after BuildNormals is a computed value.
  EXPECT_EQ(1.0f, n.z);
  EXPECT_EQ(E_INVALIDARG, mesh->BuildFaceNormal(2));
  ASSERT_EQ(0, mesh->BuildNormals());
  mesh->GetVertexNormal(1, &n);
  EXPECT_FLOAT_EQ(1.0f, n.z);
  mesh->AddChannel(QuonCreateMaterial(nullptr, "c"), nullptr, 0);
  // Vertex 3 is the second corner of face 1 only. After all faces are split, face 1 owns vertices
  // 3, 4 and 5, so this coordinate must turn up at vertex 4.
  mesh->SetChannelTextureCoord(0, 3, 0.5f, 0.25f);
  ASSERT_EQ(0, mesh->DissociateAllFaces());
  EXPECT_EQ(6, mesh->GetVertexCount());
  int a, b, c;
  mesh->GetFaceVertexIndex(1, &a, &b, &c);
  EXPECT_EQ(3, a);
  EXPECT_EQ(4, b);
  EXPECT_EQ(5, c);
  float u, v;
  mesh->GetChannelTextureCoord(0, 4, &u, &v);
  EXPECT_EQ(0.25f, v);
  // Splitting a single face appends three new vertices after the present six, so face 0 moves to
  // 6, 7, 8 and the total is 9.
  ASSERT_EQ(0, mesh->DissociateFace(0));
  EXPECT_EQ(9, mesh->GetVertexCount());
  mesh->GetFaceVertexIndex(0, &a, &b, &c);
  EXPECT_EQ(6, a);
  EXPECT_EQ(8, c);
}

TEST_F(MeshTest, RecordsRoundTripAndDamagedOnesAreRefused) {
  QnSceneManager *scene = QuonCreateSceneManager("S");
  QnMaterial *m = QuonCreateMaterial(scene, "m");
  QnTriMesh *mesh = MakeMesh(scene, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0, 0.5f)},
                             {0, 1, 2, 1, 3, 2}, m);
  unsigned size = 0;
  unsigned char *plain = mesh->SaveToBuffer(&size);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(248u, size);
  // The caller owns the returned buffer and releases it with free.
  free(plain);

  // The mesh is given values that a new one does not have, so each field compared after loading
  // must have come from the record.
  mesh->SetWrapMode(QNWRAP_V);
  mesh->SetFaceEdgeFlags(1, 5);
  mesh->AddChannel(m, scene, 1);
  mesh->SetLitMode(QNMESH_PRELIT, 1);
  unsigned char *record = mesh->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  // The four saved normals take 4 * 12 bytes and the channel's four coordinate pairs 4 * 8; the
  // total is 352.
  EXPECT_EQ(248u + 4 * 12 + 4 + 4 * 8 + 20, size);
  // Puts a 32-bit word together from four bytes, lowest first. The top byte is widened to unsigned
  // before the shift, since shifting it by 24 as an int could reach the sign bit.
  auto word = [&](unsigned at) {
    return (uint32_t)record[at] | record[at + 1] << 8 | record[at + 2] << 16 | (uint32_t)record[at + 3] << 24;
  };
  EXPECT_EQ(size, word(0));
  EXPECT_EQ((uint32_t)mesh->GetID(), word(40));
  EXPECT_EQ(0u, word(36));

  QnTriMesh *read = QuonCreateTriMesh(scene, "read");
  // A record refers to other objects by ID, and loading looks them up in this table. The material
  // and the scene are mapped to their own IDs, so the loaded faces and channel point at the same
  // objects as the source.
  QuonTestBeginIDRemap(1000);
  QuonTestSetRemappedID(m, m->GetID());
  QuonTestSetRemappedID(scene, scene->GetID());
  ASSERT_EQ(0, read->LoadFromBuffer(record, size));
  // Loading enters the new mesh under the ID stored in the record, so that later references to it
  // can be resolved. It is looked up while the table is still open.
  EXPECT_EQ(read, QuonTestGetRemappedObject(mesh->GetID()));
  QuonTestEndIDRemap();
  EXPECT_EQ(0, memcmp(mesh->GetVerticesPtr(), read->GetVerticesPtr(), 4 * sizeof(QnVertex)));
  EXPECT_EQ(0, read->GetLitMode());
  EXPECT_EQ(QNWRAP_V, read->GetWrapMode());
  EXPECT_EQ(4, read->GetSavedNormalCount());
  EXPECT_EQ(m, read->GetFaceMaterial(1));
  EXPECT_EQ(5u, read->GetFacesPtr()[1].edgeFlags);
  ASSERT_EQ(1, read->GetChannelCount());
  EXPECT_EQ(m, read->GetChannelMaterial(0));
  EXPECT_EQ(scene, read->GetChannel(0)->owner);
  float u, v;
  read->GetChannelTextureCoord(0, 3, &u, &v);
  EXPECT_EQ(0.5f, u);
  // Render groups are not taken as valid after a load; they have to be built again.
  EXPECT_EQ(0, read->IsRenderDataValid());

  // Damaged records: each leaves the mesh as it was.
  struct Damage {
    // Each case overwrites the word at one offset and passes a byte count. The face case reaches
    // 44 + 128 of vertices + 48 of saved normals + 36 for face 0, then 4 into face 1. The huge
    // face count times 36 no longer fits in 32 bits, so a size computed that narrowly would wrap.
    const char *what;
    unsigned at;
    uint32_t value;
    unsigned length;
  } damages[] = {
      {"length beyond the bytes", 0, size + 4, size},
      {"fewer bytes than the length", 0, size, size - 1},
      {"vertex count beyond the length", 16, 5, size},
      {"face count beyond the length", 20, 0x10000000, size},
      {"eleven channels", 24, 11, size},
      {"face index beyond the vertices", 44 + 128 + 48 + 36 + 4, 4, size},
      {"channel flag neither 0 nor 1", 44 + 128 + 48 + 72, 2, size},
      {"length shorter than the counts", 0, size - 8, size},
  };
  for (const Damage &d : damages) {
    std::vector<unsigned char> bad(record, record + size);
    // The value is stored lowest byte first, the order the record itself uses.
    for (int k = 0; k < 4; ++k) bad[d.at + k] = (unsigned char)(d.value >> (8 * k));
    QnTriMesh *target = Square(scene, m);
    EXPECT_EQ(QNERR_FILE_LOAD_FAILED, target->LoadFromBuffer(bad.data(), d.length)) << d.what;
    EXPECT_EQ(4, target->GetVertexCount()) << d.what;
    EXPECT_EQ(2, target->GetFaceCount()) << d.what;
  }
  free(record);
}

TEST_F(MeshDrawTest, GroupWithoutMaterialEndsTheMeshAndChannelsRestoreTheirStates) {
  QnMaterial *m1 = QuonCreateMaterial(scene, "m1");
  QnMaterial *m2 = QuonCreateMaterial(scene, "m2");
  QnTriMesh *mesh = MakeMesh(scene, {Vertex(-1, -1, 0), Vertex(-1, 1, 0), Vertex(1, 1, 0), Vertex(1, -1, 0)},
                             {0, 1, 2, 0, 2, 3, 0, 1, 2});
  mesh->SetFaceMaterial(0, m1);
  mesh->SetFaceMaterial(1, m2);
  QnMoveable *m = QuonCreateMoveable(scene, "m");
  m->SetMesh(mesh);
  m->SetPosition(0, 0, 5);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  // Render is called directly so that the last error read next belongs to this mesh. Face 2 has no
  // material and forms the third group.
  mesh->Render(device, m);
  EXPECT_EQ(QNERR_MESH_NOMATERIAL, QuonGetLastError());
  EXPECT_EQ(3, mesh->GetGroupCount());
  mesh->SetFaceMaterial(2, m1);

  mesh->AddChannel(m2, nullptr, 1);
  mesh->SetChannelSourceBlend(0, D3DBLEND_DESTCOLOR);
  mesh->SetVertexTextureCoordinates(2, 0.75f, 0.25f);
  mesh->SetChannelTextureCoord(0, 2, 0.1f, 0.2f);
  mesh->SetWrapMode(QNWRAP_UV);
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_TRUE(DrewSomething(m));
  // Three faces and four vertices are counted once each; the extra channel pass does not raise the
  // totals.
  EXPECT_EQ(3u, scene->GetNbRenderedFaces());
  EXPECT_EQ(4u, scene->GetNbRenderedVertices());
  // The channel pass gives back the states it changed.
  device->SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  mesh->Render(device, m);
  EXPECT_EQ(1u, State(D3DRENDERSTATE_WRAPU));
  EXPECT_EQ(2u, State(D3DRENDERSTATE_WRAPV));
  EXPECT_EQ(0u, State(D3DRENDERSTATE_ALPHABLENDENABLE));
  EXPECT_EQ((DWORD)D3DBLEND_ONE, State(D3DRENDERSTATE_SRCBLEND));
  EXPECT_EQ((DWORD)D3DBLEND_ZERO, State(D3DRENDERSTATE_DESTBLEND));
  EXPECT_EQ(1u, State(D3DRENDERSTATE_ZWRITEENABLE));
  EXPECT_EQ((DWORD)D3DCMP_LESSEQUAL, State(D3DRENDERSTATE_ZFUNC));
  EXPECT_EQ((DWORD)D3DTBLEND_MODULATE, State(D3DRENDERSTATE_TEXTUREMAPBLEND));
  float u, v;
  mesh->GetVertexTextureCoordinates(2, &u, &v);
  // The channel has (0.1, 0.2) at this vertex. After the pass the mesh must still hold its own
  // pair, not the channel's.
  EXPECT_EQ(0.75f, u);
  EXPECT_EQ(0.25f, v);
}

TEST_F(MeshDrawTest, MeshesOutsideTheViewAreNotDrawn) {
  QnMaterial *material = QuonCreateMaterial(scene, "m");
  QnTriMesh *mesh = Square(scene, material);
  // Both moveables share one mesh, and each is outside the view in its own way: one by distance,
  // the other sideways.
  QnMoveable *far = QuonCreateMoveable(scene, "far");
  far->SetMesh(mesh);
  far->SetPosition(0, 0, 6000);
  QnMoveable *aside = QuonCreateMoveable(scene, "aside");
  aside->SetMesh(mesh);
  aside->SetPosition(50, 0, 5);
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_EQ(QNERR_MESH_OUTOFFRUSTUM, QuonGetLastWarning());
  EXPECT_FALSE(DrewSomething(far));
  EXPECT_FALSE(DrewSomething(aside));
  // The shift by half a unit centres the unit square in front of the camera. The hierarchies need
  // no rebuilding for a mere change of position.
  aside->SetPosition(-0.5f, -0.5f, 5);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_TRUE(DrewSomething(aside));
  EXPECT_EQ(1, mesh->IsFullyOnScreen());
}

TEST_F(MeshDrawTest, WireframeEdgesOnlyOnFacesThatFaceTheCamera) {
  QnMaterial *material = QuonCreateMaterial(scene, "wire");
  material->SetFillMode(D3DFILL_WIREFRAME);
  // Wound and lit to face away from the camera.
  QnTriMesh *mesh = MakeMesh(scene, {Vertex(-1, -1, 0), Vertex(-1, 1, 0), Vertex(1, 1, 0)}, {0, 2, 1},
                             material);
  // The face normal comes from the corner order 0, 2, 1 and points to +z, away from the camera,
  // although the vertex normals still point to -z.
  mesh->BuildFaceNormals();
  QnMoveable *m = QuonCreateMoveable(scene, "m");
  m->SetMesh(mesh);
  m->SetPosition(0, 0, 5);
  scene->BuildHierarchies();
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_FALSE(DrewSomething(m));
  // A two-sided material has its edges drawn whichever way the face is turned, so the same mesh
  // now appears.
  material->SetTwoSided(1);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  EXPECT_TRUE(DrewSomething(m));
  // Edge flags 0: no edge is drawn.
  mesh->SetFaceEdgeFlags(0, 0);
  ASSERT_EQ(0, device->DrawSceneHierarchies(scene));
  // The draw before this one left valid extents, so a false result also shows that each draw
  // starts them afresh.
  EXPECT_FALSE(DrewSomething(m));
}
