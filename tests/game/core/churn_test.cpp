// Long mixed runs of the heap and the disk-data pool: after every step the records stay consistent
// and every live block still holds what was written into it.
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace {

u32 g_seed;
// Each step relies on u32 wrap-around, and the shift drops the low eight bits, which repeat with
// short periods in such a generator. Results are 24 bits wide. A test sets g_seed before its first
// call, so a failing run repeats exactly.
u32 Random() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

// The best-fit blocks tile [first block, heap end), no two free blocks touch, and the counters agree
// with the blocks.
bool BestFitSound(const HeapManager* heap) {
  u32 at = heap->first_block;
  // The first block must name 0 as its previous block; after that, each block must name the one
  // the walk has just left.
  u32 previous = 0;
  u32 free_blocks = 0;
  u32 used_blocks = 0;
  u32 used_bytes = 0;
  bool last_free = false;
  while (at < heap->heap_end) {
    const HeapBlock* block = GuestPointer<HeapBlock>(at);
    // The top bit of size marks a free block and the low 31 bits hold its data bytes. The 16 added
    // below is the block's header, which counts towards used_bytes as well.
    const bool is_free = (block->size & 0x80000000u) != 0;
    if (block->previous != previous || (is_free && last_free)) return false;
    if (is_free) {
      free_blocks += 1;
    } else {
      used_blocks += 1;
      used_bytes += (block->size & 0x7FFFFFFFu) + 16;
    }
    last_free = is_free;
    previous = at;
    at += 16 + (block->size & 0x7FFFFFFFu);
  }
  u32 listed = 0;
  // The bound on listed ends the walk even when the free list loops: it stops at free_blocks + 1,
  // which the final comparison then rejects.
  for (u32 b = heap->free_list; b != 0 && listed <= free_blocks; b = GuestPointer<HeapBlock>(b)->next_free) listed += 1;
  // A last block that overruns the heap leaves at beyond heap_end, so equality is required here
  // and not just the end of the loop.
  return at == heap->heap_end && free_blocks == heap->free_blocks && listed == free_blocks &&
         used_blocks == heap->used_blocks && used_bytes == heap->used_bytes;
}

struct Live {
  u8* data;
  u32 bytes;
  u8 seed;
};

void Stamp(const Live& live) {
  // Only every 61st byte is written, which keeps thousands of checks quick: a 4000-byte block gets
  // 66 stamps, the last at offset 3965. Intact must use the same stride and formula.
  for (u32 i = 0; i < live.bytes; i += 61) live.data[i] = static_cast<u8>(live.seed + i);
}
bool Intact(const Live& live) {
  for (u32 i = 0; i < live.bytes; i += 61) {
    if (live.data[i] != static_cast<u8>(live.seed + i)) return false;
  }
  return true;
}

}  // namespace

QT_TEST(HeapChurn, MixedSizesKeepTheHeapSound) {
  g_seed = 7;
  HeapManager* heap = GetHeapManager_();
  Live live[96] = {};
  for (u32 step = 0; step < 4000; ++step) {
    Live& slot = live[Random() % 96];
    // A slot that is still in use is checked and released before it is filled again, so at most 96
    // blocks are live at a time.
    if (slot.data != nullptr) {
      QT_ASSERT_TRUE(Intact(slot));
      if ((step & 7) == 0) {
        FUN_00204d78(heap, slot.data);
      } else {
        MemoryDeallocate2_(slot.data);
      }
      slot.data = nullptr;
    }
    const u32 r = Random();
    // About a quarter of the requests are large, from 4096 to some 54000 bytes, and the rest are
    // at most 4000, so both ranges are mixed in one run.
    const u32 bytes = (r & 3) == 0 ? 4096 + r % 50000 : 1 + r % 4000;
    slot.data = static_cast<u8*>((r & 31) == 1 ? MemoryAllocateAligned(heap, bytes, 64u << (r % 4))
                                                 : MemoryAllocate(bytes));
    QT_ASSERT_TRUE(slot.data != nullptr);
    slot.bytes = bytes;
    slot.seed = static_cast<u8>(step);
    Stamp(slot);
    if ((step & 15) == 0) CollectDeferredFrees(heap);
    if ((step & 63) == 0) QT_ASSERT_TRUE(BestFitSound(heap));
  }
  for (Live& slot : live) {
    if (slot.data != nullptr) QT_EXPECT_TRUE(Intact(slot));
    MemoryDeallocate_(slot.data);
  }
  // The totals below are compared only after these passes; with all blocks back, the best-fit area
  // must have merged into a single free block.
  for (u32 i = 0; i < 3; ++i) CollectDeferredFrees(heap);
  QT_EXPECT_TRUE(BestFitSound(heap));
  QT_EXPECT_EQ(heap->used_blocks, 0u);
  QT_EXPECT_EQ(heap->free_blocks, 1u);
  QT_EXPECT_EQ(heap->cache.free_pages, 963u);
}

