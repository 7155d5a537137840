// The text renderer inside the module: a screen of menu text (64 items, about 1,600 glyphs) laid
// out and batched into glyph quads, through the product's text imports, once an iteration (the
// renderer does this every frame). Figures in docs/game-text2d.md.
#include <benchmark/benchmark.h>

#include "tools/bench/module_bench.h"

namespace {

void BM_TextLayoutScreen(benchmark::State& state) {
  qr::bench::ModuleBench module;
  module.RunEntry();  // makes the font and the items
  for (auto _ : state) module.RunEntry();
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_TextLayoutScreen);

}  // namespace
