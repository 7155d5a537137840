// The graphics tables' retail classes: per kind the forwarders to GraphicsTable<Kind>, the
// reference and lookup methods, the made hooks (the sky's queues the sky's file for reading) and
// the final, named and base destructors, as the retail class tables and the renderer reach them.
#include "game/graphics/graphics_table_classes.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

// The methods every kind has, named after the kind.
#define QR_GRAPHICS_TABLE_CLASS(Name, Kind, Resource, final_table, named_table, base_table) \
  u32 Name##Insert(GraphicsTableRecord* t, Resource* const* r, u32 id) {                    \
    return GraphicsTable<Kind>::Insert(t, r, id);                                           \
  }                                                                                         \
  void Name##InsertAt(GraphicsTableRecord* t, s32 position, Resource* const* r, u32 id) {   \
    GraphicsTable<Kind>::InsertAt(t, position, r, id);                                      \
  }                                                                                         \
  void Name##ReleaseAll(GraphicsTableRecord* t) { GraphicsTable<Kind>::ReleaseAll(t); }     \
  Resource* Name##Acquire(GraphicsTableRecord* t, const u32* id, bool* created) {           \
    return GraphicsTable<Kind>::Acquire(t, id, created);                                    \
  }                                                                                         \
  u32 Name##AddReference(GraphicsTableRecord* t, const u32* id, Resource* r) {              \
    return AddGraphicsReference(t, id, GuestAddress(r));                                    \
  }                                                                                         \
  void Name##Release(GraphicsTableRecord* t, const u32* id) {                               \
    ReleaseGraphicsId(t, Kind::kKind, id);                                                  \
  }                                                                                         \
  void Name##ReleaseItem(GraphicsTableRecord* t, Resource* r) {                             \
    ReleaseGraphicsItem(t, Kind::kKind, GuestAddress(r));                                   \
  }                                                                                         \
  void Name##Destroy(GraphicsTableRecord* t, u32 flags) {                                   \
    t->table = qr::guest::final_table;                                                      \
    DestroyGraphicsTable(t, Kind::kKind, qr::guest::base_table, true, flags);               \
  }                                                                                         \
  void Name##DestroyNamed(GraphicsTableRecord* t, u32 flags) {                              \
    DestroyGraphicsTable(t, Kind::kKind, qr::guest::base_table, true, flags);               \
  }                                                                                         \
  void Name##DestroyBase(GraphicsTableRecord* t, u32 flags) {                               \
    DestroyGraphicsTable(t, Kind::kKind, qr::guest::base_table, false, flags);              \
  }
// Exists and Get (not for textures: the texture table's are the graphics front's own).
#define QR_GRAPHICS_TABLE_LOOKUPS(Name, Resource)                                             \
  u32 Name##Exists(GraphicsTableRecord* t, const u32* id) { return GraphicsIdExists(t, id); } \
  Resource* Name##Get(GraphicsTableRecord* t, const u32* id) {                                \
    return GuestPointer<Resource>(GraphicsIdResource(t, id));                                 \
  }
// The made hooks of the kinds whose records are read with their section: nothing to do.
#define QR_GRAPHICS_TABLE_MADE(Name, Resource)                    \
  void Name##Made(GraphicsTableRecord*, const u32*, Resource*) {} \
  void Name##BaseMade(GraphicsTableRecord*, const u32*, Resource*) {}

