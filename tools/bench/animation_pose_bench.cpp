// Posing an animated model inside the module: a 40-joint model with two blended players, one
// frame's evaluation (both players advanced, every joint sampled, blended and built into frame
// memory through the product's maths imports, the blend shapes evaluated) an iteration. It runs
// for every visible animated model every frame (a 60 Hz frame is 16,667 µs).
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

namespace {

void BM_PoseFortyJointsTwoPlayers(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.RunEntry();  // builds the model and starts both players
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_PoseFortyJointsTwoPlayers);

}  // namespace
