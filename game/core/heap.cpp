// The game heap (see heap.h). Every record lives in guest memory and is reached by its guest
// address.
#include "game/core/heap.h"

#include "game/guest_map.h"
#include "game/libc/stdlib.h"
#include "game/libc/string.h"

const u32 kCacheClassSizes[kCacheClassCount] = {
    4,    8,    12,   16,   20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,  64,
    68,   72,   76,   80,   84,  88,  92,  96,  100, 104, 108, 112, 116, 120, 124, 128,
    132,  136,  140,  144,  148, 156, 160, 168, 176, 184, 192, 204, 208, 224, 240, 256,
    272,  288,  304,  336,  368, 400, 448, 512, 576, 672, 816, 1024, 1360, 2048, 4096};

u32 qr_heap_refused_frees;

namespace {

// Flag of AllocatePool: 1 once the break has been checked (module data, 0 at instantiation).
u8 g_pool_break_checked;

// The items handed out from the pages of the last cache laid out (the game heap's), one bit per
// 4-byte word of its pages (every item starts on a word): a cache free is taken only for a marked
// item, so a double free can never put a live item on a free chain. Module data; a page past the
// marks (a larger cache laid out elsewhere) is checked by walking its free chain instead.
constexpr u32 kMarkedPages = 963;  // the game heap's cache in normal play
constexpr u32 kMarkWordsPerPage = kCachePageSize / 4 / 32;
u32 g_cache_marks[kMarkedPages * kMarkWordsPerPage];
u32 g_marked_pages;       // the first page of the marked cache (0: none)
u32 g_marked_page_count;  // how many of its pages the marks cover

constexpr u32 kFreeBit = 0x80000000u;
constexpr u32 kCacheRecordSize = 32;
constexpr u32 kCacheBytesPerPage = kCacheRecordSize + kCachePageSize + 2;  // record, page, class

inline HeapBlock* Block(u32 address) { return GuestPointer<HeapBlock>(address); }
inline CachePage* Page(u32 address) { return GuestPointer<CachePage>(address); }
inline u32& Word(u32 address) { return *GuestPointer<u32>(address); }
inline u32 Payload(const HeapBlock* block) { return block->size & ~kFreeBit; }
inline bool IsFree(const HeapBlock* block) { return (block->size & kFreeBit) != 0; }

HeapManager* TheHeap() { return reinterpret_cast<HeapManager*>(qr::guest::HeapManagerRecord()); }

void UnlinkFree(HeapManager* heap, HeapBlock* block) {
  if (block->previous_free != 0) {
    Block(block->previous_free)->next_free = block->next_free;
  } else if (heap->free_list == GuestAddress(block)) {
    heap->free_list = block->next_free;
  }
  if (block->next_free != 0) Block(block->next_free)->previous_free = block->previous_free;
  block->next_free = 0;
  block->previous_free = 0;
}

void PushFree(HeapManager* heap, HeapBlock* block) {
  block->previous_free = 0;
  block->next_free = heap->free_list;
  if (heap->free_list != 0) Block(heap->free_list)->previous_free = GuestAddress(block);
  heap->free_list = GuestAddress(block);
}

void MoveToUsed(HeapManager* heap, u32 bytes) {
  heap->free_bytes -= bytes;
  heap->used_bytes += bytes;
  if (heap->used_bytes > heap->peak_used) heap->peak_used = heap->used_bytes;
}

// The mark bit of the item at `item` (false for an address outside the marked pages).
bool MarkPosition(u32 item, u32* word, u32* bit) {
  if (g_marked_pages == 0 || item < g_marked_pages || (item & 3u) != 0) return false;
  const u32 offset = item - g_marked_pages;
  if (offset / kCachePageSize >= g_marked_page_count) return false;
  *word = offset / 128;
  *bit = 1u << ((offset / 4) % 32);
  return true;
}

void SetMark(u32 item, bool live) {
  u32 word, bit;
  if (!MarkPosition(item, &word, &bit)) return;
  if (live) g_cache_marks[word] |= bit; else g_cache_marks[word] &= ~bit;
}

// Clears the marks of one page (every item free).
void ClearPageMarks(u32 page_address) {
  u32 word, bit;
  if (!MarkPosition(page_address, &word, &bit)) return;
  memset(&g_cache_marks[word], 0, kMarkWordsPerPage * 4);
}

// Whether `item` is a live item of `page` (in use, at an item boundary, not on its free chain).
bool IsLiveItem(const AllocatorCache* cache, const CachePage* page, u32 index, u32 item) {
  const u32 page_address = cache->pages + index * kCachePageSize;
  if (page->page != page_address || page->item_size == 0) return false;  // a free page
  const u32 offset = item - page_address;
  if (offset % page->item_size != 0 || offset / page->item_size >= page->items_per_page)
    return false;
  u32 word, bit;
  if (MarkPosition(item, &word, &bit)) return (g_cache_marks[word] & bit) != 0;
  u32 link = page->free_item;
  for (u32 n = 0; link != 0 && n < page->items_per_page; ++n, link = Word(link)) {
    if (link == item) return false;
  }
  return true;
}

// Lays out `count` pages of the cache over the region from `start`: records, pages, class array.
void LayOutCache(AllocatorCache* cache, u32 start, u32 count) {
  cache->page_count = count;
  cache->records = start;
  cache->pages = start + count * kCacheRecordSize;
  cache->classes = cache->pages + count * kCachePageSize;
  cache->records_again = start;
  cache->record_bytes = count * kCacheRecordSize;
  cache->record_size = kCacheRecordSize;
  cache->page_count_again = count;
  cache->free_pages = count;
  cache->free_page = 0;
  if (count >= 1) {
    for (u32 k = 0; k + 1 < count; ++k)
      Word(start + k * kCacheRecordSize) = start + (k + 1) * kCacheRecordSize;
    Word(start + (count - 1) * kCacheRecordSize) = 0;
    cache->free_page = start;
  }
  memset(cache->class_lists, 0, sizeof(cache->class_lists));
  g_marked_pages = cache->pages;
  g_marked_page_count = count < kMarkedPages ? count : kMarkedPages;
  memset(g_cache_marks, 0, g_marked_page_count * kMarkWordsPerPage * 4);
}

// The best-fit part alone over [region, region + budget): one free block.
void LayOutBestFit(HeapManager* heap, u32 region, u32 budget) {
  const u32 first = (region + 15u) & ~15u;
  const s64 room = static_cast<s64>(region) + budget - first - 16;
  const u32 payload = room > 0 ? static_cast<u32>(room) & ~15u : 0u;
  HeapBlock* block = Block(first);
  block->previous = 0;
  block->next_free = 0;
  block->previous_free = 0;
  block->size = payload | kFreeBit;
  heap->rover = first;
  heap->first_block = first;
  heap->free_list = first;
  heap->heap_size = budget;
  heap->pool = region;
  heap->used_blocks = 0;
  heap->used_bytes = 0;
  heap->search_steps = 0;
  heap->searches = 0;
  heap->peak_used = 0;
  heap->free_bytes = budget;
  heap->ready = 1;
  heap->free_blocks = 1;
  heap->heap_end = first + payload + 16;
}

// The block header of a best-fit pointer (at least 16 bytes into the part).
u32 BlockOf(u32 a) { return Word(a - 12) == kAlignedMarker ? Word(a - 8) : a - 16; }

// Whether `a` is the pointer of a used block: its header lies in the part, is not free, and
// agrees with the blocks around it (the previous one ends at it, the next one names it).
bool IsLiveBlock(const HeapManager* heap, u32 a) {
  const u32 b = BlockOf(a);
  if (b < heap->first_block || b >= heap->heap_end || (b & 15u) != 0) return false;
  const HeapBlock* block = Block(b);
  if (IsFree(block)) return false;
  const u32 next = b + 16 + Payload(block);
  if (next > heap->heap_end || next < b) return false;
  if (next < heap->heap_end && Block(next)->previous != b) return false;
  if (block->previous == 0) return b == heap->first_block;
  const u32 p = block->previous;
  return p >= heap->first_block && p < b && p + 16 + Payload(Block(p)) == b;
}

// Construction and set-up of the game heap, as every operator does first.
HeapManager* ReadyHeap() {
  HeapManager* heap = TheHeap();
  if (qr::guest::HeapConstructed() == 0) {
    CreateHeapManager_(heap);
    InitMemController_(&heap->cache);
    qr::guest::HeapConstructed() = 1;
    FUN_002c79e8(&FUN_00182420);
  }
  if (qr::guest::HeapSetUp() == 0) {
    const u32 brk = GuestAddress(sbrk(0));
    qr::guest::HeapSetUp() = 1;
    // A break past the end of the pools' range leaves no pool: every request then returns 0.
    const u32 size =
        brk < kPoolBreak ? kHeapPoolSize : (brk < 0x00F59A90u ? 0x00F59A90u - brk : 0u);
    void* pool = size != 0 ? Platform::Memory::AllocatePool(size) : nullptr;
    qr::guest::HeapPool() = GuestAddress(pool);
    if (pool != nullptr) FUN_00204c00(heap, GuestAddress(pool), size);
  }
  return heap;
}

// The best-fit search and take of `size` bytes (a multiple of 16), 0 when no block fits.
void* BestFit(HeapManager* heap, u32 size) {
  HeapBlock* best = FUN_00205090(heap, Block(heap->free_list), size);
  if (best == nullptr) return nullptr;
  return FUN_002027c8(heap, best, size);
}

}  // namespace

