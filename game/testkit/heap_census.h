// What the game heap has handed out, for tests that check a record or block went back.
#pragma once

#include "game/core/heap.h"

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
  return GuestPointer<CachePage>(cache.records + 32 * ((a - cache.pages) / kCachePageSize))->item_size;
}

// Blocks in use in the heap's best-fit part (where blocks of a few KiB go).
inline u32 HeapBlocksInUse() { return GetHeapManager_()->used_blocks; }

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
