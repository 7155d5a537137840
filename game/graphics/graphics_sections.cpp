// The graphics section item's construction and teardown, the routing of its sub-sections, the
// nine kinds' counts, reader factories and loads, and the tables' start-up builder.
#include "game/graphics/graphics_sections.h"

#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_items.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/resource_readers.h"
#include "game/guest_map.h"
#include "game/loading/binary_reader.h"
#include "game/loading/reader_storage.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kSubSections = kGraphicsKinds;
constexpr u32 kReaderAlignment = 64;
// The start-up builder acts only when it is called with this stage and the mask below together.
constexpr u32 kTableStage = 1;
constexpr u32 kTableMask = 0xFFFF;
constexpr u16 kTableGrowth = 64;

// The kind item of each sub-section kind, by its offset in the section item.
constexpr u32 kKindItemOffsets[kSubSections] = {
    offsetof(GraphicsSectionItem, texture),      offsetof(GraphicsSectionItem, material),
    offsetof(GraphicsSectionItem, models),       offsetof(GraphicsSectionItem, rigid_models),
    offsetof(GraphicsSectionItem, skins),        offsetof(GraphicsSectionItem, blend_skins),
    offsetof(GraphicsSectionItem, meshes),       offsetof(GraphicsSectionItem, lods),
    offsetof(GraphicsSectionItem, skydome),
};

// One row serves both construction and teardown of a kind item. Row order matters: rows 0 to 5
// (material, texture, models, rigid models, skins, blend skins) are the ones a ModelItemSet tears
// down, so they must stay first. A kind number is no index into these rows: texture is first in
// the offsets above but second here.
struct KindItemLook {
  u32 offset;      // of the kind item in the section item
  u32 item_table;  // the kind item's class table
  GraphicsKind kind;
};
// In the section item's order.
constexpr KindItemLook kKindItems[kSubSections] = {
    {offsetof(GraphicsSectionItem, material), qr::guest::kMaterialItemMethods, kMaterialKind},
    {offsetof(GraphicsSectionItem, texture), qr::guest::kTextureItemMethods, kTextureKind},
    {offsetof(GraphicsSectionItem, models), qr::guest::kModelsItemMethods, kModelKind},
    {offsetof(GraphicsSectionItem, rigid_models), qr::guest::kRigidModelItemMethods,
     kRigidModelKind},
    {offsetof(GraphicsSectionItem, skins), qr::guest::kSkinItemMethods, kSkinKind},
    {offsetof(GraphicsSectionItem, blend_skins), qr::guest::kBlendSkinItemMethods, kBlendSkinKind},
    {offsetof(GraphicsSectionItem, skydome), qr::guest::kSkydomeItemMethods, kSkyKind},
    {offsetof(GraphicsSectionItem, meshes), qr::guest::kRigidModel2ItemMethods, kMeshKind},
    {offsetof(GraphicsSectionItem, lods), qr::guest::kLodItemMethods, kLodKind},
};

// The offset must be that of a kind item inside the section item, as the two tables above give;
// nothing is checked here.
GraphicsKindItem* KindItemAt(GraphicsSectionItem* item, u32 offset) {
  return reinterpret_cast<GraphicsKindItem*>(reinterpret_cast<u8*>(item) + offset);
}

// The tables in the order the builder sets them up, with their class tables and folder names.
struct TableLook {
  GraphicsKind kind;
  // Carried while the record's fields are being filled; final_table replaces it as the last step.
  u32 base_table;
  u32 final_table;
  const char* folder;
};
constexpr TableLook kTableLooks[kGraphicsKinds] = {
    {kSkyKind, qr::guest::kSkydomeTableBaseMethods, qr::guest::kSkydomeTableMethods, "SkyDomes\\"},
    {kMaterialKind, qr::guest::kMaterialsTableBaseMethods, qr::guest::kMaterialsTableMethods,
     "Materials\\"},
    {kTextureKind, qr::guest::kTexturesTableBaseMethods, qr::guest::kTexturesTableMethods,
     "Textures\\"},
    {kRigidModelKind, qr::guest::kRigidModelsTableBaseMethods, qr::guest::kRigidModelsTableMethods,
     "RigidModels\\"},
    {kModelKind, qr::guest::kModelsTableBaseMethods, qr::guest::kModelsTableMethods, "Models\\"},
    {kBlendSkinKind, qr::guest::kBlendSkinsTableBaseMethods, qr::guest::kBlendSkinsTableMethods,
     "BlendSkins\\"},
    {kSkinKind, qr::guest::kSkinsTableBaseMethods, qr::guest::kSkinsTableMethods, "Skins\\"},
    {kMeshKind, qr::guest::kMeshTableBaseMethods, qr::guest::kMeshTableMethods, "RigidModels\\"},
    {kLodKind, qr::guest::kLodsTableBaseMethods, qr::guest::kLodsTableMethods, "LODs\\"},
};

