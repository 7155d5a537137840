// What marking a profiler section costs a bound thread: entering and leaving a SectionScope
// against the same loop without it. Target: a few nanoseconds per mark and no allocation (the
// "allocations" counter counts operator new calls inside the timed loop).
#include <benchmark/benchmark.h>

#include "hle/diag/prof.h"
#include "tools/bench/count_allocations.h"

namespace {

using qr::bench::g_allocations;

void CountAllocations(benchmark::State& st, uint64_t before) {
  st.counters["allocations"] = double(g_allocations.load() - before);
}

void BM_EmptyLoop(benchmark::State& st) {
  qr::prof::BindThread(0);
  const uint64_t before = g_allocations.load();
  uint32_t work = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(work += 1);
  }
  CountAllocations(st, before);
}
BENCHMARK(BM_EmptyLoop);

void BM_SectionScope(benchmark::State& st) {
  qr::prof::BindThread(0);
  const uint64_t before = g_allocations.load();
  uint32_t work = 0;
  for (auto _ : st) {
    qr::prof::SectionScope mark(1030);
    benchmark::DoNotOptimize(work += 1);
  }
  CountAllocations(st, before);
}
BENCHMARK(BM_SectionScope);

void BM_NestedSectionScopes(benchmark::State& st) {
  qr::prof::BindThread(0);
  const uint64_t before = g_allocations.load();
  uint32_t work = 0;
  for (auto _ : st) {
    qr::prof::SectionScope outer(1030);
    qr::prof::SectionScope inner(1031);
    benchmark::DoNotOptimize(work += 1);
  }
  CountAllocations(st, before);
}
BENCHMARK(BM_NestedSectionScopes);

// An unbound thread's marks: the thread-local read only.
void BM_SectionScopeUnbound(benchmark::State& st) {
  qr::prof::BindThread(-1);
  uint32_t work = 0;
  for (auto _ : st) {
    qr::prof::SectionScope mark(1030);
    benchmark::DoNotOptimize(work += 1);
  }
}
BENCHMARK(BM_SectionScopeUnbound);

}  // namespace
