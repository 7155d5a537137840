// The chunk streaming inside the module: one non-blocking StepChunkLoading over 64 loaded loaders
// (a focus chunk linked to 63 others, mode 5) a iteration. A 60 Hz frame is 16,667 µs; the target
// is under 1% of it.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

extern "C" {
void Z_gameZ_chunk_streaming(void* instance);
uint32_t Z_gameZ_chunk_streaming_ready(void* instance);
}

namespace {

void BM_StepChunkLoading64(benchmark::State& state) {
  qr::bench::ModuleBench module;
  // Asking whether it is ready builds the level and loads every chunk (the workload traps when
  // that failed).
  if (module.Answer(&Z_gameZ_chunk_streaming_ready) != 1) {
    return state.SkipWithError(
        "the chunk streaming set-up does not leave every one of its 64 loaders loaded");
  }
  for (auto _ : state) module.Run(&Z_gameZ_chunk_streaming);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_StepChunkLoading64);

}  // namespace