// The item's table word must not be 0; callers test it first.
GraphicsTableRecord* TableOf(const GraphicsKindItem* item) {
  return GuestPointer<GraphicsTableRecord>(item->resources);
}

// This is the number of records the shared table holds now, not the number of items in a file, so
// it changes as loads insert records.
u32 KindAmount(const GraphicsKindItem* item) {
  return item->resources != 0 ? TableOf(item)->count : 0;
}

// Reads the reader's record over the item's bytes, then inserts it into the reader's table.
template <typename Record, void (*Read)(Record*, Stream*)>
void LoadKind(GraphicsResourceReader* reader, u32 data, u32 length) {
  // The load needs both the record to fill and the table to hold it; with either missing, the
  // bytes are left unread and nothing is inserted.
  if (reader->resource == 0 || reader->resources == 0) return;
  BinaryReader bytes;
  // Null data gives an empty stream whatever the length says, and the read and the insertion still
  // run.
  CreateBinReader(&bytes, GuestPointer<void>(data), data != 0 ? length : 0, 0, kReaderAlignment);
  Record* record = GuestPointer<Record>(reader->resource);
  Read(record, AsStream(&bytes));
  // The read returns no result, so a record that was cut short is inserted too. A level of detail
  // with an unknown version, for example, goes into the table without its meshes having been read.
  // The id is taken from the header after the read.
  InsertGraphics(GuestPointer<GraphicsTableRecord>(reader->resources), reader->resource,
                 GuestPointer<GraphicsResourceHeader>(reader->resource)->id);
  DeleteBinaryReader(&bytes, 2);
}

}  // namespace

void InitGraphicsResourceTables(u32 stage, u32 mask) {
  // Any other stage or mask leaves the tables untouched. The fields below are overwritten without
  // freeing an earlier entry array, so the pass is meant for tables that hold nothing yet.
  if (stage != kTableStage || mask != kTableMask) return;
  for (const TableLook& look : kTableLooks) {
    GraphicsTableRecord* t = GraphicsTableOf(look.kind);
    t->table = look.base_table;
    t->entries = 0;
    t->count = 0;
    t->capacity = 0;
    t->pending = 0;
    t->queue = 0;
    t->growth = kTableGrowth;
    // The string gets known empty contents before the folder name is made in it.
    t->folder = GameString{};
    CreateStringFromChar(&t->folder, look.folder);
    t->table = look.final_table;
  }
}

GraphicsSectionItem* InitGraphicsItem(GraphicsSectionItem* item) {
  item->base.table = qr::guest::kGraphicsSectionItemMethods;
  for (const KindItemLook& look : kKindItems) {
    GraphicsKindItem* sub = KindItemAt(item, look.offset);
    sub->base.table = look.item_table;
    // The item points at the one table of its kind and owns no records, so all section items feed
    // the same nine tables.
    sub->resources = GuestAddress(GraphicsTableOf(look.kind));
  }
  for (u32& list : item->pending) list = 0;
  return item;
}

namespace {

// The first `count` kind items, last to first: each its own class again, its table's pending
// references dropped, then the base class.
void DestroyKindItems(GraphicsSectionItem* item, u32 count) {
  // Testing before decrementing keeps the unsigned index in range: a count of 6 visits rows 5 down
  // to 0, and a count of 0 visits none.
  for (u32 k = count; k-- > 0;) {
    const KindItemLook& look = kKindItems[k];
    GraphicsKindItem* sub = KindItemAt(item, look.offset);
    // The kind's own class table is back in place while its pending references are dropped; the
    // base class's table goes in only afterwards.
    sub->base.table = look.item_table;
    if (sub->resources != 0) ReleasePendingGraphics(TableOf(sub), look.kind);
    sub->base.table = qr::guest::kItemInterfaceMethods;
  }
}

}  // namespace

// The order matters: reading is finished while the kind items are still whole, then they are torn
// down, and the base that carries the flags goes last because the kind items lie inside the same
// object.
void UnloadGraphics(GraphicsSectionItem* item, u32 flags) {
  FinishGraphicsReading(item);
  DestroyKindItems(item, kSubSections);
  DestroyItem(&item->base, flags);
}

// The cast holds only while the set's layout matches the start of the section item, since the
// rows' offsets are applied to it. Unlike the section item's teardown, this one does not finish a
// reading first.
void DestroyModelItemSet(ModelItemSet* set, u32 flags) {
  // The set is the section item's first six kind items (material to blend skin).
  DestroyKindItems(reinterpret_cast<GraphicsSectionItem*>(set), kModelItemSetKinds);
  DestroyItem(&set->base, flags);
}

u32 GetSubSectionsAmount(GraphicsSectionItem*) { return kSubSections; }

