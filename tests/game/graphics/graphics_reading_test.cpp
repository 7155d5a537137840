// A graphics section's reading: the pending lists its start installs, the kind readers' factory
// (a present id recorded with one more reference, an absent one made with a reader), finishing
// and forgetting the reading, a full pending list, the kind items' operations, the release glue,
// the release of all nine tables and the font page holder.
#include "game/core/heap.h"
#include "game/graphics/font_pages.h"
#include "game/graphics/graphics_items.h"
#include "game/graphics/graphics_release.h"
#include "game/guest_map.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// Builds the section item by hand. Zeroing leaves the nine pending words at 0, which means no
// reading has started. Only the texture, material and sky items are given their table's address,
// so a test that goes through another kind's item must set that item's resources first. No class
// table is set either, so these tests call the functions directly.
GraphicsSectionItem* NewItem() {
  auto* item = static_cast<GraphicsSectionItem*>(MemoryAllocate(sizeof(GraphicsSectionItem)));
  memset(item, 0, sizeof(GraphicsSectionItem));
  item->texture.resources = qr::guest::kTexturesTable;
  item->material.resources = qr::guest::kMaterialsTables;
  item->skydome.resources = qr::guest::kSkydomeTable;
  return item;
}

// The three words are offset, size and id. The factory is called directly here with nothing to
// load, so only the id matters.
ItemRecord Header(u32 id) { return ItemRecord{0, 0, id}; }

// Null means the id was already in the table. Otherwise the result is a reader for a newly made
// record. The header is a local, so its address is good only during the call.
GraphicsResourceReader* TextureReader(GraphicsSectionItem* item, u32 id) {
  ItemRecord h = Header(id);
  return GraphicsKindReader<TextureKind>::GetReader(&item->texture, 0, &h, nullptr);
}

// The lookup's result is used unchecked, so the id must still be in the table. Callers keep a
// second reference on the record for that reason.
u32 Held(GraphicsKind kind, u32 id) {
  return FindGraphicsEntry(GraphicsTableOf(kind), id)->resource;
}

// The item keeps guest addresses, so the list has to be looked up before finishing sets the word
// back to 0.
const GraphicsPendingList* List(const GraphicsSectionItem* item, GraphicsKind kind) {
  return GuestPointer<GraphicsPendingList>(item->pending[kind]);
}

}  // namespace

QT_TEST(GraphicsReading, StartInstallsNineFreshListsInTheTables) {
  qt::EmptyGraphicsTables();
  GraphicsSectionItem* item = NewItem();
  StartGraphicsReading(item);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    // This must stop the test on failure, because the next line reads through the address.
    QT_ASSERT_NE(item->pending[k], 0u);
    QT_EXPECT_EQ(List(item, static_cast<GraphicsKind>(k))->count, 0u);
    // Item and table hold the same address: it is one shared list, not a copy in each.
    QT_EXPECT_EQ(GraphicsTableOf(static_cast<GraphicsKind>(k))->pending, item->pending[k]);
  }
  // A second start gives the first lists back.
  const u32 items = qt::HeapItemsInUse();
  // An unchanged heap count shows that the second start neither allocates new lists nor drops the
  // first ones.
  StartGraphicsReading(item);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(GraphicsReading, APresentIdIsRecordedWithOneMoreReferenceAndNoReader) {
  qt::EmptyGraphicsTables();
  // The starting count of 1 belongs to an owner outside the reading, so the record outlives the
  // finish.
  const u32 texture = qt::GraphicsRecordIn(kTextureKind, 40, 1);
  GraphicsSectionItem* item = NewItem();
  // No reading: no reference, no reader.
  QT_EXPECT_TRUE(TextureReader(item, 40) == nullptr);
  QT_EXPECT_EQ(qt::GraphicsCount(texture), 1u);
  StartGraphicsReading(item);
  QT_EXPECT_TRUE(TextureReader(item, 40) == nullptr);
  QT_EXPECT_EQ(List(item, kTextureKind)->count, 1u);
  QT_EXPECT_EQ(List(item, kTextureKind)->ids[0], 40u);
  QT_EXPECT_EQ(qt::GraphicsCount(texture), 2u);
  // Met twice: recorded twice, two references.
  QT_EXPECT_TRUE(TextureReader(item, 40) == nullptr);
  QT_EXPECT_EQ(List(item, kTextureKind)->count, 2u);
  QT_EXPECT_EQ(qt::GraphicsCount(texture), 3u);
  // Finishing gives back one reference per recorded mention, not per distinct id: the count goes
  // from 3 down by 2 to the 1 it started with.
  FinishGraphicsReading(item);
  QT_EXPECT_EQ(qt::GraphicsCount(texture), 1u);
}

