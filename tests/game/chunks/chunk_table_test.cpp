// The chunk table: its entries and their binding to loaded chunks, the two persistent flag stores,
// saving and restoring the entries, the level-restart reset, the script counters and the chunk
// manager around it.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_flags.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_resources.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/libc/string.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

// The manager goes in its own heap block with no factory and both options zero. Construction
// publishes it through the qr::guest globals, so code that reads those globals finds the manager
// made last.
ChunkManager* NewManager() {
  auto* block = static_cast<ChunkManager*>(MemoryAllocate(sizeof(ChunkManager)));
  return ConstructChunkManager(block, 0, 0, 0);
}

// The chunk goes on the global chunk list but starts without a lasting holder: once a single entry
// is bound to it, its count is 1, and when that entry lets go its reference is null.
ChunkData* NewChunk(const char* name) {
  auto* block = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  return CreateChunkData(block, GetChunkListData_(), name);
}

// A growable writer, then a reader over what was written.
struct Pipe {
  // Both streams work on one buffer, which the writer makes. The order is fixed: write through
  // Writer() first, then call Reader().
  BinaryReader writer;
  BinaryReader reader;
  Stream* Writer() { return AsStream(&writer); }
  // The reader takes the writer's start address and its length as they stand at this call, so
  // bytes written afterwards lie outside its range. Calling it again rebuilds the reader in place.
  Stream* Reader() {
    CreateBinReader(&reader, GuestPointer<void>(writer.start), writer.position - writer.start, 0, 1);
    return AsStream(&reader);
  }
};
Pipe* NewPipe() {
  Pipe* p = qt::NewRecord<Pipe>();
  MemoryStream_ConstructAllocated(&p->writer, 64, 1, 1);
  return p;
}

// The count shares its word with flag bits, hence the mask. The chunk must be held when this is
// called, because a chunk nobody holds has a null reference.
u32 Holders(const ChunkData* c) { return c->reference->count_flags & kReferenceCountMask; }

}  // namespace

QT_TEST(ChunkFlags, ReadingAndWritingFlags) {
  struct Step {
    u32 flag;
    int op;      // 0 set, 1 toggle
    s32 value;
  };
  // A store has 8 words of 32 bits, so flags 0 to 255 exist. The steps on 256, 300 and 0xFFFFFFFF
  // must change nothing, whether they set or toggle. Flag 255 is toggled once and so ends up set.
  const Step steps[] = {{5, 0, 1}, {5, 0, 1}, {7, 0, 1}, {5, 0, 0}, {255, 1, 0}, {256, 0, 1},
                        {256, 1, 0}, {300, 0, 1}, {0xFFFFFFFFu, 0, 1}, {32, 1, 0}, {32, 1, 0}};
  ChunkFlagStore* stores[2] = {NewSavedChunkFlagStore(), NewUnsavedChunkFlagStore()};
  for (ChunkFlagStore* s : stores) {
    for (u32 w : s->words) QT_EXPECT_EQ(w, 0u);  // cleared when made
    for (const Step& k : steps) {
      if (k.op == 0) SetPersistentFlag(s, k.flag, k.value);
      else TogglePersistentFlag(s, k.flag);
    }
    // Flag n is bit n % 32 of word n / 32: 7 is bit 7 of word 0, 32 is bit 0 of word 1, and 255 is
    // bit 31 of word 7.
    QT_EXPECT_EQ(s->words[0], 1u << 7);  // 5 set twice then cleared; 7 kept
    QT_EXPECT_EQ(s->words[1], 0u);       // 32 toggled twice
    QT_EXPECT_EQ(s->words[7], 1u << 31);
    QT_EXPECT_EQ(GetPersistentFlag(s, 7), 1);
    QT_EXPECT_EQ(GetPersistentFlag(s, 5), 0);
    QT_EXPECT_EQ(GetPersistentFlag(s, 255), 1);
    QT_EXPECT_EQ(GetPersistentFlag(s, 256), 0);
    // The low bits of this index are 7, and flag 7 is set. A range check on a signed or shortened
    // index would let it through and return 1.
    QT_EXPECT_EQ(GetPersistentFlag(s, 0x80000007u), 0);
  }
  // The two kinds share one layout and differ in their method table, which is what makes saving
  // and loading act on one and pass over the other.
  QT_EXPECT_EQ(stores[0]->table, qr::guest::kSavedChunkFlagStoreMethods);
  QT_EXPECT_EQ(stores[1]->table, qr::guest::kUnsavedChunkFlagStoreMethods);
  // Each store is a single heap item, so deleting both must lower the count by exactly two.
  const u32 items = qt::HeapItemsInUse();
  DeleteFlagStore(stores[0]);
  DeleteFlagStore(stores[1]);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);
}

