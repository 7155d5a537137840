#include "hle/savestate/build_id.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/app/host/crc32.h"
#include "engine/base/whole_file.h"
#include "engine/platform/platform.h"

namespace qr::savestate_runner {
namespace {

// The id is the CRC-32 of the whole running executable, read in pieces; its text the run's name.
TEST(BuildId, IsTheCrcOfTheWholeExecutable) {
  const std::string self = orvo::platform::host::ExecutablePath(nullptr);
  ASSERT_FALSE(self.empty());
  std::string bytes;
  ASSERT_TRUE(orvo::file::ReadWhole(self, uint64_t(1) << 31, &bytes));
  ASSERT_GT(bytes.size(), size_t(1) << 20);  // more than one piece of the reader
  EXPECT_EQ(BuildId(), orvo::app::Crc32::Of(bytes.data(), bytes.size()));
  char text[24];
  std::snprintf(text, sizeof text, "quillrun %08x", BuildId());
  EXPECT_EQ(BuildIdText(), text);
  EXPECT_EQ(BuildIdText().size(), 17u);
}

}  // namespace
}  // namespace qr::savestate_runner
