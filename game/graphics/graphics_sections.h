// A graphics section's routing: the section item's sub-section reader, which queues each of the
// nine sub-sections onto its kind item, and per kind the item's count, its reader factory and the
// kind reader's load, which reads one resource item into its record and inserts the record into its
// table. The tables' start-up builder lives here too. Item bytes come from discs and mods; the kind
// readers (graphics_kind_readers.h) bound what they read. Game fiber only.
#pragma once

#include "game/graphics/graphics_item.h"

// The sub-section reader (16 bytes): the kind and the sub-section's position, read once the
// sub-section's header is in.
struct GraphicsSectionReader {
  SectionReaderInterface base;
  u32 kind;
  u32 section;  // the sub-section's start in its file
  GraphicsSectionItem* item;
};
static_assert(sizeof(GraphicsSectionReader) == 16);

// 9.
u32 GetSubSectionsAmount(GraphicsSectionItem* item);
// 0 when *size is 0 (nothing to read) or the heap refuses; else a sub-section reader of the item's
// kind (the item word) and position. A kind of at most 8 asks for the 12-byte header only.
SectionReaderInterface* GetGraphicsSectionReader(GraphicsSectionItem* owner, u32 index,
                                                 ItemRecord* header, u32* size);
// Queues the row's sub-section onto the kind item of its kind; kinds above 8 are not queued.
void LoadGraphicsSection(GraphicsSectionReader* row, u32 data, u32 size, u32* insert_list);
void LoadGraphicsSubSection(GraphicsSectionItem* item, u32 kind, u32 section);

// Per kind: the entry count of the kind item's table; the reader factory
// (GraphicsKindReader<Kind>::GetReader); and the kind reader's load: the reader's record read over
// the item's bytes, then inserted into the reader's table under its id.
#define QR_GRAPHICS_KIND_FAMILY(Amount, Getter, Loader)                                 \
  u32 Amount(GraphicsKindItem* item);                                                   \
  GraphicsResourceReader* Getter(GraphicsKindItem* item, s32 index, ItemRecord* header, \
                                 s32* size);                                            \
  void Loader(GraphicsResourceReader* reader, u32 data, u32 length, u32* insert_list);
// The texture count is also known as `GetSubSectionsAmount_001A33D0`.
QR_GRAPHICS_KIND_FAMILY(GetTexturesAmount, GetTextureItemSectionReader, LoadTexture)
QR_GRAPHICS_KIND_FAMILY(GetSubSectionAmount, GetMaterialsItemSectionReader, LoadMaterial)
QR_GRAPHICS_KIND_FAMILY(GetMaterialsItemsAmount, GetGameModelReader, LoadGameModel)
QR_GRAPHICS_KIND_FAMILY(GetRigidModelsAmount, GetRigidModelsReader, LoadRigidModel)
QR_GRAPHICS_KIND_FAMILY(GetSkinsAmount, GetSkinsSubSectionReader, LoadGameSkin)
QR_GRAPHICS_KIND_FAMILY(GetBlendSkinsAmount, GetBlendSkinSectionLoader, LoadBlendSkin)
QR_GRAPHICS_KIND_FAMILY(GetRigidModels2Amount, GetRigidModels2SectionReader, LoadRigidModel2)
QR_GRAPHICS_KIND_FAMILY(GetLodsAmount, GetLodsSectionReader, LoadLOD)
QR_GRAPHICS_KIND_FAMILY(GetSkydomesAmount, GetSkydomeSectionReader, LoadSkydome)
#undef QR_GRAPHICS_KIND_FAMILY

// What the kind items' and the section item's class tables hold beside these: nothing to do for a
// count handed over, a section's end or a failed item read. The first two are the item base
// class's set-count and finish (retail 0x00179528, 0x00179530).
void ItemInterface_BaseSetCount(void* item, u32 count);
void ItemInterface_BaseFinish(void* item, u32 handed_out, u32 count, u32 end_offset);
void GraphicsIgnoresFailure(GraphicsResourceReader* reader, u32 data, u32 size, u32* insert_list);
