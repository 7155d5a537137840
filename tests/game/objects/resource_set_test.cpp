// The resource set: its tables by kind (flags, class tables, rings, the script table global), the
// voice tables, the graphics rings it links, the deletion rings, and its teardown: the per-frame
// step over the kind, voice and graphics rings, release-all, the resolve and sound passes, and
// the destruction of a whole set with records still held and queued.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/graphics/graphics_deletes.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream_file.h"
#include "game/objects/code_model.h"
#include "game/objects/game_object.h"
#include "game/script/script_records.h"
#include "game/sound/game_sound.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"

namespace {

// One row per resource kind with what InitResourceTable should leave in that kind's table:
// derived_table is the expected class table address, and flags_bit is what the flags word holds on
// top of the capacity.
struct KindCase {
  const char* label;
  ResourceKind kind;
  u32 derived_table;
  u32 flags_bit;
};
// Objects are the one kind without bit 0x8000. For a capacity of 37 (0x25) the flags read 0x25 for
// objects and 0x8025 for the other rows.
const KindCase kKinds[] = {
    {"objects", kObjectResources, qr::guest::kObjectTableMethods, 0},
    {"scripts", kScriptResources, qr::guest::kScriptTableMethods, 0x8000},
    {"animations", kAnimationResources, qr::guest::kAnimationTableMethods, 0x8000},
    {"OGI models", kOgiResources, qr::guest::kOgiTableMethods, 0x8000},
    {"code models", kCodeModelResources, qr::guest::kCodeModelTableMethods, 0x8000},
    {"sounds", kSoundResources, qr::guest::kSoundTableMethods, 0x8000},
};

// Gives a set that has been through InitResources alone, with no kind or voice tables yet, so that
// a test can build the one it needs. 0x1234 is an arbitrary word that can be read back from
// set->word.
GameResourcesPrototype* EmptySet(u32 voices = 0) {
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  // The fill makes a field that InitResources forgets read as 0xA5A5A5A5. On fresh memory that
  // happened to be zero, the checks for cleared words would pass without proving anything.
  memset(set, 0xA5, sizeof(GameResourcesPrototype));
  return InitResources(set, voices, 0x1234);
}

// Builds a named object and puts it on the objects ring without entering it in the table, as a
// record that only waits for deletion. It accounts for two heap items, the object and its name,
// which the tests that count the heap rely on.
GameObject* PendingObject(GameResourcesPrototype* set, u16 id) {
  GameObject* o = qt::GameObjectSpec(id).Name("pending").Build();
  QT_EXPECT_TRUE(PushDeletion(set->rings[kObjectResources], GuestAddress(o)));
  return o;
}

// A sound whose id names it: its destruction releases that id's samples on the host.
u32 NewSound() {
  // The counter is static so that sounds made in one test differ in id. The release calls recorded
  // on the host can then be matched to a particular sound, and their order checked.
  static s32 next_id = 0x100;
  auto* s = qt::NewRecord<GameSound>();
  s->sound_id = next_id++;
  return GuestAddress(s);
}
// Recorded call arguments are compared as 64-bit values. Going through u32 first widens the signed
// id with zeros instead of copies of its sign bit.
u64 SoundId(u32 sound) { return u64(u32(GuestPointer<GameSound>(sound)->sound_id)); }

}  // namespace

QT_TEST(ResourceSet, EachKindsTableHasItsFlagsClassTableAndRing) {
  for (const KindCase& c : kKinds) {
    GameResourcesPrototype* set = EmptySet();
    // A capacity of 37 is no power of two, so a slot lookup that masked the id to the table's size
    // instead of comparing it with the capacity would be caught at id 37.
    GameObjectResourceTable* t = InitResourceTable(set, c.kind, 37);
    QT_ASSERT_TRUE(t != nullptr);
    QT_EXPECT_EQ(set->tables[c.kind], t);
    QT_EXPECT_EQ(t->flags, 37u + c.flags_bit);
    QT_EXPECT_EQ(t->table, c.derived_table);
    QT_EXPECT_EQ(TableKind(t), c.kind);
    QT_EXPECT_EQ(t->zero, 0u);
    QT_ASSERT_TRUE(t->ring != nullptr);
    // The set and the table must point at the same ring: PushDeletion is given the ring through
    // set->rings, and a second ring behind t->ring would be a queue of its own.
    QT_EXPECT_EQ(set->rings[c.kind], t->ring);
    QT_EXPECT_EQ(t->ring->head, 0u);
    QT_EXPECT_EQ(t->ring->count, 0u);
    for (u32 id = 0; id < 37; ++id) QT_EXPECT_EQ(TableRecords(t)[id], 0u);
    // Ids past the capacity name no slot; the id word's bit 15 is not part of the slot.
    QT_EXPECT_TRUE(TableSlot(t, 37) == nullptr);
    // Bit 15 has to go before the range check. 0x8005 becomes 5, which is below 37; compared
    // whole, it would be 32773 and name no slot.
    QT_EXPECT_EQ(TableSlot(t, 0x8005), TableRecords(t) + 5);
    // Building the script table also publishes its address in a guest global, which has to name
    // this table and not one made for an earlier set.
    if (c.kind == kScriptResources) QT_EXPECT_EQ(qr::guest::ScriptTable(), GuestAddress(t));
  }
}

