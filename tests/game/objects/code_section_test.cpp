// Code sections: the sub-section readers by type and speech language, the sub-readers' item
// readers (shared ids, ids that name no slot), the load functions by kind, the chunk's object id
// list, and a whole level's code section read by the loading pass from the test disc into the set.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/binary_reader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/sound_section.h"
#include "game/loading/stream_file.h"
#include "game/objects/code_model.h"
#include "game/objects/code_section.h"
#include "game/objects/game_object.h"
#include "game/objects/sound_resources.h"
#include "game/script/script_records.h"
#include "game/sound/game_sound.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/script_kit.h"
#include "tests/game/objects/code_sections.h"

namespace {

using qr::fixtures::CodeItemWriter;

struct Chunk {
  CodeSectionItemReader reader;
  ObjectIdList* ids;
};

ObjectIdList* NewIdList() {
  auto* list = static_cast<ObjectIdList*>(MemoryAllocate(4 + 2 * kMostChunkObjectIds));
  list->count = 0;
  return list;
}

CodeSectionItemReader* NewReader(GameResourcesPrototype* set, ObjectIdList* ids) {
  return InitCodeItem(static_cast<CodeSectionItemReader*>(MemoryAllocate(sizeof(CodeSectionItemReader))), set, ids);
}

SectionReaderInterface* Ask(ItemInterface* owner, u32 index, u32 word, u32* size) {
  ItemRecord entry{0x100, *size, word};
  return CallClassTable(owner, owner_slot::kGetItemReader, index, &entry, size);
}

// Loads one item through the reader the sub-reader hands out, as the loading pass does.
bool LoadThrough(CodeSubReader* sub, u32 index, u32 id, qr::fixtures::ScriptItemWriter& bytes) {
  u32 size = bytes.size();
  SectionReaderInterface* r = Ask(&sub->base, index, id, &size);
  if (r == nullptr) return false;
  SourceDataLoaded(r, GuestAddress(bytes.data()), bytes.size(), nullptr);
  DestroySource(r, 3);
  return true;
}

CodeItemWriter g_item;
CodeItemWriter& PlainObject() {
  g_item.Clear();
  g_item.ObjectHeader(0, 0, 0).Name("o").NoIds().W(0);
  return g_item;
}

}  // namespace

QT_TEST(CodeSubSections, OnlyTheCurrentLanguagesVoicesGetAReader) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  CodeSectionItemReader* reader = NewReader(set, nullptr);
  qr::guest::CurrentLanguageIndex() = 2;
  const struct {
    const char* label;
    u32 type;
    u32 size;
    bool reader;
    u32 size_after;
  } cases[] = {
      {"objects", 0, 500, true, 12},        {"code models", 4, 500, true, 12},
      {"kind 5 keeps its size", 5, 500, true, 500}, {"sounds", 6, 500, true, 12},
      {"voices of language 0", 7, 500, false, 0},   {"voices of language 1", 8, 500, false, 0},
      {"voices of language 2", 9, 500, true, 12},   {"voices of language 3", 10, 500, false, 0},
      {"voices of language 5", 12, 500, false, 0},  {"type 13 keeps its size", 13, 44, true, 44},
      {"no bytes", 9, 0, false, 0},                 {"no bytes, objects", 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    u32 size = c.size;
    SectionReaderInterface* r = Ask(&reader->base, 0, c.type, &size);
    QT_EXPECT_EQ(r != nullptr, c.reader);
    QT_EXPECT_EQ(size, c.size_after);
    if (r == nullptr) continue;
    auto* sub = reinterpret_cast<CodeSubSectionReader*>(r);
    QT_EXPECT_EQ(sub->base.table, qr::guest::kCodeSubSectionReaderMethods);
    QT_EXPECT_EQ(sub->type, c.type);
    QT_EXPECT_EQ(sub->position, 0x100u);
    QT_EXPECT_EQ(sub->reader, reader);
    DestroySource(r, 3);
  }
  QT_EXPECT_EQ(GetSubSectionsAmount(reader), 13u);
}

