// The VU tiers on a 200-bundle straight-line FMAC program: bundles a second of the interpreter
// (a decode per bundle) and of the cached tier (decoded once, fast kinds inline), and the two in
// turn in one benchmark. The cached tier should run at least twice as many bundles a second.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/vu/vu_interpreter_tier.h"
#include "engine/vu/vu_unit.h"

namespace {

using orvo::vu::VuUnit;

uint32_t Upper(uint32_t op, uint32_t fd, uint32_t fs, uint32_t ft, bool e = false) {
  return (e ? 1u << 30 : 0) | 15u << 21 | ft << 16 | fs << 11 | fd << 6 | op;
}

void LoadProgram(VuUnit& unit) {
  std::vector<uint8_t> bytes;
  auto add = [&](uint32_t lower, uint32_t upper) {
    bytes.resize(bytes.size() + 8);
    orvo::bytes::Store32(bytes.data() + bytes.size() - 8, lower);
    orvo::bytes::Store32(bytes.data() + bytes.size() - 4, upper);
  };
  const uint32_t move_nop = 0x40u << 25 | 12 << 6 | 0x3C;
  static constexpr uint32_t kOps[4] = {0x28, 0x2A, 0x29, 0x08};  // ADD, MUL, MADD, MADDbc
  for (int i = 0; i < 199; ++i) add(move_nop, Upper(kOps[i % 4], 1 + i % 8, 9 + i % 7, 17 + i % 5));
  add(move_nop, Upper(0x28, 1, 2, 3, true));
  add(move_nop, 0x3Fu | 11u << 6);
  for (int r = 1; r < 32; ++r) {
    for (int l = 0; l < 4; ++l) unit.regs().VF[r].u[l] = 0x3F800000u + uint32_t(r * 4 + l);
  }
  unit.WriteMicroMem(0, bytes.data(), bytes.size());
}

void BM_Interpreter(benchmark::State& state) {
  VuUnit unit(1, nullptr, false, false);
  LoadProgram(unit);
  orvo::vu::VuInterpreterTier tier(1000000);
  for (auto _ : state) tier.Run(unit, 0);
  state.counters["bundles/s"] = benchmark::Counter(double(tier.bundles()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Interpreter);

void BM_CachedTier(benchmark::State& state) {
  VuUnit unit(1, nullptr, false, false);
  LoadProgram(unit);
  const uint64_t before = unit.dispatch().cached().bundles();
  for (auto _ : state) unit.Execute(0);
  state.counters["bundles/s"] =
      benchmark::Counter(double(unit.dispatch().cached().bundles() - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CachedTier);

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Both tiers in turn, 64 runs each per iteration, so that a loaded machine slows both alike:
// the counter is the cached tier's bundles a second over the interpreter's.
void BM_CachedOverInterpreter(benchmark::State& state) {
  VuUnit interpreted(1, nullptr, false, false), cached(1, nullptr, false, false);
  LoadProgram(interpreted);
  LoadProgram(cached);
  orvo::vu::VuInterpreterTier tier(1000000);
  double interpreter_s = 0, cached_s = 0;
  uint64_t interpreter_bundles = 0, cached_bundles = 0;
  for (auto _ : state) {
    uint64_t before = tier.bundles();
    double t0 = ThreadSeconds();
    for (int i = 0; i < 64; ++i) tier.Run(interpreted, 0);
    interpreter_s += ThreadSeconds() - t0;
    interpreter_bundles += tier.bundles() - before;
    before = cached.dispatch().cached().bundles();
    t0 = ThreadSeconds();
    for (int i = 0; i < 64; ++i) cached.Execute(0);
    cached_s += ThreadSeconds() - t0;
    cached_bundles += cached.dispatch().cached().bundles() - before;
  }
  state.counters["cached_over_interpreter"] =
      (double(cached_bundles) / cached_s) / (double(interpreter_bundles) / interpreter_s);
}
BENCHMARK(BM_CachedOverInterpreter);

}  // namespace
