/*
 * Checks the bounds test that guards access to the 32 MB of guest memory, and that memory starts
 * out and is cleared to zero.
 */
#include "engine/ee/main_memory.h"

#include <gtest/gtest.h>

namespace {

TEST(MainMemory, PointerRefusesRangesBeyondTheEnd) {
  MainMemory mem;
  EXPECT_EQ(mem.size(), 0x2000000u);
  struct Case {
    uint32_t address;
    uint64_t length;
    bool ok;
  };
  // A range may end exactly at the end, so 0x01FFFFF0 + 16 passes and + 17 fails. The last row
  // wraps in 64 bits: 0x10 + 0xFFFFFFFFFFFFFFF8 gives 8, which would look valid if only the sum
  // were compared.
  const Case cases[] = {
      {0, 0x2000000, true},       {0x01FFFFF0, 16, true},     {0x01FFFFF0, 17, false},
      {0xFFFFFFFF, 2, false},     {0x02000000, 0, true},      {0x02000000, 1, false},
      {0, 0xFFFFFFFFFFFFFFFF, false}, {1, 0xFFFFFFFFFFFFFFFF, false}, {0x10, 0xFFFFFFFFFFFFFFF8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " + " << c.length);
    uint8_t* p = mem.Pointer(c.address, c.length);
    EXPECT_EQ(p != nullptr, c.ok);
    if (p != nullptr) {
      EXPECT_EQ(p, mem.begin() + c.address);
    }
    const MainMemory& cm = mem;
    EXPECT_EQ(cm.Pointer(c.address, c.length) != nullptr, c.ok);
  }
}

TEST(MainMemory, StartsZeroAndClearZeroes) {
  MainMemory mem;
  EXPECT_EQ(mem.begin()[0x1234567], 0);
  mem.begin()[5] = 9;
  mem.begin()[0x1FFFFFF] = 7;
  mem.Clear();
  EXPECT_EQ(mem.begin()[5], 0);
  EXPECT_EQ(mem.begin()[0x1FFFFFF], 0);
}

}  // namespace
