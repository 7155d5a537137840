// The game module's sound section and sound bank readers (a package of sound items and their
// sample banks, read for the game's sound table over the product's stream service, the banks into
// the host's audio service), through the objects area's test module
// (tests/game/objects/sound_bank_fuzz_test.cpp): the input is the package on a disc made for it.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/title_disc.h"
#include "tests/fixtures/title_trigger.h"
#include "tests/fuzz/code_items.h"
#include "tests/fuzz/module_fuzz.h"

QR_MODULE_SETUP("ReaderFuzz.SoundBank") { qr::fuzz::UseFuzzDisc({{"PACK/SOUNDS.BIN", qr::fuzz::DiscInput()}}); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "SoundBank", data, size);
  return 0;
}

// The synthetic title disc's front-end package (the menus' three sounds and their banks) and the
// bell's sound sub-section with its bank after it, as a package of its own.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds;
  for (const qr::fixtures::ArchiveItem& item : qr::fixtures::TitleDisc().archive) {
    if (item.name == qr::fixtures::kTitleFrontEndPackage) seeds.push_back(item.bytes);
  }
  constexpr uint32_t kSoundsType = 6;  // a code section's sound sub-section
  const std::string bell = qr::fixtures::BellCode();
  for (uint64_t e = 0; e < qr::fuzz::WordAt(bell, 4); ++e) {
    if (qr::fuzz::WordAt(bell, 12 + 12 * e + 8) == kSoundsType) seeds.push_back(bell.substr(qr::fuzz::WordAt(bell, 12 + 12 * e)));
  }
  return seeds;
}