QT_TEST(ChunkFlags, OnlyTheSavedStoreTravels) {
  Pipe* p = NewPipe();
  ChunkFlagStore* saved = NewSavedChunkFlagStore();
  ChunkFlagStore* unsaved = NewUnsavedChunkFlagStore();
  SetPersistentFlag(saved, 40, 1);
  SetPersistentFlag(unsaved, 41, 1);
  // The call is the same for both kinds. The unsaved store writes not even a placeholder, so a
  // reader must not expect one.
  SaveFlagStore(unsaved, p->Writer());
  QT_EXPECT_EQ(p->writer.position, p->writer.start);  // nothing written
  SaveFlagStore(saved, p->Writer());
  // Eight flag words of 4 bytes each, with no header in front.
  QT_EXPECT_EQ(p->writer.position - p->writer.start, 32u);
  Stream* r = p->Reader();
  ChunkFlagStore* other_unsaved = NewUnsavedChunkFlagStore();
  // This load comes first on purpose: if it consumed anything, the saved store loaded next would
  // start past its data and flag 40 would be lost.
  LoadFlagStore(other_unsaved, r);
  QT_EXPECT_EQ(p->reader.position, p->reader.start);  // nothing read
  ChunkFlagStore* loaded = NewSavedChunkFlagStore();
  LoadFlagStore(loaded, r);
  QT_EXPECT_EQ(GetPersistentFlag(loaded, 40), 1);
  // Flag 41 was set in the unsaved store only, so finding it here would mean that store had been
  // written after all.
  QT_EXPECT_EQ(GetPersistentFlag(loaded, 41), 0);
}

QT_TEST(ChunkTable, AFreshManager) {
  ChunkManager* m = NewManager();
  QT_EXPECT_EQ(m->base.count, 0);
  QT_EXPECT_EQ(m->base.table, qr::guest::kChunkManagerMethods);
  QT_EXPECT_EQ(m->route.table, qr::guest::kMiniBigBoiMethods);
  QT_EXPECT_EQ(m->route.network_count, 64);
  // The table's own pointer and the global both lead to the path finder embedded in the manager,
  // so neither may be used after the manager is destroyed.
  QT_EXPECT_EQ(m->base.route_slots, GuestAddress(&m->route));
  QT_EXPECT_EQ(qr::guest::MiniBigBoi(), GuestAddress(&m->route));
  QT_EXPECT_EQ(qr::guest::ChunkManagerForLoading(), GuestAddress(m));
  QT_EXPECT_EQ(qr::guest::ContextSlotTable(), GuestAddress(&m->base.contexts));
  struct Case {
    u32 from_file, skip;
    u16 flags;
  };
  // The first argument yields bit 0 and the second bit 1. The 3, 3 case must give 3: shifting and
  // combining the raw values would give 3 | 6 = 7, so each argument may contribute one bit at
  // most.
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {3, 3, 3}};
  for (const Case& k : cases) {
    auto* block = static_cast<ChunkManager*>(MemoryAllocate(sizeof(ChunkManager)));
    const u32 factory[5] = {0, 0, 0, 0, 0x4444};  // its resource set at +16
    auto* f = static_cast<u32*>(MemoryAllocate(sizeof factory));
    for (int i = 0; i < 5; ++i) f[i] = factory[i];
    ConstructChunkManager(block, GuestAddress(f), k.from_file, k.skip);
    QT_EXPECT_EQ(block->base.flags, k.flags);
    QT_EXPECT_EQ(block->base.resources, 0x4444u);
    QT_EXPECT_EQ(qr::guest::GameResourcesManager(), GuestAddress(f));
    DestroyChunkManager(block, 3);
  }
  // The first manager is still alive here, yet the globals read 0: destroying a later manager
  // clears them and does not hand them back to an earlier one.
  QT_EXPECT_EQ(qr::guest::ContextSlotTable(), 0u);  // the last one made is gone
  QT_EXPECT_EQ(qr::guest::MiniBigBoi(), 0u);
}

