// MainMemory: the console's 32 MiB main RAM as one host buffer, addressed by byte offset. The game
// module's memory is one (hle/module binds it); the kernel model's tests make their own.
#pragma once

#include <cstddef>
#include <cstdint>

// The guest RAM. Allocated and zero-filled once; never grows.
//
// Built with QR_MODULE_GUARD_PAGES, the 32 MiB sit at the start of a reservation of kReservation
// bytes whose rest is inaccessible: every address the game module can form (a 32-bit address plus
// a 32-bit offset, plus the access's width) lies inside it, so module loads and stores need no
// explicit check; a fault in the guard pages becomes the module's out-of-bounds trap
// (hle/module/guard_pages.h).
class MainMemory {
 public:
  static constexpr uint32_t kSize = 0x2000000;  // 33,554,432 bytes
  static constexpr uint64_t kReservation = (uint64_t(1) << 33) + 0x10000;  // 8 GiB + 64 KiB
  // Where a memory is placed when the address is free (the first live memory of a process): the
  // game module's code addresses its memory at this constant (hle/module/module_abi.h), below
  // 2 GiB so that it folds into an instruction's displacement, and above the low addresses that
  // non-PIE programs and benchmark images use. Later memories go anywhere.
  static constexpr uint64_t kModuleBase = 0x60000000;
  // With guard pages, the memory at kModuleBase is mapped a second time this far above its base
  // (the rest of the reservation stays inaccessible): module code may add a 32-bit constant to a
  // 32-bit value in 64 bits, and a sum past 2^32 then reads the bytes of the wrapped sum, or faults
  // where the wrapped sum lies beyond the memory.
  static constexpr uint64_t kMirror = uint64_t(1) << 32;

  MainMemory();
  ~MainMemory();
  MainMemory(const MainMemory&) = delete;
  MainMemory& operator=(const MainMemory&) = delete;

  // Host pointer to [address, address + length), or null when the end lies beyond the memory.
  uint8_t* Pointer(uint32_t address, uint64_t length);
  const uint8_t* Pointer(uint32_t address, uint64_t length) const;
  // Zero-fills every byte.
  void Clear();

  uint8_t* begin() const { return begin_; }
  uint8_t* end() const { return end_; }
  uint64_t size() const { return uint64_t(end_ - begin_); }
  // One past the inaccessible guard pages that follow end(); end() when there are none.
  uint8_t* guard_end() const { return alloc_end_; }
  bool guarded() const { return alloc_end_ > end_; }
  // True when the memory begins at kModuleBase.
  bool at_module_base() const { return reinterpret_cast<uintptr_t>(begin_) == kModuleBase; }
  // True when the bytes are mapped again at begin() + kMirror.
  bool mirrored() const { return mirrored_; }

 private:
  uint8_t* begin_ = nullptr;
  uint8_t* end_ = nullptr;        // one past the last byte in use
  uint8_t* alloc_end_ = nullptr;  // one past the end of the allocation
  bool mirrored_ = false;
};
