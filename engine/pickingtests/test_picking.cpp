// Picking under a pixel and in a rectangle, dragging in each plane choice, and the device's
// 2D frames, on scenes drawn on the headless host.
#include <cmath>

#include "PickingScene.h"

namespace {
using Picking = PickingScene;

QnVector PositionOf(QnMoveable *m) {
  QnVector p;
  m->GetPosition(p);
  return p;
}

// A right triangle filling the lower-left half of the square (-half..half)^2, facing the camera.
QnMoveable *LowerLeftTriangle(QnSceneManager *scene, float half, float z) {
  QnMaterial *material = renderscenes::Coloured(scene, "t", 1.0f, 1.0f, 1.0f, 1.0f);
  QnTriMesh *mesh = QuonCreateTriMesh(scene, "triangle");
  mesh->SetVertexCount(3);
  mesh->SetFaceCount(1);
  const float corners[3][2] = {{-1, -1}, {-1, 1}, {1, -1}};
  for (int k = 0; k < 3; ++k) {
    QnVector p(half * corners[k][0], half * corners[k][1], 0.0f), n(0.0f, 0.0f, -1.0f);
    mesh->SetVertexPosition(k, &p);
    mesh->SetVertexNormal(k, &n);
  }
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceMaterial(0, material);
  mesh->BuildFaceNormals();
  return renderscenes::Place(scene, "triangle", mesh, 0.0f, 0.0f, z);
}

TEST_F(Picking, NearestPickableObjectUnderThePixelIsPicked) {
  QnMoveable *front = Square("front", 1.0f, 0.0f, 0.0f, 5.0f);
  QnMoveable *back = Square("back", 2.0f, 0.0f, 0.0f, 8.0f);
  QnMoveable *hidden = Square("hidden", 1.0f, 0.0f, 0.0f, 4.0f);
  hidden->Hide();
  ASSERT_TRUE(DrawFrame());
  QnIntersectionDesc desc;
  EXPECT_EQ(front, m_Device->Pick(40, 30, &desc));
  EXPECT_EQ(front, desc.moveable);
  EXPECT_NEAR(5.0f, desc.distance, 0.05f);
  EXPECT_EQ(back, m_Device->Pick(40, 8, nullptr));  // above the smaller square
  front->SetPickable(0);
  EXPECT_EQ(back, m_Device->Pick(40, 30, &desc));
  EXPECT_NEAR(8.0f, desc.distance, 0.1f);
  back->SetPickable(0);
  EXPECT_EQ(nullptr, m_Device->Pick(40, 30, nullptr));
  EXPECT_EQ(nullptr, m_Device->Pick(1, 1, nullptr));
}

TEST_F(Picking, AnExtentWithoutTheMeshUnderThePixelPicksNothing) {
  QnMoveable *triangle = LowerLeftTriangle(m_Scene, 1.0f, 5.0f);
  ASSERT_TRUE(DrawFrame());
  float lx, ly, hx, hy;
  Project(-0.6f, -0.6f, 5.0f, &lx, &ly);
  Project(0.6f, 0.6f, 5.0f, &hx, &hy);
  RECT r;
  triangle->GetExtents2D(&r);
  ASSERT_TRUE(hx <= r.right && hy >= r.top);  // the empty corner lies inside the extent
  EXPECT_EQ(triangle, m_Device->Pick((int)lx, (int)ly, nullptr));
  EXPECT_EQ(nullptr, m_Device->Pick((int)hx, (int)hy, nullptr));
}

// The pick ray goes through the pixel where the projection put the object, also away from the
// screen's middle, where dividing the height by the height instead of the width would miss.
TEST_F(Picking, PickingTheProjectedPixelFindsTheObjectAgain) {
  const float places[][3] = {{1.5f, 1.0f, 5.0f}, {-2.0f, -1.2f, 6.0f}, {1.0f, -1.2f, 5.0f},
                             {-1.0f, 1.0f, 4.0f}};
  for (int perspective = 1; perspective >= 0; --perspective) {
    int n = 0;
    std::vector<QnMoveable *> squares;
    for (const float *p : places) {
      char name[16];
      snprintf(name, sizeof(name), "sq%d", n++);
      float half = perspective ? 0.15f : 0.05f;
      float scale = perspective ? 1.0f : 0.25f;
      squares.push_back(Square(name, half, p[0] * scale, p[1] * scale, p[2]));
    }
    if (perspective)
      m_Device->SetPerspectiveProjection();
    else
      m_Device->SetOrthographicProjection();
    ASSERT_TRUE(DrawFrame());
    for (QnMoveable *square : squares) {
      RECT r;
      square->GetExtents2D(&r);
      ASSERT_LT(r.left, r.right) << square->GetName();
      int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
      EXPECT_EQ(square, m_Device->Pick(x, y, nullptr))
          << square->GetName() << (perspective ? " perspective" : " orthographic");
      QuonDeleteObject(square);
    }
  }
}

TEST_F(Picking, RectPickByExtents) {
  QnMoveable *left = Square("left", 0.3f, -1.5f, 0.0f, 5.0f);
  QnMoveable *right = Square("right", 0.3f, 1.5f, 0.0f, 5.0f);
  QnMoveable *big = Square("big", 4.0f, 0.0f, 0.0f, 9.0f);  // beyond the screen
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "sprite");
  sprite->SetMaterial(renderscenes::Coloured(m_Scene, "s", 1, 1, 1, 1));
  sprite->SetSize(0.4f, 0.4f);
  sprite->SetPosition(0.0f, 1.2f, 5.0f);
  ASSERT_TRUE(DrawFrame());
  RECT lr, rr, br, sr;
  left->GetExtents2D(&lr);
  right->GetExtents2D(&rr);
  big->GetExtents2D(&br);
  sprite->GetExtents2D(&sr);
  ASSERT_LT(br.left, lr.left);
  struct Case {
    const char *what;
    RECT rect;
    int fullyInside;
    bool left, right, big, sprite;
  } cases[] = {
      {"screen less its border, fully inside", {1, 1, 78, 58}, 1, true, true, false, true},
      {"whole screen, touching", {0, 0, 79, 59}, 0, true, true, true, true},
      {"around the left square", {lr.left - 1, lr.top - 1, lr.right + 1, lr.bottom + 1}, 1, true,
       false, false, false},
      // Inside the big square on every side: its edges are all outside the rectangle.
      {"inside the big square", {lr.right + 2, lr.top, rr.left - 2, lr.bottom}, 0, false, false,
       false, false},
      {"over the left square's bottom-right corner",
       {lr.right - 1, lr.bottom - 1, lr.right + 1, lr.bottom + 1}, 0, true, false, false, false},
      // Only the edges' ends count: a rectangle across one edge alone does not touch.
      {"across the left square's right edge only",
       {lr.right - 1, lr.top + 1, lr.right + 1, lr.top + 2}, 0, false, false, false, false},
      {"over the left square's middle only", {lr.left + 1, lr.top + 1, lr.right - 1,
       lr.bottom - 1}, 0, false, false, false, false},
      {"over the sprite's top-left corner", {sr.left - 1, sr.top - 1, sr.left + 1, sr.top + 1}, 0,
       false, false, false, true},
  };
  for (const Case &c : cases) {
    QnObjectArray found;
    ASSERT_EQ(0, m_Device->RectPick(&c.rect, &found, c.fullyInside)) << c.what;
    EXPECT_EQ(c.left, found.IsHere(left) != 0) << c.what;
    EXPECT_EQ(c.right, found.IsHere(right) != 0) << c.what;
    EXPECT_EQ(c.big, found.IsHere(big) != 0) << c.what;
    EXPECT_EQ(c.sprite, found.IsHere(sprite) != 0) << c.what;
  }
  // Unpickable objects are left out; objects are put at the front.
  big->SetPickable(0);
  QnObjectArray found;
  RECT all = {0, 0, 79, 59};
  ASSERT_EQ(0, m_Device->RectPick(&all, &found, 0));
  EXPECT_EQ(3, found.GetCount());
  EXPECT_EQ(0, found.IsHere(big));
  EXPECT_EQ(E_INVALIDARG, m_Device->RectPick(&all, nullptr, 0));
}

