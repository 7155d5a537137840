/*
 * Pins the bit patterns that the float helpers must produce for flags, clamping, minimum and
 * maximum, divider status and lane masks. Values are compared as raw words, because a float
 * comparison would treat -0 and +0 as equal and NaN as unequal to itself. The last test changes
 * the thread's rounding mode and sets it back to nearest.
 */
#include "engine/vu/vu_regs.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using test::Bits;

// The result has a nibble per flag, with x in its top bit: zero, sign, underflow, overflow from
// the bottom. The denormal in z sets zero and underflow, 0x0202, and the infinity in w sets
// overflow, 0x1000. With x (0x0008) and y (0x0044) they add up to 0x124E.
TEST(VuFloatTest, PackMacBitsFlagsEachLaneOfTheRawResult) {
  const uint32_t v[4] = {0x00000000, 0x80000000, 0x00000001, 0x7F800000};
  struct Case {
    uint8_t mask;
    uint16_t mac;
  } cases[] = {{0xF, 0x124E}, {0x8, 0x0008}, {0x4, 0x0044}, {0x2, 0x0202}, {0x1, 0x1000}, {0x0, 0x0000}};
  for (const Case& c : cases) EXPECT_EQ(VuFloat::PackMacBits(v, c.mask), c.mac) << int(c.mask);
  const uint32_t normal[4] = {Bits(1.0f), Bits(-2.0f), Bits(0.5f), Bits(-0.25f)};
  EXPECT_EQ(VuFloat::PackMacBits(normal, 0xF), 0x0050);  // signs of y and w only
}

TEST(VuFloatTest, WriteMaskClampWritesTheMaskLanesNormalised) {
  VR_reg dst{{1, 2, 3, 4}};
  const uint32_t src[4] = {0x7FC00000, Bits(5.0f), Bits(6.0f), 0x80000003};
  VuFloat::WriteMaskClamp(dst, src, 0x9);  // x and w
  EXPECT_EQ(dst.u[0], 0x7F7FFFFFu);        // NaN: the largest float of its sign
  EXPECT_EQ(dst.u[1], 2u);
  EXPECT_EQ(dst.u[2], 3u);
  EXPECT_EQ(dst.u[3], 0x80000000u);  // a denormal reads as zero of its sign
  VR_reg acc{{0xFF800000, 0x00000001, Bits(1.5f), 0xFFFFFFFF}};
  VuFloat::ClampStoreACC(acc);
  EXPECT_EQ(acc.u[0], 0xFF7FFFFFu);
  EXPECT_EQ(acc.u[1], 0u);
  EXPECT_EQ(acc.u[2], Bits(1.5f));
  EXPECT_EQ(acc.u[3], 0xFF7FFFFFu);
}

// Raw patterns give a fixed order where float rules do not: +0 beats -0, and the NaN 0x7FC00000
// beats infinity. The swapped calls show that operand order does not matter.
TEST(VuFloatTest, MaximumAndMinimumOrderRawPatterns) {
  struct Case {
    uint32_t a, b, max, min;
  } cases[] = {
      {Bits(0.0f), Bits(-0.0f), Bits(0.0f), Bits(-0.0f)},
      {Bits(-1.0f), Bits(-2.0f), Bits(-1.0f), Bits(-2.0f)},
      {0x7FC00000, 0x7F800000, 0x7FC00000, 0x7F800000},
      {Bits(3.0f), Bits(-4.0f), Bits(3.0f), Bits(-4.0f)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VuFloat::FpMax(c.a, c.b), c.max) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(VuFloat::FpMin(c.a, c.b), c.min) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(VuFloat::FpMax(c.b, c.a), c.max);
    EXPECT_EQ(VuFloat::FpMin(c.b, c.a), c.min);
  }
  VR_reg dst{{9, 9, 9, 9}};
  const VR_reg s{{Bits(1.0f), Bits(-1.0f), Bits(2.0f), Bits(0.0f)}};
  const uint32_t t[4] = {Bits(2.0f), Bits(-3.0f), Bits(1.0f), Bits(-0.0f)};
  VuFloat::ApplyMinMaxRaw(dst, s, t, 0xE, false, &VuFloat::FpMax);
  EXPECT_EQ(dst.u[0], Bits(2.0f));
  EXPECT_EQ(dst.u[1], Bits(-1.0f));
  EXPECT_EQ(dst.u[2], Bits(2.0f));
  EXPECT_EQ(dst.u[3], 9u);
  // The flag is now true, so w keeps its 9 although mask 0xF includes it.
  VuFloat::ApplyMinMaxRaw(dst, s, t, 0xF, true, &VuFloat::FpMin);
  EXPECT_EQ(dst.u[3], 9u);  // skipped
}

// Bits 4 and 5 are replaced, so 0x0020 goes away in the first case. Bits 10 and 11 are sticky:
// they stay set there, and 0xFFFF sets them in the second. Bits 12 and up are dropped, which turns
// 0xF001 into 0x0C31.
TEST(VuFloatTest, CommitQStatusTakesOnlyTheDividerBits) {
  VUregs regs{};
  regs.status = 0x0FFF;
  VuFloat::CommitQStatus(regs, 0x0010);
  EXPECT_EQ(regs.status, 0x0FDF);
  regs.status = 0xF001;
  VuFloat::CommitQStatus(regs, 0xFFFF);
  EXPECT_EQ(regs.status, 0x0C31);
}

TEST(VuFloatTest, LaneMasksFollowTheFieldBits) {
  EXPECT_EQ(VuFloat::kLaneMask[0x8][0], 0xFFFFFFFFu);
  EXPECT_EQ(VuFloat::kLaneMask[0x8][1], 0u);
  EXPECT_EQ(VuFloat::kLaneMask[0x5][1], 0xFFFFFFFFu);
  EXPECT_EQ(VuFloat::kLaneMask[0x5][3], 0xFFFFFFFFu);
  EXPECT_EQ(VuFloat::kLaneMask[0x5][2], 0u);
}

TEST(VuChopRoundGuardTest, RoundsTowardZeroInItsScopeAndLeavesAChopThreadAlone) {
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  {
    VuChopRoundGuard guard;
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  }
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
  {
    VuChopRoundGuard guard;
    std::fesetround(FE_UPWARD);  // a change inside a guard opened in chop mode stays
  }
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  // The rounding mode belongs to the thread, so leaving it upward would change results in later
  // tests.
  std::fesetround(FE_TONEAREST);
}

}  // namespace
}  // namespace orvo::vu
