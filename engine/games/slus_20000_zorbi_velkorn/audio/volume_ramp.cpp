/*
 * Steers a signed gain toward a 15-bit volume in steps that shrink as the distance closes. Target
 * records the aim, Control picks the step for the coming frames or finishes the ramp, and the
 * voice adds that step through Apply. Targets from 0x4000 up stand for negative gains, so a change
 * of sign first passes through zero.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/volume_ramp.h"

#include <cmath>

namespace title {
namespace {

// The current gain in the ramp's integer units: |gain| x 65534, at most 32767, truncated.
uint32_t Current(float gain) {
  // The scale is 2 x 32767, which makes the result comparable with twice a target's magnitude:
  // gain 0.5 gives 32767.
  float units = std::fabs(gain) * 65534.0f;
  if (units > 32767.0f) units = 32767.0f;
  return static_cast<uint32_t>(units);
}

float StepExponent(uint32_t distance) {
  if (distance & 0x4000) return 8.75f;
  if (distance & 0x2000) return 9.75f;
  if (distance & 0x1000) return 10.75f;
  if (distance & 0x0800) return 11.75f;
  return 12.75f;
}

}  // namespace

void VolumeRamp::Target(uint16_t target, float gain) {
  state_.target = target;
  state_.direction = Magnitude(target) <= Current(gain) / 2 ? -1 : 1;
  state_.active = true;
  state_.crossing = false;
}

void VolumeRamp::Control(float& gain) {
  State& s = state_;
  if (!s.active) return;
  const bool negative = s.target >= 0x4000;
  const float sign = negative ? -1.0f : 1.0f;
  if (gain != 0.0f && (negative ? gain > 0.0f : gain < 0.0f)) {
    s.crossing = true;
    // Gains kept within 0.5 by Apply reach zero in one frame, where Apply holds them until the
    // next Control.
    s.step = gain > 0.0f ? -0.5f : 0.5f;
    return;
  }
  if (s.crossing) {
    s.crossing = false;
    s.direction = 1;
  }
  const uint32_t magnitude = Magnitude(s.target);
  const int64_t t2 = 2 * static_cast<int64_t>(magnitude);
  const int64_t current = Current(gain);
  const int64_t distance = t2 >= current ? t2 - current : current - t2;
  // The ramp ends within 0x400 units, or once an upward ramp has passed its target; a downward one
  // that overshoots turns back instead.
  if ((t2 >= current || s.direction != 1) && distance > 0x400) {
    const float toward = t2 > current ? 0.5f : -0.5f;
    const float exponent = StepExponent(static_cast<uint32_t>(distance));
    s.step = sign * ((1.0f / (std::exp2(exponent) * 4.0f)) * toward);
    return;
  }
  gain = sign * (static_cast<float>(magnitude) / 32767.0f);
  s.step = 0.0f;
  s.active = false;
}

bool VolumeRamp::Valid(const State& s) {
  if ((s.target & 0x8000) || s.direction < -1 || s.direction > 1) return false;
  if (s.active && s.direction == 0) return false;
  if (!std::isfinite(s.step) || std::fabs(s.step) > 0.5f) return false;
  if (!s.active && (s.step != 0.0f || s.crossing)) return false;
  return true;
}

bool VolumeRamp::Restore(const State& s) {
  if (!Valid(s)) return false;
  state_ = s;
  return true;
}

}  // namespace title

