// The placement grid of a chunk: 769 hashed cells keyed by an instance's x and z and its size
// level, each the head of an intrusive chain through InstanceContext +328/+332 (newest first),
// beside the scenery-cell lists (through +320/+324) that the same sorting keeps. The level table
// that shapes the grid (G_CellLevels) is retail data read where it lies: `InitCellBases` checks it,
// and every index made from it is kept inside the grid's 769 cells. Nothing here allocates but the
// grid block itself. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BoundingBox;
struct BoxVolume;
struct ChunkData;
struct CollisionInformation;
struct InstanceContext;
struct SceneryCell;
struct SceneryRoot;

inline constexpr u32 kGridLevels = 4;
inline constexpr u32 kGridCells = 769;
inline constexpr s32 kOversizeCell = 768;  // every level-3 instance; the walks visit it last

// G_CellLevels: five arrays indexed by the level.
struct CellLevelTable {
  f32 cell_size[kGridLevels];   // world units per column or row
  f32 size_bound[kGridLevels];  // levels 0-2: extents below it are of the level; the query margin
  s32 row_stride[kGridLevels];  // cells per row; the most columns and rows one query visits
  s32 cell_count[kGridLevels];  // levels 0-2
  s32 mask[kGridLevels];        // ANDed with columns and rows
};
static_assert(sizeof(CellLevelTable) == 80);

struct PlacementGrid {
  InstanceContext* heads[kGridCells];
};
static_assert(sizeof(PlacementGrid) == 3076);

// Link positions as the list operations take them: the field offset plus 1.
inline constexpr u32 kCellListPrevious = 321;
inline constexpr u32 kCellListNext = 325;
inline constexpr u32 kGridChainPrevious = 329;
inline constexpr u32 kGridChainNext = 333;

// The level 0-3 of a box by the larger of its x and z extents.
s32 CellLevel(const BoundingBox* box);
// Column (or row) of a world coordinate at a level, unmasked: truncation toward zero, -2^31 for NaN
// and quotients out of range.
s32 CellCoordinate(f32 value, s32 level);
// The grid cell of a masked column and row at a level, always below 769.
s32 GridIndex(s32 level, s32 column, s32 row);
// The grid cell of the instance (its ObjectPlace brought up to date first).
s32 InstanceCell(InstanceContext* instance);
// The cells a query over the volume's box visits, in walk order, 768 last; at most 769 entries.
s32 CellsOfVolume(s32* out, const BoxVolume* volume);
// Sorts an awake instance into its scenery cell (the root's CellOf, else the root) and its grid
// cell; 0, nothing but the world box changed, when it already has a scenery cell.
s32 SortIntoCells(CollisionInformation* info, SceneryRoot* root, PlacementGrid* grid,
                  InstanceContext* instance);
// Moves the instance to the scenery cell's list; answers that cell's chunk.
ChunkData* MoveToCell(CollisionInformation* info, InstanceContext* instance, SceneryCell* cell);
void CellListRemove(InstanceContext** head, InstanceContext* instance);
void CellListAdd(InstanceContext** head, InstanceContext* instance);
// A 4-byte cell list: made empty (answers the list); destroyed: every instance leaves it through
// its own class-table slot 4, then bit 0 of `flags` frees the list.
InstanceContext** CellListConstruct(InstanceContext** list);
void CellListDestroy(InstanceContext** list, u32 flags);
// The intrusive list operations over the links at `previous` - 1 and `next` - 1 of the member.
void ListRemove(InstanceContext* member, InstanceContext** head, u32 previous, u32 next);
void InstanceListPushFront(InstanceContext* member, InstanceContext** head, u32 previous, u32 next);
// G_CellBases from the level table (flag non-zero and priority 0xFFFF only); a table that breaks
// the grid's invariants is reported once.
void InitCellBases(u32 flag, u32 priority);
void CellsStaticInit();
// 1 when the level table keeps the grid's invariants (counts of levels 0-2 summing to 768, level 3
// sending everything to 768, each level's cells inside its range).
bool CellLevelsKeepInvariants();