QT_TEST(ResourceSet, CapacityZeroAndCapacitiesPastFourteenBits) {
  GameResourcesPrototype* set = EmptySet();
  // A capacity of zero still makes a table. It has no slots, so even id 0 gives a null slot and
  // reads as record 0, the same answer a null table gives.
  GameObjectResourceTable* empty = InitObjectTable(set, 0);
  QT_ASSERT_TRUE(empty != nullptr);
  QT_EXPECT_EQ(empty->flags, 0u);
  QT_EXPECT_TRUE(TableSlot(empty, 0) == nullptr);
  QT_EXPECT_EQ(TableRecord(empty, 0), 0u);
  QT_EXPECT_EQ(TableRecord(nullptr, 3), 0u);
  // The flags hold 14 bits of capacity: the arrays are made for what the flags say.
  GameObjectResourceTable* wide = InitSoundTable(set, 0x4003);
  // 0x4003 is 16387, one bit too wide for the field. Its low 14 bits are 3, and with the 0x8000 of
  // the sounds kind the flags read 0x8003, so ids 0 to 2 have slots and id 3 is the first without
  // one.
  QT_EXPECT_EQ(wide->flags, 0x8003u);
  QT_EXPECT_TRUE(TableSlot(wide, 3) == nullptr);
}

QT_TEST(ResourceSet, InitLinksTheGraphicsRingsAndClearsItsWords) {
  GameResourcesPrototype* set = EmptySet(3);
  QT_EXPECT_EQ(set->voice_count, 3u);
  QT_EXPECT_EQ(set->word, 0x1234u);
  QT_EXPECT_EQ(set->table, qr::guest::kGameResourcesPrototypeMethods);
  const u32* words = GuestPointer<u32>(GuestAddress(set));
  // EmptySet filled these words with 0xA5, so a zero here was written by InitResources. The range
  // covers words 2 to 15, bytes 8 to 63 of the set.
  for (u32 w = 2; w < 16; ++w) QT_EXPECT_EQ(words[w], 0u);
  const struct {
    u32 table, ring;
  } links[] = {{qr::guest::kSkinsTable, 0x3B9F20},     {qr::guest::kRigidModelsTable, 0x3B9320},
               {qr::guest::kModelsTable, 0x3B8720},    {qr::guest::kTexturesTable, 0x3B7B20},
               {qr::guest::kMaterialsTables, 0x3B6F20}, {qr::guest::kLodsTable, 0x3BCF20},
               {qr::guest::kMeshTable, 0x3BC320},      {qr::guest::kSkydomeTable, 0x3BB720},
               {qr::guest::kBlendSkinsTable, 0x3BAB20}};
  // Each graphics table keeps the address of its deletion ring 16 bytes in. The tables and rings
  // sit at fixed guest addresses, so InitResources links them without being handed either; the
  // nine rings lie 0xC00 bytes apart.
  for (const auto& l : links) QT_EXPECT_EQ(*GuestPointer<u32>(l.table + 16), l.ring);
}

