// Two pieces of work timed in turn, call by call, in one benchmark loop. The order alternates from
// one iteration to the next (first then second, then second then first), so that neither side
// always runs on the caches and the branch history the other left. By default each side's time is
// the thread's CPU time, so other processes' load does not count, and what load remains (caches,
// shared cores) weighs on both alike; work that waits on a device (a file synced to disk) is timed
// on the wall clock instead. The benchmark reports `<first>_us`, `<second>_us` (per iteration) and
// `ratio` (the first's time over the second's).
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace qr::bench {

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

enum class Clock { kThread, kWall };

// As TimeInTurn, with `prepare` run before each iteration's pair and timed by neither side (the
// benchmark's own clock included): work each iteration needs done afresh, such as a fresh state.
// (TimeInTurn passes nullptr: no pause at all.)
template <class Prepare, class First, class Second>
void TimeInTurnPrepared(benchmark::State& state, Prepare&& prepare, const char* first_name,
                        First&& first, const char* second_name, Second&& second,
                        Clock clock = Clock::kThread) {
  const auto now = clock == Clock::kThread ? ThreadSeconds : WallSeconds;
  double first_s = 0, second_s = 0;
  bool first_leads = true;
  for (auto _ : state) {
    if constexpr (!std::is_same_v<std::decay_t<Prepare>, std::nullptr_t>) {
      state.PauseTiming();
      prepare();
      state.ResumeTiming();
    }
    const double t0 = now();
    if (first_leads) {
      first();
    } else {
      second();
    }
    const double t1 = now();
    if (first_leads) {
      second();
    } else {
      first();
    }
    const double t2 = now();
    first_s += first_leads ? t1 - t0 : t2 - t1;
    second_s += first_leads ? t2 - t1 : t1 - t0;
    first_leads = !first_leads;
  }
  const double n = double(state.iterations());
  state.counters[std::string(first_name) + "_us"] = first_s / n * 1e6;
  state.counters[std::string(second_name) + "_us"] = second_s / n * 1e6;
  state.counters["ratio"] = second_s > 0 ? first_s / second_s : 0;
}

template <class First, class Second>
void TimeInTurn(benchmark::State& state, const char* first_name, First&& first,
                const char* second_name, Second&& second, Clock clock = Clock::kThread) {
  TimeInTurnPrepared(state, nullptr, first_name, first, second_name, second, clock);
}

// The figures the docs quote: five repetitions, reported as their median and their least
// (`BENCHMARK(BM_X)->Apply(qr::bench::FiveRuns)`).
inline void FiveRuns(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace qr::bench
