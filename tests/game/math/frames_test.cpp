// Frames and angles from directions: look frames, bases, turns of one direction onto another and the
// signed angles, with their degenerate directions.
#include "game/core/math/frames.h"
#include "game/core/math/rotation.h"
#include "tests/game/math/math_test.h"

using mt::V;

namespace {
void ExpectRows(const Matrix4x4& m, const f32 (&rows)[9], f32 tol) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      if (!mt::Near(m.m[4 * i + j], rows[3 * i + j], tol)) QT_EXPECT_EQ(m.m[4 * i + j], rows[3 * i + j]);
    QT_EXPECT_EQ(m.m[4 * i + 3], 0.0f);
  }
}
}  // namespace

QT_TEST(Frames, LookFrameAlongADirection) {
  struct Case { Vector4 dir; f32 rows[9]; };
  const Case cases[] = {
      {V(0, 0, 1), {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {V(0, 1, 0), {0, 0, 1, 1, 0, 0, 0, 1, 0}},
      {V(0, -1, 0), {0, 0, -1, -1, 0, 0, 0, -1, 0}},
      {V(1, 0, 0), {0, 0, -1, 0, 1, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    Matrix4x4 m;
    FUN_001861d0(&m, &c.dir);
    ExpectRows(m, c.rows, 0.0f);
    QT_EXPECT_EQ(m.m[15], 1.0f);
  }
}

QT_TEST(Frames, BasisAroundAVector) {
  mt::InitMathGlobals();
  const Vector4 up = V(0, 1, 0, 7);
  Matrix4x4 m;
  FUN_00186398(&m, &up, 1);
  const f32 rows[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  ExpectRows(m, rows, 1e-7f);
  // Under rounding toward zero 1/sqrt(9) is just below 1/3: the normalised (-3, 0, 0) is
  // -0.99999994; row 0 = v × row 2 is normalised again and comes out as 1.
  QT_EXPECT_BITS(m.m[8], 0xBF7FFFFFu);
  QT_EXPECT_BITS(m.m[2], 0x3F800000u);
  // A look frame with an up vector: Z along dir, Y toward up.
  const Vector4 dir = V(0, 0, 1), y_up = V(0, 1, 0);
  FUN_001860b0(&m, &dir, &y_up);
  const f32 identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ExpectRows(m, identity, 1e-6f);
}

QT_TEST(Frames, LookingFromAPointTowardAnother) {
  const Vector4 eye = V(1, 2, 3, 1), target = V(1, 2, 8, 1);
  Matrix4x4 m;
  FUN_00185df8(&m, &eye, &target, nullptr);
  const f32 rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ExpectRows(m, rows, 3e-7f);
  QT_EXPECT_BITS(m.m[10], 0x3F7FFFFFu);  // 5 · (1/sqrt(25) rounded toward zero)
  FUN_00185df8(&m, &eye, &eye, nullptr);  // eye = target: zero axes
  const f32 zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  ExpectRows(m, zero, 0.0f);
  QT_EXPECT_EQ(m.m[15], 1.0f);
}

QT_TEST(Frames, TwoAxesPerpendicularToADirection) {
  mt::InitMathGlobals();
  struct Case { Vector4 dir; u32 a[4]; u32 b[4]; };
  const Case cases[] = {
      {V(0, 1, 0), {0, 0, 0x3F800000u, 0x3F800000u}, {0x3F800000u, 0, 0, 0x3F800000u}},
      {V(0, -1, 0), {0xBF800000u, 0x80000000u, 0x80000000u, 0x3F800000u},
       {0x80000000u, 0x80000000u, 0xBF800000u, 0x3F800000u}},
  };
  for (const Case& c : cases) {
    Vector4 a, b;
    FUN_00188160(&c.dir, &a, &b);
    const f32* av = &a.x;
    const f32* bv = &b.x;
    for (int k = 0; k < 4; ++k) {
      QT_EXPECT_EQ(gm::BitsOf(av[k]), c.a[k]);
      QT_EXPECT_EQ(gm::BitsOf(bv[k]), c.b[k]);
    }
  }
  Vector4 a, b;
  const Vector4 forward = V(0, 0, 1);
  FUN_00188160(&forward, &a, &b);  // (a, b, dir) right-handed
  MT_EXPECT_VEC_NEAR(b, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  MT_EXPECT_VEC_NEAR(a, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

QT_TEST(Frames, TurnOfOneDirectionOntoAnother) {
  mt::InitMathGlobals();
  Matrix4x4 m;
  const Vector4 x = V(1, 0, 0), mx = V(-1, 0, 0), y = V(0, 3, 0);
  qt::ClearCalls();
  FUN_00185c10(&m, &x, &x);
  QT_EXPECT_EQ(qt::Calls("orve_vu0_init_identity_matrix"), 1u);
  FUN_00185c10(&m, &x, &mx);
  const f32 half_turn[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  ExpectRows(m, half_turn, 3e-7f);
  // h = the normalised (-0, -3, 0) = (-0, -0.99999994, 0): 2·h² - 1 falls short of 1.
  QT_EXPECT_BITS(m.m[5], 0x3F7FFFFCu);
  QT_EXPECT_BITS(m.m[0], 0xBF800000u);
  FUN_00185c10(&m, &x, &y);  // a quarter turn about +Z
  const f32 quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  ExpectRows(m, quarter, 1e-6f);
  Vector4 q;
  FUN_00187d78(&q, &x, &x);
  MT_EXPECT_VEC_NEAR(q, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  FUN_00187d78(&q, &x, &mx);
  QT_EXPECT_EQ(q.w, 0.0f);
  MT_EXPECT_VEC_NEAR(q, 0.0f, -1.0f, 0.0f, 0.0f, 1e-7f);
  FUN_00187d78(&q, &x, &y);
  MT_EXPECT_VEC_NEAR(q, 0.0f, 0.0f, 0.70710677f, 0.70710677f, 1e-6f);
  // The quaternion and the matrix agree.
  Matrix4x4 mq;
  Rotate_(&mq, &q);
  ExpectRows(mq, quarter, 1e-6f);
}

QT_TEST(Frames, SignedAngleAboutAnAxis) {
  struct Case { Vector4 v, w; s32 axis, out; };
  const Case cases[] = {
      {V(1, 0, 0), V(1, 0, 0), 1, 0},         {V(1, 0, 0), V(-1, 0, 0), 2, 32768},
      {V(0, 0, 1), V(1, 0, 0), 1, 16383},     {V(0, 0, 1), V(-1, 0, 0), 1, -16383},
      {V(0, 0, 1), V(1, 0, 0), 0, 0},         {V(0, 0, 1), V(0, 0, 0), 1, 0},
  };
  for (const Case& c : cases) {
    s32 out = 9;
    FUN_00188670(&out, &c.v, &c.w, c.axis);
    QT_EXPECT_EQ(out, c.out);
  }
  s32 out = 9;
  const Vector4 up_front = V(0, 5, 1), straight_up = V(0, 5, 0);
  FUN_0018cfc0(&out, &up_front);
  QT_EXPECT_EQ(out, 0);
  FUN_0018cfc0(&out, &straight_up);
  QT_EXPECT_EQ(out, 0);
  const Vector4 right = V(3, 0, 3);
  FUN_0018cfc0(&out, &right);  // heading toward +X is positive
  QT_EXPECT_TRUE(out > 8180 && out < 8200);
  const Vector4 down = V(0, -1, 1);
  FUN_0018d028(&out, &down);  // pitch toward -Y is positive
  QT_EXPECT_TRUE(out > 8180 && out < 8200);
}

QT_TEST(Frames, SignedAngleWithItsOwnAxis) {
  s32 out = 9;
  const Vector4 x = V(1, 0, 0), z = V(0, 0, 1), mx = V(-1, 0, 0), y = V(0, 1, 0);
  FUN_00188358(&out, &x, &z);
  QT_EXPECT_EQ(out, -16383);
  FUN_00188358(&out, &x, &mx);
  QT_EXPECT_EQ(out, 32768);
  FUN_00188358(&out, &x, &y);  // n = +Z: the sign from n.z
  QT_EXPECT_EQ(out, 16383);
}
