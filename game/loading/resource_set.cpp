// The resource set and its tables: construction, lookups and the start-up set.
#include "game/loading/resource_set.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

// Derived class table of each kind; its base lies 48 bytes after it.
constexpr u32 kKindTables[kResourceKinds] = {
    qr::guest::kObjectTableMethods,    qr::guest::kScriptTableMethods,
    qr::guest::kAnimationTableMethods, qr::guest::kOgiTableMethods,
    qr::guest::kCodeModelTableMethods, qr::guest::kSoundTableMethods,
};
constexpr u32 kBaseTableOffset = 48;

// The graphics tables in the order the constructor links them, with their rings.
struct GraphicsLink {
  u32 table;
  u32 ring;
};
// The link order is not the address order: the rings lie 0xC00 bytes apart with the materials ring
// lowest, so a position in this list is not an index for GraphicsRing.
constexpr GraphicsLink kGraphicsLinks[kGraphicsRings] = {
    {qr::guest::kSkinsTable, 0x003B9F20u},      {qr::guest::kRigidModelsTable, 0x003B9320u},
    {qr::guest::kModelsTable, 0x003B8720u},     {qr::guest::kTexturesTable, 0x003B7B20u},
    {qr::guest::kMaterialsTables, 0x003B6F20u}, {qr::guest::kLodsTable, 0x003BCF20u},
    {qr::guest::kMeshTable, 0x003BC320u},       {qr::guest::kSkydomeTable, 0x003BB720u},
    {qr::guest::kBlendSkinsTable, 0x003BAB20u},
};
// Byte offset of the ring link in a graphics table, the same offset as `ring` in
// GameObjectResourceTable.
constexpr u32 kGraphicsRingWord = 16;

// Only the ring's first word is set here. A null result is passed on for NewTable to undo the
// rest.
DeletionQueue* NewRing() {
  auto* ring = QR_NEW(DeletionQueue, "NewRing");
  if (ring != nullptr) *GuestPointer<u32>(GuestAddress(ring)) = 0;
  return ring;
}

// The record array and the id array of a table of `capacity` (14 bits); false when the heap has
// no room (nothing is kept).
bool MakeArrays(GameObjectResourceTable* t, u32 capacity, u32 kind_table) {
  t->zero = 0;
  t->ring = nullptr;
  // The base class table stands in until both arrays exist; the derived one is stored last.
  // NewTable relies on this to tell whether there are arrays to free.
  t->table = kind_table + kBaseTableOffset;
  t->flags = capacity | (kind_table == qr::guest::kObjectTableMethods ? 0u : kTableNotObjects);
  // A table of capacity 0 still gets (empty) arrays.
  auto* records =
      static_cast<u32*>(QR_ALLOCATE2(capacity * 4 + (capacity == 0 ? 4 : 0), "MakeArrays"));
  // Capacity 200 gives 800 bytes of records and 400 bytes of ids; capacity 0 gives 4 bytes each,
  // so null here means only that the heap refused.
  auto* ids = static_cast<u16*>(QR_ALLOCATE2(capacity * 2 + (capacity == 0 ? 4 : 0), "MakeArrays"));
  // One allocation may have succeeded, so each is checked before it is freed. The table's
  // `records` and `ids` words are still unwritten on this path and must not be read by the caller.
  if (records == nullptr || ids == nullptr) {
    if (records != nullptr) MemoryDeallocate_(records);
    if (ids != nullptr) MemoryDeallocate_(ids);
    return false;
  }
  // A record word of 0 means an empty slot, so the records must be cleared before the first
  // lookup. The ids are not cleared here.
  for (u32 i = 0; i < capacity; ++i) records[i] = 0;
  t->records = GuestAddress(records);
  t->ids = GuestAddress(ids);
  t->table = kind_table;
  return true;
}