QT_TEST(CodeSubSections, TheReaderBindsEachSubReaderToItsTable) {
  GameResourcesPrototype* set = qt::NewResourceSet();  // two voice tables
  ObjectIdList* ids = NewIdList();
  CodeSectionItemReader* reader = NewReader(set, ids);
  QT_EXPECT_EQ(reader->base.table, qr::guest::kCodeSectionItemReaderMethods);
  const u32 tables[] = {qr::guest::kObjectsItemFunctionsMethods, qr::guest::kBehavioursItemReaderMethods,
                        qr::guest::kAnimationItemReaderMethods,  qr::guest::kOgiItemReaderMethods,
                        qr::guest::kCodeModelItemReaderMethods,  qr::guest::kCodeSfxItemMethods};
  for (u32 k = 0; k < kResourceKinds; ++k) {
    QT_EXPECT_EQ(reader->subs[k].base.table, tables[k]);
    QT_EXPECT_EQ(reader->subs[k].resource_table, GuestAddress(set->tables[k]));
    QT_EXPECT_EQ(reader->subs[k].id_list, k == 0 ? GuestAddress(ids) : 0u);
  }
  for (u32 v = 0; v < 6; ++v) {
    QT_EXPECT_EQ(reader->subs[6 + v].base.table, qr::guest::kCodeSfxItemMethods);
    QT_EXPECT_EQ(reader->subs[6 + v].resource_table, v < 2 ? GuestAddress(VoiceTable(set, v)) : 0u);
  }
  UnloadCode(reader, 2);
  QT_EXPECT_EQ(reader->base.table, qr::guest::kItemInterfaceMethods);
  for (const CodeSubReader& sub : reader->subs) QT_EXPECT_EQ(sub.base.table, qr::guest::kItemInterfaceMethods);
}

QT_TEST(CodeSubSections, ASharedIdSetsBitSeventeenOnceAndGetsNoReader) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  CodeSectionItemReader* reader = NewReader(set, nullptr);
  const u32 ogi = qt::PutResourceRecord(set->tables[kOgiResources], 6, 144);
  *GuestPointer<u32>(ogi) = 3;
  u32 size = 40;
  QT_EXPECT_TRUE(Ask(&reader->subs[3].base, 0, 6, &size) == nullptr);
  QT_EXPECT_EQ(*GuestPointer<u32>(ogi), 0x20003u);
  QT_EXPECT_TRUE(Ask(&reader->subs[3].base, 0, 6, &size) == nullptr);
  QT_EXPECT_EQ(*GuestPointer<u32>(ogi), 0x20003u);
  // Ids that name no slot get no reader: past the capacity, or 0xFFFF in the low 16 bits.
  QT_EXPECT_TRUE(Ask(&reader->subs[3].base, 0, 16, &size) == nullptr);
  QT_EXPECT_TRUE(Ask(&reader->subs[3].base, 0, 0x1FFFF, &size) == nullptr);
  // A free slot gets a reader with the id word, the load index, the table and the id list.
  auto* r = reinterpret_cast<ResourceSectionReader*>(Ask(&reader->subs[0].base, 7, 0x10009, &size));
  QT_ASSERT_TRUE(r != nullptr);
  QT_EXPECT_EQ(r->base.table, qr::guest::kObjectsSectionReaderMethods);
  QT_EXPECT_EQ(r->id_word, 0x10009u);
  QT_EXPECT_EQ(r->load_index, 7u);
  QT_EXPECT_EQ(r->resource_table, GuestAddress(set->tables[kObjectResources]));
  DestroySource(&r->base, 3);
  // A sub-reader without a table hands out nothing and counts nothing.
  QT_EXPECT_TRUE(Ask(&reader->subs[10].base, 0, 1, &size) == nullptr);
  QT_EXPECT_EQ(GetSubItemsAmount(&reader->subs[10]), 0u);
  QT_EXPECT_EQ(GetSubItemsAmount(&reader->subs[3]), 1u);  // filled slots, not the capacity
}

