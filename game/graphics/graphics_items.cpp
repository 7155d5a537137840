// The graphics section item's own operations, the nine kind items' operations and the kind
// readers' destructors, as their retail class tables hold them.
#include "game/graphics/graphics_items.h"

#include "game/graphics/graphics_sections.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

// Supplies the functions behind the class tables of a chunk's graphics section, its nine kind
// items and their per-resource readers, then binds them to table slots. A reading starts when the
// section item is given its count, which installs fresh pending lists in the nine graphics tables.
// Each kind item then hands out readers, and a reader's data-loaded slot fills one record. The
// per-kind functions come from one macro and differ only in the graphics kind and class table they
// use. Items share state through the table they point to, so destroying or clearing an item acts
// on that table.
constexpr u32 kGraphicsSectionType = 1;
// All nine kinds answer with this same number, so the type separates a kind section from the
// enclosing graphics section but does not tell a texture section from a skin section. The kind
// follows from which item is asked.
constexpr u32 kKindSectionType = 3;

// The kind item destructor's steps: its own class table, the table's pending references dropped,
// the base class table, freed on bit 0.
void DestroyKindItem(GraphicsKindItem* item, u32 flags, u32 own_table, GraphicsKind kind) {
  // Puts the kind's own table back before any work, as a C++ destructor does at each level of a
  // class, so a call made through the item during the release still finds this kind's functions.
  // The address has to be the one this kind's slots are registered under further down.
  item->base.table = own_table;
  // An item with address 0 has no table bound and so holds nothing to drop. Otherwise only the
  // references in the table's current pending list go. That list belongs to the reading and is
  // reached through the table, so after ForgetGraphicsReading has cleared the table's pending
  // word, those references stay.
  if (item->resources != 0) {
    ReleasePendingGraphics(GuestPointer<GraphicsTableRecord>(item->resources), kind);
  }
  // Comes last because bit 0 of the flags frees the memory, after which item->resources could no
  // longer be read. Kind items embedded in a section item must be destroyed with bit 0 clear: the
  // material item, for example, sits at offset 4 of the 112-byte section item and is no allocation
  // of its own.
  DestroyItem(&item->base, flags);
}

// Wider than the destructor's release: it acts on the whole table, not just on the references
// pending from the current reading. The item itself is unchanged and stays bound to its table, so
// it can be used again afterwards. With no table bound it does nothing.
void ClearKindItem(GraphicsKindItem* item, GraphicsKind kind) {
  if (item->resources != 0) {
    ReleaseAllGraphics(GuestPointer<GraphicsTableRecord>(item->resources), kind);
  }
}

}  // namespace

// Answers 1 for the section item, while the kind items answer 3 through the same slot.
u32 GraphicsItemSectionType(GraphicsSectionItem*) { return kGraphicsSectionType; }
// Accepts exactly the type that GraphicsItemSectionType reports: 1 gives 1, while a kind section's
// 3 gives 0. Change the two together.
u32 GraphicsItemCanRead(GraphicsSectionItem*, u32 type) {
  return type == kGraphicsSectionType ? 1 : 0;
}
// The count's arrival serves as the start signal, so it must come before the kind items hand out
// readers: those record every resource they meet in the lists installed here. A second call frees
// the lists the item already holds and begins with new ones. The kind items do not repeat this, as
// their own count slot holds the shared base function.
void GraphicsItemSetCount(GraphicsSectionItem* item, u32) { StartGraphicsReading(item); }
// Needs only the base part of the reader, since this reader has no resource record or table
// reference to give back.
void DestroyGraphicsSubsectionReader(SectionReaderInterface* reader, u32 flags) {
  SectionReaderInterface_dtor(reader, flags);
}

// The nine kinds' operations, named after the kind.
#define QR_GRAPHICS_KIND_ITEM(Name, kind, item_table)                           \
  void Name##ReaderDestroy(GraphicsKindItem* item, u32 flags) {                 \
    DestroyKindItem(item, flags, qr::guest::item_table, kind);                  \
  }                                                                             \
  u32 Name##ReaderSectionType(GraphicsKindItem*) { return kKindSectionType; }   \
  u32 Name##ReaderCanRead(GraphicsKindItem*, u32 type) {                        \
    return type == kKindSectionType ? 1 : 0;                                    \
  }                                                                             \
  void Name##ReaderClear(GraphicsKindItem* item) { ClearKindItem(item, kind); } \
  void Name##SectionReaderDestroy(GraphicsResourceReader* reader, u32 flags) {  \
    SectionReaderInterface_dtor(&reader->base, flags);                          \
  }