QT_TEST(ChunkTable, BindingChunksToEntries) {
  ChunkManager* m = NewManager();
  ChunkTable* t = &m->base;
  QT_EXPECT_EQ(FindChunkInfoByName(t, "a"), nullptr);  // empty table
  ChunkData* a = NewChunk("a");
  ChunkEntry* first = CallGetEntry(t, "a", a);  // the manager's slot 1 is GetChunkMeta
  QT_ASSERT_TRUE(first != nullptr);
  QT_EXPECT_EQ(first->id, 0);
  QT_EXPECT_EQ(first->table, t);
  QT_EXPECT_EQ(HolderChunk(&first->data), a);
  QT_ASSERT_TRUE(first->saved != nullptr && first->unsaved != nullptr);
  // A name can be bound without a chunk. The entry then has null data, and its id is still the
  // count at that moment, here 1.
  ChunkEntry* second = GetChunkMeta(t, "b", nullptr);
  QT_EXPECT_EQ(second->id, 1);
  QT_EXPECT_EQ(second->data, nullptr);
  // The same name again keeps id and saved store, and its unsaved store while it has one.
  ChunkFlagStore* saved = first->saved;
  ChunkFlagStore* unsaved = first->unsaved;
  SetPersistentFlag(saved, 3, 1);
  SetPersistentFlag(unsaved, 4, 1);
  // Binding the same chunk again must not leave a second hold on it. With a count of 2, the
  // release further down would leave the chunk held.
  QT_EXPECT_EQ(GetChunkMeta(t, "a", a), first);
  QT_EXPECT_EQ(Holders(a), 1u);
  QT_EXPECT_EQ(first->saved, saved);
  QT_EXPECT_EQ(first->unsaved, unsaved);
  // Unloaded and loaded again: a new unsaved store, the saved one keeps its bits.
  for (int i = 0; i < 3; ++i) NextPersistentFlagSlot(first);
  // Releasing gives up what belongs to the loaded chunk: its data reference, the unsaved store and
  // the slot counter. The entry itself stays in the table with its name, id and saved store.
  CallReleaseEntry(t, first);
  QT_EXPECT_EQ(first->unsaved, nullptr);
  QT_EXPECT_EQ(first->data, nullptr);
  QT_EXPECT_EQ(first->next_flag_slot, 0);
  QT_EXPECT_EQ(a->reference, nullptr);  // the entry was its only holder
  // This is a different chunk object under the same name. The entry must be found by name, since
  // its old chunk pointer is gone.
  ChunkData* again = NewChunk("a");
  QT_EXPECT_EQ(GetChunkMeta(t, "a", again), first);
  QT_EXPECT_EQ(first->id, 0);
  QT_EXPECT_EQ(first->saved, saved);
  QT_EXPECT_EQ(GetPersistentFlag(first->saved, 3), 1);
  QT_ASSERT_TRUE(first->unsaved != nullptr);
  // Flag 4 was set before the release. Reading 0 shows that the new unsaved store starts clear and
  // does not reuse the old bits.
  QT_EXPECT_EQ(GetPersistentFlag(first->unsaved, 4), 0);
  QT_EXPECT_EQ(t->count, 2);
  QT_EXPECT_EQ(FindChunkEntryById(t, 1), second);
  QT_EXPECT_EQ(FindChunkEntryById(t, 2), nullptr);
  QT_EXPECT_EQ(FindChunkEntryById(t, 0x10000), first);  // ids are 16 bits
}

QT_TEST(ChunkTable, TheBaseTableMakesEntriesWithoutStores) {
  ChunkTable* t = InitChunkTable(static_cast<ChunkTable*>(MemoryAllocate(sizeof(ChunkTable))), 0, 0, 0);
  QT_EXPECT_EQ(t->table, qr::guest::kChunkTableMethods);
  ChunkData* a = NewChunk("a");
  ChunkData* b = NewChunk("b");
  // The call goes through the table's method slot. Under the manager's table it adds both flag
  // stores, while under the base table it makes a bare entry, so users of such entries must cope
  // with null stores.
  ChunkEntry* e = CallGetEntry(t, "x", a);
  QT_EXPECT_EQ(e->saved, nullptr);
  QT_EXPECT_EQ(e->unsaved, nullptr);
  QT_EXPECT_EQ(CallGetEntry(t, "x", b), e);  // replaces the data reference
  QT_EXPECT_EQ(HolderChunk(&e->data), b);
  // The entry was the only holder of this chunk, so binding another in its place must let it go
  // completely.
  QT_EXPECT_EQ(a->reference, nullptr);
  QT_EXPECT_EQ(CallGetEntry(t, "y", nullptr)->id, 1);
  // Destroying the table also releases its entries, which is why the chunk still bound to "x"
  // loses its last holder.
  DestroyChunkTable(t, 3);
  QT_EXPECT_EQ(b->reference, nullptr);
}

