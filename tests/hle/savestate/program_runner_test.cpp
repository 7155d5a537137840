// The save benchmark's runner (tools/bench/savestate/program_runner.h) holds the sections the
// program's first save holds, and its first save, made in a fresh image, gives the same file as a
// later save into the kept image (the file the runner's tests load back).
#include "tools/bench/savestate/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"
#include "hle/savestate/runner.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::bench {
namespace {

std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(orvo::savestate::ReadStateBytes(path, &bytes, &error)) << error;
  return bytes;
}

// The "TAG:vN" items of a sections list, sorted.
std::vector<std::string> Sorted(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  std::sort(items.begin(), items.end());
  return items;
}

TEST(ProgramRunner, TheFirstSaveHoldsTheProgramsSectionsAndIsTheFileOfALaterSave) {
  fixtures::TempDir dir, keys;
  ProgramRunner runner(keys.path());
  std::string error;
  ASSERT_TRUE(runner.Save(dir / "first.state", &error)) << error;
  EXPECT_EQ(Sorted(savestate_runner::LastSections()), Sorted(kProgramSections));
  const std::vector<uint8_t> first = Read(dir / "first.state");
  std::vector<orvo::savestate::Blob> blobs;
  ASSERT_TRUE(orvo::savestate::ParseStateFile(first.data(), first.size(), nullptr, &blobs, &error))
      << error;
  const auto ram = std::find_if(blobs.begin(), blobs.end(), [](const auto& b) {
    return b.tag == orvo::savestate::MakeTag("RAM0");
  });
  ASSERT_NE(ram, blobs.end());
  EXPECT_EQ(ram->payload.size(), 32u << 20) << "the program's game memory";

  ASSERT_TRUE(runner.Save(dir / "kept.state", &error)) << error;  // into the kept image
  EXPECT_EQ(Read(dir / "kept.state"), first);
  runner.ForgetImage();
  ASSERT_TRUE(runner.Save(dir / "again.state", &error)) << error;  // a fresh image again
  EXPECT_EQ(Read(dir / "again.state"), first);
}

}  // namespace
}  // namespace qr::bench