SectionReaderInterface* GetGraphicsSectionReader(GraphicsSectionItem* owner, u32,
                                                 ItemRecord* header, u32* size) {
  if (*size == 0) return nullptr;
  const u32 section = header->offset;
  const u32 kind = header->word;
  // The size is both input and output. Kinds 0 to 8 cut it to the header; a larger kind keeps the
  // full size and still gets a reader, whose load then queues nothing. The cut is made before the
  // allocation, so it stays even when null is returned.
  if (kind < kSubSections) *size = kSectionHeaderBytes;
  auto* row = QR_NEW(GraphicsSectionReader, "GetGraphicsSectionReader");
  if (row == nullptr) return nullptr;
  row->base.table = qr::guest::kGraphicsSectionReaderMethods;
  row->kind = kind;
  // The position is copied from the item record because the load works from this row alone.
  row->section = section;
  row->item = owner;
  return &row->base;
}

void LoadGraphicsSubSection(GraphicsSectionItem* item, u32 kind, u32 section) {
  // This bound guards the offset lookup below: kind 8 reaches the last entry, the skydome, and
  // kind 9 returns here.
  if (kind >= kSubSections) return;
  AddSectionToLoadQueue(&KindItemAt(item, kKindItemOffsets[kind])->base, section);
}

// The bytes handed over are ignored; the kind and position kept in the row are enough to queue the
// sub-section.
void LoadGraphicsSection(GraphicsSectionReader* row, u32, u32, u32*) {
  LoadGraphicsSubSection(row->item, row->kind, row->section);
}

void ItemInterface_BaseSetCount(void*, u32) {}
QR_RETAIL_PORT(0x00179528, ItemInterface_BaseSetCount);
void ItemInterface_BaseFinish(void*, u32, u32, u32) {}
QR_RETAIL_PORT(0x00179530, ItemInterface_BaseFinish);
void GraphicsIgnoresFailure(GraphicsResourceReader*, u32, u32, u32*) {}

// Each use defines one kind's three functions. The read function is a template argument, so it
// must take exactly the kind's Resource type and a Stream, or the loader does not compile.
#define QR_GRAPHICS_KIND_FAMILY(Amount, Getter, Loader, Kind, Read)                          \
  u32 Amount(GraphicsKindItem* item) { return KindAmount(item); }                            \
  GraphicsResourceReader* Getter(GraphicsKindItem* item, s32 index, ItemRecord* header,      \
                                 s32* size) {                                                \
    return GraphicsKindReader<Kind>::GetReader(item, index, header, size);                   \
  }                                                                                          \
  void Loader(GraphicsResourceReader* reader, u32 data, u32 length, u32*) {                  \
    LoadKind<Kind::Resource, &Read>(reader, data, length);                                   \
  }
using namespace Platform::Graphics;
QR_GRAPHICS_KIND_FAMILY(GetTexturesAmount, GetTextureItemSectionReader, LoadTexture, TextureKind,
                        ReadTexture)
QR_RETAIL_PORT(0x001A33D0, GetTexturesAmount);
// Go by the kind argument, not the function names: GetSubSectionAmount counts materials, and
// GetMaterialsItemsAmount below counts models.
QR_GRAPHICS_KIND_FAMILY(GetSubSectionAmount, GetMaterialsItemSectionReader, LoadMaterial,
                        MaterialKind, ReadMaterial)
QR_GRAPHICS_KIND_FAMILY(GetMaterialsItemsAmount, GetGameModelReader, LoadGameModel, ModelKind,
                        ReadGameModel)
QR_GRAPHICS_KIND_FAMILY(GetRigidModelsAmount, GetRigidModelsReader, LoadRigidModel,
                        RigidModelKind, ReadRigidModel)
QR_GRAPHICS_KIND_FAMILY(GetSkinsAmount, GetSkinsSubSectionReader, LoadGameSkin, SkinKind, ReadSkin)
QR_GRAPHICS_KIND_FAMILY(GetBlendSkinsAmount, GetBlendSkinSectionLoader, LoadBlendSkin,
                        BlendSkinKind, ReadBlendSkin)
QR_GRAPHICS_KIND_FAMILY(GetRigidModels2Amount, GetRigidModels2SectionReader, LoadRigidModel2,
                        MeshKind, ReadMesh)
QR_GRAPHICS_KIND_FAMILY(GetLodsAmount, GetLodsSectionReader, LoadLOD, LodKind, ReadLod)
QR_GRAPHICS_KIND_FAMILY(GetSkydomesAmount, GetSkydomeSectionReader, LoadSkydome, SkyKind, ReadSky)
#undef QR_GRAPHICS_KIND_FAMILY

QR_RETAIL_PORT(0x0019E988, InitGraphicsItem);
QR_RETAIL_PORT(0x0019EAD0, UnloadGraphics);