// A new table with its ring; null when the heap has no room.
GameObjectResourceTable* NewTable(u32 kind_table, u32 capacity, DeletionQueue** ring_out) {
  auto* t = QR_NEW(GameObjectResourceTable, "NewTable");
  if (t == nullptr) return nullptr;
  DeletionQueue* ring = nullptr;
  // The mask drops bits above 14, so a capacity of 16384 becomes 0 and gives an empty table. The
  // ring is tried only after the arrays were made.
  if (!MakeArrays(t, capacity & kTableCapacityMask, kind_table) || (ring = NewRing()) == nullptr) {
    // The derived class table shows that MakeArrays succeeded and the ring failed, so both arrays
    // are freed. With the base one still in place, MakeArrays has already cleaned up and these
    // words hold nothing usable.
    if (t->table == kind_table) {
      MemoryDeallocate_(GuestPointer<void>(t->records));
      MemoryDeallocate_(GuestPointer<void>(t->ids));
    }
    MemoryDeallocate2_(t);
    return nullptr;
  }
  // The ring is handed out only on success; on failure the caller's variable keeps the null it
  // started with.
  t->ring = ring;
  *ring_out = ring;
  return t;
}

}  // namespace

u32* TableSlot(const GameObjectResourceTable* t, u32 id) {
  if (t == nullptr || t->records == 0) return nullptr;
  // Bit 15 of the id is ignored: 0x8005 and 5 name the same slot. 0xFFFF becomes 32767, above the
  // largest 14-bit capacity of 16383, so it finds no slot.
  const u32 index = id & kResourceIdMask;
  if (index >= TableCapacity(t)) return nullptr;
  return TableRecords(t) + index;
}

u32 TableRecord(const GameObjectResourceTable* t, u32 id) {
  const u32* slot = TableSlot(t, id);
  return slot != nullptr ? *slot : 0;
}

u32 OgiModelOfId(const GameResourcesPrototype* set, u16 id) {
  if (set == nullptr || id == kNoResourceId) return 0;
  return TableRecord(set->tables[kOgiResources], id & kResourceIdMask);
}

// The set itself must not be null. The result can be null even for a language in range, when the
// heap refused that language's table.
GameObjectResourceTable* VoiceTable(const GameResourcesPrototype* set, u32 language) {
  if (set->voices == 0 || language >= set->voice_count) return nullptr;
  return GuestPointer<GameObjectResourceTable>(GuestPointer<u32>(set->voices)[language]);
}

DeletionQueue* VoiceRing(const GameResourcesPrototype* set, u32 language) {
  if (set->voice_rings == 0 || language >= set->voice_count) return nullptr;
  return GuestPointer<DeletionQueue>(GuestPointer<u32>(set->voice_rings)[language]);
}

GameObjectResourceTable* CurrentVoiceTable(const GameResourcesPrototype* set) {
  return VoiceTable(set, qr::guest::CurrentLanguageIndex());
}

// The index is not checked and must be below kGraphicsRings.
DeletionQueue* GraphicsRing(u32 index) {
  return GuestPointer<DeletionQueue>(qr::guest::kGraphicsDeletionRings +
                                     index * sizeof(DeletionQueue));
}

// Pointers are cleared without freeing what they held, so this is for a set that owns no tables
// yet. Nothing is allocated; with `voices` at 0 the voice lookups answer null until
// InitVoiceTables has run.
GameResourcesPrototype* InitResources(GameResourcesPrototype* set, u32 voice_count, u32 word) {
  set->voice_count = voice_count;
  set->word = word;
  for (const GraphicsLink& link : kGraphicsLinks)
    *GuestPointer<u32>(link.table + kGraphicsRingWord) = link.ring;
  set->table = qr::guest::kGameResourcesPrototypeMethods;
  for (u32 k = 0; k < kResourceKinds; ++k) {
    set->tables[k] = nullptr;
    set->rings[k] = nullptr;
  }
  set->voices = 0;
  set->voice_rings = 0;
  return set;
}

// Shared body of the six functions below. A table already stored for the kind is overwritten, not
// released. On failure null goes into both the table and the ring entry, so the two are present or
// absent together.
GameObjectResourceTable* InitResourceTable(GameResourcesPrototype* set, ResourceKind kind,
                                           u32 capacity) {
  if (kind >= kResourceKinds) return nullptr;
  DeletionQueue* ring = nullptr;
  GameObjectResourceTable* t = NewTable(kKindTables[kind], capacity, &ring);
  set->tables[kind] = t;
  set->rings[kind] = ring;
  // The global script table pointer follows the set's entry, also when the allocation failed.
  if (kind == kScriptResources) qr::guest::ScriptTable() = GuestAddress(t);
  return t;
}

