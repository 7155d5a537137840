#pragma once
// title::SampleVoice: one voice of the console's sound processor. It walks a sample's ADPCM blocks
// at the voice's pitch (4096 = one source sample per 48 kHz output frame), decodes each block when
// it is reached, interpolates between neighbouring samples, applies an attack-decay-sustain-release
// envelope and a volume ramp per channel, and produces 48 kHz stereo float frames.
//
// Two ways to render a run of frames give the same bits and leave the same state, under rounding
// to nearest and toward zero: the frame loop (`Step`, everything evaluated every frame; the
// reference) and the block loop (`StepBlock`, the moving state in locals and each envelope step
// size worked out once per run; the fast form). The process-wide legacy switch makes every run use
// the frame loop and every decode the division form.
//
// Sample bytes are game data: `Start` and `Restore` refuse bytes that are not whole 16-byte blocks,
// rates out of range and volumes with bit 15 set, and leave the voice unchanged; a voice never
// reads past its data. Bytes still arriving are waited for through title::SampleLanding; a block
// that does not land within its wait limit ends the voice as its data end would.
//
// One thread at a time (the audio service's lock). Rendering allocates nothing. The legacy switch
// and the census are process-wide plain values, set before mixing and read for diagnostics.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/volume_ramp.h"
#include "engine/sound/vag_decoder.h"

namespace title {

class SampleVoice {
 public:
  using Bytes = std::vector<uint8_t>;
  using SharedBytes = std::shared_ptr<const Bytes>;

  // Envelope phases; sounding means any phase but kOff.
  static constexpr uint8_t kOff = 0;
  static constexpr uint8_t kAttack = 1;
  static constexpr uint8_t kDecay = 2;
  static constexpr uint8_t kSustain = 3;
  static constexpr uint8_t kRelease = 4;

  static constexpr uint32_t kBlockBytes = orvo::sound::VagDecoder::kBlockBytes;
  static constexpr uint32_t kBlockSamples = orvo::sound::VagDecoder::kBlockSamples;

  struct Parameters {
    uint16_t pitch = 4096;          // 1/4096 source sample per output frame
    uint16_t volume_left = 0x3FFF;  // 15-bit volumes, bit 15 clear
    uint16_t volume_right = 0x3FFF;
    uint8_t attack_rate = 0;        // 0..127
    uint8_t decay_rate = 0;         // 0..15
    uint8_t sustain_level = 15;     // 0..15 (15 holds at full level)
    uint8_t release_rate = 0;       // 0..31
  };

  struct State {
    SharedBytes data;            // whole 16-byte blocks; empty when the voice holds no sample
    Parameters params;           // volumes: what the voice is at or ramping toward
    uint8_t phase = kOff;
    uint32_t block_offset = 0;   // bytes; the block being played
    uint32_t loop_offset = 0;    // bytes; where a repeating block jumps back to
    uint32_t pitch_counter = 0;  // position fraction, 1/4096 sample, below 4096
    uint32_t sample_index = 0;   // next decoded sample of the block, below 28
    orvo::sound::VagDecoder::History history;
    int16_t decoded[kBlockSamples] = {};
    uint8_t block_flags = 0;     // flag byte of the current block
    int16_t previous_sample = 0; // left end of the interpolation
    float envelope = 0.0f;       // 0..1
    float gain_left = 0.0f;      // current channel gains, finite
    float gain_right = 0.0f;
    VolumeRamp ramp_left;
    VolumeRamp ramp_right;
    uint64_t loop_ends = 0;      // loop-end blocks finished since the start
  };

  // What one block-loop run did.
  struct BlockRun {
    uint32_t frames = 0;  // rendered, including a final frame in which the voice stopped
    uint32_t attack_frames = 0;
    uint32_t decay_frames = 0;
    uint32_t release_frames = 0;
    bool stopped = false;
    bool stopped_at_block_end = false;  // data end or loop end without repeat: silent last frame
  };

  // Work counters, process-wide and never reset (readers take differences). The frame-loop
  // figures are what the frame loop would have done for the block loop's frames.
  struct Census {
    uint64_t runs = 0;
    uint64_t voice_frames = 0;
    uint64_t attack_frames = 0;
    uint64_t decay_frames = 0;
    uint64_t release_frames = 0;
    uint64_t ramp_frames = 0;
    uint64_t held_frames = 0;
    uint64_t adpcm_blocks = 0;
    uint64_t stops = 0;
    uint64_t block_pow_calls = 0;
    uint64_t block_divisions = 0;
    uint64_t frame_envelope_calls = 0;
    uint64_t frame_pow_calls = 0;
    uint64_t frame_divisions = 0;
    uint64_t frame_int_divisions = 0;
    uint64_t frame_ramp_tests = 0;
  };

  // Starts the voice on `bytes` in its attack phase with the gains set from the volumes, and
  // decodes the first block. False (voice unchanged) for missing, empty or partial-block bytes,
  // 2^32 bytes or more, or parameters out of range.
  bool Start(SharedBytes bytes, const Parameters& params);
  // Silent at once: phase off, envelope 0, bytes dropped, counter and index 0.
  void Stop();
  bool Playing() const { return state_.phase != kOff; }
  uint64_t Ends() const { return state_.loop_ends; }

  void SetPitch(uint16_t pitch) { state_.params.pitch = pitch; }
  // Volumes at once: gains set, ramps reset.
  void SetVolumes(uint16_t left, uint16_t right);
  // Volumes by ramp: each ramp aimed from its current gain.
  void RampVolumes(uint16_t left, uint16_t right);
  // Once per mix tick, before any frame of it: re-aims both ramps.
  void AdvanceControls();
  void SetRelease(uint8_t rate);
  // Enters the release phase with `rate` when below 32 and sounding.
  void Release(uint8_t rate);

  const State& Capture() const { return state_; }
  static bool Valid(const State& s);
  // Copies `s` (sharing its bytes) when valid; false, nothing changed, otherwise.
  bool Restore(const State& s);

  // One frame of the frame loop.
  void Step(float& left, float& right) { StepOne(left, right); }
  // `frames` frames into the arrays (exactly `frames` values each, 0 after the voice falls
  // silent); stops the voice once a non-zero `loop_limit` of loop ends is reached.
  void StepRun(uint32_t frames, uint32_t loop_limit, float* left, float* right);
  // The block loop's run.
  void StepBlock(uint32_t frames, uint32_t loop_limit, float* left, float* right);
  // A paused voice: its envelope alone goes on (one frame, or a run).
  void StepPaused();
  void StepPausedRun(uint32_t frames);
  void StepPausedBlock(uint32_t frames);
  // One envelope step.
  void Envelope();

  // The gain a 15-bit volume stands for: 0x3FFF gives 0.50002, 0x4000 -0.49998, 0x7FFF 0.
  static float Volume(uint16_t volume);
  static void SetLegacyMix(bool on);
  static bool LegacyMix();
  static Census& MixCensus();

 private:
  void StepOne(float& left, float& right);
  template <bool kRampLeft, bool kRampRight, bool kSustained>
  void StepBlockLoop(uint32_t frames, uint32_t loop_limit, float* left, float* right,
                     BlockRun& run);
  // Moves past a finished block; false when the voice must stop (data end, loop end without
  // repeat, or a block that did not land).
  bool NextBlock(bool reference);
  // Awaits and decodes the block at `block_offset`; false when it did not land.
  bool LoadBlock(bool reference);

  State state_;
};

}  // namespace title