TEST_F(Picking, NothingToPickBeforeASceneIsDrawn) {
  Square("square", 1.0f, 0.0f, 0.0f, 5.0f);
  QnObjectArray found;
  RECT all = {0, 0, 79, 59};
  EXPECT_EQ(nullptr, m_Device->Pick(40, 30, nullptr));
  EXPECT_EQ(E_INVALIDARG, m_Device->RectPick(&all, &found, 0));
  EXPECT_EQ(nullptr, m_Device->BeginDrag(40, 30, QNDRAG_X, nullptr));
  EXPECT_EQ(0, m_Device->IsInDrag());
}

TEST_F(Picking, DeletedObjectsLeaveTheExtentsAndTheDrag) {
  QnMoveable *front = Square("front", 1.0f, 0.0f, 0.0f, 5.0f);
  QnMoveable *back = Square("back", 2.0f, 0.0f, 0.0f, 8.0f);
  ASSERT_TRUE(DrawFrame());
  int before = m_Device->GetExtents2DCount();
  ASSERT_EQ(front, m_Device->BeginDrag(40, 30, QNDRAG_X, nullptr));
  EXPECT_EQ(0, QuonDeleteObject(front));
  EXPECT_EQ(before - 1, m_Device->GetExtents2DCount());
  EXPECT_EQ(0, m_Device->IsInDrag());
  EXPECT_EQ(nullptr, m_Device->ContinueDrag(45, 30));
  EXPECT_EQ(back, m_Device->Pick(40, 30, nullptr));
  RECT all = {0, 0, 79, 59};
  QnObjectArray found;
  ASSERT_EQ(0, m_Device->RectPick(&all, &found, 0));
  EXPECT_EQ(1, found.GetCount());
}

