// The game heap over a fresh guest memory: set-up and layout, size classes, splitting, best-fit
// ties, exhaustion, aligned blocks, frees by address and the deferred-free ring.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/stdlib.h"
#include "game/testkit/qtest.h"

namespace {

u32 Addr(const void* p) { return GuestAddress(p); }
HeapBlock* HeaderOf(void* payload) { return GuestPointer<HeapBlock>(Addr(payload) - 16); }
u32 PayloadOf(void* payload) { return HeaderOf(payload)->size & 0x7FFFFFFFu; }
CachePage* PageOf(HeapManager* heap, void* item) {
  const u32 index = (Addr(item) - heap->cache.pages) / kCachePageSize;
  return GuestPointer<CachePage>(heap->cache.records + index * 32);
}

// A small best-fit heap of its own, over a region of the game heap's pool.
HeapManager* SmallHeap(u32 bytes) {
  static HeapManager* record;
  HeapManager* heap = static_cast<HeapManager*>(MemoryAllocate(sizeof(HeapManager)));
  void* region = HeapAlloc_(GetHeapManager_(), bytes);
  FUN_00204f60(heap, Addr(region), bytes, 7);
  heap->cache_start = 0xFFFFFFFFu;  // no cache: every free goes to the best-fit part
  record = heap;
  return record;
}

}  // namespace

QT_TEST(HeapSetUp, LaysOutTheNormalPool) {
  HeapManager* heap = GetHeapManager_();
  QT_EXPECT_EQ(Addr(heap), qr::guest::kHeapManagerRecord);
  QT_EXPECT_EQ(qr::guest::HeapConstructed(), 1u);
  QT_EXPECT_EQ(qr::guest::HeapSetUp(), 1u);
  // The break was raised to the pools' start and the pool taken from there.
  QT_EXPECT_EQ(qr::guest::HeapPool(), kPoolBreak);
  QT_EXPECT_EQ(heap->pool, kPoolBreak);
  QT_EXPECT_EQ(heap->heap_size, 7960912u);
  QT_EXPECT_EQ(heap->cache.page_count, 963u);
  QT_EXPECT_EQ(heap->cache.free_pages, 963u);
  QT_EXPECT_EQ(heap->cache.record_size, 32u);
  QT_EXPECT_EQ(heap->ready, 1u);
  QT_EXPECT_EQ(heap->free_blocks, 1u);
  QT_EXPECT_EQ(heap->free_bytes, 7960912u);
  QT_EXPECT_EQ(heap->first_block, kPoolBreak);
  QT_EXPECT_EQ(heap->free_list, kPoolBreak);
  const u32 payload = GuestPointer<HeapBlock>(heap->first_block)->size & 0x7FFFFFFFu;
  QT_EXPECT_EQ(payload, (7960912u - 16u) & ~15u);
  QT_EXPECT_EQ(heap->heap_end, heap->first_block + payload + 16);
  // The cache lies above the best-fit part and ends inside the pool.
  const u32 pool_end = kPoolBreak + kHeapPoolSize;
  QT_EXPECT_EQ(heap->cache_start, (pool_end - kHeapPoolSize / 3 - 1) & ~15u);
  QT_EXPECT_LE(heap->heap_end, heap->cache_start);
  QT_EXPECT_EQ(heap->cache.records, heap->cache_start);
  QT_EXPECT_EQ(heap->cache.pages, heap->cache_start + 963 * 32);
  QT_EXPECT_LE(heap->cache.classes + 963 * 2, pool_end);
  // Free page chain: record k names record k + 1.
  QT_EXPECT_EQ(heap->cache.free_page, heap->cache.records);
  QT_EXPECT_EQ(*GuestPointer<u32>(heap->cache.records), heap->cache.records + 32);
  QT_EXPECT_EQ(*GuestPointer<u32>(heap->cache.records + 962 * 32), 0u);
  // The disk-data pool's share still fits below the end of the pools' range.
  QT_EXPECT_EQ(Platform::Memory::PoolSpace(), 0x01FFD800u - GuestAddress(sbrk(0)));
  QT_EXPECT_EQ(GuestAddress(sbrk(0)), pool_end);
}

