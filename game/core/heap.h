// The game heap: one HeapManager at a fixed guest address behind every new and delete of the game.
// Its pool is cut in two: a best-fit heap of blocks behind 16-byte headers on one unordered free
// list, and the AllocatorCache of 4,096-byte pages cut into items of 63 size classes, which serves
// every request of 1 to 4,095 bytes. A free tells the two apart by address. A three-slot ring frees
// queued blocks three background steps later.
#pragma once

#include <stddef.h>

#include "game/core/layout.h"
#include "game/platform/module.h"

struct HeapBlock {
  u32 next_free;      // 0 when used or last
  u32 previous_free;  // 0 when used or first
  u32 previous;       // previous block by address, 0 for the lowest
  u32 size;           // bits 0-30: payload bytes (a multiple of 16); bit 31: free
};
static_assert(sizeof(HeapBlock) == 16);
static_assert(offsetof(HeapBlock, size) == 0x0C);

struct CachePage {
  u32 page;            // page address; on the free page chain: the next free CachePage
  u32 page_size;       // 4,096
  u32 item_size;
  u32 free_item;       // first free item; each free item's first word is the next
  u32 items_per_page;
  u32 free_items;
  u32 previous;        // in the class list
  u32 next;
};
static_assert(sizeof(CachePage) == 32);
static_assert(offsetof(CachePage, next) == 0x1C);

inline constexpr u32 kCacheClassCount = 63;
inline constexpr u32 kCachePageSize = 4096;

struct AllocatorCache {
  u32 page_count;
  u32 records;        // the first CachePage
  u32 classes;        // one u16 class number per page
  u32 pages;          // the first page
  u32 records_again;
  u32 record_bytes;   // page count x 32
  u32 record_size;    // 32
  u32 free_page;      // head of the free page chain
  u32 page_count_again;
  u32 free_pages;
  u32 zero_28;
  u32 zero_2c;
  u32 class_lists[kCacheClassCount];  // head CachePage of each class
};
static_assert(sizeof(AllocatorCache) == 300);
static_assert(offsetof(AllocatorCache, free_pages) == 0x24);
static_assert(offsetof(AllocatorCache, class_lists) == 0x30);

struct HeapManager {
  u32 free_list;      // first free HeapBlock
  u32 first_block;
  u32 heap_end;       // just past the last best-fit block
  u32 free_blocks;
  u32 used_blocks;
  u32 free_bytes;     // payloads + headers of the free blocks
  u32 used_bytes;     // payloads + headers of the used blocks
  u32 pool;
  u32 heap_size;      // bytes given to the best-fit part
  u32 search_steps;
  u32 searches;
  u32 peak_used;
  u32 ready;          // 0: best-fit requests return 0 and best-fit frees are ignored
  u32 rover;          // the free block an allocation last left behind
  u32 tag;
  u32 zero_3c;
  AllocatorCache cache;
  u32 cache_start;    // every address at or above it belongs to the cache
  u32 deferred[3];    // head DeferredFreeNode of each slot
  u32 deferred_slot;  // 0, 1 or 2
};
static_assert(sizeof(HeapManager) == 384);
static_assert(offsetof(HeapManager, ready) == 0x30);
static_assert(offsetof(HeapManager, tag) == 0x38);
static_assert(offsetof(HeapManager, cache) == 0x40);
static_assert(offsetof(HeapManager, cache_start) == 0x16C);
static_assert(offsetof(HeapManager, deferred) == 0x170);
static_assert(offsetof(HeapManager, deferred_slot) == 0x17C);
static_assert(offsetof(HeapManager, free_bytes) == qr::core_layout::kHeapFreeBytes);
static_assert(offsetof(HeapManager, used_bytes) == qr::core_layout::kHeapUsedBytes);
static_assert(offsetof(HeapManager, pool) == qr::core_layout::kHeapPool);
static_assert(offsetof(HeapManager, heap_size) == qr::core_layout::kHeapSize);
static_assert(offsetof(HeapManager, peak_used) == qr::core_layout::kHeapPeakUsed);
static_assert(offsetof(HeapManager, ready) == qr::core_layout::kHeapReady);
static_assert(offsetof(HeapManager, cache) + offsetof(AllocatorCache, page_count) ==
              qr::core_layout::kHeapPageCount);
