// The members of the scenery cell classes that their class tables hold (scenery_cell.h has the
// records, construction, destruction and release). Paths are s16 child indices ending with -1.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/scenery_cell.h"

struct ChunkView;
struct PlacementQuery;

// SceneryBase: a cell without children.
SceneryCell* SceneryBaseFindCell(SceneryCell* cell, const Vector4* min, const Vector4* max,
                                 s32 depth);
void SceneryBaseSetChunk(SceneryCell* cell, ChunkData* chunk);
void SceneryBaseSetChunkField(SceneryCell* cell, ChunkData* chunk);
u32 SceneryBaseCollect(SceneryCell* cell, u32 kinds, void* collector);  // 0
SceneryCell* SceneryBaseCellOf(SceneryCell* cell, InstanceContext* instance, const Matrix4x4* m);
SceneryCell* SceneryBaseCellOfBox(SceneryCell* cell, const Vector4* min, const Vector4* max);
f32 SceneryBaseUnused17(SceneryCell* cell);
s32 SceneryBaseDepth(SceneryCell* cell);  // -1
SceneryCell* SceneryBaseParent(SceneryCell* cell);
void SceneryBaseSetLight(SceneryCell* cell, u32 light);  // nothing: the read mask stays
SceneryCell* SceneryBaseCellAt(SceneryCell* cell, const s16* path, u32 create);  // the cell
void SceneryBaseReleaseMeshes(SceneryCell* cell, u32 flag);
// Stores item (or fallback when item is 0) in entry `index` of the cell's meshes; nothing when
// both are 0, the cell has no meshes or the index is past its entries.
void SceneryBaseSetItemAt(SceneryCell* cell, const s16* path, u32 item, u32 fallback, u32 d,
                          u32 index, u32 f, u32 flag);

// SceneryLeaf.
SceneryCell* SceneryLeaf_Construct(SceneryCell* cell);
void SceneryLeaf_Destroy(SceneryCell* cell, u32 flags);
u32 SceneryLeaf_IsLeaf(SceneryCell* cell);
void SceneryLeaf_RemoveChild(SceneryCell* cell, SceneryCell* child);
SceneryCell* SceneryLeaf_MakeChild(SceneryCell* cell, u32 octant, s32 depth);  // 0
// The base's SetItemAt when the last argument is not 0.
void SceneryLeaf_SetItemAt(SceneryCell* cell, const s16* path, u32 item, u32 fallback, u32 d,
                          u32 index, u32 f, u32 flag);
u32 SceneryLeaf_DrawContents(SceneryCell* cell, ChunkView* view, u32 extra);
u32 SceneryLeaf_DrawContentsCulled(SceneryCell* cell, ChunkView* view, u32 extra);

// SceneryTree: the walks over children (none of its own).
SceneryTreeCell* SceneryTree_Construct(SceneryTreeCell* node);
SceneryTreeCell* SceneryTree_ConstructBox(SceneryTreeCell* node, const f32* centre, const f32* half,
                                         SceneryCell* parent, s32 depth);
void SceneryTree_Destroy(SceneryTreeCell* node, u32 flags);
void SceneryTree_ClearChildren(SceneryTreeCell* node);
u32 SceneryTree_ChildCount(SceneryTreeCell* node);
SceneryCell** SceneryTree_Children(SceneryTreeCell* node);
SceneryCell** SceneryTree_OtherChildren(SceneryTreeCell* node);
u32 SceneryTree_IsLeaf(SceneryTreeCell* node);
s32 SceneryTree_Depth(SceneryTreeCell* node);
void SceneryTree_SetChunk(SceneryTreeCell* node, ChunkData* chunk);
void SceneryTree_ReleaseMeshes(SceneryTreeCell* node, u32 flag);
// Sets the light's bit here and in every descendant tree node; a light of 128 or more changes
// nothing.
void SceneryTree_SetLight(SceneryTreeCell* node, u32 light);
// Follows the path to the cell (SetItemAt makes no child; CellAt makes missing ones when asked).
// A path through a child that is absent (or an index past the children) stops: nothing is set,
// CellAt answers 0.
void SceneryTree_SetItemAt(SceneryTreeCell* node, const s16* path, u32 item, u32 fallback, u32 d,
                          u32 index, u32 f, u32 flag);
SceneryCell* SceneryTree_CellAt(SceneryTreeCell* node, const s16* path, u32 create);

