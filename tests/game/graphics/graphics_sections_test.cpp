// A graphics section's routing and kind readers over test bytes: the tables' builder, the section
// item and its sub-section readers queued onto the kind items, the kind items' counts, factories
// and loads through their class tables, and the texture, sky and rigid-model readers with the
// texture table's lookups, on the product's gfx2 host functions and reader storage.
#include "game/graphics/graphics_sections.h"

#include "game/core/disk_pool.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/resource_readers.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "tests/fixtures/graphics_section_writer.h"

namespace {

// Compared with the item's size this shows that the whole item was consumed, and 0 shows that
// nothing was read.
u32 Position(Stream* s) { return StreamGetReadAmount(s); }

// Empties the tables first, so a test must add its records after this call or lose them. Unlike a
// hand-filled block, the item gets its class tables and table addresses from the product's own
// set-up, so calls through the class tables work.
GraphicsSectionItem* NewItem() {
  qt::EmptyGraphicsTables();
  return InitGraphicsItem(static_cast<GraphicsSectionItem*>(qt::ZeroedBlock(sizeof(GraphicsSectionItem))));
}

// Asks an owner for a reader through its class table, as the loader would. The entry takes a copy
// of the size before the call, while the owner may change *size: for a texture sub-section 400
// comes back as 12. The word is a kind for the section item and an id for a kind item.
SectionReaderInterface* Ask(ItemInterface* owner, u32 word, u32* size, u32 offset = 0x200) {
  ItemRecord entry{offset, *size, word};
  return CallClassTable(owner, owner_slot::kGetItemReader, 0u, &entry, size);
}

// The storage must hold at least one reader. The newest sits count - 1 places after the head and
// wraps round: with head 6, count 3 and capacity 8 it is in slot 0.
ItemInterface* NewestQueuedOwner(ReaderStorage* storage) {
  const u32 at = (storage->head + storage->count - 1) % storage->capacity;
  auto* reader = GuestPointer<ItemReaderInterface>(GuestPointer<u32>(storage->ring)[at]);
  return reinterpret_cast<PackageSecReader*>(reader->source)->owner;
}

// The kind item of each kind and its class table.
struct KindItemRow {
  // In bytes from the start of the section item.
  u32 offset;
  u32 table;
};
// Rows are indexed by kind number, which is not the order in memory: materials come first at 4,
// textures follow at 12, and the sky at 52 lies before the second rigid-model item at 60. The
// items are 8 bytes apart.
constexpr KindItemRow kKindItems[kGraphicsKinds] = {
    {12, qr::guest::kTextureItemMethods},     {4, qr::guest::kMaterialItemMethods},
    {20, qr::guest::kModelsItemMethods},      {28, qr::guest::kRigidModelItemMethods},
    {36, qr::guest::kSkinItemMethods},        {44, qr::guest::kBlendSkinItemMethods},
    {60, qr::guest::kRigidModel2ItemMethods}, {68, qr::guest::kLodItemMethods},
    {52, qr::guest::kSkydomeItemMethods},
};
// The offset is added to the guest address, so kind 2 gives the item 20 bytes in.
GraphicsKindItem* KindItem(GraphicsSectionItem* item, u32 kind) {
  return GuestPointer<GraphicsKindItem>(GuestAddress(item) + kKindItems[kind].offset);
}

// A texture item of `texels` bytes in the heap; its size goes to *size.
u32 TextureItem(u32 texels, u32* size, u8 seed = 0x10) {
  // A size word, the fixed part of 128 bytes and then the texels: four texels need 136 bytes.
  u8* bytes = static_cast<u8*>(MemoryAllocate(4 + 128 + texels));
  *size = qr::fixtures::WriteTextureItem(bytes, 4 + 128 + texels, texels, seed);
  return GuestAddress(bytes);
}

}  // namespace

