// Guarded reads of the game's records in guest memory for the host's diagnostics (the cutscene
// tools and the probes). Guest memory holds whatever the game and the disc data put there, so
// nothing here trusts an address: a field is read only when all its bytes lie inside the bound
// guest memory (the sum of a record address and an offset is taken in 64 bits, so it never wraps
// past 2^32 into low memory), and reads as 0 otherwise. Game thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "hle/module/guest_memory.h"

namespace qr::diag {

// Whether a record of `size` bytes at `address` is there: a non-zero address whose whole size
// lies inside guest memory.
inline bool Has(uint32_t address, uint64_t size) {
  return address != 0 && GuestMemory() != nullptr && uint64_t(address) + size <= GuestMemorySize();
}

// Host pointer to the `width` bytes at base + offset, or null when any of them is outside or the
// base is 0 (no record: its fields read as 0).
inline const uint8_t* FieldAt(uint32_t base, uint64_t offset, uint64_t width) {
  const uint8_t* memory = GuestMemory();
  const uint64_t at = uint64_t(base) + offset;
  if (memory == nullptr || base == 0 || at > UINT32_MAX || at + width > GuestMemorySize()) {
    return nullptr;
  }
  return memory + at;
}

// The little-endian field at base + offset; 0 when it is not inside guest memory.
template <typename T>
inline T Field(uint32_t base, uint64_t offset = 0) {
  T value{};
  if (const uint8_t* p = FieldAt(base, offset, sizeof(T))) std::memcpy(&value, p, sizeof(T));
  return value;
}
inline uint8_t U8(uint32_t base, uint64_t offset = 0) { return Field<uint8_t>(base, offset); }
inline uint16_t U16(uint32_t base, uint64_t offset = 0) { return Field<uint16_t>(base, offset); }
inline uint32_t U32(uint32_t base, uint64_t offset = 0) { return Field<uint32_t>(base, offset); }
inline int32_t S32(uint32_t base, uint64_t offset = 0) { return Field<int32_t>(base, offset); }
inline uint64_t U64(uint32_t base, uint64_t offset = 0) { return Field<uint64_t>(base, offset); }
inline float F32(uint32_t base, uint64_t offset = 0) { return Field<float>(base, offset); }

// The record address held in the field at base + offset when that record has `size` bytes; else 0.
inline uint32_t Follow(uint32_t base, uint64_t offset, uint64_t size) {
  const uint32_t address = U32(base, offset);
  return Has(address, size) ? address : 0;
}

}  // namespace qr::diag
