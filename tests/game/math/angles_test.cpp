// Angles: the polynomial inverse functions and the conversions under rounding toward zero.
#include "game/core/math/angles.h"
#include "game/platform/float.h"
#include "tests/game/math/math_test.h"

QT_TEST(Angles, ArcSineStopsOneUnitShortOfAQuarterTurn) {
  struct Case { f32 x; s32 units; };
  // The arc sine is in units of 65536 per turn: 0.5 is 30 degrees, 65536 / 12 = 5461.33, cut to
  // 5461. An input past 1, such as 1.5, gives the same answer as 1.
  const Case cases[] = {{1.0f, 16383}, {1.5f, 16383}, {-1.0f, -16383}, {0.5f, 5461}, {0.0f, 0}};
  for (const Case& c : cases) {
    // The preset 7 matches no expected value, so a call that leaves out unwritten fails in each
    // row.
    s32 out = 7;
    QT_EXPECT_EQ(ArcSin16_n32(&out, c.x), &out);
    QT_EXPECT_EQ(out, c.units);
  }
}

QT_TEST(Angles, ArcCosine) {
  struct Case { f32 x; s32 units; };
  // A zero cosine lands one unit short of the quarter turn and -1 one short of the half turn; -2
  // behaves like -1.
  const Case cases[] = {{1.0f, 0}, {0.0f, 16383}, {-1.0f, 32767}, {-2.0f, 32767}};
  for (const Case& c : cases) {
    s32 out = 7;
    FUN_0018bec8_n32(&out, c.x);
    QT_EXPECT_EQ(out, c.units);
  }
}

QT_TEST(Angles, PlaneVectorAngleIsBuiltFromWholeHalfAngleUnits) {
  struct Case { f32 a, b; s32 units; };
  // The first argument acts as the sine side and the second as the cosine side. The diagonals and
  // the quarter turn fall slightly short of the exact 8192, 16384 and 24576, while the zero vector
  // shares the half turn of (0, -1).
  const Case cases[] = {{0, 1, 0},           {1, 1, 8191},     {1, 0, 16381}, {-1, 0, -16381},
                        {1, -1, 24573},      {0, -1, 32768},   {0, 0, 32768}, {0, 5, 0}};
  for (const Case& c : cases) {
    s32 out = 7;
    QT_EXPECT_EQ(FUN_001830a8_n32(&out, c.a, c.b), &out);
    QT_EXPECT_EQ(out, c.units);
  }
  s32 out = 0;
  FUN_001830a8_n32(&out, __builtin_nanf(""), 1.0f);
  QT_EXPECT_EQ(out, 32768);
}

QT_TEST(Angles, UnitConversions) {
  struct Case { s32 kind; f32 angle; s32 units; };
  // Kind 1 takes degrees (22.5 / 360 · 65536 = 4096), kind 2 whole turns (0.25 · 65536 = 16384)
  // and kind 0 radians, where truncation leaves 16383.
  const Case cases[] = {{1, 90.0f, 16384}, {1, 22.5f, 4096}, {1, 360.0f, 65536}, {2, 0.25f, 16384},
                        {0, 1.5707964f, 16383}, {7, 0.0f, 0}};
  for (const Case& c : cases) {
    s32 out = 7;
    AngleFrom(&out, c.kind, c.angle);
    QT_EXPECT_EQ(out, c.units);
  }
}

QT_TEST(Angles, FloatToIntTruncatesAndSaturatesToIntMin) {
  struct Case { f32 v; s32 i; };
  // 2147483520 is the largest float below 2^31, so it still converts; 2^31 itself gives INT32_MIN,
  // not INT32_MAX.
  const Case cases[] = {{3e9f, INT32_MIN},        {-3e9f, INT32_MIN}, {__builtin_nanf(""), INT32_MIN},
                        {2147483648.0f, INT32_MIN}, {-2147483648.0f, INT32_MIN},
                        {2147483520.0f, 2147483520}, {-1.9f, -1}, {1.9f, 1}, {-0.5f, 0}};
  for (const Case& c : cases) QT_EXPECT_EQ(FUN_0018b580(c.v), c.i);
  s32 v = 10;
  QT_EXPECT_EQ(DivideAngle(&v, 4.0f), &v);
  // The quotient 2.5 is truncated and stored back in v.
  QT_EXPECT_EQ(v, 2);
  v = 10;
  DivideAngle(&v, 0.0f);  // 10 / 0 is infinity: out of range
  QT_EXPECT_EQ(v, INT32_MIN);
}

QT_TEST(Angles, ClampKeepsNaN) {
  QT_EXPECT_EQ(ClampFloat(-1.0f, 0.0f, 2.0f), 0.0f);
  QT_EXPECT_EQ(ClampFloat(3.0f, 0.0f, 2.0f), 2.0f);
  QT_EXPECT_EQ(ClampFloat(1.5f, 0.0f, 2.0f), 1.5f);
  const f32 nan = ClampFloat(__builtin_nanf(""), 0.0f, 2.0f);
  QT_EXPECT_TRUE(nan != nan);
}

QT_TEST(Angles, SinesComeFromOneHostCallWithASecondAngleOfZero) {
  qt::ClearCalls();
  const s32 quarter = 16384;
  QT_EXPECT_BITS(SinOfAngle(&quarter), 0x3F800000u);
  QT_EXPECT_EQ(qt::Calls("orve_math_sin_cos"), 1u);
  QT_EXPECT_EQ(static_cast<u32>(qt::CallArg("orve_math_sin_cos", 0, 2)), 0u);  // b = 0.0
  f32 c = 2, s = 2;
  FUN_0018c0a8(&quarter, &c, &s);
  QT_EXPECT_BITS(s, 0x3F800000u);
  QT_EXPECT_BITS(c, 0xB516CBE3u);  // the vector unit's cosine of a quarter turn: -5.6176e-7
  // The polynomial's sine of 0 is -1.8725349e-7, not 0.
  f32 four[4];
  // The order is sine and cosine of the first angle, then sine and cosine of the second.
  SinCos16Pair(0, 16384, four);
  QT_EXPECT_BITS(four[0], 0xB4490FD9u);
  QT_EXPECT_BITS(four[1], 0x3F800000u);
  QT_EXPECT_BITS(four[2], 0x3F800000u);
  QT_EXPECT_BITS(four[3], 0xB516CBE3u);
}

QT_TEST(Angles, TangentWhereTheCosineIsExactlyZero) {
  // 3031039 is 46 turns (3014656) plus 16383 units, just short of a quarter turn, so its sine is
  // positive and the mirrored angle's is negative.
  struct Case { s32 angle; u32 bits; };
  // Past 46 turns the angle in radians is coarse enough that the polynomial's cosine is exactly
  // +0: the tangent is then +-1e30 by the sine's sign.
  const Case cases[] = {{-3031039, 0xF149F2CAu}, {3031039, 0x7149F2CAu},
                        {49152, 0xC922F984u},  // -1 / 1.498e-6
                        {0, 0xB4490FD9u}};      // sin 0 / 1
  for (const Case& c : cases) QT_EXPECT_BITS(TanOfAngle(&c.angle), c.bits);
}
