// One boundary mix (800 frames at 60 Hz) of 48 sounding voices through the audio service: the
// controls, the voices, the mixer's sums and the output clamp. A field is 16.7 ms; the tick must
// stay far below it.
#include <benchmark/benchmark.h>

#include <vector>

#include "hle/audio/audio_service.h"
#include "hle/audio/mix_bench.h"

namespace {

void BM_BoundaryMixOf48Voices(benchmark::State& st) {
  auto service = std::make_unique<qr::audio::AudioService>();
  service->Configure(false);
  service->ReserveSounds(4);
  const auto sample = qr::audio::MixBenchSample();
  service->StoreSoundBank(1, std::vector<uint8_t>(sample->begin(), sample->end()));
  service->SoundBankLoaded(1);
  for (uint32_t v = 0; v < 48; ++v) {
    const uint16_t pitch = static_cast<uint16_t>(2048 + 97 * v);
    service->PlaySound(1, v | ((v % 4 + 1) << 16), 0x2000, 0x1800, pitch, 0, 10, 0);
    if (v % 6 == 0) service->SetVoiceVolume(static_cast<int32_t>(v), 0x0800, 0x3000);
  }
  std::vector<float> buffer;
  for (auto _ : st) {
    service->MixTick(buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  st.SetItemsProcessed(st.iterations() * 48 * 800);
}
BENCHMARK(BM_BoundaryMixOf48Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
