#pragma once
// orvo::sound::AudioMixer: sums the 48 voice channels (two groups of 24: channels 0-23 group 0,
// 24-47 group 1) and a movie's 16-bit PCM into interleaved stereo floats, applies the master gain
// and limits the result to [-1, 1]. Each channel sample is added with a fused multiply-add by its
// group's gain (std::fma; an FMA instruction path is chosen at run time where the CPU has one,
// with the same results).
//
// Gains are refused unless finite and within [0, 1]; a refusal leaves the mixer unchanged. No
// lock of its own (the audio service holds its lock) and no allocation: runs of at most 128 frames
// on fixed scratch buffers.

#include <cstdint>

#include "engine/sound/sources.h"

namespace orvo::sound {

class AudioMixer final : public MixSource {
 public:
  static constexpr unsigned kChannels = 48;
  static constexpr unsigned kGroupChannels = 24;
  static constexpr int kRunFrames = 128;
  static constexpr float kPcmScale = 1.0f / 32768.0f;

  struct State {
    float master = 1.0f;
    float left0 = 1.0f;
    float left1 = 1.0f;
    float right0 = 1.0f;
    float right1 = 1.0f;
  };

  struct Counters {
    uint64_t mix_calls = 0;
    uint64_t frames_mixed = 0;
    uint64_t owned_channel_frames = 0;
    uint64_t idle_channel_frames = 0;
    uint64_t movie_frames = 0;
    uint64_t movie_frames_audible = 0;
  };

  explicit AudioMixer(VoiceSource* voices) : voices_(voices) {}

  void MixInto(float* out, int frames) override;
  bool SetGroup(unsigned group, float left, float right);
  bool SetMaster(float master);
  static bool Validate(const State& state);
  bool Restore(const State& state);
  const State& Capture() const { return state_; }

  void SetMovieSource(PcmSource* movie) { movie_ = movie; }
  PcmSource* movie_source() const { return movie_; }
  const Counters& counters() const { return counters_; }
  // Whether the mixer's sums use the CPU's FMA instruction (else the library's fma).
  static bool UsesFmaInstructions();

 private:
  void MixBlocks(float* out, int frames, uint64_t mask, PcmSource::StereoGain movie);
  void MixFrames(float* out, int frames, PcmSource::StereoGain movie);
  int PopMovie(int frames, bool audible);

  VoiceSource* voices_;
  PcmSource* movie_ = nullptr;
  State state_;
  Counters counters_;
  float voice_left_[kRunFrames] = {};
  float voice_right_[kRunFrames] = {};
  float sum_left_[kRunFrames] = {};
  float sum_right_[kRunFrames] = {};
  int16_t movie_pcm_[2 * kRunFrames] = {};
};

}  // namespace orvo::sound
