#include "game/testkit/builders.h"

#include "game/testkit/qtest.h"

namespace qt {
namespace {

constexpr u32 kPoolEntries = 1024;
ClassEntry g_pool[kPoolEntries];  // the kit's own class tables
u32 g_pool_used;

}  // namespace

ClassTable ClassTable::New(u32 entries) {
  if (entries > kPoolEntries - g_pool_used) {
    // Past the pool (module data, whose room every test module shares) the tables come from the
    // game heap; a heap with no room says so before the trap, which alone reads only
    // "Unreachable instruction executed".
    void* block = entries <= 0x10000000u ? MemoryAllocate(entries * sizeof(ClassEntry)) : nullptr;
    if (block == nullptr) {
      Fail(__FILE__, __LINE__,
           "the kit's class-table pool (1,024 entries, qt::ClassTable::New) is used up and the "
           "game heap has no room for more");
      __builtin_trap();
    }
    memset(block, 0, entries * sizeof(ClassEntry));
    return ClassTable(GuestAddress(block));
  }
  ClassTable table(GuestAddress(&g_pool[g_pool_used]));
  g_pool_used += entries;
  return table;
}

}  // namespace qt
