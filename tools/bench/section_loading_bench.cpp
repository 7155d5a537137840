// The loading pass inside the module: one package of a single section with 10,000 items of 16
// bytes, read from a disc image on the stream service's instant landing, every item handed to a
// source (docs/game-loading.md has the figure).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "hle/module/guest_memory.h"
#include "tests/fixtures/section_writer.h"
#include "tests/game/kit/host_disc.h"
#include "tools/bench/module_bench.h"

namespace {

constexpr uint32_t kItems = 10000;
constexpr uint32_t kItemBytes = 16;

std::string Package() {
  std::string bytes(12 + kItems * 12 + kItems * kItemBytes, '\0');
  qr::fixtures::SectionWriter w(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
  const uint32_t s = w.Section(1, kItems);
  for (uint32_t i = 0; i < kItems; ++i) w.Item(s, i, w.Pattern(kItemBytes, uint8_t(i)), kItemBytes, i);
  return bytes;
}

void BM_LoadingPass(benchmark::State& state) {
  std::string error;
  if (!qr::testkit::UseDisc({{"BENCH/ITEMS.BIN", Package()}}, qr::testkit::StreamLanding::kInstant,
                            qr::testkit::ImageMaker::kIsoWriter, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qr::bench::ModuleBench module;
  module.RunEntry();
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LoadingPass)->Unit(benchmark::kMillisecond);

}  // namespace
