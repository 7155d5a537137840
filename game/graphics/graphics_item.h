// The graphics section item that a chunk file embeds (112 bytes): the owner of the file's graphics
// section, whose nine kind items read textures, materials, models and the rest into the graphics
// tables; and the nine pending lists of a reading, which hold one reference to every resource the
// reading met until the reading is finished (the references dropped) or forgotten (kept). The kind
// readers are the 12-byte per-resource readers the kind items hand out. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/graphics/graphics_table.h"
#include "game/loading/section_reader.h"

// A kind item: the section owner of one kind's sub-section, bound to its table.
struct GraphicsKindItem {
  ItemInterface base;
  u32 resources;  // guest address of its GraphicsTableRecord
};
static_assert(sizeof(GraphicsKindItem) == 8);

struct GraphicsSectionItem {
  ItemInterface base;
  GraphicsKindItem material;
  GraphicsKindItem texture;
  GraphicsKindItem models;
  GraphicsKindItem rigid_models;
  GraphicsKindItem skins;
  GraphicsKindItem blend_skins;
  GraphicsKindItem skydome;
  GraphicsKindItem meshes;
  GraphicsKindItem lods;
  u32 pending[kGraphicsKinds];  // GraphicsPendingList addresses by GraphicsKind, 0 none
};
static_assert(offsetof(GraphicsSectionItem, material) == 4);
static_assert(offsetof(GraphicsSectionItem, lods) == 68);
static_assert(offsetof(GraphicsSectionItem, pending) == 76);
static_assert(sizeof(GraphicsSectionItem) == 112);

// The reader of one resource: the record it fills and the table it goes into.
struct GraphicsResourceReader {
  SectionReaderInterface base;
  u32 resource;
  u32 resources;  // guest address of the GraphicsTableRecord
};
static_assert(sizeof(GraphicsResourceReader) == 12);

// An empty item: its class tables and table addresses, pending lists 0.
GraphicsSectionItem* InitGraphicsItem(GraphicsSectionItem* item);
// Finishes the item's reading and destroys its kind items and itself; frees it on bit 0.
void UnloadGraphics(GraphicsSectionItem* item, u32 flags);

// A model item set (the dynamic scenery's models): the item base and the section item's first six
// kind items, material to blend skin.
inline constexpr u32 kModelItemSetKinds = 6;
struct ModelItemSet {
  ItemInterface base;
  GraphicsKindItem kinds[kModelItemSetKinds];  // laid out as the section item's, material first
};
static_assert(offsetof(ModelItemSet, kinds) == offsetof(GraphicsSectionItem, material));
static_assert(sizeof(ModelItemSet) == 52);

// Destroys the six kind items, blend skin first (each table's pending references dropped), then
// the set; frees it on bit 0.
void DestroyModelItemSet(ModelItemSet* set, u32 flags);

// A reading starts: nine fresh pending lists (a refused one stays 0), installed in the nine tables.
// Lists the item held already are freed first. FUN_0019efb0.
void StartGraphicsReading(GraphicsSectionItem* item);
// The references the tables' pending lists hold are dropped (whatever lists they hold), then the
// item's own lists are freed. FUN_0019f0c8.
void FinishGraphicsReading(GraphicsSectionItem* item);
// The tables' pending words cleared: the references stay, the lists stay with their item.
// FUN_0019f4e8.
void ForgetGraphicsReading(GraphicsSectionItem* item);

// The reader factory of a kind item: 0 for an id the table holds (recorded in the reading's
// pending list with one more reference), else a reader of a new record of the kind (recorded the
// same way; the reader's load inserts it). 0 when the heap refuses. A full pending list (511 ids)
// records nothing more, and says so once per reading.
template <typename Kind>
struct GraphicsKindReader {
  static GraphicsResourceReader* GetReader(GraphicsKindItem* item, s32 index, ItemRecord* header,
                                           s32* size);
};
GraphicsResourceReader* GetGraphicsKindReader(GraphicsKind kind, GraphicsKindItem* item,
                                              const ItemRecord* header);
template <typename Kind>
GraphicsResourceReader* GraphicsKindReader<Kind>::GetReader(GraphicsKindItem* item, s32,
                                                            ItemRecord* header, s32*) {
  return GetGraphicsKindReader(Kind::kKind, item, header);
}

// The kind reader class table of a kind.
u32 GraphicsReaderMethods(GraphicsKind kind);

