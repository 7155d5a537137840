// Two pieces of work timed in turn, call by call, in one benchmark loop: each side's time is the
// thread's CPU time, so other processes' load does not count, and what load remains (caches,
// shared cores) weighs on both alike. The benchmark reports `<first>_us`, `<second>_us` (per
// iteration) and `ratio` (the first's time over the second's).
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

namespace qr::bench {

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class First, class Second>
void TimeInTurn(benchmark::State& state, const char* first_name, First&& first,
                const char* second_name, Second&& second) {
  double first_s = 0, second_s = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    first();
    const double t1 = ThreadSeconds();
    second();
    const double t2 = ThreadSeconds();
    first_s += t1 - t0;
    second_s += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters[std::string(first_name) + "_us"] = first_s / n * 1e6;
  state.counters[std::string(second_name) + "_us"] = second_s / n * 1e6;
  state.counters["ratio"] = second_s > 0 ? first_s / second_s : 0;
}

}  // namespace qr::bench