// --- the operators -----------------------------------------------------------------------------

void* MemoryAllocate(u32 bytes) { return GetMemoryAddress(ReadyHeap(), bytes); }
void* MemoryAllocate2(u32 bytes) { return GetMemoryAddress(ReadyHeap(), bytes); }
void MemoryDeallocate2_(void* address) { FreeMemory(ReadyHeap(), address); }
void MemoryDeallocate_(void* address) { FreeMemory(ReadyHeap(), address); }
HeapManager* GetHeapManager_() { return ReadyHeap(); }

void* operator new(size_t bytes) { return MemoryAllocate(bytes); }
void* operator new[](size_t bytes) { return MemoryAllocate2(bytes); }
void operator delete(void* address) noexcept { MemoryDeallocate2_(address); }
void operator delete[](void* address) noexcept { MemoryDeallocate_(address); }
void operator delete(void* address, size_t) noexcept { MemoryDeallocate2_(address); }
void operator delete[](void* address, size_t) noexcept { MemoryDeallocate_(address); }

// --- requests and frees ----------------------------------------------------------------------

void* GetMemoryAddress(HeapManager* heap, u32 bytes) {
  if (bytes < kCachePageSize) return CacheAlloc_(&heap->cache, bytes);
  return HeapAlloc_(heap, bytes);
}

