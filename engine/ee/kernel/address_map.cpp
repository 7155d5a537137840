/*
 * Resolves guest addresses to host bytes or to register handlers. `FastMem` tries RAM first, then
 * the router's register ranges, then `AddressMap::Translate`, which chooses the memory from the
 * address bits. A lookup gives null unless one block of memory backs the whole range, and FastMem
 * turns null into a zero read or a dropped write. The router never comes back empty: an access no
 * range claims goes to the fallback handler and its page is remembered.
 */
#include "engine/ee/kernel/address_map.h"

#include <cstring>

namespace orvo::ee {
namespace {

// Dropping the top three bits folds the mirrors together: 0x80001000 and 0xA0001000 both become
// 0x00001000.
constexpr uint32_t kLow29 = 0x1FFFFFFF;

// The first region containing `address`, or null.
const AddressMap::Region* Containing(const std::vector<AddressMap::Region>& regions, uint32_t address) {
  for (const AddressMap::Region& region : regions) {
    // The end is formed in 64 bits because a region may reach the top of the address space:
    // 0xFFFF0000 + 0x10000 would be 0 in 32 bits and the region would contain nothing.
    if (region.base <= address && uint64_t(address) < uint64_t(region.base) + region.length) return &region;
  }
  return nullptr;
}

}  // namespace

Scratchpad::Scratchpad() : bytes_(new uint8_t[kSize]()) {}

uint8_t* Scratchpad::Pointer(uint32_t offset, uint64_t count) {
  // The count is tested first so that kSize - count cannot wrap. Four bytes at 0x3FFC pass, four
  // at 0x3FFD do not.
  if (count > kSize || offset > kSize - count) return nullptr;
  return bytes_.get() + offset;
}

AddressMap::AddressMap(MainMemory& ram, Scratchpad& scratchpad)
    : ram_(ram), scratchpad_(scratchpad), hw_(new uint8_t[kIoSize]()), bios_(new uint8_t[kBiosSize]()) {
  // These two are first in the list, so a window registered later cannot take over an address they
  // contain.
  RegisterHwWindow(kIoBase, kIoSize, hw_.get(), "io");
  RegisterHwWindow(kBiosBase, kBiosSize, bios_.get(), "bios");
}

void AddressMap::RegisterHwWindow(uint32_t base, uint32_t length, uint8_t* data, std::string name) {
  hw_windows_.push_back(Region{base, length, data, std::move(name)});
}

void AddressMap::RegisterExtraRegion(uint32_t base, uint32_t length, uint8_t* data, std::string name) {
  extra_regions_.push_back(Region{base, length, data, std::move(name)});
}

uint8_t* AddressMap::InRegion(const Region& region, uint32_t address, uint64_t count) {
  if (address < region.base || region.data == nullptr) return nullptr;
  const uint64_t offset = uint64_t(address) - region.base;
  // Subtracting keeps a huge count from wrapping offset + count. A range that starts inside and
  // runs past the end is refused whole; it does not continue into a neighbouring region.
  if (offset >= region.length || count > region.length - offset) return nullptr;
  return region.data + offset;
}

uint8_t* AddressMap::Translate(uint32_t address, uint64_t count) {
  // Bit 31 is ignored, so 0xF0000010 lands here too. The start wraps every 16 KiB, but a range
  // crossing the end gives null.
  if ((address & 0x70000000u) == 0x70000000u) return scratchpad_.Pointer(address & 0x3FFF, count);
  // A miss here ends the search, so extra regions are not consulted for 0x1xxxxxxx. The BIOS at
  // 0x1FC00000 is found as a window, its mirror 0xBFC00000 further down.
  if ((address >> 28) == 1) {
    const Region* window = Containing(hw_windows_, address);
    return window != nullptr ? InRegion(*window, address, count) : nullptr;
  }
  const uint32_t m = address & kLow29;
  if (m < MainMemory::kSize) return ram_.Pointer(m, count);
  // The match uses the masked address, so a region's base must be given without its top three
  // bits. RAM has already been tried and hides a region below its end; a region in turn hides the
  // BIOS mirrors.
  if (const Region* extra = Containing(extra_regions_, m)) return InRegion(*extra, m, count);
  if (m >= kBiosBase) {
    // m is at most 0x1FFFFFFF, so the offset stays below kBiosSize and the subtraction in the next
    // test cannot wrap.
    const uint64_t offset = m - kBiosBase;
    return count <= kBiosSize - offset ? bios_.get() + offset : nullptr;
  }
  return nullptr;
}

MmioRouter::MmioRouter(MmioHandler& fallback) : fallback_(fallback) {}

void MmioRouter::Register(uint32_t base, uint32_t length, MmioHandler& handler, std::string name) {
  ranges_.push_back(Range{base, length, &handler, std::move(name)});
}

MmioHandler& MmioRouter::Find(uint32_t address, bool is_write, uint32_t size, uint64_t value) {
  // Searching backwards lets a later registration override an earlier one, the reverse of
  // AddressMap's regions.
  for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
    if (it->base <= address && uint64_t(address) < uint64_t(it->base) + it->length) return *it->handler;
  }
  unhandled_pages_.insert(address & 0xFFFFFF00u);
  if (!miss_.recorded) miss_ = Miss{true, is_write, address, size, is_write ? value : 0};
  return fallback_;
}