QT_TEST(GraphicsSections, TheTablesAreBuiltOnlyForTheStaticInitialisersArguments) {
  const char* const folders[kGraphicsKinds] = {"Textures\\",    "Materials\\", "Models\\",
                                               "RigidModels\\", "Skins\\",     "BlendSkins\\",
                                               "RigidModels\\", "LODs\\",      "SkyDomes\\"};
  // Each pair but the first two's shared neighbour differs from the accepted {1, 0xFFFF} in one
  // argument, so both arguments are shown to be checked.
  const u32 refused[][2] = {{0, 0xFFFF}, {1, 0xFFFE}, {2, 0xFFFF}};
  for (const auto& args : refused) {
    // Zeroed each time, so a growth of 0 afterwards shows that the table was not touched.
    for (u32 k = 0; k < kGraphicsKinds; ++k) memset(GraphicsTableOf(GraphicsKind(k)), 0, 40);
    InitGraphicsResourceTables(args[0], args[1]);
    for (u32 k = 0; k < kGraphicsKinds; ++k) QT_EXPECT_EQ(GraphicsTableOf(GraphicsKind(k))->growth, 0u);
  }
  InitGraphicsResourceTables(1, 0xFFFF);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    const GraphicsTableRecord* t = GraphicsTableOf(GraphicsKind(k));
    QT_EXPECT_EQ(t->growth, 64u);
    QT_EXPECT_EQ(t->table, qt::GraphicsLook(GraphicsKind(k)).final_table);
    // The set-up allocates no entries and no queue. Both words stay 0 until later use.
    QT_EXPECT_TRUE(t->entries == 0 && t->count == 0 && t->pending == 0 && t->queue == 0);
    // Kinds 3 and 6 share one folder name, so the text alone does not tell their tables apart.
    QT_EXPECT_EQ(strcmp(GuestPointer<const char>(t->folder.text), folders[k]), 0);
  }
}

// The nine tables are set up in one order, sky first and LOD last: with room left for only k
// folder names, the first k tables in that order get theirs and the others an empty name.
QT_TEST(GraphicsSections, TheTablesAreSetUpSkyFirstAndLodLast) {
  // Indexed by place in the set-up, not by kind number, so the checks below go through order[i].
  const GraphicsKind order[kGraphicsKinds] = {kSkyKind,  kMaterialKind,  kTextureKind, kRigidModelKind, kModelKind,
                                              kBlendSkinKind, kSkinKind, kMeshKind,   kLodKind};
  // Every folder name takes one 32-byte buffer: keep nine, fill the heap, then give them back a
  // few at a time.
  void* room[kGraphicsKinds];
  // Taken before the heap is filled, so that each block given back later makes room for one more
  // name.
  for (void*& r : room) r = MemoryAllocate(32);
  qt::FillHeap();
  // Round two's room: eight, the sky's name of round one keeping its buffer.
  const struct {
    // k is how many tables should get a name. freed is the running total of blocks given back, not
    // the number for that round.
    u32 k, freed;
  } rounds[] = {{1, 1}, {8, 9}};
  u32 freed = 0;
  for (const auto& [k, free_to] : rounds) {
    while (freed < free_to) MemoryDeallocate_(room[freed++]);
    // Wiping the records loses the address of round one's sky name without freeing it. Nine blocks
    // have then been given back but one is still taken, which leaves eight for the nine tables.
    for (u32 i = 0; i < kGraphicsKinds; ++i) memset(GraphicsTableOf(GraphicsKind(i)), 0, 40);
    InitGraphicsResourceTables(1, 0xFFFF);
    for (u32 i = 0; i < kGraphicsKinds; ++i) {
      const GraphicsTableRecord* t = GraphicsTableOf(order[i]);
      QT_EXPECT_EQ(t->growth, 64u);  // set up, named or not
      // Only the tables set up before the room ran out have a name: in round two the ninth in
      // order, the LOD table, goes without.
      QT_EXPECT_EQ(t->folder.text != 0, i < k);
    }
  }
}

QT_TEST(GraphicsSections, TheItemHandsOutASubSectionReaderPerEntry) {
  GraphicsSectionItem* item = NewItem();
  QT_EXPECT_EQ(item->base.table, qr::guest::kGraphicsSectionItemMethods);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    QT_EXPECT_EQ(KindItem(item, k)->base.table, kKindItems[k].table);
    // Each kind item must point at its own kind's table, since its factory and its count work
    // through that address.
    QT_EXPECT_EQ(KindItem(item, k)->resources, GuestAddress(GraphicsTableOf(GraphicsKind(k))));
    QT_EXPECT_EQ(item->pending[k], 0u);
  }
  const struct {
    const char* label;
    u32 kind;
    u32 size;
    bool reader;
    // The size the owner leaves in *size, which is how much the loader is to read for this entry.
    u32 size_after;
  } cases[] = {
      {"textures: only the header is read", 0, 400, true, 12},
      {"skies", 8, 400, true, 12},
      {"kind 9 keeps its size", 9, 400, true, 400},
      {"size 0 is skipped", 3, 0, false, 0},
  };
  for (const auto& c : cases) {
    u32 size = c.size;
    SectionReaderInterface* r = Ask(&item->base, c.kind, &size);
    if ((r != nullptr) != c.reader || size != c.size_after) QT_FAIL(c.label);
    // A skipped entry has no reader to check or destroy.
    if (r == nullptr) continue;
    auto* row = reinterpret_cast<GraphicsSectionReader*>(r);
    // The reader carries what it needs to queue the sub-section later: the kind, the entry's
    // offset (0x200 from Ask) and the section item.
    if (row->base.table != qr::guest::kGraphicsSectionReaderMethods || row->kind != c.kind ||
        row->section != 0x200 || row->item != item) {
      QT_FAIL(c.label);
    }
    DestroySource(r, 3);
  }
  // One sub-section for each of the nine kinds.
  QT_EXPECT_EQ(CallClassTable(&item->base, owner_slot::kItemAmount), 9u);
  QT_EXPECT_EQ(CallClassTable(&item->base, owner_slot::kAcceptsSectionKind, 1u), 1);
}