// The collection walks. CollectInstances: mode 1 takes every instance of both lists whose node
// kinds share a bit with `kinds` into instance pool 0; otherwise the cell is tested against the
// view first (outside: nothing; crossing: each instance tested). A tree node collects its own
// instances tested, then visits its children with the node's answer as their mode (none when it
// is outside). CollectCells: the cells with instances (a node also when a descendant has some)
// into cell pool 0. CollectVisible: the cells with instances that strictly enclose the box into
// cell pool 0, those it only overlaps into cell pool 1 (a node the box misses ends the walk).
// `collector` is an InstanceCollector.
void SceneryBaseCollectInstances(SceneryCell* cell, s32 mode, void* collector, u32 kinds,
                                 ChunkView* view);
void SceneryTree_CollectInstances(SceneryTreeCell* node, s32 mode, void* collector, u32 kinds,
                                 ChunkView* view);
void SceneryBaseCollectCells(SceneryCell* cell, void* collector);
void SceneryTree_CollectCells(SceneryTreeCell* node, void* collector);
void SceneryBaseCollectVisible(SceneryCell* cell, const void* box, void* collector);
void SceneryTree_CollectVisible(SceneryTreeCell* node, const void* box, void* collector);
// The same as CollectVisible; answers VolumeHoldsCell(cell's box, box).
s32 SceneryBaseCollectVisibleCells(SceneryCell* cell, const void* box, void* collector);
// Offers the cell's instances (front to back) to the query; the number added.
u32 SceneryBaseQueryInstances(SceneryCell* cell, PlacementQuery* query);

// Items (flag 0x40000) go to the front of the item list, other instances to the instance list.
inline constexpr u32 kSceneryItemFlag = 0x40000;
void SceneryBaseAddInstance(SceneryCell* cell, InstanceContext* instance);
void SceneryBaseAddInstanceAt(SceneryCell* cell, const s16* path, InstanceContext* instance, u32 x);
// Follows the path, making each missing child; a child that cannot be made (a leaf makes none, or
// the heap refused it) ends the path: the instance is filed in the deepest cell reached.
void SceneryTree_AddInstanceAt(SceneryTreeCell* node, const s16* path, InstanceContext* instance,
                              u32 x);
// 0 when the box barely overlaps the cell (up to the tolerance of its extent), 1 when it lies
// within the cell, 2 when it straddles the cell's boundary.
s32 CellHoldsBox(SceneryCell* cell, const Vector4* min, const Vector4* max, f32 tolerance);

// The scenery item builder: an empty object for a record type of the scenery family (node, leaf
// also for 0x1612, root, a plain 144-byte block, a chunk, a hull); 0 for any other type (or when
// the heap refused the block), so the registry asks the next builder.
struct ObjectBuilder;
u32 MakeSceneryItem(ObjectBuilder* builder, u32 type);
void DestroySceneryItemBuilder(ObjectBuilder* builder, u32 flags);

// The iterator over trailing-link lists (header word 0 the first node, node word 4 its successor,
// the payload at +8) and leading-link lists (header word 4 the first node, node word 0 the next).
// Next and Current are only called while IsDone answers 0.
struct LinkedListIterator {
  u32 table;
  u32 list;     // guest address of the list header
  u32 current;  // the current node, 0 past the end

  // Leaves the base's class table and frees the iterator on bit 0 (retail 0x001FF448).
  static void Destroy(LinkedListIterator* it, u32 flags);

  // Retail 0x001FF478.
  static void First(LinkedListIterator* it);

  // Retail 0x001FF488.
  static void Next(LinkedListIterator* it);

  // The payload's guest address (retail 0x001FF498).
  static u32 Current(LinkedListIterator* it);

  // Retail 0x00201B28.
  static u32 IsDone(LinkedListIterator* it);

  // Retail 0x00201B38.
  static void NextLeadingLink(LinkedListIterator* it);

  // Retail 0x00201B48.
  static void FirstLeadingLink(LinkedListIterator* it);

  // Retail 0x00201B58.
  static LinkedListIterator* CopyFrom(LinkedListIterator* it, const LinkedListIterator* other);
};
static_assert(sizeof(LinkedListIterator) == 12);
// The base iterator's destroy: the same as `LinkedListIterator::Destroy` (retail 0x001FF418).
void ListIterator_BaseDestroy(LinkedListIterator* it, u32 flags);

// The work readers' members.
void DestroySceneryCellReader(SceneryCellReader* r, u32 flags);
void DestroySceneryReleaseReader(SceneryReleaseReader* r, u32 flags);
void DestroySceneryDestroyReader(SceneryDestroyReader* r, u32 flags);
void SceneryCellReaderRead(SceneryCellReader* r, u32 a, u32 b, u32 c);  // also LoadSceneryType
void SceneryReleaseReaderRead(SceneryReleaseReader* r, u32 a, u32 b, u32 c);
void SceneryDestroyReaderRead(SceneryDestroyReader* r, u32 a, u32 b, u32 c);
