// Host side of the streaming tests: the start-up values they read (tick factors, the casing
// table, the scenery and resource files' extensions).
#include "game/guest_map.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("*") {
  qr::testkit::WriteGameData(run.image);
  qr::testkit::WriteCasingTable(run.image);
  run.image.String(0x002E0400u, ".SM2").U32(qr::guest::kSm2FileExtension, 0x002E0400u);
  run.image.String(0x002E0410u, ".RM2").U32(qr::guest::kResourceFileExtension, 0x002E0410u);
}
