// Cost of one host -> game -> host round trip of the game fiber (two context switches).
#include <benchmark/benchmark.h>

#include <string>

#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"

namespace {

void YieldForever(GameModule*, uint32_t) {
  for (;;) qr::game::Yield(qr::game::kSaveState, 0, 0);
}

void BM_GameFiberRoundTrip(benchmark::State& state) {
  qr::game::ResetForTesting();
  GameModule module;
  module.entry = YieldForever;
  std::string error;
  if (!qr::game::Prepare(&module, false, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qr::game::Resume());
}
BENCHMARK(BM_GameFiberRoundTrip);

}  // namespace