uint64_t MmioRouter::Read(uint32_t address, uint32_t size) {
  // The handler receives the full guest address, not an offset into its range.
  return Find(address, false, size, 0).Read(address, size);
}

void MmioRouter::Write(uint32_t address, uint32_t size, uint64_t value) {
  Find(address, true, size, value).Write(address, size, value);
}

// Tests the unmasked address: 0x10001000 is a register, while its mirror 0xB0001000 is not and
// goes to the map.
bool FastMem::IsRegister(uint32_t address) {
  return (address >> 16) == 0x1000 || (address & 0xFFFFE000u) == 0x12000000u;
}

uint8_t* FastMem::Ram(uint32_t offset, uint64_t count) {
  return ram != nullptr ? ram->Pointer(offset, count) : nullptr;
}

uint8_t* FastMem::Mapped(uint32_t address, uint64_t count) {
  return map != nullptr ? map->Translate(address, count) : nullptr;
}

uint32_t FastMem::Read32(uint32_t address) {
  const uint32_t m = address & kLow29;
  const uint8_t* p = nullptr;
  // Scratchpad addresses cannot be mistaken for RAM: 0x70000010 masks to 0x10000010, which is
  // above it, and then fails the register test as well.
  if (m <= MainMemory::kSize - 4) {
    p = Ram(m, 4);
  } else if (IsRegister(address)) {
    return mmio != nullptr ? uint32_t(mmio->Read(address, 4)) : 0;
  } else {
    p = Mapped(address, 4);
  }
  uint32_t value = 0;
  // Copying bytes allows a guest address that is not aligned to 4.
  if (p != nullptr) std::memcpy(&value, p, 4);
  return value;
}

// Keeps the branch order of Read32, and must follow it if that changes. A register is answered
// without calling its handler, so asking has no side effect on the device.
bool FastMem::Readable32(uint32_t address) {
  const uint32_t m = address & kLow29;
  if (m <= MainMemory::kSize - 4) return Ram(m, 4) != nullptr;
  if (IsRegister(address)) return mmio != nullptr;
  return Mapped(address, 4) != nullptr;
}

void FastMem::Write32(uint32_t address, uint32_t value) {
  const uint32_t m = address & kLow29;
  uint8_t* p = nullptr;
  if (m <= MainMemory::kSize - 4) {
    p = Ram(m, 4);
  } else if (IsRegister(address)) {
    if (mmio != nullptr) mmio->Write(address, 4, value);
    // Returns even with no router bound, so a register write never lands in the map's "io" buffer.
    return;
  } else {
    p = Mapped(address, 4);
  }
  if (p != nullptr) std::memcpy(p, &value, 4);
}

uint8_t FastMem::Read8(uint32_t address) {
  const uint32_t m = address & kLow29;
  const uint8_t* p = nullptr;
  if (m < MainMemory::kSize) {
    p = Ram(m, 1);
  } else if (IsRegister(address)) {
    // The handler is asked for one byte, and only the low byte of its answer is kept.
    return mmio != nullptr ? uint8_t(mmio->Read(address, 1)) : 0;
  } else {
    p = Mapped(address, 1);
  }
  return p != nullptr ? *p : 0;
}

void FastMem::Write8(uint32_t address, uint8_t value) {
  const uint32_t m = address & kLow29;
  uint8_t* p = nullptr;
  if (m < MainMemory::kSize) {
    p = Ram(m, 1);
  } else if (IsRegister(address)) {
    if (mmio != nullptr) mmio->Write(address, 1, value);
    return;
  } else {
    p = Mapped(address, 1);
  }
  if (p != nullptr) *p = value;
}

}  // namespace orvo::ee
