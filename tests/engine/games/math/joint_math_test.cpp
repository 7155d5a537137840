// The joint maths: the vector unit's sine and arc-cosine, rotation blends and products, and the
// joint matrices, with the values the console's routines give (not the true functions').
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/toward_zero_fixture.h"

namespace title {
namespace {

using J = JointMath;
constexpr float kMax = 3.4028235e38f;

using JointMathTest = TowardZeroTest;

TEST_F(JointMathTest, SineAndArc) {
  EXPECT_EQ(J::Fold(0).u, 0.25f);
  EXPECT_EQ(J::Polynomial(0.25f).s, 1.0f);
  EXPECT_EQ(J::Sine(1.5707964f).s, 1.0f);
  EXPECT_NEAR(J::Sine(0).s, -1.87e-7f, 0.01e-7f);  // the shift is just below pi / 2
  const struct {
    float x, sine;
  } sines[] = {{0.5f, 0.47942552f}, {-1.0f, -0.84147114f}, {7.0f, std::sin(7.0f)}};
  for (const auto& c : sines) EXPECT_NEAR(J::Sine(c.x).s, c.sine, 2e-6f) << c.x;
  const struct {
    float x, theta;
  } arcs[] = {{1.0f, 0.0f}, {0.0f, 1.5707955f}, {-1.0f, 3.1415927f},
              {0.5f, 1.1107202f}, {0.9f, 0.29482007f}};
  for (const auto& c : arcs) EXPECT_EQ(J::Arc(c.x).theta, c.theta) << c.x;
}

TEST_F(JointMathTest, ScalarSteps) {
  EXPECT_EQ(J::Reciprocal(-0.0f), -kMax);
  EXPECT_EQ(J::Reciprocal(-1e-40f), -kMax);
  EXPECT_EQ(J::Reciprocal(0.0f), kMax);
  EXPECT_EQ(J::Reciprocal(4.0f), 0.25f);
  EXPECT_EQ(J::ScalarSum(1e-40f, 0.0f), 1e-40f);  // kept
  EXPECT_EQ(FloatBits(J::Sum(1e-40f, 0.0f)), 0u);  // flushed
  EXPECT_EQ(J::ScalarProduct(kMax, 4.0f), kMax);
}

TEST_F(JointMathTest, Blends) {
  const Vec4 q{0.0f, 0.0f, 0.38268343f, 0.9238795f};  // 45 degrees about z
  // A rotation with itself: the linear path; the record keeps t's bits, the blend uses N(t).
  const float nan_t = BitsFloat(0x7FC00001u);
  J::Interpolation r = J::Interpolate(q, q, nan_t);
  EXPECT_EQ(r.spherical, 0u);
  EXPECT_EQ(FloatBits(r.weight1), 0x7FC00001u);
  r = J::Interpolate(q, q, 0.25f);
  EXPECT_EQ(r.weight0, 0.75f);
  EXPECT_EQ(r.weight1, 0.25f);
  EXPECT_NEAR(r.rotation[3], q[3], 1e-6f);
  // A dot of -0.7 blends with -q1 on the spherical path.
  const Vec4 q0{0, 0, 0, 1}, q1{0, 0, 0.71414286f, -0.7f};
  r = J::Interpolate(q0, q1, 1.0f);
  EXPECT_EQ(r.spherical, 1u);
  EXPECT_GT(r.weight1, 0.9f);
  EXPECT_LT(r.rotation[3], 0.0f + 0.75f);
  EXPECT_LT(r.rotation[2], 0.0f);  // towards -q1
  EXPECT_NEAR(r.rotation[3], 0.7f, 0.02f);
  // Extrapolation goes through the same formulas.
  EXPECT_EQ(J::Interpolate(q, q, 2.0f).weight0, -1.0f);
  // Lerp: -0 with t = 0 gives +0; w is 1.
  const Vec4 l = J::Lerp({-0.0f, 2, 4, 9}, {1, 4, 8, 9}, 0.0f);
  EXPECT_EQ(FloatBits(l[0]), 0u);
  EXPECT_EQ(l, (Vec4{0, 2, 4, 1}));
  EXPECT_EQ(J::Lerp({0, 2, 4, 0}, {1, 4, 8, 0}, 0.5f), (Vec4{0.5f, 3, 6, 1}));
  // Turn: a quarter turn about z after another is a half turn.
  const Vec4 quarter{0, 0, 0.70710677f, 0.70710677f};
  const Vec4 half = J::Turn(quarter, quarter);
  EXPECT_NEAR(half[2], 1.0f, 1e-6f);
  EXPECT_NEAR(half[3], 0.0f, 1e-6f);
  // b is applied first: x then y differs from y then x.
  const Vec4 qx{0.70710677f, 0, 0, 0.70710677f}, qy{0, 0.70710677f, 0, 0.70710677f};
  EXPECT_NE(J::Turn(qy, qx), J::Turn(qx, qy));
  EXPECT_NEAR(J::Turn(qy, qx)[2], -0.5f, 1e-6f);
}

TEST_F(JointMathTest, JointMatrices) {
  const Vec4 identity{0, 0, 0, 1};
  std::array<Vec4, 3> rows = J::RotationBasis(identity, {1, 1, 1, 1}, std::nullopt);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(FloatBits(rows[r][c]), FloatBits(r == c ? 1.0f : 0.0f)) << r << "," << c;
    }
  }
  rows = J::RotationBasis(identity, {1, 0, 1, 1}, std::nullopt);
  EXPECT_EQ(rows[1], (Vec4{0, kMax, 0, 0}));
  rows = J::RotationBasis(identity, {1, 1, 2, 1}, Vec4{3, 1, 1, 1});
  EXPECT_EQ(rows[0], (Vec4{3, 0, 0, 0}));
  EXPECT_EQ(rows[2], (Vec4{0, 0, 0.5f, 0}));
  // A quarter turn about z: x goes to y.
  rows = J::RotationBasis({0, 0, 0.70710677f, 0.70710677f}, {1, 1, 1, 1}, std::nullopt);
  EXPECT_NEAR(rows[0][1], 1.0f, 1e-6f);
  EXPECT_NEAR(rows[1][0], -1.0f, 1e-6f);

