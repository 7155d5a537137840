// The instance collector, its slot pools and the pool iterators (families A and B: one body each,
// the family's class tables as arguments).
#include "game/world/instance_collector.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {
constexpr u32 kPools = 2;
// The pool count sits at the start of the block and the pools begin 16 bytes in; NewPoolArray adds
// this offset and DestroyPoolArray takes it off again.
constexpr u32 kPoolArrayHeader = 16;
constexpr s16 kPoolStep = 10;

void ConstructPool(PoolSetPool* pool, u32 table) {
  pool->extra = table;
  pool->pool.chain = 0;
  pool->pool.items = 0;
  pool->pool.capacity = 0;
  pool->pool.step = kPoolStep;
  pool->pool.used = 0;
  // No slot is free until the pool has storage, and ClearPools leaves a pool of capacity 0 in this
  // state.
  pool->pool.first_free = -1;
}

// Frees the pool's two arrays, and the pool itself only when bit 0 of `flags` is set. Pools that
// lie inside an array block must be destroyed with that bit clear, as they are not blocks of their
// own.
void DestroyPool(PoolSetPool* pool, u32 table, u32 flags) {
  pool->extra = table;
  if (pool->pool.chain != 0) MemoryDeallocate_(GuestPointer<void>(pool->pool.chain));
  if (pool->pool.items != 0) MemoryDeallocate_(GuestPointer<void>(pool->pool.items));
  if ((flags & 1u) != 0) MemoryDeallocate2_(pool);
}

// Empties the pools but keeps their storage, so they can be filled again without going back to the
// heap. The item words are left as they were; the chain alone tells which slots are in use.
void ClearPools(PoolSet* holder) {
  // The pool count is read as the second 32-bit word of the holder, so the collector's fields must
  // keep that layout.
  const u32 count = reinterpret_cast<const u32*>(holder)[1];
  for (u32 i = 0; i < count; ++i) {
    SlotPool& p = holder->pools[i].pool;
    // A pool without storage has no chain to write, and one with nothing in use has nothing to
    // give back.
    if (p.capacity <= 0 || p.used == 0) continue;
    s16* chain = GuestPointer<s16>(p.chain);
    // Links every slot to the one after it and ends the free chain with -2: capacity 4 gives 1, 2,
    // 3, -2. The end mark must differ from -1, which the iterators read as a slot in use.
    for (s32 j = 0; j < p.capacity - 1; ++j) chain[j] = static_cast<s16>(j + 1);
    chain[p.capacity - 1] = -2;
    p.used = 0;
    p.first_free = 0;
  }
}

// An array of two pools behind its count header; 0 when the heap refused it.
PoolSetPool* NewPoolArray(u32 table, const char* site_line, bool* said) {
  auto* block = static_cast<u8*>(Allocate2OrSay(kPoolArrayHeader + kPools * sizeof(PoolSetPool),
                                                site_line, said));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<u32*>(block) = kPools;
  auto* pools = reinterpret_cast<PoolSetPool*>(block + kPoolArrayHeader);
  for (u32 i = 0; i < kPools; ++i) ConstructPool(&pools[i], table);
  return pools;
}

void DestroyPoolArray(PoolSetPool* pools, u32 count) {
  if (pools == nullptr) return;
  // Goes from last to first; testing before the decrement lets an unsigned count of 0 pass without
  // wrapping. The destructor is called through each pool's class table, so one body serves
  // instance and cell pools.
  for (u32 i = count; i-- > 0;)
    CallClassTableAt(&pools[i], PoolSetPool::kTableWord, kDestructorSlot, 0u);
  // The heap knows the block by its start, which is the header and not the first pool.
  MemoryDeallocate_(reinterpret_cast<u8*>(pools) - kPoolArrayHeader);
}

// An instance needs every required flag, no excluded flag and at least one class bit in `kinds`.
// With required 3, flags 7 pass this part and flags 1 do not. A `kinds` of 0 lets nothing through.
bool Passes(const InstanceCollector* c, const InstanceContext* instance, u32 kinds) {
  return (instance->flags & c->required) == c->required && (instance->flags & c->excluded) == 0 &&
         (instance->nodes.classes & kinds) != 0;
}