QT_TEST(ChunkTable, TheFiveHundredAndThirteenthEntryIsRefused) {
  ChunkManager* m = NewManager();
  // The array is zero-filled past the text, so the name stays terminated while its three digits
  // are rewritten. For i = 511 they become 5, 1 and 1.
  char name[8] = "c000";
  for (int i = 0; i < 512; ++i) {
    name[1] = static_cast<char>('0' + i / 100);
    name[2] = static_cast<char>('0' + i / 10 % 10);
    name[3] = static_cast<char>('0' + i % 10);
    QT_ASSERT_TRUE(GetChunkMeta(&m->base, name, nullptr) != nullptr);
  }
  const u32 items = qt::HeapItemsInUse();
  // The call log is cleared after the fill, so the print count below covers just the three
  // refusals.
  qt::ClearCalls();
  // There are three ways to ask for a new entry, and each must refuse on a full table by returning
  // null and printing one line.
  QT_EXPECT_EQ(GetChunkMeta(&m->base, "one more", nullptr), nullptr);
  QT_EXPECT_EQ(GetOrCreateChunkEntry(&m->base, "and another", nullptr), nullptr);
  QT_EXPECT_EQ(CreateChunkEntry(&m->base, "and another", nullptr, 0, nullptr), nullptr);
  QT_EXPECT_EQ(m->base.count, 512);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);  // no store made for a refused entry
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 3u);
  // The name lookup has to come before the limit check, otherwise a full table could no longer
  // rebind the chunks it already knows.
  QT_EXPECT_EQ(GetChunkMeta(&m->base, "c511", nullptr)->id, 511);  // known names still bind
}

QT_TEST(ChunkTable, LookUpsSkipEmptyEntries) {
  ChunkManager* m = NewManager();
  ChunkTable* t = &m->base;
  ChunkData* a = NewChunk("a");
  InstanceContext* in_a = qt::NewContext(nullptr);
  InstanceContext* homeless = qt::NewContext(nullptr);
  // Neither context is in a chunk yet. With no entries there is nothing to compare, so the result
  // is null.
  QT_EXPECT_EQ(GetChunkMetaFromInstanceContext(t, homeless), nullptr);  // empty table
  ChunkEntry* e0 = GetChunkMeta(t, "loaded", a);
  ChunkEntry* e1 = GetChunkMeta(t, "unloaded", nullptr);
  ChunkEntry* e2 = GetChunkMeta(t, "third", nullptr);
  in_a->chunk = a;
  QT_EXPECT_EQ(GetChunkMetaFromInstanceContext(t, in_a), e0);
  // The lookup compares the context's chunk with each entry's data. A context in no chunk
  // therefore matches null data, and a caller that gets an entry back can't conclude that the
  // context is in a loaded chunk.
  QT_EXPECT_EQ(GetChunkMetaFromInstanceContext(t, homeless), e1);  // the first without data
  StringDelete(&e1->name);  // an entry without a name never matches
  QT_EXPECT_EQ(FindChunkInfoByName(t, nullptr), nullptr);
  // A hole at index 0 must be stepped over. The search runs up to the count and may not stop at
  // the first null.
  t->entries[0] = nullptr;
  QT_EXPECT_EQ(FindChunkInfoByName(t, "third"), e2);
  // With its entry out of the table, the chunk has no match. The unloaded entries don't count as
  // one, because their null data differs from this context's chunk.
  QT_EXPECT_EQ(GetChunkMetaFromInstanceContext(t, in_a), nullptr);
  t->entries[0] = e0;
  // The first entry is back so that unloading can release its chunk. The hole now sits in the
  // middle, and unloading must get past it.
  t->entries[1] = nullptr;
  const u32 items = qt::HeapItemsInUse();
  UnloadAllChunks_(t);
  QT_EXPECT_EQ(t->count, 0);
  QT_EXPECT_EQ(a->reference, nullptr);
  QT_EXPECT_TRUE(qt::HeapItemsInUse() < items);
}

