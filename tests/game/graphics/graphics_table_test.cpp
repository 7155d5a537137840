// The graphics tables over all nine kinds: the first block, growth by whole steps in order, the
// replacement of a present id, acquiring (made, counted, the hold flag cleared), forgetting (an
// absent id still retires), the deletion ring's wrap and a full ring, the pending releases,
// release-all, and the tables that cannot grow.
#include "game/graphics/graphics_table.h"

#include "game/core/heap.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// Indexed by GraphicsKind, so the order must follow the enumeration. The loops over kinds use it
// to say which kind failed.
const char* const kKindNames[kGraphicsKinds] = {
    "textures",    "materials", "models",           "rigid models", "skins",
    "blend skins", "meshes",    "levels of detail", "skies"};

template <typename Kind>
void FreshInsertMakesTheFirstBlock() {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(Kind::kKind);
  // The kind's row makes an untyped record, which is cast to the resource type that the typed
  // Insert expects.
  auto* r = static_cast<typename Kind::Resource*>(GraphicsKindRow(Kind::kKind).make(5));
  QT_ASSERT_TRUE(r != nullptr);
  QT_EXPECT_EQ(GraphicsTable<Kind>::Insert(t, &r, 5), 0u);
  QT_ASSERT_NE(t->entries, 0u);
  // The capacity is also stored in the block itself, 16 bytes before the first entry. The entries
  // address therefore points past this header and not at the start of the allocation.
  QT_EXPECT_EQ(*GuestPointer<u32>(t->entries - 16), 64u);
  QT_EXPECT_EQ(t->capacity, 64u);
  QT_EXPECT_EQ(t->count, 1u);
  QT_EXPECT_EQ(GraphicsTable<Kind>::Find(t, 5)->resource, GuestAddress(r));
  QT_EXPECT_TRUE(GraphicsTable<Kind>::Find(t, 6) == nullptr);
}

template <typename Kind>
void AcquireMakesCountsAndClearsTheHold() {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(Kind::kKind);
  // An id with its top bit set must be stored and found whole, as an unsigned number.
  const u32 id = 0x80000011u;
  bool created = false;
  typename Kind::Resource* r = GraphicsTable<Kind>::Acquire(t, &id, &created);
  QT_ASSERT_TRUE(r != nullptr);
  QT_EXPECT_TRUE(created);
  QT_EXPECT_EQ(r->header.id, id);
  QT_EXPECT_EQ(qt::GraphicsCount(GuestAddress(r)), 1u);
  QT_EXPECT_EQ(GraphicsTable<Kind>::Find(t, id)->resource, GuestAddress(r));
  // Sets the hold and the neighbouring bit 16 together, to show that the next Acquire clears the
  // one and leaves the other.
  r->header.word |= kGraphicsHold | 0x10000u;
  QT_EXPECT_EQ(GraphicsTable<Kind>::Acquire(t, &id, &created), r);
  QT_EXPECT_FALSE(created);
  // The mask keeps bits 0 to 17. Two acquires give a count of 2, and with bit 16 that is 0x10002.
  QT_EXPECT_EQ(r->header.word & 0x3FFFFu, 0x10002u);  // bit 16 kept, hold cleared
}

// The kinds are types, so no loop can run over them and each is written out. A new kind has to be
// added here by hand. The do-while makes the macro a single statement.
#define QT_EACH_GRAPHICS_KIND(Check) \
  do {                               \
    Check<TextureKind>();            \
    Check<MaterialKind>();           \
    Check<ModelKind>();              \
    Check<RigidModelKind>();         \
    Check<SkinKind>();               \
    Check<BlendSkinKind>();          \
    Check<MeshKind>();               \
    Check<LodKind>();                \
    Check<SkyKind>();                \
  } while (0)

// Inserts ids in a scrambled order; answers the records.
void InsertScrambled(GraphicsTableRecord* t, GraphicsKind kind, u32 n, u32* records) {
  for (u32 i = 0; i < n; ++i) {
    // With n = 64 the ids start 1, 112, 31 and end up as each of 1, 4, 7 up to 190 exactly once.
    // That needs n not to be a multiple of 37; otherwise ids repeat and Insert answers 1 instead
    // of 0.
    const u32 id = (i * 37u) % n * 3u + 1u;
    records[i] = GuestAddress(GraphicsKindRow(kind).make(id));
    QT_EXPECT_EQ(InsertGraphics(t, records[i], id), 0u);
  }
}

// Entries are kept by falling id. Equal neighbours fail too, so this also proves that no id
// appears twice. A table with no entry or one passes.
bool Descending(const GraphicsTableRecord* t) {
  const GraphicsEntry* e = GuestPointer<GraphicsEntry>(t->entries);
  for (u32 i = 1; i < t->count; ++i) {
    if (e[i - 1].id <= e[i].id) return false;
  }
  return true;
}

}  // namespace

