/*
 * Hands out small integer handles, each with an optional 32-bit word stored at the same index.
 * Free handles form a list threaded through the chain array, with first_free as its head, so
 * taking and returning one needs no search. A chain entry holds the next free index, or kInUse
 * while its handle is out, and that mark is what lets HandlePoolFree reject a repeated return.
 */
#include "game/loading/handle_pool.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"

namespace {

constexpr s32 kMostHandles = 0x7FF0;  // handles are 16-bit
// Both markers are negative, so neither can be mistaken for an index.
constexpr s16 kNoneFree = -2;
constexpr s16 kInUse = -1;

s16* Links(const HandlePool* pool) { return GuestPointer<s16>(pool->pool.chain); }

}  // namespace

HandlePool* InitHandlePool(HandlePool* pool, s32 handles) {
  const s32 n = handles < 0 ? 0 : handles > kMostHandles ? kMostHandles : handles;
  // Odd sizes round up to even, 5 to 6. The largest request is already even and still fits the
  // signed 16-bit capacity.
  const s32 capacity = n + (n & 1);
  pool->table = qr::guest::kHandlePoolMethods;
  pool->pool.capacity = static_cast<s16>(capacity);
  // The last term keeps the step even: 20 handles give 5 + 10 + 1 = 16, and 16 give 4 + 10 + 0 =
  // 14.
  pool->pool.step = static_cast<s16>(n / 4 + 10 + ((n >> 2) & 1));
  pool->pool.used = 0;
  pool->pool.first_free = capacity > 0 ? 0 : kNoneFree;
  pool->pool.chain = 0;
  pool->pool.items = 0;
  if (capacity == 0) return pool;
  s16* links = static_cast<s16*>(QR_ALLOCATE2(static_cast<u32>(capacity) * 2, "InitHandlePool"));
  u32* words = static_cast<u32*>(QR_ALLOCATE2(static_cast<u32>(capacity) * 4, "InitHandlePool"));
  if (links == nullptr || words == nullptr) {
    // No room for the arrays: a pool of no handles, every request refused.
    if (links != nullptr) MemoryDeallocate_(links);
    if (words != nullptr) MemoryDeallocate_(words);
    pool->pool.capacity = 0;
    pool->pool.first_free = kNoneFree;
    return pool;
  }
  for (s32 i = 0; i < capacity; ++i) {
    links[i] = static_cast<s16>(i + 1);
    words[i] = 0;
  }
  // The loop left an index one past the array here; the end marker must replace it.
  links[capacity - 1] = kNoneFree;
  pool->pool.chain = GuestAddress(links);
  pool->pool.items = GuestAddress(words);
  return pool;
}

void DestroyHandlePool(HandlePool* pool, u32 flags) {
  pool->table = qr::guest::kHandlePoolMethods;
  if (pool->pool.chain != 0) MemoryDeallocate_(GuestPointer<void>(pool->pool.chain));
  if (pool->pool.items != 0) MemoryDeallocate_(GuestPointer<void>(pool->pool.items));
  pool->pool.chain = 0;
  pool->pool.items = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(pool);
}

void HandlePoolGrow(HandlePool* pool) { FUN_00100dc8(&pool->pool); }

s16 HandlePoolAllocate(HandlePool* pool) {
  // Room is ensured before first_free is read, since on a full pool it would be the end marker and
  // not an index.
  while (pool->pool.used >= pool->pool.capacity) {
    const s16 capacity = pool->pool.capacity;
    HandlePoolGrow(pool);
    if (pool->pool.capacity == capacity) return -1;  // the pool cannot grow: nothing is taken
  }
  const s16 h = pool->pool.first_free;
  s16* links = Links(pool);
  pool->pool.first_free = links[h];
  links[h] = kInUse;
  pool->pool.used += 1;
  return h;
}

s16 HandlePoolAllocateWith(HandlePool* pool, const u32* word) {
  const s16 h = HandlePoolAllocate(pool);
  // A refused request is negative and must not be used as an index, so the word is then dropped.
  if (h >= 0) GuestPointer<u32>(pool->pool.items)[h] = *word;
  return h;
}

void HandlePoolFree(HandlePool* pool, s32 handle) {
  // A handle given back twice would enter the free list twice and later be handed out twice.
  if (handle < 0 || handle >= pool->pool.capacity || Links(pool)[handle] != kInUse) return;
  // The returned handle becomes the new head, so it is reused first: after taking 0, 1 and 2 from
  // a fresh pool of four and freeing 1, the next two requests get 1 and 3.
  Links(pool)[handle] = pool->pool.first_free;
  pool->pool.first_free = static_cast<s16>(handle);
  pool->pool.used -= 1;
}

namespace {
const ClassTableSlot kHandlePoolSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyHandlePool),
};
}  // namespace
QR_CLASS_TABLE(HandlePool, qr::guest::kHandlePoolMethods, kHandlePoolSlots);
