// The route search inside the module: PathFinder_Search over a graph of 64 networks of 255 points (grids),
// one found route of 15 steps a iteration, freed again.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

extern "C" void Z_gameZ_route_search(void* instance);

namespace {

void BM_FindRoute(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.Run(&Z_gameZ_route_search);  // builds the graph
  for (auto _ : state) module.Run(&Z_gameZ_route_search);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindRoute);

}  // namespace
