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
#include "hle/gfx/decals.h"
#include "hle/gfx/eager_textures.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/shadow_models.h"
#include "hle/gfx/skins.h"
#include "hle/gfx/submission.h"
#include "hle/gfx/textures.h"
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

// The switches as the environment gives them, read once: each input's front starts with them.
const qr::gfx::Switches& FuzzSwitches() {
  static const qr::gfx::Switches switches = qr::gfx::Switches::Read(qr::GetSettings().deterministic);
  return switches;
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
  gfx::testing::ResetFrameFront(FuzzSwitches());
  gfx::testing::ResetFramePresent();
  gfx::testing::ResetFrameSlots();
  gfx::testing::ResetPresentCensus();
  gfx::testing::ResetSubmission();
  gfx::testing::ResetCopies();
  // What the imports keep by guest address: the textures (with their pending decodes, which
  // name the old device) and their bytes, models, skins, shadow models, part meshes, decals.
  // Kept, they would make an input's run depend on the inputs before it, and the texture bytes
  // (a guest count's worth each) pile up until every input ends in the leak check.
  gfx::testing::ResetTextures();
  gfx::testing::ResetModels();
  gfx::testing::ResetSkins();
  gfx::testing::ResetShadowModels();
  gfx::testing::ResetPartMeshes();
  gfx::testing::ResetDecals();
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

// libFuzzer's entropic schedule weighs every input by its rarest features, and an input here
// reaches a few thousand edges of the renderer front: its bookkeeping (each feature of each run
// looked up among the rare ones, each new feature set against the whole corpus) took two thirds
// of the time. The plain schedule runs two to three times the inputs a second and reached more
// edges in the same minutes. The corpus folder is not read again each second for inputs that
// other processes added (`make fuzz` runs one process a target): the look at each of its files
// grows with the corpus. Put first, so that an -entropic or -reload given on the command line
// wins.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char plain[] = "-entropic=0";
  static char no_reload[] = "-reload=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), {plain, no_reload});
  args.push_back(nullptr);
  *argc = int(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  StartFront();
  qr::fixtures::RunGraphicsImportStorm(data, size, 256);
  EndFront();
  return 0;
}
