// Module code on the game fiber: leaving it with a stop, yielding and being resumed, and the
// floating-point rounding it runs under.
#include "game/platform/float.h"
#include "game/platform/module.h"
#include "game/testkit/qtest.h"

QR_IMPORT("qrtest_request_exit") void qrtest_request_exit(s32 status);
QR_IMPORT("qrtest_yield") void qrtest_yield(u32 reason, u32 boundary);

namespace {
volatile f32 g_one = 1.0f;
volatile f32 g_three = 3.0f;
volatile f32 g_values[4];
}  // namespace

QT_TEST_EXITS(Exit, RequestExitStopsTheRunWithItsStatus, 3) {
  qrtest_request_exit(3);
  QT_FAIL("RequestExit returned to the game");
}

QT_TEST(Yield, TheGameContinuesWhereItYielded) {
  volatile u32 before = 0x12345678u;
  qrtest_yield(1, 41);  // save state: the runner resumes at once
  qrtest_yield(5, 42);  // load state
  QT_EXPECT_EQ(before, 0x12345678u);
  // The rounding mode survives the switches too.
  QT_EXPECT_BITS(g_one / g_three, 0x3EAAAAAAu);
}

QT_TEST(Float, ArithmeticRoundsTowardZero) {
  QT_EXPECT_BITS(g_one / g_three, 0x3EAAAAAAu);  // round to nearest would give 0x3EAAAAAB
  QT_EXPECT_BITS(-g_one / g_three, 0xBEAAAAAAu);
  volatile f32 big = 16777216.0f;
  QT_EXPECT_BITS(big + g_one, 0x4B800000u);  // 16777217 truncates to 16777216
}

QT_TEST(Float, FloatToIntTruncatesAndSaturatesToMostNegative) {
  struct Case {
    f32 in;
    s32 out;
  };
  const Case cases[] = {
      {1.9f, 1},
      {-1.9f, -1},
      {-2147483648.0f, INT32_MIN},
      {2147483520.0f, 2147483520},
      {2147483648.0f, INT32_MIN},
      {-2147483904.0f, INT32_MIN},
      {__builtin_inff(), INT32_MIN},
      {__builtin_nanf(""), INT32_MIN},
  };
  for (const Case& c : cases) {
    g_values[0] = c.in;
    QT_EXPECT_EQ(FloatToInt(g_values[0]), c.out);
  }
}

QT_TEST(Float, NearestRoundsHalfToEvenWhateverTheMode) {
  struct Case {
    f32 in, out;
  };
  const Case cases[] = {{2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {2.4f, 2.0f}, {2.6f, 3.0f},
                        {-0.4f, -0.0f}, {0.5f, 0.0f}, {8388609.0f, 8388609.0f}, {-1.5f, -2.0f}};
  for (const Case& c : cases) {
    g_values[0] = c.in;
    QT_EXPECT_BITS(__builtin_nearbyintf(g_values[0]), __builtin_bit_cast(u32, c.out));
  }
  volatile f64 d = 0.5000000000000001;
  QT_EXPECT_EQ(__builtin_nearbyint(d), 1.0);
  d = -3.5;
  QT_EXPECT_EQ(__builtin_nearbyint(d), -4.0);
}

// Float constants reach the module's code exactly: 0.1f is 0x3DCCCCCD, which a decimal narrowed
// under rounding toward zero would make 0x3DCCCCCC.
QT_TEST(Float, ConstantsAreExactUnderRoundingTowardZero) {
  QT_EXPECT_BITS(g_one * 0.1f, 0x3DCCCCCDu);  // one times the constant is the constant
  QT_EXPECT_BITS(g_one * 10430.378f, 0x4622F983u);
}
