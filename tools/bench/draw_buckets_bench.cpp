// A steady picture of 10,000 sprite Draws over 16 bucket rows, recorded and reset, with the heap
// allocations after the first picture counted through this program's own operator new (the
// target is none: rows, records and vertex lists are reused).
#include <benchmark/benchmark.h>

#include "hle/gfx/draw_buckets.h"
#include "tools/bench/count_allocations.h"

namespace {

using qr::bench::g_allocations;

void Picture(qr::gfx::Buckets& b) {
  for (int i = 0; i < 10000; ++i) {
    orve_draw_state s{};
    s.texture = i % 7 + 1;  // neighbours differ, so most sprites open a Draw of their own
    qr::gfx::Draw& d = b.OpenDraw(uint32_t(i % 16), s, false);
    for (int v = 0; v < 6; ++v) d.vertices.push_back(orve_draw_vertex{float(v), 0, 0, 0, 0, 0, 1});
    b.CloseDraw(uint32_t(i % 16));
  }
  b.Clear();
}

void BM_SteadyPictureOf10000Sprites(benchmark::State& state) {
  qr::gfx::Buckets b;
  Picture(b);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) Picture(b);
  state.counters["allocations_after_first"] = double(g_allocations.load() - before);
  state.counters["pictures_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SteadyPictureOf10000Sprites);

}  // namespace
