// Rotations, Euler angles and quaternions: shortcuts for zero angles, round trips, the quaternion
// conversions and their degenerate cases, slerp and the heading snap.
#include "game/core/math/rotation.h"
#include "game/core/math/angles.h"
#include "tests/game/math/math_test.h"

using mt::V;

namespace {
// A tolerance of 0 demands equal values but still takes -0 and 0 as equal. A NaN entry makes the
// result false.
bool SameMatrix(const Matrix4x4& a, const Matrix4x4& b, f32 tol) {
  for (int k = 0; k < 16; ++k)
    if (!mt::Near(a.m[k], b.m[k], tol)) return false;
  return true;
}
// Stricter than a float comparison: -0 and 0 differ here. The tests use it where two paths must
// give the very same result.
bool SameBits(const Vector4& a, const Vector4& b) {
  return gm::BitsOf(a.x) == gm::BitsOf(b.x) && gm::BitsOf(a.y) == gm::BitsOf(b.y) &&
         gm::BitsOf(a.z) == gm::BitsOf(b.z) && gm::BitsOf(a.w) == gm::BitsOf(b.w);
}
// Written out by hand so that the expected value does not depend on the builders being tested.
Matrix4x4 Identity() {
  const f32 r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return mt::Rows(r);
}
}  // namespace

// An angle of 0 must skip the sine and cosine call and fetch the identity from the host once. The
// matrix starts full of 9s, so an entry left unwritten would fail.
QT_TEST(Rotation, ZeroAnglesGiveTheIdentityThroughTheHost) {
  const s32 zero = 0;
  void (*builders[])(Matrix4x4*, const s32*) = {FUN_0018c278, MatrixAboutY, MatrixRotationZ};
  for (auto build : builders) {
    qt::ClearCalls();
    Matrix4x4 m = mt::Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    build(&m, &zero);
    QT_EXPECT_EQ(qt::Calls("orve_vu0_init_identity_matrix"), 1u);
    QT_EXPECT_EQ(qt::Calls("orve_math_sin_cos"), 0u);
    QT_EXPECT_TRUE(SameMatrix(m, Identity(), 0.0f));
  }
}

