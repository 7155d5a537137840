// The game fiber's primitives: a stack mapped with a guard, and an x86-64 context switch that saves
// the callee-saved registers and the floating-point control words (MXCSR and the x87 control word).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A suspended fiber's registers, nine 8-byte words (savestates store it verbatim):
//   0 stack pointer, 1 rbx, 2 r12, 3 r13, 4 r14, 5 r15, 6 frame pointer (rbp),
//   7 resume address, 8 floating-point control: bits 0-31 MXCSR, 32-47 x87 control word,
//   bit 63 set when the words are valid. A prepared context has word 8 zero: its first switch keeps
//   the caller's floating-point control state.
struct FiberContext {
  uint64_t words[9];
};
static_assert(sizeof(FiberContext) == 72);

// Maps length + 65,536 bytes at wanted - 65,536 (MAP_FIXED_NOREPLACE), else anywhere, else null;
// the lowest 65,536 bytes become a guard. Returns the usable base (mapping + 65,536).
void* qr_fiber_map_stack(uintptr_t wanted, size_t length, bool* at_wanted);
void qr_fiber_unmap_stack(void* base, size_t length);
// Zeroes the context; its first switch runs function(argument) on the stack [base, base + size),
// starting at the top rounded down to a multiple of 16.
void qr_fiber_prepare(FiberContext* context, void* base, size_t size, void (*function)(void*),
                      void* argument);
// The first code a prepared context runs (assembly): calls the function, traps if it returns.
void qr_fiber_trampoline();
// Saves the current registers into `save` and resumes `resume`.
void qr_fiber_switch(FiberContext* save, const FiberContext* resume);
// The saved frame pointer (word 6), where a stack walk of the suspended fiber starts.
uint64_t qr_fiber_frame_pointer(const FiberContext* context);

}  // extern "C"

namespace qr {
inline constexpr size_t kFiberGuard = 65536;
}
