// The free matrix functions. Row vectors: p' = p * M, translation in the fourth row.
#include <cmath>
#include <cstring>

#include "QuonTypes.h"

// Builds, combines, inverts and decomposes 4x4 float matrices with functions that keep no state
// between calls. The vector products, the matrix product and the inverse work out their values in
// locals before storing, so the result may be the same object as an input. The axis form of
// rotation writes all sixteen elements, while the Euler form writes only the upper 3x3 and leaves
// the rest to the caller.
void MatrixIdentity(QnMatrix &m) {
  memset(&m, 0, sizeof(m));
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
}

void MultiplyMatrixVector(QnVector &result, const QnMatrix &m, const QnVector &p) {
  float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  result.x = x;
  result.y = y;
  result.z = z;
}

// Skips the fourth row, so a direction turns without being shifted: a matrix that only translates
// gives v back unchanged.
void RotateVector(QnVector &result, const QnMatrix &m, const QnVector &v) {
  float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
  float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
  float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
  result.x = x;
  result.y = y;
  result.z = z;
}

void AddMatrix(QnMatrix &result, const QnMatrix &a, const QnMatrix &b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) result.m[i][j] = a.m[i][j] + b.m[i][j];
}

// Computes b * a, so with row vectors b acts first and a second. Swapping the arguments changes
// the order of the transforms.
void MultiplyMatrix(QnMatrix &result, const QnMatrix &a, const QnMatrix &b) {
  QnMatrix t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      t.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j] +
                  b.m[i][3] * a.m[3][j];
  result = t;
}

// Inverts the 3x3 part by cofactors and derives the translation from it. The fourth column of the
// first three rows is neither read nor written.
void InverseMatrix(QnMatrix &result, const QnMatrix &m) {
  const float(*a)[4] = m.m;
  double positive = 0.0, negative = 0.0, term;
  term = (double)a[0][0] * a[1][1] * a[2][2];
  (term >= 0.0 ? positive : negative) += term;
  term = (double)a[0][1] * a[1][2] * a[2][0];
  (term >= 0.0 ? positive : negative) += term;
  term = (double)a[0][2] * a[1][0] * a[2][1];
  (term >= 0.0 ? positive : negative) += term;
  term = -(double)a[0][2] * a[1][1] * a[2][0];
  (term >= 0.0 ? positive : negative) += term;
  term = -(double)a[0][1] * a[1][0] * a[2][2];
  (term >= 0.0 ? positive : negative) += term;
  term = -(double)a[0][0] * a[1][2] * a[2][1];
  (term >= 0.0 ? positive : negative) += term;
  double det = positive + negative;
  // Near-cancelling terms mean a singular matrix, and result then keeps its former contents. The
  // test for zero comes first because all six terms can be 0, which would make the ratio 0 / 0.
  if (det == 0.0 || std::fabs(det / (positive - negative)) < 1e-15) return;
  double inv = 1.0 / det;
  float r[3][3];
  r[0][0] = (float)((a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv);
  r[0][1] = (float)(-(a[0][1] * a[2][2] - a[0][2] * a[2][1]) * inv);
  r[0][2] = (float)((a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv);
  r[1][0] = (float)(-(a[1][0] * a[2][2] - a[1][2] * a[2][0]) * inv);
  r[1][1] = (float)((a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv);
  r[1][2] = (float)(-(a[0][0] * a[1][2] - a[0][2] * a[1][0]) * inv);
  r[2][0] = (float)((a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv);
  r[2][1] = (float)(-(a[0][0] * a[2][1] - a[0][1] * a[2][0]) * inv);
  r[2][2] = (float)((a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv);
  float t[3] = {a[3][0], a[3][1], a[3][2]};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) result.m[i][j] = r[i][j];
  // Carries the negated translation through the inverted 3x3: a scale of 2 with translation (4, 0,
  // 0) gives a scale of 0.5 and translation (-2, 0, 0).
  for (int j = 0; j < 3; ++j) result.m[3][j] = -(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]);
  result.m[3][3] = 1.0f;
}

// A positive angle about +z takes +x towards -y, the opposite sense to az in
// MatrixFromEulerAngles.
void MatrixFromRotation(QnMatrix &m, const QnVector &axis, float angle) {
  float x = axis.x, y = axis.y, z = axis.z;
  float length = std::sqrt(x * x + y * y + z * z);
  if (length != 0.0f) {
    x /= length;
    y /= length;
    z /= length;
  }
  float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  m.m[0][0] = (1.0f - x * x) * c + x * x;
  m.m[0][1] = x * y * t - z * s;
  m.m[0][2] = x * z * t + y * s;
  m.m[0][3] = 0.0f;
  m.m[1][0] = x * y * t + z * s;
  m.m[1][1] = (1.0f - y * y) * c + y * y;
  m.m[1][2] = y * z * t - x * s;
  m.m[1][3] = 0.0f;
  m.m[2][0] = x * z * t - y * s;
  m.m[2][1] = y * z * t + x * s;
  m.m[2][2] = (1.0f - z * z) * c + z * z;
  m.m[2][3] = 0.0f;
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  m.m[3][3] = 1.0f;
}

namespace {
void SinCos(float angle, float &s, float &c) {
  if (std::fabs(angle) <= 1e-8f) {
    s = 0.0f;
    c = 1.0f;
  } else {
    s = std::sin(angle);
    c = std::cos(angle);
  }
}
}  // namespace

// Turns about x, then y, then z. A positive az takes +x towards +y.
void MatrixFromEulerAngles(QnMatrix &m, float ax, float ay, float az) {
  float sx, cx, sy, cy, sz, cz;
  SinCos(ax, sx, cx);
  SinCos(ay, sy, cy);
  SinCos(az, sz, cz);
  m.m[0][0] = cy * cz;
  m.m[0][1] = cy * sz;
  m.m[0][2] = -sy;
  m.m[1][0] = sx * sy * cz - cx * sz;
  m.m[1][1] = sx * sy * sz + cx * cz;
  m.m[1][2] = sx * cy;
  m.m[2][0] = cx * sy * cz + sx * sz;
  m.m[2][1] = cx * sy * sz - sx * cz;
  m.m[2][2] = cx * cy;
}

void MatrixToEulerAngles(const QnMatrix &m, float &ax, float &ay, float &az) {
  float d = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1]);
  // Here cos(ay) is about 0 and x and z turn about the same line, so az is set to 0 and ax takes
  // the whole turn: angles (0.5, pi/2, 0.2) come back as (0.3, pi/2, 0).
  if (d <= 1.9073486e-6f) {
    ax = std::atan2(-m.m[2][1], m.m[1][1]);
    ay = std::atan2(-m.m[0][2], d);
    az = 0.0f;
  } else {
    ax = std::atan2(m.m[1][2], m.m[2][2]);
    ay = std::atan2(-m.m[0][2], d);
    az = std::atan2(m.m[0][1], m.m[0][0]);
  }
}
