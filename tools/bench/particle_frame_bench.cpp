// The particle frame (tools/bench/particle_frame.h) over the recording draw device, linked in
// place of GL: the host's building of the particles' triangles, with nothing drawn (the rows are
// emptied after each frame as a present would). particle_frame_gl_bench draws them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/gfx.h"
#include "tools/bench/particle_frame.h"
#include "tools/bench/recording_device.h"

namespace {

void BM_ParticleFrame(benchmark::State& state) {
  qr::bench::TimeParticleFrames(state, qr::bench::RecordingDevice(),
                                [] { qr::gfx::State().rows.Clear(); });
}
// With --benchmark_repetitions the aggregates include the least of the runs.
BENCHMARK(BM_ParticleFrame)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);

}  // namespace