void* HeapAlloc_(HeapManager* heap, u32 bytes) {
  if (heap->ready == 0) return nullptr;
  heap->searches += 1;
  if (bytes > 0x7FFFFFF0u) return nullptr;  // no block is that large; rounding would wrap
  return BestFit(heap, (bytes + 15u) & ~15u);
}

void* MemoryAllocateAligned(HeapManager* heap, u32 bytes, u32 alignment) {
  if (heap->ready == 0) return nullptr;
  heap->searches += 1;
  // Alignments come from game data: only powers of two can be served.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || bytes > 0x3FFFFFFFu ||
      alignment > 0x10000000u) {
    return nullptr;
  }
  const u32 size = (bytes - bytes % alignment + 2 * alignment + 14) & ~15u;
  void* payload = BestFit(heap, size);
  if (payload == nullptr) return nullptr;
  const u32 p = GuestAddress(payload);
  if (p % alignment == 0) return payload;
  const u32 result = (p + alignment - 1) & ~(alignment - 1);
  Word(result - 12) = kAlignedMarker;
  Word(result - 8) = p - 16;
  return GuestPointer<void>(result);
}

void FreeMemory(HeapManager* heap, void* address) {
  if (address == nullptr) return;
  if (GuestAddress(address) >= heap->cache_start) {
    FreeCache_(&heap->cache, address);
    return;
  }
  FreeHeap_(heap, address);
}

