// Ground mesh information: the face table and its near faces (computed, written and read back,
// damaged near-face files), and the road read from vertex and quad files or built from a strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QnTriMesh.h"
#include "ground_writer.h"
#include "report_capture.h"
#include "rkMeshInfo.h"

namespace {

using fixtures::LanePoint;
using fixtures::RoadQuad;

// A mesh of the given faces over vertices i at (i, i / 2, -i).
QnTriMesh *MakeMesh(const std::vector<std::vector<int>> &faces, int vertices) {
  QnTriMesh *mesh = new QnTriMesh("Route");
  mesh->SetVertexCount(vertices);
  for (int i = 0; i < vertices; ++i) {
    QnVector p = {static_cast<float>(i), i * 0.5f, static_cast<float>(-i)};
    mesh->SetVertexPosition(i, &p);
  }
  mesh->SetFaceCount(static_cast<int>(faces.size()));
  for (size_t f = 0; f < faces.size(); ++f) {
    mesh->SetFaceVertexIndex(static_cast<int>(f), faces[f][0], faces[f][1], faces[f][2]);
    // The z of the normal is the face index, so a test can tell from a normal which face it got.
    // The caller releases the returned mesh.
    QnVector n = {0.0f, 1.0f, static_cast<float>(f)};
    mesh->SetFaceNormal(static_cast<int>(f), &n);
  }
  return mesh;
}

std::vector<uint32_t> Row(rkTable2D<uint32_t> &table, uint32_t index) {
  // The row gives a pointer and a count; copying it into a vector lets whole rows be compared by
  // value, order and length included.
  rkTable2DRow<uint32_t> &row = table.GetRow(index);
  return std::vector<uint32_t>(row.m_Elements, row.m_Elements + row.m_Count);
}

// Face 0 and 1 share only corner 2, face 3 shares corner 0 with face 0 and 5 with face 2.
const std::vector<std::vector<int>> kFaces = {{0, 1, 2}, {2, 3, 4}, {5, 6, 7}, {0, 5, 8}};

// Nine vertices are needed because the highest corner in kFaces is 8. The rkMeshInfo objects are
// locals of the test bodies, so they are gone before TearDown releases the mesh they were built
// on.
struct MeshFixture : ::testing::Test {
  QnTriMesh *mesh = nullptr;
  void SetUp() override { mesh = MakeMesh(kFaces, 9); }
  void TearDown() override { mesh->Release(); }
};

TEST_F(MeshFixture, FacesCarryTheirCornersAndNormal) {
  rkMeshInfo info(mesh, nullptr, nullptr, nullptr, 2);
  ASSERT_EQ(info.GetFaceCount(), 4u);
  rkGroundFace *face = info.GetFace(1);
  ASSERT_NE(face, nullptr);
  // Face 1 is {2, 3, 4} and vertex i lies at (i, i / 2, -i): corner 0 has x = 2, corner 1 has y =
  // 1.5 and corner 2 has z = -4.
  EXPECT_FLOAT_EQ(face->m_Vertex[0][0], 2.0f);
  EXPECT_FLOAT_EQ(face->m_Vertex[1][1], 1.5f);
  EXPECT_FLOAT_EQ(face->m_Vertex[2][2], -4.0f);
  EXPECT_FLOAT_EQ(face->m_Normal[2], 1.0f);
  EXPECT_EQ(info.GetFace(40), info.GetFace(3)) << "an index beyond the faces is clamped";
}

TEST_F(MeshFixture, NearFacesShareACornerAndNeverListTheFaceItself) {
  rkMeshInfo info(mesh, nullptr, nullptr, nullptr, 2);
  // The rows are in rising face order. Face 0 meets face 1 at vertex 2 and face 3 at vertex 0; one
  // shared corner is enough, a common edge is not needed.
  EXPECT_EQ(Row(info.m_NearFaces, 0), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(Row(info.m_NearFaces, 1), (std::vector<uint32_t>{0}));
  EXPECT_EQ(Row(info.m_NearFaces, 2), (std::vector<uint32_t>{3}));
  EXPECT_EQ(Row(info.m_NearFaces, 3), (std::vector<uint32_t>{0, 2}));
  // Row 3 holds two entries, so position 9 is clamped to the last of them, face 2.
  EXPECT_EQ(info.GetNearFace(3, 9), 2u);
  EXPECT_EQ(info.GetNearFaces(9).m_Count, 2u) << "beyond the last row: the last row";
}

TEST(MeshInfo, NearFacesStopAtTenComputedAndFifteenWritten) {
  // Seventeen faces round vertex 0: each has sixteen near faces.
  std::vector<std::vector<int>> fan;
  // Face i takes the vertices 0, i + 1 and i + 2, so the last face, 16, reaches vertex 18 and the
  // mesh needs 19 vertices.
  for (int i = 0; i < 17; ++i) fan.push_back({0, i + 1, i + 2});
  QnTriMesh *mesh = MakeMesh(fan, 19);
  {
    // Both infos live in an inner block so that they are destroyed before the mesh is released.
    rkMeshInfo computed(mesh, nullptr, nullptr, nullptr, 2);
    // Faces are taken in rising order until the row is full, so face 0 keeps 1 to 10 and loses 11
    // to 16.
    EXPECT_EQ(Row(computed.m_NearFaces, 0),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    rkMeshInfo written(mesh, nullptr, nullptr, nullptr, RKMESHINFO_WRITE_NEARFACES);
    // In the writing mode the limit is 15. Face 16 touches faces 0 to 15, keeps 0 to 14 and drops
    // 15, so the entry at position 14 is face 14.
    EXPECT_EQ(written.m_NearFaces.GetRow(16).m_Count, 15u);
    EXPECT_EQ(written.GetNearFace(16, 14), 14u);
  }
  mesh->Release();
}

TEST_F(MeshFixture, WrittenNearFacesReadBackAsComputed) {
  rkMeshInfo written(mesh, nullptr, nullptr, nullptr, RKMESHINFO_WRITE_NEARFACES);
  // The file is read while the object that wrote it is still alive, so it must be complete as soon
  // as the constructor returns.
  const std::string text = fixtures::ReadRawFile("nfaces.pts");
  // One line per face: the count between the two # signs, then the near faces, here 1 and 3 for
  // face 0. With its padding and line end that makes 25 characters.
  EXPECT_EQ(text.substr(0, 25), "#nf     2#      1      3\n");
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "one more line end after the last face";
  // Capturing before the read makes a refused file show up as a report, and not only as differing
  // rows.
  ReportCapture reports;
  rkMeshInfo read(mesh, "nfaces.pts", nullptr, nullptr, 2);
  EXPECT_EQ(reports.Total(), 0u);
  rkMeshInfo computed(mesh, nullptr, nullptr, nullptr, 2);
  for (uint32_t f = 0; f < 4; ++f) {
    EXPECT_EQ(Row(read.m_NearFaces, f), Row(computed.m_NearFaces, f)) << f;
  }
}

TEST(MeshInfo, NoFacesWritesOneLineEnd) {
  QnTriMesh *mesh = MakeMesh({}, 3);
  { rkMeshInfo written(mesh, nullptr, nullptr, nullptr, RKMESHINFO_WRITE_NEARFACES); }
  // Without faces all that remains is the extra line end that closes every written file.
  EXPECT_EQ(fixtures::ReadRawFile("nfaces.pts"), "\n");
  mesh->Release();
}

TEST_F(MeshFixture, NearFaceFilesWithAHeaderAndEitherLineEndRead) {
  // The rows differ on purpose from what the mesh would give: face 0 would compute to {1, 3}, and
  // the last row is not in rising order. That shows the file replaces the computed rows and that
  // its order is kept.
  const std::vector<std::vector<int>> rows = {{3}, {0, 2}, {}, {1, 2, 0}};
  ASSERT_TRUE(fixtures::WriteNearFacesFile("Crlf.nfa", rows, {"Faces voisines", "route"}));
  ASSERT_TRUE(fixtures::WriteNearFacesFile("Lf.nfa", rows, {}, fixtures::LineEnd::Lf));
  for (const char *name : {"Crlf.nfa", "Lf.nfa"}) {
    rkMeshInfo info(mesh, nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(info.ReadNearFaces(name), 1) << name;
    EXPECT_EQ(Row(info.m_NearFaces, 0), (std::vector<uint32_t>{3})) << name;
    EXPECT_EQ(Row(info.m_NearFaces, 2), (std::vector<uint32_t>{})) << name;
    EXPECT_EQ(Row(info.m_NearFaces, 3), (std::vector<uint32_t>{1, 2, 0})) << name;
  }
}

TEST_F(MeshFixture, NearFaceIndicesPastTheFacesAreKeptForTheClampedFaceAccess) {
  // The mesh has faces 0 to 3, so 4 is the first index past the end and 99 lies far beyond it. The
  // reader stores both without a report, so users of the table must go through GetFace, which
  // clamps.
  ASSERT_TRUE(fixtures::WriteRawFile("Loin.nfa", "#nf 2#  4  99\n#nf 0#\n#nf 0#\n#nf 1#  7\n"));
  ReportCapture reports;
  rkMeshInfo info(mesh, "Loin.nfa", nullptr, nullptr, 2);
  EXPECT_EQ(reports.Count("rkMeshInfo::ReadNearFaces"), 0);
  EXPECT_EQ(Row(info.m_NearFaces, 0), (std::vector<uint32_t>{4, 99}));
  EXPECT_EQ(Row(info.m_NearFaces, 3), (std::vector<uint32_t>{7}));
  EXPECT_EQ(info.GetFace(info.GetNearFace(0, 1)), info.GetFace(3)) << "the last face";
}

TEST_F(MeshFixture, DamagedNearFaceFilesFailWithTheirMessage) {
  // The four lines are 10, 13, 7 and 10 characters long. Cutting at 16 stops inside the second
  // line and leaves one row, cutting at 26 stops inside the third and leaves two, and dropping the
  // final line end loses only the fourth.
  const std::string good = "#nf 1#  3\n#nf 2#  0  2\n#nf 0#\n#nf 1#  1\n";
  struct Case {
    const char *what;
    std::string bytes;
    const char *message;
    uint32_t rowsKept;  // rows read before the failure
  };
  const Case cases[] = {
      {"no # at all", "faces voisines\nsans marque\n", "Erreur d'identification du fichier", 0},
      {"empty file", "", "Erreur d'identification du fichier", 0},
      {"ends inside a face line", good.substr(0, 16), "Erreur de structure du fichier", 1},
      {"fewer faces than the mesh", good.substr(0, 26), "Erreur de structure du fichier", 2},
      {"last line without its end", good.substr(0, good.size() - 1),
       "Erreur de structure du fichier", 3},
      {"values missing on the line", "#nf 3#  1\n#nf 1# 0\n#nf 0#\n#nf 0#\n",
       "Erreur de structure du fichier", 0},
      {"count beyond the file", "#nf 2000000000# 1\n", "Erreur de structure du fichier", 0},
      {"negative count", "#nf -1#\n", "Erreur de structure du fichier", 0},
      {"number too long", "#nf 99999999999999999999#\n", "Erreur de structure du fichier", 0},
      {"junk in place of the marker", "#xx 1# 1\n", "Erreur de structure du fichier", 0},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(fixtures::WriteRawFile("Damaged.nfa", c.bytes));
    // A new object for each case starts with the computed rows, so nothing read from an earlier
    // damaged file can carry over.
    rkMeshInfo info(mesh, nullptr, nullptr, nullptr, 2);
    ReportCapture reports;
    EXPECT_EQ(info.ReadNearFaces("Damaged.nfa"), 0) << c.what;
    EXPECT_EQ(reports.Count(std::string("rkMeshInfo::ReadNearFaces -> ") + c.message), 1)
        << c.what;
    // Only the case without its last line end gets this far; its second row must be whole although
    // the read failed later.
    if (c.rowsKept >= 3) {
      EXPECT_EQ(Row(info.m_NearFaces, 1), (std::vector<uint32_t>{0, 2})) << c.what;
    }
    // The row of face 0 has two entries when computed and one in the good file. A count of 0 after
    // an early failure shows that the computed rows are gone too: a failed read does not fall back
    // on them.
    EXPECT_EQ(info.m_NearFaces.GetRow(0).m_Count, c.rowsKept > 0 ? 1u : 0u) << c.what;
  }
  ReportCapture reports;
  rkMeshInfo missing(mesh, "Absent.nfa", nullptr, nullptr, 2);
  EXPECT_EQ(reports.Count("rkMeshInfo::ReadNearFaces -> Fichier introuvable ou non ouvrable"), 1);
}

// ---------------------------------------------------------------------------------------------

std::vector<LanePoint> Sections(int vertices) {
  std::vector<LanePoint> points;
  // Each pair of vertices is one cross section of the road: x alternates between 0 and 4, and the
  // integer division i / 2 moves z on by 10 per pair. Vertex 7 is thus at x = 4, z = 30.
  for (int i = 0; i < vertices; ++i) points.push_back({(i % 2) * 4.0f, (i / 2) * 10.0f});
  return points;
}

std::vector<uint32_t> Corners(rkMeshInfo &info, uint32_t quad) {
  rkQuad *q = info.GetQuad(quad);
  return {q->m_A, q->m_B, q->m_C, q->m_D};
}

TEST(MeshInfo, AClosedStripOfEightVerticesHasFourQuadsJoinedInARing) {
  ASSERT_TRUE(fixtures::WriteStripFile("Circuit.dph", Sections(8), 1));
  rkMeshInfo info(nullptr, nullptr, "Circuit.dph", nullptr, 2);
  ASSERT_EQ(info.m_VertexCount, 8u);
  ASSERT_EQ(info.m_QuadCount, 4u);
  // Quad q takes the vertices 2q to 2q + 3, so neighbours share a cross section. In a closed strip
  // the numbers wrap at the vertex count, which makes the last quad 6, 7, 0, 1.
  EXPECT_EQ(Corners(info, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Corners(info, 2), (std::vector<uint32_t>{4, 5, 6, 7}));
  EXPECT_EQ(Corners(info, 3), (std::vector<uint32_t>{6, 7, 0, 1}));
  // Each row lists the next quad first and the previous one second, both wrapping round the ring:
  // quad 0 has 1 ahead and 3 behind.
  EXPECT_EQ(Row(info.m_NearQuads, 0), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(Row(info.m_NearQuads, 1), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(Row(info.m_NearQuads, 2), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(Row(info.m_NearQuads, 3), (std::vector<uint32_t>{0, 2}));
  EXPECT_FLOAT_EQ(info.GetVertex(7)->m_Z, 30.0f);
  // Faces come from the mesh alone; with none, GetFace has nothing to clamp to and returns null.
  EXPECT_EQ(info.GetFace(0), nullptr);
  EXPECT_EQ(info.GetFaceCount(), 0u);
}

TEST(MeshInfo, AnOpenStripEndsOnItsLastQuad) {
  ASSERT_TRUE(fixtures::WriteStripFile("Open.dph", Sections(8), 0, fixtures::LineEnd::Lf));
  rkMeshInfo info(nullptr, nullptr, "Open.dph", nullptr, 2);
  // Four cross sections without the closing quad leave three quads, one fewer than in the ring.
  ASSERT_EQ(info.m_QuadCount, 3u);
  // The two ends differ: the first quad simply has no previous entry and a row of one, while the
  // last fills its next place with itself. Row lengths therefore vary, and position 0 is the next
  // quad in every row.
  EXPECT_EQ(Row(info.m_NearQuads, 0), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Row(info.m_NearQuads, 1), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(Row(info.m_NearQuads, 2), (std::vector<uint32_t>{2, 1}))
      << "no next quad: the last one stands for itself";
}

TEST(MeshInfo, VerticesAndQuadsFilesReadAsWritten) {
  ASSERT_TRUE(fixtures::WriteVerticesFile("Route.vrt", Sections(6)));
  // The second quad names quad 1, itself, twice; the reader must keep the repeated entries and
  // their number.
  const std::vector<RoadQuad> quads = {{0, 1, 2, 3, {1}}, {2, 3, 4, 5, {0, 1, 1}}};
  ASSERT_TRUE(fixtures::WriteQuadsFile("Route.qad", quads));
  // The same quads are written a second time in the other layout and with the other line end, and
  // both files must give the same result.
  ASSERT_TRUE(fixtures::WriteIniFile("OneLine.qad", fixtures::QuadsLines(quads, false),
                                     fixtures::LineEnd::Lf));
  for (const char *name : {"Route.qad", "OneLine.qad"}) {
    rkMeshInfo info(nullptr, nullptr, "Route.vrt", name, 2);
    ASSERT_EQ(info.m_VertexCount, 6u) << name;
    EXPECT_FLOAT_EQ(info.GetVertex(0)->m_X, 0.0f) << "the line after the count is skipped";
    EXPECT_FLOAT_EQ(info.GetVertex(5)->m_X, 4.0f);
    EXPECT_FLOAT_EQ(info.GetVertex(5)->m_Z, 20.0f);
    ASSERT_EQ(info.m_QuadCount, 2u) << name;
    EXPECT_EQ(Corners(info, 1), (std::vector<uint32_t>{2, 3, 4, 5})) << name;
    EXPECT_EQ(Row(info.m_NearQuads, 1), (std::vector<uint32_t>{0, 1, 1})) << name;
  }
}

TEST(MeshInfo, ANearQuadEntryNamingNoQuadReadsTheLastQuad) {
  ASSERT_TRUE(fixtures::WriteVerticesFile("Route.vrt", Sections(8)));
  ASSERT_TRUE(fixtures::WriteQuadsFile(
      "Route.qad", {{0, 1, 2, 3, {1, 40}}, {2, 3, 4, 5, {0, 2}}, {4, 5, 6, 7, {1, 3}}}));
  rkMeshInfo info(nullptr, nullptr, "Route.vrt", "Route.qad", 2);
  ASSERT_EQ(info.m_QuadCount, 3u);
  // The row keeps the 40 from the file, so its entries are not valid quad numbers by themselves;
  // NearQuad is the access that clamps both the position and the quad it finds there.
  EXPECT_EQ(Row(info.m_NearQuads, 0), (std::vector<uint32_t>{1, 40})) << "kept as written";
  EXPECT_EQ(info.NearQuad(0, 0), 1u);
  EXPECT_EQ(info.NearQuad(0, 1), 2u) << "40 names no quad: the last one";
  EXPECT_EQ(info.NearQuad(2, 1), 2u) << "3 is one past the end";
  EXPECT_EQ(info.NearQuad(0, 5), 2u) << "a position past the row reads its last entry";
}

TEST(MeshInfo, ARoadPartThatCannotBeReadStaysEmpty) {
  ASSERT_TRUE(fixtures::WriteQuadsFile("Route.qad", {{0, 1, 2, 3, {}}}));
  {
    ReportCapture reports;
    rkMeshInfo info(nullptr, nullptr, "Absent.vrt", "Route.qad", 2);
    EXPECT_EQ(reports.Count("Impossible d'ouvrir \"Absent.vrt\""), 1);
    // The quad file exists and is well formed, so a total of one report and no quads show that
    // reading stopped at the missing vertices.
    EXPECT_EQ(reports.Total(), 1u) << "the quads are not read without vertices";
    EXPECT_EQ(info.m_QuadCount, 0u);
    EXPECT_EQ(info.LoadQuads("Absent.vrt", "Route.qad"), 0);
  }
  rkMeshInfo none(nullptr, nullptr, nullptr, nullptr, 2);
  EXPECT_EQ(none.GetFaceCount(), 0u);
  EXPECT_EQ(none.m_VertexCount, 0u);
  EXPECT_EQ(none.m_QuadCount, 0u);
  // Clamping needs at least one element, so on empty tables both getters return null and a caller
  // has to check for it.
  EXPECT_EQ(none.GetQuad(0), nullptr);
  EXPECT_EQ(none.GetVertex(3), nullptr);
  EXPECT_EQ(none.LoadQuads("", "Route.qad"), 0);
}

TEST(MeshInfo, DamagedRoadFilesNeverOverrun) {
  struct Case {
    const char *what;
    const char *file;
    std::string bytes;
    // In the cases below -1 goes with a count that is missing, negative, too large or too small,
    // and 1 with an accepted count, even when records after it are missing.
    int32_t result;
    uint32_t vertices, quads;
  };
  const std::vector<std::string> strip = fixtures::StripLines(Sections(8), 1);
  std::string cutStrip;
  // Eight lines are the five that come before the records and three vertex records. The closing
  // number is lost with the rest, so the strip counts as open: 8 vertices but 3 quads, not 4.
  for (size_t i = 0; i < 8; ++i) cutStrip += strip[i] + "\n";
  const Case cases[] = {
      {"vertices: empty", "D.vrt", "", -1, 0, 0},
      {"vertices: huge count", "D.vrt", "a\nb\n# 999999999\nc\nv 1 2\n", -1, 0, 0},
      {"vertices: negative count", "D.vrt", "a\nb\n# -5\nc\nv 1 2\n", -1, 0, 0},
      {"vertices: fewer records", "D.vrt", "a\nb\n# 5\nc\nv 1 2\n", 1, 5, 0},
      {"strip: too few vertices", "D.dph", "a\nb\n# 2\nc\nd\nv 0 0\nv 1 0\n# 1\n", -1, 2, 0},
      {"strip: cut after three records, closing not read", "D.dph", cutStrip, 1, 8, 3},
      {"strip: closing number 7 is open", "D.dph",
       "a\nb\n# 4\nc\nd\nv 0 0\nv 1 0\nv 0 1\nv 1 1\n# 7\n", 1, 4, 1},
      {"quads: huge near count", "D.qad", "a\nb\n# 1\nc\nf 0 1 2 3 nf 900000000 nf 1\n", 1, 0, 1},
      {"quads: huge count", "D.qad", "a\nb\n# 123456789\nc\n", -1, 0, 0},
      {"quads: cut record", "D.qad", "a\nb\n# 3\nc\nf 0 1 2 3 nf 1 nf 1\nf 2 3", 1, 0, 3},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(fixtures::WriteRawFile(c.file, c.bytes));
    rkMeshInfo info(nullptr, nullptr, nullptr, nullptr, 2);
    const std::string file = c.file;
    int32_t result = 0;
    // The ending of the file name picks the reader, which is called directly so that its return
    // value can be checked.
    if (file == "D.vrt") result = info.ReadVertices(c.file);
    if (file == "D.dph") result = info.ReadStrip(c.file);
    if (file == "D.qad") result = info.ReadQuads(c.file);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(info.m_VertexCount, c.vertices) << c.what;
    // The count announced in the file stands even where records are cut: the last case has 3 quads
    // from one whole record and part of another.
    EXPECT_EQ(info.m_QuadCount, c.quads) << c.what;
    // Every quad below the count must be reachable, including those whose records were cut short
    // or absent.
    for (uint32_t q = 0; q < info.m_QuadCount; ++q) EXPECT_NE(info.GetQuad(q), nullptr);
  }
}

}  // namespace