QT_TEST(ResourceSet, OneVoiceTableAndRingPerSpeechLanguage) {
  GameResourcesPrototype* set = EmptySet(5);
  // The number of tables comes from the voice count given to InitResources, here 5, and 21 is the
  // capacity of each one. They are ordinary sound tables, hence the sound class table and the
  // 0x8000 flag.
  QT_ASSERT_TRUE(InitVoiceTables(set, 21) != 0);
  for (u32 i = 0; i < 5; ++i) {
    GameObjectResourceTable* t = VoiceTable(set, i);
    QT_ASSERT_TRUE(t != nullptr);
    QT_EXPECT_EQ(t->flags, 21u + 0x8000u);
    QT_EXPECT_EQ(t->table, qr::guest::kSoundTableMethods);
    QT_EXPECT_EQ(t->ring, VoiceRing(set, i));
    // Comparing with every earlier language proves that the tables are distinct, not one table
    // shared under five indexes.
    for (u32 j = 0; j < i; ++j) QT_EXPECT_NE(VoiceTable(set, j), t);
  }
  QT_EXPECT_TRUE(VoiceTable(set, 5) == nullptr);
  qr::guest::CurrentLanguageIndex() = 4;
  QT_EXPECT_EQ(CurrentVoiceTable(set), VoiceTable(set, 4));
  // Index 5 equals the voice count, the first index out of range. The lookup has to answer null
  // there, not read a pointer past the last voice table.
  qr::guest::CurrentLanguageIndex() = 5;
  QT_EXPECT_TRUE(CurrentVoiceTable(set) == nullptr);
}

QT_TEST(DeletionRings, SevenHundredSixtySevenEntriesWrapToTheSlotJustTaken) {
  auto* ring = qt::NewRecord<DeletionQueue>();
  // The entries are plain numbers, not records. That is harmless because the callbacks passed to
  // DeleteOldest in this test do nothing with what they are given.
  for (u32 i = 0; i < kRingEntries; ++i) QT_ASSERT_TRUE(PushDeletion(ring, 0x1000 + i));
  QT_EXPECT_EQ(ring->count, 767u);
  QT_EXPECT_FALSE(PushDeletion(ring, 0x9999));  // a 768th entry is refused
  QT_EXPECT_EQ(ring->entries[0], 0x1000u);
  QT_EXPECT_EQ(DeleteOldest(ring, [](void*) {}), 1);
  QT_EXPECT_EQ(ring->head, 1u);
  // After one pop the head is 1 and the count 766, so the next free slot is (1 + 766) mod 767 = 0.
  // The push lands in the slot the pop has just emptied and the ring is full again.
  QT_EXPECT_TRUE(PushDeletion(ring, 0x7777));
  QT_EXPECT_EQ(ring->entries[0], 0x7777u);
  QT_EXPECT_EQ(ring->count, 767u);
  // A head of 766 pops to 0.
  ring->head = 766;
  ring->count = 2;
  QT_EXPECT_EQ(DeleteOldest(ring, [](void*) {}), 1);
  QT_EXPECT_EQ(ring->head, 0u);
  QT_EXPECT_EQ(ring->count, 1u);
  // A null ring counts as an empty one and answers 0.
  QT_EXPECT_EQ(DeleteOldest(nullptr, [](void*) {}), 0);
}

QT_TEST(DeletionRings, StepTakesOneObjectThenOneGraphicsRoundThenNothing) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  // The baseline is taken once the set exists, so the counts below cover only the records this
  // test adds: two items for the object and one for each of the three graphics records.
  const u32 blocks = qt::HeapItemsInUse();
  PendingObject(set, 3);
  GameTexture* texture = Platform::Graphics::NewTexture(50);
  Lod* lod = Platform::Graphics::NewLod(51);
  MaterialResource* material = Platform::Graphics::NewMaterial(52);
  QT_ASSERT_TRUE(texture != nullptr && lod != nullptr && material != nullptr);
  QT_EXPECT_TRUE(PushDeletion(GraphicsRing(1), GuestAddress(texture)));
  QT_EXPECT_TRUE(PushDeletion(GraphicsRing(8), GuestAddress(lod)));
  QT_EXPECT_TRUE(PushDeletion(GraphicsRing(0), GuestAddress(material)));
  // The first step finds work in a kind ring and stops there. The graphics rings are reached only
  // by a step that finds the kind and voice rings empty, which is why the texture is still
  // unreleased after it.
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_EXPECT_EQ(set->rings[kObjectResources]->count, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), blocks + 3);  // the object and its name went
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_released"), 0u);
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), GuestAddress(texture));
  // Every graphics ring was reached in the same step.
  const u32 reached[] = {0, 1, 8};
  for (u32 ring : reached) QT_EXPECT_EQ(GraphicsRing(ring)->count, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), blocks);
  // The return value says whether the step deleted anything. Zero means that every ring was empty,
  // so a caller can repeat the step until it answers 0.
  QT_EXPECT_EQ(ResourcesStep(set), 0);
}

