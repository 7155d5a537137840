// Host side of the flow states' credits tests: a disc with the credits file of the speech
// language's folder, and one with a music bank for the credits' voice lines, read through the
// stream service.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

void Use(const std::vector<qr::testkit::DiscFile>& files) {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(files, qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
}

// The music bank "MUSIC\CREDITS": tracks 0 to 137 (every voice line and its neighbours), each
// mono, 64 bytes at 0, 48 kHz, behind the header's count and interleave.
std::string VoiceLinesHeader() {
  constexpr uint32_t kTracks = 138;
  std::string out;
  auto word = [&out](uint32_t w) { out.append(reinterpret_cast<const char*>(&w), 4); };
  word(kTracks);
  word(2048);
  for (uint32_t i = 0; i < kTracks; ++i) {
    for (uint32_t w : {0u, 64u, 0u, 48000u, 0u}) word(w);
  }
  return out;
}

}  // namespace

QR_MODULE_SETUP("FlowOutsidePlay.TheCreditsRollTheSpeechLanguagesFile") {
  Use({{"LANGUAGE/CREDITS/GERMAN.TXT", "Erste\nZweite\r\nDritte\n"}, {"LANGUAGE/CREDITS/ENGLISH.TXT", "One\n"}});
  qr::testkit::WriteCasingTable(run.image);
}

QR_MODULE_SETUP("FlowOutsidePlay.CreditsVoiceLinesAndEnd") {
  Use({{"MUSIC/CREDITS.MH", VoiceLinesHeader()}, {"MUSIC/CREDITS.MB", std::string(2048, '\0')}});
}