void FreeHeap_(HeapManager* heap, void* address) {
  if (address == nullptr || heap->ready == 0) return;
  const u32 a = GuestAddress(address);
  // An address outside the best-fit part, one already free or one that is not a block's (its
  // header does not fit its neighbours) is not ours to free: refusing it keeps the free list and
  // the neighbours intact. The marker words are read only inside the part.
  if (a < heap->first_block + 16 || a > heap->heap_end || !IsLiveBlock(heap, a)) {
    qr_heap_refused_frees += 1;
    return;
  }
  HeapBlock* block = Block(BlockOf(a));
  heap->used_blocks -= 1;
  PushFree(heap, block);
  block->size |= kFreeBit;
  heap->free_blocks += 1;
  heap->used_bytes -= Payload(block) + 16;
  heap->free_bytes += Payload(block) + 16;
  FUN_002025b8(heap, block);
}

// --- the cache ---------------------------------------------------------------------------------

u32 GetIndexBasedOnAllocSize(u32 bytes) {
  if (bytes == 0) return 0;
  if (bytes <= 148) return (bytes - 1) / 4;
  u32 low = 37;
  u32 high = 62;
  while (low < high) {
    const u32 middle = (low + high) / 2;
    if (kCacheClassSizes[middle] < bytes) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void* CacheAlloc_(AllocatorCache* cache, u32 bytes) {
  if (bytes == 0 || bytes > kCachePageSize) return nullptr;
  const u32 k = GetIndexBasedOnAllocSize((bytes + 3u) & ~3u);
  for (u32 p = cache->class_lists[k]; p != 0; p = Page(p)->next) {
    CachePage* page = Page(p);
    if (page->free_items != 0) {
      const u32 item = GetAvailableAddress(page);
      if (item != 0) return GuestPointer<void>(item);
    }
  }
  if (cache->free_pages == 0 || cache->free_page == 0) return nullptr;
  CachePage* page = Page(cache->free_page);
  cache->free_page = page->page;
  cache->free_pages -= 1;
  const u32 index = (GuestAddress(page) - cache->records) / kCacheRecordSize;
  GuestPointer<u16>(cache->classes)[index] = static_cast<u16>(k);
  AllocateMemory(page, kCachePageSize, kCacheClassSizes[k], cache->pages + index * kCachePageSize);
  FUN_002055a8(page, &cache->class_lists[k]);
  return GuestPointer<void>(GetAvailableAddress(page));
}

void FreeCache_(AllocatorCache* cache, void* address) {
  const u32 a = GuestAddress(address);
  // Only a live item of a page in use goes back: an address outside the pages, inside an item, of
  // an item already free or of a free page would hand out a live item again or put a page in two
  // lists.
  const u32 index = (a - cache->pages) / kCachePageSize;
  if (a < cache->pages || index >= cache->page_count) {
    qr_heap_refused_frees += 1;
    return;
  }
  CachePage* page = Page(cache->records + index * kCacheRecordSize);
  if (!IsLiveItem(cache, page, index, a)) {
    qr_heap_refused_frees += 1;
    return;
  }
  FreeAddress(page, a);
  const u32 k = GuestPointer<u16>(cache->classes)[index];
  if (k >= kCacheClassCount) return;
  u32& head = cache->class_lists[k];
  if (page->free_items == page->items_per_page) {
    if (page->previous != 0) {
      Page(page->previous)->next = page->next;
    } else if (head == GuestAddress(page)) {
      head = page->next;
    }
    if (page->next != 0) Page(page->next)->previous = page->previous;
    page->previous = 0;
    page->next = 0;
    page->page = cache->free_page;
    cache->free_page = GuestAddress(page);
    cache->free_pages += 1;
  } else if (head != GuestAddress(page)) {
    FUN_002055a8(page, &head);
  }
}

void AllocateMemory(CachePage* page, u32 page_size, u32 item_size, u32 page_address) {
  page->page = page_address;
  page->page_size = page_size;
  page->item_size = item_size;
  page->previous = 0;
  page->next = 0;
  const u32 count = item_size != 0 ? page_size / item_size : 0;
  page->items_per_page = count;
  page->free_items = count;
  for (u32 i = 0; i + 1 < count; ++i)
    Word(page_address + i * item_size) = page_address + (i + 1) * item_size;
  if (count != 0) Word(page_address + (count - 1) * item_size) = 0;
  page->free_item = count != 0 ? page_address : 0;
  ClearPageMarks(page_address);
}

u32 GetAvailableAddress(CachePage* page) {
  if (page->free_items == 0) return 0;
  const u32 item = page->free_item;
  if (item == 0) return 0;
  page->free_items -= 1;
  page->free_item = Word(item);
  SetMark(item, true);
  return item;
}

void FreeAddress(CachePage* page, u32 item) {
  if (item == 0) return;
  Word(item) = page->free_item;
  page->free_item = item;
  page->free_items += 1;
  SetMark(item, false);
}

void FUN_002055a8(CachePage* page, u32* list_head) {
  const u32 self = GuestAddress(page);
  if (*list_head == self) return;
  if (page->previous != 0) Page(page->previous)->next = page->next;
  if (page->next != 0) Page(page->next)->previous = page->previous;
  page->previous = 0;
  page->next = *list_head;
  if (*list_head != 0) Page(*list_head)->previous = self;
  *list_head = self;
}

void InitAllocatorCache(AllocatorCache* cache, u32 region, u32 region_size) {
  LayOutCache(cache, region, region_size / kCacheBytesPerPage);
}

void InitMemController_(AllocatorCache* cache) {
  cache->records_again = 0;
  cache->record_bytes = 0;
  cache->record_size = 0;
  cache->free_page = 0;
  cache->free_pages = 0;
  cache->zero_28 = 0;
  cache->zero_2c = 0;
}

void CreateHeapManager_(HeapManager* heap) {
  heap->free_list = 0;
  heap->first_block = 0;
  heap->heap_end = 0;
  heap->free_blocks = 0;
  heap->used_blocks = 0;
  heap->free_bytes = 0;
  heap->used_bytes = 0;
  heap->search_steps = 0;
  heap->searches = 0;
  heap->peak_used = 0;
  heap->ready = 0;
  heap->rover = 0;
  heap->zero_3c = 0;
}

void InitHeapManager_(HeapManager* heap) { CreateHeapManager_(heap); }

// --- set-up ------------------------------------------------------------------------------------

void FUN_00204c00(HeapManager* heap, u32 pool, u32 pool_size) {
  const u32 cache_share = pool_size / 3;
  const u32 budget = pool_size > cache_share + 16 ? pool_size - cache_share - 16 : 0;
  heap->cache_start = (pool + pool_size - cache_share - 1) & ~15u;
  LayOutBestFit(heap, pool, budget);
  heap->tag = 0;
  LayOutCache(&heap->cache, heap->cache_start,
              cache_share > 16 ? (cache_share - 16) / kCacheBytesPerPage : 0);
  heap->deferred[0] = 0;
  heap->deferred[1] = 0;
  heap->deferred[2] = 0;
  heap->deferred_slot = 0;
}

void FUN_00204f60(HeapManager* heap, u32 region, u32 region_size, u32 tag) {
  LayOutBestFit(heap, region, region_size);
  heap->tag = tag;
}

// --- best-fit ----------------------------------------------------------------------------------

HeapBlock* FUN_00205090(HeapManager* heap, HeapBlock* first, u32 size) {
  HeapBlock* best = nullptr;
  s32 best_leftover = 1000000000;
  for (HeapBlock* block = first; block != nullptr; block = Block(block->next_free)) {
    heap->search_steps += 1;
    const s32 leftover = FUN_00205158(heap, block, size);
    if (leftover != -1 && leftover < best_leftover) {
      best = block;
      best_leftover = leftover;
    }
  }
  return best;
}

s32 FUN_00205158(HeapManager* heap, HeapBlock* block, u32 size) {
  const u32 payload = FUN_00204e98(block);
  return payload < size ? -1 : static_cast<s32>(payload - size);
}

u32 FUN_00204e98(HeapBlock* block) { return Payload(block); }

void* FUN_002027c8(HeapManager* heap, HeapBlock* block, u32 size) {
  const u32 payload = Payload(block);
  if (payload < size) return nullptr;
  const u32 b = GuestAddress(block);
  if (payload > size + 32) {
    HeapBlock* rest = Block(b + 16 + size);
    rest->size = payload - size - 16;
    UnlinkFree(heap, block);
    heap->free_blocks -= 1;
    block->size &= ~kFreeBit;
    heap->used_blocks += 1;
    PushFree(heap, rest);
    rest->size |= kFreeBit;
    heap->rover = GuestAddress(rest);
    heap->free_blocks += 1;
    block->size = size;
    MoveToUsed(heap, size + 16);
    rest->previous = b;
    const u32 after = GuestAddress(rest) + 16 + Payload(rest);
    if (after < heap->heap_end) Block(after)->previous = GuestAddress(rest);
  } else {
    heap->rover = block->next_free;
    UnlinkFree(heap, block);
    heap->free_blocks -= 1;
    block->size &= ~kFreeBit;
    heap->used_blocks += 1;
    MoveToUsed(heap, payload + 16);
  }
  return GuestPointer<void>(b + 16);
}

u32 FUN_002025b8(HeapManager* heap, HeapBlock* block) {
  u32 merged = 0;
  const u32 b = GuestAddress(block);
  const u32 next = b + 16 + Payload(block);
  if (next < heap->heap_end && IsFree(Block(next))) {
    HeapBlock* absorbed = Block(next);
    if (heap->rover == next) heap->rover = b;
    block->size = (Payload(block) + Payload(absorbed) + 16) | (block->size & kFreeBit);
    const u32 after = next + 16 + Payload(absorbed);
    if (after < heap->heap_end) Block(after)->previous = b;
    UnlinkFree(heap, absorbed);
    heap->free_blocks -= 1;
    merged = 1;
  }
  const u32 previous = block->previous;
  if (previous != 0 && IsFree(Block(previous))) {
    HeapBlock* into = Block(previous);
    into->size = (Payload(into) + Payload(block) + 16) | kFreeBit;
    const u32 after = b + 16 + Payload(block);
    if (after < heap->heap_end) Block(after)->previous = previous;
    if (heap->rover == b) heap->rover = previous;
    UnlinkFree(heap, block);
    heap->free_blocks -= 1;
    merged = 1;
  }
  return merged;
}

// --- deferred frees ----------------------------------------------------------------------------

DeferredFreeNode* FUN_00204d78(HeapManager* heap, void* address) {
  DeferredFreeNode* node = static_cast<DeferredFreeNode*>(MemoryAllocate(sizeof(DeferredFreeNode)));
  if (node == nullptr) return nullptr;
  if (heap->deferred_slot > 2) heap->deferred_slot = 0;
  node->address = GuestAddress(address);
  node->next = heap->deferred[heap->deferred_slot];
  heap->deferred[heap->deferred_slot] = GuestAddress(node);
  return node;
}

void CollectDeferredFrees(HeapManager* heap) {
  const u32 slot = heap->deferred_slot >= 2 ? 0 : heap->deferred_slot + 1;
  heap->deferred_slot = slot;
  u32 node = heap->deferred[slot];
  heap->deferred[slot] = 0;
  while (node != 0) {
    DeferredFreeNode* n = GuestPointer<DeferredFreeNode>(node);
    const u32 next = n->next;
    FreeMemory(heap, GuestPointer<void>(n->address));
    MemoryDeallocate2_(n);
    node = next;
  }
}

// --- deleting destructors and the rest -----------------------------------------------------------

void FUN_002054b0(void* record, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate2_(record);
}
void FUN_002052f0(void* record, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate2_(record);
}
void FUN_00204ef8(void* record, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate2_(record);
}
void FUN_00182420() {}
void FUN_002b2230() {}

namespace Platform::Memory {

void* AllocatePool(unsigned int bytes) {
  if (g_pool_break_checked == 0) {
    g_pool_break_checked = 1;
    const u32 brk = GuestAddress(sbrk(0));
    if (brk <= kPoolBreak - 1) sbrk(static_cast<s32>(kPoolBreak - brk));
  }
  return FUN_002cc308(qr::guest::CLibraryState(), bytes);
}

u32 PoolSpace() {
  const u32 brk = GuestAddress(sbrk(0));
  if (brk < kPoolBreak) return kHeapPoolSize + kDiskPoolSize;
  return brk < 0x01FFD800u ? 0x01FFD800u - brk : 0u;
}

void Synchronise() {}
void BeforeDeviceWrite(void* address, unsigned int bytes) {}

}  // namespace Platform::Memory