QT_TEST(ChunkTable, ReleasingAnEntry) {
  ChunkManager* m = NewManager();
  ChunkTable* t = &m->base;
  // Each entry's object list names an object of its own, which refers to OGI 9.
  GameResourcesPrototype* set = qt::NewResourceSet();
  // The manager was built without a factory, so the table gets its resource set here. Without it
  // the release at the end of each case could not give up OGI 9 in this set.
  t->resources = GuestAddress(set);
  // A route-network class that logs its destruction.
  static u32 destroyed;
  destroyed = 0;
  // With 4-byte words the owner lies at byte 12 and the method table at byte 16, after three words
  // this test leaves alone.
  struct Network {
    u32 words[3];
    u32 owner;
    u32 table;
  };
  const u32 network_table = qt::ClassTable::New(2)
                                .Entry(8, +[](Network* n, u32 flags) {
                                  destroyed += 1;
                                  if ((flags & 1u) != 0) MemoryDeallocate2_(n);
                                })
                                .address();
  struct Case {
    const char* label;
    u16 id;
  };
  // The path finder has 128 network slots. The ids cover a slot in the middle, the last one, the
  // first id without a slot, and the highest id a full table can give out.
  const Case cases[] = {{"slot 5", 5}, {"the last slot", 127}, {"no slot", 128}, {"far", 511}};
  for (const Case& k : cases) {
    destroyed = 0;
    ChunkEntry* e = GetChunkMeta(t, k.label, nullptr);
    // The id is overwritten because entries made here would get 0 to 3 and never come near the
    // slot limit.
    e->id = k.id;
    auto* n = qt::NewRecord<Network>();
    n->owner = GuestAddress(&m->route);
    n->table = network_table;
    e->route_network = GuestAddress(n);
    // An entry with an id from 128 up still owns a network, but no slot points to it. Releasing
    // must destroy the network all the same.
    if (k.id < 128) m->route.networks[k.id] = GuestAddress(n);
    const u16 capacity_before = m->route.network_count;
    // The difference of the pointers is the case index, so the objects are 3, 4, 5 and 6 and no
    // case depends on one another case used.
    const u16 object = static_cast<u16>(3 + (&k - cases));
    qt::GameObjectSpec(object).Reference(kReferencedOgis, 9).Register(set);
    auto* ids = static_cast<ObjectIdList*>(MemoryAllocate(16));
    ids->count = 1;
    ids->ids[0] = object;
    // The entry owns the list from here on, and releasing the entry clears this pointer.
    e->object_ids = ids;
    // Loading first gives OGI 9 exactly one user. The release has to undo that one use, which
    // empties the table record checked at the end.
    LoadObjectResourcesOfList(GuestAddress(set), ids);
    if (qt::ResourceUsers(set->tables[kOgiResources], 9) != 1) QT_FAIL(k.label);
    e->records = qt::NewRecord<GrowableList>();
    // One element is a heap block and the other is null, so the release has to handle both.
    u32* array = static_cast<u32*>(MemoryAllocate(8));
    array[0] = GuestAddress(MemoryAllocate(16));
    array[1] = 0;
    e->records->array = GuestAddress(array);
    e->records->count = 2;
    // The base is added to the index asked for, in unsigned arithmetic. Index 0 reads element 1,
    // which is null, and index -1 wraps round to element 0, which holds the block.
    e->record_base = 1;
    QT_EXPECT_EQ(GetChunkEntryRecord(e, 0), 0u);  // element 0 + base 1
    QT_EXPECT_EQ(GetChunkEntryRecord(e, static_cast<u32>(-1)), array[0]);
    ReleaseChunkEntryContents(e);
    if (destroyed != 1 || e->route_network != 0) QT_FAIL(k.label);
    if (k.id < 128 && m->route.networks[k.id] != 0) QT_FAIL(k.label);
    if (m->route.network_count != capacity_before) QT_FAIL(k.label);  // nothing written past the slots
    if (e->records != nullptr || e->object_ids != nullptr || GetChunkEntryRecord(e, 0) != 0) QT_FAIL(k.label);
    // The name and the saved store must survive, because a later bind finds the entry by name and
    // goes on with its old flags.
    if (e->saved == nullptr || StringsNotEqual(&e->name, k.label) != 0) QT_FAIL(k.label);
    if (TableRecord(set->tables[kOgiResources], 9) != 0) QT_FAIL(k.label);  // its objects released
  }
}