QT_TEST(GraphicsSections, EachKindIsQueuedForItsKindItemAndKind9IsNot) {
  // The streams and both reader storages must be ready before any load, because loading a
  // sub-section reader puts another reader on the queue.
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(0);
  InitReadersStorage(1);
  GraphicsSectionItem* item = NewItem();
  // Runs one past the last kind on purpose, to cover a kind that has no item.
  for (u32 kind = 0; kind <= 9; ++kind) {
    // Taken anew for each kind, because nothing is removed from the queue in between.
    const u32 queued = storage->count;
    u32 size = 100;
    SectionReaderInterface* r = Ask(&item->base, kind, &size);
    // The load is what queues the sub-section. Making the reader alone does not, and no bytes need
    // to be handed over.
    SourceDataLoaded(r, 0, size, nullptr);
    DestroySource(r, 3);
    if (kind == 9) {
      QT_EXPECT_EQ(storage->count, queued);
      continue;
    }
    // Stops the test if nothing was queued, since the lookup of the newest reader needs an entry.
    QT_ASSERT_EQ(storage->count, queued + 1);
    ItemInterface* owner = NewestQueuedOwner(storage);
    QT_EXPECT_EQ(GuestAddress(owner), GuestAddress(KindItem(item, kind)));
    QT_EXPECT_EQ(owner->table, kKindItems[kind].table);
  }
}

QT_TEST(GraphicsSections, AKindItemCountsHandsOutReadersAndLoadsThroughItsClassTable) {
  // A texture that has been read ends up with a disk node, so the disk manager is made first.
  GetDiskManager_();
  GraphicsSectionItem* item = NewItem();
  GraphicsKindItem* textures = KindItem(item, kTextureKind);
  QT_EXPECT_EQ(CallClassTable(&textures->base, owner_slot::kAcceptsSectionKind, 3u), 1);
  QT_EXPECT_EQ(CallClassTable(&textures->base, owner_slot::kItemAmount), 0u);
  u32 size = 0;
  const u32 bytes = TextureItem(4, &size);
  // The id is not in the table and no reading has started, so a new record and its reader are
  // made.
  SectionReaderInterface* r = Ask(&textures->base, 0x21, &size);
  QT_ASSERT_TRUE(r != nullptr);
  QT_EXPECT_EQ(r->table, qr::guest::kTextureSectionReaderMethods);
  qt::ClearCalls();
  SourceDataLoaded(r, bytes, size, nullptr);
  DestroySource(r, 3);
  // Read (the host told first), then inserted under its id.
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_resources_changed", "orve_gfx2_texture_loaded"));
  // The amount follows the table: it was 0 above and becomes 1 once the load has inserted the
  // texture.
  QT_EXPECT_EQ(CallClassTable(&textures->base, owner_slot::kItemAmount), 1u);
  const GraphicsEntry* entry = FindGraphicsEntry(GraphicsTableOf(kTextureKind), 0x21);
  QT_ASSERT_TRUE(entry != nullptr);
  // The host was given the very record that the table now holds.
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_loaded", 0, 0), entry->resource);
}

