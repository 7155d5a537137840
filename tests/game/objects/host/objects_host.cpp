// Host side of the objects tests: the test disc with a level's code section, bound to the
// product's disc service, file calls and stream service.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"
#include "tests/game/objects/code_sections.h"

namespace {

void UseCodeDisc() {
  std::vector<uint8_t> code(objects_test::kCodeRoom);
  const uint32_t size = objects_test::BuildLevelCode(code.data(), static_cast<uint32_t>(code.size()));
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"CODE/LEVEL.BIN", std::string(reinterpret_cast<const char*>(code.data()), size)}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kXorriso, &error))
      << error;
}

}  // namespace

QR_MODULE_SETUP("SoundTables") { UseCodeDisc(); }
QR_MODULE_SETUP("CodeSectionLoading") { UseCodeDisc(); }
