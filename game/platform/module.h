// Basics of game-module code (wasm32): fixed-width types, and the attributes that make a function
// an import from the host or an export of the module. A pointer here is a guest address and a
// function pointer is an index into the module's function table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/platform/types.h"

using namespace qr::scalar;  // u8 ... f64

static_assert(sizeof(void*) == 4, "game-module code is built for wasm32 only");

// A function the host defines, imported under `name` (declare each import once, in game/platform/).
#define QR_IMPORT(name) extern "C" __attribute__((import_module("env"), import_name(name)))
// A function the host calls, exported under `name`.
#define QR_EXPORT(name) extern "C" __attribute__((export_name(name), used))

// The guest address of a host-visible object, and a pointer from a guest address.
inline u32 GuestAddress(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }
template <typename T>
inline T* GuestPointer(u32 address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}
