// What the game heap has handed out, for tests that check a record or block went back.
#pragma once

#include "game/core/heap.h"
#include "game/libc/string.h"

namespace qt {

// Items in use in the game heap's cache (where small records and texts go).
inline u32 HeapItemsInUse() {
  const HeapManager* heap = GetHeapManager_();
  u32 free_items = 0, items = 0;
  for (u32 p = 0; p < heap->cache.page_count; ++p) {
    const CachePage* page = GuestPointer<CachePage>(heap->cache.records + 32 * p);
    if (page->page != heap->cache.pages + p * kCachePageSize) continue;
    free_items += page->free_items;
    items += page->items_per_page;
  }
  return items - free_items;
}

// The item size of the cache's size class whose page holds `item`; 0 for an address outside the
// cache's pages (a best-fit block).
inline u32 HeapItemBytes(const void* item) {
  const AllocatorCache& cache = GetHeapManager_()->cache;
  const u32 a = GuestAddress(item);
  if (a < cache.pages || a - cache.pages >= cache.page_count * kCachePageSize) return 0;
  return GuestPointer<CachePage>(cache.records + 32 * ((a - cache.pages) / kCachePageSize))
      ->item_size;
}

// Blocks in use in the heap's best-fit part (where blocks of a few KiB go).
inline u32 HeapBlocksInUse() { return GetHeapManager_()->used_blocks; }

// Live items of the cache and blocks in use of the best-fit part whose first `length` bytes are
// `bytes` (an aligned block from its shifted start): the blocks a text or a file was read into,
// for a test that checks they went back among the many others a step keeps. A free item's first
// word is the next free one, so a cache item on a page's free chain is passed over.
inline u32 HeapItemsHolding(const void* bytes, u32 length) {
  const HeapManager* heap = GetHeapManager_();
  const AllocatorCache& cache = heap->cache;
  constexpr u32 kMostItems = kCachePageSize / 4;
  u32 found = 0;
  for (u32 p = 0; p < cache.page_count; ++p) {
    const CachePage* page = GuestPointer<CachePage>(cache.records + 32 * p);
    const u32 size = page->item_size;
    if (page->page != cache.pages + p * kCachePageSize || size == 0 || size < length) continue;
    u32 free[kMostItems / 32] = {};  // a bit per item
    const u32 items = page->items_per_page < kMostItems ? page->items_per_page : kMostItems;
    for (u32 f = page->free_item, n = 0; f >= page->page && n < items; ++n) {
      const u32 i = (f - page->page) / size;
      if (i >= items) break;
      free[i / 32] |= 1u << (i % 32);
      f = *GuestPointer<u32>(f);
    }
    for (u32 i = 0; i < items; ++i) {
      const void* item = GuestPointer<void>(page->page + i * size);
      if ((free[i / 32] >> (i % 32) & 1u) == 0 && memcmp(item, bytes, length) == 0) found += 1;
    }
  }
  for (u32 b = heap->first_block; b >= heap->first_block && b + 16 <= heap->heap_end;) {
    const HeapBlock* block = GuestPointer<HeapBlock>(b);
    const u32 payload = block->size & 0x7FFFFFFFu;
    const u32 end = b + 16 + payload;
    if ((block->size & 0x80000000u) == 0) {
      u32 start = b + 16;
      for (u32 shift = 16; shift < payload && shift <= 0x10000u; shift += 16) {
        const u32* words = GuestPointer<u32>(b + 16 + shift - 12);
        if (words[0] == kAlignedMarker && words[1] == b) {
          start = b + 16 + shift;
          break;
        }
      }
      const bool holds =
          start + length <= end && memcmp(GuestPointer<void>(start), bytes, length) == 0;
      if (holds) found += 1;
    }
    b = end;
  }
  return found;
}

// Fills every size class of the heap's cache until it refuses, so that the next request of 1 to
// 4,095 bytes answers 0 (the best-fit part keeps its room).
inline void ExhaustHeapCache() {
  while (MemoryAllocate(4095) != nullptr) {
  }
  for (u32 c = 0; c < kCacheClassCount; ++c) {
    while (MemoryAllocate(kCacheClassSizes[c]) != nullptr) {
    }
  }
}

// Fills the whole heap (the best-fit part, then every class of the cache) until it refuses every
// request: a heap as full as a long game may leave it.
inline void FillHeap() {
  HeapManager* heap = GetHeapManager_();
  for (u32 bytes = 1u << 24; bytes >= 16; bytes /= 2) {
    while (HeapAlloc_(heap, bytes) != nullptr) {
    }
  }
  ExhaustHeapCache();
}

}  // namespace qt