// A change to a forwarder in the class macro changes all nine kinds at once. `Kind` picks the row
// with the maker and deleter, while `Resource` only types the pointers. The generated functions
// take a plain GraphicsTableRecord*, so the compiler does not notice a table of one kind handed to
// the functions of another, whose deleter would then get its records. RigidModel and Mesh share
// even the resource type: only their Kind keeps them apart.
QR_GRAPHICS_TABLE_CLASS(Texture, TextureKind, GameTexture, kTexturesTableMethods,
                        kTexturesTableNamedMethods, kTexturesTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(Material, MaterialKind, MaterialResource, kMaterialsTableMethods,
                        kMaterialsTableNamedMethods, kMaterialsTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(Model, ModelKind, RigidModelData, kModelsTableMethods,
                        kModelsTableNamedMethods, kModelsTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(RigidModel, RigidModelKind, RigidModel, kRigidModelsTableMethods,
                        kRigidModelsTableNamedMethods, kRigidModelsTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(Skin, SkinKind, Skin, kSkinsTableMethods, kSkinsTableNamedMethods,
                        kSkinsTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(BlendSkin, BlendSkinKind, BlendSkin, kBlendSkinsTableMethods,
                        kBlendSkinsTableNamedMethods, kBlendSkinsTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(Mesh, MeshKind, RigidModel, kMeshTableMethods, kMeshTableNamedMethods,
                        kMeshTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(Lod, LodKind, Lod, kLodsTableMethods, kLodsTableNamedMethods,
                        kLodsTableBaseMethods)
QR_GRAPHICS_TABLE_CLASS(Sky, SkyKind, Sky, kSkydomeTableMethods, kSkydomeTableNamedMethods,
                        kSkydomeTableBaseMethods)
QR_GRAPHICS_TABLE_LOOKUPS(Material, MaterialResource)
QR_GRAPHICS_TABLE_LOOKUPS(Model, RigidModelData)
QR_GRAPHICS_TABLE_LOOKUPS(RigidModel, RigidModel)
QR_GRAPHICS_TABLE_LOOKUPS(Skin, Skin)
QR_GRAPHICS_TABLE_LOOKUPS(BlendSkin, BlendSkin)
QR_GRAPHICS_TABLE_LOOKUPS(Mesh, RigidModel)
QR_GRAPHICS_TABLE_LOOKUPS(Lod, Lod)
QR_GRAPHICS_TABLE_LOOKUPS(Sky, Sky)
QR_GRAPHICS_TABLE_MADE(Texture, GameTexture)
QR_GRAPHICS_TABLE_MADE(Material, MaterialResource)
QR_GRAPHICS_TABLE_MADE(Model, RigidModelData)
QR_GRAPHICS_TABLE_MADE(RigidModel, RigidModel)
QR_GRAPHICS_TABLE_MADE(Skin, Skin)
QR_GRAPHICS_TABLE_MADE(BlendSkin, BlendSkin)
QR_GRAPHICS_TABLE_MADE(Mesh, RigidModel)
QR_GRAPHICS_TABLE_MADE(Lod, Lod)
#undef QR_GRAPHICS_TABLE_CLASS
#undef QR_GRAPHICS_TABLE_LOOKUPS
#undef QR_GRAPHICS_TABLE_MADE

GraphicsEntry* TextureFind(GraphicsTableRecord* t, u32 id) {
  // The result points into the entry block, so it holds only until the table next changes: an
  // insertion may shift the entries or replace the block, a removal shifts them down. An entry
  // with a null resource is still returned, so the pointer and its `resource` both need a test, as
  // in AcquireGraphics.
  return GraphicsTable<TextureKind>::Find(t, id);
}
// The search takes no reference, so a later release of the id can retire the record read through
// this entry. MaterialAcquire is the call that adds a reference.
GraphicsEntry* MaterialFind(GraphicsTableRecord* t, u32 id) {
  return GraphicsTable<MaterialKind>::Find(t, id);
}
// The entry holds a bare u32 address and cannot tell its type: for this table it is a
// RigidModelData, not a RigidModel.
GraphicsEntry* ModelFind(GraphicsTableRecord* t, u32 id) {
  return GraphicsTable<ModelKind>::Find(t, id);
}
// Acquire and ReleasePending search through FindGraphicsEntry directly, so a change to one of
// these four forwarders would not alter them.
GraphicsEntry* MeshFind(GraphicsTableRecord* t, u32 id) {
  return GraphicsTable<MeshKind>::Find(t, id);
}

// Any other pair of arguments would leave the tables unbuilt. This has to run before a table is
// first used, because the shared functions read the growth step, the ring and the class table's
// address straight from the record.
void GraphicsTablesStaticInit() { InitGraphicsResourceTables(1, 0xFFFF); }

// The ports are grouped by kind, one retail address to one function. Each kind has its own
// addresses although the work behind them is shared, so an address swapped between two kinds would
// bring in the other kind's maker or deleter.
QR_RETAIL_PORT(0x001A1468, TextureInsert);
// InsertAt checks the range of the position but not the order. With ids 90, 70, 50, the id 60
// belongs at 2; put at 1 it gives 90, 60, 70, 50, and a search for 60 would probe 70, 50 and 70
// again and report it absent.
QR_RETAIL_PORT(0x001A5BB8, TextureInsertAt);
QR_RETAIL_PORT(0x001A5A50, TextureReleaseAll);
// The id comes by address and is read again after the made hook has run, so the word must stay
// valid and unchanged during the whole call.
QR_RETAIL_PORT(0x001C2408, TextureAcquire);
QR_RETAIL_PORT(0x001C5F80, TextureAddReference);
// Release and ReleaseItem hand on the kind, which AddReference does not: a last reference can end
// in the kind's deleter, a new one cannot.
QR_RETAIL_PORT(0x001C25A8, TextureRelease);
QR_RETAIL_PORT(0x001C4E70, TextureReleaseItem);
QR_RETAIL_PORT(0x001A2750, TextureFind);
QR_RETAIL_PORT(0x001C5F78, TextureMade);
QR_RETAIL_PORT(0x001C7560, TextureBaseMade);
// Destroy stores the final class table's address in the record before the shared teardown;
// DestroyNamed runs the same teardown without that store. DestroyBase passes false where these two
// pass true, and `flags` goes through unchanged in all three.
QR_RETAIL_PORT(0x001C4B98, TextureDestroy);
QR_RETAIL_PORT(0x001C4AF0, TextureDestroyNamed);
QR_RETAIL_PORT(0x001C7328, TextureDestroyBase);
QR_RETAIL_PORT(0x001A15E8, MaterialInsert);
QR_RETAIL_PORT(0x001A5DB0, MaterialInsertAt);
QR_RETAIL_PORT(0x001A4F10, MaterialReleaseAll);
QR_RETAIL_PORT(0x001C52B8, MaterialAcquire);
QR_RETAIL_PORT(0x001C6AF0, MaterialAddReference);
QR_RETAIL_PORT(0x001C3A58, MaterialRelease);
QR_RETAIL_PORT(0x001C4C50, MaterialReleaseItem);
QR_RETAIL_PORT(0x001A2810, MaterialFind);
QR_RETAIL_PORT(0x001C6B40, MaterialExists);
// Get returns the record as a typed pointer, where MaterialFind returns the table entry that holds
// it; the two results are not interchangeable.
QR_RETAIL_PORT(0x001C6C00, MaterialGet);
QR_RETAIL_PORT(0x001C6AE8, MaterialMade);
QR_RETAIL_PORT(0x001C73C8, MaterialBaseMade);
QR_RETAIL_PORT(0x001C4358, MaterialDestroy);
QR_RETAIL_PORT(0x001C42B0, MaterialDestroyNamed);
QR_RETAIL_PORT(0x001C6F68, MaterialDestroyBase);
QR_RETAIL_PORT(0x001A38B8, ModelInsert);
QR_RETAIL_PORT(0x001A36C0, ModelInsertAt);
// Records go whatever their counts say, so pointers from an earlier ModelAcquire dangle
// afterwards. The table itself stays usable: its growth step is kept, and the next insertion
// starts a new block.
QR_RETAIL_PORT(0x001A5078, ModelReleaseAll);
QR_RETAIL_PORT(0x001C53C8, ModelAcquire);
QR_RETAIL_PORT(0x001C6908, ModelAddReference);
QR_RETAIL_PORT(0x001C3800, ModelRelease);
QR_RETAIL_PORT(0x001C5040, ModelReleaseItem);
QR_RETAIL_PORT(0x001C74A0, ModelFind);
QR_RETAIL_PORT(0x001C6958, ModelExists);
QR_RETAIL_PORT(0x001C6A18, ModelGet);
QR_RETAIL_PORT(0x001C6900, ModelMade);
QR_RETAIL_PORT(0x001C73D0, ModelBaseMade);
QR_RETAIL_PORT(0x001C44B8, ModelDestroy);
QR_RETAIL_PORT(0x001C4410, ModelDestroyNamed);
QR_RETAIL_PORT(0x001C7008, ModelDestroyBase);
// These work on RigidModel records and the Model group above on RigidModelData, so the similar
// names stand for different types as well as different tables.
QR_RETAIL_PORT(0x001A3C30, RigidModelInsert);
QR_RETAIL_PORT(0x001A3A38, RigidModelInsertAt);
QR_RETAIL_PORT(0x001A51E0, RigidModelReleaseAll);
QR_RETAIL_PORT(0x001C3408, RigidModelAcquire);
QR_RETAIL_PORT(0x001C6720, RigidModelAddReference);
QR_RETAIL_PORT(0x001C35A8, RigidModelRelease);
QR_RETAIL_PORT(0x001C54D8, RigidModelReleaseItem);
QR_RETAIL_PORT(0x001C6770, RigidModelExists);
QR_RETAIL_PORT(0x001C6830, RigidModelGet);
QR_RETAIL_PORT(0x001C6718, RigidModelMade);
QR_RETAIL_PORT(0x001C7580, RigidModelBaseMade);
QR_RETAIL_PORT(0x001C4618, RigidModelDestroy);
QR_RETAIL_PORT(0x001C4570, RigidModelDestroyNamed);
QR_RETAIL_PORT(0x001C70A8, RigidModelDestroyBase);
// The result does not report a refused insertion: 0 comes back as for a new entry, and the
// record's id, now kNoGraphicsId, is what shows it.
QR_RETAIL_PORT(0x001A3FA8, SkinInsert);
QR_RETAIL_PORT(0x001A3DB0, SkinInsertAt);
QR_RETAIL_PORT(0x001A54B0, SkinReleaseAll);
QR_RETAIL_PORT(0x001C2C08, SkinAcquire);
QR_RETAIL_PORT(0x001C6350, SkinAddReference);
QR_RETAIL_PORT(0x001C2DA8, SkinRelease);
QR_RETAIL_PORT(0x001C5918, SkinReleaseItem);
QR_RETAIL_PORT(0x001C63A0, SkinExists);
QR_RETAIL_PORT(0x001C6460, SkinGet);
QR_RETAIL_PORT(0x001C6348, SkinMade);
QR_RETAIL_PORT(0x001C7570, SkinBaseMade);
QR_RETAIL_PORT(0x001C48D8, SkinDestroy);
QR_RETAIL_PORT(0x001C4830, SkinDestroyNamed);
QR_RETAIL_PORT(0x001C71E8, SkinDestroyBase);
// A result of 1 means that another record may have held this id and has left the table without
// being released; it is then up to the caller to deal with it.
QR_RETAIL_PORT(0x001A4320, BlendSkinInsert);
QR_RETAIL_PORT(0x001A4128, BlendSkinInsertAt);
QR_RETAIL_PORT(0x001A5348, BlendSkinReleaseAll);
QR_RETAIL_PORT(0x001C3008, BlendSkinAcquire);
QR_RETAIL_PORT(0x001C6538, BlendSkinAddReference);
QR_RETAIL_PORT(0x001C31A8, BlendSkinRelease);
QR_RETAIL_PORT(0x001C56E0, BlendSkinReleaseItem);
QR_RETAIL_PORT(0x001C6588, BlendSkinExists);
QR_RETAIL_PORT(0x001C6648, BlendSkinGet);
QR_RETAIL_PORT(0x001C6530, BlendSkinMade);
QR_RETAIL_PORT(0x001C7578, BlendSkinBaseMade);
QR_RETAIL_PORT(0x001C4778, BlendSkinDestroy);
QR_RETAIL_PORT(0x001C46D0, BlendSkinDestroyNamed);
QR_RETAIL_PORT(0x001C7148, BlendSkinDestroyBase);
// The records are RigidModels, yet they live in the mesh table and go through the mesh row.
// Passing one to a RigidModel function compiles, but it would search or change whatever table it
// is given with the rigid model kind's maker and deleter.
QR_RETAIL_PORT(0x001A4A10, MeshInsert);
QR_RETAIL_PORT(0x001A4818, MeshInsertAt);
QR_RETAIL_PORT(0x001A5780, MeshReleaseAll);
QR_RETAIL_PORT(0x001C41B0, MeshAcquire);
QR_RETAIL_PORT(0x001C6CD8, MeshAddReference);
QR_RETAIL_PORT(0x001C3CB0, MeshRelease);
QR_RETAIL_PORT(0x001C5AB0, MeshReleaseItem);
QR_RETAIL_PORT(0x001C73D8, MeshFind);
QR_RETAIL_PORT(0x001C6D28, MeshExists);
QR_RETAIL_PORT(0x001C6DE8, MeshGet);
QR_RETAIL_PORT(0x001C6CD0, MeshMade);
QR_RETAIL_PORT(0x001C6F60, MeshBaseMade);
QR_RETAIL_PORT(0x001C40F8, MeshDestroy);
QR_RETAIL_PORT(0x001C4050, MeshDestroyNamed);
QR_RETAIL_PORT(0x001C6EC0, MeshDestroyBase);
QR_RETAIL_PORT(0x001A4D88, LodInsert);
QR_RETAIL_PORT(0x001A4B90, LodInsertAt);
QR_RETAIL_PORT(0x001A58E8, LodReleaseAll);
// Each successful Acquire leaves the caller with one reference to give back, whether the record
// was found or made. A null result took none, so there is nothing to release.
QR_RETAIL_PORT(0x001C2808, LodAcquire);
QR_RETAIL_PORT(0x001C6168, LodAddReference);
QR_RETAIL_PORT(0x001C29A8, LodRelease);
QR_RETAIL_PORT(0x001C5CB8, LodReleaseItem);
QR_RETAIL_PORT(0x001C61B8, LodExists);
QR_RETAIL_PORT(0x001C6278, LodGet);
QR_RETAIL_PORT(0x001C6160, LodMade);
QR_RETAIL_PORT(0x001C7568, LodBaseMade);
QR_RETAIL_PORT(0x001C4A38, LodDestroy);
QR_RETAIL_PORT(0x001C4990, LodDestroyNamed);
QR_RETAIL_PORT(0x001C7288, LodDestroyBase);
QR_RETAIL_PORT(0x001A4698, SkyInsert);
QR_RETAIL_PORT(0x001A44A0, SkyInsertAt);
QR_RETAIL_PORT(0x001A5618, SkyReleaseAll);
QR_RETAIL_PORT(0x001BFA28, SkyAcquire);
QR_RETAIL_PORT(0x001C2220, SkyAddReference);
QR_RETAIL_PORT(0x001BFBD8, SkyRelease);
QR_RETAIL_PORT(0x001C0480, SkyReleaseItem);
QR_RETAIL_PORT(0x001C2270, SkyExists);
QR_RETAIL_PORT(0x001C2330, SkyGet);
QR_RETAIL_PORT(0x001C02E8, SkyDestroy);
QR_RETAIL_PORT(0x001C3F08, SkyDestroyNamed);
QR_RETAIL_PORT(0x001C3FB0, SkyDestroyBase);
// The sky has a hook of its own at each of the three levels, so it needs one port more here than
// the other kinds' Made and BaseMade.
QR_RETAIL_PORT(0x001BAA50, SkyMade);
QR_RETAIL_PORT(0x001C6EB8, SkyNamedMade);
QR_RETAIL_PORT(0x001C5F70, SkyBaseMade);
QR_RETAIL_PORT(0x001C75A0, GraphicsTablesStaticInit);

// Entry 1 of every level: the made hook that Acquire calls.
namespace {

// AcquireGraphics finds the class table through the record's table word, so the level stored there
// decides which hook runs; a zero word skips the call. The hook gets the address of the id and the
// new record, whose first reference is already taken.
const ClassTableSlot kTextureTableSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &TextureMade)};
QR_CLASS_TABLE(TextureTable, qr::guest::kTexturesTableMethods, kTextureTableSlots);
// The named level reuses the final level's hook. It still has its own slot array and address,
// because the record's table word tells the levels apart by address alone.
const ClassTableSlot kTextureTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &TextureMade)};
QR_CLASS_TABLE(TextureTableNamed, qr::guest::kTexturesTableNamedMethods, kTextureTableNamedSlots);
// DestroyGraphicsTable is given this base address by all three destructors, so the base level
// needs a filled made slot like the other two.
const ClassTableSlot kTextureTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &TextureBaseMade)};
QR_CLASS_TABLE(TextureTableBase, qr::guest::kTexturesTableBaseMethods, kTextureTableBaseSlots);
// The final and named levels share MaterialMade and the base level has MaterialBaseMade. Both are
// empty, but work added to MaterialMade would reach the first two levels only.
const ClassTableSlot kMaterialTableSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &MaterialMade)};
QR_CLASS_TABLE(MaterialTable, qr::guest::kMaterialsTableMethods, kMaterialTableSlots);
const ClassTableSlot kMaterialTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &MaterialMade)};
QR_CLASS_TABLE(MaterialTableNamed, qr::guest::kMaterialsTableNamedMethods,
               kMaterialTableNamedSlots);
