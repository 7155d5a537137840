// The graphics tables' classes: every port of the graphics front under its retail address, the
// reference and lookup methods, the made hooks (the sky's queues its file, the others nothing),
// the destructors down to the base class table, and the static initialiser.
#include "game/graphics/graphics_table_classes.h"

#include "game/core/heap.h"
#include "game/graphics/font_pages.h"
#include "game/graphics/graphics_items.h"
#include "game/graphics/graphics_release.h"
#include "game/guest_map.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// One row pairs a retail address with the index of the function expected to stand there. Both
// lookups give plain indices, so ports of different signatures can share one table.
struct Port {
  u32 address;
  // Filled by qt::PortIndex from the function pointer itself, so a renamed or removed function
  // stops the build instead of leaving a stale row.
  u32 index;
  // Used just as the failure text, so a mismatch names the port and not two bare numbers.
  const char* name;
};

// Reads the count of reader storage 0 through its guest address. InitReadersStorage(0) has to come
// first, because the storage is dereferenced without a check; the sky test asserts that call
// before it counts.
u32 QueuedReaders() {
  return GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0])->count;
}

// Finds the newest reader in storage 0's ring, the one added last and not the one due to be read
// next. It needs at least one queued reader: with a count of 0 the slot worked out below belongs
// to nobody. The sky test therefore asserts the raised count before calling this.
SubSectionsReader* LastQueued() {
  const ReaderStorage* s = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  // The newest slot lies count - 1 places after the head and wraps at the capacity. With head 6,
  // count 3 and capacity 8 it is (6 + 3 - 1) % 8 = 0, the first slot.
  const u32 at = (s->head + s->count - 1) % s->capacity;
  // Two translations are needed: the ring is a guest address, and so is each reader stored in its
  // slots.
  return GuestPointer<SubSectionsReader>(GuestPointer<u32>(s->ring)[at]);
}

}  // namespace