QT_TEST(GraphicsReading, AnAbsentIdGetsANewRecordAndItsReader) {
  struct Case {
    const char* label;
    bool reading;
    u32 count;  // of the new record
  };
  // Without a reading there is no list to give a reference back from, so the new record starts at
  // 0. With a reading the mention is recorded and counts as 1.
  const Case cases[] = {{"no reading", false, 0}, {"reading", true, 1}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    GraphicsSectionItem* item = NewItem();
    if (c.reading) StartGraphicsReading(item);
    GraphicsResourceReader* reader = TextureReader(item, 41);
    QT_ASSERT_TRUE(reader != nullptr);
    if (reader->base.table != qr::guest::kTextureSectionReaderMethods) QT_FAIL(c.label);
    if (reader->resources != qr::guest::kTexturesTable) QT_FAIL(c.label);
    const auto* made = GuestPointer<GraphicsResourceHeader>(reader->resource);
    if (made->id != 41 || qt::GraphicsCount(reader->resource) != c.count) QT_FAIL(c.label);
    // Its load inserts it: the factory does not.
    if (GraphicsTableOf(kTextureKind)->count != 0) QT_FAIL(c.label);
  }
}

QT_TEST(GraphicsReading, FinishForgetsWhatNothingElseTook) {
  // The argument gives the tables a deletion queue, which the ring count below relies on.
  qt::EmptyGraphicsTables(true);
  GraphicsSectionItem* item = NewItem();
  StartGraphicsReading(item);
  // Both ids are absent, so each call makes a record with the reading's single reference. The
  // inserts below do by hand what the readers' loads would do.
  const u32 lone = TextureReader(item, 50)->resource;
  const u32 used = TextureReader(item, 51)->resource;
  InsertGraphics(GraphicsTableOf(kTextureKind), lone, 50);
  InsertGraphics(GraphicsTableOf(kTextureKind), used, 51);
  const u32 id = 51;
  // This lifts 51 to two references while 50 stays at one, so dropping one from each leaves 51 at
  // 1 and 50 at 0.
  GraphicsTable<TextureKind>::Acquire(GraphicsTableOf(kTextureKind), &id, nullptr);  // a material's
  const u32 items = qt::HeapItemsInUse();
  FinishGraphicsReading(item);
  // The record has left the table but waits in the ring, so its memory can still be read here.
  QT_EXPECT_EQ(qt::GraphicsCount(lone), 0u);
  QT_EXPECT_FALSE(qt::TextureHeld(50));
  QT_EXPECT_EQ(qt::GraphicsRingOf(kTextureKind)->count, 1u);
  QT_EXPECT_EQ(qt::GraphicsCount(used), 1u);
  QT_EXPECT_TRUE(qt::TextureHeld(51));
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    QT_EXPECT_EQ(item->pending[k], 0u);
    QT_EXPECT_EQ(GraphicsTableOf(static_cast<GraphicsKind>(k))->pending, 0u);
  }
  QT_EXPECT_EQ(qt::HeapItemsInUse() + 9, items);  // the nine lists
}

QT_TEST(GraphicsReading, ForgetKeepsTheReferencesAndALaterFinishOnlyFreesTheLists) {
  qt::EmptyGraphicsTables();
  // The record starts at 0, so the single reference seen at the end can only be the one the
  // reading took.
  const u32 texture = qt::GraphicsRecordIn(kTextureKind, 60, 0);
  GraphicsSectionItem* item = NewItem();
  StartGraphicsReading(item);
  QT_EXPECT_TRUE(TextureReader(item, 60) == nullptr);
  // Forgetting unhooks the lists from the tables, but the item still holds their addresses. That
  // is how the later finish can free them.
  ForgetGraphicsReading(item);
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    QT_EXPECT_EQ(GraphicsTableOf(static_cast<GraphicsKind>(k))->pending, 0u);
  }
  QT_EXPECT_EQ(List(item, kTextureKind)->count, 1u);
  const u32 items = qt::HeapItemsInUse();
  FinishGraphicsReading(item);
  // With the table's pending word at 0, finishing gives no reference back, so the count stays at 1
  // and the texture stays held.
  QT_EXPECT_EQ(qt::GraphicsCount(texture), 1u);
  QT_EXPECT_TRUE(qt::TextureHeld(60));
  QT_EXPECT_EQ(qt::HeapItemsInUse() + 9, items);
}

