// Matrix functions and result texts.
#include <cmath>
#include <cstring>

#include "EngineTest.h"

namespace {
const float kPi = 3.14159265358979f;

// Translation sits in the fourth row, which matches vectors multiplied as rows from the left.
QnMatrix Translated(float x, float y, float z) {
  QnMatrix m;
  MatrixIdentity(m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The tolerance is absolute, and a failure prints the row and column of the element that differs.
void ExpectNear(const QnMatrix &a, const QnMatrix &b, float eps = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << i << "," << j;
}
}  // namespace

TEST(MatrixTest, MultiplyAppliesTheSecondArgumentFirstAndMayAlias) {
  QnMatrix rot, move, product, aliased;
  MatrixFromRotation(rot, QnVector(0, 0, 1), kPi / 2);
  move = Translated(5, 0, 0);
  // B * A: rotate (B) first, then translate (A).
  MultiplyMatrix(product, move, rot);
  QnVector p;
  MultiplyMatrixVector(p, product, QnVector(1, 0, 0));
  // The turn takes (1, 0, 0) to (0, -1, 0), and the move then gives (5, -1, 0). In the opposite
  // order the result would be (0, -6, 0), so these two checks settle the order.
  EXPECT_NEAR(5.0f, p.x, 1e-5f);
  EXPECT_NEAR(-1.0f, p.y, 1e-5f);
  aliased = move;
  // The destination is first the left operand, then the right one. A product written element by
  // element into the destination would overwrite inputs it still needs.
  MultiplyMatrix(aliased, aliased, rot);
  ExpectNear(product, aliased);
  aliased = rot;
  MultiplyMatrix(aliased, move, aliased);
  ExpectNear(product, aliased);
}

TEST(MatrixTest, InverseUndoesARotationAndTranslationAndSkipsSingularMatrices) {
  QnMatrix rot, m, inverse, identity, product;
  MatrixFromRotation(rot, QnVector(1, 2, 3), 0.7f);
  QnMatrix move = Translated(3, -4, 5);
  MultiplyMatrix(m, move, rot);
  InverseMatrix(inverse, m);
  MultiplyMatrix(product, inverse, m);
  MatrixIdentity(identity);
  ExpectNear(identity, product);

  QnMatrix singular;
  MatrixIdentity(singular);
  // A zero row makes the determinant 0, so no inverse exists.
  singular.m[1][0] = singular.m[1][1] = singular.m[1][2] = 0.0f;
  QnMatrix untouched;
  // The byte pattern makes a write to the result visible. For a singular matrix the destination
  // must keep its old contents, so a caller has to fill it beforehand if it needs a defined value.
  memset(&untouched, 0x5A, sizeof(untouched));
  QnMatrix result = untouched;
  InverseMatrix(result, singular);
  EXPECT_EQ(0, memcmp(&result, &untouched, sizeof(result)));
}

TEST(MatrixTest, RotationAboutAnUnnormalisedAxis) {
  QnMatrix m;
  // The axis has length 2, yet the entries stay at 0, 1 and -1, so it is normalised inside. Used
  // as given, it would scale the result.
  MatrixFromRotation(m, QnVector(0, 0, 2), kPi / 2);
  const float row0[4] = {0, -1, 0, 0}, row1[4] = {1, 0, 0, 0}, row3[4] = {0, 0, 0, 1};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(row0[j], m.m[0][j], 1e-6f);
    EXPECT_NEAR(row1[j], m.m[1][j], 1e-6f);
    EXPECT_NEAR(row3[j], m.m[3][j], 1e-6f);
  }
  QnVector v;
  // Only the rotation part applies: the offset of 9 is ignored and (1, 2, 3) comes back unchanged.
  RotateVector(v, Translated(9, 9, 9), QnVector(1, 2, 3));
  EXPECT_EQ(1.0f, v.x);
  EXPECT_EQ(3.0f, v.z);
}

TEST(MatrixTest, EulerAnglesRoundTripAndTheDegenerateCase) {
  struct Case {
    float ax, ay, az;    // given
    float bx, by, bz;    // read back
  } cases[] = {
      {0.3f, -0.2f, 1.1f, 0.3f, -0.2f, 1.1f},
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {-1.0f, 0.5f, -2.5f, -1.0f, 0.5f, -2.5f},
      // ay = pi/2: the X and Z turns fold into one; az reads 0 and ax reads ax - az.
      {0.7f, kPi / 2, 0.2f, 0.5f, kPi / 2, 0.0f},
  };
  for (const Case &c : cases) {
    QnMatrix m;
    // Starting from the identity gives the fourth row and column defined values, whichever
    // elements the Euler function writes.
    MatrixIdentity(m);
    MatrixFromEulerAngles(m, c.ax, c.ay, c.az);
    float x, y, z;
    MatrixToEulerAngles(m, x, y, z);
    EXPECT_NEAR(c.bx, x, 1e-4f) << c.ax << " " << c.ay << " " << c.az;
    // The middle angle has a looser limit because a sine near 1 hardly changes with its angle. An
    // error of 6e-8 in the sine moves the angle by about sqrt(2 * 6e-8) = 3.5e-4, which 1e-4 would
    // reject.
    EXPECT_NEAR(c.by, y, 1e-3f);
    EXPECT_NEAR(c.bz, z, 1e-4f);
  }
  // Euler angles and the axis form turn in opposite senses about Z.
  QnMatrix euler, axis;
  MatrixIdentity(euler);
  MatrixFromEulerAngles(euler, 0, 0, kPi / 2);
  MatrixFromRotation(axis, QnVector(0, 0, 1), kPi / 2);
  EXPECT_NEAR(1.0f, euler.m[0][1], 1e-6f);
  EXPECT_NEAR(-1.0f, axis.m[0][1], 1e-6f);
}

TEST(ResultTextTest, TextsByExactValue) {
  // The casts to int make codes such as 0x8876017C negative before they widen to long; where long
  // has 64 bits they would otherwise be large positive numbers.
  struct Case {
    long code;
    const char *text;
  } cases[] = {
      {0, ""},
      {-1, "The previous call failed.\n"},
      {E_INVALIDARG, "One or more of the parameters passed to the function are incorrect.\n"},
      {E_FAIL, "Generic failure.\n"},
      {E_NOTIMPL, "Action not supported.\n"},
      {E_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation.\n"},
      {(int)0x8876017C, "DirectDraw does not have enough memory to perform the operation.\n"},
      {(int)0x88760078, "DirectDraw does not support the requested mode.\n"},
      {(int)0x887601C2,
       "Access to this surface is being refused because the surface memory is gone. The "
       "DirectDrawSurface object representing this surface should have Restore called on it.\n"},
      {(int)0x887600E1,
       "Operation requires the application to have exclusive mode but the application does not "
       "have exclusive mode.\n"},
      {(int)0x887602D5, "QNERR_TEXTURE_LOAD_FAILED\n"},
      {(int)0x887602C2, "INITFAILED\n"},
      {(int)0x88760307, "NOCURRENTVIEWPORT\n"},
      {(int)0x88760313, "The file was not found.\n"},
      {(int)0x88760319, "D3DRMERR_UNABLETOEXECUTE\n"},
      {QNERR_PROJECTOR_NOMATERIAL,
       "This TextureProjector does not have a material associated to it.\n"},
      {QNERR_OBJECT_INUSE, "Object is in used (referenced elsewhere).\n"},
      {QNERR_MOVEABLE_NOTFOUND, "Moveable not found.\n"},
      {QNERR_DEVICE_NOTCREATED, "Unrecognized error value.\n\n"},
      {QNERR_ALREADY_FULLSCREEN, "Unrecognized error value.\n\n"},
      {(int)0x89460000, "Unrecognized error value.\n\n"},
      {(int)0x887601F4, "Unrecognized error value.\n\n"},
      {12345, "Unrecognized error value.\n\n"},
      {0x7FFFFFFFFFLL, "Unrecognized error value.\n\n"},
  };
  // The lookup must use the whole value. 0x7FFFFFFFFF cut to 32 bits would be -1 and would wrongly
  // give the text for a failed call. 0x887601F4 lies among known codes but is not one, so it gets
  // the fallback text too.
  for (const Case &c : cases) EXPECT_STREQ(c.text, QuonErrorToString(c.code)) << std::hex << c.code;
}

TEST(ResultTextTest, EveryDirectDrawCodeOfTheTableHasItsOwnSentence) {
  // These are the low 16 bits; the lambda adds the 0x8876 facility part, so 0x5 is looked up as
  // 0x88760005.
  const int low[] = {0x5,   0xA,   0x14,  0x28,  0x37,  0x5A,  0x5F,  0x64,  0x6E,  0x78,
                     0x82,  0x91,  0x96,  0xA0,  0xAA,  0xB4,  0xCD,  0xD2,  0xD4,  0xD7,
                     0xDC,  0xE1,  0xE6,  0xF0,  0xFA,  0xFF,  0x104, 0x118, 0x122, 0x136,
                     0x13C, 0x13D, 0x140, 0x14A, 0x14F, 0x154, 0x15E, 0x168, 0x17C, 0x17E,
                     0x180, 0x183, 0x190, 0x19A, 0x1A4, 0x1AE, 0x1B8, 0x1C2, 0x1CC, 0x1D6,
                     0x1E0, 0x1EA, 0x1FE, 0x208, 0x219, 0x21C, 0x230};
  int count = 0;
  auto check = [&count](int code) {
    const char *text = QuonErrorToString((int)(0x88760000u | (unsigned)code));
    size_t n = strlen(text);
    // More than one character rules out both the empty text that code 0 gives and a lone newline.
    EXPECT_GT(n, 1u) << std::hex << code;
    EXPECT_EQ('\n', text[n - 1]) << std::hex << code;
    EXPECT_STRNE("Unrecognized error value.\n\n", text) << std::hex << code;
    ++count;
  };
  for (int code : low) check(code);
  for (int code = 0x231; code <= 0x24D; ++code) check(code);
  // The list holds 57 codes and the run from 0x231 to 0x24D adds 29. The total guards against an
  // entry being dropped from the list unnoticed.
  EXPECT_EQ(86, count);
}
