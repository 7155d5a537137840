// Calls of a function-table element whose type the caller does not know: the arguments go as the
// console's EABI registers (8 integers of 64 bits, 8 floats) in one 96-byte block on the data
// stack, floats first. The two trampolines are the runtime's own imports and do not count as
// crossings.
#pragma once

#include "game/platform/module.h"

struct EabiRegisters {
  f32 floats[8];  // block offsets 0 to 31
  u64 ints[8];    // block offsets 32 to 95
};
static_assert(sizeof(EabiRegisters) == 96, "the EABI block is 96 bytes");

// The result word of element `index` called with the registers at the two guest addresses (an i32
// result in the low 32 bits, an f32 as its bit pattern).
QR_IMPORT("CallEabiTrampoline") u64 CallEabiTrampoline(u32 index, u32 ints, u32 floats);
// The same call, returning the f32 held in the result word's low 32 bits.
QR_IMPORT("CallEabiTrampolineF") f32 CallEabiTrampolineF(u32 index, u32 ints, u32 floats);
