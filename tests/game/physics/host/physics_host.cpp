// Host side of the physics' tests: the start-up values the framework reads.
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("*") { qr::testkit::WriteGameData(run.image); }
