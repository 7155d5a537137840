// The heap benchmark's workload, run inside a game module: every call of the entry makes 1,000
// requests of game-like sizes over a ring of 512 live blocks, freeing the block each one replaces.
#include "game/core/heap.h"
#include "game/platform/module.h"

namespace {

constexpr u32 kLive = 512;
u32 g_live[kLive];
u32 g_seed = 12345;
u32 g_next;

u32 Random() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

// Mostly small records, list nodes and strings; some object records and cache-sized buffers; a few
// section buffers from the best-fit part.
u32 GameLikeSize(u32 r) {
  const u32 pick = r % 100;
  if (pick < 60) return 8 + r % 120;
  if (pick < 85) return 128 + r % 896;
  if (pick < 97) return 1024 + r % 3072;
  return 4096 + r % 61440;
}

}  // namespace

QR_EXPORT("entry") void HeapWorkload() {
  HeapManager* heap = GetHeapManager_();
  for (u32 i = 0; i < 1000; ++i) {
    const u32 slot = g_next++ % kLive;
    if (g_live[slot] != 0) MemoryDeallocate2_(GuestPointer<void>(g_live[slot]));
    const u32 r = Random();
    void* block = (r & 63) == 0 ? MemoryAllocateAligned(heap, GameLikeSize(r), 64) : MemoryAllocate(GameLikeSize(r));
    g_live[slot] = GuestAddress(block);
  }
  CollectDeferredFrees(heap);
}