QT_TEST(GraphicsTable, AFreshInsertMakesABlockFor64EntriesInEveryKind) {
  QT_EACH_GRAPHICS_KIND(FreshInsertMakesTheFirstBlock);
}

QT_TEST(GraphicsTable, AcquireMakesCountsAndClearsTheHoldFlagInEveryKind) {
  qt::EmptyGraphicsTables();
  QT_EACH_GRAPHICS_KIND(AcquireMakesCountsAndClearsTheHold);
}

QT_TEST(GraphicsTable, The65thInsertGrowsTo128InOrderAndFreesTheOldBlock) {
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    const GraphicsKind kind = static_cast<GraphicsKind>(k);
    GraphicsTableRecord* t = qt::EmptyGraphicsTable(kind);
    u32 records[65];
    InsertScrambled(t, kind, 64, records);
    // Kept so the test can tell that the entries moved to a new block.
    const u32 old_block = t->entries;
    const u32 items = qt::HeapItemsInUse();
    // Id 1000 is above all the scrambled ids, so it belongs at the front and the 64 older entries
    // have to move behind it.
    void* extra = GraphicsKindRow(kind).make(1000);
    QT_EXPECT_EQ(InsertGraphics(t, GuestAddress(extra), 1000), 0u);
    // The new record and the new block in, the old block out.
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);
    if (t->capacity != 128 || t->count != 65 || t->entries == old_block) QT_FAIL(kKindNames[k]);
    // The header in the new block must agree with the record's capacity: 64 + 64 = 128.
    if (*GuestPointer<u32>(t->entries - 16) != 128 || !Descending(t)) QT_FAIL(kKindNames[k]);
    for (u32 i = 0; i < 64; ++i) {
      const u32 id = GuestPointer<GraphicsResourceHeader>(records[i])->id;
      // Each older record must still be found under its id after the move.
      const GraphicsEntry* e = FindGraphicsEntry(t, id);
      if (e == nullptr || e->resource != records[i]) QT_FAIL(kKindNames[k]);
    }
    // Growth is the step and not the size, so it stays at 64 after the table has grown.
    QT_EXPECT_EQ(t->growth, 64u);
  }
}

QT_TEST(GraphicsTable, APresentIdIsReplacedWithResultOneAndNoCountTouched) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kSkinKind);
  const u32 a = qt::GraphicsRecordIn(kSkinKind, 9, 3);
  Skin* b = Platform::Graphics::NewSkin(9);
  // Gives b a count of 5 against a's 3, so any reference moved between them would show.
  b->header.word |= 5;
  // Insert swaps the pointer in the entry and leaves both counts alone; counting is left to
  // Acquire and AddReference.
  QT_EXPECT_EQ(GraphicsTable<SkinKind>::Insert(t, &b, 9), 1u);
  QT_EXPECT_EQ(FindGraphicsEntry(t, 9)->resource, GuestAddress(b));
  QT_EXPECT_EQ(t->count, 1u);
  QT_EXPECT_EQ(qt::GraphicsCount(a), 3u);
  QT_EXPECT_EQ(qt::GraphicsCount(GuestAddress(b)), 5u);
}

QT_TEST(GraphicsTable, ForgetRemovesByIdAndRetiresEvenAnAbsentId) {
  struct Case {
    const char* label;
    bool ring;
    u32 forgotten_id;  // the id handed to Forget
  };
  const Case cases[] = {{"present, no ring", false, 7},
                        {"absent, no ring", false, 99},
                        {"present, ring", true, 7},
                        {"absent, ring", true, 99}};
  for (const Case& c : cases) {
    GraphicsTableRecord* t = qt::EmptyGraphicsTable(kTextureKind, c.ring);
    const u32 r = qt::GraphicsRecordIn(kTextureKind, 7, 1);
    const u32 entries = t->entries;
    qt::ClearCalls();
    // The record and the id are separate arguments: the id picks the entry to remove, the record
    // is what gets retired. With id 99 no entry goes, yet the record is still retired.
    ForgetGraphics(t, kTextureKind, r, c.forgotten_id);
    const u32 expected_count = c.forgotten_id == 7 ? 0 : 1;
    if (t->count != expected_count || t->entries != entries) QT_FAIL(c.label);
    // Without a ring the record is deleted at once. With one it waits in the ring, and no release
    // is recorded yet.
    const u32 deleted = c.ring ? 0 : 1;
    if (qt::Calls("orve_gfx2_texture_released") != deleted) QT_FAIL(c.label);
    if (c.ring && (qt::GraphicsRingOf(kTextureKind)->count != 1 ||
                   qt::GraphicsRingOf(kTextureKind)->entries[0] != r)) {
      QT_FAIL(c.label);
    }
  }
  // The emptied array is kept for the next insert.
  GraphicsTableRecord* t = GraphicsTableOf(kTextureKind);
  // The last case forgot id 99 and so left id 7 in the table. This call removes it, passing 0 for
  // the record, and leaves an empty array for the insert below.
  ForgetGraphics(t, kTextureKind, 0, 7);
  const u32 entries = t->entries;
  QT_EXPECT_EQ(InsertGraphics(t, GuestAddress(Platform::Graphics::NewTexture(3)), 3), 0u);
  QT_EXPECT_EQ(t->entries, entries);
}

