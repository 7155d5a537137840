// The context slot table (256 numbered contexts with a word each; the game's one is reached
// through G_ContextSlotTable) and the pools of 32-bit values that the world fills with contexts.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/containers.h"

struct InstanceContext;

inline constexpr u32 kContextSlots = 256;

// Also known as `SpawnedInstanceTable`.
struct ContextSlotTable {
  struct Entry {
    InstanceContext* context;
    u32 word;  // the slot's word, its users'
  } entries[kContextSlots];
  u16 count;
};
static_assert(offsetof(ContextSlotTable, count) == 2048);
static_assert(sizeof(ContextSlotTable) == 2052);  // 2,050 bytes used; the record is word aligned
inline constexpr u32 kContextSlotTableBytes = 2050;

void ClearSlotTable(ContextSlotTable* table);
void DestroySlotTable(ContextSlotTable* table, u32 flag);
// Gives the context the next slot (its slot number); a full table changes nothing.
// Also known as `AddSpawnedInstance`.
void AddContext(ContextSlotTable* table, InstanceContext* context);
// Takes the context out; the last entry moves into its slot. A context the table does not hold
// changes nothing.
void RemoveContext(ContextSlotTable* table, InstanceContext* context);

// A pool of a pool set (20 bytes): the core's SlotPool and one more word.
struct PoolSetPool {
  static constexpr u32 kTableWord = 16;  // `extra`: the class table

  SlotPool pool;
  u32 extra;
};
static_assert(offsetof(PoolSetPool, extra) == PoolSetPool::kTableWord);
static_assert(sizeof(PoolSetPool) == 20);
// A pool set: its first word points at the pools.
struct PoolSet {
  PoolSetPool* pools;
};

// Takes a free slot (growing a full pool first); the second form stores the value read at `value`.
s16 TakeSlot(SlotPool* pool);
s16 TakeSlot(SlotPool* pool, const u32* value);
// The same two bound to the core's second grower (one body).
s16 TakeSlotB(SlotPool* pool);
s16 TakeSlotB(SlotPool* pool, const u32* value);
// Takes a slot of pool i of the set, stores the value, answers the slot (the second form, the cell
// pools' adder, with the second grower). Also known as `AddInstanceToPool`.
s16 AddToPool(PoolSet* set, u32 i, u32 value);
s16 AddCellToPool(PoolSet* set, u32 i, u32 value);
s32 IsPoolEmpty(const PoolSet* set, u32 i);