QT_TEST(DeletionRings, RigidModelsAndMeshesAreDeletedByTheStep) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u32 items = qt::HeapItemsInUse();
  RigidModel* model = Platform::Graphics::NewRigidModel(40);
  RigidModel* mesh = Platform::Graphics::NewMesh(41);
  QT_ASSERT_TRUE(model != nullptr && mesh != nullptr);
  QT_EXPECT_TRUE(PushDeletion(GraphicsRing(3), GuestAddress(model)));
  QT_EXPECT_TRUE(PushDeletion(GraphicsRing(7), GuestAddress(mesh)));
  // Clearing the log here makes the count of two below belong to the step alone, whatever was
  // recorded while the model and the mesh were made.
  qt::ClearCalls();
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_EXPECT_EQ(GraphicsRing(3)->count + GraphicsRing(7)->count, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);  // one per deleted record
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(ResourcesStep(set), 0);
}

QT_TEST(DeletionRings, OneStepTakesTheOldestVoiceOfEveryLanguage) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u32 a = NewSound(), b = NewSound(), c = NewSound();
  QT_EXPECT_TRUE(PushDeletion(VoiceRing(set, 0), a));
  QT_EXPECT_TRUE(PushDeletion(VoiceRing(set, 0), c));
  QT_EXPECT_TRUE(PushDeletion(VoiceRing(set, 1), b));
  QT_EXPECT_TRUE(PushDeletion(GraphicsRing(4), GuestAddress(Platform::Graphics::NewSkin(60))));
  // Languages 0 and 1 each give up their oldest sound, a and b, in language order. The sound c
  // waits behind a in language 0's ring and goes in the second step, and only the third step gets
  // as far as the skin.
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_ASSERT_EQ(qt::Calls("orve_audio_release_sound"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_sound", 0, 0), SoundId(a));
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_sound", 1, 0), SoundId(b));
  QT_EXPECT_EQ(GraphicsRing(4)->count, 1u);  // voices came first
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_EXPECT_EQ(qt::Calls("orve_audio_release_sound"), 3u);
  QT_EXPECT_EQ(GraphicsRing(4)->count, 1u);
  QT_EXPECT_EQ(ResourcesStep(set), 1);  // then the skin
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_skin_released"), 1u);
  QT_EXPECT_EQ(ResourcesStep(set), 0);
}

QT_TEST(DeletionRings, KindsAreTakenInTheirOrderAndCodeModelsThroughTheirDestructor) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  auto* model = static_cast<CodeModel*>(MemoryAllocate(sizeof(CodeModel)));
  InitDefaultCodeModel(model);
  // The sound is queued before the code model but destroyed after it: the order of the kinds
  // decides, not the order of the pushes.
  QT_EXPECT_TRUE(PushDeletion(set->rings[kSoundResources], NewSound()));
  QT_EXPECT_TRUE(PushDeletion(set->rings[kCodeModelResources], GuestAddress(model)));
  QT_EXPECT_TRUE(PushDeletion(set->rings[kCodeModelResources], 0));  // an empty slot is popped
  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the code model went first
  QT_EXPECT_EQ(qt::Calls("orve_audio_release_sound"), 0u);
  // This step pops the zero entry. It destroys nothing, yet it answers 1 and uses up the step, so
  // the sound has to wait for the third one.
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_EXPECT_EQ(set->rings[kCodeModelResources]->count, 0u);
  QT_EXPECT_EQ(ResourcesStep(set), 1);
  QT_EXPECT_EQ(qt::Calls("orve_audio_release_sound"), 1u);
  QT_EXPECT_EQ(ResourcesStep(set), 0);
}

