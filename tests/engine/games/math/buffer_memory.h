/*
 * Backs 32-bit guest addresses with a zero-filled byte vector, using the address as the index;
 * word reads and writes go through one bounds check, while the float helpers index directly.
 */
#pragma once
// Guest memory over a host buffer, for the title maths' processor-state entry points.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/ipu/guest_memory.h"

namespace title {

class BufferMemory : public orvo::ipu::GuestMemory {
 public:
  explicit BufferMemory(size_t size) : bytes_(size, 0) {}
  uint8_t* Translate(uint32_t address, size_t size) override {
    // Summed in 64 bits so a high address cannot wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
    // pass.
    return static_cast<uint64_t>(address) + size <= bytes_.size() ? bytes_.data() + address : nullptr;
  }
  uint32_t Read32(uint32_t address) override {
    uint8_t* p = Translate(address, 4);
    uint32_t v = 0;
    if (p != nullptr) std::memcpy(&v, p, 4);
    return v;
  }
  void Write32(uint32_t address, uint32_t value) override {
    if (uint8_t* p = Translate(address, 4)) std::memcpy(p, &value, 4);
    // Logged even when the store was out of range and dropped.
    writes.push_back(address);
  }
  // Precondition: the whole run lies inside the buffer; these stores do not enter writes.
  void PutFloats(uint32_t address, std::initializer_list<float> values) {
    for (float v : values) {
      std::memcpy(bytes_.data() + address, &v, 4);
      address += 4;
    }
  }
  float Float(uint32_t address) {
    float f;
    std::memcpy(&f, bytes_.data() + address, 4);
    return f;
  }
  std::vector<uint32_t> writes;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace title
