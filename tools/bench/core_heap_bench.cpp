// The game heap inside the module: a mix of allocations and frees of game-like sizes (mostly the
// size-class cache, some aligned and best-fit blocks), 1,000 requests per iteration.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "hle/module/guest_memory.h"

namespace {

void BM_GameHeapMix(benchmark::State& state) {
  static MainMemory memory;
  memory.Clear();
  GameModuleEnv& env = qr::Env();
  qr::BindMainMemory(env, memory);
  GameModule module;
  qr::InstantiateModule(qr_game_module, env, module);
  const int mode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  for (auto _ : state) module.entry(&module, 0);
  std::fesetround(mode);
  state.SetItemsProcessed(state.iterations() * 1000);
  qr::FreeModule(module);
}
BENCHMARK(BM_GameHeapMix);

}  // namespace