namespace {
// DestroyChained and Linked are called through a class table and get no test context, so they find
// the table under test here. Each test that installs one of them must set this first.
GameObjectResourceTable* g_table = nullptr;
// Neither this count nor g_link_calls is ever reset. The exact totals hold because each is used by
// a single test.
u32 g_destroyed = 0;
// A script class whose destruction also releases the script at slot 4 of the same table.
void DestroyChained(GenericScriptInfo* script, u32 flags) {
  g_destroyed += 1;
  u32* other = TableSlot(g_table, 4);
  // The script in slot 4 may be the very one being destroyed, and freeing it here as well would
  // free it twice. An empty slot is passed over for the same reason.
  if (other != nullptr && *other != 0 && *other != GuestAddress(script)) {
    // The slot is emptied before the record is freed, so the release-all walk finds 0 when it
    // reaches slot 4 and does not call into freed memory.
    const u32 record = *other;
    *other = 0;
    g_destroyed += 1;
    MemoryDeallocate_(GuestPointer<void>(record));
  }
  // Bit 0 of the flags asks the destroy method to free the record too; without it the memory stays
  // with the caller.
  if ((flags & 1) != 0) MemoryDeallocate_(script);
}
u32 g_linked[4];
u32 g_link_calls = 0;
void Linked(GenericScriptInfo* script, u32 table) {
  // Only the first four calls are stored, but all are counted, so surplus calls show up in the
  // count without writing past the array.
  if (g_link_calls < 4) g_linked[g_link_calls] = GuestAddress(script);
  g_link_calls += 1;
  QT_EXPECT_EQ(table, GuestAddress(g_table));
}
}  // namespace

QT_TEST(ResourceTables, ReleaseAllKeepsGoingWhenADestructionReleasesOthers) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  g_table = set->tables[kScriptResources];
  const u32 kinds = qt::ClassTable::New(4).Entry(kScriptDestroySlot, &DestroyChained).address();
  const u16 ids[] = {2, 4, 9};
  for (u16 id : ids) {
    // The scripts come from MemoryAllocate because DestroyChained gives them back through
    // MemoryDeallocate_; the item count further down depends on that pairing.
    auto* s = static_cast<GenericScriptInfo*>(MemoryAllocate(sizeof(MajorScript)));
    InitGenericScriptInfo(s);
    s->table = kinds;
    *TableSlot(g_table, id) = GuestAddress(s);
  }
  const u32 items = qt::HeapItemsInUse();
  CallClassTableAt(g_table, 20, table_slot::kReleaseAll);
  // Destroying script 2 also takes script 4, which makes two. Slot 4 is then empty when the walk
  // gets there, and script 9 makes three.
  QT_EXPECT_EQ(g_destroyed, 3u);
  for (u32 id = 0; id < 16; ++id) QT_EXPECT_EQ(TableRecord(g_table, id), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3);
  QT_EXPECT_EQ(TableCapacity(g_table), 16u);  // the table stays usable
}

QT_TEST(ResourceTables, TheScriptTableLinksTheScriptsItsLastSectionLoaded) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  g_table = set->tables[kScriptResources];
  const u32 kinds = qt::ClassTable::New(4).Entry(kScriptLinkSlot, &Linked).address();
  u32 scripts[3];
  for (u32 i = 0; i < 3; ++i) {
    auto* s = qt::NewRecord<MajorScript>();
    s->base.table = kinds;
    scripts[i] = GuestAddress(s);
    *TableSlot(g_table, 6 + i) = scripts[i];
  }
  // The id list decides both which scripts are linked and in what order. Ids 8 and 6 give
  // scripts[2] and then scripts[0], against the order of the slots, and the script in slot 7 is
  // not linked because no entry names it.
  TableIds(g_table)[0] = 8;
  TableIds(g_table)[1] = 12;  // not loaded: passed over
  TableIds(g_table)[2] = 6;
  CallClassTableAt(g_table, 20, table_slot::kItemCount, 3u);
  QT_ASSERT_EQ(g_link_calls, 2u);
  QT_EXPECT_EQ(g_linked[0], scripts[2]);
  QT_EXPECT_EQ(g_linked[1], scripts[0]);
  // Other kinds have no link pass; a count past the id array is cut to it.
  CallClassTableAt(set->tables[kObjectResources], 20, table_slot::kItemCount, 3u);
  CallClassTableAt(g_table, 20, table_slot::kItemCount, 0x10000u);
  // Two calls from the first pass and two from this one: the oversized count reaches the same two
  // loaded scripts again and nothing else.
  QT_EXPECT_EQ(g_link_calls, 4u);
}

