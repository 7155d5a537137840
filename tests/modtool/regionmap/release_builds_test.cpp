// The region-map maker on release pairs built by both tool chains (clang with lld, GCC with GNU
// ld): every word of every PAL data object must land on its own object in the other release, as
// the two builds' symbol tables say, and the other executable laid out through the map must give
// the PAL image.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/app/host/image_loader.h"
#include "engine/app/host/region_map.h"
#include "modtool/regionmap/region_map_maker.h"
#include "tests/fixtures/release_pair.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace release_builds {

using qr::fixtures::MipsSymbol;
using qr::fixtures::PairProgram;
using qr::fixtures::ReleasePair;

uint32_t Through(const RegionMap& map, uint32_t pal) {
  for (const RegionMap::Range& r : map.segments)
    if (r.pal <= pal && uint64_t(pal) < uint64_t(r.pal) + r.bytes) return r.other + (pal - r.pal);
  return kNoAddress;
}

bool Tools(bool gnu) {
  const auto& tools = gnu ? qr::fixtures::kGnuTools : qr::fixtures::kClangTools;
  return qr::fixtures::OnPath(tools[0]) && qr::fixtures::OnPath(tools[1]);
}

struct Case {
  const char* label;
  PairProgram program;
  std::map<std::string, uint32_t> front;  // bytes the other release has in front of the PAL's
  const char* renamed;                    // a file name the map renames (its bytes differ)
};

void ExpectEveryWordOnItsObject(const Case& c) {
  SCOPED_TRACE(c.label);
  ASSERT_TRUE(Tools(c.program.gnu));
  qr::fixtures::TempDir dir;
  ReleasePair pair;
  std::string error;
  ASSERT_TRUE(qr::fixtures::BuildReleasePair(dir.path(), &pair, &error, c.program)) << error;
  RegionMapMakeOptions options;
  options.serial = "SLUS-20000";
  options.executable = "SLUS_200.00";
  options.symbols_text = pair.symbol_list;
  std::string text;
  RegionMapMakeReport report;
  ASSERT_TRUE(MakeRegionMap(pair.pal, pair.other, options, &text, &report, &error)) << error;
  for (const std::string& wrong : report.wrong_symbols)
    ADD_FAILURE() << "laid out wrong: " << wrong;
  RegionMap map;
  ASSERT_TRUE(ParseRegionMap(text, &map, &error)) << error;

  std::map<std::string, uint32_t> other_at;
  for (const MipsSymbol& s : qr::fixtures::MipsSymbols(pair.other)) other_at[s.name] = s.value;
  std::vector<uint8_t> laid(kPalEnd), native(kPalEnd);
  ASSERT_TRUE(LoadImageThroughMap(pair.other, map, laid.data(), laid.size(), nullptr, &error))
      << error;
  ASSERT_TRUE(LoadImageNative(pair.pal, kPalStart, kPalBssStart, kPalEnd, native.data(),
                              native.size(), &error));
  for (const MipsSymbol& s : pair.pal_symbols) {
    if (s.function || s.value < kPalStart || s.value >= kPalBssStart) continue;
    const auto front = c.front.find(s.name);
    const bool pal_only = other_at.count(s.name) == 0;  // its words are filled, never mapped
    const uint32_t other =
        pal_only ? 0 : other_at[s.name] + (front != c.front.end() ? front->second : 0);
    for (uint32_t at = 0; at < s.size; at += 4) {
      EXPECT_EQ(Through(map, s.value + at), pal_only ? kNoAddress : other + at)
          << s.name << "+" << at;
    }
    if (s.name == c.renamed) continue;
    EXPECT_EQ(0, std::memcmp(&laid[s.value], &native[s.value], s.size)) << s.name;
  }
}

// Records that begin with a pointer (to their name), a record added at the front of `rooms`,
// arrays grown at their ends, and a table of name pointers grown from three entries to four.
TEST(RegionMapReleaseBuilds, EveryPalDataWordLandsOnItsOwnObject) {
  QR_REQUIRE_TOOLS("clang-14", "ld.lld-14", "mipsel-linux-gnu-gcc", "mipsel-linux-gnu-ld");
  const Case cases[] = {
      {"levels, clang and lld", {false, false, false}, {{"levels", 20}}, "level_path"},
      {"levels, GCC and GNU ld", {true, false, false}, {{"levels", 20}}, "level_path"},
      {"rooms, GCC and GNU ld", {true, true, false}, {{"rooms", 20}}, ""},
      {"rooms and a name table, GCC and GNU ld", {true, true, true}, {{"rooms", 20}}, ""},
  };
  for (const Case& c : cases) ExpectEveryWordOnItsObject(c);
}

// The rooms program built by clang: its four look-alike room functions (bodies that differ only in
// their data references and two small numbers) and a padding word after `pairs`.
TEST(RegionMapReleaseBuilds, RoomsBuiltByClang) {
  QR_REQUIRE_TOOLS("clang-14", "ld.lld-14");
  const Case cases[] = {
      {"rooms, clang and lld", {false, true, false}, {{"rooms", 20}}, ""},
      {"rooms and a name table, clang and lld", {false, true, true}, {{"rooms", 20}}, ""},
  };
  for (const Case& c : cases) ExpectEveryWordOnItsObject(c);
}

}  // namespace release_builds
}  // namespace orvo::app
