// Calls through a retail class table. The object's word at `table_word` (0 for most classes) holds
// the table's guest address; the entry at `offset` holds an s16 this-adjustment (and an s16)
// followed at offset + 4 by the function-table index of the method, which receives the object's
// address plus the adjustment.
#pragma once

#include "game/platform/module.h"

template <typename R, typename... Args>
R CallClassTableAt(const void* object, u32 table_word, u32 offset, Args... args) {
  const u32 self = GuestAddress(object);
  const u32 table = *GuestPointer<const u32>(self + table_word);
  const s16 adjust = *GuestPointer<const s16>(table + offset);
  const u32 function = *GuestPointer<const u32>(table + offset + 4);
  using Method = R (*)(void*, Args...);
  return reinterpret_cast<Method>(static_cast<uintptr_t>(function))(
      GuestPointer<void>(self + static_cast<u32>(static_cast<s32>(adjust))), args...);
}

template <typename R, typename... Args>
R CallClassTable(const void* object, u32 offset, Args... args) {
  return CallClassTableAt<R>(object, 0, offset, args...);
}