QT_TEST(HeapSetUp, ABreakAtThePoolsStartSizesThePoolFromIt) {
  sbrk(static_cast<s32>(0x00400000u - GuestAddress(sbrk(0))));
  HeapManager* heap = GetHeapManager_();
  QT_EXPECT_EQ(heap->pool, 0x00400000u);
  QT_EXPECT_EQ(heap->heap_size, (0x00F59A90u - 0x00400000u) - (0x00F59A90u - 0x00400000u) / 3 - 16);
}

QT_TEST(HeapSetUp, ABreakPastThePoolsRangeLeavesAnEmptyHeap) {
  sbrk(static_cast<s32>(0x01000000u - GuestAddress(sbrk(0))));
  QT_EXPECT_EQ(MemoryAllocate(16), nullptr);
  QT_EXPECT_EQ(MemoryAllocate(100000), nullptr);
  MemoryDeallocate2_(GuestPointer<void>(0x01000100u));  // ignored
  QT_EXPECT_EQ(GetHeapManager_()->ready, 0u);
}

QT_TEST(HeapCache, SizeClasses) {
  struct Case {
    u32 bytes;
    u32 size_class;
  };
  const Case cases[] = {{1, 0},     {4, 0},     {5, 1},     {148, 36},  {149, 37},  {152, 37},
                        {156, 37},  {157, 38},  {160, 38},  {161, 39},  {1024, 59}, {1025, 60},
                        {2048, 61}, {2049, 62}, {4095, 62}, {4096, 62}};
  for (const Case& c : cases) QT_EXPECT_EQ(GetIndexBasedOnAllocSize(c.bytes), c.size_class);
}

QT_TEST(HeapCache, SmallRequestsTakeItemsOfTheirClass) {
  HeapManager* heap = GetHeapManager_();
  QT_EXPECT_EQ(MemoryAllocate(0), nullptr);
  void* a = MemoryAllocate(149);
  QT_ASSERT_TRUE(a != nullptr);
  QT_EXPECT_GE(Addr(a), heap->cache.pages);
  CachePage* page = PageOf(heap, a);
  QT_EXPECT_EQ(page->item_size, 156u);
  QT_EXPECT_EQ(page->items_per_page, 4096u / 156u);
  QT_EXPECT_EQ(page->free_items, 4096u / 156u - 1);
  QT_EXPECT_EQ(heap->cache.class_lists[37], Addr(page));
  void* b = MemoryAllocate(152);
  QT_EXPECT_EQ(Addr(b), Addr(a) + 156);  // the same page, next item
  void* c = MemoryAllocate(148);
  QT_EXPECT_EQ(PageOf(heap, c)->item_size, 148u);
  void* d = MemoryAllocate(4095);
  QT_EXPECT_EQ(PageOf(heap, d)->item_size, 4096u);
  QT_EXPECT_EQ(PageOf(heap, d)->items_per_page, 1u);
  QT_EXPECT_EQ(heap->cache.free_pages, 960u);
  QT_EXPECT_EQ(heap->used_blocks, 0u);  // nothing went best-fit
}

QT_TEST(HeapCache, AnEmptiedPageServesAnyClass) {
  HeapManager* heap = GetHeapManager_();
  void* a = MemoryAllocate(64);
  CachePage* page = PageOf(heap, a);
  QT_EXPECT_EQ(heap->cache.free_pages, 962u);
  MemoryDeallocate2_(a);
  QT_EXPECT_EQ(heap->cache.free_pages, 963u);
  QT_EXPECT_EQ(heap->cache.class_lists[15], 0u);
  QT_EXPECT_EQ(heap->cache.free_page, Addr(page));
  void* b = MemoryAllocate(1000);
  QT_EXPECT_EQ(PageOf(heap, b), page);
  QT_EXPECT_EQ(page->item_size, 1024u);
}

