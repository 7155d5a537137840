/*
 * Checks the row helpers that the region-map maker builds on: aligning two byte ranges into rows,
 * joining rows that continue each other, listing a row's words, and looking addresses up through
 * rows. A row ties a PAL address to an address in the other release for a number of bytes, with a
 * section and a kind. The alignment test wraps word lists into executables and parses them, while
 * the other tests write their rows by hand. Rows are mostly compared as plain tuples, so a failure
 * names the case and shows the addresses.
 */
#include "modtool/regionmap/rows.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/modtool/regionmap/mips_words.h"

namespace orvo::app {
namespace {

// Both executables are read from this one address, so a case's offsets get the same base on either
// side: {8, 12, 8} becomes 0x00200008, 0x0020000C and 8 bytes.
constexpr uint32_t kPalData = 0x00200000;

using RowTuple = std::tuple<uint32_t, uint32_t, uint32_t, std::string>;  // pal, other, size, kind

// Leaves the section out, so a test that cares about it has to check it apart, as the AlignBlocks
// test does.
std::vector<RowTuple> Tuples(const std::vector<Row>& rows) {
  std::vector<RowTuple> out;
  for (const Row& r : rows) out.emplace_back(r.pal, r.other, r.size, r.kind);
  return out;
}

// Plain words (above every load) as the .data of an executable.
std::vector<uint8_t> DataOf(const std::vector<uint32_t>& words) {
  std::vector<uint32_t> w = words;
  // Pads to 64 words, far more than the 28 bytes the longest case compares, so the filler lies
  // past the compared range and must not show up in a row. A list of more than 64 words would be
  // cut here.
  w.resize(0x40, 0x77777777);
  return mips::Bytes(w);
}

TEST(AlignBlocks, RowsOfTwoRanges) {
  constexpr uint32_t A = 0xA0000000, B = 0xB0000000, C = 0xC0000000, D = 0xD0000000, E = 0xE0000000;
  constexpr uint32_t X = 0xF1000000, Y = 0xF2000000, Z = 0xF3000000;
  struct Case {
    const char* what;
    std::vector<uint32_t> pal, other;
    uint32_t pal_bytes, other_bytes;
    std::vector<uint32_t> pal_starts, other_starts;  // offsets; both empty: none given
    std::vector<RowTuple> rows;                      // offsets from the two starts
  };
  // Where the stretches between equal words differ in length, a "start" row pairs only the shorter
  // length: X, Y against three Z gives 8 bytes at offset 8. The row is dropped when a known object
  // begins inside either stretch, such as PAL offset 12 in 8..16 or other offset 16 in 8..20, but
  // an object at offset 8, the very start, keeps it. A stretch that is empty on one side gives no
  // row.
  const Case cases[] = {
      {"identical", {A, B, C, D}, {A, B, C, D}, 16, 16, {}, {}, {{0, 0, 16, "equal"}}},
      {"one word changed", {A, B, X, D, E}, {A, B, Y, D, E}, 20, 20, {}, {},
       {{0, 0, 8, "equal"}, {8, 8, 4, "replace"}, {12, 12, 8, "equal"}}},
      {"an extra other word", {A, B, D, E}, {A, B, X, D, E}, 16, 20, {}, {}, {{0, 0, 8, "equal"}, {8, 12, 8, "equal"}}},
      {"2 words against 3", {A, B, X, Y, D, E}, {A, B, Z, Z, Z, D, E}, 24, 28, {}, {},
       {{0, 0, 8, "equal"}, {8, 8, 8, "start"}, {16, 20, 8, "equal"}}},
      {"2 against 3, a PAL object 4 bytes in", {A, B, X, Y, D, E}, {A, B, Z, Z, Z, D, E}, 24, 28, {12}, {0},
       {{0, 0, 8, "equal"}, {16, 20, 8, "equal"}}},
      {"2 against 3, an other object inside", {A, B, X, Y, D, E}, {A, B, Z, Z, Z, D, E}, 24, 28, {0}, {16},
       {{0, 0, 8, "equal"}, {16, 20, 8, "equal"}}},
      {"2 against 3, the object at the gap's start", {A, B, X, Y, D, E}, {A, B, Z, Z, Z, D, E}, 24, 28, {8}, {8},
       {{0, 0, 8, "equal"}, {8, 8, 8, "start"}, {16, 20, 8, "equal"}}},
      {"6 bytes each", {A, B}, {A, B}, 6, 6, {}, {}, {{0, 0, 6, "equal"}}},
      {"no PAL bytes", {A}, {A}, 0, 4, {}, {}, {}},
      {"no other bytes", {A}, {A}, 4, 0, {}, {}, {}},
      {"the last words differ: replace", {A, B, X}, {A, B, Y}, 12, 12, {}, {}, {{0, 0, 8, "equal"}, {8, 8, 4, "replace"}}},
      {"the last words differ: start", {A, B, X}, {A, B, Y, Z}, 12, 16, {}, {}, {{0, 0, 8, "equal"}, {8, 8, 4, "start"}}},
      {"the first words differ", {X, A, B}, {Y, A, B}, 12, 12, {}, {}, {{0, 0, 4, "replace"}, {4, 4, 8, "equal"}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> pal_bytes = mips::Program({mips::kNop}, false, DataOf(c.pal));
    const std::vector<uint8_t> other_bytes = mips::Program({mips::kNop}, false, DataOf(c.other));
    Elf pal, other;
    ASSERT_TRUE(pal.Parse(pal_bytes, nullptr));
    ASSERT_TRUE(other.Parse(other_bytes, nullptr));
    std::vector<uint32_t> ps, os;
    for (uint32_t s : c.pal_starts) ps.push_back(kPalData + s);
    for (uint32_t s : c.other_starts) os.push_back(kPalData + s);
    // The PAL list alone decides whether both lists are passed. A case about an object in the
    // other release must therefore give a PAL start too, such as 0, which lies outside the gap.
    const bool starts = !ps.empty();
    const std::vector<Row> rows = AlignBlocks(pal, other, kPalData, c.pal_bytes, kPalData, c.other_bytes,
                                              IdentityTranslation{}, ".data", starts ? &ps : nullptr,
                                              starts ? &os : nullptr);
    std::vector<RowTuple> expected;
    for (const auto& [p, o, n, kind] : c.rows) expected.emplace_back(kPalData + p, kPalData + o, n, kind);
    EXPECT_EQ(Tuples(rows), expected) << c.what;
    for (const Row& r : rows) EXPECT_EQ(r.section, ".data") << c.what;
  }
}

TEST(Rows, MergeRangesJoinsContinuingRows) {
  const Row a{".data", 0x1000, 0x2000, 16, "equal"};
  struct Case {
    const char* what;
    Row b;
    std::vector<RowTuple> merged;
  };
  // Rows join only if the section and both addresses run on: the first row ends at 0x1010 and
  // 0x2010. The sizes then add up, 16 + 8 = 24, and two different kinds become "mixed".
  const Case cases[] = {
      {"continues on both sides", {".data", 0x1010, 0x2010, 8, "replace"}, {{0x1000, 0x2000, 24, "mixed"}}},
      {"the same kind stays", {".data", 0x1010, 0x2010, 8, "equal"}, {{0x1000, 0x2000, 24, "equal"}}},
      {"another section", {".sdata", 0x1010, 0x2010, 8, "replace"},
       {{0x1000, 0x2000, 16, "equal"}, {0x1010, 0x2010, 8, "replace"}}},
      {"another other address", {".data", 0x1010, 0x2014, 8, "replace"},
       {{0x1000, 0x2000, 16, "equal"}, {0x1010, 0x2014, 8, "replace"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tuples(MergeRanges({a, c.b})), c.merged) << c.what;
  EXPECT_TRUE(MergeRanges({}).empty());
}

TEST(Rows, RowWordsListWholePalWords) {
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  // The PAL address is rounded up to a multiple of 4 and the other address moves with it: 0x1002
  // becomes 0x1004, so 0x5000 becomes 0x5002. The row ends at 0x100C, which leaves two whole
  // words.
  EXPECT_EQ(RowWords({".data", 0x1002, 0x5000, 10, "equal"}), (Pairs{{0x1004, 0x5002}, {0x1008, 0x5006}}));
  // Only the PAL side has to be aligned; the other address may be odd.
  EXPECT_EQ(RowWords({".data", 0x1000, 0x5001, 8, "equal"}), (Pairs{{0x1000, 0x5001}, {0x1004, 0x5005}}));
  // The row ends at 0x1007, one byte short of completing the word at 0x1004.
  EXPECT_TRUE(RowWords({".data", 0x1001, 0x5000, 6, "equal"}).empty());
  // The row ends at 2^32, where a 32-bit end address would wrap to 0.
  EXPECT_EQ(RowWords({".data", 0xFFFFFFF8, 0x5000, 8, "equal"}), (Pairs{{0xFFFFFFF8, 0x5000}, {0xFFFFFFFC, 0x5004}}));
}

TEST(Rows, RangesLookUpBothWays) {
  const std::vector<Row> rows = {{".data", 0x1000, 0x9000, 0x10, "equal"},
                                 {".data", 0x1000, 0x8000, 0x08, "equal"},
                                 {".data", 0x1000, 0x9000, 0x04, "start"},
                                 {".data", 0x2000, 0x7000, 0x10, "equal"}};
  const Ranges ranges(rows);
  // Equal in both keys: the rows' order; otherwise by the other address.
  ASSERT_EQ(ranges.by_pal.size(), 4u);
  EXPECT_EQ(ranges.by_pal[0].to, 0x8000u);
  EXPECT_EQ(ranges.by_pal[1].size, 0x10u);
  EXPECT_EQ(ranges.by_pal[2].size, 0x04u);
  // by_other holds the same rows turned round, so the row with the highest PAL address comes first
  // here.
  EXPECT_EQ(ranges.by_other[0].from, 0x7000u);

  struct Case {
    uint32_t x;
    bool found;
    uint32_t to;
  };
  // The last entry at 0x1000 (4 bytes) decides for 0x1000..0x1FFF.
  const Case by_pal[] = {{0x0FFF, false, 0}, {0x1000, true, 0x9000}, {0x1003, true, 0x9003}, {0x1004, false, 0},
                         {0x2000, true, 0x7000}, {0x200F, true, 0x700F}, {0x2010, false, 0}};
  // A lookup does not fall back to an earlier, longer entry: 0x1004 fails although the 0x10-byte
  // row at the same start would reach it.
  for (const Case& c : by_pal) {
    uint32_t to = 0;
    EXPECT_EQ(Ranges::Translate(ranges.by_pal, c.x, &to), c.found) << std::hex << c.x;
    if (c.found) {
      EXPECT_EQ(to, c.to) << std::hex << c.x;
    }
  }
  uint32_t to = 0;
  EXPECT_TRUE(Ranges::Translate(ranges.by_other, 0x8004, &to));
  EXPECT_EQ(to, 0x1004u);
  // Counting follows the same rule as the lookup, so the longer rows at 0x1000 add nothing.
  // Entries are clipped to the asked range: 0x1002 to 0x2004 holds 2 bytes of one and 4 of the
  // other.
  EXPECT_EQ(Ranges::MappedBytes(ranges.by_pal, 0x0F00, 0x3000), 4u + 0x10u);
  EXPECT_EQ(Ranges::MappedBytes(ranges.by_pal, 0x1002, 0x2004), 2u + 4u);
  EXPECT_EQ(Ranges::MappedBytes(ranges.by_pal, 0x1004, 0x2000), 0u);
  EXPECT_EQ(Ranges::FirstMapped(ranges.by_pal, 0x0F00, 0x3000), 0x1000u);
  // With nothing mapped before the end, the end itself comes back (0x1800 below), so a caller has
  // to compare the result with it. An address that is already mapped comes back unchanged.
  EXPECT_EQ(Ranges::FirstMapped(ranges.by_pal, 0x1004, 0x3000), 0x2000u);
  EXPECT_EQ(Ranges::FirstMapped(ranges.by_pal, 0x1004, 0x1800), 0x1800u);
  EXPECT_EQ(Ranges::FirstMapped(ranges.by_pal, 0x2008, 0x3000), 0x2008u);
  const Ranges none{std::vector<Row>{}};
  EXPECT_FALSE(Ranges::Translate(none.by_pal, 0, &to));
  EXPECT_EQ(Ranges::MappedBytes(none.by_pal, 0, 100), 0u);
}

}  // namespace
}  // namespace orvo::app
