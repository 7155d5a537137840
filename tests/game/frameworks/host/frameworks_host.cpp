// Host side of the frameworks tests: the start-up values the frameworks read.
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("*") {
  qr::testkit::WriteGameData(run.image);
  qr::testkit::WriteCasingTable(run.image);
}
