// The per-frame particle step inside the module: a full table of 384 emitters, all due, generating
// into their blocks and drawn through the product's particle imports, one frame an iteration (the
// step runs every frame). Figures in docs/game-particles.md.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

namespace {

void BM_ParticleFrame(benchmark::State& state) {
  qr::bench::ModuleBench module;
  for (int i = 0; i < 60; ++i) module.RunEntry();  // the level, then a second of frames
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 384);
}
BENCHMARK(BM_ParticleFrame);

}  // namespace
