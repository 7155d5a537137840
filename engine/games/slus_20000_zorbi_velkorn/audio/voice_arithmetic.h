#pragma once
// The per-frame arithmetic that the frame loop and the block loop of title::SampleVoice share, so
// that both evaluate every value with the same operations in the same order. Internal to the
// voice's two source files.

#include <cmath>
#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"

namespace title::voice {

inline constexpr float kSampleScale = 1.0f / 32768.0f;  // 2^-15, exact

// Envelope step sizes and the sustain level, exactly as the sound processor's rates define them.
inline float AttackStep(uint8_t rate) {
  return rate == 0 ? 1.0f : 1.0f / (std::exp2(static_cast<float>(rate) * 0.25f) * 4.0f);
}
inline float DecayStep(uint8_t rate) {
  return rate == 0 ? 1.0f : 1.0f / (std::ldexp(1.0f, rate) * 4.0f);
}
inline float ReleaseStep(uint8_t rate) {
  return rate == 0 ? 0.25f : 1.0f / (std::exp2(static_cast<float>(rate) * 0.5f) * 4.0f);
}
inline float SustainLevel(uint8_t level) { return static_cast<float>(level) / 15.0f; }

// Step sizes worked out on every use (the frame loop).
struct FrameSteps {
  const SampleVoice::Parameters& p;
  float Attack() { return AttackStep(p.attack_rate); }
  float Decay() { return DecayStep(p.decay_rate); }
  float Release() { return ReleaseStep(p.release_rate); }
  float Sustain() { return SustainLevel(p.sustain_level); }
};

// Step sizes worked out the first time a run needs each, counted in the census (the block loops):
// a non-zero rate costs one exp2 or ldexp and one division, the sustain level one division.
struct CachedSteps {
  struct Slot {
    float value = 0.0f;
    bool have = false;
  };
  CachedSteps(const SampleVoice::Parameters& params, SampleVoice::Census& counts)
      : p(params), census(counts) {}

  const SampleVoice::Parameters& p;
  SampleVoice::Census& census;
  Slot attack, decay, release, sustain;

  float Rate(Slot& slot, float (*step)(uint8_t), uint8_t rate) {
    if (!slot.have) {
      slot.value = step(rate);
      slot.have = true;
      if (rate != 0) {
        ++census.block_pow_calls;
        ++census.block_divisions;
      }
    }
    return slot.value;
  }
  float Attack() { return Rate(attack, AttackStep, p.attack_rate); }
  float Decay() { return Rate(decay, DecayStep, p.decay_rate); }
  float Release() { return Rate(release, ReleaseStep, p.release_rate); }
  float Sustain() {
    if (!sustain.have) {
      sustain.value = SustainLevel(p.sustain_level);
      sustain.have = true;
      ++census.block_divisions;
    }
    return sustain.value;
  }
};

// Frames per phase of a run, indexed by phase.
struct PhaseFrames {
  uint32_t by_phase[5] = {};
};

// One envelope step of `level` in `phase`. True when the release reached zero: the level is then 0
// and the phase off, and the caller stops the voice.
template <typename Steps>
inline bool EnvelopeStep(uint8_t& phase, float& level, Steps& steps) {
  switch (phase) {
    case SampleVoice::kAttack:
      level = level + steps.Attack();
      if (level >= 1.0f) {
        level = 1.0f;
        phase = steps.Sustain() < 1.0f ? SampleVoice::kDecay : SampleVoice::kSustain;
      }
      return false;
    case SampleVoice::kDecay:
      level = level - steps.Decay();
      if (level <= steps.Sustain()) {
        level = steps.Sustain();
        phase = SampleVoice::kSustain;
      }
      return false;
    case SampleVoice::kRelease:
      level = level - steps.Release();
      if (level <= 0.0f) {
        level = 0.0f;
        phase = SampleVoice::kOff;
        return true;
      }
      return false;
    default:
      return false;
  }
}

inline int32_t Interpolate(int32_t previous, int32_t next, uint32_t counter) {
  return previous + (((next - previous) * static_cast<int32_t>(counter)) >> 12);
}

inline float Scaled(int32_t sample, float level) {
  return static_cast<float>(sample) * kSampleScale * level;
}

}  // namespace title::voice