const ClassTableSlot kMaterialTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &MaterialBaseMade)};
QR_CLASS_TABLE(MaterialTableBase, qr::guest::kMaterialsTableBaseMethods, kMaterialTableBaseSlots);
// The hook returns nothing and so cannot turn a record down: AcquireGraphics goes on to insert it
// in any case.
const ClassTableSlot kModelTableSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &ModelMade)};
QR_CLASS_TABLE(ModelTable, qr::guest::kModelsTableMethods, kModelTableSlots);
const ClassTableSlot kModelTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &ModelMade)};
QR_CLASS_TABLE(ModelTableNamed, qr::guest::kModelsTableNamedMethods, kModelTableNamedSlots);
const ClassTableSlot kModelTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &ModelBaseMade)};
QR_CLASS_TABLE(ModelTableBase, qr::guest::kModelsTableBaseMethods, kModelTableBaseSlots);
// RigidModelMade and MeshMade have the same signature, so the compiler would accept either one
// here; the name is the only guard against a mix-up.
const ClassTableSlot kRigidModelTableSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &RigidModelMade)};
QR_CLASS_TABLE(RigidModelTable, qr::guest::kRigidModelsTableMethods, kRigidModelTableSlots);
const ClassTableSlot kRigidModelTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &RigidModelMade)};
QR_CLASS_TABLE(RigidModelTableNamed, qr::guest::kRigidModelsTableNamedMethods,
               kRigidModelTableNamedSlots);
