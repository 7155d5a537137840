// Virtual-call thunks. For each of the 16 call-site signatures the module has 48 slot thunks and
// one pure thunk. The host's vtable patcher puts a slot thunk into a vtable slot whose method has
// another type than its call sites expect and writes the method's table index into the thunk's
// entry of the target table; the thunk then passes its arguments as EABI registers to that method
// through the trampoline, so the call site calls a function of exactly its own type. The pure thunk
// of a signature calls the pure-virtual handler.
#pragma once

#include "game/platform/module.h"

inline constexpr u32 kVtSignatureCount = 16;
inline constexpr u32 kVtSlotThunks = 48;
inline constexpr u32 kVtThunkRows = kVtSignatureCount * (kVtSlotThunks + 1);  // 784

// A row of the thunk table, in the order per signature: its 48 slot thunks, then its pure thunk.
struct VtThunkRow {
  u32 signature;    // 0 to 15
  u32 pure;         // 1 for the pure thunk
  u32 target_slot;  // signature * 48 + n (0 for a pure thunk)
  void (*thunk)();  // its function-table index
};
static_assert(sizeof(VtThunkRow) == 16, "a thunk table row is 16 bytes");

extern "C" {
extern const VtThunkRow qr_vt_thunks[kVtThunkRows];
extern const u32 qr_vt_thunk_count;
extern const u32 qr_vt_signature_count;
// The body that slot thunk n of signature s calls, at entry s * 48 + n (0 until patched).
extern u32 qr_vt_targets[kVtSignatureCount * kVtSlotThunks];
}

// The port of the game's pure-virtual handler: calls the "() -> nil" function whose table index the
// game keeps at its pure-virtual handler word, then returns.
void AbstractMethodCallException();
