/*
 * Times SampleVoice's two mixing loops and VagDecoder's two block decoders, and checks that both
 * members of a pair give the same bits. MeasureMixBench drives it: Render plays copies of the same
 * starting voices through either loop, and Same compares the output floats and a hash of the final
 * voice states. The loop switch, the mix census and the rounding mode outlive the bench, so they
 * are saved first and put back.
 */
#include "hle/audio/mix_bench.h"

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/hash/fnv1a.h"
#include "engine/sound/vag_decoder.h"
#include "hle/audio/audio_service.h"

namespace qr::audio {
namespace {

using title::SampleVoice;
using orvo::sound::VagDecoder;

constexpr int kVoices = 8;
constexpr int kFrames = 128;        // a voice's frames a tick
constexpr int kTicks = 75;
constexpr int kWarmTicks = 8;
constexpr int kOutputFloats = kTicks * kVoices * kFrames * 2;  // 153,600
constexpr int kTimedBlocks = 4096;
constexpr int kCheckedBlocks = 8192;

struct Lcg {
  uint32_t x;
  uint8_t Next() {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of a generator modulo 2^32 repeat quickly; the
    // lowest merely alternates.
    return static_cast<uint8_t>(x >> 24);
  }
};

// FNV-1a's step on a whole 64-bit field instead of a byte, so the order of the folds changes the
// result.
uint64_t Fold(uint64_t hash, uint64_t field) {
  return (hash ^ field) * orvo::hash::kFnv1a64Prime;
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}


}  // namespace

std::shared_ptr<const std::vector<uint8_t>> MixBenchSample() {
  std::vector<uint8_t> bytes(64 * 16);
  Lcg lcg{625341585u};
  for (uint8_t& b : bytes) b = lcg.Next();
  for (uint32_t k = 0; k < 64; ++k) {
    // Replaces the random byte: the high nibble runs 0 to 4, the low one 0 to 12. Block 17 gets 2
    // * 16 + 4 = 0x24.
    bytes[k * 16] = static_cast<uint8_t>((k % 5) * 16 + k % 13);
    // In PlayStation ADPCM, flag 4 marks the loop start and 3 an end that jumps back, so the whole
    // sample loops.
    bytes[k * 16 + 1] = k == 0 ? 4 : k == 63 ? 3 : 0;
  }
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

std::vector<SampleVoice> MixBenchVoices() {
  const auto sample = MixBenchSample();
  std::vector<SampleVoice> voices(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    SampleVoice::Parameters p;
    p.pitch = i == 3 ? 2816 : i == 4 ? 6144 : 4096;
    p.attack_rate = i == 6 ? 40 : 0;
    p.decay_rate = 15;
    p.sustain_level = 15;
    p.release_rate = i == 5 ? 24 : 10;
    voices[i].Start(sample, p);
    voices[i].SetVolumes(8192, 6144);
    if (i == 5) voices[i].Release(24);
    // Voice 1 ramps at the common pitch 4096, voice 4 at 6144. The controls step once here, ahead
    // of the step Render takes at each tick.
    if (i == 1 || i == 4) {
      voices[i].RampVolumes(14336, 1024);
      voices[i].AdvanceControls();
    }
  }
  return voices;
}

namespace {

// Folds field by field rather than raw memory, where padding and the sample's address would count;
// floats go in as bit patterns. A field added to State is not compared until it is folded here as
// well.
uint64_t HashStates(const std::vector<SampleVoice>& voices) {
  uint64_t h = orvo::hash::kFnv1a64Basis;
  for (const SampleVoice& v : voices) {
    const SampleVoice::State& s = v.Capture();
    h = Fold(h, s.data ? s.data->size() : 0);
    h = Fold(h, s.params.pitch);
    h = Fold(h, s.params.volume_left);
    h = Fold(h, s.params.volume_right);
    h = Fold(h, s.params.attack_rate);
    h = Fold(h, s.params.decay_rate);
    h = Fold(h, s.params.sustain_level);
    h = Fold(h, s.params.release_rate);
    h = Fold(h, s.phase);
    h = Fold(h, s.block_offset);
    h = Fold(h, s.loop_offset);
    h = Fold(h, s.pitch_counter);
    h = Fold(h, s.sample_index);
    h = Fold(h, static_cast<uint32_t>(s.history.hist1));
    h = Fold(h, static_cast<uint32_t>(s.history.hist2));
    for (int16_t d : s.decoded) h = Fold(h, static_cast<uint16_t>(d));
    h = Fold(h, s.block_flags);
    h = Fold(h, static_cast<uint16_t>(s.previous_sample));
    h = Fold(h, Bits(s.envelope));
    h = Fold(h, Bits(s.gain_left));
    h = Fold(h, Bits(s.gain_right));
    for (const title::VolumeRamp* ramp : {&s.ramp_left, &s.ramp_right}) {
      const title::VolumeRamp::State& r = ramp->Capture();
      h = Fold(h, r.target);
      h = Fold(h, static_cast<uint8_t>(r.direction));
      h = Fold(h, r.active);
      h = Fold(h, r.crossing);
      h = Fold(h, Bits(r.step));
    }
    h = Fold(h, s.loop_ends);
  }
  return h;
}

struct Run {
  std::vector<float> out = std::vector<float>(kOutputFloats);
  uint64_t hash = 0;
  int64_t ns = 0;
};

// Renders `ticks` ticks of copies of the voices with the chosen loop.
void Render(const std::vector<SampleVoice>& start, bool legacy, int ticks, Run& run) {
  // A static switch, still set after the return; MeasureMixBench restores the caller's choice.
  SampleVoice::SetLegacyMix(legacy);
  std::vector<SampleVoice> voices = start;
  const auto begin = std::chrono::steady_clock::now();
  for (int t = 0; t < ticks; ++t) {
    for (int v = 0; v < kVoices; ++v) {
      // A voice fills 256 floats a tick, 128 left then 128 right: tick 1, voice 2 starts at 256 *
      // (8 + 2) = 2560.
      float* left = run.out.data() + size_t(2 * kFrames) * (size_t(t) * kVoices + v);
      voices[v].AdvanceControls();
      voices[v].StepRun(kFrames, 0, left, left + kFrames);
    }
  }
  run.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                begin)
               .count();
  run.hash = HashStates(voices);
}

// The best of two timed runs of a loop, after warming up.
Run Best(const std::vector<SampleVoice>& start, bool legacy) {
  Run warm, a, b;
  Render(start, legacy, kWarmTicks, warm);
  Render(start, legacy, kTicks, a);
  Render(start, legacy, kTicks, b);
  return b.ns < a.ns ? b : a;
}

// Compares bytes, not values: 0.0 against -0.0 counts as a difference, while two NaNs with the
// same bits match.
bool Same(const Run& a, const Run& b) {
  return a.hash == b.hash &&
         std::memcmp(a.out.data(), b.out.data(), sizeof(float) * a.out.size()) == 0;
}

int64_t TimeDecodes(const std::vector<uint8_t>& sample, bool reference) {
  VagDecoder::History h;
  int16_t out[28];
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kTimedBlocks; ++i) {
    const uint8_t* block = sample.data() + 16 * (i % 64);
    if (reference) {
      VagDecoder::DecodeBlockReference(block, h, out);
    } else {
      VagDecoder::DecodeBlock(block, h, out);
    }
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              begin)
      .count();
}

// Feeds both decoders wholly random blocks, so header bytes outside the range MixBenchSample uses
// occur too. Each decoder keeps its own history, which is compared after every block because it
// feeds the next one.
bool DecodersAgree() {
  Lcg lcg{0x9E3779B9u};
  VagDecoder::History a, b;
  for (int i = 0; i < kCheckedBlocks; ++i) {
    uint8_t block[16];
    for (uint8_t& byte : block) byte = lcg.Next();
    int16_t out_a[28], out_b[28];
    const uint8_t fa = VagDecoder::DecodeBlock(block, a, out_a);
    const uint8_t fb = VagDecoder::DecodeBlockReference(block, b, out_b);
    if (fa != fb || std::memcmp(out_a, out_b, sizeof out_a) != 0 || a.hist1 != b.hist1 ||
        a.hist2 != b.hist2) {
      return false;
    }
  }
  return true;
}

}  // namespace