// Each use defines five functions. This one yields TextureReaderDestroy, TextureReaderSectionType,
// TextureReaderCanRead and TextureReaderClear, which take the kind item, and
// TextureSectionReaderDestroy, which takes the 12-byte resource reader. The close names hide two
// different object layouts, so they must not be swapped in the slots. Destroying a resource reader
// leaves its record and table alone; the reference taken for the reading is dropped through the
// pending list instead.
QR_GRAPHICS_KIND_ITEM(Texture, kTextureKind, kTextureItemMethods)
QR_GRAPHICS_KIND_ITEM(Material, kMaterialKind, kMaterialItemMethods)
QR_GRAPHICS_KIND_ITEM(Model, kModelKind, kModelsItemMethods)
QR_GRAPHICS_KIND_ITEM(RigidModel, kRigidModelKind, kRigidModelItemMethods)
QR_GRAPHICS_KIND_ITEM(Skin, kSkinKind, kSkinItemMethods)
QR_GRAPHICS_KIND_ITEM(BlendSkin, kBlendSkinKind, kBlendSkinItemMethods)
QR_GRAPHICS_KIND_ITEM(Mesh, kMeshKind, kRigidModel2ItemMethods)
QR_GRAPHICS_KIND_ITEM(Lod, kLodKind, kLodItemMethods)
QR_GRAPHICS_KIND_ITEM(Sky, kSkyKind, kSkydomeItemMethods)
#undef QR_GRAPHICS_KIND_ITEM

QR_RETAIL_PORT(0x001A2330, GraphicsItemSectionType);
// Each of these lines pairs one retail address with one function, and an address must stay with
// its own function.
QR_RETAIL_PORT(0x001A2338, GraphicsItemCanRead);
QR_RETAIL_PORT(0x001A2308, GraphicsItemSetCount);
QR_RETAIL_PORT(0x001A0978, DestroyGraphicsSubsectionReader);
// From here the ports come in groups of five per kind: destroy, section type, can-read, clear, and
// the resource reader's destroy. Functions with equal bodies still need separate names, because
// each has its own address: TextureReaderSectionType and MaterialReaderSectionType both return 3
// but sit at 0x001A33E0 and 0x001A3558.
QR_RETAIL_PORT(0x001A1BB8, TextureReaderDestroy);
QR_RETAIL_PORT(0x001A33E0, TextureReaderSectionType);
QR_RETAIL_PORT(0x001A33E8, TextureReaderCanRead);
QR_RETAIL_PORT(0x001A3528, TextureReaderClear);
QR_RETAIL_PORT(0x001A6240, TextureSectionReaderDestroy);
QR_RETAIL_PORT(0x001A1AE8, MaterialReaderDestroy);
QR_RETAIL_PORT(0x001A3558, MaterialReaderSectionType);
QR_RETAIL_PORT(0x001A3560, MaterialReaderCanRead);
QR_RETAIL_PORT(0x001A36A0, MaterialReaderClear);
QR_RETAIL_PORT(0x001A6270, MaterialSectionReaderDestroy);
QR_RETAIL_PORT(0x001A1C88, ModelReaderDestroy);
QR_RETAIL_PORT(0x001A3268, ModelReaderSectionType);
QR_RETAIL_PORT(0x001A3270, ModelReaderCanRead);
QR_RETAIL_PORT(0x001A33B0, ModelReaderClear);
QR_RETAIL_PORT(0x001A6210, ModelSectionReaderDestroy);
QR_RETAIL_PORT(0x001A1D58, RigidModelReaderDestroy);
QR_RETAIL_PORT(0x001A30F0, RigidModelReaderSectionType);
QR_RETAIL_PORT(0x001A30F8, RigidModelReaderCanRead);
QR_RETAIL_PORT(0x001A3238, RigidModelReaderClear);
QR_RETAIL_PORT(0x001A61E0, RigidModelSectionReaderDestroy);
QR_RETAIL_PORT(0x001A1E28, SkinReaderDestroy);
QR_RETAIL_PORT(0x001A2F78, SkinReaderSectionType);
QR_RETAIL_PORT(0x001A2F80, SkinReaderCanRead);
QR_RETAIL_PORT(0x001A30C0, SkinReaderClear);
QR_RETAIL_PORT(0x001A61B0, SkinSectionReaderDestroy);
QR_RETAIL_PORT(0x001A1EF8, BlendSkinReaderDestroy);
QR_RETAIL_PORT(0x001A2E00, BlendSkinReaderSectionType);
QR_RETAIL_PORT(0x001A2E08, BlendSkinReaderCanRead);
QR_RETAIL_PORT(0x001A2F48, BlendSkinReaderClear);
QR_RETAIL_PORT(0x001A6180, BlendSkinSectionReaderDestroy);
QR_RETAIL_PORT(0x001A2098, MeshReaderDestroy);
QR_RETAIL_PORT(0x001A2B10, MeshReaderSectionType);
QR_RETAIL_PORT(0x001A2B18, MeshReaderCanRead);
QR_RETAIL_PORT(0x001A2C58, MeshReaderClear);
QR_RETAIL_PORT(0x001A6120, MeshSectionReaderDestroy);
QR_RETAIL_PORT(0x001A2168, LodReaderDestroy);
QR_RETAIL_PORT(0x001A2998, LodReaderSectionType);
QR_RETAIL_PORT(0x001A29A0, LodReaderCanRead);
QR_RETAIL_PORT(0x001A2AE0, LodReaderClear);
QR_RETAIL_PORT(0x001A60F0, LodSectionReaderDestroy);
QR_RETAIL_PORT(0x001A1FC8, SkyReaderDestroy);
QR_RETAIL_PORT(0x001A2C88, SkyReaderSectionType);
QR_RETAIL_PORT(0x001A2C90, SkyReaderCanRead);
QR_RETAIL_PORT(0x001A2DD0, SkyReaderClear);
QR_RETAIL_PORT(0x001A6150, SkySectionReaderDestroy);