QT_TEST(GraphicsSections, UnloadingDropsTheReadingsReferencesAndRestoresTheBaseClasses) {
  GetDiskManager_();
  GraphicsSectionItem* item = NewItem();
  // Added after NewItem, which empties the tables. Starting at 0, the record has no reference but
  // the one the reading takes.
  const u32 held = qt::GraphicsRecordIn(kSkyKind, 3, 0);
  StartGraphicsReading(item);
  u32 size = 0;
  SectionReaderInterface* r = Ask(&KindItem(item, kSkyKind)->base, 3, &size);  // met: recorded
  QT_EXPECT_TRUE(r == nullptr);
  QT_EXPECT_EQ(qt::GraphicsCount(held), 1u);
  const u32 items = qt::HeapItemsInUse();
  // Unloading finishes the reading as well: the sky's count goes from 1 to 0, so it leaves the
  // table and is freed. The item's own block remains, as the checks below read it.
  UnloadGraphics(item, 2);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + 9 + 1, items);  // the nine lists and the forgotten sky
  QT_EXPECT_EQ(GraphicsTableOf(kSkyKind)->count, 0u);
  QT_EXPECT_EQ(item->base.table, qr::guest::kItemInterfaceMethods);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    QT_EXPECT_EQ(KindItem(item, k)->base.table, qr::guest::kItemInterfaceMethods);
    QT_EXPECT_EQ(item->pending[k], 0u);
  }
}

// A model item set lets go of its six kinds only, blend skin to material: a texture the reading
// met is forgotten with its last reference, a sky it met keeps its reference and its list.
QT_TEST(GraphicsSections, AModelItemSetDropsTheReferencesOfItsSixKinds) {
  GetDiskManager_();
  GraphicsSectionItem* item = NewItem();  // its first six kind items are the set's
  const u32 texture = qt::GraphicsRecordIn(kTextureKind, 3, 0);
  const u32 sky = qt::GraphicsRecordIn(kSkyKind, 4, 0);
  StartGraphicsReading(item);
  u32 size = 0;
  QT_EXPECT_TRUE(Ask(&KindItem(item, kTextureKind)->base, 3, &size) == nullptr);  // met: recorded
  QT_EXPECT_TRUE(Ask(&KindItem(item, kSkyKind)->base, 4, &size) == nullptr);
  QT_ASSERT_EQ(qt::GraphicsCount(texture), 1u);
  QT_ASSERT_EQ(qt::GraphicsCount(sky), 1u);
  // The set is laid over the start of the section item, where the six kind items lie at offsets 4
  // to 44. The sky, mesh and LOD items come after them.
  auto* set = reinterpret_cast<ModelItemSet*>(item);
  DestroyModelItemSet(set, 2);
  QT_EXPECT_EQ(GraphicsTableOf(kTextureKind)->count, 0u);
  QT_EXPECT_EQ(GraphicsTableOf(kSkyKind)->count, 1u);
  QT_EXPECT_EQ(qt::GraphicsCount(sky), 1u);
  // The sky's list is still installed, so its reference can still be given back later.
  QT_EXPECT_NE(GraphicsTableOf(kSkyKind)->pending, 0u);
  QT_EXPECT_EQ(set->base.table, qr::guest::kItemInterfaceMethods);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    const bool in_set = k < kModelItemSetKinds;  // kinds 0 to 5: texture to blend skin
    QT_EXPECT_EQ(KindItem(item, k)->base.table, in_set ? qr::guest::kItemInterfaceMethods : kKindItems[k].table);
    // A list stays hooked up exactly for the kinds outside the set.
    QT_EXPECT_EQ(GraphicsTableOf(GraphicsKind(k))->pending == 0, in_set);
  }
}

// ---- the readers ----

