// The ray/triangle tests: plane, side, distance and the point's place in the triangle on the
// two axes the face spreads across, for faces turned towards each axis.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Quon.h"

namespace {

QnVertex Corner(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  QnVertex c;
  memset(&c, 0, sizeof(c));
  c.x = x;
  c.y = y;
  c.z = z;
  c.nx = nx;
  c.ny = ny;
  c.nz = nz;
  c.u = u;
  c.v = v;
  return c;
}

// One triangle in the plane facing the axis given (0 x, 1 y, 2 z), corners at (0,0), (2,0),
// (0,2) across it and at 1 along it; the face normal points along +axis.
struct Triangle {
  QnVertex corners[3];
  QnFace face;
  explicit Triangle(int axis) {
    const float across[3][2] = {{0, 0}, {2, 0}, {0, 2}};
    for (int k = 0; k < 3; ++k) {
      float p[3];
      p[axis] = 1.0f;
      p[(axis + 1) % 3] = across[k][0];
      p[(axis + 2) % 3] = across[k][1];
      corners[k] = Corner(p[0], p[1], p[2], (float)k, 10.0f * k, 0.5f, across[k][0] / 2,
                          across[k][1] / 2);
    }
    memset(&face, 0, sizeof(face));
    face.a = 0;
    face.b = 1;
    face.c = 2;
    face.edgeFlags = 7;
    (&face.nx)[axis] = 1.0f;
  }
  // A point given by its place across the face (i, j) and along the axis (k).
  QnVector At(int axis, float i, float j, float k) const {
    float p[3];
    p[axis] = k;
    p[(axis + 1) % 3] = i;
    p[(axis + 2) % 3] = j;
    return QnVector(p[0], p[1], p[2]);
  }
};

struct RayCase {
  const char *what;
  float i, j;          // where the ray crosses the face
  float from, to;      // the ray's two points along the axis
  int twoSided;        // expected answers
  int frontOnly;
};

TEST(RayTests, TableOfRaysAgainstFacesTurnedToEachAxis) {
  const RayCase cases[] = {
      {"against the normal, inside", 0.5f, 0.5f, 3.0f, 2.0f, 1, 1},
      {"with the normal, from behind", 0.5f, 0.5f, -3.0f, -2.0f, 1, 0},
      {"on a corner", 0.0f, 0.0f, 3.0f, 2.0f, 1, 1},
      {"on the long edge's middle", 1.0f, 1.0f, 3.0f, 2.0f, 1, 1},
      {"beyond the long edge", 1.1f, 1.0f, 3.0f, 2.0f, 0, 0},
      {"beside the first edge", 0.5f, -0.1f, 3.0f, 2.0f, 0, 0},
      {"beside the second edge", -0.1f, 0.5f, 3.0f, 2.0f, 0, 0},
      {"face behind the ray's start", 0.5f, 0.5f, 0.5f, -1.0f, 0, 0},
      {"ray starting on the face", 0.5f, 0.5f, 1.0f, 0.0f, 0, 0},
  };
  for (int axis = 0; axis < 3; ++axis) {
    Triangle tri(axis);
    for (const RayCase &c : cases) {
      QnVector a = tri.At(axis, c.i, c.j, c.from), b = tri.At(axis, c.i, c.j, c.to);
      QnVector point, normal;
      float t = -7.0f, u = -7.0f, v = -7.0f;
      EXPECT_EQ(c.twoSided, QuonIntersectRayFace(&a, &b, tri.corners, &tri.face, &point, &t,
                                                 &normal, &u, &v))
          << c.what << ", axis " << axis;
      EXPECT_EQ(c.frontOnly, QuonIntersectRayFrontFace(&a, &b, tri.corners, &tri.face, &point,
                                                       &t, &normal, &u, &v))
          << c.what << ", axis " << axis;
      if (c.twoSided) {
        // t is measured in units of b - a.
        EXPECT_FLOAT_EQ((1.0f - c.from) / (c.to - c.from), t) << c.what;
        QnVector want = tri.At(axis, c.i, c.j, 1.0f);
        EXPECT_NEAR(want.x, point.x, 1e-5f) << c.what;
        EXPECT_NEAR(want.y, point.y, 1e-5f) << c.what;
        EXPECT_NEAR(want.z, point.z, 1e-5f) << c.what;
      }
    }
  }
}

TEST(RayTests, ParallelRaysAndCoincidingPointsMiss) {
  Triangle tri(2);
  QnVector a(0.5f, 0.5f, 1.0f), along(1.5f, 0.5f, 1.0f), same = a;
  for (const QnVector *b : {&along, &same}) {
    EXPECT_EQ(0, QuonIntersectRayFace(&a, b, tri.corners, &tri.face, nullptr, nullptr, nullptr,
                                      nullptr, nullptr));
    EXPECT_EQ(0, QuonIntersectRayFrontFace(&a, b, tri.corners, &tri.face, nullptr, nullptr,
                                           nullptr, nullptr, nullptr));
  }
}

TEST(RayTests, HitsInterpolateNormalsAndTextureCoordinates) {
  Triangle tri(2);
  // Weights 0.5 for corner 0, 0.25 for corners 1 and 2.
  QnVector a(0.5f, 0.5f, 5.0f), b(0.5f, 0.5f, 4.0f), point, normal;
  float t, u, v;
  ASSERT_EQ(1, QuonIntersectRayFrontFace(&a, &b, tri.corners, &tri.face, &point, &t, &normal, &u,
                                         &v));
  EXPECT_FLOAT_EQ(0.25f * 1 + 0.25f * 2, normal.x);
  EXPECT_FLOAT_EQ(0.25f * 10 + 0.25f * 20, normal.y);
  EXPECT_FLOAT_EQ(0.5f, normal.z);
  EXPECT_FLOAT_EQ(0.25f, u);
  EXPECT_FLOAT_EQ(0.25f, v);
  // Without a normal to fill (pre-lit corners hold colours there) the rest is still given.
  u = v = 0.0f;
  ASSERT_EQ(1, QuonIntersectRayFace(&a, &b, tri.corners, &tri.face, &point, &t, nullptr, &u, &v));
  EXPECT_FLOAT_EQ(0.25f, u);
}

TEST(RayTests, TheDroppedAxisIsTheNormalsLargestAndXWinsTies) {
  // A face tilted so that x and y components of its normal tie: x is dropped, and the point is
  // placed by its y and z, where the triangle still has area.
  QnVertex corners[3] = {Corner(0, 0, 0, 0, 0, 0, 0, 0), Corner(1, -1, 0, 0, 0, 0, 1, 0),
                         Corner(0, 0, 1, 0, 0, 0, 0, 1)};
  QnFace face;
  memset(&face, 0, sizeof(face));
  face.a = 0;
  face.b = 1;
  face.c = 2;
  face.nx = face.ny = 1.0f;
  QnVector a(2.0f, 1.0f, 0.25f), b(1.0f, 0.0f, 0.25f), point;  // runs along -(1, 1, 0)
  float t, u, v;
  ASSERT_EQ(1, QuonIntersectRayFrontFace(&a, &b, corners, &face, &point, &t, nullptr, &u, &v));
  EXPECT_NEAR(0.5f, point.x, 1e-5f);
  EXPECT_NEAR(-0.5f, point.y, 1e-5f);
  EXPECT_NEAR(0.5f, u, 1e-5f);
  EXPECT_NEAR(0.25f, v, 1e-5f);
}

}  // namespace
