// title::SampleVoice: starting, controls, state checks and the frame loop.
#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"

#include <atomic>
#include <cmath>
#include <utility>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_landing.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/voice_arithmetic.h"

namespace title {
namespace {

using orvo::sound::VagDecoder;

std::atomic<bool> g_legacy_mix{false};
SampleVoice::Census g_census;

// The largest size accepted is 2^32 - 16, so an offset one past the last block still fits the
// 32-bit block offset.
bool WholeBlocks(const SampleVoice::Bytes* bytes) {
  return bytes != nullptr && !bytes->empty() && bytes->size() % SampleVoice::kBlockBytes == 0 &&
         bytes->size() < (uint64_t{1} << 32);
}

bool ValidParameters(const SampleVoice::Parameters& p) {
  return p.attack_rate <= 127 && p.decay_rate <= 15 && p.sustain_level <= 15 &&
         p.release_rate <= 31 && !(p.volume_left & 0x8000) && !(p.volume_right & 0x8000);
}

bool Within16(int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

float SampleVoice::Volume(uint16_t volume) {
  const int32_t x = volume & 0x7FFF;
  // Bit 14 acts as the sign: 0x4000 is 16384, less 32767 gives -16383, while 0x7FFF comes out as
  // 0.
  const int32_t signed_x = (volume & 0x4000) ? x - 0x7FFF : x;
  return static_cast<float>(signed_x) / 32767.0f;
}

void SampleVoice::SetLegacyMix(bool on) { g_legacy_mix.store(on, std::memory_order_relaxed); }
bool SampleVoice::LegacyMix() { return g_legacy_mix.load(std::memory_order_relaxed); }
SampleVoice::Census& SampleVoice::MixCensus() { return g_census; }

bool SampleVoice::Start(SharedBytes bytes, const Parameters& params) {
  if (!WholeBlocks(bytes.get()) || !ValidParameters(params)) return false;
  // Building a fresh state drops the old decoder history, ramps and loop count, none of which may
  // leak into the new sample.
  State fresh;
  fresh.data = std::move(bytes);
  fresh.params = params;
  fresh.phase = kAttack;
  fresh.gain_left = Volume(params.volume_left);
  fresh.gain_right = Volume(params.volume_right);
  state_ = std::move(fresh);
  // A first block that does not land leaves the voice off, yet the answer is still true: true
  // means the arguments were accepted, not that the voice is sounding.
  if (!LoadBlock(LegacyMix())) Stop();
  return true;
}

// The loop-end count is kept, so Ends still reports it after the voice has stopped.
void SampleVoice::Stop() {
  state_.phase = kOff;
  state_.envelope = 0.0f;
  state_.data.reset();
  state_.pitch_counter = 0;
  state_.sample_index = 0;
}

void SampleVoice::SetVolumes(uint16_t left, uint16_t right) {
  state_.params.volume_left = left;
  state_.params.volume_right = right;
  state_.gain_left = Volume(left);
  state_.gain_right = Volume(right);
  // A ramp left running would go on moving the gains away from the values just set.
  state_.ramp_left.Reset();
  state_.ramp_right.Reset();
}

void SampleVoice::RampVolumes(uint16_t left, uint16_t right) {
  state_.params.volume_left = left;
  state_.params.volume_right = right;
  state_.ramp_left.Target(left, state_.gain_left);
  state_.ramp_right.Target(right, state_.gain_right);
}

void SampleVoice::AdvanceControls() {
  state_.ramp_left.Control(state_.gain_left);
  state_.ramp_right.Control(state_.gain_right);
}

void SampleVoice::SetRelease(uint8_t rate) {
  if (rate < 32) state_.params.release_rate = rate;
}

void SampleVoice::Release(uint8_t rate) {
  // A voice that is off has dropped its bytes, so putting it in the release phase would make it
  // count as sounding with nothing to read.
  if (rate >= 32 || !Playing()) return;
  state_.params.release_rate = rate;
  state_.phase = kRelease;
}

bool SampleVoice::Valid(const State& s) {
  if (s.phase > kRelease) return false;
  if (!std::isfinite(s.envelope) || s.envelope < 0.0f || s.envelope > 1.0f) return false;
  if (!std::isfinite(s.gain_left) || !std::isfinite(s.gain_right)) return false;
  // The frame loop indexes the decoded block with this value before testing it, so it must already
  // be below 28.
  if (s.sample_index >= kBlockSamples || s.pitch_counter >= 4096) return false;
  if (!ValidParameters(s.params)) return false;
  if (!Within16(s.history.hist1) || !Within16(s.history.hist2)) return false;
  if (!VolumeRamp::Valid(s.ramp_left.Capture()) || !VolumeRamp::Valid(s.ramp_right.Capture())) {
    return false;
  }
  // Offsets matter only to a sounding voice; one that is off may hold no bytes at all.
  if (s.phase != kOff) {
    if (!WholeBlocks(s.data.get())) return false;
    const uint64_t size = s.data->size();
    if (s.block_offset % kBlockBytes || s.block_offset >= size) return false;
    if (s.loop_offset % kBlockBytes || s.loop_offset >= size) return false;
  }
  return true;
}

bool SampleVoice::Restore(const State& s) {
  if (!Valid(s)) return false;
  state_ = s;
  return true;
}

void SampleVoice::Envelope() {
  voice::FrameSteps steps{state_.params};
  if (voice::EnvelopeStep(state_.phase, state_.envelope, steps)) Stop();
}

void SampleVoice::StepPaused() {
  if (Playing()) Envelope();
}

void SampleVoice::StepPausedRun(uint32_t frames) {
  if (!LegacyMix()) {
    StepPausedBlock(frames);
    return;
  }
  uint64_t calls = 0;
  for (uint32_t f = 0; f < frames && Playing(); ++f) {
    Envelope();
    ++calls;
  }
  g_census.held_frames += calls;
}

bool SampleVoice::LoadBlock(bool reference) {
  State& s = state_;
  if (SampleLanding::Active() && !SampleLanding::Await(s.data.get(), s.block_offset + kBlockBytes)) {
    return false;
  }
  const uint8_t* block = s.data->data() + s.block_offset;
  // The history carries from block to block and is not reset by a loop jump, so each block must be
  // decoded once, in playing order.
  s.block_flags = reference ? VagDecoder::DecodeBlockReference(block, s.history, s.decoded)
                            : VagDecoder::DecodeBlock(block, s.history, s.decoded);
  s.sample_index = 0;
  ++g_census.adpcm_blocks;
  g_census.frame_int_divisions += kBlockSamples;
  // Without any loop-start block the offset stays 0 after Start, and a repeat goes back to the
  // beginning.
  if (s.block_flags & VagDecoder::kLoopStart) s.loop_offset = s.block_offset;
  return true;
}

bool SampleVoice::NextBlock(bool reference) {
  State& s = state_;
  if (!(s.block_flags & VagDecoder::kLoopEnd)) {
    s.block_offset += kBlockBytes;
    if (s.block_offset >= s.data->size()) return false;
  } else {
    // Counted before the repeat test, so a sample that ends without repeating also adds one.
    ++s.loop_ends;
    if (!(s.block_flags & VagDecoder::kRepeat)) return false;
    s.block_offset = s.loop_offset;
  }
  return LoadBlock(reference);
}

void SampleVoice::StepOne(float& left, float& right) {
  left = 0.0f;
  right = 0.0f;
  State& s = state_;
  if (s.phase == kOff) return;
  // At pitch 6144 the counter reaches 6144 in the first frame, which moves on one sample and keeps
  // 2048; the next frame reaches 8192 and moves on two.
  s.pitch_counter += s.params.pitch;
  while (s.pitch_counter >= 4096) {
    s.pitch_counter -= 4096;
    // Saved before moving on, because loading the next block overwrites the decoded samples; this
    // lets interpolation run across a block boundary.
    s.previous_sample = s.decoded[s.sample_index];
    if (++s.sample_index == kBlockSamples && !NextBlock(LegacyMix())) {
      Stop();
      return;
    }
  }
  // Taken before the envelope step, which may stop the voice and clear the index and counter used
  // here.
  const int32_t sample = voice::Interpolate(s.previous_sample, s.decoded[s.sample_index],
                                            s.pitch_counter);
  Envelope();
  const VolumeRamp::State& rl = s.ramp_left.Capture();
  // The gain moves before it is applied, so this frame already plays at the new level.
  if (rl.step != 0.0f) s.gain_left = VolumeRamp::Apply(s.gain_left, rl.step, rl.crossing, rl.target);
  const VolumeRamp::State& rr = s.ramp_right.Capture();
  if (rr.step != 0.0f) {
    s.gain_right = VolumeRamp::Apply(s.gain_right, rr.step, rr.crossing, rr.target);
  }
  const float v = voice::Scaled(sample, s.envelope);
  left = v * s.gain_left;
  right = v * s.gain_right;
}

void SampleVoice::StepRun(uint32_t frames, uint32_t loop_limit, float* left, float* right) {
  ++g_census.runs;
  if (!LegacyMix()) {
    StepBlock(frames, loop_limit, left, right);
    return;
  }
  for (uint32_t f = 0; f < frames; ++f) {
    // Tested before the step, so the frame in which the voice stops is counted too.
    if (Playing()) ++g_census.voice_frames;
    StepOne(left[f], right[f]);
    // Checked after the frame is written, so the frame that reaches the limit keeps its output and
    // the following ones are zero.
    if (loop_limit != 0 && state_.loop_ends >= loop_limit) Stop();
  }
}

}  // namespace title
