#include "game/testkit/builders.h"

#include "game/testkit/qtest.h"

namespace qt {
namespace {

constexpr u32 kPoolEntries = 1024;
ClassEntry g_pool[kPoolEntries];  // the kit's own class tables
u32 g_pool_used;

}  // namespace

__attribute__((noinline)) void FillFreeDataStack(u32 word) {
  volatile u32 room[256];
  for (u32 i = 0; i < 256; ++i) room[i] = word;
}

ClassTable ClassTable::New(u32 entries) {
  if (entries > kPoolEntries - g_pool_used) {
    // The test asked for more class-table entries than the kit holds: say so before the trap, which
    // alone reads only "Unreachable instruction executed".
    Fail(__FILE__, __LINE__,
         "the kit's class-table pool (1,024 entries, qt::ClassTable::New) is used up");
    __builtin_trap();
  }
  ClassTable table(GuestAddress(&g_pool[g_pool_used]));
  g_pool_used += entries;
  return table;
}

}  // namespace qt
