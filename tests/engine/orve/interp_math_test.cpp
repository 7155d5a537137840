/*
 * Exercises the interpolator's matrix, quaternion and camera arithmetic through its static
 * functions, so no test depends on another. Matrices are 16 numbers with the translation in
 * elements 12 to 14, and the helpers build inputs in that layout. Camera cases place a camera in
 * the world, invert that into the float view matrix that InterpolateCamera takes, and check both
 * the blended view and the snapped flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {
namespace {

using SI = SceneInterpolator;

void Identity(double* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void RotationZ(double deg, double* m) {
  Identity(m);
  const double a = deg * std::numbers::pi / 180.0;
  // Identity has already filled the rest, so only the x and y axes change: at 90 degrees the x
  // axis (elements 0 and 1) becomes (0, 1) and the y axis (elements 4 and 5) becomes (-1, 0).
  m[0] = std::cos(a), m[1] = std::sin(a), m[4] = -std::sin(a), m[5] = std::cos(a);
}

void ExpectNear16(const double* a, const double* b, double eps = 1e-9) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

TEST(InterpMath, InvertRefusesSingularAndNonFinite) {
  double id[16], out[16];
  Identity(id);
  ASSERT_TRUE(SI::Invert4(id, out));
  ExpectNear16(out, id, 0.0);

  double tiny[16];
  Identity(tiny);
  tiny[0] = 1e-31;  // determinant 1e-31
  double untouched[16];
  // A refused inversion must leave its output as it was; the 42s would show a partial write.
  for (double& v : untouched) v = 42.0;
  EXPECT_FALSE(SI::Invert4(tiny, untouched));
  EXPECT_EQ(untouched[3], 42.0);

  double nan[16];
  Identity(nan);
  // Comparisons with NaN are false, so a check that only asks whether the determinant is too small
  // would let this matrix through.
  nan[6] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(SI::Invert4(nan, out));
}

TEST(InterpMath, InvertTimesOriginalIsIdentity) {
  double m[16] = {2, 0.5, 0, 0, -1, 3, 0.25, 0, 0, 1, 4, 0, 5, -6, 7, 1};
  double inv[16], prod[16], id[16];
  ASSERT_TRUE(SI::Invert4(m, inv));
  SI::Multiply4(m, inv, prod);
  Identity(id);
  ExpectNear16(prod, id, 1e-12);
  // This has to come last, because it overwrites m, which the product above still needed.
  SI::Multiply4(m, inv, m);  // output may alias an input
  ExpectNear16(m, id, 1e-12);
}

// Each step of the product is one fused multiply-add, rounded once, whichever CPU path runs: a
// product whose unfused rounding would cancel to 0 keeps its last bits.
TEST(InterpMath, TheProductRoundsEachStepOnce) {
  double a[16] = {}, b[16] = {}, out[16];
  a[0] = 1.0;
  b[0] = -1.0;
  a[1] = 1.0 + 0x1p-30;
  // Only out[0] receives nonzero terms: a[0] * b[0] + a[1] * b[4] = -1 + (1 - 2^-60) = -2^-60.
  b[4] = 1.0 - 0x1p-30;  // a[1] * b[4] = 1 - 2^-60, which an unfused step rounds to 1
  SI::Multiply4(a, b, out);
  EXPECT_EQ(out[0], -0x1p-60);
  // The order of the terms matters as well: with a[1] * b[4] taken first, its sum with 0 would
  // round to 1 and the result would be 0.
  EXPECT_EQ(out[0], std::fma(a[1], b[4], std::fma(a[0], b[0], 0.0)));
  for (int i = 1; i < 16; ++i) EXPECT_EQ(out[i], 0.0) << i;
}

TEST(InterpMath, DecomposeRefusesDegenerateRowsAndHandlesMirrors) {
  double m[16], t[3], q[4], s[3];
  Identity(m);
  // An axis of length zero has no direction, so no rotation can be taken from it.
  m[4] = m[5] = m[6] = 0.0;
  EXPECT_FALSE(SI::DecomposeTrs(m, t, q, s));

  double mirror[16];
  RotationZ(30, mirror);
  mirror[12] = 1, mirror[13] = 2, mirror[14] = 3;
  // The z axis goes from (0, 0, 1) to (0, 0, -2). A quaternion cannot hold a reflection, so the
  // sign has to come out in a scale, here the one for z.
  for (int j = 0; j < 3; ++j) mirror[8 + j] = -mirror[8 + j] * 2.0;
  ASSERT_TRUE(SI::DecomposeTrs(mirror, t, q, s));
  EXPECT_LT(s[2], 0.0);
  EXPECT_NEAR(s[2], -2.0, 1e-12);
  double back[16];
  SI::ComposeTrs(t, q, s, back);
  ExpectNear16(back, mirror, 1e-12);
}

TEST(InterpMath, DecomposeHalfTurnAboutX) {
  double m[16], t[3], q[4], s[3];
  Identity(m);
  // With trace -1 the quaternion's w is sqrt(1 + trace) / 2 = 0, so the other parts cannot be
  // found by dividing by w. The largest diagonal element gives x = sqrt(1 + 1 + 1 + 1) / 2 = 1
  // instead.
  m[5] = -1, m[10] = -1;  // trace -1
  ASSERT_TRUE(SI::DecomposeTrs(m, t, q, s));
  EXPECT_NEAR(q[0], 1.0, 1e-12);
  EXPECT_NEAR(q[1], 0.0, 1e-12);
  EXPECT_NEAR(q[2], 0.0, 1e-12);
  EXPECT_NEAR(q[3], 0.0, 1e-12);
}

TEST(InterpMath, SlerpEndsOppositeSignsAndLinearBlend) {
  const double q0[4] = {0, 0, 0, 1};
  const double h = std::sqrt(0.5);
  const double q1[4] = {0, 0, h, h};  // 90 degrees about z
  double out[4];
  SI::Slerp(q0, q1, 0.0, out);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q0[i], 1e-12);
  SI::Slerp(q0, q1, 1.0, out);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q1[i], 1e-12);
  SI::Slerp(q0, q1, 0.5, out);
  EXPECT_NEAR(SI::AngleDegrees(q0, out), 45.0, 1e-9);

  // q and -q are the same rotation, so the blend must stay at q0 for each t, even at t = 1, where
  // the second input has the opposite sign.
  const double neg[4] = {0, 0, 0, -1};
  for (double t : {0.0, 0.3, 1.0}) {
    SI::Slerp(q0, neg, t, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q0[i], 1e-12);
  }

  // d = 0.9996: plain blending, then normalised.
  const double a[4] = {1, 0, 0, 0};
  const double b[4] = {0.9996, std::sqrt(1 - 0.9996 * 0.9996), 0, 0};
  SI::Slerp(a, b, 0.5, out);
  const double bx = 0.5 + 0.5 * b[0], by = 0.5 * b[1];
  const double len = std::sqrt(bx * bx + by * by);
  EXPECT_NEAR(out[0], bx / len, 1e-15);
  EXPECT_NEAR(out[1], by / len, 1e-15);
}

TEST(InterpMath, AngleDegrees) {
  // The squares of the first three parts sum to 0.01 + 0.04 + 0.09 = 0.14, so this w gives unit
  // length.
  const double q[4] = {0.1, 0.2, 0.3, std::sqrt(1 - 0.14)};
  const double nq[4] = {-q[0], -q[1], -q[2], -q[3]};
  // Without regard to sign, a dot product of -1 would read as a turn of 360 degrees.
  EXPECT_NEAR(SI::AngleDegrees(q, nq), 0.0, 1e-6);
  const double id[4] = {0, 0, 0, 1};
  const double turn[4] = {0, std::sqrt(0.5), 0, std::sqrt(0.5)};
  EXPECT_NEAR(SI::AngleDegrees(id, turn), 90.0, 1e-9);
}

InterpCamera CameraAt(double x, double yaw_deg) {
  // The view matrix is the inverse of the camera-to-world matrix.
  double world[16], view[16];
  RotationZ(yaw_deg, world);
  // Set after RotationZ, which resets the whole matrix, translation included.
  world[12] = x;
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(SI::Invert4(world, view));
  InterpCamera c;
  c.valid = true;
  for (int i = 0; i < 16; ++i) {
    c.view[i] = static_cast<float>(view[i]);
    c.projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  return c;
}

TEST(InterpMath, CameraSnapsOnLargeMovesAndTurns) {
  SI::Options o;
  double view[16], proj[16];
  bool snapped = true;
  InterpCamera from = CameraAt(0, 0);

  InterpCamera far = CameraAt(2.5, 0);
  ASSERT_TRUE(SI::InterpolateCamera(from, far, 0.5, o, view, proj, &snapped));
  EXPECT_TRUE(snapped);
  // A snap hands over the newer view's floats merely widened to double, hence the exact
  // comparison.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view[i], static_cast<double>(far.view[i]));

  // A move of exactly 2.0 still blends, while 2.5 above snaps.
  InterpCamera near = CameraAt(2.0, 0);
  ASSERT_TRUE(SI::InterpolateCamera(from, near, 0.5, o, view, proj, &snapped));
  EXPECT_FALSE(snapped);
  EXPECT_NEAR(view[12], -1.0, 1e-6);  // camera half-way at x = 1

  // The camera stays in place here, so the turn alone causes the snap.
  InterpCamera turned = CameraAt(0, 31);
  ASSERT_TRUE(SI::InterpolateCamera(from, turned, 0.5, o, view, proj, &snapped));
  EXPECT_TRUE(snapped);

  InterpCamera invalid;
  // Preset to true so that the refused call has to clear the flag itself.
  snapped = true;
  EXPECT_FALSE(SI::InterpolateCamera(invalid, near, 0.5, o, view, proj, &snapped));
  EXPECT_FALSE(snapped);
}

TEST(InterpMath, CameraEndsReproduceTheirViews) {
  SI::Options o;
  InterpCamera a = CameraAt(0.5, 10), b = CameraAt(1.0, 20);
  double view[16], proj[16];
  // The snapped output is optional and may be null.
  ASSERT_TRUE(SI::InterpolateCamera(a, b, 0.0, o, view, proj, nullptr));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], a.view[i], 1e-6);
  ASSERT_TRUE(SI::InterpolateCamera(a, b, 1.0, o, view, proj, nullptr));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], b.view[i], 1e-6);
}

}  // namespace
}  // namespace orvo::orve
