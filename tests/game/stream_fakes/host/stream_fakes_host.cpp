// Host side of the faked-poll tests: a disc with one file, reads landing at once.
#include <gtest/gtest.h>

#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("*") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"DATA/FILE.BIN", qr::testkit::PatternBytes(8192, 1)}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
}
