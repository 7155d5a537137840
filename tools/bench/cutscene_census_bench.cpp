// The script census's fingerprint over a full script table (16,383 entries, every fourth empty),
// computed at every frame boundary while QR_CUTSCENE_CENSUS is set. Goal: well under 1 % of a
// boundary's 16.7 ms, so under 167 us.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/guest_map.h"
#include "hle/diag/cutscenes.h"
#include "hle/module/guest_memory.h"

namespace {

void BM_ScriptFingerprint(benchmark::State& state) {
  static MainMemory* memory = new MainMemory();
  qr::BindMainMemory(qr::Env(), *memory);
  memory->Clear();
  constexpr uint32_t kTable = 0x500000, kArray = 0x500010, kCount = 0x3FFF;
  uint8_t* base = memory->begin();
  auto put = [&](uint32_t at, uint32_t v) { std::memcpy(base + at, &v, 4); };
  put(qr::guest::kScriptTable, kTable);
  put(kTable, kCount);
  put(kTable + 4, kArray);
  for (uint32_t j = 0; j < kCount; ++j) put(kArray + 4 * j, j % 4 == 3 ? 0 : 0x600000 + 64 * j);
  uint32_t count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qr::cutscenes::ScriptFingerprint(&count));
  state.counters["entries"] = count;
}
BENCHMARK(BM_ScriptFingerprint);

}  // namespace