QT_TEST(GraphicsReading, AFullPendingListRecordsNothingMoreAndSaysSoOncePerReading) {
  qt::EmptyGraphicsTables();
  const u32 texture = qt::GraphicsRecordIn(kTextureKind, 70, 1);
  GraphicsSectionItem* item = NewItem();
  // The second round shows that the message is due again for a new reading.
  for (u32 reading = 0; reading < 2; ++reading) {
    StartGraphicsReading(item);
    qt::ClearCalls();
    // Two mentions more than the list can hold. The extra two still return null for a present id,
    // but take no reference.
    for (u32 i = 0; i < kPendingIds + 2; ++i) QT_EXPECT_TRUE(TextureReader(item, 70) == nullptr);
    QT_EXPECT_EQ(List(item, kTextureKind)->count, kPendingIds);
    // The outside reference plus one for each recorded mention. Counting an unrecorded mention
    // would leave a reference that finishing could not give back.
    QT_EXPECT_EQ(qt::GraphicsCount(texture), kPendingIds + 1);
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 1u);
    // An absent id still gets its reader, without a reference.
    GraphicsResourceReader* reader = TextureReader(item, 71);
    // The new record is never inserted, so 71 is absent again in the second round.
    QT_ASSERT_TRUE(reader != nullptr);
    QT_EXPECT_EQ(qt::GraphicsCount(reader->resource), 0u);
    QT_EXPECT_EQ(List(item, kTextureKind)->count, kPendingIds);
    FinishGraphicsReading(item);
    QT_EXPECT_EQ(qt::GraphicsCount(texture), 1u);
    QT_EXPECT_TRUE(qt::TextureHeld(70));
  }
}

QT_TEST(GraphicsReading, KindItemsDropTheirPendingReferencesAndClearTheirTable) {
  qt::EmptyGraphicsTables();
  const u32 material = qt::GraphicsRecordIn(kMaterialKind, 5, 0);
  GraphicsSectionItem* item = NewItem();
  StartGraphicsReading(item);
  ItemRecord h = Header(5);
  QT_EXPECT_TRUE(GraphicsKindReader<MaterialKind>::GetReader(&item->material, 0, &h, nullptr) ==
                 nullptr);
  QT_EXPECT_EQ(qt::GraphicsCount(material), 1u);
  // Destroying the kind item gives back its kind's pending reference, 1 to 0, and unhooks the list
  // from the table. The item's memory stays readable, as the next line needs.
  MaterialReaderDestroy(&item->material, 0);
  QT_EXPECT_EQ(item->material.base.table, qr::guest::kItemInterfaceMethods);
  QT_EXPECT_EQ(GraphicsTableOf(kMaterialKind)->count, 0u);  // its last reference went
  QT_EXPECT_EQ(GraphicsTableOf(kMaterialKind)->pending, 0u);
  // Three references do not keep this record's table alive: clearing drops the entries whatever
  // the counts are.
  qt::GraphicsRecordIn(kMaterialKind, 6, 3);
  MaterialReaderClear(&item->material);
  QT_EXPECT_EQ(GraphicsTableOf(kMaterialKind)->entries, 0u);
  QT_EXPECT_EQ(MaterialReaderSectionType(&item->material), 3u);
  // A kind item takes sections of type 3 and the section item takes type 1. Each refuses the
  // other's type.
  QT_EXPECT_EQ(MaterialReaderCanRead(&item->material, 3), 1u);
  QT_EXPECT_EQ(MaterialReaderCanRead(&item->material, 1), 0u);
  QT_EXPECT_EQ(GraphicsItemSectionType(item), 1u);
  QT_EXPECT_EQ(GraphicsItemCanRead(item, 1), 1u);
  QT_EXPECT_EQ(GraphicsItemCanRead(item, 3), 0u);
  GraphicsItemSetCount(item, 12);
  // The sky's list is still hooked up, so neither destroying the material item nor setting the
  // count touched another kind.
  QT_EXPECT_EQ(GraphicsTableOf(kSkyKind)->pending, item->pending[kSkyKind]);
}

