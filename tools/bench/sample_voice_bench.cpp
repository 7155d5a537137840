// Nanoseconds per voice-frame of the sample voices' two loops (the frame loop and the block loop)
// and per block of the two ADPCM decoders. The block loop is expected several times faster.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"
#include "engine/sound/vag_decoder.h"

namespace {

using title::SampleVoice;

// 64 blocks looping from the first, as a sound effect or a music window would.
std::shared_ptr<const std::vector<uint8_t>> LoopingSample() {
  std::vector<uint8_t> bytes(64 * 16);
  uint32_t x = 625341585;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  for (uint32_t k = 0; k < 64; ++k) {
    bytes[k * 16] = static_cast<uint8_t>((k % 5) * 16 + k % 13);
    bytes[k * 16 + 1] = k == 0 ? 4 : k == 63 ? 3 : 0;
  }
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

// Eight voices of three pitches, one in an attack, one released, two ramping.
std::vector<SampleVoice> Voices() {
  const auto sample = LoopingSample();
  std::vector<SampleVoice> voices(8);
  for (int i = 0; i < 8; ++i) {
    SampleVoice::Parameters p;
    p.pitch = i == 3 ? 2816 : i == 4 ? 6144 : 4096;
    p.attack_rate = i == 6 ? 40 : 0;
    p.decay_rate = 15;
    p.release_rate = i == 5 ? 24 : 10;
    voices[i].Start(sample, p);
    voices[i].SetVolumes(8192, 6144);
    if (i == 5) voices[i].Release(24);
    if (i == 1 || i == 4) voices[i].RampVolumes(14336, 1024);
  }
  return voices;
}

void RenderTicks(benchmark::State& st, bool legacy) {
  const bool saved = SampleVoice::LegacyMix();
  SampleVoice::SetLegacyMix(legacy);
  const std::vector<SampleVoice> start = Voices();
  std::vector<float> left(128), right(128);
  std::vector<SampleVoice> voices = start;
  int64_t ticks = 0;
  for (auto _ : st) {
    if (ticks++ % 75 == 0) voices = start;
    for (SampleVoice& v : voices) {
      v.AdvanceControls();
      v.StepRun(128, 0, left.data(), right.data());
    }
    benchmark::DoNotOptimize(left.data());
  }
  st.SetItemsProcessed(st.iterations() * 8 * 128);
  SampleVoice::SetLegacyMix(saved);
}

void BM_FrameLoopVoiceFrames(benchmark::State& st) { RenderTicks(st, true); }
void BM_BlockLoopVoiceFrames(benchmark::State& st) { RenderTicks(st, false); }
BENCHMARK(BM_FrameLoopVoiceFrames);
BENCHMARK(BM_BlockLoopVoiceFrames);

template <bool kReference>
void Decode(benchmark::State& st) {
  const auto sample = LoopingSample();
  orvo::sound::VagDecoder::History h;
  int16_t out[28];
  uint32_t block = 0;
  for (auto _ : st) {
    const uint8_t* bytes = sample->data() + 16 * (block++ % 64);
    if (kReference) {
      orvo::sound::VagDecoder::DecodeBlockReference(bytes, h, out);
    } else {
      orvo::sound::VagDecoder::DecodeBlock(bytes, h, out);
    }
    benchmark::DoNotOptimize(out);
  }
  st.SetItemsProcessed(st.iterations());
}
void BM_DecodeBlockDivisionForm(benchmark::State& st) { Decode<true>(st); }
void BM_DecodeBlockMultiplyForm(benchmark::State& st) { Decode<false>(st); }
BENCHMARK(BM_DecodeBlockDivisionForm);
BENCHMARK(BM_DecodeBlockMultiplyForm);

}  // namespace