QT_TEST(HeapCache, AFreeMovesItsPageToTheFrontOfItsClass) {
  HeapManager* heap = GetHeapManager_();
  void* first[4096 / 512];
  for (void*& p : first) p = MemoryAllocate(512);  // fills one page of class 55
  void* other = MemoryAllocate(512);               // a second page, now the head
  CachePage* page1 = PageOf(heap, first[0]);
  CachePage* page2 = PageOf(heap, other);
  QT_ASSERT_TRUE(page1 != page2);
  QT_EXPECT_EQ(heap->cache.class_lists[55], Addr(page2));
  MemoryDeallocate_(first[3]);
  QT_EXPECT_EQ(heap->cache.class_lists[55], Addr(page1));
  QT_EXPECT_EQ(page1->next, Addr(page2));
  QT_EXPECT_EQ(MemoryAllocate(500), first[3]);  // found on the first page looked at
}

QT_TEST(HeapCache, ExhaustedPagesFailSmallRequestsThoughBestFitHasRoom) {
  HeapManager* heap = GetHeapManager_();
  for (u32 i = 0; i < 963; ++i) QT_ASSERT_TRUE(MemoryAllocate(4095) != nullptr);
  QT_EXPECT_EQ(heap->cache.free_pages, 0u);
  QT_EXPECT_EQ(MemoryAllocate(4095), nullptr);
  QT_EXPECT_EQ(MemoryAllocate(8), nullptr);
  QT_EXPECT_TRUE(MemoryAllocate(4096) != nullptr);
}

QT_TEST(HeapBestFit, LargeRequestsAreRoundedAndSplit) {
  HeapManager* heap = GetHeapManager_();
  void* a = MemoryAllocate(4096);
  QT_ASSERT_TRUE(a != nullptr);
  QT_EXPECT_EQ(Addr(a), heap->first_block + 16);
  QT_EXPECT_EQ(PayloadOf(a), 4096u);
  QT_EXPECT_EQ(heap->used_bytes, 4112u);
  QT_EXPECT_EQ(heap->used_blocks, 1u);
  QT_EXPECT_EQ(heap->free_blocks, 1u);
  QT_EXPECT_EQ(heap->free_bytes, 7960912u - 4112u);
  void* b = MemoryAllocate(5000);
  QT_EXPECT_EQ(PayloadOf(b), 5008u);
  QT_EXPECT_EQ(HeaderOf(b)->previous, heap->first_block);
  QT_EXPECT_EQ(heap->peak_used, 4112u + 5024u);
  QT_EXPECT_EQ(heap->searches, 2u);
  QT_EXPECT_EQ(heap->rover, heap->free_list);
}

QT_TEST(HeapBestFit, ALeftoverOf32IsTakenWholeAndOf48Split) {
  HeapBlock* blocks[2];
  const u32 extras[] = {32u, 48u};
  for (u32 extra : extras) {
    HeapManager* heap = SmallHeap(0x10000);
    // Carve a free block of 8,192 + extra bytes between two used blocks.
    void* hole = HeapAlloc_(heap, 8192 + extra);
    void* fence = HeapAlloc_(heap, 256);
    MemoryDeallocate2_(nullptr);
    FreeHeap_(heap, hole);
    const u32 before = heap->free_blocks;
    void* p = HeapAlloc_(heap, 8192);
    QT_EXPECT_EQ(p, hole);
    blocks[extra == 48u] = HeaderOf(p);
    if (extra == 32u) {
      QT_EXPECT_EQ(PayloadOf(p), 8224u);
      QT_EXPECT_EQ(heap->free_blocks, before - 1);
    } else {
      QT_EXPECT_EQ(PayloadOf(p), 8192u);
      HeapBlock* rest = GuestPointer<HeapBlock>(Addr(p) + 8192);
      QT_EXPECT_EQ(rest->size, 0x80000000u | 32u);
      QT_EXPECT_EQ(HeaderOf(fence)->previous, Addr(rest));
      QT_EXPECT_EQ(heap->free_blocks, before);
    }
  }
  QT_EXPECT_TRUE(blocks[0] != blocks[1]);
}

