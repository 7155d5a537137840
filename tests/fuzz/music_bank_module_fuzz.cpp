// The game module's music bank reader (the header of a stream bank), reading the input as the
// disc's ZORBI6/MUSIC.MH over the product's stream service, through the loading area's test module
// (tests/game/loading/music_bank_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/title_disc.h"
#include "tests/fuzz/module_fuzz.h"
#include "tests/game/kit/host_disc.h"

// The disc of each run: the input as the music header, a small body beside it.
QR_MODULE_SETUP("ReaderFuzz.MusicBank") {
  qr::fuzz::UseFuzzDisc({{qr::fixtures::kTitleMusicHeader, qr::fuzz::DiscInput()},
                         {qr::fixtures::kTitleMusicBody, qr::testkit::PatternBytes(4096)}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "MusicBank", data, size);
  return 0;
}

// The synthetic title disc's music header.
std::vector<std::string> QrFuzzSeeds() {
  return {qr::fixtures::TitleDisc().files.at(qr::fixtures::kTitleMusicHeader)};
}
