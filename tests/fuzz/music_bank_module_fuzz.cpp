// The game module's music bank reader (the header of a stream bank), reading the input as the
// disc's ZORBI6/MUSIC.MH over the product's stream service, through the loading area's test module
// (tests/game/loading/music_bank_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/music_bank_writer.h"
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

// The synthetic title disc's music header; then headers past their two words: a bank of a mono
// and a stereo track of the project's bank writer, one of 70 tracks (more than the entry asks
// for), that one cut inside an entry, one whose count claims more entries than it holds, and the
// two words alone.
std::vector<std::string> QrFuzzSeeds() {
  using qr::fixtures::kMusicBankMono;
  using qr::fixtures::kMusicBankStereo;
  using qr::fixtures::WriteMusicBank;
  std::vector<std::string> seeds = {
      qr::fixtures::TitleDisc().files.at(qr::fixtures::kTitleMusicHeader)};
  const std::vector<uint8_t> blocks(16 * 40, 0x11), other(16 * 40, 0x22);
  seeds.push_back(WriteMusicBank(2048, {{kMusicBankMono, 48000, blocks, {}},
                                        {kMusicBankStereo, 32000, blocks, other}})
                      .header);
  std::vector<qr::fixtures::MusicBankTrack> many;
  for (uint32_t k = 0; k < 70; ++k) {
    const std::vector<uint8_t> left(16 * (1 + k % 5), uint8_t(k)), right(left.size(), uint8_t(~k));
    many.push_back({k % 2 ? kMusicBankStereo : kMusicBankMono, 22050 + 100 * k, left, right});
  }
  const std::string bank = WriteMusicBank(512, many).header;
  seeds.push_back(bank);
  seeds.push_back(bank.substr(0, bank.size() / 2 + 7));
  std::string claims = bank.substr(0, 8 + 20 * 3);
  claims[0] = char(200);
  seeds.push_back(claims);
  seeds.push_back(bank.substr(0, 8));
  return seeds;
}