// Every drag mode from a camera in front and from a camera looking down the world Y axis: the
// components outside the mode never change, a drag back to the grab pixel restores the start,
// and CancelDrag restores it after several moves.
TEST_F(Picking, DragsMoveOnlyAlongTheirMode) {
  for (int view = 0; view < 2; ++view) {
    QnMaterial *material = renderscenes::Coloured(m_Scene, "m", 1.0f, 1.0f, 1.0f, 1.0f);
    QnMoveable *target =
        renderscenes::Place(m_Scene, "target", renderscenes::Cube(m_Scene, "cube", material, 1.0f),
                            0.0f, 0.0f, 5.0f);
    QnMoveable *camera = m_Scene->GetCamera();
    if (view == 1) {
      // Looking straight down on the cube, the world's z running up the screen.
      camera->SetPosition(0.0f, 8.0f, 5.0f);
      QnVector dir(0.0f, -1.0f, 0.0f), up(0.0f, 0.0f, 1.0f), right(1.0f, 0.0f, 0.0f);
      camera->SetOrientation(&dir, &up, &right);
      camera->GetOrientation(dir, up, right);
      ASSERT_NEAR(-1.0f, dir.y, 1e-4f);
    }
    ASSERT_TRUE(DrawFrame());
    const QnVector start = PositionOf(target);
    for (int mode = 1; mode <= 7; ++mode) {
      ASSERT_EQ(target, m_Device->BeginDrag(40, 30, mode, nullptr)) << view << " " << mode;
      EXPECT_EQ(1, m_Device->IsInDrag());
      bool moved = false;
      for (int step : {6, -9, 12}) {
        ASSERT_EQ(target, m_Device->ContinueDrag(40 + step, 30 + step / 2));
        QnVector p = PositionOf(target);
        if ((mode & 1) == 0) {
          EXPECT_NEAR(start.x, p.x, 1e-4f) << view << " mode " << mode;
        }
        if ((mode & 2) == 0) {
          EXPECT_NEAR(start.y, p.y, 1e-4f) << view << " mode " << mode;
        }
        if ((mode & 4) == 0) {
          EXPECT_NEAR(start.z, p.z, 1e-4f) << view << " mode " << mode;
        }
        moved |= std::fabs(p.x - start.x) + std::fabs(p.y - start.y) + std::fabs(p.z - start.z) >
                 0.01f;
      }
      // X moves across the screen in both views; Y only seen from the front.
      if (mode == 1 || (mode == 2 && view == 0)) {
        EXPECT_TRUE(moved) << view << " mode " << mode;
      }
      m_Device->ContinueDrag(40, 30);
      QnVector back = PositionOf(target);
      EXPECT_NEAR(start.x, back.x, 1e-4f);
      EXPECT_NEAR(start.y, back.y, 1e-4f);
      EXPECT_NEAR(start.z, back.z, 1e-4f);
      m_Device->ContinueDrag(55, 20);
      EXPECT_EQ(0, m_Device->CancelDrag());
      QnVector cancelled = PositionOf(target);
      EXPECT_NEAR(start.x, cancelled.x, 1e-4f);
      EXPECT_NEAR(start.z, cancelled.z, 1e-4f);
      EXPECT_EQ(0, m_Device->IsInDrag());
    }
    // Seen from above, a Z drag runs in the plane of Z and X: moving the mouse up the screen
    // moves the square along z only.
    if (view == 1) {
      ASSERT_EQ(target, m_Device->BeginDrag(40, 30, QNDRAG_Z, nullptr));
      m_Device->ContinueDrag(40, 20);
      QnVector p = PositionOf(target);
      EXPECT_GT(std::fabs(p.z - start.z), 0.1f);
      EXPECT_NEAR(start.x, p.x, 1e-4f);
      EXPECT_NEAR(start.y, p.y, 1e-4f);
      EXPECT_EQ(0, m_Device->EndDrag());
      QnVector kept = PositionOf(target);
      EXPECT_EQ(p.z, kept.z);  // EndDrag leaves it where it is
    }
    QuonDeleteObject(target);
  }
}

