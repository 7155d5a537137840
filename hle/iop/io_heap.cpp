/*
 * Hands out addresses by moving a break upward through a fixed range, keeping the live blocks in
 * allocation order. The last block in the list is the one nearest the break, which is how Free
 * knows whether the break may move back. Serialize and Restore share one layout of 32-bit words,
 * and the iop functions pass the game's calls on to the service locator's heap.
 */
#include "hle/iop/io_heap.h"

#include <cstdio>

#include "engine/base/bytes.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/module/guest_memory.h"

namespace qr {
uint32_t IoHeap::Allocate(int32_t size) {
  if (size <= 0) return 0;
  // A size of 20 becomes 32, so the first block is at 0x100000 and the break moves to 0x100020.
  // The sum is 64-bit, so a huge size fails the range test instead of wrapping.
  const uint64_t rounded = (uint64_t(uint32_t(size)) + 15) & ~uint64_t(15);
  const uint64_t next = uint64_t(heap_break_) + rounded;
  if (next < kStart || next > kEnd) return 0;
  blocks_.push_back(Block{heap_break_, uint32_t(rounded)});
  const uint32_t address = heap_break_;
  heap_break_ = uint32_t(next);
  return address;
}

uint32_t IoHeap::Free(uint32_t address) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].address != address) continue;
    // With blocks A, B and C, freeing B leaves the break alone; freeing C then moves it to C's
    // address, above B's gap.
    if (i + 1 == blocks_.size()) heap_break_ = address;
    blocks_.erase(blocks_.begin() + long(i));
    return 0;
  }
  return 0xFFFFFFFFu;
}

void IoHeap::Reset() {
  blocks_.clear();
  heap_break_ = kStart;
}

uint32_t IoHeap::LoadDriver(const char* name) {
  drivers_ += 1;
  if (GetSettings().verbose) {
    std::fprintf(stderr, "[quillrun] io: LoadDriver(%s) -> %d (native)\n", name ? name : "",
                 int(drivers_));
  }
  return drivers_;
}

void IoHeap::Serialize(std::vector<uint8_t>& payload) const {
  orvo::bytes::Append32(payload, kPayloadVersion);
  orvo::bytes::Append32(payload, heap_break_);
  orvo::bytes::Append32(payload, drivers_);
  orvo::bytes::Append32(payload, uint32_t(blocks_.size()));
  for (const Block& b : blocks_) {
    orvo::bytes::Append32(payload, b.address);
    orvo::bytes::Append32(payload, b.size);
  }
}

bool IoHeap::Restore(const orvo::savestate::Blob& section, std::string* reason) {
  const std::vector<uint8_t>& p = section.payload;
  auto fail = [&](const char* why) {
    if (reason) *reason = std::string("qr::IoHeap: ") + why;
    return false;
  };
  if (p.size() < 16) return fail("payload");
  const uint32_t version = orvo::bytes::Load32(&p[0]);
  const uint32_t brk = orvo::bytes::Load32(&p[4]);
  const uint32_t drivers = orvo::bytes::Load32(&p[8]);
  const uint32_t count = orvo::bytes::Load32(&p[12]);
  if (version != kPayloadVersion || count > kMaxBlocks) return fail("payload");
  // Each block takes 8 bytes after the 16-byte header, so a count of 2 needs 32 bytes. Members are
  // assigned only after the last check.
  if (p.size() < 16 + 8 * uint64_t(count)) return fail("payload truncated");
  if (brk < kStart || brk > kEnd) return fail("heap break out of range");
  std::vector<Block> blocks(count);
  for (uint32_t i = 0; i < count; ++i) {
    blocks[i].address = orvo::bytes::Load32(&p[16 + 8 * i]);
    blocks[i].size = orvo::bytes::Load32(&p[20 + 8 * i]);
  }
  blocks_ = std::move(blocks);
  heap_break_ = brk;
  drivers_ = drivers;
  return true;
}

namespace iop {

void Initialise() { Services::Get().io(); }
void Restart(uint32_t) { Services::Get().io(); }

uint32_t LoadDriver(uint32_t name_address) {
  IoHeap& heap = Services::Get().io();
  const char* name = GuestString(name_address, 256);
  return heap.LoadDriver(name ? name : "");
}

void InitialiseHeap() { Services::Get().io().Reset(); }
// A size of 0x80000000 or more turns negative in the cast and gets 0.
uint32_t AllocateHeap(uint32_t size) { return Services::Get().io().Allocate(int32_t(size)); }
uint32_t FreeHeap(uint32_t address) { return Services::Get().io().Free(address); }

}  // namespace iop
}  // namespace qr
