// The joint maths benchmark's workload (tools/bench/joint_math_bench.cpp, plain_joints.*): its
// inputs reach the forms as given, the blend it times is a spherical one, and each plain form does
// the console form's work (the same answer within the console's approximations).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/toward_zero_fixture.h"
#include "tools/bench/plain_joints.h"

namespace title {
namespace {

using namespace title::bench;
using JointWorkload = TowardZeroTest;

TEST_F(JointWorkload, HiddenInputsArriveAsGiven) {
  EXPECT_EQ(FloatBits(Opaque(kJointFraction)), FloatBits(0.25f));
  EXPECT_EQ(Opaque(kJointFrom), kJointFrom);
  EXPECT_EQ(Opaque(kJointParent), kJointParent);
}

TEST_F(JointWorkload, TheBlendIsSphericalAndThePlainFormBlendsAlike) {
  const JointMath::Interpolation console =
      JointMath::Interpolate(Opaque(kJointFrom), Opaque(kJointTo), Opaque(kJointFraction));
  EXPECT_EQ(console.spherical, 1u);
  // Within the vector unit's arc-cosine's departure from the true one (about 1% here).
  const Vec4 plain = PlainSlerp(kJointFrom, kJointTo, kJointFraction);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(console.rotation[k], plain[k], 0.015f) << k;
}

TEST_F(JointWorkload, TheJointMatrixIsTheRotationPlacedUnderTheParent) {
  const Mat4 console =
      JointMath::JointMatrix(kJointFrom, {1, 1, 1, 1}, std::nullopt, kJointPlace, kJointParent);
  Mat4 m = PlainRotation(kJointFrom);
  m[3] = kJointPlace;
  const Mat4 plain = PlainMultiply(m, kJointParent);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(console[r][c], plain[r][c], 2e-3f) << r << c;
  }
  EXPECT_FLOAT_EQ(console[3][0], 11.0f);  // the place (1, 2, 3) moved by the parent's (10, 20, 30)
  EXPECT_FLOAT_EQ(console[3][2], 33.0f);
  EXPECT_GT(std::fabs(console[0][1]), 0.5f);  // a real turn, not the identity
}

}  // namespace
}  // namespace title
