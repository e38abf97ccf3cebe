// 3D sprites: corners, material references, the quad's ray test, turning towards the camera,
// drawing, copies and the scene-file record.
#include <cmath>
#include <cstdlib>

#include "PickingScene.h"

namespace {
using Sprite3D = PickingScene;

// White, so that the colour seen on the screen comes from the sprite's vertex colour. Each call is
// expected to give a separate material, though the name is the same.
QnMaterial *Material(QnSceneManager *scene) {
  return renderscenes::Coloured(scene, "picture", 1.0f, 1.0f, 1.0f, 1.0f);
}

TEST_F(Sprite3D, NewSpriteIsATwoByTwoWhiteQuadWithUprightTexture) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "tree");
  ASSERT_NE(nullptr, sprite);
  EXPECT_EQ(QNCID_SPRITE3D, sprite->GetClassID());
  EXPECT_EQ(QNSPRITE3D_CAMERAALIGNED, sprite->GetMode());
  EXPECT_EQ(0xFFFFFFFFu, sprite->GetVertexColor());
  // The corners are read only after Update, which brings them in line with the size and offset.
  EXPECT_EQ(0, sprite->Update());
  // Each row is x, y, u, v, going round from the lower left corner to the lower right, upper right
  // and upper left.
  const float want[4][4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    const QnVertex &c = sprite->GetCorners()[k];
    EXPECT_EQ(want[k][0], c.x) << k;
    EXPECT_EQ(want[k][1], c.y) << k;
    EXPECT_EQ(0.0f, c.z) << k;
    EXPECT_EQ(want[k][2], c.u) << k;
    EXPECT_EQ(want[k][3], c.v) << k;  // v = 0 along the top edge
  }
}

TEST_F(Sprite3D, SizeAndOffsetPlaceTheCorners) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "storm");
  sprite->SetSize(4.0f, 20.0f);
  sprite->Update();
  float w = 0, h = 0;
  sprite->GetSize(&w, &h);
  EXPECT_EQ(4.0f, w);
  EXPECT_EQ(20.0f, h);
  EXPECT_EQ(-2.0f, sprite->GetCorners()[0].x);
  EXPECT_EQ(2.0f, sprite->GetCorners()[2].x);
  EXPECT_EQ(-10.0f, sprite->GetCorners()[0].y);
  EXPECT_EQ(10.0f, sprite->GetCorners()[2].y);
  // Standing on its position.
  sprite->SetOffset(0.0f, 1.0f);
  // The offset counts in half sizes: with a height of 20, an offset of 1 moves the quad up by 10,
  // so the corners go from -10 and 10 to 0 and 20.
  sprite->Update();
  EXPECT_EQ(0.0f, sprite->GetCorners()[0].y);
  EXPECT_EQ(20.0f, sprite->GetCorners()[2].y);
  sprite->SetVertexColor(0x80FF0000u);
  // The colour reaches all four corners without another Update.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(0x80FF0000u, sprite->GetCorners()[k].diffuse);
}

TEST_F(Sprite3D, MaterialReferencesAndItsDeletion) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "sign");
  QnMaterial *first = Material(m_Scene);
  QnMaterial *second = Material(m_Scene);
  // The count is compared with this starting value because the material may already have users
  // before the sprite takes it.
  int before = first->IsUsed();
  EXPECT_EQ(nullptr, sprite->SetMaterial(first));
  EXPECT_EQ(before + 1, first->IsUsed());
  // The same material again stays alive and is returned.
  EXPECT_EQ(first, sprite->SetMaterial(first));
  EXPECT_EQ(before + 1, first->IsUsed());
  EXPECT_EQ(first, sprite->SetMaterial(second));
  EXPECT_EQ(before, first->IsUsed());
  // Clearing gives null here, not the material that was set, unlike the change from first to
  // second above. The second material is still alive and is set again below.
  EXPECT_EQ(nullptr, sprite->SetMaterial(nullptr));
  EXPECT_EQ(nullptr, sprite->GetMaterial());
  sprite->SetMaterial(second);
  // The sprite must drop its pointer when the material is deleted elsewhere; Draw then reports the
  // missing material instead of using it.
  EXPECT_EQ(0, QuonDeleteObject(second));
  EXPECT_EQ(nullptr, sprite->GetMaterial());
  QnMatrix camera;
  MatrixIdentity(camera);
  EXPECT_EQ(QNERR_SPRITE3D_NOMATERIAL, sprite->Draw(m_Device, camera));
}