const ClassTableSlot kRigidModelTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &RigidModelBaseMade)};
QR_CLASS_TABLE(RigidModelTableBase, qr::guest::kRigidModelsTableBaseMethods,
               kRigidModelTableBaseSlots);
// The hook runs once for a record that is made, not once for each reference: a second Acquire of
// the same id finds the entry and returns before the call.
const ClassTableSlot kSkinTableSlots[] = {QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &SkinMade)};
QR_CLASS_TABLE(SkinTable, qr::guest::kSkinsTableMethods, kSkinTableSlots);
const ClassTableSlot kSkinTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &SkinMade)};
QR_CLASS_TABLE(SkinTableNamed, qr::guest::kSkinsTableNamedMethods, kSkinTableNamedSlots);
const ClassTableSlot kSkinTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &SkinBaseMade)};
QR_CLASS_TABLE(SkinTableBase, qr::guest::kSkinsTableBaseMethods, kSkinTableBaseSlots);
// Among the shared table functions AcquireGraphics alone calls this slot. A record put in through
// BlendSkinInsert or BlendSkinInsertAt gets its entry without the hook.
const ClassTableSlot kBlendSkinTableSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &BlendSkinMade)};
QR_CLASS_TABLE(BlendSkinTable, qr::guest::kBlendSkinsTableMethods, kBlendSkinTableSlots);
const ClassTableSlot kBlendSkinTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &BlendSkinMade)};
QR_CLASS_TABLE(BlendSkinTableNamed, qr::guest::kBlendSkinsTableNamedMethods,
               kBlendSkinTableNamedSlots);
