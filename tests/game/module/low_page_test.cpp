// Writes through guest address 0, as an unchecked refused allocation would make them: the kit
// sees each one in the lowest guest page (its host file checks where, and keeps these tests from
// failing for it).
#include "game/platform/types.h"
#include "game/testkit/qtest.h"

namespace {

// Address 0 from a place the compiler cannot see through.
volatile u32 g_null = 0;

u8* Null() { return reinterpret_cast<u8*>(static_cast<uintptr_t>(g_null)); }

}  // namespace

QT_TEST(LowPage, AClearThroughZero) {
  u8* p = Null();
  for (u32 i = 0; i < 16; ++i) p[i] = 0;
}

QT_TEST(LowPage, AFillThroughZero) {
  u8* p = Null();
  for (u32 i = 0; i < 8; ++i) p[i] = 0xFF;
}

QT_TEST(LowPage, AWordWrittenAtAnOffset) {
  volatile u32* p = reinterpret_cast<volatile u32*>(Null() + 100);
  *p = 0;
}

QT_TEST(LowPage, ReadsOnly) {
  const volatile u8* p = Null();
  u32 sum = 0;
  for (u32 i = 0; i < 16; ++i) sum += p[i];
  QT_EXPECT_GT(sum, 0u);  // the kit's pattern, never zeros
}
