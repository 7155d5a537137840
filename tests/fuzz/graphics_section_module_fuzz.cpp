// The game module's graphics section readers (textures with their texels, materials, models, rigid
// models and meshes, skins, levels of detail and skies, each kind through its reader), through the
// graphics area's test module (tests/game/graphics/graphics_section_fuzz_test.cpp): the input is
// the section as a package on a disc made for it.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_crate.h"
#include "tests/fixtures/title_ride.h"
#include "tests/fixtures/title_skin.h"
#include "tests/fixtures/title_trigger.h"
#include "tests/fuzz/module_fuzz.h"

QR_MODULE_SETUP("ReaderFuzz.GraphicsSection") {
  qr::fuzz::UseFuzzDisc({{"PACK/GRAPHICS.BIN", qr::fuzz::DiscInput()}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "GraphicsSection", data, size);
  return 0;
}

// The synthetic title disc's graphics sections: the hero's parts (a texture, a material, two models
// and their rigid parts), the hero's skin (its boots' texture, material and skin item of one
// submodel), the board's, the crate's and the bell's boxes.
std::vector<std::string> QrFuzzSeeds() {
  return {qr::fixtures::TitleHeroGraphics(), qr::fixtures::TitleHeroSkinGraphics(),
          qr::fixtures::TitleBoardGraphics(), qr::fixtures::TitleCrateGraphics(),
          qr::fixtures::BellGraphics()};
}
