// The game heap inside the module: a mix of allocations and frees of game-like sizes (mostly the
// size-class cache, some aligned and best-fit blocks), 1,000 requests per iteration.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

namespace {

void BM_GameHeapMix(benchmark::State& state) {
  qr::bench::ModuleBench module;
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GameHeapMix);

}  // namespace
