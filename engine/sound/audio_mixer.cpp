/*
 * Mixes in runs of at most 128 frames. MixInto starts the voices' tick, reads the movie's gains,
 * then takes MixBlocks when the voices can name their sounding channels and MixFrames when they
 * cannot. Both paths pop movie PCM once per run, add channels in index order, add the movie last,
 * then apply the master gain and the clamp. That order is part of the result, because float sums
 * round differently in another order. The scratch buffers are members overwritten by later runs,
 * so one mixer cannot run two mixes at once.
 */
#include "engine/sound/audio_mixer.h"

#include <cmath>
#include <cstring>

#include "engine/base/processor_forms.h"
#include "engine/sound/unit_clamp.h"

namespace orvo::sound {
namespace {

// The two loops that carry the mixer's fused steps, written once and compiled twice: for the
// baseline CPU (std::fma is the library's fmaf) and for CPUs with FMA instructions.
[[gnu::always_inline]] inline void AccumulateBody(float* acc, const float* x, float gain, int n) {
  // The product and the sum round once, together; a separate multiply and add could differ in the
  // last bits.
  for (int i = 0; i < n; ++i) acc[i] = std::fma(x[i], gain, acc[i]);
}

// Inputs of the last step for one run. The pointers are borrowed: left and right are planar sums,
// pcm is interleaved, and frames from `delivered` on get no movie sound.
struct Finish {
  const float* left;
  const float* right;
  const int16_t* pcm;
  int delivered;
  PcmSource::StereoGain movie;
  float master;
};

[[gnu::always_inline]] inline void FinishBody(const Finish& f, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    float l = f.left[i], r = f.right[i];
    if (i < f.delivered) {
      // A PCM sample of 16384 scales to 0.5; with a movie gain of 0.5 it adds 0.25 to the sum.
      l = std::fma(f.movie.left, static_cast<float>(f.pcm[2 * i]) * AudioMixer::kPcmScale, l);
      r = std::fma(f.movie.right, static_cast<float>(f.pcm[2 * i + 1]) * AudioMixer::kPcmScale, r);
    }
    StoreUnitClamped(&out[2 * i], l * f.master);
    StoreUnitClamped(&out[2 * i + 1], r * f.master);
  }
}

void AccumulateBaseline(float* acc, const float* x, float gain, int n) {
  AccumulateBody(acc, x, gain, n);
}
void FinishBaseline(const Finish& f, float* out, int n) { FinishBody(f, out, n); }

#if defined(__x86_64__)
// May be called only after the processor is known to have FMA, since the instruction faults
// elsewhere. The body is force-inlined so that it is compiled for this target.
[[gnu::target("fma")]] void AccumulateFma(float* acc, const float* x, float gain, int n) {
  AccumulateBody(acc, x, gain, n);
}
[[gnu::target("fma")]] void FinishFma(const Finish& f, float* out, int n) { FinishBody(f, out, n); }
#endif

struct Kernels {
  void (*accumulate)(float*, const float*, float, int);
  void (*finish)(const Finish&, float*, int);
  bool fma;
};

const Kernels kBaselineKernels{AccumulateBaseline, FinishBaseline, false};

// The FMA form where the processor has it and no test has asked for the baseline
// (orvo::forms); the choice is read at each mix, the processor's features once.
const Kernels& TheKernels() {
#if defined(__x86_64__)
  static const bool has_fma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
  }();
  static const Kernels fma_kernels{AccumulateFma, FinishFma, true};
  if (orvo::forms::Wide(has_fma)) return fma_kernels;
#endif
  return kBaselineKernels;
}

// NaN and infinities fail. Negative zero passes, because -0.0 >= 0.0f holds, which is why
// MixBlocks looks at the gains' sign bits.
bool Unit(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

bool SignBit(float v) { return std::signbit(v); }

const float kSilence[AudioMixer::kRunFrames] = {};

}  // namespace

bool AudioMixer::UsesFmaInstructions() { return TheKernels().fma; }

bool AudioMixer::SetGroup(unsigned group, float left, float right) {
  // Both sides are tested before either is stored, so a bad right gain cannot leave a new left one
  // behind.
  if (group > 1 || !Unit(left) || !Unit(right)) return false;
  (group == 0 ? state_.left0 : state_.left1) = left;
  (group == 0 ? state_.right0 : state_.right1) = right;
  return true;
}

bool AudioMixer::SetMaster(float master) {
  if (!Unit(master)) return false;
  state_.master = master;
  return true;
}

bool AudioMixer::Validate(const State& s) {
  return Unit(s.master) && Unit(s.left0) && Unit(s.left1) && Unit(s.right0) && Unit(s.right1);
}

bool AudioMixer::Restore(const State& s) {
  if (!Validate(s)) return false;
  state_ = s;
  return true;
}

// Pops even when the movie is muted; `audible` affects the counter alone. The source's count is
// held to 0..frames because it later bounds reads of movie_pcm_: a reply of 200 to a request for
// 128 counts as 128.
int AudioMixer::PopMovie(int frames, bool audible) {
  if (movie_ == nullptr) return 0;
  int delivered = movie_->Pop(movie_pcm_, frames);
  if (delivered < 0) delivered = 0;
  if (delivered > frames) delivered = frames;
  counters_.movie_frames += static_cast<uint64_t>(delivered);
  if (audible) counters_.movie_frames_audible += static_cast<uint64_t>(delivered);
  return delivered;
}