// Looks up each row twice, once by address and once by function, and wants the same index from
// both. A port registered under another address, or two ports with their addresses swapped, fails
// here by name.
QT_TEST(GraphicsTableClasses, EveryPortIsListedUnderItsRetailAddress) {
  // The loop checks just the rows given here, so a port added to the front needs its own row. The
  // order of rows has no effect. The set of methods differs by kind: textures have a Find row but
  // no Exists or Get, skins have Exists and Get but no Find, and the sky has three made hooks
  // where the other kinds have two.
  const Port ports[] = {
      {0x001AC8D0, qt::PortIndex(&Font::ConstructBase), "Font::ConstructBase"},
      {0x001AC850, qt::PortIndex(&Font::DestroyBase), "Font::DestroyBase"},
      {0x001AD200, qt::PortIndex(&Font::BaseDestroy), "Font::BaseDestroy"},
      {0x001ACE58, qt::PortIndex(&Font::Destroy), "Font::Destroy"},
      {0x001A2330, qt::PortIndex(&GraphicsItemSectionType), "GraphicsItemSectionType"},
      {0x001A2338, qt::PortIndex(&GraphicsItemCanRead), "GraphicsItemCanRead"},
      {0x001A2308, qt::PortIndex(&GraphicsItemSetCount), "GraphicsItemSetCount"},
      {0x001A0978, qt::PortIndex(&DestroyGraphicsSubsectionReader),
       "DestroyGraphicsSubsectionReader"},
      {0x001A1BB8, qt::PortIndex(&TextureReaderDestroy), "TextureReaderDestroy"},
      {0x001A33E0, qt::PortIndex(&TextureReaderSectionType), "TextureReaderSectionType"},
      {0x001A33E8, qt::PortIndex(&TextureReaderCanRead), "TextureReaderCanRead"},
      {0x001A3528, qt::PortIndex(&TextureReaderClear), "TextureReaderClear"},
      {0x001A6240, qt::PortIndex(&TextureSectionReaderDestroy), "TextureSectionReaderDestroy"},
      {0x001A1AE8, qt::PortIndex(&MaterialReaderDestroy), "MaterialReaderDestroy"},
      {0x001A3558, qt::PortIndex(&MaterialReaderSectionType), "MaterialReaderSectionType"},
      {0x001A3560, qt::PortIndex(&MaterialReaderCanRead), "MaterialReaderCanRead"},
      {0x001A36A0, qt::PortIndex(&MaterialReaderClear), "MaterialReaderClear"},
      {0x001A6270, qt::PortIndex(&MaterialSectionReaderDestroy), "MaterialSectionReaderDestroy"},
      {0x001A1C88, qt::PortIndex(&ModelReaderDestroy), "ModelReaderDestroy"},
      {0x001A3268, qt::PortIndex(&ModelReaderSectionType), "ModelReaderSectionType"},
      {0x001A3270, qt::PortIndex(&ModelReaderCanRead), "ModelReaderCanRead"},
      {0x001A33B0, qt::PortIndex(&ModelReaderClear), "ModelReaderClear"},
      {0x001A6210, qt::PortIndex(&ModelSectionReaderDestroy), "ModelSectionReaderDestroy"},
      {0x001A1D58, qt::PortIndex(&RigidModelReaderDestroy), "RigidModelReaderDestroy"},
      {0x001A30F0, qt::PortIndex(&RigidModelReaderSectionType), "RigidModelReaderSectionType"},
      {0x001A30F8, qt::PortIndex(&RigidModelReaderCanRead), "RigidModelReaderCanRead"},
      {0x001A3238, qt::PortIndex(&RigidModelReaderClear), "RigidModelReaderClear"},
      {0x001A61E0, qt::PortIndex(&RigidModelSectionReaderDestroy),
       "RigidModelSectionReaderDestroy"},
      {0x001A1E28, qt::PortIndex(&SkinReaderDestroy), "SkinReaderDestroy"},
      {0x001A2F78, qt::PortIndex(&SkinReaderSectionType), "SkinReaderSectionType"},
      {0x001A2F80, qt::PortIndex(&SkinReaderCanRead), "SkinReaderCanRead"},
      {0x001A30C0, qt::PortIndex(&SkinReaderClear), "SkinReaderClear"},
      {0x001A61B0, qt::PortIndex(&SkinSectionReaderDestroy), "SkinSectionReaderDestroy"},
      {0x001A1EF8, qt::PortIndex(&BlendSkinReaderDestroy), "BlendSkinReaderDestroy"},
      {0x001A2E00, qt::PortIndex(&BlendSkinReaderSectionType), "BlendSkinReaderSectionType"},
      {0x001A2E08, qt::PortIndex(&BlendSkinReaderCanRead), "BlendSkinReaderCanRead"},
      {0x001A2F48, qt::PortIndex(&BlendSkinReaderClear), "BlendSkinReaderClear"},
      {0x001A6180, qt::PortIndex(&BlendSkinSectionReaderDestroy), "BlendSkinSectionReaderDestroy"},
      {0x001A2098, qt::PortIndex(&MeshReaderDestroy), "MeshReaderDestroy"},
      {0x001A2B10, qt::PortIndex(&MeshReaderSectionType), "MeshReaderSectionType"},
      {0x001A2B18, qt::PortIndex(&MeshReaderCanRead), "MeshReaderCanRead"},
      {0x001A2C58, qt::PortIndex(&MeshReaderClear), "MeshReaderClear"},
      {0x001A6120, qt::PortIndex(&MeshSectionReaderDestroy), "MeshSectionReaderDestroy"},
      {0x001A2168, qt::PortIndex(&LodReaderDestroy), "LodReaderDestroy"},
      {0x001A2998, qt::PortIndex(&LodReaderSectionType), "LodReaderSectionType"},
      {0x001A29A0, qt::PortIndex(&LodReaderCanRead), "LodReaderCanRead"},
      {0x001A2AE0, qt::PortIndex(&LodReaderClear), "LodReaderClear"},
      {0x001A60F0, qt::PortIndex(&LodSectionReaderDestroy), "LodSectionReaderDestroy"},
      {0x001A1FC8, qt::PortIndex(&SkyReaderDestroy), "SkyReaderDestroy"},
      {0x001A2C88, qt::PortIndex(&SkyReaderSectionType), "SkyReaderSectionType"},
      {0x001A2C90, qt::PortIndex(&SkyReaderCanRead), "SkyReaderCanRead"},
      {0x001A2DD0, qt::PortIndex(&SkyReaderClear), "SkyReaderClear"},
      {0x001A6150, qt::PortIndex(&SkySectionReaderDestroy), "SkySectionReaderDestroy"},
      {0x0019EFB0, qt::PortIndex(&StartGraphicsReading), "StartGraphicsReading"},
      {0x0019F0C8, qt::PortIndex(&FinishGraphicsReading), "FinishGraphicsReading"},
      {0x0019F4E8, qt::PortIndex(&ForgetGraphicsReading), "ForgetGraphicsReading"},
      {0x001C11D0, qt::PortIndex(&ReleaseTexture), "ReleaseTexture"},
      {0x001BC810, qt::PortIndex(&ReleaseMaterial), "ReleaseMaterial"},
      {0x001BD1B0, qt::PortIndex(&ReleaseModel), "ReleaseModel"},
      {0x001C14D8, qt::PortIndex(&ReleaseRigidModel), "ReleaseRigidModel"},
      {0x001C1CB0, qt::PortIndex(&ReleaseSkin), "ReleaseSkin"},
      {0x001C1770, qt::PortIndex(&ReleaseBlendSkin), "ReleaseBlendSkin"},
      {0x001C1ED0, qt::PortIndex(&ReleaseMesh), "ReleaseMesh"},
      {0x001BF8B0, qt::PortIndex(&ReleaseLod), "ReleaseLod"},
      {0x001C0680, qt::PortIndex(&ReleaseSky), "ReleaseSky"},
      {0x001A2348, qt::PortIndex(&ReleaseGraphicsResources), "ReleaseGraphicsResources"},
      {0x001A1468, qt::PortIndex(&TextureInsert), "TextureInsert"},
      {0x001A5BB8, qt::PortIndex(&TextureInsertAt), "TextureInsertAt"},
      {0x001A5A50, qt::PortIndex(&TextureReleaseAll), "TextureReleaseAll"},
      {0x001C2408, qt::PortIndex(&TextureAcquire), "TextureAcquire"},
      {0x001C5F80, qt::PortIndex(&TextureAddReference), "TextureAddReference"},
      {0x001C25A8, qt::PortIndex(&TextureRelease), "TextureRelease"},
      {0x001C4E70, qt::PortIndex(&TextureReleaseItem), "TextureReleaseItem"},
      {0x001A2750, qt::PortIndex(&TextureFind), "TextureFind"},
      {0x001C5F78, qt::PortIndex(&TextureMade), "TextureMade"},
      {0x001C7560, qt::PortIndex(&TextureBaseMade), "TextureBaseMade"},
      {0x001C4B98, qt::PortIndex(&TextureDestroy), "TextureDestroy"},
      {0x001C4AF0, qt::PortIndex(&TextureDestroyNamed), "TextureDestroyNamed"},
      {0x001C7328, qt::PortIndex(&TextureDestroyBase), "TextureDestroyBase"},
      {0x001A15E8, qt::PortIndex(&MaterialInsert), "MaterialInsert"},
      {0x001A5DB0, qt::PortIndex(&MaterialInsertAt), "MaterialInsertAt"},
      {0x001A4F10, qt::PortIndex(&MaterialReleaseAll), "MaterialReleaseAll"},
      {0x001C52B8, qt::PortIndex(&MaterialAcquire), "MaterialAcquire"},
      {0x001C6AF0, qt::PortIndex(&MaterialAddReference), "MaterialAddReference"},
      {0x001C3A58, qt::PortIndex(&MaterialRelease), "MaterialRelease"},
      {0x001C4C50, qt::PortIndex(&MaterialReleaseItem), "MaterialReleaseItem"},
      {0x001A2810, qt::PortIndex(&MaterialFind), "MaterialFind"},
      {0x001C6B40, qt::PortIndex(&MaterialExists), "MaterialExists"},
      {0x001C6C00, qt::PortIndex(&MaterialGet), "MaterialGet"},
      {0x001C6AE8, qt::PortIndex(&MaterialMade), "MaterialMade"},
      {0x001C73C8, qt::PortIndex(&MaterialBaseMade), "MaterialBaseMade"},
      {0x001C4358, qt::PortIndex(&MaterialDestroy), "MaterialDestroy"},
      {0x001C42B0, qt::PortIndex(&MaterialDestroyNamed), "MaterialDestroyNamed"},
      {0x001C6F68, qt::PortIndex(&MaterialDestroyBase), "MaterialDestroyBase"},
      {0x001A38B8, qt::PortIndex(&ModelInsert), "ModelInsert"},
      {0x001A36C0, qt::PortIndex(&ModelInsertAt), "ModelInsertAt"},
      {0x001A5078, qt::PortIndex(&ModelReleaseAll), "ModelReleaseAll"},
      {0x001C53C8, qt::PortIndex(&ModelAcquire), "ModelAcquire"},
      {0x001C6908, qt::PortIndex(&ModelAddReference), "ModelAddReference"},
      {0x001C3800, qt::PortIndex(&ModelRelease), "ModelRelease"},
      {0x001C5040, qt::PortIndex(&ModelReleaseItem), "ModelReleaseItem"},
      {0x001C74A0, qt::PortIndex(&ModelFind), "ModelFind"},
      {0x001C6958, qt::PortIndex(&ModelExists), "ModelExists"},
      {0x001C6A18, qt::PortIndex(&ModelGet), "ModelGet"},
      {0x001C6900, qt::PortIndex(&ModelMade), "ModelMade"},
      {0x001C73D0, qt::PortIndex(&ModelBaseMade), "ModelBaseMade"},
      {0x001C44B8, qt::PortIndex(&ModelDestroy), "ModelDestroy"},
      {0x001C4410, qt::PortIndex(&ModelDestroyNamed), "ModelDestroyNamed"},
      {0x001C7008, qt::PortIndex(&ModelDestroyBase), "ModelDestroyBase"},
      {0x001A3C30, qt::PortIndex(&RigidModelInsert), "RigidModelInsert"},
      {0x001A3A38, qt::PortIndex(&RigidModelInsertAt), "RigidModelInsertAt"},
      {0x001A51E0, qt::PortIndex(&RigidModelReleaseAll), "RigidModelReleaseAll"},
      {0x001C3408, qt::PortIndex(&RigidModelAcquire), "RigidModelAcquire"},
      {0x001C6720, qt::PortIndex(&RigidModelAddReference), "RigidModelAddReference"},
      {0x001C35A8, qt::PortIndex(&RigidModelRelease), "RigidModelRelease"},
      {0x001C54D8, qt::PortIndex(&RigidModelReleaseItem), "RigidModelReleaseItem"},
      {0x001C6770, qt::PortIndex(&RigidModelExists), "RigidModelExists"},
      {0x001C6830, qt::PortIndex(&RigidModelGet), "RigidModelGet"},
      {0x001C6718, qt::PortIndex(&RigidModelMade), "RigidModelMade"},
      {0x001C7580, qt::PortIndex(&RigidModelBaseMade), "RigidModelBaseMade"},
      {0x001C4618, qt::PortIndex(&RigidModelDestroy), "RigidModelDestroy"},
      {0x001C4570, qt::PortIndex(&RigidModelDestroyNamed), "RigidModelDestroyNamed"},
      {0x001C70A8, qt::PortIndex(&RigidModelDestroyBase), "RigidModelDestroyBase"},
      {0x001A3FA8, qt::PortIndex(&SkinInsert), "SkinInsert"},
      {0x001A3DB0, qt::PortIndex(&SkinInsertAt), "SkinInsertAt"},
      {0x001A54B0, qt::PortIndex(&SkinReleaseAll), "SkinReleaseAll"},
      {0x001C2C08, qt::PortIndex(&SkinAcquire), "SkinAcquire"},
      {0x001C6350, qt::PortIndex(&SkinAddReference), "SkinAddReference"},
      {0x001C2DA8, qt::PortIndex(&SkinRelease), "SkinRelease"},
      {0x001C5918, qt::PortIndex(&SkinReleaseItem), "SkinReleaseItem"},
      {0x001C63A0, qt::PortIndex(&SkinExists), "SkinExists"},
      {0x001C6460, qt::PortIndex(&SkinGet), "SkinGet"},
      {0x001C6348, qt::PortIndex(&SkinMade), "SkinMade"},
      {0x001C7570, qt::PortIndex(&SkinBaseMade), "SkinBaseMade"},
      {0x001C48D8, qt::PortIndex(&SkinDestroy), "SkinDestroy"},
      {0x001C4830, qt::PortIndex(&SkinDestroyNamed), "SkinDestroyNamed"},
      {0x001C71E8, qt::PortIndex(&SkinDestroyBase), "SkinDestroyBase"},
      {0x001A4320, qt::PortIndex(&BlendSkinInsert), "BlendSkinInsert"},
      {0x001A4128, qt::PortIndex(&BlendSkinInsertAt), "BlendSkinInsertAt"},
      {0x001A5348, qt::PortIndex(&BlendSkinReleaseAll), "BlendSkinReleaseAll"},
      {0x001C3008, qt::PortIndex(&BlendSkinAcquire), "BlendSkinAcquire"},
      {0x001C6538, qt::PortIndex(&BlendSkinAddReference), "BlendSkinAddReference"},
      {0x001C31A8, qt::PortIndex(&BlendSkinRelease), "BlendSkinRelease"},
      {0x001C56E0, qt::PortIndex(&BlendSkinReleaseItem), "BlendSkinReleaseItem"},
      {0x001C6588, qt::PortIndex(&BlendSkinExists), "BlendSkinExists"},
      {0x001C6648, qt::PortIndex(&BlendSkinGet), "BlendSkinGet"},
      {0x001C6530, qt::PortIndex(&BlendSkinMade), "BlendSkinMade"},
      {0x001C7578, qt::PortIndex(&BlendSkinBaseMade), "BlendSkinBaseMade"},
      {0x001C4778, qt::PortIndex(&BlendSkinDestroy), "BlendSkinDestroy"},
      {0x001C46D0, qt::PortIndex(&BlendSkinDestroyNamed), "BlendSkinDestroyNamed"},
      {0x001C7148, qt::PortIndex(&BlendSkinDestroyBase), "BlendSkinDestroyBase"},
      {0x001A4A10, qt::PortIndex(&MeshInsert), "MeshInsert"},
      {0x001A4818, qt::PortIndex(&MeshInsertAt), "MeshInsertAt"},
      {0x001A5780, qt::PortIndex(&MeshReleaseAll), "MeshReleaseAll"},
      {0x001C41B0, qt::PortIndex(&MeshAcquire), "MeshAcquire"},
      {0x001C6CD8, qt::PortIndex(&MeshAddReference), "MeshAddReference"},
      {0x001C3CB0, qt::PortIndex(&MeshRelease), "MeshRelease"},
      {0x001C5AB0, qt::PortIndex(&MeshReleaseItem), "MeshReleaseItem"},
      {0x001C73D8, qt::PortIndex(&MeshFind), "MeshFind"},
      {0x001C6D28, qt::PortIndex(&MeshExists), "MeshExists"},
      {0x001C6DE8, qt::PortIndex(&MeshGet), "MeshGet"},
      {0x001C6CD0, qt::PortIndex(&MeshMade), "MeshMade"},
      {0x001C6F60, qt::PortIndex(&MeshBaseMade), "MeshBaseMade"},
      {0x001C40F8, qt::PortIndex(&MeshDestroy), "MeshDestroy"},
      {0x001C4050, qt::PortIndex(&MeshDestroyNamed), "MeshDestroyNamed"},
      {0x001C6EC0, qt::PortIndex(&MeshDestroyBase), "MeshDestroyBase"},
      {0x001A4D88, qt::PortIndex(&LodInsert), "LodInsert"},
      {0x001A4B90, qt::PortIndex(&LodInsertAt), "LodInsertAt"},
      {0x001A58E8, qt::PortIndex(&LodReleaseAll), "LodReleaseAll"},
      {0x001C2808, qt::PortIndex(&LodAcquire), "LodAcquire"},
      {0x001C6168, qt::PortIndex(&LodAddReference), "LodAddReference"},
      {0x001C29A8, qt::PortIndex(&LodRelease), "LodRelease"},
      {0x001C5CB8, qt::PortIndex(&LodReleaseItem), "LodReleaseItem"},
      {0x001C61B8, qt::PortIndex(&LodExists), "LodExists"},
      {0x001C6278, qt::PortIndex(&LodGet), "LodGet"},
      {0x001C6160, qt::PortIndex(&LodMade), "LodMade"},
      {0x001C7568, qt::PortIndex(&LodBaseMade), "LodBaseMade"},
      {0x001C4A38, qt::PortIndex(&LodDestroy), "LodDestroy"},
      {0x001C4990, qt::PortIndex(&LodDestroyNamed), "LodDestroyNamed"},
      {0x001C7288, qt::PortIndex(&LodDestroyBase), "LodDestroyBase"},
      {0x001A4698, qt::PortIndex(&SkyInsert), "SkyInsert"},
      {0x001A44A0, qt::PortIndex(&SkyInsertAt), "SkyInsertAt"},
      {0x001A5618, qt::PortIndex(&SkyReleaseAll), "SkyReleaseAll"},
      {0x001BFA28, qt::PortIndex(&SkyAcquire), "SkyAcquire"},
      {0x001C2220, qt::PortIndex(&SkyAddReference), "SkyAddReference"},
      {0x001BFBD8, qt::PortIndex(&SkyRelease), "SkyRelease"},
      {0x001C0480, qt::PortIndex(&SkyReleaseItem), "SkyReleaseItem"},
      {0x001C2270, qt::PortIndex(&SkyExists), "SkyExists"},
      {0x001C2330, qt::PortIndex(&SkyGet), "SkyGet"},
      {0x001C02E8, qt::PortIndex(&SkyDestroy), "SkyDestroy"},
      {0x001C3F08, qt::PortIndex(&SkyDestroyNamed), "SkyDestroyNamed"},
      {0x001C3FB0, qt::PortIndex(&SkyDestroyBase), "SkyDestroyBase"},
      {0x001BAA50, qt::PortIndex(&SkyMade), "SkyMade"},
      {0x001C6EB8, qt::PortIndex(&SkyNamedMade), "SkyNamedMade"},
      {0x001C5F70, qt::PortIndex(&SkyBaseMade), "SkyBaseMade"},
      {0x001C75A0, qt::PortIndex(&GraphicsTablesStaticInit), "GraphicsTablesStaticInit"}};
  for (const Port& p : ports) {
    // The loop goes by address first, so the left side is what the registry knows and the right
    // side what the row's function is.
    if (qt::RetailPortIndex(p.address) != p.index) QT_FAIL(p.name);
  }
}