const ClassTableSlot kBlendSkinTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &BlendSkinBaseMade)};
QR_CLASS_TABLE(BlendSkinTableBase, qr::guest::kBlendSkinsTableBaseMethods,
               kBlendSkinTableBaseSlots);
// A hook may change the table it is called for: InsertGraphics searches again afterwards, so the
// new entry's position is never one worked out before the call.
const ClassTableSlot kMeshTableSlots[] = {QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &MeshMade)};
QR_CLASS_TABLE(MeshTable, qr::guest::kMeshTableMethods, kMeshTableSlots);
const ClassTableSlot kMeshTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &MeshMade)};
QR_CLASS_TABLE(MeshTableNamed, qr::guest::kMeshTableNamedMethods, kMeshTableNamedSlots);
const ClassTableSlot kMeshTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &MeshBaseMade)};
QR_CLASS_TABLE(MeshTableBase, qr::guest::kMeshTableBaseMethods, kMeshTableBaseSlots);
// Lod follows the common pattern, with one hook for the final and named levels and another for the
// base.
const ClassTableSlot kLodTableSlots[] = {QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &LodMade)};
QR_CLASS_TABLE(LodTable, qr::guest::kLodsTableMethods, kLodTableSlots);
const ClassTableSlot kLodTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &LodMade)};
QR_CLASS_TABLE(LodTableNamed, qr::guest::kLodsTableNamedMethods, kLodTableNamedSlots);
const ClassTableSlot kLodTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &LodBaseMade)};
QR_CLASS_TABLE(LodTableBase, qr::guest::kLodsTableBaseMethods, kLodTableBaseSlots);
// SkyMade runs while its record has no entry yet, so a lookup of the same id from inside the hook
// finds nothing, and acquiring that id there would make another record.
const ClassTableSlot kSkyTableSlots[] = {QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &SkyMade)};
QR_CLASS_TABLE(SkyTable, qr::guest::kSkydomeTableMethods, kSkyTableSlots);
// Unlike the other eight kinds, the named level does not reuse the final level's hook. Putting
// SkyMade here to match them would change what a table at this level does with a new sky.
const ClassTableSlot kSkyTableNamedSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &SkyNamedMade)};
QR_CLASS_TABLE(SkyTableNamed, qr::guest::kSkydomeTableNamedMethods, kSkyTableNamedSlots);
// The base level again has a separate hook, so work meant for every level of the sky table has to
// go into three functions.
const ClassTableSlot kSkyTableBaseSlots[] = {
    QR_SLOT_METHOD(graphics_table_slot::kMade, 0, &SkyBaseMade)};
QR_CLASS_TABLE(SkyTableBase, qr::guest::kSkydomeTableBaseMethods, kSkyTableBaseSlots);
}  // namespace