QT_TEST(HeapBestFit, EqualLeftoversGoToTheLaterFreed) {
  HeapManager* heap = SmallHeap(0x20000);
  void* a = HeapAlloc_(heap, 1024);
  void* f1 = HeapAlloc_(heap, 64);
  void* b = HeapAlloc_(heap, 1024);
  void* f2 = HeapAlloc_(heap, 64);
  void* c = HeapAlloc_(heap, 2048);
  void* f3 = HeapAlloc_(heap, 64);
  FreeHeap_(heap, a);
  FreeHeap_(heap, b);
  FreeHeap_(heap, c);
  const u32 steps = heap->search_steps;
  QT_EXPECT_EQ(HeapAlloc_(heap, 1000), b);  // exact fits a and b; b is nearer the head
  QT_EXPECT_EQ(heap->search_steps - steps, 4u);  // the whole list was walked (c, b, a, rest)
  QT_EXPECT_EQ(HeapAlloc_(heap, 1024), a);
  QT_EXPECT_EQ(HeapAlloc_(heap, 1 << 20), nullptr);  // larger than any block
  (void)f1; (void)f2; (void)f3;
}

QT_TEST(HeapBestFit, FreesMergeWithBothNeighbours) {
  HeapManager* heap = SmallHeap(0x10000);
  void* a = HeapAlloc_(heap, 256);
  void* b = HeapAlloc_(heap, 256);
  void* c = HeapAlloc_(heap, 256);
  void* d = HeapAlloc_(heap, 256);
  FreeHeap_(heap, a);
  FreeHeap_(heap, c);
  QT_EXPECT_EQ(heap->free_blocks, 3u);
  FreeHeap_(heap, b);  // joins a, b and c
  QT_EXPECT_EQ(heap->free_blocks, 2u);
  QT_EXPECT_EQ(HeaderOf(a)->size, 0x80000000u | (3 * 256 + 2 * 16));
  QT_EXPECT_EQ(HeaderOf(d)->previous, Addr(HeaderOf(a)));
  FreeHeap_(heap, d);  // and the rest of the heap
  QT_EXPECT_EQ(heap->free_blocks, 1u);
  QT_EXPECT_EQ(heap->used_blocks, 0u);
  QT_EXPECT_EQ(heap->used_bytes, 0u);
  QT_EXPECT_EQ(heap->free_list, Addr(HeaderOf(a)));
  QT_EXPECT_EQ(heap->rover, Addr(HeaderOf(a)));
  QT_EXPECT_EQ(Addr(HeaderOf(a)) + 16 + (HeaderOf(a)->size & 0x7FFFFFFFu), heap->heap_end);
  FreeHeap_(heap, d);  // a second free of the same block is ignored
  QT_EXPECT_EQ(heap->free_blocks, 1u);
}

QT_TEST(HeapBestFit, AnUnreadyHeapServesNothing) {
  HeapManager* heap = static_cast<HeapManager*>(MemoryAllocate(sizeof(HeapManager)));
  CreateHeapManager_(heap);
  QT_EXPECT_EQ(HeapAlloc_(heap, 64), nullptr);
  QT_EXPECT_EQ(MemoryAllocateAligned(heap, 64, 64), nullptr);
  QT_EXPECT_EQ(heap->searches, 0u);
}

QT_TEST(HeapAligned, SearchesForTheWidenedSizeAndMarksShiftedPointers) {
  HeapManager* heap = GetHeapManager_();
  void* p = MemoryAllocateAligned(heap, 32768, 64);
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(Addr(p) % 64, 0u);
  // The pool start 0x3F6480 is 64-aligned: the first payload at +16 is not.
  HeapBlock* block = GuestPointer<HeapBlock>(heap->first_block);
  QT_EXPECT_EQ(block->size, 32896u);
  QT_EXPECT_EQ(*GuestPointer<u32>(Addr(p) - 12), kAlignedMarker);
  QT_EXPECT_EQ(*GuestPointer<u32>(Addr(p) - 8), heap->first_block);
  // A block whose payload is already aligned gets no marker.
  void* q = MemoryAllocateAligned(heap, 100, 16);
  QT_EXPECT_EQ(HeaderOf(q)->size, (100u - 100u % 16 + 32 + 14) & ~15u);
  QT_EXPECT_NE(*GuestPointer<u32>(Addr(q) - 12), kAlignedMarker);
  FreeMemory(heap, p);
  FreeMemory(heap, q);
  QT_EXPECT_EQ(heap->used_blocks, 0u);
  QT_EXPECT_EQ(heap->free_blocks, 1u);
  QT_EXPECT_EQ(MemoryAllocateAligned(heap, 64, 0), nullptr);
  QT_EXPECT_EQ(MemoryAllocateAligned(heap, 64, 48), nullptr);
}