// Follows two skins with the same id through one table. The first is added and then displaced by
// the second; the second is released once while held, which keeps it, then added again and
// released by record, which removes it. The steps build on each other's counts, so their order
// matters.
QT_TEST(GraphicsTableClasses, AddReferenceReleaseAndReleaseItem) {
  GraphicsTableRecord* t = qt::EmptyGraphicsTable(kSkinKind);
  // Both records carry id 3, so adding the second one meets a present id and takes the replacing
  // path.
  Skin* a = Platform::Graphics::NewSkin(3);
  Skin* b = Platform::Graphics::NewSkin(3);
  const u32 id = 3;
  // The result is 0 for a new entry and 1 for a replaced one. The reference is counted on the
  // record in either case, so a fresh skin goes from 0 to 1.
  QT_EXPECT_EQ(SkinAddReference(t, &id, a), 0u);
  QT_EXPECT_EQ(qt::GraphicsCount(GuestAddress(a)), 1u);
  QT_EXPECT_EQ(SkinAddReference(t, &id, b), 1u);  // replaced; a is neither released nor deleted
  QT_EXPECT_EQ(SkinGet(t, &id), b);
  // The displaced record keeps the reference it had: nothing in the table points to it now, and
  // its count still reads 1.
  QT_EXPECT_EQ(qt::GraphicsCount(GuestAddress(a)), 1u);
  // Release of an id the table does not hold does nothing.
  const u32 absent = 4;
  SkinRelease(t, &absent);
  QT_EXPECT_EQ(t->count, 1u);
  // The hold flag is set before the last reference goes. Without it, a count falling to 0 would
  // take the record out of the table and the two checks after the release would fail.
  b->header.word |= kGraphicsHold;
  // Drops the count from 1 to 0. Because of the hold the entry stays, so the id still exists with
  // no references.
  SkinRelease(t, &id);
  QT_EXPECT_EQ(qt::GraphicsCount(GuestAddress(b)), 0u);
  QT_EXPECT_EQ(SkinExists(t, &id), 1u);
  // Puts a reference back on the record that is still in the table, so that ReleaseItem has one to
  // drop.
  SkinAddReference(t, &id, b);
  // Forgets the calls recorded so far, so the single release counted below can come just from
  // ReleaseItem.
  qt::ClearCalls();
  // Takes the record itself where Release takes a pointer to an id. This time the last reference
  // removes the entry and deletes the skin, so b must not be read afterwards; the checks that
  // follow go through the table and the id.
  SkinReleaseItem(t, b);
  QT_EXPECT_EQ(SkinExists(t, &id), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_skin_released"), 1u);
  // Looking up an absent id answers null and makes nothing, unlike Acquire.
  QT_EXPECT_TRUE(SkinGet(t, &id) == nullptr);
  // Find takes the id by value, where Get takes a pointer to it. An empty table must answer null
  // as well.
  QT_EXPECT_TRUE(MeshFind(qt::EmptyGraphicsTable(kMeshKind), 3) == nullptr);
}

// Acquires the same new id in each kind and watches the length of reader storage 0. Eight kinds
// must leave it alone; the sky must add one reader, whose name, method table and targets are then
// checked.
QT_TEST(GraphicsTableClasses, OnlyTheSkyMadeHookQueuesAFile) {
  InitStreamSystem(9);  // reader storage 0 reads through the game's stream service
  // An assertion and not an expectation, because QueuedReaders and LastQueued dereference this
  // storage.
  QT_ASSERT_TRUE(InitReadersStorage(0) != nullptr);
  // With all tables emptied, id 17 is absent in each, so each Acquire really makes a record and
  // reaches the made hook. A record left from another test would be found, and the hook would not
  // run.
  qt::EmptyGraphicsTables();
  const u32 id = 17;
  // Relies on the sky being the last kind, so that counting up to kSkyKind covers the other eight.
  // A kind added after it would need its own check.
  for (u32 k = 0; k < kSkyKind; ++k) {
    // Read again for each kind, so a failure points at the kind that queued something and does not
    // spill over to the next.
    const u32 before = QueuedReaders();
    // The untyped Acquire answers a guest address, with 0 for failure. The created flag is
    // optional, and null is passed for it here.
    QT_EXPECT_TRUE(AcquireGraphics(GraphicsTableOf(static_cast<GraphicsKind>(k)),
                                   static_cast<GraphicsKind>(k), &id, nullptr) != 0);
    QT_EXPECT_EQ(QueuedReaders(), before);
  }
  const u32 before = QueuedReaders();
  // Starts as false, so the true expected below must have been written by SkyAcquire.
  bool created = false;
  Sky* sky = SkyAcquire(GraphicsTableOf(kSkyKind), &id, &created);
  QT_ASSERT_TRUE(sky != nullptr);
  QT_EXPECT_TRUE(created);
  // Stops the test if nothing was queued, since LastQueued would then pick a slot that does not
  // hold the sky's reader.
  QT_ASSERT_EQ(QueuedReaders(), before + 1);
  const SubSectionsReader* file = LastQueued();
  // The name is the folder and the id in decimal. After the C++ escapes the expected text holds
  // two backslashes between SkyDomes and 17.
  QT_EXPECT_EQ(strcmp(TextOf(&file->name), "SkyDomes\\\\17"), 0);
  // The queued file points to the reader that will take its contents. Its source is seen here
  // through the base type, so the address is turned back into the graphics reader to reach the
  // fields below.
  const auto* reader = GuestPointer<GraphicsResourceReader>(GuestAddress(file->base.source));
  // Three links let the later read find its way: the method table selects the sky's section
  // reader, resource is the record to fill, and resources is the table that record lives in.
  QT_EXPECT_EQ(reader->base.table, qr::guest::kSkydomeSectionReaderMethods);
  QT_EXPECT_EQ(reader->resource, GuestAddress(sky));
  QT_EXPECT_EQ(reader->resources, qr::guest::kSkydomeTable);
  // The sky stays an empty record in its table until its file is read.
  QT_EXPECT_EQ(SkyGet(GraphicsTableOf(kSkyKind), &id), sky);
  QT_EXPECT_EQ(sky->mesh_count, 0u);
}

// Runs the destructor of each class level on a filled table with flag 0, so the record survives
// and its fields can be inspected. A last case passes flag 1 and watches the heap instead.
QT_TEST(GraphicsTableClasses, DestructorsEmptyTheTableAndLeaveTheBaseClassTable) {
  struct Case {
    const char* label;
    void (*destroy)(GraphicsTableRecord*, u32);
    // Whether this level releases the folder text. The final and named destructors do; the base
    // one knows nothing of the folder and leaves it.
    bool folder_freed;
  };
  const Case cases[] = {{"final", &TextureDestroy, true},
                        {"named", &TextureDestroyNamed, true},
                        {"base", &TextureDestroyBase, false}};
  // Each case needs a newly prepared table, because the destructor before it left the same record
  // with the base method table and no entries.
  for (const Case& c : cases) {
    GraphicsTableRecord* t = qt::EmptyGraphicsTable(kTextureKind);
    // The counts 1 and 5 differ on purpose: a destructor deletes records whatever references
    // remain, so both must be released.
    qt::GraphicsRecordIn(kTextureKind, 1, 1);
    qt::GraphicsRecordIn(kTextureKind, 2, 5);
    qt::ClearCalls();
    c.destroy(t, 0);
    // Whichever level the call starts at, the record must end with the base class's method table.
    if (t->table != qr::guest::kTexturesTableBaseMethods) QT_FAIL(c.label);
    if (t->entries != 0 || t->count != 0 || t->capacity != 0) QT_FAIL(c.label);
    if (qt::Calls("orve_gfx2_texture_released") != 2) QT_FAIL(c.label);
    // The check works both ways: the text must be 0 after the final and named destructors and must
    // still be set after the base one. For the base row, a text of 0 gives true against false and
    // fails.
    if ((t->folder.text == 0) != c.folder_freed) QT_FAIL(c.label);
  }
  // Bit 0 frees the record itself.
  auto* own = static_cast<GraphicsTableRecord*>(MemoryAllocate(sizeof(GraphicsTableRecord)));
  // A zeroed record has no entries, pending list or folder text, so the destructor has nothing to
  // free but the record. That makes the heap count below exact.
  memset(own, 0, sizeof(GraphicsTableRecord));
  own->growth = 64;
  // Taken after the allocation, so the record itself is included in the number.
  const u32 items = qt::HeapItemsInUse();
  // With bit 0 set the memory goes back to the heap, so the record has to come from
  // MemoryAllocate, and own must not be used after this call.
  LodDestroy(own, 1);
  // Exactly one block fewer is in use than before the call.
  QT_EXPECT_EQ(qt::HeapItemsInUse() + 1, items);
}

// Wipes the nine table records, runs the initialiser once and checks that each has its growth step
// and the method table of its own kind.
QT_TEST(GraphicsTableClasses, TheStaticInitialiserBuildsTheTablesForOneAndAllKinds) {
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    // Clearing the records first means that the values checked below come from the initialiser and
    // not from an earlier test or from startup.
    memset(GraphicsTableOf(static_cast<GraphicsKind>(k)), 0, sizeof(GraphicsTableRecord));
  }
  GraphicsTablesStaticInit();
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    const GraphicsTableRecord* t = GraphicsTableOf(static_cast<GraphicsKind>(k));
    // The growth step is counted in entries: a table gets room for 64 at first and for 64 more
    // each time it fills.
    QT_EXPECT_EQ(t->growth, 64u);
    // The method table must be that of the most derived class, the one the final destructor
    // belongs to, and it differs from kind to kind. A loop that gave all tables the same one would
    // fail here.
    QT_EXPECT_EQ(t->table, qt::GraphicsLook(static_cast<GraphicsKind>(k)).final_table);
  }
}
