/*
 * Compares the PS2 float helpers bit for bit, because == would take -0 for +0 and call a NaN
 * unequal to itself. Inputs go in as raw words through F and results come back through B. The last
 * test depends on the thread's rounding mode being to-nearest when it starts, and checks that the
 * guard puts it back.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace title {
namespace {

uint32_t B(float f) { return FloatBits(f); }
float F(uint32_t u) { return BitsFloat(u); }

TEST(Ps2Float, ClampFlushAndNormalize) {
  struct Case {
    uint32_t in, clamp, flush, normal;
  } cases[] = {
      {0x7F800000, 0x7F7FFFFF, 0x7F800000, 0x7F7FFFFF},  // +inf
      {0xFF800000, 0xFF7FFFFF, 0xFF800000, 0xFF7FFFFF},  // -inf
      {0x7FC00000, 0x7F7FFFFF, 0x7FC00000, 0x7F7FFFFF},  // default NaN
      {0xFFC00000, 0xFF7FFFFF, 0xFFC00000, 0xFF7FFFFF},
      {0x00000001, 0x00000001, 0x00000000, 0x00000000},  // denormal
      {0x80000001, 0x80000001, 0x80000000, 0x80000000},
      {0x80000000, 0x80000000, 0x80000000, 0x80000000},  // -0 stays
      {0x00800000, 0x00800000, 0x00800000, 0x00800000},  // smallest normal
      {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(B(ClampInfNan(F(c.in))), c.clamp) << std::hex << c.in;
    EXPECT_EQ(B(FlushDenormal(F(c.in))), c.flush) << std::hex << c.in;
    EXPECT_EQ(B(VuNormalize(F(c.in))), c.normal) << std::hex << c.in;
  }
  // volatile keeps the products for run time: 2e38 squared is about 4e76, past float's 3.4e38, so
  // it becomes an infinity that the clamp has to catch.
  volatile float big = 2e38f;
  EXPECT_EQ(B(ClampInfNan(big * big)), 0x7F7FFFFFu);
  EXPECT_EQ(B(ClampInfNan(-big * big)), 0xFF7FFFFFu);
}

TEST(Ps2Float, VuOrdering) {
  const float pz = 0.0f, nz = -0.0f;
  EXPECT_EQ(B(VuMax(nz, pz)), B(pz));
  EXPECT_EQ(B(VuMax(pz, nz)), B(pz));
  EXPECT_EQ(B(VuMin(pz, nz)), B(nz));
  EXPECT_EQ(VuMax(-1.0f, -2.0f), -1.0f);
  // 0x7FC00000 is above infinity's 0x7F800000 when the words are ordered, so the NaN is the larger
  // here.
  EXPECT_EQ(B(VuMax(F(0x7FC00000), std::numeric_limits<float>::infinity())), 0x7FC00000u);
  EXPECT_EQ(B(VuMax(3.0f, 3.0f)), B(3.0f));
}

TEST(Ps2Float, DivisionByZeroGivesTheSignedLargest) {
  EXPECT_EQ(B(VuDivide(5.0f, std::sqrt(std::fabs(-0.0f)))), 0x7F7FFFFFu);
  EXPECT_EQ(B(VuDivide(-5.0f, std::sqrt(0.0f))), 0xFF7FFFFFu);
  EXPECT_EQ(B(VuDivide(-0.0f, std::sqrt(0.0f))), 0xFF7FFFFFu);
  EXPECT_EQ(B(VuDivide(1.0f, -0.0f)), 0xFF7FFFFFu);
  EXPECT_EQ(VuDivide(6.0f, 2.0f), 3.0f);
}

TEST(Ps2Float, RoundingGuardRoundsTowardZeroAndRestores) {
  // 3 x 2^-24 is one and a half steps of 2^-23 above 1: toward zero keeps one step, to nearest the
  // tie goes to the even neighbour, two steps.
  const float tiny = std::ldexp(3.0f, -24);
  volatile float one = 1.0f, t = tiny;
  {
    RoundingGuard guard;
    EXPECT_EQ(B(one + t), B(1.0f + std::ldexp(1.0f, -23)));
    EXPECT_EQ(B(-one - t), B(-(1.0f + std::ldexp(1.0f, -23))));
    {
      RoundingGuard nested;
      EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    }
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);  // the nested guard restored toward zero
  }
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(B(one + t), B(1.0f + std::ldexp(1.0f, -22)));  // nearest-even again
}

}  // namespace
}  // namespace title
