// Graphics import calls come from the game module, whose records are guest memory that discs,
// mods and savestates fill: every graphics and gfx2 import called with arguments and records
// taken from the input, over a recording draw device, must refuse what it cannot use.
//
// Each input starts from the same host state: the renderer front put back as at start and a new
// recording device (the old one destroyed with everything it recorded). Without that the front's
// caches and the device's record grow with every input, each input leaves allocations behind, and
// the fuzzer's leak check after such an input scans the whole grown heap: forty inputs a second.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/app/settings.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/eager_textures.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/submission.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/graphics_import_storm.h"

namespace {

void Prepare() {
  static const bool ready = [] {
    // Geometry built on the calling thread: an input's run is the same every time, and no
    // workers are started again for each input.
    setenv("QR_GFX_BUILD_THREADS", "0", 1);
    qr::Settings settings;
    settings.deterministic = true;
    qr::SetSettings(settings);
    static MainMemory* memory = new MainMemory();
    qr::BindMainMemory(qr::Env(), *memory);
    return true;
  }();
  (void)ready;
}

orve_draw*& Device() {
  static orve_draw* device = nullptr;
  return device;
}

// The front as at start, over a new 512 x 448 recording device.
void StartFront() {
  orve_draw_config config{};
  config.frame_width = 512;
  config.frame_height = 448;
  config.headless = 1;
  Device() = orve_draw_create(&config);
  qr::gfx::Front().summary_registered = true;  // no exit summary
  qr::gfx::testing::SetDevice(Device());
}

// Puts the front back as at start and destroys the device with everything it recorded.
void EndFront() {
  namespace gfx = qr::gfx;
  gfx::testing::SetDevice(nullptr);
  if (Device() != nullptr) orve_draw_destroy(Device());
  Device() = nullptr;
  gfx::State().AllowRestartForTesting();
  gfx::testing::EndPool();
  gfx::DeferredTriangles() = 0;
  gfx::ResetDrawOrdinals();
  gfx::testing::ResetFrameFront();
  gfx::testing::ResetFramePresent();
  gfx::testing::ResetFrameSlots();
  gfx::testing::ResetPresentCensus();
  gfx::testing::ResetSubmission();
  gfx::testing::ResetCopies();
  gfx::testing::ForgetEagerTextures();  // its pending textures name the old device
}

}  // namespace

std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const std::vector<uint8_t> bytes = qr::fixtures::StormBytes(seed, 512);
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  StartFront();
  qr::fixtures::RunGraphicsImportStorm(data, size, 256);
  EndFront();
  return 0;
}
