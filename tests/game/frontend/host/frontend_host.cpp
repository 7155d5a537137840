// Host side of the front-end tests: the credits files on the test disc.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

std::string Lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "Line " + std::to_string(i) + "\r\n";
  return out;
}

}  // namespace

QR_MODULE_SETUP("CreditsRoll") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"DATA/CREDITS.TXT", Lines(40)}, {"DATA/SHORT.TXT", Lines(3)}},
                                   qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
  qr::testkit::WriteCasingTable(run.image);
}
