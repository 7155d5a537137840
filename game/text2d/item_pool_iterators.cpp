// The pool iterators: a slot walk that skips free slots. The slot numbers and counts are the
// pool's own; every step stays below its capacity.
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/text2d/screen_emitters.h"

namespace {

// The value in next_free that marks an occupied slot; any other value counts as free.
constexpr s16 kInUse = -1;
constexpr u32 kItemBytes = 16;

// The bounds are tested before the array is read, and a pool without a next_free array has no slot
// in use.
bool InUse(const ItemPool* pool, s32 slot) {
  return pool->next_free != nullptr && slot >= 0 && slot < pool->capacity &&
         pool->next_free[slot] == kInUse;
}

// Both tables get identical entries; only their addresses tell the two iterator classes apart.
#define QR_POOL_ITERATOR_TABLE(name)                                                       \
  const OwnClassEntry name[9] = {                                                          \
      {0, 0, nullptr},                                                                     \
      QR_OWN_SLOT_METHOD(kDestructorSlot, &ItemPoolIteratorDestroy),                       \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kRewind, &ItemPoolIteratorRewind),       \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kNext, &ItemPoolIteratorNext),           \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kAtEnd, &ItemPoolIteratorAtEnd),         \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kCurrent, &ItemPoolIteratorCurrent),     \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kIndex, &ItemPoolIteratorIndex),         \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kCount, &ItemPoolIteratorCount),         \
      QR_OWN_SLOT_METHOD(item_pool_iterator_slot::kAssign, &ItemPoolIteratorAssign)}
QR_POOL_ITERATOR_TABLE(kIteratorATable);
QR_POOL_ITERATOR_TABLE(kIteratorBTable);
#undef QR_POOL_ITERATOR_TABLE

}  // namespace

// Does not search: index 0 may be a free slot until ItemPoolIteratorRewind moves to the first one
// in use.
ItemPoolIterator* ItemPoolIteratorConstruct(ItemPoolIterator* it, ItemPool* pool, bool second) {
  it->table = GuestAddress(second ? kIteratorBTable : kIteratorATable);
  it->index = 0;
  it->visited = 0;
  it->pool = pool;
  return it;
}

void ItemPoolIteratorDestroy(ItemPoolIterator* it, u32 flags) {
  // The table is the class's own already (no class derives from either); freed on bit 0.
  if ((flags & 1u) != 0) MemoryDeallocate2_(it);
}

// With capacity 4 and slots 1 and 3 in use, this stops at 1, Next moves to 3, and a further Next
// sets visited to 2, the end. The search stops at the last slot without testing it.
void ItemPoolIteratorRewind(ItemPoolIterator* it) {
  it->index = 0;
  it->visited = 0;
  const ItemPool* pool = it->pool;
  while (it->index < pool->capacity - 1 && !InUse(pool, it->index)) ++it->index;
}

void ItemPoolIteratorNext(ItemPoolIterator* it) {
  const ItemPool* pool = it->pool;
  // On the last item only `visited` changes; the index stays on that item.
  if (it->visited >= pool->count - 1) {
    it->visited = pool->count;
    return;
  }
  // Steps before testing, so the current slot is not found again.
  do {
    ++it->index;
  } while (it->index < pool->capacity - 1 && !InUse(pool, it->index));
  ++it->visited;
}

// Uses the pool's present count, so an empty pool is at its end straight after a rewind.
bool ItemPoolIteratorAtEnd(const ItemPoolIterator* it) { return it->visited == it->pool->count; }

// Slot 3 lies 48 bytes into the items. The end is not checked here, so ask ItemPoolIteratorAtEnd
// first.
u8* ItemPoolIteratorCurrent(const ItemPoolIterator* it) {
  return it->pool->items + kItemBytes * static_cast<u32>(static_cast<u16>(it->index));
}

s32 ItemPoolIteratorIndex(const ItemPoolIterator* it) { return it->index; }

s32 ItemPoolIteratorCount(const ItemPoolIterator* it) { return it->pool->count; }

// Both iterators then walk the same pool, each with its own position.
void ItemPoolIteratorAssign(ItemPoolIterator* it, const ItemPoolIterator* other) {
  it->index = other->index;
  it->visited = other->visited;
  it->pool = other->pool;
}
