// The mod tool's disc view over a hostile image: folders whose records share extents (10^15
// folders for a walk that follows every record) are walked once each, so inspect ends at once.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/cli/run_modtool.h"

namespace qr::modimport::testing {
namespace {

TEST(DiscWalkCommand, InspectEndsOnAnImageWhoseFoldersShareExtents) {
  fixtures::TempDir dir;
  const std::string wide = dir / "wide.iso";
  ASSERT_TRUE(fixtures::WriteBytes(wide, fixtures::SharedExtentImage(15, 10)));
  const std::string mod = dir / "mod";
  ASSERT_EQ(mkdir(mod.c_str(), 0755), 0);
  ASSERT_TRUE(fixtures::WriteBytes(mod + "/x.txt", "hi\n"));
  // `timeout` turns a hang into status 124.
  const ToolRun r = RunModtoolWithin(20, {"inspect", mod, "--iso", wide});
  EXPECT_NE(r.code, 124) << "inspect hung";
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("None of its files is a file of the disc"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qr::modimport::testing
