// Host side of the flow states' start-up tests: discs with the music bank's header and the
// voice bank headers of two speech languages, the text banks and the icon file, read through the
// stream service.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

// Two little-endian words (a bank header: the entry count and the interleave; an icon record: its
// texture and material ids).
std::string Words(uint32_t count, uint32_t interleave) {
  std::string bytes;
  for (uint32_t word : {count, interleave}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFFu));
  }
  return bytes;
}

// A disc of `files`, landing at once, and the casing table the game's name lookups read.
void UseStartUpDisc(const std::vector<qr::testkit::DiscFile>& files, qr::testkit::ModuleRun& run) {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(files, qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
  qr::testkit::WriteCasingTable(run.image);
}

}  // namespace

QR_MODULE_SETUP("FlowOutsidePlay.TheStartUpReadsItsSoundBanks") {
  UseStartUpDisc({{"ZORBI6/MUSIC.MH", Words(0, 0x1234)},
                  {"ZORBI6/GERMAN.MH", Words(0, 0x5678)},
                  {"ZORBI6/ENGLISH.MH", Words(0, 0x9ABC)}},
                 run);
}

// The two text banks of the text language (English) under "Lang\": bank 0's "Code", bank 1's
// "AgentLab", a different first line each.
QR_MODULE_SETUP("FlowOutsidePlay.TheStartUpReadsItsTexts") {
  UseStartUpDisc({{"LANG/CODE/ENGLISH.TXT", "Code line\r\nsecond\r\n"}, {"LANG/AGENTLAB/ENGLISH.TXT", "Agent line\r\n"}},
                 run);
}

// The HUD's icon file: 41 records of a texture id and a material id (100 to 140, the test holds
// them), one more than the 40 icon sprites read, and zeros to 72 KiB: more than the stream's
// cache (64 KiB) or the stream service's buffers (32 KiB) hold, so that only the reader's block
// holds the whole file.
QR_MODULE_SETUP("FlowOutsidePlay.TheStartUpReadsItsIcons") {
  std::string icons;
  for (uint32_t n = 0; n < 41; ++n) icons += Words(100 + n, 100 + n);
  icons.resize(72 * 1024, '\0');
  UseStartUpDisc({{"STARTUP/ICONS.PSM", icons}}, run);
}
