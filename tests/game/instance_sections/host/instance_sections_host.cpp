// Host side of the instance-section tests: the test disc with a chunk's instance section, bound to
// the product's disc service, file calls and stream service.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/instance_sections/instance_sections.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

void UseSectionDisc() {
  std::vector<uint8_t> section(instance_sections_test::kSectionRoom);
  const uint32_t size =
      instance_sections_test::BuildSection(section.data(), static_cast<uint32_t>(section.size()));
  ASSERT_LE(size, section.size());
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(
      {{"LEVEL/ROOM.INS", std::string(reinterpret_cast<const char*>(section.data()), size)}},
      qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kXorriso, &error))
      << error;
}

}  // namespace

QR_MODULE_SETUP("InstanceSectionLoading") { UseSectionDisc(); }