// ---- pool iterators ----

struct Family {
  // The class tables of one iterator family. Slot and set iterators have a table each, and both
  // fall back to the base table when destroyed.
  u32 slot_table;
  u32 set_table;
  u32 base_table;
};
constexpr Family kFamilyA{qr::guest::kInstancePoolSlotIteratorMethods,
                          qr::guest::kInstancePoolSetIteratorMethods,
                          qr::guest::kInstancePoolIteratorBaseMethods};
constexpr Family kFamilyB{qr::guest::kCellPoolSlotIteratorMethods,
                          qr::guest::kCellPoolSetIteratorMethods,
                          qr::guest::kCellPoolIteratorBaseMethods};

// Finds the first slot in use, marked -1 in the chain. The last slot is taken without being read,
// so the result is an item only if the pool has one. In an empty pool `visited` and `used` are
// both 0, and the iterator is at its end at once.
void SlotFirst(PoolSlotIterator* it) {
  const SlotPool& p = it->pool->pool;
  const s16* chain = GuestPointer<s16>(p.chain);
  s32 slot = 0;
  while (slot < p.capacity - 1 && chain[slot] != -1) ++slot;
  it->slot = static_cast<s16>(slot);
  it->visited = 0;
}

void SlotNext(PoolSlotIterator* it) {
  const SlotPool& p = it->pool->pool;
  // `visited` counts the items before the current one. With 3 in use it goes 0, 1, 2, and the next
  // step sets it to 3, which SlotAtEnd takes as the end; the slot itself stays where it was.
  if (it->visited >= p.used - 1) {
    it->visited = p.used;
    return;
  }
  const s16* chain = GuestPointer<s16>(p.chain);
  s32 slot = it->slot + 1;
  while (slot < p.capacity - 1 && chain[slot] != -1) ++slot;  // the count says one is left
  it->slot = static_cast<s16>(slot);
  it->visited = static_cast<s16>(it->visited + 1);
}

// `used` is read from the pool at each call, so a pool that gains or loses items during a walk
// also moves the end of that walk.
u32 SlotAtEnd(PoolSlotIterator* it) { return it->visited == it->pool->pool.used ? 1 : 0; }
u32* SlotItem(PoolSlotIterator* it) { return GuestPointer<u32>(it->pool->pool.items) + it->slot; }
s32 SlotSlot(PoolSlotIterator* it) { return it->slot; }
s32 SlotCount(PoolSlotIterator* it) { return it->pool->pool.used; }
// Copies the position and the pool but not the class table, so the target must already be a
// constructed iterator.
PoolSlotIterator* SlotCopyFrom(PoolSlotIterator* it, const PoolSlotIterator* other) {
  it->slot = other->slot;
  it->visited = other->visited;
  it->pool = other->pool;
  return it;
}
void SlotDestroy(PoolSlotIterator* it, u32 flags, const Family& f) {
  // Once this is written, a call through the table reaches the base entries instead of the slot
  // iterator's.
  it->table = f.base_table;
  if ((flags & 1u) != 0) MemoryDeallocate2_(it);
}

// Calls go through the iterator's own class table, which lets the set functions below serve both
// families with one body.
template <typename Slot>
auto CallIterator(PoolSlotIterator* it, Slot slot) {
  return CallClassTableAt(it, PoolSlotIterator::kTableWord, slot);
}

void SetFirst(PoolSetIterator* set) {
  set->index = 0;
  if (set->count <= 0) {
    set->current = nullptr;
    return;
  }
  set->current = set->iterators[0];
  // Each slot iterator is put on its first item only when the set reaches it.
  CallIterator(set->current, pool_iterator_slot::kFirst);
}

