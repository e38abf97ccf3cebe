// Texture projectors: the material and its texture size, the coordinates written in each mode,
// the parallel mode's culling, channel reuse and removal, and meshes without a free channel.
#include <cmath>
#include <cstdlib>

#include "PickingScene.h"

namespace {
using Projector = PickingScene;

// A triangle whose first corner is (x, y, z) in the world, the others beside it.
QnTriMesh *Triangle(QnSceneManager *scene, const char *name, float x, float y, float z) {
  QnMaterial *material = renderscenes::Coloured(scene, "surface", 1.0f, 1.0f, 1.0f, 1.0f);
  QnTriMesh *mesh = QuonCreateTriMesh(scene, name);
  mesh->SetVertexCount(3);
  mesh->SetFaceCount(1);
  // The second corner has x smaller by 0.5 and the third has y smaller by 0.5, so (x, y) holds the
  // triangle's largest x and largest y. The ranges the tests rely on follow from this: x = 3.5
  // spans 3 to 3.5.
  const float corners[3][2] = {{0, 0}, {-0.5f, 0}, {0, -0.5f}};
  for (int k = 0; k < 3; ++k) {
    QnVector p(x + corners[k][0], y + corners[k][1], z), n(0.0f, 0.0f, -1.0f);
    mesh->SetVertexPosition(k, &p);
    mesh->SetVertexNormal(k, &n);
  }
  mesh->SetFaceVertexIndex(0, 0, 1, 2);
  mesh->SetFaceMaterial(0, material);
  mesh->BuildFaceNormals();
  QnMoveable *m = QuonCreateMoveable(scene, name);
  m->SetMesh(mesh);
  return mesh;
}

// A 64 by 32 texture, given its surface on the device (its size is known from then on).
QnMaterial *Slide(QnSceneManager *scene, QnDevice *device) {
  QnTexture *texture = QuonCreateTexture(scene, "slide");
  texture->Create(64, 32, 16, 0);
  texture->SetAsCurrent(device);
  QnMaterial *material = renderscenes::Coloured(scene, "slide", 1.0f, 1.0f, 1.0f, 1.0f);
  material->SetTexture(texture);
  return material;
}

TEST_F(Projector, DefaultsAndTheMaterialsTexture) {
  QnTextureProjector *projector = QuonCreateTextureProjector(m_Scene, "lamp");
  ASSERT_NE(nullptr, projector);
  EXPECT_EQ(QNCID_TEXTUREPROJECTOR, projector->GetClassID());
  EXPECT_EQ(2.0f, projector->GetZoom());
  EXPECT_EQ(0.39269876f, projector->GetFov());
  EXPECT_EQ(QNPROJECTOR_PARALLEL, projector->GetMode());
  EXPECT_EQ(1, projector->IsActive());
  EXPECT_EQ(-1, projector->GetTextureWidth());
  // A frame has to be drawn first: before one, Project answers QNERR_NOSCENEMANAGER, as the test
  // of the full mesh shows. After it, the missing material is the error left to report.
  ASSERT_TRUE(DrawFrame());
  EXPECT_EQ(QNERR_PROJECTOR_NOMATERIAL, projector->Project(m_Device));
  QnMaterial *plain = renderscenes::Coloured(m_Scene, "plain", 1.0f, 1.0f, 1.0f, 1.0f);
  // The error does not mean the material was refused. The projector keeps it and switches its
  // address mode to clamp, and Project then repeats the same error until a material with a texture
  // is set.
  EXPECT_EQ(QNERR_PROJECTOR_NOTEXTURE, projector->SetMaterial(plain));
  EXPECT_EQ(plain, projector->GetMaterial());
  EXPECT_EQ(D3DTADDRESS_CLAMP, plain->GetTextureAddressMode());
  EXPECT_EQ(QNERR_PROJECTOR_NOTEXTURE, projector->Project(m_Device));
  ASSERT_EQ(0, projector->SetMaterial(Slide(m_Scene, m_Device)));
  EXPECT_EQ(64, projector->GetTextureWidth());
  EXPECT_EQ(32, projector->GetTextureHeight());
  QnMaterial *slide = projector->GetMaterial();
  // Deleting the material from outside must clear the projector's pointer, or the next Project
  // would use a deleted object.
  EXPECT_EQ(0, QuonDeleteObject(slide));
  EXPECT_EQ(nullptr, projector->GetMaterial());
}

TEST_F(Projector, EachModeWritesItsCoordinates) {
  QnTextureProjector *projector = QuonCreateTextureProjector(m_Scene, "lamp");
  projector->SetMaterial(Slide(m_Scene, m_Device));
  QnTriMesh *mesh = Triangle(m_Scene, "wall", 1.0f, 1.0f, 5.0f);
  // The angle is half the default field of view, 0.39269876 / 2, so the expected values hold only
  // while this test leaves the field of view alone.
  const float c = std::cos(0.19634938f), s = std::sin(0.19634938f);
  // The normalised mode: X = c x, Y = c y, Z = s 100/99 (z - 1), divided by their length.
  auto normalised = [c, s](float x, float y, float z, float *u, float *v) {
    // For the corner (1, 1, 5), X and Y are 0.981 and Z is 0.195 * 1.0101 * 4 = 0.788. The length
    // is 1.595, so u = v = 0.5 + 0.5 * 0.981 / 1.595, about 0.807.
    float X = c * x, Y = c * y, Z = s * 1.0101010f * (z - 1.0f);
    float L = std::sqrt(X * X + Y * Y + Z * Z);
    *u = 0.5f + 0.5f * X / L;
    *v = 0.5f + 0.5f * Y / L;
  };
  float nu0, nv0, nu2, nv2;
  normalised(1.0f, 1.0f, 5.0f, &nu0, &nv0);
  normalised(1.0f, 0.5f, 5.0f, &nu2, &nv2);
  // At the default zoom of 2 the parallel mode gives 0.5 + y / 2, so y = 0.5 becomes 0.75 whatever
  // the depth. The perspective mode also divides by z: the same corner gets 0.5 + 0.25 * 0.981 /
  // 5, about 0.549. In both modes v grows with y.
  struct Case {
    _QNTEXTUREPROJECTOR_TYPE mode;
    float u0, v0;  // the first corner, (1, 1, 5)
    float u2, v2;  // the third corner, (1, 0.5, 5)
  } cases[] = {
      {QNPROJECTOR_PARALLEL, 1.0f, 1.0f, 1.0f, 0.75f},
      {QNPROJECTOR_PERSPECTIVE, 0.5f + 0.5f * c / 5.0f, 0.5f + 0.5f * c / 5.0f,
       0.5f + 0.5f * c / 5.0f, 0.5f + 0.25f * c / 5.0f},
      {QNPROJECTOR_NORMALISED, nu0, nv0, nu2, nv2},
  };
  for (const Case &k : cases) {
    projector->SetMode(k.mode);
    ASSERT_EQ(0, m_Device->Clear(1, 1));
    // SetMode alone changes no coordinates that are read here; drawing the scene runs the
    // projector, so the draw must come between the mode change and the reads.
    ASSERT_EQ(0, m_Device->DrawScene(m_Scene));
    // One channel, reused frame after frame.
    ASSERT_EQ(1, mesh->GetChannelCount()) << k.mode;
    EXPECT_EQ(1, mesh->IsChannelActive(0));
    float u, v;
    mesh->GetChannelTextureCoord(0, 0, &u, &v);
    EXPECT_NEAR(k.u0, u, 1e-5f) << k.mode;
    EXPECT_NEAR(k.v0, v, 1e-5f) << k.mode;
    mesh->GetChannelTextureCoord(0, 2, &u, &v);
    EXPECT_NEAR(k.u2, u, 1e-5f) << k.mode;
    EXPECT_NEAR(k.v2, v, 1e-5f) << k.mode;
  }
  // Other modes leave the coordinates as they are; so does a projector switched off.
  float before_u, before_v, u, v;
  // These are still the normalised coordinates of the last case, about (0.863, 0.682). The
  // parallel mode would write (1, 0.75), so an unwanted write by either of the next two draws
  // shows up in the single comparison at the end.
  mesh->GetChannelTextureCoord(0, 2, &before_u, &before_v);
  projector->SetMode((_QNTEXTUREPROJECTOR_TYPE)9);
  ASSERT_EQ(0, m_Device->DrawScene(m_Scene));
  projector->SetMode(QNPROJECTOR_PARALLEL);
  // The mode is a valid one again, so only the switch can keep this draw from writing.
  projector->Active(0);
  ASSERT_EQ(0, m_Device->DrawScene(m_Scene));
  mesh->GetChannelTextureCoord(0, 2, &u, &v);
  EXPECT_EQ(before_u, u);
  EXPECT_EQ(before_v, v);
}

TEST_F(Projector, ParallelModeSwitchesOffMeshesOutsideTheSquare) {
  QnTextureProjector *projector = QuonCreateTextureProjector(m_Scene, "lamp");
  projector->SetMaterial(Slide(m_Scene, m_Device));
  // With the parallel formula u would run from 2 to 2.25, past the texture's edge at 1. The inside
  // triangle gets u from 0.5 to 0.75 and v from 0.35 to 0.6.
  QnTriMesh *outside = Triangle(m_Scene, "outside", 3.5f, 0.2f, 9.0f);  // x from 3 to 3.5
  QnTriMesh *inside = Triangle(m_Scene, "inside", 0.5f, 0.2f, 9.0f);
  const struct {
    _QNTEXTUREPROJECTOR_TYPE mode;
    int outsideActive;
  } cases[] = {{QNPROJECTOR_PARALLEL, 0}, {QNPROJECTOR_PERSPECTIVE, 1}, {QNPROJECTOR_NORMALISED, 1}};
  for (const auto &k : cases) {
    projector->SetMode(k.mode);
    ASSERT_EQ(0, m_Device->DrawScene(m_Scene));
    // A culled mesh keeps its channel, merely inactive. As the parallel case comes first, the
    // later cases also prove that the channel is switched on again.
    ASSERT_EQ(1, outside->GetChannelCount());
    EXPECT_EQ(k.outsideActive, outside->IsChannelActive(0)) << k.mode;
    EXPECT_EQ(1, inside->IsChannelActive(0)) << k.mode;
  }
  // Detached from the scene, the projector takes its channels away.
  ASSERT_EQ(0, m_Scene->DetachObject(projector));
  EXPECT_EQ(-1, outside->GetChannelByOwner(nullptr, projector));
  EXPECT_EQ(-1, inside->GetChannelByOwner(nullptr, projector));
}

TEST_F(Projector, AMeshWithoutAFreeChannelIsSkipped) {
  QnTextureProjector *projector = QuonCreateTextureProjector(m_Scene, "lamp");
  projector->SetMaterial(Slide(m_Scene, m_Device));
  QnTriMesh *full = Triangle(m_Scene, "full", 0.5f, 0.2f, 5.0f);
  QnMaterial *other = renderscenes::Coloured(m_Scene, "other", 1.0f, 1.0f, 1.0f, 1.0f);
  // Each call must return a channel index, which makes sure the mesh is really full before the
  // projector meets it.
  for (int c = 0; c < QNMESH_MAXCHANNELS; ++c) ASSERT_GE(full->AddChannel(other, other, 0), 0);
  EXPECT_EQ(QNERR_NOSCENEMANAGER, projector->Project(m_Device));  // nothing drawn yet
  ASSERT_EQ(0, m_Device->DrawScene(m_Scene));
  // Skipping a full mesh is not an error: Project still returns 0, and the mesh has no channel
  // owned by the projector.
  EXPECT_EQ(0, projector->Project(m_Device));
  EXPECT_EQ(-1, full->GetChannelByOwner(nullptr, projector));
}

TEST_F(Projector, RecordHoldsTheMoveableAndTheProjectorsWords) {
  QnTextureProjector *projector = QuonCreateTextureProjector(m_Scene, "lamp");
  // Every value set here differs from a new projector's defaults, so a load that left the reading
  // projector untouched would fail the checks below.
  projector->SetZoom(3.5f);
  projector->SetFov(0.5f);
  projector->SetMode(QNPROJECTOR_NORMALISED);
  projector->Active(0);
  projector->SetPosition(1.0f, 2.0f, 3.0f);
  unsigned size = 0;
  unsigned char *record = projector->SaveToBuffer(&size);
  ASSERT_NE(nullptr, record);
  // Bytes 4 to 7 hold the moveable part's length, lowest byte first. The top byte is cast because
  // shifting a value of 128 or more by 24 would overflow an int.
  unsigned moveable = record[4] | record[5] << 8 | record[6] << 16 | (unsigned)record[7] << 24;
  EXPECT_EQ(moveable + 24, size);
  QnTextureProjector *read = QuonCreateTextureProjector(m_Scene, "read");
  ASSERT_EQ(0, read->LoadFromBuffer(record, size));
  EXPECT_EQ(3.5f, read->GetZoom());
  EXPECT_EQ(0.5f, read->GetFov());
  EXPECT_EQ(QNPROJECTOR_NORMALISED, read->GetMode());
  EXPECT_EQ(0, read->IsActive());
  QnVector p;
  read->GetPosition(p);
  EXPECT_EQ(2.0f, p.y);
  // Lengths that do not fit together are refused before anything is read.
  const unsigned char tiny[8] = {2, 0, 0, 0, 0xEA, 0xFF, 0xFF, 0xFF};  // 2 - 4 - 20, wrapped
  // The moveable length 0xFFFFFFEA plus 24 wraps round to 2, exactly the total the record claims,
  // so a check that only compares the sum would accept it and read far past the eight bytes.
  EXPECT_NE(0, read->LoadFromBuffer(tiny, sizeof(tiny)));
  EXPECT_NE(0, read->LoadFromBuffer(record, size - 1));
  free(record);
}

}  // namespace