namespace {

// Unlike the kind items' tables, this one binds no kRelease slot; clearing is done per kind. The
// end-of-section slot holds the shared base function, so neither FinishGraphicsReading nor
// ForgetGraphicsReading is bound here. Whether the pending references are dropped or kept is
// settled by a separate call, and UnloadGraphics finishes the reading itself.
const ClassTableSlot kGraphicsSectionItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &UnloadGraphics),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetSubSectionsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &GraphicsItemSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &GraphicsItemCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetGraphicsSectionReader),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &GraphicsItemSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(GraphicsSectionItem, qr::guest::kGraphicsSectionItemMethods,
               kGraphicsSectionItemSlots);

// This reader loads the graphics section's own data and is distinct from the nine resource readers
// below. Its failure slot, like theirs, holds GraphicsIgnoresFailure.
const ClassTableSlot kGraphicsSectionReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyGraphicsSubsectionReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadGraphicsSection),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(GraphicsSectionReader, qr::guest::kGraphicsSectionReaderMethods,
               kGraphicsSectionReaderSlots);

// The pattern for all nine kind items: the same eight slots, with the count and end-of-section
// slots left to the base functions. Despite the name kAnswersOne, the function bound there returns
// 3 for a kind item. The kGetItemReader slot returns 0 when the table already holds the id, having
// added a reference, and also when the heap refuses, so a 0 does not by itself mean failure.
const ClassTableSlot kTextureItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &TextureReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetTexturesAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &TextureReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &TextureReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetTextureItemSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &TextureReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(TextureItem, qr::guest::kTextureItemMethods, kTextureItemSlots);
// Runs only for a texture that got a reader, meaning its id was not yet in the table. The new
// record is already in the pending list by then, and the data-loaded function is what inserts it
// into the table.
const ClassTableSlot kTextureReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &TextureSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadTexture),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(TextureSectionReader, qr::guest::kTextureSectionReaderMethods, kTextureReaderSlots);

// GetSubSectionAmount here is a different function from GetSubSectionsAmount in the section item's
// table; the names differ by one letter.
const ClassTableSlot kMaterialItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &MaterialReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetSubSectionAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &MaterialReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &MaterialReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetMaterialsItemSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &MaterialReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(MaterialItem, qr::guest::kMaterialItemMethods, kMaterialItemSlots);
const ClassTableSlot kMaterialReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &MaterialSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadMaterial),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(MaterialSectionReader, qr::guest::kMaterialSectionReaderMethods,
               kMaterialReaderSlots);