// Steps the current slot iterator, and moves to the next one when that runs out. Two pools with 2
// and 1 items give three items, then a null `current`. Calling again after the end does nothing.
void SetNext(PoolSetIterator* set) {
  if (set->current == nullptr) return;
  if (CallIterator(set->current, pool_iterator_slot::kAtEnd) == 0) {
    CallIterator(set->current, pool_iterator_slot::kNext);
    if (CallIterator(set->current, pool_iterator_slot::kAtEnd) == 0) return;
  }
  set->index += 1;
  if (set->index < set->count) {
    set->current = set->iterators[set->index];
    // The new iterator is not tested for being empty; this holds because BuildPoolSetIterator
    // makes none for a pool with nothing in use.
    CallIterator(set->current, pool_iterator_slot::kFirst);
  } else {
    set->current = nullptr;
  }
}

u32 SetAtEnd(PoolSetIterator* set) { return set->current == nullptr ? 1 : 0; }
// `current` is used without a test, so SetAtEnd must have answered 0 first.
u32* SetItem(PoolSetIterator* set) { return CallIterator(set->current, pool_iterator_slot::kItem); }

void SetDestroy(PoolSetIterator* set, u32 flags, const Family& f) {
  set->table = f.set_table;
  for (s32 i = 0; i < set->count; ++i) {
    if (set->iterators[i] != nullptr) {
      // Bit 0 of the 3 makes each slot iterator free itself, so this must come before the array
      // that holds their addresses is released.
      CallClassTableAt(set->iterators[i], PoolSlotIterator::kTableWord,
                       pool_iterator_slot::kDestroy, 3u);
    }
  }
  if (set->iterators != nullptr) MemoryDeallocate_(set->iterators);
  set->table = f.base_table;
  if ((flags & 1u) != 0) MemoryDeallocate2_(set);
}
}  // namespace

// The members of one family over its class tables (declared in the header).
#define QR_POOL_ITERATOR_FAMILY(P, family)                                                       \
  void P##SlotIteratorFirst(PoolSlotIterator* it) { SlotFirst(it); }                             \
  void P##SlotIteratorNext(PoolSlotIterator* it) { SlotNext(it); }                               \
  u32 P##SlotIteratorAtEnd(PoolSlotIterator* it) { return SlotAtEnd(it); }                       \
  u32* P##SlotIteratorItem(PoolSlotIterator* it) { return SlotItem(it); }                        \
  s32 P##SlotIteratorSlot(PoolSlotIterator* it) { return SlotSlot(it); }                         \
  s32 P##SlotIteratorCount(PoolSlotIterator* it) { return SlotCount(it); }                       \
  PoolSlotIterator* P##SlotIteratorCopyFrom(PoolSlotIterator* it, const PoolSlotIterator* o) {   \
    return SlotCopyFrom(it, o);                                                                  \
  }                                                                                              \
  void P##SlotIteratorDestroy(PoolSlotIterator* it, u32 flags) { SlotDestroy(it, flags, family); } \
  void P##SlotIteratorBaseDestroy(PoolSlotIterator* it, u32 flags) {                             \
    SlotDestroy(it, flags, family);                                                              \
  }                                                                                              \
  void P##SetIteratorFirst(PoolSetIterator* set) { SetFirst(set); }                              \
  void P##SetIteratorNext(PoolSetIterator* set) { SetNext(set); }                                \
  u32 P##SetIteratorAtEnd(PoolSetIterator* set) { return SetAtEnd(set); }                        \
  u32* P##SetIteratorItem(PoolSetIterator* set) { return SetItem(set); }                         \
  void P##SetIteratorDestroy(PoolSetIterator* set, u32 flags) { SetDestroy(set, flags, family); }

QR_POOL_ITERATOR_FAMILY(InstancePool, kFamilyA)
QR_POOL_ITERATOR_FAMILY(CellPool, kFamilyB)
#undef QR_POOL_ITERATOR_FAMILY

