/*
 * Hands out numbered renderer slots from two parallel arrays, one of renderer pointers and one of
 * s16 links that chain the free slots into a list. RendererPoolAdd goes through RendererPoolTake,
 * which calls RendererPoolGrow when used reaches capacity and then pops the head of the list. A
 * RendererWalk reads the same links and used count: First finds the lowest slot in use, Next the
 * one after it, and the walk is done when passed reaches used.
 */
#include "game/render/renderer_pool.h"

#include "game/core/checked_alloc.h"
#include "game/guest_map.h"

namespace {

inline constexpr s16 kPoolGrowth = 10;

// The first slot in use from `slot` on, never past the last slot.
s16 InUseFrom(const RendererPool* pool, s32 slot) {
  while (slot < pool->capacity - 1 && pool->links[slot] != kSlotInUse) ++slot;
  // The last slot is returned untested, so callers check `used` before they trust the result.
  return static_cast<s16>(slot);
}

}  // namespace

void RendererPoolConstruct(RendererPool* pool) {
  pool->capacity = 0;
  pool->growth = kPoolGrowth;
  pool->used = 0;
  // Not read while capacity is 0: RendererPoolTake grows the pool first, and that sets the real
  // head.
  pool->first_free = -1;
  pool->links = nullptr;
  pool->elements = nullptr;
  pool->table = qr::guest::kRendererPoolMethods;
}

void RendererPoolDestroy(RendererPool* pool, u32 flags) {
  pool->table = qr::guest::kRendererPoolMethods;
  if (pool->elements != nullptr) MemoryDeallocate2_(pool->elements);
  if (pool->links != nullptr) MemoryDeallocate2_(pool->links);
  // Bit 0 of flags frees the pool record itself; the renderers its elements point at are left
  // alone.
  if ((flags & 1) != 0) MemoryDeallocate2_(pool);
}

bool RendererPoolGrow(RendererPool* pool) {
  if ((pool->capacity & 1) != 0) ++pool->capacity;
  if ((pool->growth & 1) != 0) ++pool->growth;
  const s32 old = pool->capacity;
  const s32 total = old + pool->growth;
  // Links and slot numbers are s16. With a growth of 10 the last capacity reached is 32760, since
  // 32770 is refused; `total <= old` stops a growth of zero or less.
  if (total > 0x7FFF || total <= old) return false;
  auto* elements = static_cast<Renderer**>(QR_ALLOCATE(u32(total) * 4, "RendererPoolGrow"));
  auto* links = static_cast<s16*>(QR_ALLOCATE(u32(total) * 2, "RendererPoolGrow"));
  // Both requests are made before either is tested, so the one that succeeded has to go back.
  if (elements == nullptr || links == nullptr) {
    if (elements != nullptr) MemoryDeallocate2_(elements);
    if (links != nullptr) MemoryDeallocate2_(links);
    return false;
  }
  if (old > 0) {
    for (s32 i = 0; i < old; ++i) {
      if (pool->links[i] == kSlotInUse) elements[i] = pool->elements[i];
      // RendererPoolTake grows only once used has reached capacity, so the old slots are in use at
      // that point.
      links[i] = kSlotInUse;
    }
    MemoryDeallocate2_(pool->elements);
    MemoryDeallocate2_(pool->links);
  }
  // From 0 to 10 slots, slot 0 links to 1, slot 8 to 9, and slot 9 ends the list.
  for (s32 i = old; i < total; ++i) {
    links[i] = static_cast<s16>(i + 1 < total ? i + 1 : kFreeListEnd);
  }
  pool->elements = elements;
  pool->links = links;
  pool->first_free = static_cast<s16>(old);
  pool->capacity = static_cast<s16>(total);
  return true;
}

s32 RendererPoolTake(RendererPool* pool) {
  while (pool->used >= pool->capacity) {
    if (!RendererPoolGrow(pool)) return -1;
  }
  const s16 slot = pool->first_free;
  // The link must be read before the next line overwrites it with kSlotInUse.
  pool->first_free = pool->links[slot];
  pool->links[slot] = kSlotInUse;
  ++pool->used;
  return slot;
}

s32 RendererPoolAdd(RendererPool* pool, Renderer* const* value) {
  const s32 slot = RendererPoolTake(pool);
  if (slot >= 0) pool->elements[slot] = *value;
  return slot;
}

Renderer** RendererPoolFirst(RendererPool* pool) {
  if (pool->capacity < 2 || pool->used == 0) return nullptr;
  return &pool->elements[InUseFrom(pool, 0)];
}

RendererWalk* RendererWalk::Construct(RendererWalk* walk, RendererPool* pool) {
  walk->table = qr::guest::kRendererWalkMethods;
  walk->slot = 0;
  walk->passed = 0;
  walk->pool = pool;
  return walk;
}

void RendererWalk::First(RendererWalk* walk) {
  walk->passed = 0;
  walk->slot = walk->pool->used > 0 ? InUseFrom(walk->pool, 0) : 0;
}

bool RendererWalk::IsDone(const RendererWalk* walk) { return walk->passed >= walk->pool->used; }

Renderer** RendererWalk::Current(const RendererWalk* walk) {
  return &walk->pool->elements[walk->slot];
}

void RendererWalk::Next(RendererWalk* walk) {
  // On the last renderer passed jumps to used and slot stays put, so no search runs past it. With
  // three in use, passed goes 0, 1, 2, 3.
  if (walk->passed >= walk->pool->used - 1) {
    walk->passed = walk->pool->used;
    return;
  }
  walk->slot = InUseFrom(walk->pool, walk->slot + 1);
  ++walk->passed;
}

void RendererWalk::Assign(RendererWalk* walk, const RendererWalk* other) {
  walk->slot = other->slot;
  walk->passed = other->passed;
  walk->pool = other->pool;
}

s32 RendererWalk::Index(const RendererWalk* walk) { return walk->slot; }
s32 RendererWalk::Count(const RendererWalk* walk) { return walk->pool->used; }

void RendererWalk::Destroy(RendererWalk* walk, u32 flags) { BaseDestroy(walk, flags); }

void RendererWalk::BaseDestroy(RendererWalk* walk, u32 flags) {
  walk->table = qr::guest::kRendererWalkMethods;
  if ((flags & 1) != 0) MemoryDeallocate2_(walk);
}
