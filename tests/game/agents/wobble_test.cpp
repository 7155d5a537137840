// The wobble waves: start phases of each wave kind (falling side, negative displacements,
// clamping), the axis values with their sign rules, and the set-up's decay and forced amplitudes.
#include "game/agents/wobble.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

s32 Start(u32 kind, s32 down, f32 start, f32 amplitude) {
  s32 out = -1;
  WobbleStartPhase(&out, 0, kind, down, start, amplitude);
  return out;
}

WobbleBlock Block(u32 wobble, f32 rate = 1.0f) {
  WobbleBlock b{};
  b.wobble = wobble;
  b.rate[0] = b.rate[1] = b.rate[2] = rate;
  return b;
}

}  // namespace

QT_TEST(Wobble, StartPhases) {
  struct Case {
    const char* label;
    u32 kind;
    s32 down;
    f32 start, amplitude;
    s32 expected;
  } cases[] = {
      // The arcsine of 1 truncates just below a quarter turn.
      {"sine at the amplitude", kWaveSine, 0, 0.5f, 0.5f, 16383},
      {"sine at the amplitude, falling", kWaveSine, 1, 0.5f, 0.5f, 16385},
      {"sine at minus the amplitude", kWaveSine, 0, -0.5f, 0.5f, 65536 - 16383},
      {"sine past the amplitude is clamped", kWaveSine, 0, 3.0f, 0.5f, 16383},
      {"steady turn as the sine", kWaveTurn, 0, 0.5f, 0.5f, 16383},
      {"square above 0: half a turn", kWaveSquare, 0, 0.1f, 1.0f, 32768},
      {"square at 0 or below", kWaveSquare, 1, -0.1f, 1.0f, 0},
      {"square at exactly 0: no half turn", kWaveSquare, 0, 0.0f, 1.0f, 0},
      {"sine at exactly 0: no turn added", kWaveSine, 0, 0.0f, 0.5f, 0},
      {"square by the ratio", kWaveSquareToo, 0, 0.5f, 0.5f, 10430},
      {"square by the ratio, falling", kWaveSquareToo, 1, 0.5f, 0.5f, 10430 + 65536},
      {"square by the ratio start / amplitude", kWaveSquareToo, 0, 0.25f, 0.5f, 5215},
      {"none", 0, 1, 0.5f, 0.5f, 0},
      {"kind 6", 6, 0, 0.5f, 0.5f, 0},
  };
  for (const Case& k : cases) {
    if (Start(k.kind, k.down, k.start, k.amplitude) != k.expected) QT_FAIL(k.label);
  }
  qt::SeedLibraryRandom(3);
  for (u32 i = 0; i < 16; ++i) {
    const s32 r = Start(kWaveRandom, 0, 1.0f, 1.0f);
    QT_EXPECT_GE(r, 0);
    QT_EXPECT_LT(r, 65536);
  }
}

QT_TEST(Wobble, AxisValues) {
  struct Case {
    const char* label;
    u32 wobble;
    f32 rate;
    s32 phase;
    f32 expected;
  } cases[] = {
      {"sine at a quarter turn", kWaveSine << 3, 1.0f, 16384, 2.0f},
      {"square, even", kWaveSquare << 3, 1.0f, 10430, 2.0f},
      {"square, odd", kWaveSquareToo << 3, 1.0f, 10431, -2.0f},
      {"square, odd, made its magnitude", kWaveSquare << 3 | 2u << 20, 1.0f, 10431, 2.0f},
      {"square, even, made negative", kWaveSquare << 3 | 1u << 20, 1.0f, 0, -2.0f},
      {"square past 2^31 counts as even", kWaveSquare << 3, 1e30f, 10431, 2.0f},
      {"steady turn: the phase in radians", kWaveTurn << 3, 1.0f, 16384, 1.5707964f},
      {"none", 0, 1.0f, 16384, 0.0f},
      {"none, made negative: -0", 1u << 20, 1.0f, 16384, -0.0f},
  };
  for (const Case& k : cases) {
    const WobbleBlock b = Block(k.wobble, k.rate);
    const f32 v = WobbleAxisValue(&b, &k.phase, 2.0f);
    if (__builtin_bit_cast(u32, v) != __builtin_bit_cast(u32, k.expected) &&
        !(k.wobble >> 3 == kWaveTurn && v > 1.5707f && v < 1.5709f)) {
      QT_FAIL(k.label);
    }
  }
  // The twins read their own axis's kind and sign rule.
  const WobbleBlock y = Block(kWaveSquare << 6 | 1u << 22);
  const WobbleBlock z = Block(kWaveSquare << 9 | 1u << 24);
  const s32 zero = 0;
  QT_EXPECT_BITS(WobbleAxisValueY(&y, &zero, 2.0f), -2.0f);
  QT_EXPECT_BITS(WobbleAxisValueZ(&z, &zero, 2.0f), -2.0f);
  QT_EXPECT_BITS(WobbleAxisValue(&y, &zero, 2.0f), 0.0f);
  // Made its magnitude, only the sign bit is cleared.
  const WobbleBlock m = Block(kWaveSine << 3 | 2u << 20);
  const s32 quarter = 16384;
  QT_EXPECT_BITS(WobbleAxisValue(&m, &quarter, -1.0000001f), 1.0000001f);
  qt::SeedLibraryRandom(9);
  const WobbleBlock r = Block(kWaveRandom << 3);
  for (u32 i = 0; i < 16; ++i) {
    const f32 v = WobbleAxisValue(&r, &zero, 2.0f);
    QT_EXPECT_GE(v, -2.0f);
    QT_EXPECT_LT(v, 2.0f);
  }
}