bool BuildPoolSetIterator(PoolSetIterator* set, PoolSetPool* pools, u32 count, bool instances) {
  // The caller owns what is built here and releases it with the family's set destroy, whatever the
  // answer was.
  const Family& f = instances ? kFamilyA : kFamilyB;
  // All fields are set before the first return, so an empty or half-built set can still be walked
  // and destroyed.
  set->table = f.set_table;
  set->index = 0;
  set->count = 0;
  set->current = nullptr;
  set->iterators = nullptr;
  if (count == 0 || pools == nullptr) return true;
  // Room for one 4-byte pointer for each pool, though skipped pools leave the tail unused.
  set->iterators = static_cast<PoolSlotIterator**>(QR_ALLOCATE2(count * 4, "BuildPoolSetIterator"));
  if (set->iterators == nullptr) return false;
  for (u32 i = 0; i < count; ++i) {
    // An empty pool gets no iterator, which keeps SetFirst and SetNext from landing on a slot that
    // holds nothing.
    if (pools[i].pool.used < 1) continue;
    auto* it = QR_NEW(PoolSlotIterator, "BuildPoolSetIterator");
    if (it == nullptr) return false;
    *it = PoolSlotIterator{f.slot_table, 0, 0, &pools[i]};
    // The count grows only with a stored iterator, so after a refusal SetDestroy frees exactly
    // those that were made.
    set->iterators[set->count++] = it;
  }
  return true;
}

// ---- the collector ----

PoolSetPool* InstancePool_Construct(PoolSetPool* pool) {
  ConstructPool(pool, qr::guest::kInstancePoolMethods);
  return pool;
}
PoolSetPool* CellPool_Construct(PoolSetPool* pool) {
  ConstructPool(pool, qr::guest::kCellPoolMethods);
  return pool;
}
void InstancePool_Destroy(PoolSetPool* pool, u32 flags) {
  DestroyPool(pool, qr::guest::kInstancePoolMethods, flags);
}
void CellPool_Destroy(PoolSetPool* pool, u32 flags) {
  DestroyPool(pool, qr::guest::kCellPoolMethods, flags);
}
void ClearCellPools(PoolSet* holder) { ClearPools(holder); }
void ClearInstancePools(PoolSet* holder) { ClearPools(holder); }

InstanceCollector* InstanceCollectorConstruct(InstanceCollector* c, u32 required, u32 excluded,
                                              u32 extra) {
  // One flag for each allocation, shared by all collectors, since they are static.
  static bool instances_said = false, cells_said = false;
  c->instance_pool_count = kPools;
  c->instance_pools = NewPoolArray(
      qr::guest::kInstancePoolMethods,
      "[quillrun] InstanceCollectorConstruct: the game heap is full\n", &instances_said);
  c->cell_pool_count = kPools;
  c->cell_pools = NewPoolArray(qr::guest::kCellPoolMethods,
                               "[quillrun] InstanceCollectorConstruct: the game heap is full\n",
                               &cells_said);
  c->extra = extra;
  c->excluded = excluded;
  c->required = required;
  // One array without the other is given back, as DestroyPoolArray accepts null. The zero counts
  // and null pointers then make the clear, destroy and collect functions pass over this collector.
  if (c->instance_pools == nullptr || c->cell_pools == nullptr) {
    // Without both arrays the collector holds nothing: no pool to add to, none to read.
    DestroyPoolArray(c->instance_pools, kPools);
    DestroyPoolArray(c->cell_pools, kPools);
    c->instance_pools = c->cell_pools = nullptr;
    c->instance_pool_count = c->cell_pool_count = 0;
    return c;
  }
  // New pools have capacity 0, so ClearPools skips them here.
  InstanceCollectorClear(c);
  return c;
}

void InstanceCollectorClear(InstanceCollector* c) {
  if (c->cell_pools != nullptr) ClearCellPools(CellPoolsOf(c));
  if (c->instance_pools != nullptr) ClearInstancePools(InstancePoolsOf(c));
}

// Destroys both arrays with the stored counts, and frees the collector only when bit 0 of `flags`
// is set, so one embedded in another object or on the stack needs that bit clear.
void InstanceCollectorDestroy(InstanceCollector* c, u32 flags) {
  DestroyPoolArray(c->cell_pools, c->cell_pool_count);
  DestroyPoolArray(c->instance_pools, c->instance_pool_count);
  if ((flags & 1u) != 0) MemoryDeallocate2_(c);
}