QT_TEST(SoundTables, TheSoundTableQueuesTheBanksOfItsLastSection) {
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(0);
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObjectResourceTable* t = set->tables[kSoundResources];
  auto* with_bank = qt::NewRecord<GameSound>();
  with_bank->bank_size = 0x40;
  with_bank->bank_offset = 0x100;
  auto* without = qt::NewRecord<GameSound>();
  *TableSlot(t, 1) = GuestAddress(with_bank);
  *TableSlot(t, 2) = GuestAddress(without);
  // Two ids are in use. Sound 2 has no bank and queues nothing, and sound 1 queues a single
  // reader.
  TableIds(t)[0] = 2;
  TableIds(t)[1] = 1;
  TableIds(t)[2] = 1;  // past the count: not queued again
  CallClassTableAt(t, 20, table_slot::kSectionEnd, 2u, 3u, 0x8000u);
  QT_ASSERT_EQ(storage->count, 1u);
  auto* reader = GuestPointer<SoundBankReader>(GuestPointer<u32>(storage->ring)[storage->head]);
  QT_EXPECT_EQ(reader->base.table, qr::guest::kSoundBankReaderMethods);
  QT_EXPECT_EQ(reader->sound, with_bank);
  // A sound's bank offset is relative to the position passed with the section end: 0x8000 + 0x100
  // = 0x8100.
  QT_EXPECT_EQ(reader->offset, 0x8100u);
  QT_EXPECT_EQ(reader->size, 0x40u);
  // Only the sounds kind queues banks.
  CallClassTableAt(set->tables[kObjectResources], 20, table_slot::kSectionEnd, 2u, 3u, 0x8000u);
  QT_EXPECT_EQ(storage->count, 1u);
}

QT_TEST(ResourceSet, DestroyingTheSetDestroysHeldAndQueuedRecords) {
  // Both baselines are taken before the set is made, so the comparison at the end also covers the
  // set itself, its tables and its rings.
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::GameObjectSpec(1).Name("held").Model(4).Reference(kReferencedSounds, 7).Register(set);
  PendingObject(set, 2);
  QT_EXPECT_TRUE(PushDeletion(set->rings[kSoundResources], NewSound()));
  QT_EXPECT_TRUE(PushDeletion(VoiceRing(set, 1), NewSound()));
  *TableSlot(VoiceTable(set, 0), 3) = NewSound();
  CallClassTableAt(set, 64, kSetDestroySlot, 3u);
  // One sound waited in the sounds ring, one in a voice ring and one was held in a voice table. A
  // missed place would leave the count below three.
  QT_EXPECT_EQ(qt::Calls("orve_audio_release_sound"), 3u);
  QT_EXPECT_EQ(qr::guest::GameResourcesObjectPointer(), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

QT_TEST(ResourceSet, TheStartupSetHasTheGamesCapacities) {
  GameResourcesPrototype* record = qt::NewRecord<GameResourcesPrototype>();
  GameResourcesPrototype* set = InitializeAllGameResources(record);
  QT_ASSERT_TRUE(set == record);
  QT_EXPECT_EQ(qr::guest::GameResourcesObjectPointer(), GuestAddress(set));
  QT_EXPECT_EQ(set->word, kGameResourcesWord);
  QT_EXPECT_EQ(*GuestPointer<u32>(0x3B0570u), 0x3BB720u);  // the first graphics table's ring
  QT_EXPECT_EQ(*GuestPointer<u32>(0x3B06C0u), 0x3BCF20u);  // and the last
  // InitResources alone leaves the prototype's class table. The start-up path ends with the full
  // set's own, through which the destroy call below is made.
  QT_EXPECT_EQ(set->table, qr::guest::kGameResourcesMethods);
  QT_EXPECT_EQ(set->voice_count, 5u);
  // Indexed by the value of the kind. The largest, 8000, fits the 14 bits of capacity in a table's
  // flags, so TableCapacity returns each one unchanged.
  const u32 expected[] = {1500, 8000, 2500, 1500, 200, 2000};
  for (u32 k = 0; k < kResourceKinds; ++k) QT_EXPECT_EQ(TableCapacity(set->tables[k]), expected[k]);
  for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(TableCapacity(VoiceTable(set, i)), 2000u);
  CallClassTableAt(set, 64, kSetDestroySlot, 3u);
  QT_EXPECT_EQ(qr::guest::GameResourcesObjectPointer(), 0u);
}
