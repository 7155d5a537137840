#include "game/instances/slot_table.h"

#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

void ClearSlotTable(ContextSlotTable* table) { memset(table, 0, kContextSlotTableBytes); }

void DestroySlotTable(ContextSlotTable* table, u32 flag) {
  if ((flag & 1u) != 0) MemoryDeallocate2_(table);
}

void AddContext(ContextSlotTable* table, InstanceContext* context) {
  if (table->count >= kContextSlots) return;
  table->entries[table->count].context = context;
  context->slot = table->count;
  table->count += 1;
}

void RemoveContext(ContextSlotTable* table, InstanceContext* context) {
  const s32 slot = context->slot;
  // Only a context the table holds is taken out. Another one (slot -1, a slot past the count, or an
  // entry naming a different context) changes nothing: dropping the count for it would cut the
  // last real entry off the table while that context still keeps its slot number.
  if (table->count == 0 || slot < 0 || slot >= table->count ||
      table->entries[slot].context != context)
    return;
  table->count -= 1;
  if (slot < table->count) {
    table->entries[slot] = table->entries[table->count];
    table->entries[slot].context->slot = slot;
  }
  context->slot = -1;
}

namespace {

template <void (*Grow)(SlotPool*)>
s16 Take(SlotPool* pool, const u32* value) {
  while (pool->used >= pool->capacity) {
    const s16 capacity = pool->capacity;
    Grow(pool);
    if (pool->capacity == capacity) return -1;  // the grower refused: the pool stays full
  }
  const s16 slot = pool->first_free;
  s16* links = GuestPointer<s16>(pool->chain);
  pool->first_free = links[slot];
  links[slot] = -1;
  pool->used += 1;
  if (value != nullptr) GuestPointer<u32>(pool->items)[slot] = *value;
  return slot;
}

}  // namespace

s16 TakeSlot(SlotPool* pool) { return Take<FUN_00100dc8>(pool, nullptr); }
s16 TakeSlot(SlotPool* pool, const u32* value) { return Take<FUN_00100dc8>(pool, value); }
s16 TakeSlotB(SlotPool* pool) { return Take<FUN_00100f58>(pool, nullptr); }
s16 TakeSlotB(SlotPool* pool, const u32* value) { return Take<FUN_00100f58>(pool, value); }

s16 AddToPool(PoolSet* set, u32 i, u32 value) {
  return Take<FUN_00100dc8>(&set->pools[i].pool, &value);
}
s16 AddCellToPool(PoolSet* set, u32 i, u32 value) {
  return Take<FUN_00100f58>(&set->pools[i].pool, &value);
}

s32 IsPoolEmpty(const PoolSet* set, u32 i) { return set->pools[i].pool.used == 0 ? 1 : 0; }

QR_RETAIL_PORT(0x00199CA0, AddContext);
QR_RETAIL_PORT(0x00199F40, AddToPool);
QR_RETAIL_PORT(0x0019A030, AddCellToPool);
QR_RETAIL_PORT(0x0019A060, IsPoolEmpty);
