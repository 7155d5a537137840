#pragma once
// GuestMemory: the framework's view of the console's main memory, as a translator from a guest
// address range to host bytes. The host runtime implements it over the game module's memory; the
// framework's title code reads and writes guest bytes only through it.

#include <cstddef>
#include <cstdint>

namespace orvo::ipu {

class GuestMemory {
 public:
  virtual ~GuestMemory() = default;
  // Host pointer to the guest bytes [address, address + size), or null when the range does not
  // lie wholly inside guest memory.
  virtual uint8_t* Translate(uint32_t address, size_t size) = 0;
  // The 32-bit word at `address` in the game's byte order; 0 when it is not inside guest memory.
  virtual uint32_t Read32(uint32_t address) = 0;
  // Stores the word at `address`; nothing when it is not inside guest memory.
  virtual void Write32(uint32_t address, uint32_t value) = 0;
};

}  // namespace orvo::ipu