QT_TEST(Wobble, SetUp) {
  // A steady turn on Z is forced to amplitude 1.0 before the maximum; decay over 4 s.
  WobbleBlock b = Block(kWaveSine << 3 | kWaveTurn << 9 | kWobbleAngular);
  b.amplitude[0] = 0.5f;
  b.amplitude[2] = 0.25f;
  b.phase[1] = 0.75f;
  SetUpWobble(&b, 0, 0, 0, 4.0f, 0.5f, 0.0f, 0.0f);
  QT_EXPECT_BITS(b.amplitude[2], 1.0f);
  QT_EXPECT_BITS(b.duration, 4.0f);
  QT_EXPECT_NEAR(b.decay_rate, (1.0f - 0.0017453295f) / 4.0f, 1e-7f);
  QT_EXPECT_EQ(b.wobble & kWobbleDecays, kWobbleDecays);
  QT_EXPECT_NEAR(b.phase[0], 1.5707f, 1e-3f);
  QT_EXPECT_BITS(b.phase[1], 0.75f);  // no displacement: the phase stays
  // No duration (or a negative one): no decay, its bit cleared.
  SetUpWobble(&b, 0, 0, 0, -1.0f, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_BITS(b.decay_rate, 0.0f);
  QT_EXPECT_EQ(b.wobble & kWobbleDecays, 0u);
  QT_EXPECT_NEAR(FUN_0023f650_n32(0, 2.0f, 0.1f, 0.3f, 0.2f), 0.145f, 1e-7f);
}

QT_TEST(Wobble, SetUpEachAxis) {
  // Each axis's steady turn is forced to amplitude 1.0; the decay takes the largest of the three,
  // less the margin of 0.01 when the amplitudes are not angles.
  for (u32 axis = 0; axis < 3; ++axis) {
    WobbleBlock b = Block(kWaveTurn << (3 + 3 * axis));
    for (f32& a : b.amplitude) a = 0.25f;
    SetUpWobble(&b, 0, 0, 0, 2.0f, 0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < 3; ++i) QT_EXPECT_BITS(b.amplitude[i], i == axis ? 1.0f : 0.25f);
    QT_EXPECT_NEAR(b.decay_rate, (1.0f - 0.01f) / 2.0f, 1e-7f);
  }
  for (u32 axis = 0; axis < 3; ++axis) {
    WobbleBlock b = Block(kWaveSine << 3);
    for (u32 i = 0; i < 3; ++i) b.amplitude[i] = i == axis ? 0.5f : 0.125f;
    SetUpWobble(&b, 0, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    QT_EXPECT_NEAR(b.decay_rate, 0.5f - 0.01f, 1e-7f);
  }
  // A duration of exactly 0 decays nothing; one of half a second decays.
  const struct {
    f32 duration;
    bool decays;
  } durations[] = {{0.0f, false}, {0.5f, true}};
  for (const auto& k : durations) {
    WobbleBlock b = Block(kWaveSine << 3);
    b.amplitude[0] = 1.0f;
    SetUpWobble(&b, 0, 0, 0, k.duration, 0.0f, 0.0f, 0.0f);
    QT_EXPECT_EQ((b.wobble & kWobbleDecays) != 0, k.decays);
    QT_EXPECT_NEAR(b.decay_rate, k.decays ? (1.0f - 0.01f) / 0.5f : 0.0f, 1e-6f);
  }
  // Each axis's start phase from its own displacement and falling side.
  for (u32 axis = 0; axis < 3; ++axis) {
    WobbleBlock b = Block(kWaveSine << 3 | kWaveSine << 6 | kWaveSine << 9);
    for (f32& a : b.amplitude) a = 0.5f;
    for (f32& f : b.phase) f = 9.0f;
    const s32 down[3] = {axis == 0, axis == 1, axis == 2};
    const f32 start[3] = {axis == 0 ? 0.5f : 0.0f, axis == 1 ? 0.5f : 0.0f, axis == 2 ? 0.5f : 0.0f};
    SetUpWobble(&b, down[0], down[1], down[2], 0.0f, start[0], start[1], start[2]);
    for (u32 i = 0; i < 3; ++i) {
      QT_EXPECT_NEAR(b.phase[i], i == axis ? 16385 * 9.58738e-5f : 9.0f, 1e-5f);
    }
  }
}