QT_TEST(GraphicsTable, TheRingWrapsAndAFullRingDeletesItsOldestFirst) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kTextureKind, true);
  DeletionQueue* ring = qt::GraphicsRingOf(kTextureKind);
  const u32 first = GuestAddress(Platform::Graphics::NewTexture(1));
  // Starts with the one waiting record in the last slot, so the next one must wrap: (766 + 1) %
  // 767 = 0.
  ring->head = 766;
  ring->count = 1;
  ring->entries[766] = first;
  const u32 second = GuestAddress(Platform::Graphics::NewTexture(2));
  ForgetGraphics(t, kTextureKind, second, 2);
  QT_EXPECT_EQ(ring->entries[0], second);
  QT_EXPECT_EQ(ring->count, 2u);
  // A full ring: the oldest (slot 766) is deleted before the new record goes in.
  ring->count = kRingEntries;
  // Clears slots 1 to 765, which leaves real records just in slots 0 and 766 of the ring that now
  // counts as full.
  for (u32 i = 1; i < kRingEntries - 1; ++i) ring->entries[i] = 0;
  qt::ClearCalls();
  const u32 third = GuestAddress(Platform::Graphics::NewTexture(3));
  ForgetGraphics(t, kTextureKind, third, 3);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), first);
  // Deleting the oldest moves the head from 766 to 0, and the new record takes the slot just
  // freed, so the count stays full.
  QT_EXPECT_EQ(ring->head, 0u);
  QT_EXPECT_EQ(ring->count, kRingEntries);
  QT_EXPECT_EQ(ring->entries[766], third);
  // Release-all drains from the head: slot 0 (the second), the empty slots, then slot 766.
  qt::ClearCalls();
  ReleaseAllGraphics(t, kTextureKind);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_released"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), second);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 1, 0), third);
  QT_EXPECT_EQ(ring->count, 0u);
}

QT_TEST(GraphicsTable, ReleasePendingForgetsTheLastReferencesUnlessHeld) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kMaterialKind);
  // Four outcomes in one list: id 10 falls from 1 to 0 and is deleted, id 20 falls from 2 to 1 and
  // stays, id 77 is not there and is skipped, and id 30 falls to 0 but stays because it is held.
  qt::GraphicsRecordIn(kMaterialKind, 10, 1);
  const u32 two = qt::GraphicsRecordIn(kMaterialKind, 20, 2);
  const u32 held = qt::GraphicsRecordIn(kMaterialKind, 30, 1);
  GuestPointer<GraphicsResourceHeader>(held)->word |= kGraphicsHold;
  auto* list = static_cast<GraphicsPendingList*>(MemoryAllocate(sizeof(GraphicsPendingList)));
  list->count = 4;
  list->ids[0] = 10;
  list->ids[1] = 20;
  list->ids[2] = 77;  // not in the table
  list->ids[3] = 30;
  t->pending = GuestAddress(list);
  qt::ClearCalls();
  ReleasePendingGraphics(t, kMaterialKind);
  QT_EXPECT_EQ(t->pending, 0u);
  QT_EXPECT_TRUE(FindGraphicsEntry(t, 10) == nullptr);
  QT_EXPECT_EQ(FindGraphicsEntry(t, 20)->resource, two);
  QT_EXPECT_EQ(qt::GraphicsCount(two), 1u);
  QT_EXPECT_EQ(FindGraphicsEntry(t, 30)->resource, held);
  QT_EXPECT_EQ(qt::GraphicsCount(held), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);  // the one deletion
  QT_EXPECT_EQ(list->count, 4u);                               // the list is its owner's
}

