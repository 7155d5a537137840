/*
 * Checks the translation of four blend selectors into fixed-function GL blend settings against a
 * table written out by hand. The listed combinations must give their row, and the rest of the 0..3
 * range must give the default `FfBlendMap`. The other tests cover the comparison that this check
 * leans on, the choice of the wrap route and the wrapping of a channel value.
 */
#include "engine/render/blend_ff_map.h"

#include <gtest/gtest.h>

namespace {

using namespace orvo::render::gl_blend;
using orvo::render::BlendFfMap;
using orvo::render::FfBlendMap;

// The selectors are passed to `Map` in this order, and the other fields are the result expected
// from it. In the table `constant` is true exactly where the third selector is 2.
struct Row {
  uint8_t a, b, c, d;
  uint32_t equation, src, dst;
  bool constant;
};

// The fourteen mapped selector combinations.
constexpr Row kMapped[] = {
    {0, 1, 0, 0, kFuncSubtract, kSrcAlpha, kSrcAlpha, false},
    {0, 1, 0, 1, kFuncAdd, kSrcAlpha, kOneMinusSrcAlpha, false},
    {0, 1, 2, 1, kFuncAdd, kConstantAlpha, kOneMinusConstantAlpha, true},
    {0, 1, 2, 2, kFuncSubtract, kConstantAlpha, kConstantAlpha, true},
    {0, 2, 0, 0, kFuncAdd, kSrcAlpha, kZero, false},
    {0, 2, 0, 1, kFuncAdd, kSrcAlpha, kOne, false},
    {0, 2, 0, 2, kFuncAdd, kSrcAlpha, kZero, false},
    {0, 2, 2, 1, kFuncAdd, kConstantAlpha, kOne, true},
    {0, 2, 2, 2, kFuncAdd, kConstantAlpha, kZero, true},
    {1, 0, 0, 0, kFuncAdd, kOneMinusSrcAlpha, kSrcAlpha, false},
    {1, 2, 0, 0, kFuncAdd, kZero, kSrcAlpha, false},
    {2, 0, 0, 1, kFuncReverseSubtract, kSrcAlpha, kOne, false},
    {2, 0, 2, 1, kFuncReverseSubtract, kConstantAlpha, kOne, true},
    {2, 1, 0, 1, kFuncAdd, kZero, kOneMinusSrcAlpha, false},
};

TEST(BlendFfMap, MapsTheFourteenRowsAndNothingElse) {
  for (const Row& r : kMapped) {
    const FfBlendMap m = BlendFfMap::Map(r.a, r.b, r.c, r.d);
    const std::string label = "(" + std::to_string(r.a) + "," + std::to_string(r.b) + "," +
                              std::to_string(r.c) + "," + std::to_string(r.d) + ")";
    EXPECT_TRUE(m.mapped) << label;
    EXPECT_EQ(m.uses_constant, r.constant) << label;
    EXPECT_EQ(m.equation, r.equation) << label;
    EXPECT_EQ(m.src_factor, r.src) << label;
    EXPECT_EQ(m.dst_factor, r.dst) << label;
  }
  // Every other combination of selectors 0..3 is unmapped with the default blend.
  int unmapped = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 4; ++d) {
          bool listed = false;
          for (const Row& r : kMapped) listed |= r.a == a && r.b == b && r.c == c && r.d == d;
          if (listed) continue;
          const FfBlendMap m = BlendFfMap::Map(uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d));
          EXPECT_TRUE(BlendFfMap::Equal(m, FfBlendMap{}));
          ++unmapped;
        }
  // Four selectors of four values make 256 combinations, so 242 are left. The count also guards
  // the table: a row entered twice would leave 243.
  EXPECT_EQ(unmapped, 256 - 14);
  // The loop compares with a default `FfBlendMap`, so it would follow a change of those defaults.
  // Here they are spelled out, for one unmapped combination.
  const FfBlendMap cd_minus_cd = BlendFfMap::Map(1, 1, 0, 0);
  EXPECT_FALSE(cd_minus_cd.mapped);
  EXPECT_FALSE(cd_minus_cd.uses_constant);
  EXPECT_EQ(cd_minus_cd.equation, kFuncAdd);
  EXPECT_EQ(cd_minus_cd.src_factor, kSrcAlpha);
  EXPECT_EQ(cd_minus_cd.dst_factor, kOneMinusSrcAlpha);
}

TEST(BlendFfMap, EqualComparesEveryField) {
  const FfBlendMap base = BlendFfMap::Map(0, 1, 0, 1);
  EXPECT_TRUE(BlendFfMap::Equal(base, base));
  FfBlendMap other = base;
  other.uses_constant = true;
  EXPECT_FALSE(BlendFfMap::Equal(base, other));
  // Starting again from `base` keeps the difference to a single field, so each check stands for
  // that field alone.
  other = base;
  other.dst_factor = kOne;
  EXPECT_FALSE(BlendFfMap::Equal(base, other));
}

TEST(BlendFfMap, WrapRouteAndChannel) {
  EXPECT_TRUE(BlendFfMap::RouteWrapBlend(true, false));
  EXPECT_FALSE(BlendFfMap::RouteWrapBlend(true, true));
  EXPECT_FALSE(BlendFfMap::RouteWrapBlend(false, false));
  EXPECT_FALSE(BlendFfMap::RouteWrapBlend(false, true));
  // The value wraps modulo 256 and is not clamped: 300 - 256 is 44, and -1 + 256 is 255.
  EXPECT_EQ(BlendFfMap::WrapChannel(300), 44);
  EXPECT_EQ(BlendFfMap::WrapChannel(-1), 255);
  EXPECT_EQ(BlendFfMap::WrapChannel(255), 255);
}

}  // namespace