QT_TEST(TextureReader, TheHeaderTheDroppedBytesAndTheTexelsGoWhereTheyBelong) {
  struct Case {
    const char* label;
    // Counts the fixed part and the texels but not itself: 132 is 128 + 4.
    u32 size_word;  // as the item says
    u32 texels;     // bytes behind the fixed part
  };
  // The last row claims less than the fixed part. The 128 bytes are still consumed and the texel
  // count comes out as 0, where 20 - 128 unsigned would be huge.
  const Case cases[] = {{"four texels", 132, 4}, {"exactly the fixed part", 128, 0},
                        {"a size word below 128", 20, 0}};
  GetDiskManager_();
  for (const Case& c : cases) {
    u32 size = 0;
    const u32 bytes = TextureItem(c.texels, &size);
    *GuestPointer<u32>(bytes) = c.size_word;
    GameTexture* t = Platform::Graphics::NewTexture(5);
    Stream* s = AsStream(qt::ReaderOver(GuestPointer<void>(bytes), size));
    qt::ClearCalls();
    qt::Fake("orve_gfx2_texture_loaded");  // to see that the header keeps the host's answer
    qt::Answer("orve_gfx2_texture_loaded", 0x77);
    Platform::Graphics::ReadTexture(t, s);
    if (t->size_word != c.size_word || Position(s) != size) QT_FAIL(c.label);
    // The item's bytes start at the seed and rise by 13, so the first two are 0x10 and 0x1D and
    // the halfword reads 0x1D10.
    if (t->half12 != (0x10 | (13 + 0x10) << 8) || t->half106 != 0) QT_FAIL(c.label);
    // The host's answer must land in the texture, and a valid node is 0 or more, even when there
    // are no texels.
    if (qt::Calls("orve_gfx2_texture_loaded") != 1 || t->host_word != 0x77 || t->node < 0) {
      QT_FAIL(c.label);
    }
    // The host gets the texture, its header 12 bytes in, the address of the texels and their
    // count.
    if (qt::CallArg("orve_gfx2_texture_loaded", 0, 0) != GuestAddress(t) ||
        qt::CallArg("orve_gfx2_texture_loaded", 0, 1) != GuestAddress(t) + 12 ||
        qt::CallArg("orve_gfx2_texture_loaded", 0, 3) != c.texels) {
      QT_FAIL(c.label);
    }
    const u8* texels = GuestPointer<u8>(static_cast<u32>(qt::CallArg("orve_gfx2_texture_loaded", 0, 2)));
    // The texels' pattern starts one higher than the header's, at 0x11, so the second is 0x1E. A
    // pointer to the header would give 0x1D here.
    if (c.texels != 0 && texels[1] != 13 + 0x11) QT_FAIL(c.label);
    if (!qt::CalledBefore("orve_gfx2_resources_changed", "orve_gfx2_texture_loaded")) QT_FAIL(c.label);
    Platform::Graphics::DeleteTexture(t);
  }
}