QT_TEST(CodeSubSections, OddScriptIdsAreMainScriptsAndEvenOnesHeaderScripts) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  CodeSectionItemReader* reader = NewReader(set, nullptr);
  qr::fixtures::ScriptItemWriter main;
  main.MainScript(0x7, "run", 0);
  qr::fixtures::ScriptItemWriter header;
  header.HeaderScript(0x8, 0);
  QT_EXPECT_TRUE(LoadThrough(&reader->subs[1], 0, 0x7, main));
  QT_EXPECT_TRUE(LoadThrough(&reader->subs[1], 1, 0x8, header));
  GameObjectResourceTable* t = set->tables[kScriptResources];
  auto* m = GuestPointer<MajorScript>(TableRecord(t, 7));
  auto* h = GuestPointer<HeaderScript>(TableRecord(t, 8));
  QT_ASSERT_TRUE(m != nullptr && h != nullptr);
  QT_EXPECT_EQ(m->base.table, qr::guest::kMajorScriptMethods);
  QT_EXPECT_NE(m->data, 0u);
  QT_EXPECT_EQ(m->base.item, 7);
  QT_EXPECT_EQ(h->base.table, qr::guest::kHeaderScriptMethods);
  QT_EXPECT_EQ(h->base.item, 8);
  QT_EXPECT_EQ(TableIds(t)[0], 7u);
  QT_EXPECT_EQ(TableIds(t)[1], 8u);
}

QT_TEST(CodeSubSections, ObjectIdsAreListedInLoadOrderUpToTheListsRoom) {
  GameResourcesPrototype* set = qt::NewResourceSet({{600, 16, 16, 16, 16, 16}, 2, 16, true});
  ObjectIdList* ids = NewIdList();
  CodeSectionItemReader* reader = NewReader(set, ids);
  QT_EXPECT_TRUE(LoadThrough(&reader->subs[0], 0, 0x8005, PlainObject()));
  QT_EXPECT_TRUE(LoadThrough(&reader->subs[0], 1, 0x0002, PlainObject()));
  CodeItemWriter model;
  model.W(0).W(0);
  QT_EXPECT_TRUE(LoadThrough(&reader->subs[4], 0, 3, model));  // other kinds add no id
  QT_ASSERT_EQ(ids->count, 2u);
  QT_EXPECT_EQ(ids->ids[0], 5u);
  QT_EXPECT_EQ(ids->ids[1], 2u);
  auto* o = GuestPointer<GameObject>(TableRecord(set->tables[kObjectResources], 5));
  QT_ASSERT_TRUE(o != nullptr);
  QT_EXPECT_EQ(static_cast<u32>(o->id), 0x8005u);  // the id word is kept whole
  QT_EXPECT_EQ(o->name.length, 1u);
  // The list takes 512 ids; a 513th object still loads but is not listed.
  for (u32 id = 10; ids->count < kMostChunkObjectIds; ++id) LoadThrough(&reader->subs[0], 0, id, PlainObject());
  QT_EXPECT_TRUE(LoadThrough(&reader->subs[0], 0, 590, PlainObject()));
  QT_EXPECT_EQ(ids->count, kMostChunkObjectIds);
  QT_EXPECT_NE(TableRecord(set->tables[kObjectResources], 590), 0u);
}

QT_TEST(CodeSectionLoading, KindFiveQueuesNothing) {
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(0);
  InitReadersStorage(1);
  GameResourcesPrototype* set = qt::NewResourceSet();
  CodeSectionItemReader* reader = NewReader(set, nullptr);
  const u32 queued = storage->count;
  LoadCodeSubSection(reader, 5, 0x40);
  LoadCodeSubSection(reader, 13, 0x40);
  QT_EXPECT_EQ(storage->count, queued);
  LoadCodeSubSection(reader, 2, 0x40);
  QT_EXPECT_EQ(storage->count, queued + 1);
}