TEST_F(Picking, DragInTheFrameOfAReferenceMoveable) {
  QnMoveable *target = Square("target", 1.0f, 0.0f, 0.0f, 5.0f);
  QnMoveable *frame = QuonCreateMoveable(m_Scene, "frame");
  QnVector axis(0.0f, 0.0f, 1.0f);
  frame->SetRotation(&axis, 0.7853982f);  // its X runs diagonally up the screen
  ASSERT_TRUE(DrawFrame());
  const QnVector start = PositionOf(target);
  ASSERT_EQ(target, m_Device->BeginDrag(40, 30, QNDRAG_X, frame));
  m_Device->ContinueDrag(50, 30);
  QnVector p = PositionOf(target);
  // Moved along the frame's X only: equal parts of world x and y.
  EXPECT_GT(p.x - start.x, 0.05f);
  EXPECT_NEAR(std::fabs(p.x - start.x), std::fabs(p.y - start.y), 1e-3f);
  EXPECT_NEAR(start.z, p.z, 1e-4f);
  m_Device->EndDrag();
}

TEST_F(Picking, PrimitivesFrameTheirRectanglesInWhite) {
  ASSERT_TRUE(DrawFrame());
  RECT a = {10, 10, 30, 20}, b = {50, 30, 70, 50};
  m_Device->AddPrimitive(&a);
  m_Device->AddPrimitive(&b);
  m_Device->SetPrimitiveType(1, 0);  // kept, not drawn
  m_Device->SetPrimitiveType(5, 0);  // no such entry
  ASSERT_EQ(0, m_Device->DrawPrimitives());
  EXPECT_EQ(0xFFFFFFu, Pixel(10, 10));
  EXPECT_EQ(0xFFFFFFu, Pixel(29, 15));
  EXPECT_EQ(0xFFFFFFu, Pixel(20, 19));
  EXPECT_EQ(0u, Pixel(20, 15));
  EXPECT_EQ(0u, Pixel(50, 30));
  // The list grows past its first hundred entries and keeps them.
  for (int i = 0; i < 250; ++i) m_Device->AddPrimitive(&b);
  EXPECT_EQ(0, m_Device->DrawPrimitives());
  EXPECT_EQ(0xFFFFFFu, Pixel(50, 30));
}

}  // namespace
