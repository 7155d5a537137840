// Pad logs as the player plays them: parsing a log of `lines` rows (argument 0: every row the
// same sample, as a still pad records; argument 1: every row a new one), with the bytes the
// timeline keeps as a counter; and the sample of one boundary in logs of growing length, which
// must not grow with the log.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "hle/padlog/format.h"

namespace {

std::string LogText(size_t lines, bool distinct) {
  std::string text;
  text.reserve(lines * 12);
  for (size_t i = 0; i < lines; ++i) {
    text += distinct ? std::to_string(i) + (i & 1 ? " 4000\n" : " 0\n") : "0 0\n";
  }
  return text;
}

size_t KeptBytes(const qr::padlog::Timeline& t) {
  return t.rows.capacity() * sizeof(qr::padlog::Row) +
         t.holds.capacity() * sizeof(qr::padlog::Entry) +
         t.spans.capacity() * sizeof(qr::padlog::HoldSpan);
}

void BM_ParseLog(benchmark::State& state) {
  const size_t lines = size_t(state.range(0));
  const std::string text = LogText(lines, state.range(1) != 0);
  size_t kept = 0;
  for (auto _ : state) {
    qr::padlog::Timeline t;
    std::string error;
    if (!qr::padlog::ParseText(text, "bench.log", false, &t, &error))
      state.SkipWithError(error.c_str());
    kept = KeptBytes(t);
    benchmark::DoNotOptimize(t.rows.data());
  }
  state.counters["file_MiB"] = double(text.size()) / 1048576.0;
  state.counters["kept_MiB"] = double(kept) / 1048576.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// 64 MiB of "0 0" rows is 16,777,216 lines.
BENCHMARK(BM_ParseLog)->Args({1 << 20, 0})->Args({16777216, 0})->Args({1 << 20, 1})
    ->Args({8 << 20, 1})->Unit(benchmark::kMillisecond);

void BM_SampleAtOneBoundary(benchmark::State& state) {
  const size_t lines = size_t(state.range(0));
  qr::padlog::Timeline t;
  std::string error;
  if (!qr::padlog::ParseText(LogText(lines, true), "bench.log", false, &t, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  uint64_t b = lines / 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qr::padlog::SampleAt(t, b));
    b = b + 7 < lines ? b + 7 : 0;
  }
}
BENCHMARK(BM_SampleAtOneBoundary)->Arg(1000)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace
