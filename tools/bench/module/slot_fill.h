#pragma once
// The workloads' class-table fills of their own, checked against the slot's signature as the
// product's fills are (QR_SLOT_METHOD): a method of another signature would make the module's call
// go through the call adapter, which the native side has no counterpart of, so that the two sides
// would not do the same work.

#include "game/core/class_table.h"

namespace bench_fill {

template <u32 kOffset, typename Signature, typename F>
void FillSlot(u32 table, ClassSlot<kOffset, Signature> slot, F method) {
  FillClassSlot(ClassSlotFill{table, CheckedSlotOffset(slot, method), 0, ClassMethod(method)});
}

}  // namespace bench_fill