void AudioMixer::MixInto(float* out, int frames) {
  if (frames < 1) return;
  // Must precede OwnedChannels and any step call. A request below one frame has already returned,
  // so it starts no tick and changes no counter.
  voices_->BeginMixTick();
  PcmSource::StereoGain movie;
  if (movie_ != nullptr) movie = movie_->Gains();
  uint64_t mask = 0;
  if (voices_->OwnedChannels(mask)) {
    MixBlocks(out, frames, mask, movie);
  } else {
    MixFrames(out, frames, movie);
  }
  counters_.mix_calls += 1;
  counters_.frames_mixed += static_cast<uint64_t>(frames);
}

void AudioMixer::MixBlocks(float* out, int frames, uint64_t mask, PcmSource::StereoGain movie) {
  const Kernels& k = TheKernels();
  const State gains = state_;
  const bool audible = movie.left != 0.0f || movie.right != 0.0f;
  for (int start = 0; start < frames; start += kRunFrames) {
    // 300 frames are mixed as runs of 128, 128 and 44.
    const int r = frames - start < kRunFrames ? frames - start : kRunFrames;
    const int delivered = PopMovie(r, audible);
    std::memset(sum_left_, 0, sizeof(float) * r);
    std::memset(sum_right_, 0, sizeof(float) * r);
    bool summed = false, pending_zero = false;
    for (unsigned c = 0; c < kChannels; ++c) {
      if (!((mask >> c) & 1)) {
        counters_.idle_channel_frames += static_cast<uint64_t>(r);
        continue;
      }
      // Counted from the mask, so an owned channel that then renders nothing still counts as owned
      // here; MixFrames counts such a frame as idle.
      counters_.owned_channel_frames += static_cast<uint64_t>(r);
      const bool group1 = c >= kGroupChannels;
      const float gl = group1 ? gains.left1 : gains.left0;
      const float gr = group1 ? gains.right1 : gains.right0;
      const float* left = voice_left_;
      const float* right = voice_right_;
      if (!voices_->StepVoices(c, r, voice_left_, voice_right_)) {
        // Silence times a gain with a clear sign bit is +0.0, which can change a sum only if that
        // sum is -0.0, as when a tiny negative product underflows. A gain of -0.0 gives other
        // zeros, so that channel really sums kSilence.
        if (!SignBit(gl) && !SignBit(gr)) {
          // Skipped; a +0.0 is owed once something has been summed, so that the sums' signed
          // zeros are those of summing the channel's silence.
          if (summed) pending_zero = true;
          continue;
        }
        left = right = kSilence;
      }
      // The debt is paid before the next channel to keep the order of additions. One +0.0 stands
      // for several skipped channels, since adding it again changes nothing.
      if (pending_zero) {
        k.accumulate(sum_left_, kSilence, 0.0f, r);
        k.accumulate(sum_right_, kSilence, 0.0f, r);
        pending_zero = false;
      }
      k.accumulate(sum_left_, left, gl, r);
      k.accumulate(sum_right_, right, gr, r);
      summed = true;
    }
    // Channels skipped after the last summed one still owe their +0.0.
    if (pending_zero) {
      k.accumulate(sum_left_, kSilence, 0.0f, r);
      k.accumulate(sum_right_, kSilence, 0.0f, r);
    }
    const Finish f{sum_left_, sum_right_, movie_pcm_, delivered, movie, gains.master};
    k.finish(f, out + 2 * start, r);
  }
}

// Walks frame by frame and asks all 48 channels for each frame, where MixBlocks finishes a
// channel's whole run before the next. The movie is still popped by the run.
void AudioMixer::MixFrames(float* out, int frames, PcmSource::StereoGain movie) {
  const State gains = state_;
  const bool audible = movie.left != 0.0f || movie.right != 0.0f;
  for (int start = 0; start < frames; start += kRunFrames) {
    const int r = frames - start < kRunFrames ? frames - start : kRunFrames;
    const int delivered = PopMovie(r, audible);
    for (int i = 0; i < r; ++i) {
      float sl = 0.0f, sr = 0.0f;
      for (unsigned c = 0; c < kChannels; ++c) {
        float l = 0.0f, r2 = 0.0f;
        // A channel that produced nothing leaves the sums untouched, without even a zero added.
        if (!voices_->StepVoice(c, l, r2)) {
          counters_.idle_channel_frames += 1;
          continue;
        }
        counters_.owned_channel_frames += 1;
        const bool group1 = c >= kGroupChannels;
        sl = std::fma(l, group1 ? gains.left1 : gains.left0, sl);
        sr = std::fma(r2, group1 ? gains.right1 : gains.right0, sr);
      }
      if (i < delivered) {
        sl = std::fma(movie.left, static_cast<float>(movie_pcm_[2 * i]) * kPcmScale, sl);
        sr = std::fma(movie.right, static_cast<float>(movie_pcm_[2 * i + 1]) * kPcmScale, sr);
      }
      StoreUnitClamped(&out[2 * (start + i)], sl * gains.master);
      StoreUnitClamped(&out[2 * (start + i) + 1], sr * gains.master);
    }
  }
}

}  // namespace orvo::sound
