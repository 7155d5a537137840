// The answer of a world query: an InstanceCollector with two cell pools (cells that enclose the
// query box or hold instances, and cells it only overlaps) and two instance pools (instances taken
// whole, instances crossing the view), each a slot pool of 32-bit guest addresses grown in steps of
// 10. The pools are read through pool iterators: a PoolSlotIterator walks the slots in use of one
// pool, a PoolSetIterator chains them so that all pools read as one sequence (pool 0 first).
// Family A walks instance pools, family B cell pools (same code, own class tables). Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/instances/slot_table.h"

struct InstanceContext;

struct InstanceCollector {
  PoolSetPool* instance_pools;  // an array of 2 with a 16-byte count header in front
  u32 instance_pool_count;      // 2
  PoolSetPool* cell_pools;
  u32 cell_pool_count;
  u32 required;  // flag bits an instance must have
  u32 excluded;  // flag bits it must not have
  u32 extra;     // kept for the caller
};
static_assert(offsetof(InstanceCollector, cell_pools) == 8);
static_assert(sizeof(InstanceCollector) == 28);

// The pool-set view of the collector's pools (AddToPool / IsPoolEmpty take it).
inline PoolSet* InstancePoolsOf(InstanceCollector* c) {
  return reinterpret_cast<PoolSet*>(&c->instance_pools);
}
inline PoolSet* CellPoolsOf(InstanceCollector* c) {
  return reinterpret_cast<PoolSet*>(&c->cell_pools);
}

// Both pool arrays made and cleared; the collector's pools are left without storage (and its
// pool arrays 0) when the heap refuses an array, so it collects nothing and destroys cleanly.
InstanceCollector* InstanceCollectorConstruct(InstanceCollector* c, u32 required, u32 excluded,
                                              u32 extra);
void InstanceCollectorClear(InstanceCollector* c);
// The pools destroyed (last first) and their arrays freed; the collector freed on bit 0.
void InstanceCollectorDestroy(InstanceCollector* c, u32 flags);
// The instances of every cell in both cell pools (instance lists only) that pass the collector's
// flag words and share a node kind with `kinds`, added to instance pool 0; 1 when an instance pool
// is not empty (instances collected before count too).
u32 CollectCellInstances(InstanceCollector* c, u32 kinds);

// The slot pools: empty (capacity 0, step 10, first free -1, no storage), destroyed (storage freed;
// the pool on bit 0), and cleared (every slot free in order, count 0; items keep stale values).
PoolSetPool* InstancePool_Construct(PoolSetPool* pool);  // retail 0x001F4290
PoolSetPool* CellPool_Construct(PoolSetPool* pool);  // retail 0x001F42C8
void InstancePool_Destroy(PoolSetPool* pool, u32 flags);  // retail 0x001F4460
void CellPool_Destroy(PoolSetPool* pool, u32 flags);  // retail 0x001F44D0
// `holder`: the {pools, count} pair of a collector.
void ClearCellPools(PoolSet* holder);
void ClearInstancePools(PoolSet* holder);

// ---- pool iterators ----

struct PoolSlotIterator {
  static constexpr u32 kTableWord = 0;

  u32 table;
  s16 slot;
  s16 visited;  // slots in use already passed
  PoolSetPool* pool;
};
static_assert(offsetof(PoolSlotIterator, table) == PoolSlotIterator::kTableWord);
static_assert(sizeof(PoolSlotIterator) == 12);

struct PoolSetIterator {
  u32 table;
  s32 index;
  s32 count;
  PoolSlotIterator* current;  // 0 at the end
  PoolSlotIterator** iterators;  // MemoryAllocate2 table; entries may be 0
};
static_assert(sizeof(PoolSetIterator) == 20);

// Class-table slots of a PoolSlotIterator (the set calls its iterators only through these).
namespace pool_iterator_slot {
inline constexpr ClassSlot<1 * 8, void(u32)> kDestroy{};
inline constexpr ClassSlot<2 * 8, void()> kFirst{};
inline constexpr ClassSlot<3 * 8, u32()> kAtEnd{};
inline constexpr ClassSlot<4 * 8, u32*()> kItem{};
inline constexpr ClassSlot<5 * 8, void()> kNext{};
}  // namespace pool_iterator_slot

// Builds a set of the family (`instances`: family A over instance pools, else family B over cell
// pools) with one slot iterator for each pool that has a slot in use, in pool order; false when the
// heap refused a block (the set is then empty but valid to destroy).
bool BuildPoolSetIterator(PoolSetIterator* set, PoolSetPool* pools, u32 count, bool instances);

// The members of one family (P: InstancePool for family A, CellPool for family B; one body each).
// Slot iterator: First (the first slot in use), Next, AtEnd (visited = the pool's count), Item (the
// current slot's item), Slot, Count, CopyFrom; Destroy and BaseDestroy leave the base's table and
// free on bit 0. Set: First, Next (on to the next pool when the current one is spent), AtEnd,
// Item; Destroy frees every slot iterator it holds and its table (the set itself on bit 0).
#define QR_POOL_ITERATOR_FAMILY_DECLARATIONS(P)                                            \
  void P##SlotIteratorFirst(PoolSlotIterator* it);                                         \
  void P##SlotIteratorNext(PoolSlotIterator* it);                                          \
  u32 P##SlotIteratorAtEnd(PoolSlotIterator* it);                                          \
  u32* P##SlotIteratorItem(PoolSlotIterator* it);                                          \
  s32 P##SlotIteratorSlot(PoolSlotIterator* it);                                           \
  s32 P##SlotIteratorCount(PoolSlotIterator* it);                                          \
  PoolSlotIterator* P##SlotIteratorCopyFrom(PoolSlotIterator* it, const PoolSlotIterator* o); \
  void P##SlotIteratorDestroy(PoolSlotIterator* it, u32 flags);                            \
  void P##SlotIteratorBaseDestroy(PoolSlotIterator* it, u32 flags);                        \
  void P##SetIteratorFirst(PoolSetIterator* set);                                          \
  void P##SetIteratorNext(PoolSetIterator* set);                                           \
  u32 P##SetIteratorAtEnd(PoolSetIterator* set);                                           \
  u32* P##SetIteratorItem(PoolSetIterator* set);                                           \
  void P##SetIteratorDestroy(PoolSetIterator* set, u32 flags);
QR_POOL_ITERATOR_FAMILY_DECLARATIONS(InstancePool)
QR_POOL_ITERATOR_FAMILY_DECLARATIONS(CellPool)
#undef QR_POOL_ITERATOR_FAMILY_DECLARATIONS
