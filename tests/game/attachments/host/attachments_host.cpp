// Host side of the attachment and placement tests: the start-up values the instance framework
// reads, and the path-point mark game start-up stores.
#include "game/guest_map.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("*") {
  qr::testkit::WriteGameData(run.image);
  run.image.U16(qr::guest::kPathPointLinkedBit, 32);
}
