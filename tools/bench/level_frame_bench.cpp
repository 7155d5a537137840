// The game thread's whole Playing frame on the level that grows (tools/bench/module/
// playing_frame_workload.cpp), run as the game module alone: the main loop's frame of the title's
// game context (the base context's begin, the update slot with the flow's Playing step and the
// HUD's, the end with the renderer controller's scenes, the particles and the HUD's draw) and the
// render step (the sound update, the controller's end of frame, the overlays and the present),
// with its draw lists built on this thread and handed to the host's renderer front over the
// recording draw device, linked in place of GL. The same level with 10, 50 and 200 physics bodies
// and 1, 10 and 50 agents, each size in a game module of its own: one level of 200 bodies fills
// about a fifth of the game heap's pages of small items, which do not hold every size at once.
//
// The whole frame's level keeps its renderers, controller and HUD in the game's globals, one such
// level a module, where module_native_bench's one module and one native image hold every size: so
// module_native_bench compares the module with native code on the update part of the same frame
// (BM_LevelFrame) and this program times the whole frame on the module alone.
// Five runs each; figures in docs/module.md.
#include <benchmark/benchmark.h>

#include <string>

#include "hle/app/services.h"
#include "hle/gfx/frame_front.h"
#include "hle/stream/stream_service.h"
#include "tests/game/kit/host_disc.h"
#include "tools/bench/module_bench.h"
#include "tools/bench/recording_device.h"
#include "tools/bench/side_by_side.h"

extern "C" {
void Z_gameZ_whole_frame_10_1(void* instance);
void Z_gameZ_whole_frame_10_10(void* instance);
void Z_gameZ_whole_frame_10_50(void* instance);
void Z_gameZ_whole_frame_50_1(void* instance);
void Z_gameZ_whole_frame_50_10(void* instance);
void Z_gameZ_whole_frame_50_50(void* instance);
void Z_gameZ_whole_frame_200_1(void* instance);
void Z_gameZ_whole_frame_200_10(void* instance);
void Z_gameZ_whole_frame_200_50(void* instance);
uint32_t Z_gameZ_whole_frame_census(void* instance);
}

namespace {

struct Size {
  unsigned bodies, agents;
  void (*frame)(void*);
};
constexpr Size kSizes[] = {
    {10, 1, &Z_gameZ_whole_frame_10_1},     {10, 10, &Z_gameZ_whole_frame_10_10},
    {10, 50, &Z_gameZ_whole_frame_10_50},   {50, 1, &Z_gameZ_whole_frame_50_1},
    {50, 10, &Z_gameZ_whole_frame_50_10},   {50, 50, &Z_gameZ_whole_frame_50_50},
    {200, 1, &Z_gameZ_whole_frame_200_1},   {200, 10, &Z_gameZ_whole_frame_200_10},
    {200, 50, &Z_gameZ_whole_frame_200_50},
};

// A fresh module and front for the size; its first frame sets the level up (its bodies at rest,
// its walkers on their routes, the flow in Playing), a second of frames more before the timing.
void BM_WholeFrame(benchmark::State& state, const Size* size) {
  // A disc in the drive, as in the program: without one the stream service does not serve and
  // play pauses. The level's file is made inside the module and read from the stream's cache.
  if (qr::stream::ServiceMade()) qr::stream::Service().Reset();
  qr::Services::ResetForTest();
  std::string error;
  if (!qr::testkit::UseDisc({{"BENCH/DISC.BIN", qr::testkit::PatternBytes(2048)}},
                            qr::testkit::StreamLanding::kInstant,
                            qr::testkit::ImageMaker::kIsoWriter, &error)) {
    return state.SkipWithError(error.c_str());
  }
  qr::gfx::testing::ResetFrameFront();
  qr::gfx::testing::SetDevice(qr::bench::RecordingDevice());
  {
    qr::bench::ModuleBench module;
    for (int i = 0; i < 60; ++i) module.Run(size->frame);
    // A frame outside Playing (a pause) would time less than play: refused.
    constexpr uint32_t kPlaying = 12;
    if ((module.Answer(&Z_gameZ_whole_frame_census) & 0xFF) != kPlaying) {
      qr::gfx::testing::SetDevice(nullptr);
      return state.SkipWithError("the level's flow is not in Playing after its set-up");
    }
    for (auto _ : state) module.Run(size->frame);
  }
  qr::gfx::testing::SetDevice(nullptr);
  state.counters["bodies"] = size->bodies;
  state.counters["agents"] = size->agents;
}

const bool kRegistered = [] {
  for (const Size& size : kSizes) {
    const std::string name = "BM_WholeFrame/bodies:" + std::to_string(size.bodies) +
                             "/agents:" + std::to_string(size.agents);
    benchmark::RegisterBenchmark(name.c_str(), &BM_WholeFrame, &size)
        ->Apply(qr::bench::FiveRuns)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
