// Engine value types that cross the library boundary, and the free matrix functions.
// QnVertex and QnMatrix have Direct3D's own memory layout and go to Direct3D unconverted.
#pragma once

#include <cstdint>

#include "QuonApi.h"

class QnMoveable;
class QnMaterial;

struct QnVector {
  float x, y, z;
  QnVector() : x(0.0f), y(0.0f), z(0.0f) {}
  QnVector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  float SquareMagnitude() const { return x * x + y * y + z * z; }
};

// Each channel nominally 0 to 1.
struct QnColor {
  float r, g, b, a;
};

struct QnUV {
  float u, v;
};

// Eight 32-bit words. Lit meshes use (x, y, z, nx, ny, nz, u, v), Direct3D's untransformed unlit
// vertex; pre-lit meshes use (x, y, z, reserved 0, diffuse, specular, u, v) with packed
// 0xAARRGGBB colours, Direct3D's untransformed lit vertex. Both views share the same storage.
struct QnVertex {
  float x, y, z;
  union {
    struct {
      float nx, ny, nz;
    };
    struct {
      uint32_t reserved;
      uint32_t diffuse;
      uint32_t specular;
    };
  };
  float u, v;
};
static_assert(sizeof(QnVertex) == 32, "QnVertex is eight 32-bit words");

// One face of a mesh; triangles use a, b, c and quads also d. The face holds one reference to
// its material (NULL when it has none).
struct QnFace {
  int32_t a, b, c, d;
  uint32_t edgeFlags;
  float nx, ny, nz;
  QnMaterial *material;
};

struct QnLine {
  uint16_t a, b;
};

// Maximum corner first, then minimum corner.
struct QnBbox {
  float maxX, maxY, maxZ;
  float minX, minY, minZ;
};

// Result of a ray test. The hit point and normal are in the tested moveable's own frame;
// distance is -1.0 when nothing was hit.
struct QnIntersectionDesc {
  QnMoveable *moveable;
  QnVector point;
  QnVector normal;
  float u, v;
  float distance;
  int faceIndex;
};

struct QnQuaternion {
  float x, y, z, w;
};

// Four rows of four floats, row-major. Points are row vectors: p' = p * M, translation in the
// fourth row. This is Direct3D's matrix layout.
struct QnMatrix {
  float m[4][4];
};
static_assert(sizeof(QnMatrix) == 64, "QnMatrix is sixteen floats");

// Matrix functions: output first; every matrix is the caller's storage, nothing is allocated.
QUON_API void MatrixIdentity(QnMatrix &m);
// result = point * M, translation included (x, y, z only).
QUON_API void MultiplyMatrixVector(QnVector &result, const QnMatrix &m, const QnVector &point);
// result = vector * M with the upper-left 3x3 only.
QUON_API void RotateVector(QnVector &result, const QnMatrix &m, const QnVector &vector);
QUON_API void AddMatrix(QnMatrix &result, const QnMatrix &a, const QnMatrix &b);
// result = B * A: A is applied after B for row vectors. result may be A or B.
QUON_API void MultiplyMatrix(QnMatrix &result, const QnMatrix &a, const QnMatrix &b);
// Affine inverse. A singular 3x3 part leaves result untouched; the first three entries of the
// fourth column are not written.
QUON_API void InverseMatrix(QnMatrix &result, const QnMatrix &m);
// Rotation about the axis (made unit length unless zero) by angle radians.
QUON_API void MatrixFromRotation(QnMatrix &m, const QnVector &axis, float angle);
// Writes the upper-left 3x3 only: about X by ax, then Y by ay, then Z by az (row vectors).
QUON_API void MatrixFromEulerAngles(QnMatrix &m, float ax, float ay, float az);
QUON_API void MatrixToEulerAngles(const QnMatrix &m, float &ax, float &ay, float &az);