MixBenchResult MeasureMixBench() {
  const SampleVoice::Census census = SampleVoice::MixCensus();
  const bool legacy = SampleVoice::LegacyMix();
  const int rounding = std::fegetround();
  const std::vector<SampleVoice> voices = MixBenchVoices();

  std::fesetround(FE_TONEAREST);
  const Run frame = Best(voices, true);
  const Run block = Best(voices, false);
  bool identical = Same(frame, block);
  // The second rounding mode serves the comparison alone: these renders need no warm-up and their
  // times are not reported.
  std::fesetround(FE_TOWARDZERO);
  Run frame_tz, block_tz;
  Render(voices, true, kTicks, frame_tz);
  Render(voices, false, kTicks, block_tz);
  identical = identical && Same(frame_tz, block_tz);
  std::fesetround(rounding);
  SampleVoice::SetLegacyMix(legacy);

  const auto sample = MixBenchSample();
  VagDecoder::History h;
  int16_t out[28];
  // Four passes over the 64 blocks warm up both decoders before either is timed.
  for (int i = 0; i < 256; ++i) {
    VagDecoder::DecodeBlockReference(sample->data() + 16 * (i % 64), h, out);
    VagDecoder::DecodeBlock(sample->data() + 16 * (i % 64), h, out);
  }
  const int64_t division_ns = TimeDecodes(*sample, true);
  const int64_t multiply_ns = TimeDecodes(*sample, false);
  identical = identical && DecodersAgree();
  // Restored last, after the renders above, so the census reads as it did before the bench.
  SampleVoice::MixCensus() = census;

  MixBenchResult r;
  // 76800 is 75 ticks * 8 voices * 128 frames, so 768,000 ns gives 10 ns a voice-frame. The
  // literal has to follow kTicks, kVoices and kFrames.
  r.frame_loop_ns = double(frame.ns) / 76800.0;
  r.block_loop_ns = double(block.ns) / 76800.0;
  // 4096 timed blocks * 1000 ns a microsecond: 8,192,000 ns gives 2 us a block.
  r.division_us = double(division_ns) / 4096000.0;
  r.multiply_us = double(multiply_ns) / 4096000.0;
  r.identical = identical;
  char line[768];
  std::snprintf(line, sizeof line,
                "[quillrun] audio bench (once at start-up; QR_AUDIO_BENCH=0 skips it): 8 voices x "
                "%d frames (3 pitches, a release and an attack ramp, 2 volume ramps): the frame "
                "loop of the earlier builds %.1f ns a voice-frame, the block loop %.1f ns (x%.2f); "
                "an ADPCM block: the division form %.2f us, the multiply form %.2f us; the two "
                "loops' outputs and voice states under round-to-nearest and toward-zero and the "
                "two decoders on 8192 blocks: %s\n",
                kTicks * kFrames, r.frame_loop_ns, r.block_loop_ns,
                r.block_loop_ns > 0 ? r.frame_loop_ns / r.block_loop_ns : 0.0, r.division_us,
                r.multiply_us, identical ? "IDENTICAL" : "DIFFER (a defect: report it)");
  r.line = line;
  return r;
}

std::string RunMixBench() { return MeasureMixBench().line; }

}  // namespace qr::audio