// GetMaterialsItemsAmount serves the model kind in spite of its name. The material item above uses
// GetSubSectionAmount.
const ClassTableSlot kModelItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &ModelReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetMaterialsItemsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &ModelReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &ModelReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetGameModelReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &ModelReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
// The address must match the one given to the Model use of the macro, because ModelReaderDestroy
// writes it back into the item.
QR_CLASS_TABLE(ModelItem, qr::guest::kModelsItemMethods, kModelItemSlots);
const ClassTableSlot kModelReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &ModelSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadGameModel),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(ModelSectionReader, qr::guest::kModelSectionReaderMethods, kModelReaderSlots);

// Rigid models use the names without a 2. The functions and addresses with RigidModel2 or
// RigidModels2 in their names belong to the mesh kind below.
const ClassTableSlot kRigidModelItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &RigidModelReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetRigidModelsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &RigidModelReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &RigidModelReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetRigidModelsReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &RigidModelReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(RigidModelItem, qr::guest::kRigidModelItemMethods, kRigidModelItemSlots);
const ClassTableSlot kRigidModelReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &RigidModelSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadRigidModel),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(RigidModelSectionReader, qr::guest::kRigidModelSectionReaderMethods,
               kRigidModelReaderSlots);

// The item side counts skins and hands out readers; the load itself is LoadGameSkin, bound in the
// reader table that follows.
const ClassTableSlot kSkinItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &SkinReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetSkinsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &SkinReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &SkinReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetSkinsSubSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &SkinReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(SkinItem, qr::guest::kSkinItemMethods, kSkinItemSlots);
const ClassTableSlot kSkinReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &SkinSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadGameSkin),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(SkinSectionReader, qr::guest::kSkinSectionReaderMethods, kSkinReaderSlots);

// GetBlendSkinSectionLoader fills the get-reader slot like the other kinds' functions, though it
// is named a loader. Blend skin is also the last of the six kinds in a ModelItemSet, and that set
// destroys it first.
const ClassTableSlot kBlendSkinItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &BlendSkinReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetBlendSkinsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &BlendSkinReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &BlendSkinReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetBlendSkinSectionLoader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &BlendSkinReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(BlendSkinItem, qr::guest::kBlendSkinItemMethods, kBlendSkinItemSlots);
const ClassTableSlot kBlendSkinReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &BlendSkinSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadBlendSkin),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(BlendSkinSectionReader, qr::guest::kBlendSkinSectionReaderMethods,
               kBlendSkinReaderSlots);

// The mesh kind is served by functions and table addresses named RigidModel2 or RigidModels2,
// while the macro-made functions say Mesh. Both sets of names mean kMeshKind, so a search for one
// will miss half of the code.
const ClassTableSlot kMeshItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &MeshReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetRigidModels2Amount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &MeshReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &MeshReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetRigidModels2SectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &MeshReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(MeshItem, qr::guest::kRigidModel2ItemMethods, kMeshItemSlots);
const ClassTableSlot kMeshReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &MeshSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadRigidModel2),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(MeshSectionReader, qr::guest::kRigidModel2SectionReaderMethods, kMeshReaderSlots);

// The level-of-detail item is the last kind item in the section item, at offset 68. Its 8 bytes
// end at 76, where the pending list addresses begin.
const ClassTableSlot kLodItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &LodReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetLodsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &LodReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &LodReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetLodsSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &LodReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(LodItem, qr::guest::kLodItemMethods, kLodItemSlots);
const ClassTableSlot kLodReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &LodSectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadLOD),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(LodSectionReader, qr::guest::kLodSectionReaderMethods, kLodReaderSlots);

// Sky and Skydome name the same kind here: the macro-made functions use the first, the loading
// functions and table addresses the second. Sky stands last in this list but before meshes in the
// section item; the order of these tables does not set the layout.
const ClassTableSlot kSkyItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &SkyReaderDestroy),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetSkydomesAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &SkyReaderSectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &SkyReaderCanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetSkydomeSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &SkyReaderClear),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &ItemInterface_BaseSetCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &ItemInterface_BaseFinish),
};
QR_CLASS_TABLE(SkyItem, qr::guest::kSkydomeItemMethods, kSkyItemSlots);
// As for the other kinds, destruction and loading are separate slots: LoadSkydome does the work on
// the record, and the destructor only ends the reader.
const ClassTableSlot kSkyReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &SkySectionReaderDestroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadSkydome),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &GraphicsIgnoresFailure),
};
QR_CLASS_TABLE(SkySectionReader, qr::guest::kSkydomeSectionReaderMethods, kSkyReaderSlots);

}  // namespace
