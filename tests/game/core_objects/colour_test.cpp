// Packed colours, the chunk wave and the pure-virtual target.
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"

namespace {
// Checks packed colour words by exact value, then a wave update driven by a clock. Words hold red
// in the low byte, then green, blue and alpha; colour 1.0 is 192 and alpha 1.0 is 128. Packed
// starts from a zero word, so a result depends on its four inputs alone.
u32 Packed(f32 r, f32 g, f32 b, f32 a) {
  u32 w = 0;
  ColourSet(&w, r, g, b, a);
  return w;
}
}  // namespace

QT_TEST(Colour, PackingWrapsAndDropsOutOfRange) {
  struct Case { f32 r, g, b, a; u32 word; };
  // A channel keeps the low 8 bits of its scaled value: 1.5 gives 288, stored as 0x20, and -0.5
  // gives -96, stored as 0xA0. A product too large for an integer, or NaN, gives 0.
  const Case cases[] = {{1, 1, 1, 1, 0x80C0C0C0u},  {0.5f, 0, 0, 1, 0x80000060u},
                        {1.5f, 0, 0, 0, 0x00000020u}, {-0.5f, 0, 0, 0, 0x000000A0u},
                        {0, 3e9f, 0, 0, 0u},          {0, 0, __builtin_nanf(""), 2, 0x00000000u}};
  for (const Case& c : cases) QT_EXPECT_EQ(Packed(c.r, c.g, c.b, c.a), c.word);
}

QT_TEST(Colour, ScalingModulatingInterpolating) {
  u32 w = 0x40C005C0u;  // alpha 64, blue 192, green 5, red 192
  ColourScale(&w, 1.0f);
  QT_EXPECT_EQ(w, 0x40C004C0u);  // 5 becomes 4 under rounding toward zero; alpha kept
  u32 half = 0x80C0C0C0u;
  ColourScale(&half, 0.5f);
  QT_EXPECT_EQ(half & 0xFFu, 96u);
  u32 m = 0x80C0C0C0u;
  // The first word is full white and full alpha, so the product equals the tint itself.
  ColourTint(&m, 0x40006000u);  // by (0, 0.5, 0, 0.5)
  QT_EXPECT_EQ(m, 0x40006000u);
  u32 out = 0;
  ColourLerp(&out, 0x20102030u, 0x80C0C0C0u, 0.0f);
  QT_EXPECT_EQ(out >> 24, 0x20u);
  // Red, green and blue may come out one lower through truncation; alpha must match exactly.
  for (int i = 0; i < 3; ++i) {
    const u32 a = (0x20102030u >> (8 * i)) & 0xFF, got = (out >> (8 * i)) & 0xFF;
    QT_EXPECT_TRUE(got == a || got + 1 == a);
  }
  ColourLerp(&out, 0x00000000u, 0x80C0C0C0u, 1.0f);
  QT_EXPECT_EQ(out >> 24, 0x80u);
  QT_EXPECT_TRUE((out & 0xFF) >= 0xBF);
}

QT_TEST(Colour, WaveFollowsTheOwnersFirstClock) {
  // The owner's first TimeClock at +8: flags, time, delta.
  u32 owner[8] = {0, 0, 0, 0, 9000, 0, 0, 0};
  ChunkWave wave;
  u8* bytes = reinterpret_cast<u8*>(&wave);
  for (u32 i = 0; i < sizeof wave; ++i) bytes[i] = 0x11;
  const ChunkWave before = wave;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  UpdateChunkWind(&wave, owner);  // stopped: nothing changes
  for (u32 i = 0; i < sizeof wave; ++i) QT_EXPECT_EQ(bytes[i], reinterpret_cast<const u8*>(&before)[i]);
  owner[2] = 1;  // running
  // 9000 ticks at 1/9000 advance the phase from 0 to about 1.
  wave.phase = 0.0f;
  UpdateChunkWind(&wave, owner);
  QT_EXPECT_TRUE(wave.phase > 0.9999f && wave.phase <= 1.0f);
  // tilt = 30·sin(6°) + 75 ≈ 78.14°.
  QT_EXPECT_TRUE(wave.tilt_cos > 0.203f && wave.tilt_cos < 0.207f);
  QT_EXPECT_TRUE(wave.tilt_sin > 0.977f && wave.tilt_sin < 0.981f);
  for (int j = 0; j < 16; ++j) {
    // Cross-multiplying compares the ratio without dividing by a sample that may be 0.
    const f32 ratio_x = wave.samples[j].x * wave.tilt_sin, ratio_z = wave.samples[j].z * wave.tilt_cos;
    QT_EXPECT_TRUE(ratio_x - ratio_z < 1e-5f && ratio_z - ratio_x < 1e-5f);  // x : z = cos : sin
    QT_EXPECT_EQ(wave.samples[j].unused0, 0x11111111u);
  }
  QT_EXPECT_EQ(wave.unused, 0x11111111u);
}

