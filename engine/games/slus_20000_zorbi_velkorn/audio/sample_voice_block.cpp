// title::SampleVoice: the block loop. Each run keeps the voice's moving state in locals, works out
// each envelope step size once, and runs one of eight instances of its body that leave out the
// ramp and envelope work that cannot happen in the run. Every value is computed with the frame
// loop's operations (voice_arithmetic.h), so both give the same bits.
#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/voice_arithmetic.h"

namespace title {

// The three flags are fixed by StepBlock before the run and must describe the state at its start.
// They stay true to the end: nothing here changes a ramp's step, and EnvelopeStep never leaves the
// sustain phase. A run that begins in attack or decay uses the general body even after it reaches
// sustain, where the step then changes nothing.
template <bool kRampLeft, bool kRampRight, bool kSustained>
void SampleVoice::StepBlockLoop(uint32_t frames, uint32_t loop_limit, float* left, float* right,
                                BlockRun& run) {
  State& s = state_;
  voice::CachedSteps steps{s.params, MixCensus()};
  voice::PhaseFrames counts;
  const VolumeRamp::State ramp_left = s.ramp_left.Capture();
  const VolumeRamp::State ramp_right = s.ramp_right.Capture();
  const uint32_t pitch = s.params.pitch;
  uint8_t phase = s.phase;
  uint32_t counter = s.pitch_counter;
  uint32_t index = s.sample_index;
  int32_t previous = s.previous_sample;
  float level = s.envelope;
  float gain_left = s.gain_left;
  float gain_right = s.gain_right;

  uint32_t f = 0;
  while (f < frames) {
    counter += pitch;
    bool block_end = false;
    // The counter has 12 fraction bits, so 4096 is one source sample. With pitch 6144 and counter
    // 0, the first frame consumes one sample and leaves 2048, halfway to the next; the second
    // reaches 8192, consumes two and leaves 0.
    while (counter >= 4096) {
      counter -= 4096;
      // Taken before the index moves on, so that interpolation can join the last sample of one
      // block to the first of the next.
      previous = s.decoded[index];
      if (++index == kBlockSamples) {
        if (!NextBlock(false)) {
          block_end = true;
          break;
        }
        index = 0;
      }
    }
    // The data ran out inside this frame, so it is written as silence. It counts in run.frames
    // although neither envelope nor ramps advanced, which is why StepBlock takes it off again.
    if (block_end) {
      left[f] = 0.0f;
      right[f] = 0.0f;
      ++f;
      run.stopped = true;
      run.stopped_at_block_end = true;
      break;
    }
    const int32_t sample = voice::Interpolate(previous, s.decoded[index], counter);
    bool released = false;
    if constexpr (!kSustained) {
      // Counted before the step, so the frame that completes an attack is still an attack frame.
      ++counts.by_phase[phase];
      released = voice::EnvelopeStep(phase, level, steps);
    }
    if constexpr (kRampLeft) {
      gain_left = VolumeRamp::Apply(gain_left, ramp_left.step, ramp_left.crossing,
                                    ramp_left.target);
    }
    if constexpr (kRampRight) {
      gain_right = VolumeRamp::Apply(gain_right, ramp_right.step, ramp_right.crossing,
                                     ramp_right.target);
    }
    const float v = voice::Scaled(sample, level);
    left[f] = v * gain_left;
    right[f] = v * gain_right;
    ++f;
    // Tested after the output is stored, so the stopping frame is kept; on a finished release its
    // level is 0. A loop_limit of 0 means no limit.
    if (released || (loop_limit != 0 && s.loop_ends >= loop_limit)) {
      run.stopped = true;
      break;
    }
  }

  // The locals go back before Stop runs; storing them afterwards would overwrite whatever Stop
  // sets in these fields.
  s.phase = phase;
  s.pitch_counter = counter;
  s.sample_index = index;
  s.previous_sample = static_cast<int16_t>(previous);
  s.envelope = level;
  s.gain_left = gain_left;
  s.gain_right = gain_right;
  if (run.stopped) Stop();
  run.frames = f;
  run.attack_frames = counts.by_phase[kAttack];
  run.decay_frames = counts.by_phase[kDecay];
  run.release_frames = counts.by_phase[kRelease];
}

// Fills all `frames` entries of both outputs, with silence wherever the voice is not playing or
// has stopped.
void SampleVoice::StepBlock(uint32_t frames, uint32_t loop_limit, float* left, float* right) {
  using Body = void (SampleVoice::*)(uint32_t, uint32_t, float*, float*, BlockRun&);
  // The order must match the index built below: left ramp 4, right ramp 2, sustain 1. A left ramp
  // on a sustained voice gives 5, the <true, false, true> body.
  static constexpr Body kBodies[8] = {
      &SampleVoice::StepBlockLoop<false, false, false>,
      &SampleVoice::StepBlockLoop<false, false, true>,
      &SampleVoice::StepBlockLoop<false, true, false>,
      &SampleVoice::StepBlockLoop<false, true, true>,
      &SampleVoice::StepBlockLoop<true, false, false>,
      &SampleVoice::StepBlockLoop<true, false, true>,
      &SampleVoice::StepBlockLoop<true, true, false>,
      &SampleVoice::StepBlockLoop<true, true, true>,
  };
  uint32_t written = 0;
  if (!Playing()) {
    if (frames != 0 && loop_limit != 0 && state_.loop_ends >= loop_limit) Stop();
  } else if (frames != 0) {
    // A ramp that is active but still has step 0 leaves the gain alone, so it can be skipped like
    // an idle one.
    const bool ramp_left = state_.ramp_left.Capture().step != 0.0f;
    const bool ramp_right = state_.ramp_right.Capture().step != 0.0f;
    const bool sustained = state_.phase == kSustain;
    // Copied so that the counts below use the rates the run started with, even after a Stop.
    const SampleVoice::Parameters params = state_.params;
    BlockRun run;
    (this->*kBodies[(ramp_left ? 4 : 0) | (ramp_right ? 2 : 0) | (sustained ? 1 : 0)])(
        frames, loop_limit, left, right, run);

    Census& c = MixCensus();
    // The frame_ counters are computed from n rather than counted in the loop: envelope calls are
    // added even for a sustained run that made none. A run of 100 frames ending at a block end
    // gives n = 99.
    const uint64_t n = run.frames - (run.stopped_at_block_end ? 1 : 0);
    c.voice_frames += run.frames;
    c.attack_frames += run.attack_frames;
    c.decay_frames += run.decay_frames;
    c.release_frames += run.release_frames;
    c.stops += run.stopped ? 1 : 0;
    if (ramp_left || ramp_right) c.ramp_frames += n;
    c.frame_envelope_calls += n;
    c.frame_ramp_tests += 2 * n;
    // Rate 0 has a constant step and adds nothing. With attack rate 0 for 1 frame and decay rate 5
    // for 40 frames, p is 40.
    const uint64_t p = (params.attack_rate != 0 ? run.attack_frames : 0) +
                       (params.decay_rate != 0 ? run.decay_frames : 0) +
                       (params.release_rate != 0 ? run.release_frames : 0);
    c.frame_pow_calls += p;
    c.frame_divisions += n + p;
    written = run.frames;
  }
  for (uint32_t f = written; f < frames; ++f) {
    left[f] = 0.0f;
    right[f] = 0.0f;
  }
}

// Advances only the envelope: sample position, pitch counter and gains stay put, and no output is
// written.
void SampleVoice::StepPausedBlock(uint32_t frames) {
  if (frames == 0 || !Playing()) return;
  State& s = state_;
  Census& c = MixCensus();
  voice::PhaseFrames counts;
  uint64_t held = frames;
  if (s.phase != kSustain) {
    voice::CachedSteps steps{s.params, c};
    uint8_t phase = s.phase;
    float level = s.envelope;
    bool released = false;
    for (uint32_t f = 0; f < frames; ++f) {
      ++counts.by_phase[phase];
      if (voice::EnvelopeStep(phase, level, steps)) {
        held = f + 1;
        released = true;
        break;
      }
      // The level no longer changes, so the loop can end early; `held` keeps the full frame count
      // because the voice is still held for the rest.
      if (phase == kSustain) break;
    }
    s.phase = phase;
    s.envelope = level;
    if (released) Stop();
  }
  const uint64_t p = (s.params.attack_rate != 0 ? counts.by_phase[kAttack] : 0) +
                     (s.params.decay_rate != 0 ? counts.by_phase[kDecay] : 0) +
                     (s.params.release_rate != 0 ? counts.by_phase[kRelease] : 0);
  c.held_frames += held;
  c.frame_envelope_calls += held;
  c.frame_pow_calls += p;
  c.frame_divisions += held + p;
}

}  // namespace title
