// The three random generators: sequences, seeds that do not advance, and the float ranges under
// rounding toward zero.
#include "game/core/math/random.h"
#include "game/guest_map.h"
#include "tests/game/math/math_test.h"

namespace {
// A C library state record in the heap with its seed word at +88.
constexpr u32 kState = 0x00500000u;
u32& Seed() { return *GuestPointer<u32>(kState + 88u); }
void UseState(u32 seed) {
  qr::guest::CLibraryState() = kState;
  Seed() = seed;
}
}  // namespace

QT_TEST(Random, LibrarySequenceFromZero) {
  UseState(0);
  QT_EXPECT_EQ(GetRand(), 12345);
  QT_EXPECT_EQ(GetRand(), 1406932606);
  QT_EXPECT_EQ(FUN_0018c788(), 654583775);
}

QT_TEST(Random, SmallRangesLeaveTheSeed) {
  UseState(77);
  QT_EXPECT_EQ(GetRandom(0), 0u);
  QT_EXPECT_EQ(GetRandom(1), 0u);
  QT_EXPECT_EQ(GetRandom(-5), 0u);
  QT_EXPECT_EQ(GetRandRange(40, 1), 40);
  QT_EXPECT_EQ(Seed(), 77u);
  UseState(0);
  QT_EXPECT_EQ(GetRandom(10), 12345u % 10u);
  QT_EXPECT_EQ(GetRandRange(100, 7), 100 + static_cast<s32>(1406932606u % 7u));
}

QT_TEST(Random, FloatsStayBelowTheirUpperBound) {
  // The seed whose next value is 2,147,483,647: s·1103515245 + 12345 has its low 31 bits set.
  // 0x7FFFFFFF - 12345 = 1103515245·s mod 2^31; s = (0x7FFFFFFF - 12345)·inverse(1103515245).
  u32 inverse = 1;  // 1103515245 is odd: its inverse mod 2^32 by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse = inverse * (2u - 1103515245u * inverse);
  const u32 seed = (0x7FFFFFFFu - 12345u) * inverse;
  UseState(seed);
  QT_EXPECT_EQ(GetRand(), 0x7FFFFFFF);
  UseState(seed);
  QT_EXPECT_BITS(GetRandFloat(), 0x3F7FFFFFu);  // 0.99999994, not 1
  UseState(seed);
  QT_EXPECT_TRUE(FUN_0018c880() < 1.0f);
  UseState(seed);
  QT_EXPECT_TRUE(FUN_0018c950(2.0f, 3.0f) < 5.0f);
  UseState(0);  // r = 12345: (r - 2^30)·2^-30 is just above -1
  const f32 low = FUN_0018c9a0(10.0f, 1.0f);
  QT_EXPECT_TRUE(low >= 9.0f && low < 9.001f);
  UseState(0);
  QT_EXPECT_TRUE(GetRandFloat_(2.0f) > -2.0f);
  UseState(0);
  QT_EXPECT_TRUE(FUN_0018c910(4.0f) < 4.0f * 1e-4f);
}

QT_TEST(Random, MinimalStandardSequence) {
  s32 seed = 0;
  QT_EXPECT_EQ(FUN_002c6b58(&seed), 408344269);
  QT_EXPECT_EQ(seed, 408344269);
  QT_EXPECT_EQ(FUN_002c6b58(&seed), 366231752);
  s32 fixed = 123459876;
  QT_EXPECT_EQ(FUN_002c6b58(&fixed), 123459876);
  QT_EXPECT_EQ(FUN_002c6b58(&fixed), 123459876);
  // Without an address: the global seed word, with no zero check.
  qr::guest::MinimalStandardSeed() = 0;
  const s32 first = FUN_002c6b58(nullptr);
  QT_EXPECT_EQ(static_cast<u32>(first), qr::guest::MinimalStandardSeed());
  s32 from_zero = 0x075BD924 ^ 0;  // the same word through a seed address (not zero: no fix-up)
  from_zero = 0;
  QT_EXPECT_NE(first, FUN_002c6b58(&from_zero));  // 0 is treated as 1 only with an address
}

QT_TEST(Random, SixtyFourBitGenerator) {
  u64 seed = 0;
  const f32 v = RandomFloat01(&seed);
  QT_EXPECT_EQ(seed, 1013904223ull);
  QT_EXPECT_NEAR(v, 0.8668f, 1e-4f);
  QT_EXPECT_BITS(v + 1.0f, 0x3F800000u | (1013904223u & 0x7FFFFFu));  // exact: 1 + m·2^-23
  seed = ~0ull;
  RandomFloat01(&seed);
  QT_EXPECT_EQ(seed, ~0ull * 1664525ull + 1013904223ull);
}