QT_TEST(TextureReader, TexelsBeyondTheItemAreNotRead) {
  GetDiskManager_();
  // The item really holds four texels, but its size word is then made to claim 1000.
  u32 size = 0;
  const u32 bytes = TextureItem(4, &size);
  *GuestPointer<u32>(bytes) = 128 + 1000;
  GameTexture* t = Platform::Graphics::NewTexture(5);
  qt::ClearCalls();
  Platform::Graphics::ReadTexture(t, AsStream(qt::ReaderOver(GuestPointer<void>(bytes), size)));
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_loaded"), 0u);
  // The check comes before anything is taken: the texture keeps no node, the host is not called
  // and one line is logged.
  QT_EXPECT_EQ(t->node, kNoDiskNode);
  QT_EXPECT_EQ(t->host_word, 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
}

QT_TEST(TextureReader, TheTableOfAnIdIsAskedFirst) {
  GetDiskManager_();
  qt::EmptyGraphicsTables();
  const u32 held = qt::GraphicsRecordIn(kTextureKind, 8, 2);
  qt::GraphicsRecordIn(kTextureKind, 3, 1);
  qt::GraphicsRecordIn(kTextureKind, 12, 1);
  const GraphicsTableRecord* table = GraphicsTableOf(kTextureKind);
  // The ids were added as 8, 3, 12. The misses lie below them (0), between them (4) and above them
  // (13), so both ends of the lookup are covered.
  const struct {
    u32 id;
    u32 exists;
  } lookups[] = {{8, 1}, {3, 1}, {12, 1}, {4, 0}, {13, 0}, {0, 0}};
  for (const auto& l : lookups) {
    QT_EXPECT_EQ(TextureExists_(table, &l.id), l.exists);
    QT_EXPECT_EQ(GetTexture(table, &l.id) != nullptr, l.exists != 0);
  }
  const u32 absent = 5;
  // An empty table must answer 0 as well. The lookup uses only the common table record, so a table
  // of another kind will do.
  QT_EXPECT_EQ(TextureExists_(qt::EmptyGraphicsTable(kLodKind), &absent), 0u);
  // A held id reads nothing and takes no reference; a new one is made, held once and read.
  u32 size = 0;
  const u32 bytes = TextureItem(4, &size);
  Stream* s = AsStream(qt::ReaderOver(GuestPointer<void>(bytes), size));
  // The same stream serves both calls. This one must leave it at 0, or the second would start
  // reading in the middle of the item.
  QT_EXPECT_EQ(GuestAddress(TextureFromStream(8, s)), held);
  QT_EXPECT_EQ(Position(s), 0u);
  QT_EXPECT_EQ(qt::GraphicsCount(held), 2u);
  GameTexture* made = TextureFromStream(9, s);
  QT_ASSERT_TRUE(made != nullptr);
  // The low 18 bits of the header word are the reference count.
  QT_EXPECT_EQ(made->header.word & 0x3FFFFu, 1u);
  QT_EXPECT_EQ(GuestAddress(GetTexture(table, &made->header.id)), GuestAddress(made));
  QT_EXPECT_EQ(Position(s), size);
}

QT_TEST(SkyReader, MeshesAreAcquiredByIdAndACountIsCutToTheBytes) {
  struct Case {
    const char* label;
    // A leading word, the mesh count, then the mesh ids from index 2 on.
    u32 words[5];
    u32 bytes;
    u32 meshes;  // the count kept
    u32 lines;
  };
  // In the last row 16 bytes less the two leading words leave room for two ids, so the count is
  // cut to 2 and one line is logged. Both ids are 7, so one mesh record gets two references.
  const Case cases[] = {{"two meshes", {0xAB, 2, 7, 8}, 16, 2, 0},
                        {"no meshes", {0xAB, 0}, 8, 0, 0},
                        {"a count near 2^32", {0xAB, 0xFFFFFFFF, 7, 7}, 16, 2, 1}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    Sky* sky = Platform::Graphics::NewSky(1);
    qt::ClearCalls();
    Platform::Graphics::ReadSky(sky, AsStream(qt::ReaderOver(c.words, c.bytes)));
    if (sky->mesh_count != c.meshes || qt::GfxLines() != c.lines) QT_FAIL(c.label);
    // The calls were cleared after the sky was made, so these come from the reading itself.
    if (qt::Calls("orve_gfx2_resources_changed") < 2) QT_FAIL(c.label);
    if ((sky->meshes == 0) != (c.meshes == 0)) QT_FAIL(c.label);
    // One mesh record per id (made empty), one reference per mention.
    const GraphicsTableRecord* meshes = GraphicsTableOf(kMeshKind);
    for (u32 i = 0; i < c.meshes; ++i) {
      const GraphicsEntry* e = FindGraphicsEntry(meshes, c.words[2 + i]);
      // Each slot holds the address of its id's record, so a repeated id puts the same address in
      // two slots.
      if (e == nullptr || GuestPointer<u32>(sky->meshes)[i] != e->resource) QT_FAIL(c.label);
    }
    if (c.meshes == 0 && meshes->count != 0) QT_FAIL(c.label);
    Platform::Graphics::DeleteSky(sky);
  }
}

QT_TEST(SkyReader, AFullHeapLeavesTheSkyWithoutMeshes) {
  qt::EmptyGraphicsTables();
  Sky* sky = Platform::Graphics::NewSky(1);
  const u32 words[] = {0, 2, 7, 8};
  // The sky and the stream are made before the heap is filled, so the mesh array is what fails to
  // find room.
  Stream* s = qt::StreamOverWords(words);
  qt::FillHeap();
  qt::ClearCalls();
  Platform::Graphics::ReadSky(sky, s);
  // Count and array must both be 0, or a later walk over the meshes would go through a null array.
  QT_EXPECT_EQ(sky->mesh_count, 0u);
  QT_EXPECT_EQ(sky->meshes, 0u);
  // No mesh is acquired when the array cannot be made, so no reference is left without a slot to
  // release it from.
  QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count, 0u);
}

QT_TEST(RigidModelReader, OneWordIsDroppedBeforeTheRecord) {
  qt::EmptyGraphicsTables();
  // If the first word were not dropped, 0xDEAD would be taken as the material count.
  const u32 words[] = {0xDEAD, 1, 40, 6};  // dropped, one material (40), model 6
  const bool meshes[] = {false, true};
  for (bool mesh : meshes) {
    // A mesh and a rigid model share one record type but have their own makers and readers. Both
    // must take the words in the same way.
    RigidModel* r = mesh ? Platform::Graphics::NewMesh(2) : Platform::Graphics::NewRigidModel(2);
    if (mesh) {
      Platform::Graphics::ReadMesh(r, qt::StreamOverWords(words));
    } else {
      Platform::Graphics::ReadRigidModel(r, qt::StreamOverWords(words));
    }
    QT_EXPECT_EQ(r->material_count, 1u);
    QT_EXPECT_EQ(r->model_id, 6u);
  }
}