QT_TEST(HeapDeferred, AQueuedBlockIsFreedByTheThirdAdvance) {
  HeapManager* heap = GetHeapManager_();
  void* big = MemoryAllocate(10000);
  void* small = MemoryAllocate(40);
  FUN_00204d78(heap, big);
  FUN_00204d78(heap, small);
  QT_EXPECT_EQ(heap->deferred_slot, 0u);
  CollectDeferredFrees(heap);
  CollectDeferredFrees(heap);
  QT_EXPECT_EQ(heap->used_blocks, 1u);
  QT_EXPECT_EQ(heap->deferred_slot, 2u);
  CollectDeferredFrees(heap);
  QT_EXPECT_EQ(heap->deferred_slot, 0u);
  QT_EXPECT_EQ(heap->used_blocks, 0u);
  QT_EXPECT_EQ(heap->deferred[0], 0u);
  QT_EXPECT_EQ(heap->cache.free_pages, 963u);  // the item and both nodes went back to the cache
}

QT_TEST(HeapFrees, TheTwoPartsAreToldApartByAddress) {
  HeapManager* heap = GetHeapManager_();
  void* item = MemoryAllocate(24);
  void* block = MemoryAllocate(8000);
  QT_EXPECT_GE(Addr(item), heap->cache_start);
  QT_EXPECT_LT(Addr(block), heap->cache_start);
  MemoryDeallocate_(block);
  MemoryDeallocate2_(item);
  MemoryDeallocate2_(nullptr);
  QT_EXPECT_EQ(heap->used_blocks, 0u);
  QT_EXPECT_EQ(heap->cache.free_pages, 963u);
  // Addresses outside both parts change nothing.
  FreeMemory(heap, GuestPointer<void>(0x00100000u));
  FreeMemory(heap, GuestPointer<void>(0x01FF0000u));
  QT_EXPECT_EQ(heap->free_blocks, 1u);
  QT_EXPECT_EQ(heap->cache.free_pages, 963u);
}

QT_TEST(HeapOperators, NewAndDeleteUseTheGameHeap) {
  u32* words = new u32[5000];
  QT_EXPECT_LT(Addr(words), GetHeapManager_()->cache_start);
  delete[] words;
  struct Pair { u32 a, b; };
  Pair* pair = new Pair{1, 2};
  QT_EXPECT_GE(Addr(pair), GetHeapManager_()->cache_start);
  delete pair;
  QT_EXPECT_EQ(GetHeapManager_()->used_blocks, 0u);
}

QT_TEST(Libc, BreakAndAllocator) {
  QT_EXPECT_EQ(GuestAddress(sbrk(0)), qr::guest::kHeapBase);
  QT_EXPECT_EQ(GuestAddress(sbrk(3)), qr::guest::kHeapBase);
  QT_EXPECT_EQ(qr::guest::LibcBreak(), qr::guest::kHeapBase + 3);
  void* block = FUN_002cc308(0, 100);
  QT_EXPECT_EQ(GuestAddress(block), qr::guest::kHeapBase + 8);
  QT_EXPECT_EQ(GuestAddress(sbrk(0)), qr::guest::kHeapBase + 108);
  errno = 0;
  QT_EXPECT_EQ(GuestAddress(sbrk(0x02000000)), 0xFFFFFFFFu);
  QT_EXPECT_EQ(errno, kErrorNoMemory);
  QT_EXPECT_EQ(FUN_002cc308(0, 0x01F00000u), nullptr);
  QT_EXPECT_EQ(GuestAddress(sbrk(0)), qr::guest::kHeapBase + 108);
}

