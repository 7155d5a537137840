#pragma once
// The guest address map of the kernel model. Main RAM takes almost every access directly; the rest
// goes to the AddressMap (the 16 KiB scratchpad, the 64 KiB hardware-register window, the 4 MiB
// BIOS image, extra regions a host registers) or, for the EE hardware and GS privileged registers,
// to the MmioRouter's handlers. FastMem binds the three together and gives the guest word and byte
// access the kernel calls use.
//
// Guest addresses and counts come from guest code: every range is checked in 64 bits before a
// host pointer is formed. An address with no memory behind it reads 0 and drops writes.
//
// Threading: no locks. Regions and ranges are registered before guest code runs; lookups then
// only read them, from the guest thread that holds the run token (the router's miss bookkeeping is
// written on lookups).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ee/main_memory.h"

namespace orvo::ee {

class Scratchpad {
 public:
  static constexpr uint32_t kSize = 0x4000;  // 16 KiB

  Scratchpad();
  // Host pointer to `offset` when offset + count is at most 16 KiB, else null.
  uint8_t* Pointer(uint32_t offset, uint64_t count);

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

class AddressMap {
 public:
  static constexpr uint32_t kIoBase = 0x10000000;
  static constexpr uint32_t kIoSize = 0x10000;  // 64 KiB
  static constexpr uint32_t kBiosBase = 0x1FC00000;
  static constexpr uint32_t kBiosSize = 0x400000;  // 4 MiB

  struct Region {
    uint32_t base = 0;
    uint32_t length = 0;
    uint8_t* data = nullptr;  // owned elsewhere
    std::string name;
  };

  // Builds the zero-filled hardware-register and BIOS buffers and registers their windows, "io"
  // at 0x10000000 and "bios" at 0x1FC00000.
  AddressMap(MainMemory& ram, Scratchpad& scratchpad);

  // Nothing checks for overlaps; the first registered region that contains an address decides.
  void RegisterHwWindow(uint32_t base, uint32_t length, uint8_t* data, std::string name);
  void RegisterExtraRegion(uint32_t base, uint32_t length, uint8_t* data, std::string name);

  // data + (address - base) when [address, address + count) lies inside the region, else null.
  static uint8_t* InRegion(const Region& region, uint32_t address, uint64_t count);
  // The host bytes behind guest [address, address + count), or null: the scratchpad (bits 28..30
  // set), the hardware windows (0x1xxxxxxx), RAM through every mirror whose low 29 bits are below
  // 32 MiB, the extra regions (by the low 29 bits), the BIOS mirrors.
  uint8_t* Translate(uint32_t address, uint64_t count);

  uint8_t* hardware_registers() { return hw_.get(); }
  uint8_t* bios() { return bios_.get(); }

 private:
  MainMemory& ram_;
  Scratchpad& scratchpad_;
  std::unique_ptr<uint8_t[]> hw_;
  std::unique_ptr<uint8_t[]> bios_;
  std::vector<Region> hw_windows_;
  std::vector<Region> extra_regions_;
};

// A memory-mapped register handler. Nothing in the kernel model implements it.
class MmioHandler {
 public:
  virtual ~MmioHandler() = default;
  virtual uint64_t Read(uint32_t address, uint32_t size) = 0;
  virtual void Write(uint32_t address, uint32_t size, uint64_t value) = 0;
};

class MmioRouter {
 public:
  struct Range {
    uint32_t base = 0;
    uint32_t length = 0;
    MmioHandler* handler = nullptr;
    std::string name;
  };
  // The first access no range handled.
  struct Miss {
    bool recorded = false;
    bool was_write = false;
    uint32_t address = 0;
    uint32_t size = 0;
    uint64_t value = 0;  // a write's value, 0 for a read
  };

  explicit MmioRouter(MmioHandler& fallback);

  // Nothing checks for overlaps; the most recently registered range containing an address wins.
  void Register(uint32_t base, uint32_t length, MmioHandler& handler, std::string name);
  // The handler for an access; with no range, the fallback, and the access's page (address with
  // the low 8 bits cleared) is remembered, the first such access in the miss record.
  MmioHandler& Find(uint32_t address, bool is_write, uint32_t size, uint64_t value);
  uint64_t Read(uint32_t address, uint32_t size);
  void Write(uint32_t address, uint32_t size, uint64_t value);

  const std::set<uint32_t>& unhandled_pages() const { return unhandled_pages_; }
  const Miss& first_miss() const { return miss_; }

 private:
  MmioHandler& fallback_;
  std::vector<Range> ranges_;
  std::set<uint32_t> unhandled_pages_;
  Miss miss_;
};

// The guest memory as the kernel model sees it. Any member may be null: what it would serve then
// reads 0 and drops writes.
struct FastMem {
  MainMemory* ram = nullptr;
  AddressMap* map = nullptr;
  MmioRouter* mmio = nullptr;

  // 32-bit little-endian access: RAM when all four bytes are in it (low 29 bits at most
  // 0x1FFFFFC), the router for 0x1000xxxx and 0x12000000..0x12001FFF, else the map.
  uint32_t Read32(uint32_t address);
  void Write32(uint32_t address, uint32_t value);
  // Whether Read32 of the address has memory behind it (a register counts when a router is bound).
  bool Readable32(uint32_t address);
  // The same for one byte (RAM below 32 MiB by the low 29 bits).
  uint8_t Read8(uint32_t address);
  void Write8(uint32_t address, uint8_t value);

 private:
  static bool IsRegister(uint32_t address);
  uint8_t* Ram(uint32_t offset, uint64_t count);
  uint8_t* Mapped(uint32_t address, uint64_t count);
};

}  // namespace orvo::ee