TEST_F(Sprite3D, RaysThroughTheQuadHitTheTriangleTheyCross) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "board");
  sprite->SetPosition(0.0f, 0.0f, 10.0f);
  // The quad is split from the lower left to the upper right corner: face 0 lies below that
  // diagonal and face 1 above it. The point (-0.99, -0.99) is on the diagonal itself and is
  // expected in face 0.
  struct Case {
    const char *what;
    float x, y;
    int hit, face;
  } cases[] = {
      {"upper middle", 0.0f, 0.9f, 1, 1},
      {"lower right", 0.5f, -0.5f, 1, 0},
      {"upper left corner", -0.99f, 0.99f, 1, 1},
      {"lower left corner", -0.99f, -0.99f, 1, 0},
      {"beside the quad", 1.5f, 0.0f, 0, 0},
      {"above the quad", 0.0f, 1.01f, 0, 0},
  };
  for (const Case &c : cases) {
    // In world coordinates, from either side, the second point anywhere along the ray.
    for (float side : {-1.0f, 1.0f}) {
      // For side -1 the ray starts at z = 6 and its second point is at z = 60. The expected
      // distance is 4 in world units, not the fraction 4 / 54 of the way between the points, which
      // is how the ray and face functions measure t.
      QnVector p1(c.x, c.y, 10.0f + 4.0f * side), p2(c.x, c.y, 10.0f - 50.0f * side);
      QnIntersectionDesc desc;
      EXPECT_EQ(c.hit, sprite->RayIntersection(0, 0, &p1, &p2, &desc, nullptr)) << c.what;
      // The moveable is filled in on a miss too, so callers must tell a hit by the return value or
      // by the distance, which is -1 on a miss.
      EXPECT_EQ(sprite, desc.moveable);
      EXPECT_FLOAT_EQ(c.hit ? 4.0f : -1.0f, desc.distance) << c.what;
      if (!c.hit) continue;
      EXPECT_EQ(c.face, desc.faceIndex) << c.what;
      EXPECT_NEAR(c.x, desc.point.x, 1e-5f);
      EXPECT_NEAR(c.y, desc.point.y, 1e-5f);
      // The quad spans -1 to 1, so x = 0.5 gives u = 0.75. v runs downwards, so y = -0.5 gives v =
      // 0.75 as well.
      EXPECT_NEAR((c.x + 1.0f) / 2.0f, desc.u, 1e-5f);
      EXPECT_NEAR((1.0f - c.y) / 2.0f, desc.v, 1e-5f);
      // The normal keeps its direction for rays from both sides; it is not turned towards the
      // ray's start.
      EXPECT_EQ(1.0f, desc.normal.z);
      EXPECT_TRUE(std::isfinite(desc.normal.x) && std::isfinite(desc.normal.y));
    }
  }
  // A ray along the quad and a ray of one point miss.
  QnVector a(-5.0f, 0.0f, 10.0f), b(5.0f, 0.0f, 10.0f), c(0.0f, 0.0f, 5.0f);
  // This ray lies in the quad's own plane and even crosses its area, yet counts as a miss. The
  // description may be null.
  EXPECT_EQ(0, sprite->RayIntersection(0, 0, &a, &b, nullptr, nullptr));
  QnIntersectionDesc desc;
  EXPECT_EQ(0, sprite->RayIntersection(0, 0, &c, &c, &desc, nullptr));
  EXPECT_EQ(-1.0f, desc.distance);
}

