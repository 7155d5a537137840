// Graphics import calls come from the game module, whose records are guest memory that discs,
// mods and savestates fill: every graphics and gfx2 import called with arguments and records
// taken from the input, over a recording draw device, must refuse what it cannot use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/app/settings.h"
#include "hle/gfx/frame_front.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/graphics_import_storm.h"

namespace {

void Prepare() {
  static const bool ready = [] {
    qr::Settings settings;
    settings.deterministic = true;
    qr::SetSettings(settings);
    static MainMemory* memory = new MainMemory();
    qr::BindMainMemory(qr::Env(), *memory);
    orve_draw_config config{};
    config.frame_width = 512;
    config.frame_height = 448;
    config.headless = 1;
    orve_draw* device = orve_draw_create(&config);
    qr::gfx::Front().summary_registered = true;  // no exit summary
    qr::gfx::testing::SetDevice(device);
    return true;
  }();
  (void)ready;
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
  qr::fixtures::RunGraphicsImportStorm(data, size, 256);
  return 0;
}
