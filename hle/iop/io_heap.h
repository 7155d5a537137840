// qr::IoHeap: the console's I/O processor memory as the game's system calls see it. Drivers are only
// counted; the heap hands out addresses from a fixed range, remembers its blocks and takes back the
// most recent one. No byte of that memory exists: the addresses are bookkeeping the game may keep and
// hand back. The service locator owns the one heap; the game's orve_io_* imports reach it.
//
// Game thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"

namespace qr {

class IoHeap {
 public:
  struct Block {
    uint32_t address = 0;
    uint32_t size = 0;  // the requested size rounded up to a multiple of 16
  };

  static constexpr uint32_t kStart = 0x100000;
  static constexpr uint32_t kEnd = 0x220000;
  // Savestate section "QRIO".
  static constexpr uint32_t kPayloadVersion = 1;
  static constexpr uint32_t kMaxBlocks = 4096;

  // A block of at least `size` bytes at the break; 0 for a size of 0 or less, or when it does not fit.
  uint32_t Allocate(int32_t size);
  // 0 when a block at `address` was freed, 0xFFFFFFFF when there is none. Freeing the last block moves
  // the break back to it; the space of any other block is not handed out again until a reset.
  uint32_t Free(uint32_t address);
  // Bytes left above the break.
  uint32_t Free() const { return kEnd - heap_break_; }
  // No blocks, the break at the start; the driver count stays.
  void Reset();
  // Counts one driver (the name may be null) and gives the new count.
  uint32_t LoadDriver(const char* name);

  void Serialize(std::vector<uint8_t>& payload) const;
  // Replaces the heap with a saved one; on a refusal the reason begins with "qr::IoHeap: " and the
  // heap is left as it was.
  bool Restore(const orvo::savestate::Blob& section, std::string* reason);

  const std::vector<Block>& blocks() const { return blocks_; }
  uint32_t heap_break() const { return heap_break_; }
  uint32_t drivers() const { return drivers_; }

 private:
  std::vector<Block> blocks_;
  uint32_t heap_break_ = kStart;
  uint32_t drivers_ = 0;
};

// The host functions behind the game's orve_io_* imports; each reaches the locator's heap, so a first
// call makes the services up to it.
namespace iop {
void Initialise();
void Restart(uint32_t unused);
// The driver's name is read from guest memory (at most 256 bytes); an unreadable name counts as empty.
uint32_t LoadDriver(uint32_t name_address);
void InitialiseHeap();
uint32_t AllocateHeap(uint32_t size);
uint32_t FreeHeap(uint32_t address);
}  // namespace iop

}  // namespace qr
