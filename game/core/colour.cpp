/*
 * Builds and combines packed colour words, and moves a chunk's wave by a clock's delta. The colour
 * functions unpack each channel to a float where 1.0 is full strength, calculate there, and go
 * back through Channel and Pack, so results wrap instead of clamping. UpdateChunkWind relies on
 * the clock having been advanced for the frame.
 */
#include "game/core/colour.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kOneOver192{0x3BAAAAABu};  // 0.0052083335
constexpr gm::FloatConstant kOneOver128{0x3C000000u};  // 2^-7

// A channel: truncated toward zero, modulo 256; out of range and NaN give 0 (-2^31 has low byte 0).
u32 Channel(f32 value) { return static_cast<u32>(FloatToInt(value)) & 0xFFu; }
f32 Colour(u32 word, int shift) {
  return static_cast<f32>(static_cast<s32>((word >> shift) & 0xFFu));
}
// Each argument must be below 256, or it spills into the next channel.
u32 Pack(u32 r, u32 g, u32 b, u32 a) { return r | (g << 8) | (b << 16) | (a << 24); }

s32 DegreesToUnits(f32 degrees) {
  s32 units;
  AngleFrom(&units, 1, degrees);
  return units;
}

}  // namespace

void ColourSet(u32* dst, f32 red, f32 green, f32 blue, f32 alpha) {
  *dst = Pack(Channel(red * 192.0f), Channel(green * 192.0f), Channel(blue * 192.0f),
              Channel(alpha * 128.0f));
}

// Alpha is kept. Nothing clamps: red 96 with factor 3 is 288, which wraps to 32.
void ColourScale(u32* colour, f32 factor) {
  const u32 w = *colour;
  u32 c[3];
  for (int i = 0; i < 3; ++i) c[i] = Channel(((Colour(w, 8 * i) * kOneOver192) * factor) * 192.0f);
  *colour = Pack(c[0], c[1], c[2], w >> 24);
}

// A channel-wise product: red 96 with red 96 is 0.5 * 0.5 * 192 = 48. Alpha multiplies the same
// way, with 128 as 1.0.
void ColourTint(u32* colour, u32 other) {
  const u32 w = *colour;
  u32 c[3];
  for (int i = 0; i < 3; ++i)
    c[i] =
        Channel(((Colour(other, 8 * i) * kOneOver192) * (Colour(w, 8 * i) * kOneOver192)) * 192.0f);
  const u32 alpha =
      Channel(((Colour(other, 24) * kOneOver128) * (Colour(w, 24) * kOneOver128)) * 128.0f);
  *colour = Pack(c[0], c[1], c[2], alpha);
}

// t is not limited to 0..1, and a result outside the channel range wraps. The sources are passed
// by value, so dst may be the word either came from.
void ColourLerp(u32* dst, u32 a, u32 b, f32 t) {
  u32 c[3];
  for (int i = 0; i < 3; ++i) {
    f32 f = Colour(a, 8 * i) * kOneOver192;
    f = f + (Colour(b, 8 * i) * kOneOver192 - f) * t;
    c[i] = Channel(f * 192.0f);
  }
  const u32 alpha = Channel(
      ((1.0f - t) * (Colour(a, 24) * kOneOver128) + (Colour(b, 24) * kOneOver128) * t) * 128.0f);
  *dst = Pack(c[0], c[1], c[2], alpha);
}

void UpdateChunkWind(ChunkWave* wave, const void* owner) {
  const TimeClock* clock = reinterpret_cast<const TimeClock*>(static_cast<const u8*>(owner) + 8);
  // With a stopped clock the phase and samples keep their last values.
  if ((clock->flags & kClockRunning) == 0) return;
  wave->phase = wave->phase + qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
  const s32 swing = DegreesToUnits(wave->phase * 6.0f);
  // The swing is 6 degrees a second, a 60-second cycle, and the tilt stays within 45 to 105
  // degrees. At phase 15 the sine is 1 and the tilt 105.
  const f32 tilt = 30.0f * SinOfAngle(&swing) + 75.0f;
  const s32 tilt_units = DegreesToUnits(tilt);
  FUN_0018c0a8(&tilt_units, &wave->tilt_cos, &wave->tilt_sin);
  for (int j = 0; j < 16; ++j) {
    // Sixteen samples 22.5 degrees apart cover one full turn, and the pattern moves on by 35
    // degrees a second.
    const s32 angle = DegreesToUnits(static_cast<f32>(j) * 22.5f + wave->phase * 35.0f);
    const f32 c = CosOfAngle(&angle);
    wave->samples[j].x = c * wave->tilt_cos;
    wave->samples[j].z = c * wave->tilt_sin;
  }
}

void DestroyChunkWind(ChunkWave* wave, u32 flags) {
  if (flags & 1u) MemoryDeallocate2_(wave);
}

QR_RETAIL_PORT(0x00101168, ColourSet);
QR_RETAIL_PORT(0x0019CED8, ColourLerp);
QR_RETAIL_PORT(0x0019F5E0, UpdateChunkWind);
QR_RETAIL_PORT(0x001A0EE8, ColourScale);
QR_RETAIL_PORT(0x001A0F80, ColourTint);
QR_RETAIL_PORT(0x001A2430, DestroyChunkWind);
