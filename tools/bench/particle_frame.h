#pragma once
// One frame of the game's particles inside the module with 100, 1,000 and 10,000 live particles
// (range(0)), on one of the workload's two levels (ParticleLevel): the step (generation, timing, the wheel, block events) and both draw passes, the
// host building each block's triangles into the frame's rows on the game thread (no build
// workers), then `show`: what becomes of the rows (emptied as a present would, or drawn). One
// frame an iteration. Counters: live_particles (counted over the emitters' rings),
// generator_calls a frame, s_per_particle (the frame's time over its live particles: the cost per
// particle, flat when the frame grows with its particles). particle_frame_bench runs it over the
// recording draw device, particle_frame_gl_bench over the GL back end; figures in
// docs/game-particles.md.
#include <benchmark/benchmark.h>

#include <functional>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/particle_blocks.h"
#include "tools/bench/module_bench.h"

extern "C" {
void Z_gameZ_particles_100(void* instance);
void Z_gameZ_particles_1000(void* instance);
void Z_gameZ_particles_10000(void* instance);
void Z_gameZ_camera_particles_100(void* instance);
void Z_gameZ_camera_particles_1000(void* instance);
void Z_gameZ_camera_particles_10000(void* instance);
uint32_t Z_gameZ_live_particles(void* instance);
uint32_t Z_gameZ_generator_calls(void* instance);
}

namespace qr::bench {

// The workload's levels: quads some 4,096 by 62 pixels each under a flat screen matrix (the fill
// rate's case), or about 11 by 9 under the title level's camera (the program's own size).
enum class ParticleLevel { kScreenFilling, kTitleCamera };

inline void (*ParticleFrameOf(int64_t live, ParticleLevel level))(void*) {
  if (level == ParticleLevel::kTitleCamera) {
    if (live == 100) return &Z_gameZ_camera_particles_100;
    if (live == 1000) return &Z_gameZ_camera_particles_1000;
    return &Z_gameZ_camera_particles_10000;
  }
  if (live == 100) return &Z_gameZ_particles_100;
  if (live == 1000) return &Z_gameZ_particles_1000;
  return &Z_gameZ_particles_10000;
}

inline void NoAfterword(const std::function<void()>&) {}

// `afterword` is called once after the timed frames with the frame (step and show), for counters
// that need a frame of their own.
template <class Show, class Afterword = decltype(&NoAfterword)>
void TimeParticleFrames(benchmark::State& state, orve_draw* device, Show&& show,
                        ParticleLevel level = ParticleLevel::kScreenFilling,
                        Afterword&& afterword = &NoAfterword) {
  qr::gfx::testing::ResetFrameFront();
  qr::gfx::testing::SetDevice(device);
  qr::gfx::testing::SetParticleDeferral(0);  // built at once on this thread
  ModuleBench module;
  void (*frame)(void*) = ParticleFrameOf(state.range(0), level);
  const auto run = [&] {
    module.Run(frame);
    show();
  };
  for (int i = 0; i < 120; ++i) run();  // the level, then two seconds of frames: the rings full
  for (auto _ : state) run();
  afterword(std::function<void()>(run));
  const double live = module.Answer(&Z_gameZ_live_particles);
  state.counters["live_particles"] = live;
  state.counters["generator_calls"] = module.Answer(&Z_gameZ_generator_calls);
  state.counters["s_per_particle"] = benchmark::Counter(
      double(state.iterations()) * live, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * int64_t(live));
  qr::gfx::testing::SetDevice(nullptr);
}

}  // namespace qr::bench
