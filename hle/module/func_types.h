// Function types of the module runtime. The generated code registers each signature it uses; equal
// signatures get the same id, and every id has a 32-byte identity and a readable name.
#pragma once

#include <cstdint>
#include <string>

namespace qr {

inline constexpr uint32_t kFuncTypeIdentityBytes = 32;

// The 32-byte identity of a registered type (null for an unknown id): the parameter count, the
// result count, then one byte per kind (wasm_rt_type_t + 1), zero-padded.
const uint8_t* FuncTypeIdentity(uint32_t id);
// "(i32, f32) -> nil", "() -> i32"; "(unknown type)" for an id never registered.
std::string FuncTypeName(uint32_t id);
// Same id, or same 32 bytes.
bool FuncTypesEqual(uint32_t a, uint32_t b);
// How many types are registered.
uint32_t FuncTypeCount();

}  // namespace qr