// The camera placed around a sprite and turned to look at it: the sprite is drawn square on the
// screen, centred where its position projects, and turned like the camera.
TEST_F(Sprite3D, CameraAlignedSpriteFacesTheCameraFromEverywhere) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "tree");
  sprite->SetMaterial(Material(m_Scene));
  sprite->SetVertexColor(0xFFFF0000u);
  sprite->SetPosition(0.0f, 0.0f, 10.0f);
  QnVector target(0.0f, 0.0f, 10.0f);
  // The places lie in front of the sprite, beside it and behind it, some above and some below, at
  // distances from 5 to 10.
  const float places[][3] = {{0, 0, 0}, {6, 0, 4}, {-5, 3, 14}, {0, 4, 13}, {3, -2, 16}};
  for (const float *at : places) {
    QnMoveable *camera = m_Scene->GetCamera();
    camera->SetPosition(at[0], at[1], at[2]);
    camera->LookAt(&target, 0.0f);
    // Drawing is what turns the sprite and sets its screen rectangle, so the extents and the
    // orientation are read after it.
    ASSERT_TRUE(DrawFrame());
    RECT r;
    ASSERT_EQ(0, sprite->GetExtents2D(&r));
    float cx, cy;
    Project(0.0f, 0.0f, 10.0f, &cx, &cy);
    EXPECT_NEAR(cx, (r.left + r.right) / 2.0f, 1.0f) << at[0] << " " << at[1] << " " << at[2];
    EXPECT_NEAR(cy, (r.top + r.bottom) / 2.0f, 1.0f);
    EXPECT_NEAR(r.right - r.left, r.bottom - r.top, 1.0f);
    // Without this an empty rectangle would pass as a square.
    EXPECT_GT(r.right - r.left, 4);
    EXPECT_EQ(0xFF0000u, Pixel((int)cx, (int)cy));
    QnVector sd, su, sr, cd, cu, cr;
    sprite->GetOrientation(sd, su, sr);
    camera->GetOrientation(cd, cu, cr);
    // The sprite takes the camera's own direction, not the opposite one, which keeps it parallel
    // to the screen.
    EXPECT_NEAR(cd.x, sd.x, 1e-4f);
    EXPECT_NEAR(cd.y, sd.y, 1e-4f);
    EXPECT_NEAR(cd.z, sd.z, 1e-4f);
    EXPECT_NEAR(cu.y, su.y, 1e-4f);
    QnVector p;
    sprite->GetPosition(p);
    EXPECT_FLOAT_EQ(10.0f, p.z);  // turning keeps the position
  }
  // Two faces are the quad's two triangles; the count covers the last frame and does not add up
  // over the five drawn.
  EXPECT_EQ(2u, m_Scene->GetNbRenderedFaces());
}

TEST_F(Sprite3D, AxisModesLeaveTheSpriteWhenTheCameraGivesNoDirection) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "cloud");
  sprite->SetMaterial(Material(m_Scene));
  sprite->SetPosition(1.0f, 2.0f, 3.0f);
  QnVector axis(0.3f, 1.0f, 0.2f);
  // The sprite starts from a tilted rotation, so a draw that reset it to the identity would be
  // noticed.
  sprite->SetRotation(&axis, 0.8f);
  QnMatrix before;
  sprite->GetWorldMatrix(before);
  // The first camera is at no distance from the sprite. The second differs from it by (0, 7, 0),
  // which leaves nothing across the Y axis to turn towards. The third has a usable direction but a
  // mode that is none of the known ones.
  struct Case {
    _QNSPRITE3D_TYPE mode;
    float camera[3];
  } cases[] = {
      {QNSPRITE3D_AXISX, {1.0f, 2.0f, 3.0f}},  // camera on the sprite
      {QNSPRITE3D_AXISY, {1.0f, 9.0f, 3.0f}},  // camera straight above
      {(_QNSPRITE3D_TYPE)7, {5.0f, 5.0f, 5.0f}},
  };
  for (const Case &c : cases) {
    sprite->SetMode(c.mode);
    QnMatrix camera;
    MatrixIdentity(camera);
    camera.m[3][0] = c.camera[0];
    camera.m[3][1] = c.camera[1];
    camera.m[3][2] = c.camera[2];
    sprite->Draw(m_Device, camera);
    QnMatrix after;
    sprite->GetWorldMatrix(after);
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(before.m[i / 4][i % 4], after.m[i / 4][i % 4], 1e-5f) << c.mode << " " << i;
  }
  // Turning about X: the direction points at the camera and the right axis stays.
  sprite->SetMode(QNSPRITE3D_AXISX);
  QnVector d0, u0, r0;
  sprite->GetOrientation(d0, u0, r0);
  QnMatrix camera;
  MatrixIdentity(camera);
  camera.m[3][0] = 1.0f;
  camera.m[3][1] = 2.0f;
  camera.m[3][2] = -7.0f;
  // The camera is 10 units away along -z, so the sprite's direction becomes (0, 0, -1). This is
  // towards the camera, while the camera aligned mode copies the camera's direction.
  sprite->Draw(m_Device, camera);
  QnVector d, u, r;
  sprite->GetOrientation(d, u, r);
  EXPECT_NEAR(0.0f, d.x, 1e-5f);
  EXPECT_NEAR(-1.0f, d.z, 1e-5f);
  EXPECT_NEAR(r0.x, r.x, 1e-5f);
  EXPECT_NEAR(r0.y, r.y, 1e-5f);
}

