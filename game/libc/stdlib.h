// The module's C library break, general allocator and exit list (a small part of stdlib.h and
// unistd.h). The break word is a retail global; the game's two pools are the allocator's only users
// and are never handed back, so the allocator takes every block from above the break.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

// Error number of the C library (12: out of memory).
extern "C" int errno;
inline constexpr int kErrorNoMemory = 12;

// sbrk(0) returns the break; sbrk(n) moves it by n bytes and returns the old break, or returns -1
// (all bits set) with errno 12 when the new break would leave the heap range. A break word of 0
// (the library not used yet) stands for the heap base.
extern "C" void* sbrk(s32 increment);

// The general allocator: a block of at least `bytes` bytes, 8-byte aligned, from above the break,
// or 0. `state` is the library's state record (the word CLibraryState); nothing in it is needed
// here.
void* FUN_002cc308(u32 state, u32 bytes);

// The C library's sort of `count` elements of `size` bytes at `base` by `compare` (called
// through the module's function table; negative, zero or positive as a comes before, with or
// after b). Elements that compare equal keep their order. Also known as `FUN_002c7bc0`.
extern "C" void qsort(void* base, size_t count, size_t size,
                      int (*compare)(const void*, const void*));

// The exit list: registers the function-table entry `action` to run at exit (most recent first).
// Returns 0, or -1 when the list is full.
s32 FUN_002c79e8(void (*action)());
// Runs and clears the exit list.
void RunExitList();

// The C library's exit: ends the run with `status` (Platform::System::Exit); does not return.
[[noreturn]] void ProgramExit(s32 status);
