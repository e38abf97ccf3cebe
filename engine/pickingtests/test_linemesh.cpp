// Line meshes: the line array and its checks, colours from the lines material, the pick quads
// built at every drawing, copies and removal.
#include <cmath>
#include <cstring>

#include "PickingScene.h"

namespace {
using LineMesh = PickingScene;

// The mesh comes back attached to the scene with n vertices and no lines, so a caller can test the
// vertex checks and the line checks apart.
QnLineMesh *WithVertices(QnSceneManager *scene, int n) {
  QnLineMesh *mesh = QuonCreateLineMesh(scene, "lines");
  mesh->SetVertexCount(n);
  return mesh;
}

// A whole pre-lit vertex: new vertices of a mesh hold no colours of their own.
void SetPosition(QnLineMesh *mesh, int i, float x, float y, float z) {
  // SetVertex takes all eight words at once, so the rest is zeroed first. The diffuse word shares
  // its storage with a lit vertex's normal, and opaque white gives each vertex a known colour
  // before any drawing.
  QnVertex v;
  memset(&v, 0, sizeof(v));
  v.x = x;
  v.y = y;
  v.z = z;
  v.diffuse = 0xFFFFFFFFu;
  mesh->SetVertex(i, &v);
}

// A fresh mesh already has a render callback and can be drawn without further set-up. Its pick
// faces stay NULL until a drawing builds them, and it gives no scene-file record.
TEST_F(LineMesh, NewLineMeshIsPreLitWithoutLines) {
  QnLineMesh *mesh = QuonCreateLineMesh(m_Scene, "lines");
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(QNCID_LINEMESH, mesh->GetClassID());
  EXPECT_EQ(QNMESH_PRELIT, mesh->GetLitMode());
  EXPECT_EQ(0, mesh->GetLinesCount());
  EXPECT_EQ(10, mesh->GetLinesPickWidth());
  EXPECT_EQ(nullptr, mesh->GetPickFacesPtr());
  EXPECT_NE(nullptr, mesh->GetRenderCallBack());
  EXPECT_EQ(nullptr, mesh->SaveToBuffer());
}

TEST_F(LineMesh, LineCountLimitKeepsTheOldLines) {
  QnLineMesh *mesh = WithVertices(m_Scene, 8);
  // New lines are zeroed, so each one starts and ends at vertex 0.
  ASSERT_EQ(0, mesh->SetLineCount(3));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(0, mesh->GetLinesPtr()[k].a);
    EXPECT_EQ(0, mesh->GetLinesPtr()[k].b);
  }
  // Arguments are first line, number of lines, first vertex. Line k joins vertices 2 + k and 3 +
  // k, so the strip reaches vertex 5 of the 8.
  ASSERT_EQ(0, mesh->CreateLineStrip(0, 3, 2));
  const int strip[3][2] = {{2, 3}, {3, 4}, {4, 5}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(strip[k][0], mesh->GetLinesPtr()[k].a);
    EXPECT_EQ(strip[k][1], mesh->GetLinesPtr()[k].b);
  }
  EXPECT_EQ(QNERR_LINEMESH_TOOMANYLINES, mesh->SetLineCount(65536));
  EXPECT_EQ(3, mesh->GetLinesCount());
  EXPECT_EQ(3, mesh->GetLinesPtr()[0].b);
  ASSERT_EQ(0, mesh->SetLineCount(65535));
  EXPECT_EQ(65535, mesh->GetLinesCount());
  EXPECT_EQ(4, mesh->GetLinesPtr()[2].a);  // the first lines are kept
  EXPECT_EQ(0, mesh->GetLinesPtr()[65534].a);
}

