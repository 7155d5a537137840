// Writes values at guest addresses before a module test runs: data-image words, class tables,
// strings. Little-endian, as the guest reads them. A write outside guest memory fails the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "hle/module/guest_memory.h"

namespace qr::testkit {

// One entry of a retail class table: 8 bytes, s16 this adjustment, s16, u32 function-table index.
struct ClassSlot {
  int16_t adjust = 0;
  int16_t second = 0;
  uint32_t index = 0;
};

class GuestImage {
 public:
  explicit GuestImage(MainMemory& memory) : memory_(memory) {}

  GuestImage& U8(uint32_t address, uint8_t value);
  GuestImage& U16(uint32_t address, uint16_t value);
  GuestImage& U32(uint32_t address, uint32_t value);
  GuestImage& U64(uint32_t address, uint64_t value);
  GuestImage& F32(uint32_t address, float value);
  // Consecutive u32 words from `address`.
  GuestImage& Words(uint32_t address, std::initializer_list<uint32_t> words);
  GuestImage& Bytes(uint32_t address, const void* data, size_t size);
  // The text and its NUL.
  GuestImage& String(uint32_t address, std::string_view text);
  // Consecutive 8-byte class-table entries from `address`.
  GuestImage& ClassTable(uint32_t address, std::initializer_list<ClassSlot> slots);

  uint32_t ReadU32(uint32_t address) const;
  float ReadF32(uint32_t address) const;

 private:
  uint8_t* At(uint32_t address, size_t size) const;
  MainMemory& memory_;
};

}  // namespace qr::testkit
