#include "modtool/regionmap/region_map_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/app/host/image_loader.h"
#include "engine/app/host/region_map.h"
#include "modtool/regionmap/elf.h"
#include "tests/fixtures/release_pair.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::MipsSymbol;
using qr::fixtures::ReleasePair;

// The pair is built once for the suite.
class RegionMapMaker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qr::fixtures::MipsToolsPresent()) return;
    static qr::fixtures::TempDir dir;
    pair_ = new ReleasePair;
    built_ = qr::fixtures::BuildReleasePair(dir.path(), pair_, &build_error_);
  }
  static void TearDownTestSuite() {
    delete pair_;
    pair_ = nullptr;
  }
  void SetUp() override {
    if (!qr::fixtures::MipsToolsPresent()) GTEST_SKIP() << "clang-14 / ld.lld-14 are not installed";
    ASSERT_TRUE(built_) << build_error_;
  }
  static const MipsSymbol* Symbol(const std::string& name) {
    for (const MipsSymbol& s : pair_->pal_symbols)
      if (s.name == name) return &s;
    return nullptr;
  }

  static ReleasePair* pair_;
  static bool built_;
  static std::string build_error_;
};

ReleasePair* RegionMapMaker::pair_ = nullptr;
bool RegionMapMaker::built_ = false;
std::string RegionMapMaker::build_error_;

TEST_F(RegionMapMaker, MakesACheckedMapThatTheGameProgramReads) {
  RegionMapMakeOptions options;
  options.serial = "SLUS-20000";
  options.executable = "SLUS_200.00";
  options.symbols_text = pair_->symbol_list;
  std::string text, error;
  RegionMapMakeReport report;
  ASSERT_TRUE(MakeRegionMap(pair_->pal, pair_->other, options, &text, &report, &error)) << error;

  // The reader takes back what the report counts.
  RegionMap map;
  ASSERT_TRUE(ParseRegionMap(text, &map, &error)) << error;
  EXPECT_EQ(map.serial, "SLUS-20000");
  EXPECT_EQ(map.segments.size(), report.segments);
  EXPECT_EQ(map.bss.size(), report.bss_ranges);
  EXPECT_EQ(map.code.size(), report.code_pairs);
  EXPECT_EQ(map.data.size(), report.data_exceptions);
  EXPECT_EQ(map.fills.size(), report.fills);
  EXPECT_EQ(map.names.size(), report.names);
  EXPECT_EQ(report.bss_ranges, 2u);
  EXPECT_TRUE(std::is_sorted(map.pointers.begin(), map.pointers.end()));
  EXPECT_FALSE(map.pointers.empty());

  // The file name spelled otherwise is paired; the PAL-only hook keeps its PAL code pointer.
  const MipsSymbol* level_path = Symbol("level_path");
  const MipsSymbol* pal_hook = Symbol("pal_hook");
  ASSERT_TRUE(level_path && pal_hook);
  EXPECT_NE(text.find("\"pal\": \"DATA\\\\LEVEL1.BIN\",\n   \"other\": \"DATA\\\\LVL1.BIN\",\n   \"at\": \"" +
                      Hex8(level_path->value) + "\""),
            std::string::npos)
      << text;
  bool pal_hook_filled = false;
  for (const auto& [address, value] : map.fills) pal_hook_filled |= address == pal_hook->value;
  EXPECT_TRUE(pal_hook_filled);

  // Laying the other executable out through the map gives the PAL image's objects.
  std::vector<uint8_t> laid(kPalEnd), native(kPalEnd);
  ASSERT_TRUE(LoadImageThroughMap(pair_->other, map, laid.data(), laid.size(), nullptr, &error)) << error;
  ASSERT_TRUE(LoadImageNative(pair_->pal, kPalStart, kPalBssStart, kPalEnd, native.data(), native.size(), &error));
  for (const MipsSymbol& s : pair_->pal_symbols) {
    if (s.function || s.value < kPalStart || s.value >= kPalBssStart || s.name == "level_path") continue;
    EXPECT_EQ(0, std::memcmp(&laid[s.value], &native[s.value], s.size)) << s.name;
  }
}

}  // namespace
}  // namespace orvo::app