// Frees of addresses that are not the start of a live item or block change nothing and are counted:
// none of them may put a live item back on a free chain or a page into a second list.
QT_TEST(HeapFrees, RefusesWhatItCannotFreeAndCountsIt) {
  HeapManager* heap = GetHeapManager_();
  u8* a = static_cast<u8*>(MemoryAllocate(24));
  u8* b = static_cast<u8*>(MemoryAllocate(24));
  u8* freed_item = static_cast<u8*>(MemoryAllocate(24));
  MemoryDeallocate2_(freed_item);                            // a free item of a page in use
  u8* lone = static_cast<u8*>(MemoryAllocate(600));
  MemoryDeallocate2_(lone);                                  // its page went back to the free pages
  u8* big = static_cast<u8*>(MemoryAllocate(8000));
  u8* freed_block = static_cast<u8*>(MemoryAllocate(9000));
  MemoryAllocate(5000);                                      // keeps the freed block from merging
  MemoryDeallocate2_(freed_block);
  struct Case {
    const char* label;
    void* address;
  };
  const Case cases[] = {
      {"below the heap (reading before it would trap)", GuestPointer<void>(8)},
      {"the cache's page records", GuestPointer<void>(heap->cache.records + 8)},
      {"inside a cache item", a + 4},
      {"a cache item already free", freed_item},
      {"an item of a free page", lone},
      {"a page never used", GuestPointer<void>(heap->cache.pages + 900 * kCachePageSize)},
      {"inside a best-fit block", big + 32},
      {"a best-fit block already free", freed_block},
      {"past the last page", GuestPointer<void>(heap->cache.pages + 963 * kCachePageSize)},
  };
  const CachePage* page = PageOf(heap, a);
  for (const Case& c : cases) {
    const u32 refused = qr_heap_refused_frees;
    const u32 page_free = page->free_items, free_pages = heap->cache.free_pages;
    const u32 free_blocks = heap->free_blocks, used_blocks = heap->used_blocks;
    FreeMemory(heap, c.address);
    if (qr_heap_refused_frees != refused + 1) QT_FAIL(c.label);
    QT_EXPECT_EQ(page->free_items, page_free);
    QT_EXPECT_EQ(heap->cache.free_pages, free_pages);
    QT_EXPECT_EQ(heap->free_blocks, free_blocks);
    QT_EXPECT_EQ(heap->used_blocks, used_blocks);
  }
  // The live items are never handed out again.
  for (int i = 0; i < 8; ++i) {
    u8* next = static_cast<u8*>(MemoryAllocate(24));
    QT_EXPECT_NE(next, a);
    QT_EXPECT_NE(next, b);
  }
  const CachePage* lone_page = PageOf(heap, lone);  // still free, in no class list
  QT_EXPECT_EQ(lone_page->previous, 0u);
  QT_EXPECT_EQ(lone_page->next, 0u);
  QT_EXPECT_NE(heap->cache.class_lists[GetIndexBasedOnAllocSize(600)], Addr(lone_page));
  MemoryDeallocate2_(a);  // a live item still frees
  QT_EXPECT_EQ(MemoryAllocate(24), static_cast<void*>(a));
}

// A cache larger than the marks cover: its pages past them are checked by walking their free chain.
QT_TEST(HeapFrees, PagesPastTheMarksAreCheckedByTheirFreeChain) {
  GetHeapManager_();
  AllocatorCache* cache = static_cast<AllocatorCache*>(MemoryAllocate(sizeof(AllocatorCache)));
  InitAllocatorCache(cache, 0x01000000u, 1000 * 4130);
  for (u32 k = 0; k < 970; ++k) CacheAlloc_(cache, 4000);  // one item a page: pages 0 to 969
  u8* x = static_cast<u8*>(CacheAlloc_(cache, 16));
  u8* y = static_cast<u8*>(CacheAlloc_(cache, 16));
  QT_ASSERT_EQ((Addr(x) - cache->pages) / kCachePageSize, 970u);
  const u32 refused = qr_heap_refused_frees;
  FreeCache_(cache, x);
  FreeCache_(cache, x);
  FreeCache_(cache, y + 8);
  QT_EXPECT_EQ(qr_heap_refused_frees, refused + 2);
  QT_EXPECT_EQ(CacheAlloc_(cache, 16), static_cast<void*>(x));
  QT_EXPECT_NE(CacheAlloc_(cache, 16), static_cast<void*>(y));
}