QT_TEST(GraphicsTable, ReleaseAllDeletesEverythingAndKeepsTheGrowthStep) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kModelKind, true);
  const u32 items = qt::HeapItemsInUse();
  qt::GraphicsRecordIn(kModelKind, 1, 4);
  qt::GraphicsRecordIn(kModelKind, 2, 0);
  // The third record is forgotten into the ring, so ReleaseAll has two entries and one waiting
  // record to delete, whatever their counts: three releases.
  ForgetGraphics(t, kModelKind, qt::GraphicsRecordIn(kModelKind, 3, 0), 3);
  qt::ClearCalls();
  ReleaseAllGraphics(t, kModelKind);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_model_released"), 3u);
  QT_EXPECT_EQ(t->entries, 0u);
  QT_EXPECT_EQ(t->count, 0u);
  QT_EXPECT_EQ(t->capacity, 0u);
  QT_EXPECT_EQ(t->growth, 64u);
  // Back to the number taken before any record was made, so the records and the entry block have
  // all been freed.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(GraphicsTable, ATableThatCannotGrowKeepsTheRecordOutsideAndSaysSo) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kLodKind);
  // The last capacity that fits: 65472 + 64 is 65536, which 16 bits cannot hold.
  const u32 full = 65472;
  auto* block = static_cast<u32*>(MemoryAllocate2(full * sizeof(GraphicsEntry) + 16));
  QT_ASSERT_TRUE(block != nullptr);
  block[0] = full;
  auto* e = GuestPointer<GraphicsEntry>(GuestAddress(block) + 16);
  // Fills the table with even ids from 130944 down to 2, in the falling order that lookups need.
  // Id 3 is odd and so absent, while its neighbour 4 is present.
  for (u32 i = 0; i < full; ++i) e[i] = GraphicsEntry{0, 2u * (full - i)};
  t->entries = GuestAddress(e);
  t->count = static_cast<u16>(full);
  t->capacity = static_cast<u16>(full);
  Lod* lod = Platform::Graphics::NewLod(3);
  qt::ClearCalls();
  // The result is 0 here as well, so it does not tell whether the record got in. The record's id,
  // set to kNoGraphicsId, does.
  QT_EXPECT_EQ(GraphicsTable<LodKind>::Insert(t, &lod, 3), 0u);
  QT_EXPECT_EQ(t->count, full);
  QT_EXPECT_EQ(t->capacity, full);
  QT_EXPECT_EQ(t->entries, GuestAddress(e));
  QT_EXPECT_EQ(lod->header.id, kNoGraphicsId);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 1u);
  QT_EXPECT_TRUE(FindGraphicsEntry(t, 3) == nullptr);
  QT_EXPECT_EQ(FindGraphicsEntry(t, 4)->id, 4u);
}

QT_TEST(GraphicsTable, ARefusedFirstBlockKeepsTheRecordOutside) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kSkyKind);
  // Made before the heap is exhausted, so that the entry block is what gets refused and not the
  // record.
  Sky* sky = Platform::Graphics::NewSky(8);
  qt::ExhaustHeapCache();
  QT_EXPECT_EQ(GraphicsTable<SkyKind>::Insert(t, &sky, 8), 0u);
  QT_EXPECT_EQ(t->entries, 0u);
  QT_EXPECT_EQ(t->count, 0u);
  QT_EXPECT_EQ(sky->header.id, kNoGraphicsId);
  // A record the heap refuses is no record: Acquire answers 0 and the table stays empty.
  const u32 id = 4;
  bool created = false;
  QT_EXPECT_TRUE(GraphicsTable<TextureKind>::Acquire(qt::EmptyGraphicsTable(kTextureKind), &id,
                                                     &created) == nullptr);
  // The flag says that the id was absent and a record had to be made, not that making it worked.
  // Callers have to check the pointer.
  QT_EXPECT_TRUE(created);
}

QT_TEST(GraphicsTable, CountsWrapWithinSixteenBitsAndAPositionPastTheEntriesIsRefused) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kMeshKind);
  const u32 mesh = qt::GraphicsRecordIn(kMeshKind, 2, 0xFFFF);
  auto* header = GuestPointer<GraphicsResourceHeader>(mesh);
  // Sets bits 18 to 31, so a carry out of the count or a lost upper bit would show in the whole
  // word.
  header->word |= 0xFFFC0000u;
  const u32 id = 2;
  QT_EXPECT_EQ(AcquireGraphics(t, kMeshKind, &id, nullptr), mesh);
  QT_EXPECT_EQ(header->word, 0xFFFC0000u);  // 0xFFFF + 1 is 0; bit 16 and the readers' bits kept
  // Dropping from 0 wraps to 0xFFFF, which is not the last reference, so the answer is false. The
  // mask below includes bit 16 to show that the borrow stays within the count.
  QT_EXPECT_FALSE(DropGraphicsReference(header));
  QT_EXPECT_EQ(header->word & 0x1FFFFu, 0xFFFFu);
  // An entry past the run would leave a gap in the sorted entries.
  RigidModel* other = Platform::Graphics::NewMesh(1);
  // Position 3 lies beyond the single entry, so the insert is refused: the count stays at 1 and
  // the record is marked as outside the table.
  GraphicsTable<MeshKind>::InsertAt(t, 3, &other, 1);
  QT_EXPECT_EQ(t->count, 1u);
  QT_EXPECT_EQ(other->header.id, kNoGraphicsId);
}
