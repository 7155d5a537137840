// 100,000 empty build jobs handed to 2 workers, in lean batches of 8 and one by one, drained
// after each pass. The counters give jobs per second of each hand-over and the lean speed-up
// (the target is at least 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "hle/gfx/build_pool.h"

namespace {

using qr::gfx::BuildJob;
using qr::gfx::BuildPool;
using qr::gfx::DeferredBuild;

constexpr int kJobs = 100000;

double HandOver(BuildPool& pool, DeferredBuild* builds) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kJobs; ++i) {
    builds[i].done.store(0, std::memory_order_relaxed);
    pool.Post(builds[i], BuildJob::Of([] {}));
  }
  pool.Drain();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_HundredThousandEmptyJobsThroughTwoWorkers(benchmark::State& state) {
  BuildPool::Options lean_options, per_job_options;
  lean_options.workers = per_job_options.workers = 2;
  per_job_options.lean = false;
  BuildPool lean(lean_options), per_job(per_job_options);
  std::unique_ptr<DeferredBuild[]> builds(new DeferredBuild[kJobs]);
  double lean_s = 0, per_job_s = 0;
  for (auto _ : state) {
    lean_s += HandOver(lean, builds.get());
    per_job_s += HandOver(per_job, builds.get());
  }
  const double jobs = double(state.iterations()) * kJobs;
  state.counters["lean_jobs_per_second"] = jobs / lean_s;
  state.counters["per_job_jobs_per_second"] = jobs / per_job_s;
  state.counters["lean_speedup"] = per_job_s / lean_s;
}

BENCHMARK(BM_HundredThousandEmptyJobsThroughTwoWorkers)->Unit(benchmark::kMillisecond);

}  // namespace