QT_TEST(GraphicsReading, TheReleaseGlueDropsForgetsOrDeletesAtOnce) {
  qt::EmptyGraphicsTables();
  const u32 two = qt::GraphicsRecordIn(kLodKind, 1, 2);
  const u32 held = qt::GraphicsRecordIn(kLodKind, 2, 1);
  // With the hold bit set, the last release brings the count to 0 but leaves the record in the
  // table.
  GuestPointer<GraphicsResourceHeader>(held)->word |= kGraphicsHold;
  const u32 last = qt::GraphicsRecordIn(kLodKind, 3, 1);
  Lod* outside = Platform::Graphics::NewLod(4);
  // This record is in no table. The count of 5 set below shows that its release does not wait for
  // the references to run out.
  outside->header.id = kNoGraphicsId;
  outside->header.word |= 5;
  qt::ClearCalls();
  ReleaseLod(GuestPointer<Lod>(two));
  ReleaseLod(GuestPointer<Lod>(held));
  ReleaseLod(GuestPointer<Lod>(last));
  ReleaseLod(nullptr);
  QT_EXPECT_EQ(qt::GraphicsCount(two), 1u);
  QT_EXPECT_EQ(qt::GraphicsCount(held), 0u);
  // Three records went in and only the one without references or a hold went out.
  QT_EXPECT_EQ(GraphicsTableOf(kLodKind)->count, 2u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);  // the last one deleted
  ReleaseLod(outside);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);  // deleted whatever its count
  QT_EXPECT_EQ(GraphicsTableOf(kLodKind)->count, 2u);
}

QT_TEST(GraphicsReading, ReleasingEverythingGoesSkiesFirstAndTexturesLast) {
  qt::EmptyGraphicsTables(true);
  qt::GraphicsRecordIn(kTextureKind, 1, 1);
  qt::GraphicsRecordIn(kModelKind, 1, 1);
  qt::GraphicsRecordIn(kSkinKind, 1, 1);
  qt::GraphicsRecordIn(kBlendSkinKind, 1, 1);
  auto* sky = GuestPointer<Sky>(qt::GraphicsRecordIn(kSkyKind, 1, 1));
  // Room for one guest address. The sky refers to its mesh through this array, so the mesh is made
  // with one reference for it.
  u32* meshes = static_cast<u32*>(MemoryAllocate2(4));
  meshes[0] = qt::GraphicsRecordIn(kMeshKind, 1, 1);
  sky->meshes = GuestAddress(meshes);
  sky->mesh_count = 1;
  qt::ClearCalls();
  ReleaseGraphicsResources();
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_blend_skin_released", "orve_gfx2_skin_released"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_skin_released", "orve_gfx2_model_released"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_model_released", "orve_gfx2_texture_released"));
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    const GraphicsTableRecord* t = GraphicsTableOf(static_cast<GraphicsKind>(k));
    QT_EXPECT_EQ(t->count + t->capacity + t->entries, 0u);
    // The tables keep their growth step and their queue. Only the contents go, and the queue must
    // be empty as well.
    QT_EXPECT_EQ(t->growth, 64u);
    QT_EXPECT_EQ(GuestPointer<DeletionQueue>(t->queue)->count, 0u);
  }
}

QT_TEST(GraphicsReading, FontDestroyReleasesEachPagesMaterialAndTexture) {
  qt::EmptyGraphicsTables();
  auto* font = static_cast<FontPageHolder*>(MemoryAllocate(sizeof(FontPageHolder)));
  // The fill is not zero, so the zero array word and the 1.0 scale checked next must have been
  // written by the constructor.
  memset(font, 0xA5, sizeof(FontPageHolder));
  QT_EXPECT_EQ(Font::ConstructBase(font), font);
  QT_EXPECT_EQ(font->array, 0u);
  QT_EXPECT_BITS(font->scale12, 0x3F800000u);
  font->page_count = 2;
  // Two references each, so that one release leaves 1 and the record can still be found in its
  // table.
  for (u32 i = 0; i < 2; ++i) {
    font->materials[i] = qt::GraphicsRecordIn(kMaterialKind, i, 2);
    font->textures[i] = qt::GraphicsRecordIn(kTextureKind, i, 2);
  }
  font->materials[2] = 0x1234;  // past the page count: left alone
  auto* block = static_cast<u32*>(MemoryAllocate2(16 + 8));
  // The font keeps an address 16 bytes into the block, so destroying it has to step back to the
  // block's start before freeing.
  font->array = GuestAddress(block) + 16;
  const u32 items = qt::HeapItemsInUse();
  Font::Destroy(font, 0);
  QT_EXPECT_EQ(font->table, qr::guest::kFontBaseMethods);
  for (u32 i = 0; i < 2; ++i) {
    QT_EXPECT_EQ(font->materials[i] | font->textures[i], 0u);
    QT_EXPECT_EQ(qt::GraphicsCount(Held(kMaterialKind, i)), 1u);
    QT_EXPECT_EQ(qt::GraphicsCount(Held(kTextureKind, i)), 1u);
  }
  QT_EXPECT_EQ(font->materials[2], 0x1234u);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + 1, items);  // the array went
}