QT_TEST(ChunkTable, SaveThenRestore) {
  ChunkManager* m = NewManager();
  ChunkTable* t = &m->base;
  // The empty name checks that a zero length survives the trip and does not shift the entries
  // after it.
  const char* names[] = {"Docks", "", "Tower_Top", "x"};
  for (const char* n : names) GetChunkMeta(t, n, nullptr);
  // Flags 0 and 255 are the first and last bits of a store, so a save that was cut short or
  // shifted would lose one of them.
  SetPersistentFlag(t->entries[0]->saved, 0, 1);
  SetPersistentFlag(t->entries[2]->saved, 255, 1);
  SetPersistentFlag(t->entries[2]->unsaved, 9, 1);  // not saved
  // Writing has to cope with an entry that has no saved store. After restoring, this entry has one
  // again, because the manager's way of making entries adds it.
  DeleteFlagStore(t->entries[3]->saved);
  t->entries[3]->saved = nullptr;
  Pipe* p = NewPipe();
  WriteChunkStates(t, p->Writer());
  // The counter is set between writing and reading. If restoring cleared or reloaded the counters,
  // the 9 would be gone at the end.
  SetGameCounter(t, 4, 9);
  // Restoring replaces the old entries, so pointers taken before this call must not be used. The
  // loop below fetches each entry from the table again.
  ReadChunkStates(t, p->Reader());
  QT_ASSERT_EQ(t->count, 4);
  for (u32 i = 0; i < 4; ++i) {
    ChunkEntry* e = t->entries[i];
    QT_EXPECT_EQ(e->id, static_cast<u16>(i));
    if (names[i][0] != 0) QT_EXPECT_EQ(StringsNotEqual(&e->name, names[i]), 0u);
    QT_ASSERT_TRUE(e->saved != nullptr);  // the manager's entries all get one
    QT_EXPECT_EQ(GetPersistentFlag(e->unsaved, 9), 0);
  }
  QT_EXPECT_EQ(t->entries[1]->name.length, 0);
  QT_EXPECT_EQ(GetPersistentFlag(t->entries[0]->saved, 0), 1);
  QT_EXPECT_EQ(GetPersistentFlag(t->entries[2]->saved, 255), 1);
  QT_EXPECT_EQ(GetPersistentFlag(t->entries[2]->saved, 0), 0);
  // The reader must end exactly where the writer did, or data stored after the chunk states would
  // be read from the wrong place.
  QT_EXPECT_EQ(p->reader.position - p->reader.start, p->writer.position - p->writer.start);
  QT_EXPECT_EQ(GameCounter(t, 4), 9);  // restoring leaves the counters
}

QT_TEST(ChunkTable, RestoringFromDamagedSaves) {
  struct Case {
    const char* label;
    u32 count;          // the count the save claims
    u32 entries;        // whole entries that follow
    u32 name_overrun;   // a last name claiming this many bytes more than remain (0: none)
    u16 restored;
  };
  // The last case needs a signed count: 0x80000000 is then below zero and nothing is restored.
  // Taken as unsigned, it would let the one entry that follows through.
  const Case cases[] = {
      {"more than 512 entries", 600, 600, 0, 512},
      {"a count beyond the entries", 5, 3, 0, 3},
      {"a name past the end", 4, 2, 100, 2},
      {"a negative count", 0x80000000u, 1, 0, 0},
  };
  for (const Case& k : cases) {
    ChunkManager* m = NewManager();
    // This entry must be gone afterwards in each case, even when the save yields no entries.
    GetChunkMeta(&m->base, "left over", nullptr);
    Pipe* p = NewPipe();
    Stream* w = p->Writer();
    StreamWriteInt(w, k.count);
    char name[4] = {'n', 0, 0, 0};
    for (u32 i = 0; i < k.entries; ++i) {
      name[1] = static_cast<char>('0' + i / 100 % 10);
      name[2] = static_cast<char>('0' + i / 10 % 10);
      name[3] = static_cast<char>('0' + i % 10);
      // An entry is laid out by hand as the save has it: the name's length, its bytes without a
      // terminator, one byte, then the eight flag words.
      StreamWriteUInt(w, 4);
      StreamWriteBlock(w, name, 4);
      StreamWriteOtherByte(w, 1);
      // The first flag word carries the entry's index, so the last restored entry can be
      // recognised: with 512 restored, it must hold 511.
      u32 words[8] = {i, 0, 0, 0, 0, 0, 0, 0};
      StreamWriteBlock(w, words, sizeof words);
    }
    if (k.name_overrun != 0) {
      // The length claims 103 bytes where 3 follow. Restoring must stop before it makes an entry
      // from that name, which leaves the two whole ones.
      StreamWriteUInt(w, k.name_overrun + 3);
      StreamWriteBlock(w, "abc", 3);
    }
    qt::ClearCalls();
    ReadChunkStates(&m->base, p->Reader());
    if (m->base.count != k.restored) QT_FAIL(k.label);
    if (FindChunkInfoByName(&m->base, "left over") != nullptr) QT_FAIL(k.label);
    if (k.restored > 0 && m->base.entries[k.restored - 1]->saved->words[0] != k.restored - 1u) QT_FAIL(k.label);
    // Of the 600 entries, 88 don't fit. A single printed line shows that restoring ends at the
    // first refusal and does not try the rest.
    if ((qt::Calls("orve_system_kputs") == 1) != (k.count == 600)) QT_FAIL(k.label);
  }
}