namespace {

// As in the pool tests: the blocks tile the pool and the buckets hold exactly the free blocks.
bool PoolSound(const DiskManager* m) {
  u32 at = m->pool_start;
  u32 free_blocks = 0;
  bool last_free = false;
  for (u32 n = m->first_block; n != 0; n = GuestPointer<DiskNode>(n)->next) {
    const DiskNode* node = GuestPointer<DiskNode>(n);
    const bool is_free = (node->flags & 0xF) == kDiskFree;
    // Because data must equal the running address, a gap or an overlap fails at the first block it
    // touches, and so do two neighbouring free blocks.
    if (node->data != at || (is_free && last_free)) return false;
    free_blocks += is_free ? 1 : 0;
    last_free = is_free;
    at += node->size;
  }
  return at == m->pool_end && free_blocks == m->free_blocks;
}

}  // namespace

QT_TEST(DiskChurn, MovesAndReleasesKeepDataAndPoolSound) {
  g_seed = 11;
  DiskManager* m = GetDiskManager_();
  struct Handle {
    s32 id;
    u32 bytes;
    u8 seed;
  } handles[64];
  for (Handle& h : handles) h.id = -1;
  for (u32 step = 0; step < 1500; ++step) {
    Handle& h = handles[Random() % 64];
    if (h.id >= 0) {
      // The address is looked up again on each visit, since the compaction steps between visits
      // can move the data. A pointer kept from an earlier step could be stale.
      const u8* data = static_cast<const u8*>(FUN_00205c70(m, &h.id));
      QT_ASSERT_TRUE(data != nullptr);
      for (u32 i = 0; i < h.bytes; i += 97) QT_ASSERT_EQ(data[i], static_cast<u8>(h.seed + i));
      DiskRelease(m, &h.id);
      // The test marks the slot empty itself; any negative id sends the next visit to the
      // allocation branch.
      h.id = -2;
    } else {
      const u32 r = Random();
      // Odd r gives up to 2000 bytes and even r up to about 150000, so small nodes end up between
      // large ones and leave holes worth compacting.
      h.bytes = 1 + (r & 1 ? r % 2000 : r % 150000);
      h.seed = static_cast<u8>(r);
      // Bit 3 of r picks an immediate or a deferred release, so both paths run against moves in
      // progress. The 0 before it means that the data is readable at once.
      GetDiskNodeIndex(&h.id, m, h.bytes, 0, (r >> 3) & 1);
      QT_ASSERT_TRUE(h.id >= 0);
      u8* data = static_cast<u8*>(FUN_00205c70(m, &h.id));
      for (u32 i = 0; i < h.bytes; i += 97) data[i] = static_cast<u8>(h.seed + i);
    }
    // The background step: incremental moves, sometimes an adjacent one, the request service.
    DiskCompactStep(m, 0);
    DiskCompactStep(m, 0);
    if ((step & 3) == 0) DiskCompactStep(m, 1);
    DiskProcessReleases(m);
    if ((step & 31) == 0) QT_ASSERT_TRUE(PoolSound(m));
  }
  FUN_00203de0(m);
  QT_EXPECT_TRUE(PoolSound(m));
  QT_EXPECT_GT(qr::guest::DiskMovedBytes(), 0u);  // incremental moves took part
  for (Handle& h : handles) {
    if (h.id < 0) continue;
    const u8* data = static_cast<const u8*>(GetReadDiskDataPosition_(m, &h.id));
    QT_ASSERT_TRUE(data != nullptr);
    for (u32 i = 0; i < h.bytes; i += 97) QT_ASSERT_EQ(data[i], static_cast<u8>(h.seed + i));
    DiskRelease(m, &h.id);
  }
  // Steps are repeated until one reports no work. The limit keeps a compaction that never settles
  // from hanging the run.
  for (u32 i = 0; i < 100000 && DiskCompactStep(m, 0) != 0; ++i) {
  }
  FUN_00203de0(m);
  QT_EXPECT_EQ(m->ids_in_use, 0u);
  QT_EXPECT_EQ(m->free_blocks, 1u);
  QT_EXPECT_TRUE(PoolSound(m));
}
