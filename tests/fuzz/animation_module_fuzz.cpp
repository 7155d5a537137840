// The game module's animation reader (a code section's animation item: its descriptor and keyframe
// blocks), through the animation area's test module (tests/game/animation/ogi_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/title_anim.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "Animation", data, size);
  return 0;
}

// The synthetic title disc's animations: the hero's walk and idle.
std::vector<std::string> QrFuzzSeeds() {
  return {qr::fixtures::TitleHeroAnimationItem(true), qr::fixtures::TitleHeroAnimationItem(false)};
}
