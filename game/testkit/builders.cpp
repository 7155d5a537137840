#include "game/testkit/builders.h"

namespace qt {
namespace {

constexpr u32 kPoolEntries = 1024;
ClassEntry g_pool[kPoolEntries];  // the kit's own class tables
u32 g_pool_used;

}  // namespace

ClassTable ClassTable::New(u32 entries) {
  if (entries > kPoolEntries - g_pool_used) __builtin_trap();  // the test asked for too much
  ClassTable table(GuestAddress(&g_pool[g_pool_used]));
  g_pool_used += entries;
  return table;
}

}  // namespace qt
