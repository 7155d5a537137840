// The particle frame (tools/bench/particle_frame.h) drawn: over the GL back end on the GL tests'
// window and context (Mesa under Xvfb, as gl_draw_bench), each frame's rows drawn and presented as
// the game's present draws them when no render thread runs (RenderFrame), then waited for
// (glFinish), so that the GL back end's part is in the frame's time. Both of the workload's
// levels: the title camera's particles of the program's size, and the screen-filling ones, the
// rasteriser's fill rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

// The fragments the GL draws of `draw` write (a samples-passed query over it).
uint64_t SamplesOf(const std::function<void()>& draw) {
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_SAMPLES_PASSED, query);
  draw();
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 samples = 0;
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &samples);
  glDeleteQueries(1, &query);
  return samples;
}

// Counter pixels_a_frame: the pixels the frame's particles cover (the frame's fragments less those
// of its present alone), counted over one frame after the timed ones.
void ParticleFrameDrawn(benchmark::State& state, qr::bench::ParticleLevel level) {
  static Rig rig;
  if (rig.device == nullptr) {
    state.SkipWithError("no GL context");
    return;
  }
  qr::gfx::Frame frame;
  const auto show = [&] {
    qr::gfx::Gfx& gfx = qr::gfx::State();
    gfx.rows.SwapRows(frame.rows);
    frame.send = true;
    frame.width = 512;
    frame.height = 448;
    qr::gfx::RenderFrame(frame, 0);
    gfx.rows.SwapRows(frame.rows);
    gfx.rows.Clear();
    glFinish();
  };
  qr::bench::TimeParticleFrames(state, rig.device, show, level, [&](const std::function<void()>& run) {
    const uint64_t whole = SamplesOf(run);
    const uint64_t present = SamplesOf([&] {
      qr::gfx::State().rows.Clear();
      show();
    });
    state.counters["pixels_a_frame"] = double(whole > present ? whole - present : 0);
  });
}

void BM_ParticleFrameDrawn_TitleCamera(benchmark::State& state) {
  ParticleFrameDrawn(state, qr::bench::ParticleLevel::kTitleCamera);
}
void BM_ParticleFrameDrawn_ScreenFilling(benchmark::State& state) {
  ParticleFrameDrawn(state, qr::bench::ParticleLevel::kScreenFilling);
}

// 100, 1,000 and 10,000 particles, with the least of the repetitions beside their median.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_ParticleFrameDrawn_TitleCamera)->Apply(Sizes);
BENCHMARK(BM_ParticleFrameDrawn_ScreenFilling)->Apply(Sizes);

}  // namespace