QT_TEST(CodeSectionLoading, ALevelsCodeSectionFromTheDisc) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  qt::RegisterScriptFactories();
  qr::guest::CurrentLanguageIndex() = 1;
  GameResourcesPrototype* set = qt::NewResourceSet({{128, 128, 128, 128, 128, 128}, 6, 128, true});
  ObjectIdList* ids = NewIdList();
  CodeSectionItemReader* reader = NewReader(set, ids);
  AddResourcePackageToLoadQueue(&reader->base, objects_test::kCodeName, 0);
  LoadQueuedSectionsIntoMemory_();
  // Objects, in load order in the chunk's list.
  QT_ASSERT_EQ(ids->count, 2u);
  QT_EXPECT_EQ(ids->ids[0], 0x12u);
  QT_EXPECT_EQ(ids->ids[1], 0x13u);
  auto* crate = GuestPointer<GameObject>(TableRecord(set->tables[kObjectResources], 0x12));
  QT_ASSERT_TRUE(crate != nullptr);
  QT_EXPECT_EQ(crate->name.length, 5u);
  QT_EXPECT_EQ(crate->receiver_count, 2u);
  QT_EXPECT_TRUE(crate->references != nullptr);
  QT_EXPECT_EQ((crate->flags >> 20) & 0xFF, 3u);
  // Scripts, linked at the end of their own section; the next section's pre-read pass over the
  // same ids changes nothing.
  GameObjectResourceTable* scripts = set->tables[kScriptResources];
  auto* walk = GuestPointer<MajorScript>(TableRecord(scripts, 0x21));
  auto* starter = GuestPointer<HeaderScript>(TableRecord(scripts, 0x22));
  QT_ASSERT_TRUE(walk != nullptr && starter != nullptr);
  QT_EXPECT_EQ(walk->base.table, qr::guest::kMajorScriptMethods);
  const StarterAssigner* entry = GuestPointer<StarterAssigner>(starter->entries[0]);
  QT_EXPECT_NE(starter->base.info & kScriptResolved, 0u);
  QT_EXPECT_EQ(entry->reference, static_cast<s32>(walk->data));
  CallClassTableAt(scripts, 20, table_slot::kItemCount, 2u);
  QT_EXPECT_EQ(entry->reference, static_cast<s32>(walk->data));
  // The code model, kind 5 read and dropped, the sound with its bank read into the audio service.
  QT_EXPECT_NE(TableRecord(set->tables[kCodeModelResources], 0x40), 0u);
  auto* sound = GuestPointer<GameSound>(TableRecord(set->tables[kSoundResources], 5));
  QT_ASSERT_TRUE(sound != nullptr);
  QT_EXPECT_EQ(sound->bank_size, 0x30u);
  QT_EXPECT_EQ(sound->attack_rate, 2u);
  QT_EXPECT_EQ(sound->flags & kSoundSamplesLoaded, kSoundSamplesLoaded);
  // Only the voices of speech language 1 were read.
  QT_EXPECT_NE(TableRecord(VoiceTable(set, 1), 0x61), 0u);
  QT_EXPECT_EQ(TableRecord(VoiceTable(set, 0), 0x60), 0u);
  // A second read of the same section finds every record and marks it asked for again.
  AddResourcePackageToLoadQueue(&reader->base, objects_test::kCodeName, 0);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(ids->count, 2u);
  QT_EXPECT_EQ(crate->resource & kResourceAskedAgain, kResourceAskedAgain);
  QT_EXPECT_TRUE(GuestPointer<GameSound>(TableRecord(set->tables[kSoundResources], 5)) == sound);
  // Releasing the whole section empties every table.
  ReleaseCodeItemResources(reader);
  for (u32 k = 0; k < kResourceKinds; ++k) QT_EXPECT_EQ(GetSubItemsAmount(&reader->subs[k]), 0u);
  QT_EXPECT_EQ(GetSubItemsAmount(&reader->subs[7]), 0u);
}