GameObjectResourceTable* InitObjectTable(GameResourcesPrototype* set, u32 capacity) {
  return InitResourceTable(set, kObjectResources, capacity);
}
GameObjectResourceTable* InitScriptTable(GameResourcesPrototype* set, u32 capacity) {
  return InitResourceTable(set, kScriptResources, capacity);
}
GameObjectResourceTable* InitAnimationTable(GameResourcesPrototype* set, u32 capacity) {
  return InitResourceTable(set, kAnimationResources, capacity);
}
GameObjectResourceTable* InitOgiTable(GameResourcesPrototype* set, u32 capacity) {
  return InitResourceTable(set, kOgiResources, capacity);
}
GameObjectResourceTable* InitCodeModelTable(GameResourcesPrototype* set, u32 capacity) {
  return InitResourceTable(set, kCodeModelResources, capacity);
}
GameObjectResourceTable* InitSoundTable(GameResourcesPrototype* set, u32 capacity) {
  return InitResourceTable(set, kSoundResources, capacity);
}

u32 InitVoiceTables(GameResourcesPrototype* set, u32 capacity) {
  const u32 n = set->voice_count;
  auto* tables = static_cast<u32*>(QR_ALLOCATE2(n * 4, "InitVoiceTables"));
  auto* rings = static_cast<u32*>(QR_ALLOCATE2(n * 4, "InitVoiceTables"));
  // Both address arrays are needed: with only one, it is freed again and the set's two words stay
  // as they were, which after InitResources means 0.
  if (tables == nullptr || rings == nullptr) {
    if (tables != nullptr) MemoryDeallocate_(tables);
    if (rings != nullptr) MemoryDeallocate_(rings);
    return 0;
  }
  set->voices = GuestAddress(tables);
  set->voice_rings = GuestAddress(rings);
  for (u32 i = 0; i < n; ++i) {
    DeletionQueue* ring = nullptr;
    // A language whose table cannot be made gets no table and no ring, while the loop goes on with
    // the others. A nonzero return therefore proves only that the two address arrays exist.
    tables[i] = GuestAddress(NewTable(qr::guest::kSoundTableMethods, capacity, &ring));
    rings[i] = GuestAddress(ring);
  }
  return set->voices;
}

GameObjectResourceTable* SoundTable_Construct(GameObjectResourceTable* table, u32 capacity) {
  // The caller owns the table's memory, so a failure cannot be answered with null. The table
  // becomes an empty one instead: lookups find no slot because `records` is 0, and TableKind still
  // reports sounds.
  if (!MakeArrays(table, capacity & kTableCapacityMask, qr::guest::kSoundTableMethods)) {
    table->flags = kTableNotObjects;  // an empty table: capacity 0
    table->records = 0;
    table->ids = 0;
    table->table = qr::guest::kSoundTableMethods;
  }
  return table;
}

GameResourcesPrototype* InitializeAllGameResources(GameResourcesPrototype* set) {
  InitResources(set, kStartupVoiceTables, kGameResourcesWord);
  // Must come after InitResources, which stores the prototype's class table in the same word. From
  // here virtual calls reach the methods of the game's own set.
  set->table = qr::guest::kGameResourcesMethods;
  InitObjectTable(set, kStartupCapacity[kObjectResources]);
  InitAnimationTable(set, kStartupCapacity[kAnimationResources]);
  InitScriptTable(set, kStartupCapacity[kScriptResources]);
  InitCodeModelTable(set, kStartupCapacity[kCodeModelResources]);
  InitOgiTable(set, kStartupCapacity[kOgiResources]);
  InitSoundTable(set, kStartupCapacity[kSoundResources]);
  InitVoiceTables(set, kStartupVoiceCapacity);
  // The set is published last, once its tables are in place; the global script table pointer was
  // already set by InitScriptTable. The results of the Init calls are not checked, so users must
  // expect null tables.
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  return set;
}

// Both the derived and the base class table of a kind match, so a table carrying only its base is
// still recognised. Voice tables report kSoundResources because they share that class table. The
// table must not be null.
ResourceKind TableKind(const GameObjectResourceTable* t) {
  for (u32 k = 0; k < kResourceKinds; ++k) {
    if (t->table == kKindTables[k] || t->table == kKindTables[k] + kBaseTableOffset)
      return static_cast<ResourceKind>(k);
  }
  return kResourceKinds;
}

GameResourcesPrototype* GameResourceSet() {
  return GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
}

QR_RETAIL_PORT(0x00269B28, SoundTable_Construct);
