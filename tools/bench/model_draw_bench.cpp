// 1,000 rigid instances of a 10-part model (36 triangles a part) a picture through the rigid draw import, over the
// recording draw device, built on the CPU: once deferred to 2 build workers and once built at
// once on the game thread. Counters: instances per second of the game thread in each mode, the
// speed-up of deferring (the target is at least 2: the game thread's time per instance with
// workers at most half that without), and the materials derived afresh per picture after the
// first (the target is 0: the slot cache answers by its seam stamp or a 32-byte compare).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_draws.h"
#include "hle/gfx/scene.h"
#include "hle/imports/seam.h"
#include "tests/hle/gfx/model_scene.h"

namespace {

using namespace qr::gfx;
using namespace qr::gfx::modeltest;

constexpr int kInstances = 1000;
constexpr uint32_t kParts = 10;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One strip of 38 vertices (36 triangles) zig-zagging across a band at height y.
Part Band(float y) {
  std::vector<StripSpec> strips;
  for (int s = 0; s < 1; ++s) {
    std::vector<V> strip;
    for (int i = 0; i < 38; ++i) {
      strip.push_back(V{float(2 * (i / 2) + 40 * s), y + float(10 * (i & 1)), 5});
    }
    strips.push_back(StripSpec{strip, {}, {}});
  }
  return MakePart(strips);
}

struct Scene {
  Scene() {
    setenv("QR_GFX_BUILD_THREADS", "2", 1);
    setenv("QR_GFX_NATIVE_MESH", "0", 1);
    qr::BindMainMemory(qr::Env(), memory);
    qr::gfx::testing::ResetFrameFront();
    orve_draw_config config{};
    config.frame_width = 512;
    config.frame_height = 448;
    config.headless = 1;
    device = orve_draw_create(&config);
    qr::gfx::testing::SetDevice(device);
    WriteRenderer();
    WriteWorld(kIdentity);
    std::vector<Part> parts;
    for (uint32_t k = 0; k < kParts; ++k) {
      parts.push_back(Band(float(20 * k)));
      WriteMaterial(k, 4 + k % 3, {ShaderSpec{}});
    }
    WriteModel(parts);
  }
  // One picture; returns the game thread's seconds.
  double Picture() {
    ++qr_seam_epoch;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kInstances; ++i) qr::orve_graphics_draw_rigid_model(kRigid, kWorld, 0, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    DrainBuilds();
    State().rows.Clear();
    State().deferred.used = 0;
    return s;
  }

  MainMemory memory;
  orve_draw* device = nullptr;
};

Scene& TheBenchScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_ThousandRigidInstancesOfTenParts(benchmark::State& state) {
  Scene& scene = TheBenchScene();
  if (!DeferringBuilds()) {
    state.SkipWithError("no build workers");
    return;
  }
  scene.Picture();  // the first picture fills the material slots
  const uint64_t read_before = TheScene().materials_read;
  double deferred_s = 0, immediate_s = 0;
  uint64_t pictures = 0;
  for (auto _ : state) {
    qr::gfx::testing::SetDeferring(-1);
    deferred_s += scene.Picture();
    qr::gfx::testing::SetDeferring(0);
    immediate_s += scene.Picture();
    pictures += 2;
  }
  qr::gfx::testing::SetDeferring(-1);
  const double n = double(state.iterations()) * kInstances;
  state.counters["deferred_instances_per_s"] = n / deferred_s;
  state.counters["immediate_instances_per_s"] = n / immediate_s;
  state.counters["deferring_speedup"] = immediate_s / deferred_s;
  state.counters["materials_derived_per_picture"] =
      double(TheScene().materials_read - read_before) / double(pictures);
}
BENCHMARK(BM_ThousandRigidInstancesOfTenParts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
