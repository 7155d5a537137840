// The game module's OGI reader (a code section's skeleton-and-model-set item: joints, key points,
// rigid models, bind matrices, skins and hulls, in both layouts), through the animation area's test
// module (tests/game/animation/ogi_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_crate.h"
#include "tests/fixtures/title_trigger.h"
#include "tests/fuzz/code_items.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "Ogi", data, size);
  return 0;
}

// The synthetic title disc's models: the hero's skeleton of four joints with three rigid parts,
// the crate's and the bell's boxes.
std::vector<std::string> QrFuzzSeeds() {
  constexpr uint32_t kOgisType = 3;  // a code section's OGI sub-section
  std::vector<std::string> seeds = {qr::fixtures::TitleHeroOgiItem(), qr::fixtures::TitleCrateOgiItem()};
  for (const std::string& item : qr::fuzz::CodeItems(qr::fixtures::BellCode(), kOgisType)) seeds.push_back(item);
  return seeds;
}
