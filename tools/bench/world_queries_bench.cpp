// The world's queries inside the module, all in one run: a box query through a chunk's placement
// grid of 2,000 instances against testing every instance with the same filter and box test
// (target: the grid at least 10x faster), and full and fast segment casts down a 20,000-triangle
// collision tree against testing every triangle with the same triangle test (target: at least 20x),
// on the product's ray kernel and edge-test host functions; and a character's contact pass (start,
// gather around an eight-point box hull, resolve) over the same tree against the same pass testing
// every triangle (target: at least 20x). Counters give the time of one query, cast or pass; compare
// the per-item times of the pairs.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

extern "C" {
void Z_gameZ_grid_box_queries(void* instance);
void Z_gameZ_linear_box_queries(void* instance);
void Z_gameZ_full_casts(void* instance);
void Z_gameZ_fast_casts(void* instance);
void Z_gameZ_every_triangle_casts(void* instance);
void Z_gameZ_contact_passes(void* instance);
void Z_gameZ_every_triangle_contact_passes(void* instance);
}

namespace {

constexpr int kQueries = 64;
constexpr int kCasts = 16;
constexpr int kBruteCasts = 2;
constexpr int kPasses = 16;
constexpr int kBrutePasses = 2;

qr::bench::ModuleBench& Module() {
  static qr::bench::ModuleBench module;
  return module;
}

void Run(benchmark::State& state, void (*exported)(void*), int items) {
  qr::bench::ModuleBench& module = Module();
  module.Run(exported);  // past the set-up
  for (auto _ : state) module.Run(exported);
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_GridBoxQuery(benchmark::State& state) { Run(state, &Z_gameZ_grid_box_queries, kQueries); }
void BM_LinearBoxQuery(benchmark::State& state) { Run(state, &Z_gameZ_linear_box_queries, kQueries); }
void BM_FullCast(benchmark::State& state) { Run(state, &Z_gameZ_full_casts, kCasts); }
void BM_FastCast(benchmark::State& state) { Run(state, &Z_gameZ_fast_casts, kCasts); }
void BM_EveryTriangleCast(benchmark::State& state) {
  Run(state, &Z_gameZ_every_triangle_casts, kBruteCasts);
}
void BM_ContactPass(benchmark::State& state) { Run(state, &Z_gameZ_contact_passes, kPasses); }
void BM_EveryTriangleContactPass(benchmark::State& state) {
  Run(state, &Z_gameZ_every_triangle_contact_passes, kBrutePasses);
}
BENCHMARK(BM_GridBoxQuery);
BENCHMARK(BM_LinearBoxQuery);
BENCHMARK(BM_FullCast);
BENCHMARK(BM_FastCast);
BENCHMARK(BM_EveryTriangleCast);
BENCHMARK(BM_ContactPass);
BENCHMARK(BM_EveryTriangleContactPass);

}  // namespace
