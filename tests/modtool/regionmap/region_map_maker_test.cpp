#include "modtool/regionmap/region_map_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/app/host/image_loader.h"
#include "engine/app/host/region_map.h"
#include "modtool/regionmap/elf.h"
#include "tests/fixtures/release_pair.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::MipsSymbol;
using qr::fixtures::ReleasePair;

// The pair is built once for the suite.
class RegionMapMaker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qr::fixtures::OnPath("clang-14") || !qr::fixtures::OnPath("ld.lld-14")) return;
    static qr::fixtures::TempDir dir;
    pair_ = new ReleasePair;
    built_ = qr::fixtures::BuildReleasePair(dir.path(), pair_, &build_error_);
  }
  static void TearDownTestSuite() {
    delete pair_;
    pair_ = nullptr;
  }
  void SetUp() override {
    QR_REQUIRE_TOOLS("clang-14", "ld.lld-14");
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

// Where the map sends a PAL address: the other address, or kNoAddress.
uint32_t Through(const RegionMap& map, uint32_t pal) {
  for (const RegionMap::Range& r : map.segments)
    if (r.pal <= pal && uint64_t(pal) < uint64_t(r.pal) + r.bytes) return r.other + (pal - r.pal);
  return kNoAddress;
}

TEST_F(RegionMapMaker, MakesACheckedMapThatTheGameProgramReads) {
  RegionMapMakeOptions options;
  options.serial = "SLUS-20000";
  options.executable = "SLUS_200.00";
  options.symbols_text = pair_->symbol_list;
  std::string text, error;
  RegionMapMakeReport report;
  ASSERT_TRUE(MakeRegionMap(pair_->pal, pair_->other, options, &text, &report, &error)) << error;
  EXPECT_TRUE(report.wrong_symbols.empty()) << report.wrong_symbols.front();
  RegionMap map;
  ASSERT_TRUE(ParseRegionMap(text, &map, &error)) << error;
  EXPECT_EQ(map.serial, "SLUS-20000");
  const std::vector<MipsSymbol> other_symbols = qr::fixtures::MipsSymbols(pair_->other);
  auto pal_at = [](const std::string& name) {
    const MipsSymbol* s = Symbol(name);
    return s ? s->value : kNoAddress;
  };
  auto other_at = [&](const std::string& name) {
    for (const MipsSymbol& s : other_symbols)
      if (s.name == name) return s.value;
    return kNoAddress;
  };

  // Segments: each PAL object goes to its own in the other release; the PAL levels begin at the
  // other's second record (the other has one of its own in front).
  const struct {
    const char* name;
    uint32_t offset;  // into the other's object
  } placed[] = {{"table", 0},   {"level_path", 0}, {"counters", 0},  {"levels", 20},
                {"level_a", 0}, {"level_b", 0},    {"level_c", 0},   {"messages", 0},
                {"second_level", 0}, {"small_value", 0}};
  for (const auto& p : placed) {
    ASSERT_NE(pal_at(p.name), kNoAddress) << p.name;
    EXPECT_EQ(Through(map, pal_at(p.name)), other_at(p.name) + p.offset) << p.name;
  }
  EXPECT_EQ(Through(map, pal_at("pal_hook")), kNoAddress);

  // Pointer words: the text and record pointers that differ between the releases (the hooks and
  // ops point at code at the same addresses in both, and a zero link is no pointer).
  const uint32_t table = pal_at("table"), levels = pal_at("levels"), messages = pal_at("messages");
  EXPECT_EQ(map.pointers, (std::vector<uint32_t>{table, table + 12, table + 16, table + 28, table + 32, levels,
                                                 levels + 12, levels + 20, levels + 32, levels + 40, messages,
                                                 messages + 4, pal_at("second_level")}));
  std::vector<std::pair<uint32_t, uint32_t>> code;
  for (const char* f : {"hook_a", "hook_b", "hook_c", "op_a", "op_b"}) code.emplace_back(other_at(f), pal_at(f));
  std::sort(code.begin(), code.end());
  EXPECT_EQ(map.code, code);
  Elf pal_elf, other_elf;
  ASSERT_TRUE(pal_elf.Parse(pair_->pal, nullptr) && other_elf.Parse(pair_->other, nullptr));
  EXPECT_EQ(map.data, (std::vector<std::pair<uint32_t, uint32_t>>{{other_elf.load_end, pal_elf.load_end}}));
  // The PAL-only hook keeps its PAL code pointer; the file name spelled otherwise is renamed.
  EXPECT_EQ(map.fills, (std::vector<std::pair<uint32_t, uint32_t>>{{pal_at("pal_hook"), pal_at("hook_b")}}));
  ASSERT_EQ(map.names.size(), 1u);
  EXPECT_EQ(map.names[0].pal, "DATA\\LEVEL1.BIN");
  EXPECT_EQ(map.names[0].other, "DATA\\LVL1.BIN");
  EXPECT_EQ(map.names[0].at, pal_at("level_path"));
  EXPECT_EQ(report.bss_ranges, 2u);

  // Laid out through the map, the other executable gives the PAL image's objects.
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
