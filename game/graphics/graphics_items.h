// The graphics section item's own operations, the nine kind items' operations and the kind
// readers' destructors (graphics_items.cpp), as their retail class tables hold them. `this` is the
// section item, the kind item or the kind reader. Game fiber only.
#pragma once

#include "game/graphics/graphics_item.h"

// 1; whether `type` is 1; starts the section's reading (the count is not used).
u32 GraphicsItemSectionType(GraphicsSectionItem* item);
u32 GraphicsItemCanRead(GraphicsSectionItem* item, u32 type);
void GraphicsItemSetCount(GraphicsSectionItem* item, u32 count);
// The base class table of the graphics sub-section reader; freed on bit 0.
void DestroyGraphicsSubsectionReader(SectionReaderInterface* reader, u32 flags);

// Per kind: the item's destructor (its own class table, its table's pending references dropped,
// the base class table, freed on bit 0), its section type (3) and can-read (type 3), its clear
// (the table's release-all), and its kind readers' destructor (the base class table, freed on
// bit 0).
void TextureReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 TextureReaderSectionType(GraphicsKindItem* item);
u32 TextureReaderCanRead(GraphicsKindItem* item, u32 type);
void TextureReaderClear(GraphicsKindItem* item);
void TextureSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void MaterialReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 MaterialReaderSectionType(GraphicsKindItem* item);
u32 MaterialReaderCanRead(GraphicsKindItem* item, u32 type);
void MaterialReaderClear(GraphicsKindItem* item);
void MaterialSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void ModelReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 ModelReaderSectionType(GraphicsKindItem* item);
u32 ModelReaderCanRead(GraphicsKindItem* item, u32 type);
void ModelReaderClear(GraphicsKindItem* item);
void ModelSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void RigidModelReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 RigidModelReaderSectionType(GraphicsKindItem* item);
u32 RigidModelReaderCanRead(GraphicsKindItem* item, u32 type);
void RigidModelReaderClear(GraphicsKindItem* item);
void RigidModelSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void SkinReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 SkinReaderSectionType(GraphicsKindItem* item);
u32 SkinReaderCanRead(GraphicsKindItem* item, u32 type);
void SkinReaderClear(GraphicsKindItem* item);
void SkinSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void BlendSkinReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 BlendSkinReaderSectionType(GraphicsKindItem* item);
u32 BlendSkinReaderCanRead(GraphicsKindItem* item, u32 type);
void BlendSkinReaderClear(GraphicsKindItem* item);
void BlendSkinSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void MeshReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 MeshReaderSectionType(GraphicsKindItem* item);
u32 MeshReaderCanRead(GraphicsKindItem* item, u32 type);
void MeshReaderClear(GraphicsKindItem* item);
void MeshSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void LodReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 LodReaderSectionType(GraphicsKindItem* item);
u32 LodReaderCanRead(GraphicsKindItem* item, u32 type);
void LodReaderClear(GraphicsKindItem* item);
void LodSectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
void SkyReaderDestroy(GraphicsKindItem* item, u32 flags);
u32 SkyReaderSectionType(GraphicsKindItem* item);
u32 SkyReaderCanRead(GraphicsKindItem* item, u32 type);
void SkyReaderClear(GraphicsKindItem* item);
void SkySectionReaderDestroy(GraphicsResourceReader* reader, u32 flags);