// Walks the cells already gathered in the cell pools and adds each instance that passes the
// filters to instance pool 0. The cell pools must be filled beforehand; with no cells there is
// nothing to add.
u32 CollectCellInstances(InstanceCollector* c, u32 kinds) {
  if (c->instance_pools == nullptr) return 0;
  PoolSetIterator set;
  BuildPoolSetIterator(&set, c->cell_pools, c->cell_pool_count, false);
  CellPoolSetIteratorFirst(&set);
  while (CellPoolSetIteratorAtEnd(&set) == 0) {
    // A cell item is a guest address, and the word 32 bytes into it heads a list of instances
    // joined by `list_next`.
    auto* cell_instances = GuestPointer<InstanceContext*>(*CellPoolSetIteratorItem(&set) + 32);
    for (InstanceContext* i = *cell_instances; i != nullptr; i = i->list_next) {
      if (Passes(c, i, kinds)) AddToPool(InstancePoolsOf(c), 0, GuestAddress(i));
    }
    CellPoolSetIteratorNext(&set);
  }
  u32 found = 1;
  // The answer covers both instance pools and whatever they held before this call, since nothing
  // is cleared here. Call InstanceCollectorClear first if it should speak for this pass alone.
  if (IsPoolEmpty(InstancePoolsOf(c), 0) != 0 && IsPoolEmpty(InstancePoolsOf(c), 1) != 0) found = 0;
  // The set lives on the stack, so the flags are 0: its iterators and their array are freed, the
  // set itself is not.
  CellPoolSetIteratorDestroy(&set, 0);
  return found;
}

namespace {
#define S(slot, f) ClassTableSlot QR_SLOT_METHOD(slot, 0, f)
using namespace pool_iterator_slot;
// DestroyPoolArray reaches the pool destructors through this entry.
const ClassTableSlot kInstancePoolSlots[] = {S(kDestructorSlot, &InstancePool_Destroy)};
const ClassTableSlot kCellPoolSlots[] = {S(kDestructorSlot, &CellPool_Destroy)};
// All five entries are needed, because the set functions call the slot iterators only through
// their table.
const ClassTableSlot kInstanceSlotIteratorSlots[] = {
    S(kDestroy, &InstancePoolSlotIteratorDestroy), S(kFirst, &InstancePoolSlotIteratorFirst),
    S(kAtEnd, &InstancePoolSlotIteratorAtEnd), S(kItem, &InstancePoolSlotIteratorItem),
    S(kNext, &InstancePoolSlotIteratorNext)};
const ClassTableSlot kCellSlotIteratorSlots[] = {
    S(kDestroy, &CellPoolSlotIteratorDestroy), S(kFirst, &CellPoolSlotIteratorFirst),
    S(kAtEnd, &CellPoolSlotIteratorAtEnd), S(kItem, &CellPoolSlotIteratorItem),
    S(kNext, &CellPoolSlotIteratorNext)};
// Sets need just the destroy entry here; CollectCellInstances calls their walking functions by
// name.
const ClassTableSlot kInstanceSetIteratorSlots[] = {S(kDestroy, &InstancePoolSetIteratorDestroy)};
const ClassTableSlot kCellSetIteratorSlots[] = {S(kDestroy, &CellPoolSetIteratorDestroy)};
// The table an iterator is left with after its destroy function has run, hence no walking entries.
const ClassTableSlot kInstanceIteratorBaseSlots[] = {
    S(kDestroy, &InstancePoolSlotIteratorBaseDestroy)};
const ClassTableSlot kCellIteratorBaseSlots[] = {S(kDestroy, &CellPoolSlotIteratorBaseDestroy)};
#undef S
}  // namespace

QR_CLASS_TABLE(InstancePool, qr::guest::kInstancePoolMethods, kInstancePoolSlots);
QR_CLASS_TABLE(CellPool, qr::guest::kCellPoolMethods, kCellPoolSlots);
QR_CLASS_TABLE(InstancePoolSlotIterator, qr::guest::kInstancePoolSlotIteratorMethods,
               kInstanceSlotIteratorSlots);
QR_CLASS_TABLE(CellPoolSlotIterator, qr::guest::kCellPoolSlotIteratorMethods,
               kCellSlotIteratorSlots);
QR_CLASS_TABLE(InstancePoolSetIterator, qr::guest::kInstancePoolSetIteratorMethods,
               kInstanceSetIteratorSlots);