QT_TEST(Rotation, OneAxisMatricesTurnInTheRowConvention) {
  // A full turn is 65536 units, so a quarter is 16384. In the row convention row 0 is where X
  // goes: for a quarter about Z it is (0, 1, 0), which puts the sine at index 1 and its negative
  // at index 4.
  const s32 quarter = 16384;
  Matrix4x4 rz, rx, ry;
  MatrixRotationZ(&rz, &quarter);  // +X toward +Y
  QT_EXPECT_NEAR(rz.m[1], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(rz.m[4], -1.0f, 1e-6f);
  FUN_0018c278(&rx, &quarter);  // +Y toward +Z
  QT_EXPECT_NEAR(rx.m[6], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(rx.m[9], -1.0f, 1e-6f);
  MatrixAboutY(&ry, &quarter);  // +Z toward +X
  QT_EXPECT_NEAR(ry.m[8], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(ry.m[2], -1.0f, 1e-6f);
  // MatrixRotateZ post-multiplies every row, translation included.
  Matrix4x4 m = Identity();
  m.m[12] = 1.0f;
  // The translation (1, 0, 0) in row 3 turns to (0, 1, 0). A multiplication from the left would
  // have kept it in place.
  MatrixRotateZ(&m, quarter);
  QT_EXPECT_NEAR(m.m[13], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(m.m[12], 0.0f, 1e-6f);
  Vector4 v = V(1, 0, 0, 5);
  RotateVectorZ(&v, &v, quarter);
  MT_EXPECT_VEC_NEAR(v, 0.0f, 1.0f, 0.0f, 5.0f, 1e-6f);
  // The vector now lies on Y after the previous turn, so turning about Y must leave it there. Both
  // calls also work in place and keep w.
  RotateVectorY(&v, &v, quarter);
  MT_EXPECT_VEC_NEAR(v, 0.0f, 1.0f, 0.0f, 5.0f, 1e-6f);
}

// A zero angle sends the general builders down a shorter path, which must agree exactly with the
// smaller builder for the remaining angles. The tolerance of 0 and the bit comparison allow no
// rounding difference.
QT_TEST(Rotation, EulerShortcutsMatchTheSmallerBuilders) {
  const s32 x = 3000, y = 0, z = -7000, zero = 0;
  Matrix4x4 a, b;
  MatrixFromAngles(&a, &x, &y, &z);
  FUN_001834d0(&b, &x, &z);
  QT_EXPECT_TRUE(SameMatrix(a, b, 0.0f));
  MatrixFromAngles(&a, &zero, &zero, &z);
  MatrixRotationZ(&b, &z);
  QT_EXPECT_TRUE(SameMatrix(a, b, 0.0f));
  Vector4 q1, q2;
  const s32 y2 = 1234;
  GetRotationXYZ(&q1, &zero, &y2, &z);
  GetRotationYZ(&q2, &y2, &z);
  QT_EXPECT_TRUE(SameBits(q1, q2));
  qt::ClearCalls();
  // Three zero angles give the unit quaternion (0, 0, 0, 1) without a sine or cosine call.
  GetRotationXYZ(&q1, &zero, &zero, &zero);
  QT_EXPECT_EQ(qt::Calls("orve_math_sin_cos"), 0u);
  MT_EXPECT_VEC_NEAR(q1, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

// Takes each set of angles to a matrix and to a quaternion, then back from both. The slack of 8
// units is about 0.04 degrees and covers the loss in the trigonometry and in the conversion to
// whole units.
QT_TEST(Rotation, EulerRoundTripThroughMatrixAndQuaternion) {
  struct Case { s32 x, y, z; };
  const Case cases[] = {{3000, 5000, -7000}, {-12000, 2000, 9000}, {100, -15000, 200}, {5, 6, 7}};
  for (const Case& c : cases) {
    Matrix4x4 m, mq;
    MatrixFromAngles(&m, &c.x, &c.y, &c.z);
    s32 x = 0, y = 0, z = 0;
    FUN_00185910(&m, &x, &y, &z);
    QT_EXPECT_TRUE(x - c.x <= 8 && c.x - x <= 8);
    QT_EXPECT_TRUE(y - c.y <= 8 && c.y - y <= 8);
    QT_EXPECT_TRUE(z - c.z <= 8 && c.z - z <= 8);
    // The quaternion of the same angles gives the same matrix.
    Vector4 q;
    GetRotationXYZ(&q, &c.x, &c.y, &c.z);
    Rotate_(&mq, &q);
    // Only the 3×3 part is compared: mq starts uninitialised, and the product test further down
    // fills row 3 by hand after Rotate_.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) QT_EXPECT_NEAR(mq.m[4 * i + j], m.m[4 * i + j], 2e-5f);
    s32 record[3];
    FUN_0018ded0(&q, &record[0], &record[1], &record[2]);
    QT_EXPECT_TRUE(record[1] - c.y <= 8 && c.y - record[1] <= 8);
    // Quaternion of the matrix and back.
    Vector4 back;
    GetRotationVec_(&back, &m);
    const f32 dot = ((back.x * q.x + back.y * q.y) + back.z * q.z) + back.w * q.w;
    // q and -q describe the same rotation, so either sign is accepted: the dot product of two unit
    // quaternions is then 1 or -1.
    QT_EXPECT_NEAR(gm::Abs(dot), 1.0f, 2e-5f);
  }
}

QT_TEST(Rotation, EulerExtractionPureYPath) {
  s32 x = 9, y = 9, z = 9;
  const Matrix4x4 identity = Identity();
  FUN_00185910(&identity, &x, &y, &z);
  QT_EXPECT_EQ(x, 0);
  QT_EXPECT_EQ(y, 0);
  QT_EXPECT_EQ(z, 0);
  // This is a quarter turn about Y, with -1 at index 2 and 1 at index 8 as in the one-axis test.
  // The extraction gives 16381 rather than 16384, and the test holds it to that exact figure.
  const Matrix4x4 quarter = mt::Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
  s32 record[3] = {9, 9, 9};
  AnglesOfMatrix(&quarter, record);
  QT_EXPECT_EQ(record[0], 0);
  QT_EXPECT_EQ(record[1], 16381);
  QT_EXPECT_EQ(record[2], 0);
}

// The angle is halved as an integer, toward zero: 1 and -1 both become 0 and give the same bits as
// no turn. Rounding down would turn -1 into a half angle of -1. The axis has length 2, so flag 0
// must normalise it.
QT_TEST(Rotation, HalfAngleOfTheAxisQuaternionIsTruncated) {
  const Vector4 axis = V(0, 2, 0, 0);
  const s32 one = 1, minus_one = -1, zero = 0;
  Vector4 a, b, c;
  FUN_0018df28(&a, &axis, &one, 0);
  FUN_0018df28(&b, &axis, &zero, 0);
  FUN_0018df28(&c, &axis, &minus_one, 0);
  QT_EXPECT_TRUE(SameBits(a, b));
  QT_EXPECT_TRUE(SameBits(c, b));
  const s32 half_turn = 32768;
  FUN_0018df28(&a, &axis, &half_turn, 0);
  MT_EXPECT_VEC_NEAR(a, 0.0f, 1.0f, 0.0f, 0.0f, 1e-6f);
}

QT_TEST(Rotation, AxisMatrixWithAZeroAxis) {
  const Vector4 zero = V(0, 0, 0, 0);
  Matrix4x4 m;
  // The last two arguments are sine 0.6 and cosine 0.8. With a zero axis every term that contains
  // the axis vanishes, leaving the cosine on the diagonal: the result is a scale by 0.8, not the
  // identity.
  FUN_001857e8_n32(&m, &zero, 0, 0.6f, 0.8f);
  for (int k = 0; k < 16; ++k) {
    const f32 expect = k == 15 ? 1.0f : (k == 0 || k == 5 || k == 10) ? 0.8f : 0.0f;
    QT_EXPECT_EQ(m.m[k], expect);
  }
  // A real axis matches the one-axis builder.
  const s32 angle = 5000;
  Matrix4x4 about, rz;
  const Vector4 z = V(0, 0, 3, 0);
  FUN_0018d638(&about, &z, &angle, 0);
  MatrixRotationZ(&rz, &angle);
  QT_EXPECT_TRUE(SameMatrix(about, rz, 1e-6f));
}

QT_TEST(Rotation, VectorAboutAnAxis) {
  Vector4 v = V(1, 0, 0, 7);
  const Vector4 zero = V(0, 0, 0, 0);
  // Unlike the matrix builder above, turning a vector about a zero axis leaves it unchanged.
  FUN_00188950_n32(&v, &zero, 0, 1.0f, 0.0f);
  MT_EXPECT_VEC_NEAR(v, 1.0f, 0.0f, 0.0f, 7.0f, 0.0f);
  const s32 no_turn = 0;
  const Vector4 z = V(0, 0, 2, 0);
  TurnAboutAxis(&v, &z, &no_turn, 0);
  MT_EXPECT_VEC_NEAR(v, 1.0f, 0.0f, 0.0f, 7.0f, 0.0f);
  const s32 quarter = 16384;
  TurnAboutAxis(&v, &z, &quarter, 0);
  MT_EXPECT_VEC_NEAR(v, 0.0f, 1.0f, 0.0f, 7.0f, 1e-6f);
}

QT_TEST(Rotation, QuaternionOfAMatrixBranches) {
  Vector4 q;
  const Matrix4x4 identity = Identity();
  GetRotationVec_(&q, &identity);
  MT_EXPECT_VEC_NEAR(q, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  // A half turn about Z has diagonal -1, -1, 1 and trace -1, so w is 0 and cannot serve as a
  // divisor. The largest diagonal entry is the third, and the quaternion is found from z = 1.
  const Matrix4x4 flip = mt::Rows({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  GetRotationVec_(&q, &flip);
  MT_EXPECT_VEC_NEAR(q, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  const Matrix4x4 half_x = mt::Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
  GetRotationVec_(&q, &half_x);  // trace -1: the diagonal branch with i = 0
  MT_EXPECT_VEC_NEAR(q, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

QT_TEST(Rotation, AxisAndAngleOfAQuaternion) {
  mt::InitMathGlobals();
  Vector4 q = V(0, 0, 0, 1), axis;
  s32 angle = 9;
  // The unit quaternion has no axis of its own. The result is angle 0 with (0, 1, 0, 1), the
  // second of the unit axes that InitMathGlobals writes.
  FUN_001872e0(&q, &axis, &angle, 0);
  QT_EXPECT_EQ(angle, 0);
  MT_EXPECT_VEC_NEAR(axis, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  q = V(1, 0, 0, 0);
  FUN_001872e0(&q, &axis, &angle, 0);
  // A half turn would be 32768 units; the function gives 32766, and the test fixes that value.
  QT_EXPECT_EQ(angle, 32766);
  MT_EXPECT_VEC_NEAR(axis, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  q = V(0, 0, 0, __builtin_nanf(""));
  // The angle still holds 32766 from the call before, so the 0 shows that a NaN w is handled by
  // writing an angle of zero.
  FUN_001872e0(&q, &axis, &angle, 1);
  QT_EXPECT_EQ(angle, 0);
}

// b is -a, the same orientation, so the angle is 0. For c and d the dot product is 0 and the
// answer is about a quarter turn, 16383: it is the angle between the quaternions, half of the turn
// that separates the orientations. Both inputs are normalised in place.
QT_TEST(Rotation, AngleBetweenOrientations) {
  Vector4 a = V(0.0f, 0.6f, 0.0f, 0.8f), b = V(0.0f, -0.6f, 0.0f, -0.8f);
  s32 out = 9;
  FUN_001876c8(&out, &a, &b);
  QT_EXPECT_EQ(out, 0);
  Vector4 c = V(0, 0, 0, 2), d = V(0, 0, 2, 0);  // normalised in place
  FUN_001876c8(&out, &c, &d);
  QT_EXPECT_EQ(out, 16383);
  QT_EXPECT_EQ(c.w, 1.0f);
  QT_EXPECT_EQ(d.z, 1.0f);
}

QT_TEST(Rotation, VectorTurnedByAQuaternionMatchesItsMatrix) {
  Vector4 q = V(0.0f, 0.0f, 1.4142135f, 1.4142135f);  // 90° about Z, not unit
  const Vector4 v = V(1, 2, 3, 4);
  Vector4 out;
  // The quaternion has length 2, so flag 0 must divide it out and write it back. Its quarter turn
  // takes (1, 2) to (-2, 1) and leaves z and w.
  FUN_00187528(&q, &v, &out, 0);
  QT_EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);  // normalised in place
  MT_EXPECT_VEC_NEAR(out, -2.0f, 1.0f, 3.0f, 4.0f, 2e-6f);
  Vector4 zero = V(0, 0, 0, 0);
  FUN_00187528(&zero, &v, &out, 0);  // a degenerate quaternion scales by 0
  QT_EXPECT_EQ(zero.w, 0.0f);
}

QT_TEST(Rotation, Slerp) {
  const Vector4 q1 = V(0, 0, 0, 1), q2 = V(0.0f, 0.70710677f, 0.0f, 0.70710677f);
  Vector4 out;
  // q2 is a quarter turn about Y, so halfway is 45 degrees, with the sine and cosine of 22.5
  // degrees in y and w.
  FUN_00187890_n32(&out, &q1, &q2, 0.5f);
  MT_EXPECT_VEC_NEAR(out, 0.0f, 0.38268343f, 0.0f, 0.92387953f, 2e-5f);
  // The shorter arc from -q1 when the dot product is negative.
  const Vector4 q2n = V(0.0f, -0.70710677f, 0.0f, -0.70710677f);
  FUN_00187890_n32(&out, &q1, &q2n, 0.5f);
  MT_EXPECT_VEC_NEAR(out, 0.0f, -0.38268343f, 0.0f, -0.92387953f, 2e-5f);
  // Nearly equal: t = 0 gives q1 (negated for a negative dot), t >= 1 gives q2 unchanged.
  const Vector4 near = V(0.0f, 0.01f, 0.0f, 0.99995f), near_neg = V(0.0f, -0.01f, 0.0f, -0.99995f);
  FUN_00187890_n32(&out, &q1, &near, 0.0f);
  QT_EXPECT_TRUE(SameBits(out, q1));
  FUN_00187890_n32(&out, &q1, &near_neg, 0.0f);
  MT_EXPECT_VEC_NEAR(out, -0.0f, -0.0f, -0.0f, -1.0f, 0.0f);
  // t above 1 does not extrapolate: the result has exactly the bits of the second quaternion.
  FUN_00187890_n32(&out, &q1, &near, 1.5f);
  QT_EXPECT_TRUE(SameBits(out, near));
  FUN_00187890_n32(&out, &q1, &near, 0.5f);  // the lerp, renormalised
  // Halfway along the straight line the squared length is about 0.999975, which misses 1 by more
  // than the tolerance, so this fails unless the result is renormalised.
  QT_EXPECT_NEAR(((out.x * out.x + out.y * out.y) + out.z * out.z) + out.w * out.w, 1.0f, 1e-5f);
}

// The snap adds half a step and cuts toward zero, so negative headings do not go to the nearest
// step: -0.6 + 0.5 = -0.1 gives 0, and -1.7 + 0.5 = -1.2 gives -1. The quaternion holds half the
// heading, hence the factor 0.5 on both sides.
QT_TEST(Rotation, HeadingSnapTruncatesTowardZero) {
  const f32 step = 0.5f;
  struct Case { f32 steps; s32 snapped_steps; };
  const Case cases[] = {{0.6f, 1}, {0.4f, 0}, {-0.6f, 0}, {1.7f, 2}, {-1.2f, 0}, {-1.7f, -1}};
  for (const Case& c : cases) {
    f32 sc[2], expect[2];
    SinCosRadians(sc, c.steps * step * 0.5f);
    Vector4 q = V(0.0f, sc[0], 0.0f, sc[1]);
    FUN_00187c48_n32(&q, step);
    SinCosRadians(expect, static_cast<f32>(c.snapped_steps) * step * 0.5f);
    MT_EXPECT_VEC_NEAR(q, 0.0f, expect[0], 0.0f, expect[1], 1e-4f);
  }
}

QT_TEST(Rotation, HalfAngleSineAndCosine) {
  f32 s = 0.0f, c = -1.0f;
  // The pair is replaced in place by the sine and cosine of half the angle: 180 degrees becomes
  // 90. Angles count from 0 to 360, so sine -1 means 270 and gives 135, not -45.
  FUN_0018cc18(&s, &c);
  QT_EXPECT_EQ(s, 1.0f);
  QT_EXPECT_EQ(c, 0.0f);
  s = -1.0f, c = 0.0f;  // 270°: half is 135°
  FUN_0018cc18(&s, &c);
  QT_EXPECT_NEAR(s, 0.70710677f, 1e-6f);
  QT_EXPECT_NEAR(c, -0.70710677f, 1e-6f);
}

QT_TEST(Rotation, QuaternionProductAndTurningAMatrixInItsOwnFrame) {
  const Vector4 qx = V(0.70710677f, 0, 0, 0.70710677f), qy = V(0, 0.70710677f, 0, 0.70710677f);
  Vector4 p;
  RotateVecByVec(&p, &qx, &qy);
  Matrix4x4 mp, mx, my, product;
  Rotate_(&mp, &p);
  Rotate_(&mx, &qx);
  Rotate_(&my, &qy);
  Matrix4x4* all[] = {&mp, &mx, &my};
  for (Matrix4x4* m : all) {
    // Rotate_ is relied on for the first three rows only, so row 3 is completed here before whole
    // matrices are multiplied and compared.
    m->m[12] = m->m[13] = m->m[14] = 0.0f;
    m->m[15] = 1.0f;
  }
  MultiplyMatrices(&my, &mx, &product);  // M(q1·q2) = M(q2)·M(q1)
  QT_EXPECT_TRUE(SameMatrix(mp, product, 2e-6f));
  Matrix4x4 m = Identity();
  m.m[12] = 4.0f;
  // The turn is applied in the matrix's own frame, so the position (4, 0, 0) stays. Multiplying
  // from the other side would swing it to (0, 0, -4).
  FUN_0018d7b0(&m, &qy);
  QT_EXPECT_EQ(m.m[12], 4.0f);  // translation kept
  QT_EXPECT_NEAR(m.m[2], -1.0f, 1e-6f);
}
