// Growing a mesh's vertex array: kept vertices keep every word, added vertices (positions,
// normal or colour words, coordinates, channel coordinates) start at zero.
#include <cstdint>
#include <cstring>

#include "EngineTest.h"

namespace {
// True when every byte of the n words at p is zero.
bool AllZero(const void *p, size_t bytes) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != 0) return false;
  return true;
}
}  // namespace

using MeshGrowthTest = EngineTest;

TEST_F(MeshGrowthTest, AddedVerticesStartZeroedAndKeptOnesKeepTheirWords) {
  // Counts the array goes through, growing and shrinking.
  const int steps[] = {3, 8, 8, 2, 40, 41, 1, 300};
  QnTriMesh *mesh = QuonCreateTriMesh(nullptr, "m");
  ASSERT_NE(nullptr, mesh);
  int count = 0;
  for (int n : steps) {
    SCOPED_TRACE(n);
    // Every word of the present vertices is set to a non-zero pattern first.
    if (count > 0) memset(mesh->GetVerticesPtr(), 0xA5, sizeof(QnVertex) * (size_t)count);
    ASSERT_EQ(0, mesh->SetVertexCount(n));
    ASSERT_EQ(n, mesh->GetVertexCount());
    const QnVertex *v = mesh->GetVerticesPtr();
    ASSERT_NE(nullptr, v);
    int kept = count < n ? count : n;
    for (int i = 0; i < kept; ++i) {
      QnVertex expected;
      memset(&expected, 0xA5, sizeof(expected));
      EXPECT_EQ(0, memcmp(&expected, &v[i], sizeof(QnVertex))) << "vertex " << i;
    }
    for (int i = kept; i < n; ++i) {
      EXPECT_TRUE(AllZero(&v[i], sizeof(QnVertex))) << "vertex " << i;
      EXPECT_EQ(0u, v[i].diffuse);
      EXPECT_EQ(0u, v[i].specular);
    }
    count = n;
  }
}

TEST_F(MeshGrowthTest, AddedVerticesOfAChannelHaveZeroCoordinates) {
  QnTriMesh *mesh = QuonCreateTriMesh(nullptr, "m");
  QnMaterial *material = QuonCreateMaterial(nullptr, "m");
  ASSERT_NE(nullptr, mesh);
  ASSERT_NE(nullptr, material);
  ASSERT_EQ(0, mesh->SetVertexCount(2));
  int channel = mesh->AddChannel(material, nullptr, 0);
  ASSERT_GE(channel, 0);
  QnUV *uv = mesh->GetChannelTextureCoordPtr(channel);
  ASSERT_NE(nullptr, uv);
  memset(uv, 0x5A, sizeof(QnUV) * 2);
  ASSERT_EQ(0, mesh->SetVertexCount(64));
  uv = mesh->GetChannelTextureCoordPtr(channel);
  ASSERT_NE(nullptr, uv);
  QnUV pattern;
  memset(&pattern, 0x5A, sizeof(pattern));
  EXPECT_EQ(0, memcmp(&pattern, &uv[1], sizeof(QnUV)));
  EXPECT_TRUE(AllZero(uv + 2, sizeof(QnUV) * 62));
}

TEST_F(MeshGrowthTest, VerticesAddedOneByOneHoldWhatWasGivenAndTheRestIsZero) {
  QnTriMesh *mesh = QuonCreateTriMesh(nullptr, "m");
  ASSERT_NE(nullptr, mesh);
  QnVertex given;
  memset(&given, 0, sizeof(given));
  given.x = 1.0f;
  given.diffuse = 0xFF102030u;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(i, mesh->AddVertex(&given));
  ASSERT_EQ(0, mesh->SetVertexCount(7));
  const QnVertex *v = mesh->GetVerticesPtr();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0, memcmp(&given, &v[i], sizeof(QnVertex)));
  EXPECT_TRUE(AllZero(v + 5, sizeof(QnVertex) * 2));
}
