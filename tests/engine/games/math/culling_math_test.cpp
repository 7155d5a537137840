// The culling maths: box classification by sign bits, the saturated squared distance, the fused
// steps, the frusta built from the game's plane tables, and the box test with the matrices a
// drawn box needs.
#include "engine/games/slus_20000_zorbi_velkorn/math/culling_math.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/toward_zero_fixture.h"

namespace title {
namespace {

using CM = CullingMath;
using CP = CullingPlanes;

constexpr float kMax = 3.4028235e38f;

Mat4 Identity() { return MathLibrary::EvaluateIdentity(); }

Mat4 Translation(float x, float y, float z) {
  Mat4 m = Identity();
  m[3] = {x, y, z, 1};
  return m;
}

// Plane columns with plane p in every lane.
CM::PlaneColumns AllLanes(const Vec4& p) {
  CM::PlaneColumns c{};
  for (int lane = 0; lane < 4; ++lane) CP::Column(c, p, lane);
  return c;
}

// A plane set: near z >= 1, sides |x| <= z, |y| <= z, far z <= 100 (a 90-degree view along +z).
CP::PlaneSet ViewSet(float side_slope = 1.0f) {
  return CP::PlaneSet{{{0, 0, 1, -1},
                       {-1, 0, side_slope, 0},
                       {1, 0, side_slope, 0},
                       {0, -1, side_slope, 0},
                       {0, 1, side_slope, 0},
                       {0, 0, -1, 100}}};
}

using CullingMathTest = TowardZeroTest;

TEST_F(CullingMathTest, TheSignBitsDecide) {
  const Vec4 zero{0, 0, 0, 0};
  // A plane of zeros with d = -0 over a centre of negative coordinates: d comes out -0, the reach
  // +0, so d - r is -0 (outside) and d + r is +0 (inside): partly out, not wholly.
  uint64_t m = CM::Classify(AllLanes({0, 0, 0, -0.0f}), {-1, -1, -1, 0}, zero);
  EXPECT_EQ(CM::AllOut(m), 0u);
  EXPECT_EQ(CM::AnyOut(m), 0xF0u);
  // Sums of +0 are inside.
  m = CM::Classify(AllLanes({0, 0, 0, 0}), {1, 1, 1, 0}, zero);
  EXPECT_EQ(m, 0u);
  // Wholly behind a plane, straddling it, and in front of it, one lane each.
  CM::PlaneColumns c{};
  CP::Column(c, {1, 0, 0, -10}, 0);  // x >= 10: the box at 0..2 is wholly out
  CP::Column(c, {1, 0, 0, -1}, 1);   // x >= 1: straddles
  CP::Column(c, {1, 0, 0, 5}, 2);    // x >= -5: inside
  m = CM::Classify(c, {1, 1, 1, 0}, {1, 1, 1, 0});
  EXPECT_EQ(CM::AllOut(m), 0x80u);
  EXPECT_EQ(CM::AnyOut(m), 0xC0u);
}

TEST_F(CullingMathTest, DistanceIsTheTruncatedSquareSaturated) {
  struct Case {
    Vec4 a, b;
    uint32_t want;
  } cases[] = {
      {{0, 0, 0, 0}, {50000, 0, 0, 0}, 0x7FFFFFFFu},  // 2.5e9
      {{0, 0, 0, 0}, {3.5f, 0, 0, 0}, 12u},           // 12.25
      {{1, 2, 3, 0}, {1, 2, 3, 7}, 0u},               // w takes no part
      {{kMax, 0, 0, 0}, {-kMax, 0, 0, 0}, 0x7FFFFFFFu},
      {{1e-40f, 0, 0, 0}, {0, 0, 0, 0}, 0u},  // a denormal reads as zero
      {{std::numeric_limits<float>::infinity(), 0, 0, 0}, {0, 0, 0, 0}, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(CM::Distance(c.a, c.b), c.want) << c.b[0];
}

TEST_F(CullingMathTest, ScalarStepsNormaliseAndFuse) {
  const float a = 1.0f + 0x1p-12f;
  const float c = -(1.0f + 0x1p-11f);
  // a*a is 1 + 2^-11 + 2^-24: the rounded product loses the last term, the fused step keeps it.
  EXPECT_EQ(CM::MultiplyAdd(a, a, c), 0x1p-24f);
  EXPECT_EQ(CM::Add(CM::Product(a, a), c), 0.0f);
  EXPECT_EQ(FloatBits(CM::Finite(-1e-40f)), 0x80000000u);
  EXPECT_EQ(CM::Finite(std::numeric_limits<float>::infinity()), kMax);
  EXPECT_EQ(CM::Finite(-std::numeric_limits<float>::quiet_NaN()), -kMax);
  EXPECT_EQ(CM::Product(kMax, 2.0f), kMax);  // an overflow clamps
}

TEST(CullingMathRounding, EachEntryRoundsTowardZeroAndPutsTheModeBack) {
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // 1.5 * (1 + 2^-23) lies halfway between two floats: to nearest it rounds up, toward zero down.
  CM::View view{Identity(), Identity(), {1.5f, 0, 0}};
  Mat4 b = Identity();
  b[0][0] = 1.0f + 0x1p-23f;
  const CM::Link link = CM::LoadLink(view, Identity(), b);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(link.eye[0], 1.5f + 0x1p-23f);
  std::fesetround(saved);
}

TEST_F(CullingMathTest, LinksCarryTheViewAndModelsTheirDistance) {
  Mat4 clip = Identity();
  clip[0][0] = 2.0f;
  CM::View view{clip, Translation(0, 0, 5), {1, 2, 3}};
  const CM::Link link = CM::LoadLink(view, Translation(10, 0, 0), Translation(0, 0, 100));
  EXPECT_EQ(link.clip[3][0], 20.0f);      // A times the clip matrix
  EXPECT_EQ(link.screen[3][2], 5.0f);     // A times the screen matrix
  EXPECT_EQ(link.eye, (Vec4{1, 2, 103, 1}));  // the eye carried by B
  const CM::ModelLoad load = CM::LoadModel(link, Translation(1, 2, 106));
  EXPECT_EQ(load.distance, 9u);
  EXPECT_EQ(load.screen, CM::ScreenMatrix(link, Translation(1, 2, 106)));
  EXPECT_EQ(load.screen[3], (Vec4{11, 2, 111, 1}));
  EXPECT_EQ(CM::ClipMatrix(link, Identity())[3], (Vec4{20, 0, 0, 1}));
}

TEST_F(CullingMathTest, FrustaFromThePlaneTables) {
  const CP::PlaneSet primary = ViewSet(), far = ViewSet(2.0f);
  const Mat4 m = Translation(0, 0, -10);
  const CM::Frustum chunk = CP::InChunk(primary, far, m);
  CP::PlaneSet portal = ViewSet();
  portal[1] = {std::numeric_limits<float>::quiet_NaN(), -1, 1, 0};
  portal[1][0] = BitsFloat(0xFFC00001u);  // a NaN with its sign set
  const CM::Frustum through = CP::ThroughPortal(primary, far, m, portal);
  for (int row = 0; row < 7; ++row) {
    for (int lane = 2; lane < 4; ++lane) EXPECT_EQ(FloatBits(chunk.depth.rows[row][lane]), 0u);
    for (int lane = 1; lane < 4; ++lane) EXPECT_EQ(FloatBits(through.depth.rows[row][lane]), 0u);
  }
  // The near plane z >= 1 carried by a translation of -10 along z, in both frusta.
  EXPECT_EQ(CP::Transform(primary[0], m), (Vec4{0, 0, 1, 9}));
  EXPECT_EQ(chunk.depth.rows[6][0], 9.0f);
  EXPECT_EQ(through.depth.rows[6][0], 9.0f);
  EXPECT_EQ(chunk.depth.rows[6][1], 90.0f);  // far z <= 100 becomes z <= 90
  // The portal's sides stand as given, NaN and all; only its absolute rows lose the sign.
  EXPECT_EQ(FloatBits(through.sides.rows[3][0]), 0xFFC00001u);
  EXPECT_EQ(FloatBits(through.sides.rows[0][0]), 0x7FC00001u);
  EXPECT_EQ(through.sides.rows[4][0], -1.0f);
  EXPECT_EQ(through.sides.rows[1][0], 1.0f);
  // The clip set is the far set's sides carried by the matrix.
  EXPECT_EQ(through.clip.rows[5][0], 2.0f);
  EXPECT_EQ(through.clip.rows[6][0], 20.0f);
}

TEST_F(CullingMathTest, PlanesAreClampedButNotFlushed) {
  // An infinite d carried by the identity becomes the largest float.
  const Vec4 p = CP::Transform({0, 0, 1, std::numeric_limits<float>::infinity()}, Identity());
  EXPECT_EQ(p[3], kMax);
  // A denormal component takes part: 1e30 * 2^-127 is about 5.9e-9.
  Mat4 m = Identity();
  m[1][0] = 1e30f;
  const Vec4 q = CP::Transform({0, 0x1p-127f, 0, 0}, m);
  EXPECT_NEAR(q[0], 5.877e-9f, 1e-12f);
  EXPECT_EQ(q[1], 0x1p-127f);  // and is carried through as it is
}

TEST_F(CullingMathTest, BoxTestsAndTheMatricesTheyMake) {
  const CM::Frustum f = CP::InChunk(ViewSet(), ViewSet(0.5f), Identity());
  CM::View view{Identity(), Identity(), {0, 0, 0}};
  const CM::Link link = CM::LoadLink(view, Identity(), Identity());
  struct Case {
    const char* label;
    CM::Box box;
    Mat4 at;
    bool culled, clipped;
  } cases[] = {
      {"behind the eye", {{-1, -1, -1, 0}, {1, 1, -0.5f, 0}}, Identity(), true, false},
      {"past the far plane", {{-1, -1, 150, 0}, {1, 1, 160, 0}}, Identity(), true, false},
      {"reaching past the far plane", {{-1, -1, 95, 0}, {1, 1, 105, 0}}, Identity(), true, false},
      {"wholly right of the view", {{200, -1, 10, 0}, {300, 1, 20, 0}}, Identity(), true, false},
      {"in the middle", {{-1, -1, 40, 0}, {1, 1, 42, 0}}, Identity(), false, false},
      {"across the narrow sides", {{10, -1, 40, 0}, {30, 1, 42, 0}}, Identity(), false, true},
      {"across the near plane", {{-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 2, 0}}, Identity(), false, true},
      {"moved into view", {{-1, -1, -1, 0}, {1, 1, 1, 0}}, Translation(0, 0, 50), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CM::BoxVisibility r = CM::TestBoxAt(f, link, c.box, c.at);
    EXPECT_EQ(r.culled != 0, c.culled);
    EXPECT_EQ(!c.culled && r.clip != 0, c.clipped);
    EXPECT_EQ(r.screen.has_value(), !c.culled);
    EXPECT_EQ(r.clip_matrix.has_value(), !c.culled && c.clipped);
    if (r.screen) {
      EXPECT_EQ(*r.screen, CM::ScreenMatrix(link, c.at));
    }
    if (r.clip_matrix) {
      EXPECT_EQ(*r.clip_matrix, CM::ClipMatrix(link, c.at));
    }
    const CM::BoxVisibility ref = CM::TestBoxAtReference(f, link, c.box, c.at);
    EXPECT_EQ(ref.culled, r.culled);
    EXPECT_EQ(ref.clip, r.clip);
    EXPECT_EQ(ref.distance, r.distance);
    EXPECT_EQ(ref.screen, r.screen);
    EXPECT_EQ(ref.clip_matrix, r.clip_matrix);
    const CM::BoxVisibility v = CM::TestBoxAtVisibility(f, link, c.box, c.at);
    EXPECT_FALSE(v.screen || v.clip_matrix);
    EXPECT_EQ(v.culled, r.culled);
  }
  // The plain test: wholly past the near plane or a side is bit 0x80 of the all-out half.
  EXPECT_EQ(CM::AllOut(CM::TestBox(f, {{-1, -1, -3, 0}, {1, 1, -2, 0}})) & 0x80u, 0x80u);
  EXPECT_EQ(CM::TestBox(f, {{-1, -1, 40, 0}, {1, 1, 42, 0}}), 0u);
  // A portal frustum has no far plane: a box past 100 is kept.
  const CM::Frustum portal = CP::ThroughPortal(ViewSet(), ViewSet(0.5f), Identity(), ViewSet());
  EXPECT_EQ(CM::TestBoxAtVisibility(portal, link, {{-1, -1, 150, 0}, {1, 1, 160, 0}}, Identity())
                .culled,
            0u);
}

}  // namespace
}  // namespace title