QT_TEST(ChunkTable, ResettingFlagsAndCounters) {
  struct Case {
    s32 both;
    s32 saved_left;
  };
  // With 0 the saved flag stays and only the unsaved one is cleared; with 1 both go. The counters
  // are cleared either way.
  const Case cases[] = {{0, 1}, {1, 0}};
  for (const Case& k : cases) {
    ChunkManager* m = NewManager();
    ChunkEntry* e = GetChunkMeta(&m->base, "a", nullptr);
    // The reset visits this entry too and must not touch its null stores.
    ChunkEntry* bare = CreateChunkEntry(&m->base, "bare", nullptr, 0, nullptr);  // no stores at all
    QT_EXPECT_EQ(bare->id, 1);
    SetPersistentFlag(e->saved, 17, 1);
    SetPersistentFlag(e->unsaved, 18, 1);
    SetGameCounter(&m->base, 999, 5);
    ResetChunks(&m->base, 0, k.both);
    QT_EXPECT_EQ(GetPersistentFlag(e->saved, 17), k.saved_left);
    QT_EXPECT_EQ(GetPersistentFlag(e->unsaved, 18), 0);
    QT_EXPECT_EQ(GameCounter(&m->base, 999), 0);
  }
}

QT_TEST(ChunkTable, ScriptCounters) {
  struct Case {
    s32 index;
    s32 set, add, get;
  };
  // There are 1000 counters, so 0 and 999 are the ends. Adding 1 to 0x7FFFFFFF wraps to the lowest
  // value. With an index outside the range, writes are dropped and reads give 0, even for -1,
  // which lies just before the array.
  const Case cases[] = {{0, 5, 3, 8},     {999, -1, 1, 0},        {500, 0x7FFFFFFF, 1, static_cast<s32>(0x80000000u)},
                        {-1, 5, 3, 0},    {1000, 5, 3, 0},        {0x7FFFFFFF, 5, 3, 0}};
  ChunkManager* m = NewManager();
  ChunkTable* t = &m->base;
  // Starting from zeros is what gives the later check on counter 1, which no case touches, its
  // meaning.
  ClearCounters(t);
  for (const Case& k : cases) {
    SetGameCounter(t, k.index, k.set);
    AddToGameCounter(t, k.index, k.add);
    QT_EXPECT_EQ(GameCounter(t, k.index), k.get);
  }
  QT_EXPECT_EQ(t->counters[1], 0);  // out-of-range writes landed nowhere
  // The counters start at byte 4120 and take 1000 * 4 = 4000 bytes, and the method table pointer
  // follows at 8120. A write to index 1000 would overwrite it.
  QT_EXPECT_EQ(GuestPointer<u32>(GuestAddress(t) + 4120 + 4000)[0], qr::guest::kChunkManagerMethods);
  ClearCounters(t);
  QT_EXPECT_EQ(GameCounter(t, 0), 0);
}

QT_TEST(ChunkTable, PersistentFlagSlots) {
  ChunkManager* m = NewManager();
  ChunkEntry* e = GetChunkMeta(&m->base, "a", nullptr);
  QT_EXPECT_EQ(NextPersistentFlagSlot(e), 0);
  QT_EXPECT_EQ(NextPersistentFlagSlot(e), 1);
  // The slot counter is 16 bits wide and is returned before it is advanced, so 0xFFFF is handed
  // out once and the next call starts over at 0.
  e->next_flag_slot = 0xFFFF;
  QT_EXPECT_EQ(NextPersistentFlagSlot(e), 0xFFFF);
  QT_EXPECT_EQ(NextPersistentFlagSlot(e), 0);
}

