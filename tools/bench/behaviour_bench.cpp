// The behaviour runner inside the module: one frame of UpdateAgentLab for 200 agents, each in a
// two-level behaviour whose inner state weighs three bodies (the target is under 5% of a 60 Hz
// frame, 833 µs for the 200 updates); and one agent weighing eight bodies of the built conditions
// per update.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

extern "C" void Z_gameZ_behaviour(void* instance);

namespace {

void BM_UpdateAgentLab200(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.Run(&Z_gameZ_behaviour);  // builds the scripts and agents, and starts their behaviours
  for (auto _ : state) module.Run(&Z_gameZ_behaviour);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UpdateAgentLab200)->Unit(benchmark::kMicrosecond);

}  // namespace

extern "C" void Z_gameZ_eight_bodies(void* instance);

namespace {

// 1,000 updates of one agent per run; an item is one update (its eight bodies weighed).
void BM_EightBodyEvaluation(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.Run(&Z_gameZ_eight_bodies);  // reads the script and starts the behaviour
  for (auto _ : state) module.Run(&Z_gameZ_eight_bodies);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EightBodyEvaluation)->Unit(benchmark::kMicrosecond);

}  // namespace
