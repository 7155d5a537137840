// The entries of the retail class tables (virtual_call.h calls through them) and how a port is put
// into one: 8 bytes an entry, an s16 this-adjustment, an s16 that is kept, and the u32
// function-table index of the method. A class names its entries by byte offset, as its call sites
// do (entry n at offset 8 * n).
#pragma once

#include "game/platform/module.h"

struct ClassEntry {
  s16 adjust;    // added to the object's address before the call
  s16 second;
  u32 function;  // function-table index of the method
};
static_assert(sizeof(ClassEntry) == 8, "a class table entry is 8 bytes");

// One method of a class table: the table's guest address, the entry's byte offset, the
// this-adjustment and the port.
struct ClassSlotFill {
  u32 table;
  u32 offset;
  s32 adjust;
  void (*method)();
};

// A method of any type as the erased pointer a fill holds (its function-table index either way).
template <typename F>
inline void (*ClassMethod(F method))() {
  return reinterpret_cast<void (*)()>(method);
}

// Writes one entry's adjustment and method; the second half-word keeps what it held.
inline void FillClassSlot(const ClassSlotFill& fill) {
  ClassEntry* entry = GuestPointer<ClassEntry>(fill.table + fill.offset);
  entry->adjust = static_cast<s16>(fill.adjust);
  entry->function = GuestAddress(reinterpret_cast<const void*>(fill.method));
}
