// The particle frame (tools/bench/particle_frame.h) drawn: over the GL back end on the GL tests'
// window and context (Mesa under Xvfb, as gl_draw_bench), each frame's rows drawn and presented as
// the game's present draws them when no render thread runs (RenderFrame), then waited for
// (glFinish), so that the GL back end's part is in the frame's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "engine/gl/orve_draw.h"
#include "engine/gl/orve_draw_device.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/gfx.h"
#include "tests/fixtures/gl/gl_test_context.h"
#include "tools/bench/particle_frame.h"

namespace {

// The GL context and a draw device over its back end, made once.
struct Rig {
  qr::fixtures::GlTestContext gl;
  orve_draw* device = nullptr;
  Rig() {
    std::string error;
    if (!gl.Make(&error)) {
      std::fprintf(stderr, "particle_frame_gl_bench: %s\n", error.c_str());
      return;
    }
    auto backend =
        std::make_unique<orvo::render::GlDevice>(orvo::render::GlDeviceSettings{1, 0});
    if (!backend->Init([] {})) return;
    orve_draw_config config{};
    config.frame_width = 512;
    config.frame_height = 448;
    device = orvo::orve::CreateDrawDeviceOn(config, std::move(backend));
  }
};

void BM_ParticleFrameDrawn(benchmark::State& state) {
  static Rig rig;
  if (rig.device == nullptr) {
    state.SkipWithError("no GL context");
    return;
  }
  qr::gfx::Frame frame;
  qr::bench::TimeParticleFrames(state, rig.device, [&] {
    qr::gfx::Gfx& gfx = qr::gfx::State();
    gfx.rows.SwapRows(frame.rows);
    frame.send = true;
    frame.width = 512;
    frame.height = 448;
    qr::gfx::RenderFrame(frame, 0);
    gfx.rows.SwapRows(frame.rows);
    gfx.rows.Clear();
    glFinish();
  });
}
BENCHMARK(BM_ParticleFrameDrawn)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);

}  // namespace
