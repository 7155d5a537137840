/*
 * Checks how addresses map to function names, first with a small table put in place for one scope,
 * then on the rows built in. A lookup answers with the last row at or below the address, so the
 * rows must be sorted; an address no function holds is given back as itself.
 */
#include "modtool/formats/function_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qr::modimport {
namespace {

const FunctionNameEntry kTable[] = {
    {0x00100000, "FUN_00100000", ""},
    {0x00100040, "Update", "Player::Update"},
    {0x00200000, "Draw", ""},
    {0x002D9CE8, "Last", "Tail::Last"},
};

TEST(FunctionTable, FunctionAtNamesTheContainingFunction) {
  detail::ScopedFunctionTable scoped(kTable);
  struct Case {
    uint32_t address;
    const char* text;
    uint32_t start;
  } cases[] = {
      {0x00100000, "FUN_00100000", 0x00100000},
      {0x000FFFFC, "code at 0x000FFFFC", 0x000FFFFC},
      {0x00100044, "Update Player::Update", 0x00100040},
      {0x001FFFFC, "Update Player::Update", 0x00100040},
      {0x00200010, "Draw", 0x00200000},
      {0x002D9D84, "Last Tail::Last", 0x002D9CE8},
      {0x002D9D88, "code at 0x002D9D88", 0x002D9D88},
  };
  // The last row has no successor to bound it: 0x002D9D84 still belongs to Last, while 0x002D9D88
  // is past its end and names only itself.
  for (const Case& c : cases) {
    uint32_t start = 0;
    EXPECT_EQ(FunctionAt(c.address, &start), c.text);
    EXPECT_EQ(start, c.start) << c.text;
    // A caller that needs no start address may pass null.
    EXPECT_EQ(FunctionAt(c.address, nullptr), c.text);
  }
}

TEST(FunctionTable, IsFunctionStartIsExact) {
  detail::ScopedFunctionTable scoped(kTable);
  for (const auto& e : kTable) EXPECT_TRUE(IsFunctionStart(e.address));
  EXPECT_FALSE(IsFunctionStart(0x00100004));
  EXPECT_FALSE(IsFunctionStart(0x002D9CEC));
  EXPECT_EQ(NextFunctionAfter(0x00100000), 0x00100040u);
  // No row follows the last one, so the largest 32-bit value is returned.
  EXPECT_EQ(NextFunctionAfter(0x002D9CE8), 0xFFFFFFFFu);
}

TEST(FunctionTable, EmptyTableNamesOnlyAddresses) {
  detail::ScopedFunctionTable scoped({});
  uint32_t start = 0;
  EXPECT_EQ(FunctionAt(0x00100000, &start), "code at 0x00100000");
  EXPECT_EQ(start, 0x00100000u);
  EXPECT_FALSE(IsFunctionStart(0x00100000));
}

// The invariants the lookups rely on, for whatever rows are built in.
TEST(FunctionTable, BuiltInRowsKeepTheirInvariants) {
  if (kFunctionNameCount == 0) GTEST_SKIP() << "no built-in retail function table";
  EXPECT_EQ(kFunctionNameCount, 8472u);
  EXPECT_EQ(kFunctionNames.front().address, kCodeStart);
  EXPECT_EQ(kFunctionNames.back().address, 0x002D9CE8u);
  std::set<std::string> names;
  for (size_t i = 0; i < kFunctionNameCount; ++i) {
    const FunctionNameEntry& e = kFunctionNames[i];
    EXPECT_EQ(e.address % 4, 0u);
    if (i > 0) {
      // Strictly rising addresses also rule out duplicates.
      EXPECT_LT(kFunctionNames[i - 1].address, e.address);
    }
    // Fatal checks, because the lines after them read through the name pointer.
    ASSERT_NE(e.name, nullptr);
    ASSERT_NE(e.note, nullptr);
    EXPECT_NE(e.name[0], '\0');
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
  }
}

}  // namespace
}  // namespace qr::modimport