QR_CLASS_TABLE(CellPoolSetIterator, qr::guest::kCellPoolSetIteratorMethods, kCellSetIteratorSlots);
QR_CLASS_TABLE(InstancePoolIteratorBase, qr::guest::kInstancePoolIteratorBaseMethods,
               kInstanceIteratorBaseSlots);
QR_CLASS_TABLE(CellPoolIteratorBase, qr::guest::kCellPoolIteratorBaseMethods,
               kCellIteratorBaseSlots);

QR_RETAIL_PORT(0x001EE290, InstanceCollectorDestroy);
QR_RETAIL_PORT(0x001EE390, CollectCellInstances);
QR_RETAIL_PORT(0x001F2670, InstanceCollectorConstruct);
QR_RETAIL_PORT(0x001F2780, InstanceCollectorClear);
QR_RETAIL_PORT(0x001F4290, InstancePool_Construct);
QR_RETAIL_PORT(0x001F42C8, CellPool_Construct);
QR_RETAIL_PORT(0x001F4300, ClearCellPools);
QR_RETAIL_PORT(0x001F43B0, ClearInstancePools);
QR_RETAIL_PORT(0x001F4460, InstancePool_Destroy);
QR_RETAIL_PORT(0x001F44D0, CellPool_Destroy);
// Family A.
QR_RETAIL_PORT(0x001F2BC0, InstancePoolSetIteratorDestroy);
QR_RETAIL_PORT(0x001F2CF8, InstancePoolSetIteratorFirst);
QR_RETAIL_PORT(0x001F2D50, InstancePoolSetIteratorAtEnd);
QR_RETAIL_PORT(0x001F2EE0, InstancePoolSetIteratorItem);
QR_RETAIL_PORT(0x001F2DF8, InstancePoolSetIteratorNext);
QR_RETAIL_PORT(0x001F2B90, InstancePoolSlotIteratorDestroy);
QR_RETAIL_PORT(0x001F2B60, InstancePoolSlotIteratorBaseDestroy);
QR_RETAIL_PORT(0x001F2D60, InstancePoolSlotIteratorAtEnd);
QR_RETAIL_PORT(0x001F2EC8, InstancePoolSlotIteratorItem);
QR_RETAIL_PORT(0x001F40B8, InstancePoolSlotIteratorSlot);
QR_RETAIL_PORT(0x001F40C0, InstancePoolSlotIteratorCount);
QR_RETAIL_PORT(0x001F2C80, InstancePoolSlotIteratorFirst);
QR_RETAIL_PORT(0x001F2D78, InstancePoolSlotIteratorNext);
QR_RETAIL_PORT(0x001F4098, InstancePoolSlotIteratorCopyFrom);
// Family B.
QR_RETAIL_PORT(0x001F2810, CellPoolSetIteratorDestroy);
QR_RETAIL_PORT(0x001F2948, CellPoolSetIteratorFirst);
QR_RETAIL_PORT(0x001F29A0, CellPoolSetIteratorAtEnd);
QR_RETAIL_PORT(0x001F2B30, CellPoolSetIteratorItem);
QR_RETAIL_PORT(0x001F2A48, CellPoolSetIteratorNext);
QR_RETAIL_PORT(0x001F27E0, CellPoolSlotIteratorDestroy);
QR_RETAIL_PORT(0x001F27B0, CellPoolSlotIteratorBaseDestroy);
QR_RETAIL_PORT(0x001F29B0, CellPoolSlotIteratorAtEnd);
QR_RETAIL_PORT(0x001F2B18, CellPoolSlotIteratorItem);
QR_RETAIL_PORT(0x001F40F0, CellPoolSlotIteratorSlot);
QR_RETAIL_PORT(0x001F40F8, CellPoolSlotIteratorCount);
QR_RETAIL_PORT(0x001F28D0, CellPoolSlotIteratorFirst);
QR_RETAIL_PORT(0x001F29C8, CellPoolSlotIteratorNext);
QR_RETAIL_PORT(0x001F40D0, CellPoolSlotIteratorCopyFrom);
