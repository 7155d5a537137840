// The particle block view: the box against the view's planes, the camera distance and the block's
// matrix moved toward the camera, with the console's rounding.
#include "engine/games/slus_20000_zorbi_velkorn/math/particle_view_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title {
namespace {

using PV = ParticleViewMath;

Mat4 Identity() { return {Vec4{1, 0, 0, 0}, Vec4{0, 1, 0, 0}, Vec4{0, 0, 1, 0}, Vec4{0, 0, 0, 1}}; }

// Plane k of the view: n . p + w >= 0 inside.
void SetPlane(PV::View& v, int k, const Vec4& n) {
  PV::PlaneGroup& g = k < 4 ? v.group0 : v.group1;
  for (int c = 0; c < 3; ++c) {
    g[c][k % 4] = std::fabs(n[c]);
    g[3 + c][k % 4] = n[c];
  }
  g[6][k % 4] = n[3];
}

PV::View OpenView() {
  PV::View v{};
  v.camera = {0, 0, 0, 1};
  v.m = Identity();
  return v;
}

TEST(ParticleViewMath, BoxAgainstPlanes) {
  const float just_outside = std::nextafter(-1.0f, -2.0f);
  const struct {
    const char* label;
    int plane;
    float x;
    uint32_t cull;
  } cases[] = {{"touching from inside", 0, -1.0f, 0},     {"just outside", 0, just_outside, 0x80},
               {"plane 3", 3, just_outside, 0x10},         {"plane 4 in group 1", 4, just_outside, 0x80},
               {"plane 5 in group 1", 5, just_outside, 0x40}, {"well inside", 5, 3.0f, 0}};
  for (const auto& c : cases) {
    PV::View v = OpenView();
    SetPlane(v, c.plane, {1, 0, 0, 0});  // x >= 0
    const PV::BlockResult r = PV::BlockView(v, {1, 1, 1, 1}, Identity(), {c.x, 0, 0, 1}, 0, false);
    EXPECT_EQ(r.cull, c.cull) << c.label;
  }
}

TEST(ParticleViewMath, GroupOnesZeroPlanesNeverCull) {
  // Plane 4 has every box out; group 1's lanes z and w (and the zero planes of group 0) never add
  // a bit, whatever the extents and the place.
  const float big = 3.0e38f, nan = std::numeric_limits<float>::quiet_NaN();
  const Vec4 extents[] = {{1, 1, 1, 1}, {-5, -5, -5, 1}, {0, 0, 0, 1}, {big, -big, nan, 1}};
  const Vec4 places[] = {{-7, -7, -7, 1}, {1e30f, -1e30f, 0, 1}, {-0.0f, -0.0f, -0.0f, 1}, {nan, -big, big, 1}};
  PV::View v = OpenView();
  SetPlane(v, 4, {0, 0, 0, -1});
  for (const Vec4& e : extents) {
    for (const Vec4& p : places) {
      EXPECT_EQ(PV::BlockView(v, e, Identity(), p, 1, false).cull, 0x80u) << e[0] << " " << p[0];
    }
  }
}

TEST(ParticleViewMath, MovingTowardTheCamera) {
  PV::View v = OpenView();
  v.m[3] = {100, 200, 300, 1};
  const Mat4 a{Vec4{0, 1, 0, 0}, Vec4{-1, 0, 0, 0}, Vec4{0, 0, 1, 0}, Vec4{555, 555, 555, 555}};
  // Without keep: A's rows carried, the place moved 2 units toward the camera at the origin:
  // (10, 0, 0) - 2 (10, 0, 0) / 10: the reciprocal is just below a tenth, the offset 1.9999999,
  // and 8.0000001 toward zero is 8.
  PV::BlockResult r = PV::BlockView(v, {1, 1, 1, 1}, a, {10, 0, 0, 1}, 2, false);
  EXPECT_EQ(r.distance, 10.0f);
  EXPECT_EQ(r.matrix[0], (Vec4{0, 1, 0, 0}));
  EXPECT_EQ(r.matrix[1], (Vec4{-1, 0, 0, 0}));
  EXPECT_EQ(r.matrix[3], (Vec4{108, 200, 300, 1}));
  // A's row 3 is never read.
  Mat4 other = a;
  other[3] = {-1, std::numeric_limits<float>::quiet_NaN(), 7, 7};
  EXPECT_EQ(PV::BlockView(v, {1, 1, 1, 1}, other, {10, 0, 0, 1}, 2, false).matrix, r.matrix);

  // With keep: the view's rows as they stand, the translation the offset toward the camera alone.
  r = PV::BlockView(v, {1, 1, 1, 1}, a, {10, 0, 0, 1}, 2, true);
  EXPECT_EQ(r.matrix[0], v.m[0]);
  EXPECT_EQ(r.matrix[3], (Vec4{98, 200, 300, 1}));  // 100 - 1.9999999 toward zero
  EXPECT_EQ(PV::BlockView(v, {1, 1, 1, 1}, other, {10, 0, 0, 1}, 2, true).matrix, r.matrix);
}

TEST(ParticleViewMath, ScaleZeroLeavesThePlace) {
  PV::View v = OpenView();
  v.camera = {3, -4, 12, 1};
  v.m[3] = {100, 200, 300, 1};
  const Vec4 place{1, 2, 3, 1};
  PV::BlockResult r = PV::BlockView(v, {1, 1, 1, 1}, Identity(), place, 0, false);
  EXPECT_EQ(r.matrix[3], (Vec4{101, 202, 303, 1}));  // P . M
  r = PV::BlockView(v, {1, 1, 1, 1}, Identity(), place, 0, true);
  EXPECT_EQ(r.matrix[3], v.m[3]);  // P.w . M3
}

TEST(ParticleViewMath, DistanceIsNeverNegativeZero) {
  PV::View v = OpenView();
  for (const Vec4& place : {Vec4{0, 0, 0, 1}, Vec4{-0.0f, -0.0f, -0.0f, 1}}) {
    for (bool keep : {false, true}) {
      const PV::BlockResult r = PV::BlockView(v, {1, 1, 1, 1}, Identity(), place, 5, keep);
      EXPECT_EQ(FloatBits(r.distance), 0u) << keep;
      // A camera at the place: the largest reciprocal times a zero difference moves nothing.
      EXPECT_EQ(r.matrix[3][0], 0.0f) << keep;
    }
  }
  v.camera = {3, 4, 0, 1};
  EXPECT_EQ(PV::BlockView(v, {1, 1, 1, 1}, Identity(), {0, 0, 0, 1}, 0, false).distance, 5.0f);
}

}  // namespace
}  // namespace title
