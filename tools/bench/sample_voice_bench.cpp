// Nanoseconds per voice-frame of the sample voices' two loops (the frame loop and the block loop)
// and per block of the two ADPCM decoders, over the start-up bench's eight voices (three pitches,
// an attack, a release, two volume ramps) and its 64-block sample.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"
#include "engine/sound/vag_decoder.h"
#include "hle/audio/mix_bench.h"

namespace {

using title::SampleVoice;

void RenderTicks(benchmark::State& st, bool legacy) {
  const bool saved = SampleVoice::LegacyMix();
  SampleVoice::SetLegacyMix(legacy);
  const std::vector<SampleVoice> start = qr::audio::MixBenchVoices();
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
  const auto sample = qr::audio::MixBenchSample();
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
