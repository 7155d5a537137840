// The attachment solve inside the module: 200 attachment nodes of four links each (captured rigid,
// rigid, follow, aim), one frame's step of every node an iteration (a 60 Hz frame is 16,667 µs;
// the target is under 1% of it, since it runs every frame).
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

namespace {

void BM_SolveAttachments(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.RunEntry();  // builds the nodes
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 200 * 4);
}
BENCHMARK(BM_SolveAttachments);

}  // namespace