  Mat4 a = MathLibrary::EvaluateIdentity(), p = MathLibrary::EvaluateIdentity();
  a[3] = {1, 2, 3, 1};
  p[3][3] = 5.0f;
  p[3][0] = 10.0f;
  const Mat4 m = J::MultiplyByParent(a, p);
  EXPECT_EQ(m[3][3], 1.0f);
  EXPECT_EQ(m[3][0], 11.0f);

  J::EulerResult e = J::EulerRotation({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
  EXPECT_EQ(e.rotation, (Vec4{-1.8725352e-7f, -1.8725345e-7f, -1.8725352e-7f, 0.99999994f}));
  EXPECT_EQ(e.second, (Vec4{0, 0, 0, 1}));
  // t = 0 takes A and C, t = 1 B and D.
  const Vec4 angles_a{1.0f, 0, 0, 0}, angles_b{0, 0, 1.0f, 1.0f};
  e = J::EulerRotation(angles_a, {0, 0, 1.0f, 0.0f}, {1, 2, 3, 0}, {4, 5, 6, 0});
  EXPECT_NEAR(e.rotation[0], std::sin(0.5f), 2e-6f);
  EXPECT_EQ(e.second, (Vec4{1, 2, 3, 1}));
  e = J::EulerRotation(angles_a, angles_b, {1, 2, 3, 0}, {4, 5, 6, 0});
  EXPECT_NEAR(e.rotation[2], std::sin(0.5f), 2e-6f);
  EXPECT_NEAR(e.rotation[0], 0.0f, 1e-6f);
  EXPECT_EQ(e.second, (Vec4{4, 5, 6, 1}));
}

TEST(JointMathRounding, BuildersRoundTowardZeroAndPutTheModeBack) {
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const Vec4 q{0, 0, 0.38268343f, 0.9238795f};
  const Vec4 at_nearest = J::Turn(q, q);
  std::fesetround(FE_TOWARDZERO);
  const Vec4 toward_zero = J::Turn(q, q);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(at_nearest, toward_zero);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  std::fesetround(saved);
}

}  // namespace
}  // namespace title