// Each operation checks for lines first, then for vertices, then its arguments. The mesh with
// neither therefore answers NOLINES, and bad arguments are reported only by the mesh that has
// both. A line index above the limit gets its own code instead of E_INVALIDARG.
TEST_F(LineMesh, LineOperationsAnswerInTheirOrder) {
  QnLineMesh *empty = QuonCreateLineMesh(m_Scene, "empty");
  QnLineMesh *noVertices = QuonCreateLineMesh(m_Scene, "novertices");
  noVertices->SetLineCount(2);
  QnLineMesh *mesh = WithVertices(m_Scene, 4);
  mesh->SetLineCount(2);
  const uint32_t packed[2] = {0x00030001u, 0x00020000u};
  struct Case {
    const char *what;
    long (*call)(QnLineMesh *, const uint32_t *);
    long onEmpty, onNoVertices, onMesh;
  } cases[] = {
      {"SetLine in range", [](QnLineMesh *m, const uint32_t *) { return m->SetLine(1, 3, 0); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, 0},
      {"SetLine vertex beyond", [](QnLineMesh *m, const uint32_t *) { return m->SetLine(0, 4, 0); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, E_INVALIDARG},
      {"SetLine line beyond", [](QnLineMesh *m, const uint32_t *) { return m->SetLine(2, 0, 1); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, E_INVALIDARG},
      {"SetLine above the limit",
       [](QnLineMesh *m, const uint32_t *) { return m->SetLine(65536, 0, 1); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, QNERR_LINEMESH_TOOMANYLINES},
      {"SetLines", [](QnLineMesh *m, const uint32_t *p) { return m->SetLines(0, 2, p); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, 0},
      {"SetLines past the end", [](QnLineMesh *m, const uint32_t *p) { return m->SetLines(1, 2, p); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, E_INVALIDARG},
      {"CreateLineStrip past the end",
       [](QnLineMesh *m, const uint32_t *) { return m->CreateLineStrip(1, 2, 0); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, E_INVALIDARG},
      {"CreateLineStrip vertex beyond",
       [](QnLineMesh *m, const uint32_t *) { return m->CreateLineStrip(0, 1, 4); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, E_INVALIDARG},
      {"CheckLines", [](QnLineMesh *m, const uint32_t *) { return m->CheckLines(); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, 0},
      {"SortLines", [](QnLineMesh *m, const uint32_t *) { return m->SortLines(); },
       QNERR_LINEMESH_NOLINES, QNERR_LINEMESH_NOVERTICES, 0},
  };
  // The cases share the three meshes and run in table order, so what one writes is still there for
  // the next. Only the full SetLines stores the packed lines. The refused calls after it,
  // CheckLines and SortLines must all leave 1-3 in first place for the checks below.
  for (const Case &c : cases) {
    EXPECT_EQ(c.onEmpty, c.call(empty, packed)) << c.what;
    EXPECT_EQ(c.onNoVertices, c.call(noVertices, packed)) << c.what;
    EXPECT_EQ(c.onMesh, c.call(mesh, packed)) << c.what;
  }
  // The packed words: first index in the low half.
  EXPECT_EQ(1, mesh->GetLinesPtr()[0].a);
  EXPECT_EQ(3, mesh->GetLinesPtr()[0].b);
  EXPECT_EQ(QNERR_LINEMESH_NOVERTICES, noVertices->UpdateLineMesh());
}

TEST_F(LineMesh, CheckLinesDropsLinesBeyondTheLastVertex) {
  QnLineMesh *mesh = WithVertices(m_Scene, 4);
  mesh->SetLineCount(4);
  // The lines are 0-1, 1-7, 2-9 and 3-0. SetLines stores them without checking the vertex indices,
  // which SetLine would refuse. The two bad ones are neighbours, so removing the first moves the
  // second into its place.
  const uint32_t lines[4] = {0x00010000u, 0x00070001u, 0x00090002u, 0x00000003u};
  ASSERT_EQ(0, mesh->SetLines(0, 4, lines));
  ASSERT_EQ(0, mesh->CheckLines());
  ASSERT_EQ(2, mesh->GetLinesCount());
  EXPECT_EQ(0, mesh->GetLinesPtr()[0].a);
  EXPECT_EQ(1, mesh->GetLinesPtr()[0].b);
  EXPECT_EQ(3, mesh->GetLinesPtr()[1].a);
  EXPECT_EQ(0, mesh->GetLinesPtr()[1].b);
  // Every line examined, also those moving into a removed line's place.
  const uint32_t bad[2] = {0x00050000u, 0x00060000u};
  // Two lines remain, so both are overwritten, with 0-5 and 0-6. The list must end up empty.
  ASSERT_EQ(0, mesh->SetLines(0, 2, bad));
  ASSERT_EQ(0, mesh->CheckLines());
  EXPECT_EQ(0, mesh->GetLinesCount());
}

// A horizontal line and a line seen end-on, in front of the default camera.
struct Lines {
  QnLineMesh *mesh;
  QnMoveable *moveable;
};
Lines MakeLines(QnSceneManager *scene, QnMaterial *material) {
  QnLineMesh *mesh = WithVertices(scene, 4);
  SetPosition(mesh, 0, -1.0f, 0.0f, 5.0f);
  SetPosition(mesh, 1, 1.0f, 0.0f, 5.0f);
  SetPosition(mesh, 2, 0.5f, 0.7f, 5.0f);
  SetPosition(mesh, 3, 0.5f, 0.7f, 8.0f);
  mesh->SetLineCount(2);
  mesh->SetLine(0, 0, 1);
  mesh->SetLine(1, 2, 3);
  if (material != nullptr) mesh->SetLinesMaterial(material);
  QnMoveable *m = QuonCreateMoveable(scene, "wire");
  m->SetMesh(mesh);
  return {mesh, m};
}

TEST_F(LineMesh, DrawingColoursTheVerticesFromTheLinesMaterial) {
  QnMaterial *orange = renderscenes::Coloured(m_Scene, "orange", 1.0f, 0.5f, 0.0f, 1.0f);
  Lines lines = MakeLines(m_Scene, orange);
  ASSERT_TRUE(DrawFrame());
  // Half green is cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F. The end-on line's vertices are
  // coloured as well.
  for (int i = 0; i < 4; ++i) {
    unsigned long color = 0;
    lines.mesh->GetVertexColor(i, &color);
    EXPECT_EQ(0xFFFF7F00u, color) << i;
  }
  // The horizontal line through the middle of the screen, in the vertices' colour.
  float sx, sy;
  Project(0.0f, 0.0f, 5.0f, &sx, &sy);
  int drawn = 0;
  // Five rows allow for rounding in the projected row. The mask keeps the top 5, 6 and 5 bits of
  // red, green and blue, so a 16-bit back buffer also matches. Exactly one hit means the line is
  // one pixel thick.
  for (int y = (int)sy - 2; y <= (int)sy + 2; ++y)
    if ((Pixel((int)sx, y) & 0xF8FCF8u) == (0xFF7F00u & 0xF8FCF8u)) ++drawn;
  EXPECT_EQ(1, drawn);
  // A new material alone does not recolour; a change of lines does.
  QnMaterial *blue = renderscenes::Coloured(m_Scene, "blue", 0.0f, 0.0f, 1.0f, 1.0f);
  lines.mesh->SetLinesMaterial(blue);
  ASSERT_TRUE(DrawFrame());
  unsigned long color = 0;
  lines.mesh->GetVertexColor(0, &color);
  EXPECT_EQ(0xFFFF7F00u, color);
  // Writing the same two ends again still counts as a change, so the next drawing takes the blue
  // material.
  lines.mesh->SetLine(0, 0, 1);
  ASSERT_TRUE(DrawFrame());
  lines.mesh->GetVertexColor(0, &color);
  EXPECT_EQ(0xFF0000FFu, color);
}

TEST_F(LineMesh, PickQuadsSpanThePickWidthOnTheScreen) {
  Lines lines = MakeLines(m_Scene, nullptr);
  for (int width : {10, 3}) {
    // The width takes effect at the next drawing, which rebuilds the quads, so it is set first and
    // the vertex pointer is fetched afterwards.
    lines.mesh->SetLinesPickWidth(width);
    ASSERT_TRUE(DrawFrame());
    const QnVertex *v = lines.mesh->GetPickVerticesPtr();
    ASSERT_NE(nullptr, v);
    float px, py;
    Project(-1.0f, 0.0f, 5.0f, &px, &py);
    for (int corner : {0, 3}) {
      float sx, sy;
      Project(v[corner].x, v[corner].y, v[corner].z, &sx, &sy);
      // The line is horizontal, so the corners move only up or down and the sum is the plain pixel
      // distance. The width counts on each side of the line: 10 gives a quad 20 pixels high.
      EXPECT_NEAR((float)width, std::fabs(sx - px) + std::fabs(sy - py), 0.01f) << width;
    }
    // On either side of the line's first end.
    EXPECT_NEAR(-1.0f, v[0].x, 1e-5f);
    EXPECT_NEAR(-v[0].y, v[3].y, 1e-5f);
    EXPECT_NE(0.0f, v[0].y);
    const QnFace *f = lines.mesh->GetPickFacesPtr();
    EXPECT_EQ(0, f[0].a);
    EXPECT_EQ(2, f[0].b);
    EXPECT_EQ(1, f[0].c);
    EXPECT_EQ(3, f[1].b);
    EXPECT_EQ(7u, f[1].edgeFlags);
  }
  // The line seen end-on gives a quad without width, and nothing that is not a number.
  const QnVertex *v = lines.mesh->GetPickVerticesPtr();
  // This line has no sideways direction, and scaling a zero-length vector to unit length would
  // divide by zero. All four corners must stay at x = 0.5.
  for (int i = 4; i < 8; ++i) {
    EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].z)) << i;
    EXPECT_NEAR(0.5f, v[i].x, 1e-5f);
  }
  // Triangles without area have no normal direction, yet the stored normal must still be finite
  // for the ray tests.
  for (int i = 2; i < 4; ++i) {
    const QnFace &f = lines.mesh->GetPickFacesPtr()[i];
    EXPECT_TRUE(std::isfinite(f.nx) && std::isfinite(f.ny) && std::isfinite(f.nz));
  }
}

TEST_F(LineMesh, FewerVerticesAfterADrawingNeverReachPastTheArray) {
  Lines lines = MakeLines(m_Scene, nullptr);
  ASSERT_TRUE(DrawFrame());
  EXPECT_EQ(2, lines.mesh->GetPickLineCount());
  // The end-on line now names vertices that are gone.
  lines.mesh->SetVertexCount(2);
  ASSERT_TRUE(DrawFrame());
  EXPECT_EQ(1, lines.mesh->GetLinesCount());
  EXPECT_EQ(1, lines.mesh->GetPickLineCount());
  float sx, sy;
  Project(0.0f, 0.0f, 5.0f, &sx, &sy);
  EXPECT_EQ(lines.moveable, m_Device->Pick((int)sx, (int)sy, nullptr));
}

TEST_F(LineMesh, PickingFindsALineThroughItsPickQuads) {
  Lines lines = MakeLines(m_Scene, nullptr);
  ASSERT_TRUE(DrawFrame());
  float sx, sy;
  Project(0.3f, 0.0f, 5.0f, &sx, &sy);
  QnIntersectionDesc desc;
  EXPECT_EQ(lines.moveable, m_Device->Pick((int)sx, (int)sy, &desc));
  EXPECT_EQ(lines.moveable, desc.moveable);
  // The distance is only near 5 because the pixel is cut to whole numbers and the ray meets the
  // quad slightly off the line.
  EXPECT_GT(desc.distance, 4.9f);
  EXPECT_LT(desc.distance, 5.1f);
  EXPECT_LE(desc.faceIndex, 1);  // one of the first line's two triangles
  // Inside the moveable's extent (which reaches up to the end-on line) but 12 pixels above the
  // first line: no pick quad there.
  RECT r;
  lines.moveable->GetExtents2D(&r);
  // Row 18 must lie inside the extent, or the miss below would prove nothing about the quads. The
  // line is at row 30 and the default width of 10 covers about rows 20 to 40.
  ASSERT_LE(r.top, 18);
  EXPECT_EQ(nullptr, m_Device->Pick((int)sx, 18, nullptr));
}

TEST_F(LineMesh, CopiesOwnTheirLinesAndShareTheMaterial) {
  QnMaterial *material = renderscenes::Coloured(m_Scene, "m", 1.0f, 1.0f, 1.0f, 1.0f);
  Lines lines = MakeLines(m_Scene, material);
  // A width other than the default 10 shows that the copy takes it over.
  lines.mesh->SetLinesPickWidth(4);
  int used = material->IsUsed();
  QnObject *copy = nullptr;
  ASSERT_EQ(0, lines.mesh->CreateCopy(&copy, "copy", m_Scene));
  QnLineMesh *twin = static_cast<QnLineMesh *>(copy);
  EXPECT_EQ(QNCID_LINEMESH, twin->GetClassID());
  EXPECT_EQ(2, twin->GetLinesCount());
  EXPECT_NE(lines.mesh->GetLinesPtr(), twin->GetLinesPtr());
  EXPECT_EQ(3, twin->GetLinesPtr()[1].b);
  EXPECT_EQ(4, twin->GetLinesPickWidth());
  EXPECT_EQ(material, twin->GetLinesMaterial());
  // The copy holds a reference of its own to the shared material.
  EXPECT_EQ(used + 1, material->IsUsed());
  // Neither mesh has been drawn yet, so there are no pick quads.
  EXPECT_EQ(nullptr, twin->GetPickFacesPtr());
  EXPECT_EQ(E_INVALIDARG, lines.mesh->CreateCopy(&copy, nullptr, m_Scene));
  // Deleting the material or the moveable lets go of them.
  EXPECT_EQ(0, QuonDeleteObject(material));
  EXPECT_EQ(nullptr, lines.mesh->GetLinesMaterial());
  EXPECT_EQ(nullptr, twin->GetLinesMaterial());
  EXPECT_EQ(0, QuonDeleteObject(lines.moveable));
  EXPECT_EQ(0, QuonDeleteObject(lines.mesh));
}

}  // namespace
