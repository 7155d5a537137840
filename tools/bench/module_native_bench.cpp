// Module code against native code, in one run: the same workloads (the heap mix of
// tools/bench/module/heap_workload.cpp and the maths mix of maths_workload.cpp over the game-core
// maths) run as the game module and as the same sources built natively for this machine
// (qr_native_game_code), on a guest image at the same guest addresses. Each benchmark times both
// sides call by call in thread CPU time and reports module_us, native_us and ratio (module time /
// native time; the target is at most 1.2, median of the repetitions). Before timing, both sides run
// each workload from a fresh start and must leave the same guest memory (retail data and the heap:
// everything above the module's own statics), else the benchmark fails naming the first differing
// address. Both sides then keep their state: one module instance and the one native image run the
// same calls in the same order from that fresh start, so every timed call meets the same heap and
// does the same work on both sides.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <string>

#include "tools/bench/module_bench.h"
#include "tools/bench/native_game.h"

extern "C" {
void Z_gameZ_maths(void* instance);
void qrnat_HeapWorkload();
void qrnat_MathsWorkload();
}

namespace {

// Each side's time is the thread's CPU time: other processes' load does not count.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr uint32_t kCompareFrom = 0x100000;  // above the data stack and the module's statics
constexpr int kCheckRounds = 40;

void ModuleHeap(qr::bench::ModuleBench& m) { m.RunEntry(); }
void ModuleMaths(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_maths); }

// The one module instance, the counterpart of the one native image.
qr::bench::ModuleBench& Module() {
  static qr::bench::ModuleBench module;
  return module;
}

// Runs both workloads kCheckRounds times on the fresh module and on the (still fresh) native image,
// and compares the guest memory they leave. Done once, before the first timing; empty when equal.
const std::string& SameEndState() {
  static const std::string verdict = [] {
    qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
    if (!native.Ready()) return native.Error();
    qr::bench::ModuleBench& module = Module();
    for (int i = 0; i < kCheckRounds; ++i) {
      ModuleHeap(module);
      ModuleMaths(module);
      native.Run(&qrnat_HeapWorkload);
      native.Run(&qrnat_MathsWorkload);
    }
    const uint8_t* a = qr::GuestMemory() + kCompareFrom;
    const uint8_t* b = native.Guest(kCompareFrom);
    const size_t size = MainMemory::kSize - kCompareFrom;
    if (std::memcmp(a, b, size) == 0) return std::string();
    size_t at = 0;
    while (a[at] == b[at]) ++at;
    char line[128];
    std::snprintf(line, sizeof line, "the module and the native build differ at guest 0x%zx",
                  kCompareFrom + at);
    return std::string(line);
  }();
  return verdict;
}

void SideBySide(benchmark::State& state, void (*module_run)(qr::bench::ModuleBench&),
                void (*native_entry)()) {
  const std::string& verdict = SameEndState();
  if (!verdict.empty()) return state.SkipWithError(verdict.c_str());
  qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
  qr::bench::ModuleBench& module = Module();
  module_run(module);  // both sides past their first call's set-up
  native.Run(native_entry);
  double module_s = 0, native_s = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    module_run(module);
    const double t1 = ThreadSeconds();
    native.Run(native_entry);
    const double t2 = ThreadSeconds();
    module_s += t1 - t0;
    native_s += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters["module_us"] = module_s / n * 1e6;
  state.counters["native_us"] = native_s / n * 1e6;
  state.counters["ratio"] = native_s > 0 ? module_s / native_s : 0;
}

void BM_HeapMix(benchmark::State& state) { SideBySide(state, &ModuleHeap, &qrnat_HeapWorkload); }
void BM_MathsMix(benchmark::State& state) {
  SideBySide(state, &ModuleMaths, &qrnat_MathsWorkload);
}
BENCHMARK(BM_HeapMix)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_MathsMix)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
