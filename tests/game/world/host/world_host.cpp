// Host side of the world's tests: the test disc holding the collision sections, bound to the
// product's disc service and stream service.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"
#include "tests/game/world/collision_sections.h"

namespace {

std::string CollisionFile() {
  std::string bytes(world_test::kCollisionFileBytes, '\0');
  for (uint32_t t = 0; t < world_test::kTrees; ++t) {
    world_test::WriteTree(static_cast<world_test::Tree>(t),
                          reinterpret_cast<uint8_t*>(bytes.data()));
  }
  return bytes;
}

}  // namespace

QR_MODULE_SETUP("CollisionTree") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"WORLD/COLL.BIN", CollisionFile()}},
                                   qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
}
