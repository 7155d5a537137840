// Host side of the flow states' credits test: a disc with the credits file of the speech
// language's folder, read through the stream service.
#include <string>

#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("FlowOutsidePlay.TheCreditsRollTheSpeechLanguagesFile") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"LANGUAGE/CREDITS/GERMAN.TXT", "Erste\nZweite\r\nDritte\n"},
                                    {"LANGUAGE/CREDITS/ENGLISH.TXT", "One\n"}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
  qr::testkit::WriteCasingTable(run.image);
}
