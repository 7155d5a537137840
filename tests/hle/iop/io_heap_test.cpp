/*
 * Drives the IOP heap through allocation, freeing, reset and saved state. The heap hands out
 * blocks upward from 0x100000 by moving a break and keeps a list of them, so most checks read the
 * returned address, the break and the list together. Hand-built payloads then test what Restore
 * accepts and that a refused one leaves the heap as it was.
 */
#include "hle/iop/io_heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr {
namespace {

// Four header words, then an address and size pair per block. count is what the header claims and
// blocks_written is what follows it, so a payload can promise more blocks than it carries.
orvo::savestate::Blob Payload(uint32_t version, uint32_t brk, uint32_t drivers, uint32_t count,
                              uint32_t blocks_written) {
  orvo::savestate::Blob blob;
  blob.tag = orvo::savestate::MakeTag("QRIO");
  blob.version = 1;
  for (uint32_t v : {version, brk, drivers, count}) orvo::savestate::PutU32(blob.payload, v);
  for (uint32_t i = 0; i < blocks_written; ++i) {
    orvo::savestate::PutU32(blob.payload, 0x100000 + 16 * i);
    orvo::savestate::PutU32(blob.payload, 16);
  }
  return blob;
}

TEST(IoHeap, AllocatesFromTheBreakInSixteenByteSteps) {
  IoHeap heap;
  EXPECT_EQ(heap.Allocate(0), 0u);
  EXPECT_EQ(heap.Allocate(-5), 0u);
  // Sizes round up to 16: 1 takes 16 bytes, and 17 takes 32, which moves the break from 0x100010
  // to 0x100030.
  EXPECT_EQ(heap.Allocate(1), 0x100000u);
  EXPECT_EQ(heap.heap_break(), 0x100010u);
  EXPECT_EQ(heap.Allocate(17), 0x100010u);
  EXPECT_EQ(heap.heap_break(), 0x100030u);
  ASSERT_EQ(heap.blocks().size(), 2u);
  EXPECT_EQ(heap.blocks()[1].size, 32u);
}

TEST(IoHeap, TheWholeRangeAndNoMore) {
  IoHeap heap;
  // The range is 0x120000 bytes, 0x100000 up to 0x220000. The refused requests must not move the
  // break, or the full-size one after them would no longer fit.
  EXPECT_EQ(heap.Allocate(0x120001), 0u);
  EXPECT_EQ(heap.Allocate(0x7FFFFFFF), 0u);  // rounding must not wrap
  EXPECT_EQ(heap.Allocate(0x120000), 0x100000u);
  EXPECT_EQ(heap.Free(), 0u);
  EXPECT_EQ(heap.Allocate(1), 0u);
  EXPECT_EQ(heap.blocks().size(), 1u);
}

TEST(IoHeap, OnlyTheLastBlockGivesItsSpaceBack) {
  IoHeap heap;
  const uint32_t a = heap.Allocate(32);
  const uint32_t b = heap.Allocate(64);
  EXPECT_EQ(heap.Free(a), 0u);
  EXPECT_EQ(heap.heap_break(), b + 64);  // A's space waits for a reset
  EXPECT_EQ(heap.Free(b), 0u);
  // The break falls to b, 0x100020, and not to a, although a was freed first.
  EXPECT_EQ(heap.heap_break(), b);
  // A block already freed, an address never handed out and an empty heap all give the same error
  // value.
  EXPECT_EQ(heap.Free(b), 0xFFFFFFFFu);
  EXPECT_EQ(heap.Free(0x180000), 0xFFFFFFFFu);
  EXPECT_EQ(IoHeap().Free(0x100000), 0xFFFFFFFFu);
}

TEST(IoHeap, ResetKeepsTheDriverCount) {
  IoHeap heap;
  EXPECT_EQ(heap.LoadDriver("PADMAN.IRX"), 1u);
  // A null name still counts as a driver.
  EXPECT_EQ(heap.LoadDriver(nullptr), 2u);
  heap.Allocate(100);
  heap.Reset();
  EXPECT_TRUE(heap.blocks().empty());
  EXPECT_EQ(heap.heap_break(), 0x100000u);
  EXPECT_EQ(heap.drivers(), 2u);
}

TEST(IoHeap, StateRoundTrips) {
  IoHeap heap;
  heap.LoadDriver("X");
  heap.Allocate(20);
  heap.Allocate(40);
  orvo::savestate::Blob blob;
  heap.Serialize(blob.payload);
  // 16 header bytes plus two blocks of 8. The sizes 20 and 40 are saved rounded, as 32 and 48,
  // which puts the second block at 0x100020.
  ASSERT_EQ(blob.payload.size(), 16u + 16u);
  IoHeap copy;
  std::string reason;
  ASSERT_TRUE(copy.Restore(blob, &reason)) << reason;
  EXPECT_EQ(copy.heap_break(), heap.heap_break());
  EXPECT_EQ(copy.drivers(), 1u);
  ASSERT_EQ(copy.blocks().size(), 2u);
  EXPECT_EQ(copy.blocks()[1].address, 0x100020u);
  EXPECT_EQ(copy.blocks()[1].size, 48u);
}

TEST(IoHeap, RefusedStatesChangeNothing) {
  struct Case {
    orvo::savestate::Blob blob;
    bool restores;
    const char* reason;
  };
  orvo::savestate::Blob short_one = Payload(1, 0x100000, 0, 0, 0);
  short_one.payload.resize(15);
  // A break equal to the end of the range is valid, as on a full heap; one byte past it is not.
  // The count of 4097 is refused as a bad payload and not as a truncated one, so the limit is
  // checked before any block is read.
  const Case cases[] = {
      {Payload(1, 0x220000, 3, 0, 0), true, ""},
      {Payload(1, 0x220001, 3, 0, 0), false, "qr::IoHeap: heap break out of range"},
      {Payload(1, 0x0FFFFF, 3, 0, 0), false, "qr::IoHeap: heap break out of range"},
      {Payload(1, 0x100000, 0, 4097, 0), false, "qr::IoHeap: payload"},
      {Payload(2, 0x100000, 0, 0, 0), false, "qr::IoHeap: payload"},
      {short_one, false, "qr::IoHeap: payload"},
      {Payload(1, 0x100000, 0, 2, 1), false, "qr::IoHeap: payload truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    IoHeap heap;
    // Gives the heap a state unlike any payload's, one block and a break of 0x100040, so that a
    // partly applied restore would show.
    heap.Allocate(64);
    std::string reason;
    EXPECT_EQ(heap.Restore(c.blob, &reason), c.restores);
    EXPECT_EQ(reason, c.reason);
    if (!c.restores) {
      EXPECT_EQ(heap.heap_break(), 0x100040u);
      EXPECT_EQ(heap.blocks().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace qr
