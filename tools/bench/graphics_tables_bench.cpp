// The graphics tables inside the module: 1,000 Find and 1,000 Acquire of present ids on a table of
// 64 and of 4,096 entries. The target: the large table costs at most three times the small one.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

extern "C" void Z_gameZ_large(void* instance);

namespace {

void BM_GraphicsTable64(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.RunEntry();  // builds the table
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_GraphicsTable64);

void BM_GraphicsTable4096(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.Run(&Z_gameZ_large);
  for (auto _ : state) module.Run(&Z_gameZ_large);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_GraphicsTable4096);

}  // namespace