static_assert(offsetof(HeapManager, cache) + offsetof(AllocatorCache, free_pages) ==
              qr::core_layout::kHeapFreePages);

struct DeferredFreeNode {
  u32 address;  // the block to free
  u32 next;     // next node of the same slot
};
static_assert(sizeof(DeferredFreeNode) == 8);

inline constexpr u32 kHeapPoolSize = 11941392u;
inline constexpr u32 kDiskPoolSize = 17448304u;
inline constexpr u32 kPoolBreak = 0x003F6480u;      // the pools start here
inline constexpr u32 kAlignedMarker = 0xFEDCBA98u;  // at pointer - 12 of a shifted aligned block

// Item size of each class of the AllocatorCache (module data).
extern const u32 kCacheClassSizes[kCacheClassCount];

// Frees the heap refused because the address was not the start of a live item or block: outside
// both parts, inside an item, an item or block already free, an item of a page not in use (module
// data, for diagnostics).
extern u32 qr_heap_refused_frees;

// The four operators, and the heap record.
void* MemoryAllocate(u32 bytes);
void* MemoryAllocate2(u32 bytes);
void MemoryDeallocate2_(void* address);
void MemoryDeallocate_(void* address);
HeapManager* GetHeapManager_();

void* GetMemoryAddress(HeapManager* heap, u32 bytes);
void* HeapAlloc_(HeapManager* heap, u32 bytes);
void* MemoryAllocateAligned(HeapManager* heap, u32 bytes, u32 alignment);
void FreeMemory(HeapManager* heap, void* address);
void FreeHeap_(HeapManager* heap, void* address);

void* CacheAlloc_(AllocatorCache* cache, u32 bytes);
void FreeCache_(AllocatorCache* cache, void* address);
u32 GetIndexBasedOnAllocSize(u32 bytes);
void AllocateMemory(CachePage* page, u32 page_size, u32 item_size, u32 page_address);
u32 GetAvailableAddress(CachePage* page);
void FreeAddress(CachePage* page, u32 item);
void InitAllocatorCache(AllocatorCache* cache, u32 region, u32 region_size);
void InitMemController_(AllocatorCache* cache);
void CreateHeapManager_(HeapManager* heap);
void InitHeapManager_(HeapManager* heap);

void FUN_00204c00(HeapManager* heap, u32 pool, u32 pool_size);
void FUN_00204f60(HeapManager* heap, u32 region, u32 region_size, u32 tag);
HeapBlock* FUN_00205090(HeapManager* heap, HeapBlock* first, u32 size);
s32 FUN_00205158(HeapManager* heap, HeapBlock* block, u32 size);
u32 FUN_00204e98(HeapBlock* block);
void* FUN_002027c8(HeapManager* heap, HeapBlock* block, u32 size);
u32 FUN_002025b8(HeapManager* heap, HeapBlock* block);
void FUN_002055a8(CachePage* page, u32* list_head);
DeferredFreeNode* FUN_00204d78(HeapManager* heap, void* address);
void CollectDeferredFrees(HeapManager* heap);
void FUN_002054b0(void* record, u32 flags);
void FUN_002052f0(void* record, u32 flags);
void FUN_00204ef8(void* record, u32 flags);
void FUN_00182420();  // the heap's exit action: nothing to do
void FUN_002b2230();

namespace Platform::Memory {
void* AllocatePool(unsigned int bytes);
u32 PoolSpace();
void Synchronise();
void BeforeDeviceWrite(void* address, unsigned int bytes);
}  // namespace Platform::Memory
