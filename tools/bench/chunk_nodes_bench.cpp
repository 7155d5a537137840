// The class update pass inside the module: one chunk with 2,000 nodes in the 21 classes of the
// title's update order, one UpdateChunkNodes a iteration (a 60 Hz frame is 16,667 µs; the target
// is under 1% of it).
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

namespace {

void BM_UpdateChunkNodes(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.RunEntry();  // builds the lists
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_UpdateChunkNodes);

}  // namespace
