// `make clean` over a build folder that is also the game folder of `make run`: the player's data
// survives, everything built goes. Every folder the target touches is a temporary one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(MakeClean, KeepsThePlayersDataInTheBuildFolder) {
  qr::fixtures::TempDir dir;
  const std::string build = dir / "build";
  fs::create_directories(build + "/userdata/memcards");
  fs::create_directories(build + "/tests/fuzz");
  for (const char* file : {"userdata/memcards/card0.ps2", "userdata/orvo.ini", "orvo.ini",
                           "disc-image.txt", "quillrun", "build.ninja", "tests/fuzz/x"})
    ASSERT_TRUE(qr::fixtures::WriteBytes(build + "/" + file, "x"));
  fs::create_directories(dir / "asan");
  const std::string command = "make -s -C '" + std::string(QR_SOURCE_DIR) + "' clean BUILD_DIR='" +
                              build + "' ASAN_DIR='" + dir / "asan" + "' TSAN_DIR='" +
                              dir / "tsan" + "' FUZZ_DIR='" + dir / "fuzz" + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* kept : {"userdata/memcards/card0.ps2", "userdata/orvo.ini", "orvo.ini",
                           "disc-image.txt"})
    EXPECT_TRUE(fs::exists(build + "/" + kept)) << kept;
  for (const char* gone : {"quillrun", "build.ninja", "tests"})
    EXPECT_FALSE(fs::exists(build + "/" + gone)) << gone;
  EXPECT_FALSE(fs::exists(dir / "asan"));
}

}  // namespace
