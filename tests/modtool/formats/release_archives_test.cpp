/*
 * Checks how JSON tables of archive entries become lists looked up by a normalised name, and which
 * tables or rows are dropped on the way. Small tables written in the tests cover odd rows and
 * unusable tables; the built-in list is compared with a fresh reading of the same tables.
 */
#include "modtool/formats/release_archives.h"

#include <gtest/gtest.h>

namespace qr::modimport::detail {
namespace {

constexpr std::string_view kEuropean = R"({
  "kind": "archive-index", "format": 1, "note": "test table", "serial": "SLES-50000",
  "executable": "SLES_500.00", "region": "PAL", "version": "1.00", "retail": false,
  "provenance": "made by a test",
  "entries": [["A/b.txt", 5], ["DATA\\X.BIN", -3], ["BIG", 1e12], ["a\\B.TXT", 7],
              ["only name"], ["n", 1, 2], [4, "swapped"], ["frac", 9.9]]
})";

TEST(ReleaseArchives, ReadsEntriesByArchiveKey) {
  const std::string_view tables[] = {kEuropean};
  std::vector<ReleaseArchive> list = ReadReleaseArchives(tables);
  ASSERT_EQ(list.size(), 1u);
  const ReleaseArchive& r = list[0];
  EXPECT_EQ(r.serial, "SLES-50000");
  EXPECT_EQ(r.executable, "SLES_500.00");
  EXPECT_FALSE(r.retail);
  // Of the eight rows, three have the wrong shape and are skipped: one has no size, one has three
  // items and one has its items swapped. The other five give four keys, as two of them share one.
  ASSERT_EQ(r.entries.size(), 4u);
  // "a\B.TXT" has the same key as "A/b.txt" and, coming later, replaces it.
  EXPECT_EQ(r.entries.at("A\\B.TXT"), std::make_pair(std::string("a\\B.TXT"), 7u));
  // Sizes are fitted into 32 bits: -3 becomes 0, 1e12 becomes the largest value, and 9.9 loses its
  // fraction.
  EXPECT_EQ(r.entries.at("DATA\\X.BIN").second, 0u);
  EXPECT_EQ(r.entries.at("BIG").second, 4294967295u);
  EXPECT_EQ(r.entries.at("FRAC").second, 9u);
}

TEST(ReleaseArchives, UnusableTablesAreLeftOut) {
  // In order: no JSON, no object, a kind with a trailing space, no usable row, an empty serial,
  // and one good table.
  const std::string_view tables[] = {
      "not json",
      "[1, 2]",
      R"({"kind": "archive-index ", "serial": "S", "entries": [["a", 1]]})",
      R"({"kind": "archive-index", "serial": "S", "entries": [["a"], [1, "b"]]})",
      R"({"kind": "archive-index", "serial": "", "entries": [["a", 1]]})",
      R"({"kind": "archive-index", "serial": "SLUS-20000", "retail": true, "entries": [["a", 1]]})",
  };
  std::vector<ReleaseArchive> list = ReadReleaseArchives(tables);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].serial, "SLUS-20000");
  EXPECT_TRUE(list[0].retail);
}

TEST(ReleaseArchives, BuiltInListIsBuiltOnceFromTheShippedTables) {
  const std::vector<ReleaseArchive>& a = KnownArchives();
  EXPECT_EQ(&a, &KnownArchives());
  EXPECT_EQ(a.size(), ReadReleaseArchives(kReleaseArchiveTables).size());
  // The list may be empty, and then the counts below do not apply.
  if (!a.empty()) {
    // With the two measured tables built in: the European table first, then the North American.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].entries.size(), 697u);
    EXPECT_FALSE(a[0].retail);
    EXPECT_EQ(a[1].entries.size(), 612u);
    EXPECT_TRUE(a[1].retail);
  }
}

TEST(ReleaseArchives, RegionDiscWords) {
  EXPECT_EQ(RegionDisc("PAL"), "the European disc");
  EXPECT_EQ(RegionDisc("NTSC-U"), "the North American disc");
  EXPECT_EQ(RegionDisc("NTSC-J"), "the Japanese disc");
  // The match is exact, including the case of the letters.
  EXPECT_EQ(RegionDisc("pal"), "another disc");
  EXPECT_EQ(RegionDisc("NTSC"), "another disc");
  EXPECT_EQ(ArchiveKey("a/b/c.txt"), "A\\B\\C.TXT");
}

}  // namespace
}  // namespace qr::modimport::detail