TEST_F(Sprite3D, CopiesShareTheMaterialAndKeepTheShape) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "tree");
  QnMaterial *material = Material(m_Scene);
  sprite->SetMaterial(material);
  sprite->SetSize(3.0f, 5.0f);
  sprite->SetOffset(0.0f, 1.0f);
  sprite->SetMode(QNSPRITE3D_AXISY);
  sprite->SetPosition(4.0f, 0.0f, 2.0f);
  // Counted after the sprite has taken its own reference, so the copy accounts for the one that is
  // added.
  int used = material->IsUsed();
  QnObject *copy = nullptr;
  ASSERT_EQ(0, sprite->CreateCopy(&copy, "tree2", m_Scene));
  ASSERT_NE(nullptr, copy);
  QnSprite3D *twin = static_cast<QnSprite3D *>(copy);
  EXPECT_EQ(QNCID_SPRITE3D, twin->GetClassID());
  EXPECT_EQ(material, twin->GetMaterial());
  EXPECT_EQ(used + 1, material->IsUsed());
  float w, h, ox, oy;
  twin->GetSize(&w, &h);
  twin->GetOffset(&ox, &oy);
  EXPECT_EQ(3.0f, w);
  EXPECT_EQ(5.0f, h);
  EXPECT_EQ(1.0f, oy);
  EXPECT_EQ(QNSPRITE3D_AXISY, twin->GetMode());
  QnVector p;
  twin->GetPosition(p);
  EXPECT_EQ(4.0f, p.x);
  EXPECT_EQ(E_INVALIDARG, sprite->CreateCopy(nullptr, "x", m_Scene));
  EXPECT_EQ(E_INVALIDARG, sprite->GetExtents2D(nullptr));
}

TEST_F(Sprite3D, RecordHoldsTheMoveableAndTheSpritesWords) {
  QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, "sign");
  sprite->SetSize(6.0f, 2.0f);
  sprite->SetOffset(0.5f, 1.0f);
  sprite->SetMode(QNSPRITE3D_AXISX);
  sprite->SetPosition(1.0f, 2.0f, 3.0f);
  unsigned size = 0;
  unsigned char *record = sprite->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  unsigned moveable = record[4] | record[5] << 8 | record[6] << 16 | (unsigned)record[7] << 24;
  // The record is 28 bytes longer than its moveable part, and its first four bytes repeat the
  // whole size.
  EXPECT_EQ(moveable + 28, size);
  EXPECT_EQ(size, record[0] | record[1] << 8 | record[2] << 16 | (unsigned)record[3] << 24);
  QnSprite3D *read = QuonCreateSprite3D(m_Scene, "read");
  ASSERT_EQ(0, read->LoadFromBuffer(record, size));
  float w, h, ox, oy;
  read->GetSize(&w, &h);
  read->GetOffset(&ox, &oy);
  EXPECT_EQ(6.0f, w);
  EXPECT_EQ(2.0f, h);
  EXPECT_EQ(0.5f, ox);
  EXPECT_EQ(1.0f, oy);
  EXPECT_EQ(QNSPRITE3D_AXISX, read->GetMode());
  QnVector p;
  read->GetPosition(p);
  EXPECT_EQ(3.0f, p.z);
  // A record cut short, or one claiming more than is there, is refused.
  EXPECT_NE(0, read->LoadFromBuffer(record, size - 1));
  // Only the lowest byte of the stored total changes, so the record claims four bytes more as long
  // as that byte does not wrap past 255.
  record[0] = (unsigned char)(size + 4);
  EXPECT_NE(0, read->LoadFromBuffer(record, size));
  // The buffer belongs to the caller, who releases it with free, not delete.
  free(record);
}

}  // namespace