QT_TEST(ChunkTable, FindingAnInstanceByItsPersistentSlot) {
  ChunkManager* m = qt::NewChunkManager();
  ChunkEntry* entry = nullptr;
  ChunkData* chunk = qt::NewLoadedChunk("yard", m, &entry);
  // The slot number sits at byte 22 of the record, after bytes the test leaves unset.
  struct Record {
    u8 bytes[22];
    u16 slot;
  };
  InstanceContext* contexts[3];
  const u16 slots[3] = {4, 9, 0xFFFF};
  for (int i = 0; i < 3; ++i) {
    // A main node with room for the record word at +132, as the instance nodes have.
    auto* node = static_cast<qt::RecordingNode*>(MemoryAllocate(192));
    memcpy(node, qt::NewRecordingNode(1, static_cast<u32>(i)), sizeof(qt::RecordingNode));
    contexts[i] = qt::NewContext(chunk, node);
    qt::SortIntoChunk(chunk, contexts[i]);
    Record* record = qt::NewRecord<Record>();
    record->slot = slots[i];
    *GuestPointer<u32>(GuestAddress(node) + 132) = GuestAddress(record);
  }
  qt::SortIntoChunk(chunk, qt::NewContext(chunk, qt::NewRecordingNode(3)));  // no main node
  struct Case {
    u16 slot;
    int found;  // index into contexts, -1 none
  };
  // The third context holds 0xFFFF and still must not be found: that value marks an instance
  // without a slot and can't serve as a search key.
  const Case cases[] = {{4, 0}, {9, 1}, {5, -1}, {0xFFFF, -1}};
  for (const Case& k : cases) {
    InstanceContext* want = k.found >= 0 ? contexts[k.found] : nullptr;
    QT_EXPECT_EQ(FindChunkInstance(entry, k.slot), want);
  }
  // Only the instances of kind 1 (mask 2) are searched: one of kind 3 holding slot 4 is not found.
  auto* other = static_cast<qt::RecordingNode*>(MemoryAllocate(192));
  memcpy(other, qt::NewRecordingNode(3), sizeof(qt::RecordingNode));
  InstanceContext* elsewhere = qt::NewContext(chunk, other);
  qt::SortIntoChunk(chunk, elsewhere);
  // This context now shares the node that holds slot 4, but its class mask still lacks bit 1. The
  // mask has to decide, not the pointer.
  elsewhere->nodes.nodes[1] = contexts[0]->nodes.nodes[1];
  QT_EXPECT_EQ(FindChunkInstance(entry, 4), contexts[0]);
  // With bit 1 cleared here as well, two contexts still lead to slot 4 through their node pointers
  // and neither may be returned.
  contexts[0]->nodes.classes &= ~2u;
  QT_EXPECT_EQ(FindChunkInstance(entry, 4), nullptr);
  // The bit is put back so that the next search can fail for one reason only, the entry's missing
  // data.
  contexts[0]->nodes.classes |= 2u;
  CallReleaseEntry(&m->base, entry);  // no data: nothing is searched
  QT_EXPECT_EQ(FindChunkInstance(entry, 4), nullptr);
}

QT_TEST(ChunkManager, TheGamePathFinderIsMadeWithoutNetworksUnderTheManagersTable) {
  auto* g = static_cast<MiniBigBoi*>(MemoryAllocate(sizeof(MiniBigBoi)));
  QT_ASSERT_TRUE(g != nullptr);
  // A non-zero fill shows which bytes the constructor writes: the networks must turn to 0, and
  // what it leaves alone keeps 0x5C.
  memset(g, 0x5C, sizeof *g);
  // The mark starts from a non-zero value, so the 0 read afterwards has to come from the
  // constructor.
  qr::guest::RouteSearchMark() = 77;
  QT_EXPECT_EQ(GuestAddress(GamePathFinder_Construct(g)), GuestAddress(g));
  for (u32 n : g->networks) QT_EXPECT_EQ(n, 0u);
  QT_EXPECT_EQ(g->table, 0x002F5320u);
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), 0u);
  // The fields its users set are left as they were (the first word after the 512 bytes).
  QT_EXPECT_EQ(reinterpret_cast<const u8*>(g)[512], 0x5Cu);
}
