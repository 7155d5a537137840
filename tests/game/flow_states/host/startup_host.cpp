// Host side of the flow states' start-up bank test: a disc with the music bank's header and the
// voice bank headers of two speech languages, read through the stream service.
#include <cstdint>
#include <string>

#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

// A bank header of two little-endian words: the entry count and the interleave.
std::string Header(uint32_t count, uint32_t interleave) {
  std::string bytes;
  for (uint32_t word : {count, interleave}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFFu));
  }
  return bytes;
}

}  // namespace

QR_MODULE_SETUP("FlowOutsidePlay.TheStartUpReadsItsSoundBanks") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"ZORBI6/MUSIC.MH", Header(0, 0x1234)},
                                    {"ZORBI6/GERMAN.MH", Header(0, 0x5678)},
                                    {"ZORBI6/ENGLISH.MH", Header(0, 0x9ABC)}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
  qr::testkit::WriteCasingTable(run.image);
}

// The two text banks of the text language (English) under "Lang\": bank 0's "Code", bank 1's
// "AgentLab", a different first line each.
QR_MODULE_SETUP("FlowOutsidePlay.TheStartUpReadsItsTexts") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"LANG/CODE/ENGLISH.TXT", "Code line\r\nsecond\r\n"},
                                    {"LANG/AGENTLAB/ENGLISH.TXT", "Agent line\r\n"}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
  qr::testkit::WriteCasingTable(run.image);
}
