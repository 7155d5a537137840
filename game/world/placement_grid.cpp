/*
 * Files each instance in two places: a scenery cell's list and a hashed grid chain chosen by size
 * and position. SortIntoCells does the first filing and UpdateCollisionCell keeps it current, both
 * through Relist and Regrid, while CellsOfVolume lists the grid cells a query must walk. The
 * collision information remembers the scenery cell, grid and grid cell in use, so an instance can
 * be unlinked before it is linked elsewhere. Both kinds of list share the same link operations and
 * differ only in the link positions passed in.
 */
#include "game/world/placement_grid.h"

#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/chunk_placement.h"
#include "game/world/collision_information.h"
#include "game/world/query_volume.h"
#include "game/world/scenery_cell.h"
#include "game/world/scenery_classes.h"

namespace {

constexpr u32 kInstanceIsItem = 1u << 18;
constexpr u32 kInstanceSolid = 1u << 19;
constexpr u32 kCellFitTolerance = 0x3851B717u;  // 5e-5

const CellLevelTable& Levels() {
  return *reinterpret_cast<const CellLevelTable*>(qr::guest::CellLevels());
}

s32* Bases() { return qr::guest::CellBases(); }

// The bases are made by the start-up's static initialisation; until it has run (base[3] is 768
// for every table it accepts) the grid makes them on first use.
bool bases_made_here = false;

const s32* GridBases() {
  s32* bases = Bases();
  // The flag limits this to one attempt, so a table that leaves base[3] at 0 is not summed and
  // reported again on each lookup.
  if (bases[3] == 0 && !bases_made_here) {
    bases_made_here = true;
    InitCellBases(1, 0xFFFF);
  }
  return bases;
}

// Positions carry the field offset plus 1, so 329 reaches the word at +328.
u32& LinkAt(InstanceContext* member, u32 position) {
  return *reinterpret_cast<u32*>(reinterpret_cast<u8*>(member) + position - 1);
}

InstanceContext** GridHead(PlacementGrid* grid, s32 index) { return &grid->heads[index]; }

void ChainRemove(PlacementGrid* grid, s32 index, InstanceContext* instance) {
  ListRemove(instance, GridHead(grid, index), kGridChainPrevious, kGridChainNext);
}
void ChainPush(PlacementGrid* grid, s32 index, InstanceContext* instance) {
  InstanceListPushFront(instance, GridHead(grid, index), kGridChainPrevious, kGridChainNext);
}

// The list is chosen from the current flags, so bit 18 must not change while an instance is
// listed; a removal would then look at the other list's head.
InstanceContext** CellListOf(SceneryCell* cell, const InstanceContext* instance) {
  return (instance->flags & kInstanceIsItem) != 0 ? &cell->items : &cell->instances;
}

const BoundingBox* WorldBoxOf(InstanceContext* instance) { return WorldBox(&instance->collision); }

// Moves the instance from its current scenery cell's list (when it has one) to the cell's.
void Relist(CollisionInformation* info, InstanceContext* instance, SceneryCell* cell) {
  // The old list must be left first: both lists use the same two link words, and adding first
  // would overwrite the links to the old neighbours.
  if (info->scenery_cell != 0) {
    CellListRemove(CellListOf(GuestPointer<SceneryCell>(info->scenery_cell), instance), instance);
  }
  CellListAdd(CellListOf(cell, instance), instance);
  info->scenery_cell = GuestAddress(cell);
}

// The instance's grid cell brought up to date in the grid it is in.
void Regrid(CollisionInformation* info, InstanceContext* instance, PlacementGrid* grid) {
  const s32 index = InstanceCell(instance);
  if (index == info->grid_cell) return;
  // On a first sort info->grid can still be 0, and the given grid stands in for it. A grid_cell
  // outside 0 to 768 means there is no chain to leave.
  PlacementGrid* old = info->grid != 0 ? GuestPointer<PlacementGrid>(info->grid) : grid;
  if (info->grid_cell >= 0 && info->grid_cell < static_cast<s32>(kGridCells)) {
    ChainRemove(old, info->grid_cell, instance);
  }
  ChainPush(grid, index, instance);
  info->grid_cell = index;
}

SceneryCell* RootCellOf(SceneryCell* root, InstanceContext* instance) {
  return CallClassTableAt(root, SceneryCell::kTableWord, cell_slot::kCellOf, instance,
                          static_cast<const Matrix4x4*>(nullptr));
}

SceneryCell* ChunkRoot(const SceneryCell* cell) {
  if (cell == nullptr || cell->chunk == nullptr) return nullptr;
  return GuestPointer<SceneryCell>(cell->chunk->scenery);
}

}  // namespace

// Truncation makes column 0 twice as wide: with a cell size of 10, both -9 and 9 give 0, and 10
// gives 1.
s32 CellCoordinate(f32 value, s32 level) { return FloatToInt(value / Levels().cell_size[level]); }

s32 GridIndex(s32 level, s32 column, s32 row) {
  const CellLevelTable& t = Levels();
  // The sum is made in 64 bits so that a bad table cannot overflow it before the range check.
  // Masking wraps the world onto the grid: with base 0, mask 15 and stride 16, column 17 and row 2
  // give 1 + 32 = 33, the same cell as column 1 and row 2. Sharing a cell therefore does not mean
  // being near.
  const s64 index = s64{GridBases()[level]} + (column & t.mask[level]) +
                    s64{t.row_stride[level]} * (row & t.mask[level]);
  // A table that breaks its invariants still names a cell of the block.
  return index >= 0 && index < s64{kGridCells} ? static_cast<s32>(index) : kOversizeCell;
}

s32 CellLevel(const BoundingBox* box) {
  const f32 dz = box->max.z - box->min.z;
  const f32 dx = box->max.x - box->min.x;
  const f32 extent = dz > dx || dx != dx ? dz : dx;  // a NaN side gives the other
  const CellLevelTable& t = Levels();
  for (s32 level = 0; level < 3; ++level) {
    // An extent equal to the bound goes to the next level, and when both sides are NaN every test
    // fails and the level is 3.
    if (extent < t.size_bound[level]) return level;
  }
  return 3;
}

s32 InstanceCell(InstanceContext* instance) {
  // Brings the matrix up to date before its translation is read. The level comes from the stored
  // world box, which is not refreshed here; the column and row come from the instance's origin,
  // not from the middle of its box.
  RotateAndTranslate(instance->place);
  const s32 level = CellLevel(WorldBoxOf(instance));
  const Matrix4x4& m = instance->place->matrix;
  return GridIndex(level, CellCoordinate(m.m[12], level), CellCoordinate(m.m[14], level));
}

s32 CellsOfVolume(s32* out, const BoxVolume* volume) {
  const CellLevelTable& t = Levels();
  s32 n = 0;
  for (s32 level = 0; level < 3; ++level) {
    // Instances are filed by origin, so the query is widened by the level's size bound. This
    // reaches an instance that overlaps the volume from a neighbouring cell, provided its origin
    // lies within its box.
    const f32 m = t.size_bound[level];
    const s64 c0 = CellCoordinate(volume->min.x - m, level);
    const s64 c1 = CellCoordinate(volume->max.x + m, level);
    const s64 r0 = CellCoordinate(volume->min.z - m, level);
    const s64 r1 = CellCoordinate(volume->max.z + m, level);
    const s64 stride = t.row_stride[level];
    // Columns wrap, so at most one stride of them is visited: with stride 16 and c0 = 5 the walk
    // ends at 20 at the latest. With a mask of 15, going on to 21 would list column 5 twice. The
    // 64-bit type keeps the additions from overflowing at extreme coordinates.
    const s64 c_end = c0 + stride - 1 < c1 ? c0 + stride - 1 : c1;
    const s64 r_end = r0 + stride - 1 < r1 ? r0 + stride - 1 : r1;
    for (s64 c = c0; c <= c_end; ++c) {
      for (s64 r = r0; r <= r_end; ++r) {
        if (n >= kOversizeCell) break;  // a table past its invariants: the list stays in bounds
        out[n++] = GridIndex(level, static_cast<s32>(c), static_cast<s32>(r));
      }
    }
  }
  out[n++] = kOversizeCell;
  return n;
}

void ListRemove(InstanceContext* member, InstanceContext** head, u32 previous, u32 next) {
  const u32 before = LinkAt(member, previous);
  const u32 after = LinkAt(member, next);
  if (before != 0) {
    LinkAt(GuestPointer<InstanceContext>(before), next) = after;
  } else if (*head == member) {
    // A member that is not first in this list never takes its head away.
    *head = GuestPointer<InstanceContext>(after);
  }
  if (after != 0) LinkAt(GuestPointer<InstanceContext>(after), previous) = before;
  // With both links cleared, removing the member again changes nothing.
  LinkAt(member, previous) = 0;
  LinkAt(member, next) = 0;
}

void InstanceListPushFront(InstanceContext* member, InstanceContext** head, u32 previous,
                           u32 next) {
  InstanceContext* first = *head;
  if (first == nullptr) {
    *head = member;
    LinkAt(member, previous) = 0;
    LinkAt(member, next) = 0;
    return;
  }
  // The member's own previous link is not written on this path, so it must already be 0, as
  // ListRemove leaves it.
  LinkAt(first, previous) = GuestAddress(member);
  LinkAt(member, next) = GuestAddress(first);
  *head = member;
}

void CellListRemove(InstanceContext** head, InstanceContext* instance) {
  ListRemove(instance, head, kCellListPrevious, kCellListNext);
}

void CellListAdd(InstanceContext** head, InstanceContext* instance) {
  InstanceListPushFront(instance, head, kCellListPrevious, kCellListNext);
}

s32 SortIntoCells(CollisionInformation* info, SceneryRoot* root, PlacementGrid* grid,
                  InstanceContext* instance) {
  if (info->fixed_matrix == 0) {
    RotateAndTranslate(instance->place);
    GetInstanceHullBounds(info, &instance->place->matrix, WorldBox(info));
  }
  if (info->scenery_cell != 0) return 0;
  auto* root_cell = reinterpret_cast<SceneryCell*>(root);
  SceneryCell* cell = RootCellOf(root_cell, instance);
  if (cell == nullptr) cell = root_cell;
  CellListAdd(CellListOf(cell, instance), instance);
  info->scenery_cell = GuestAddress(cell);
  // Regrid runs before info->grid is replaced, because it needs the old grid to take the instance
  // out of its former chain.
  Regrid(info, instance, grid);
  info->grid = GuestAddress(grid);
  return 1;
}

ChunkData* UpdateCollisionCell(CollisionInformation* info, InstanceContext* instance) {
  auto* cell = GuestPointer<SceneryCell>(info->scenery_cell);
  SceneryCell* root = ChunkRoot(cell);
  // Solid instances skip the fit test and are listed in the chunk's root cell.
  if ((instance->flags & kInstanceSolid) != 0) {
    if (root == nullptr) return UpdateInstanceChunk(instance);
    Relist(info, instance, root);
    return root->chunk;
  }
  const BoundingBox* box = WorldBoxOf(instance);
  const s32 fits =
      cell != nullptr ? CellHoldsBox(cell, &box->min, &box->max, gm::Bits(kCellFitTolerance)) : 0;
  // Only an answer of exactly 1 keeps the scenery cell; otherwise the root is asked for a new one.
  if (fits == 1) {
    if (info->grid != 0) Regrid(info, instance, GuestPointer<PlacementGrid>(info->grid));
    return UpdateInstanceChunk(instance);
  }
  SceneryCell* next = root != nullptr ? RootCellOf(root, instance) : nullptr;
  if (next == nullptr) return UpdateInstanceChunk(instance);
  Relist(info, instance, next);
  return next->chunk;
}

ChunkData* MoveToCell(CollisionInformation* info, InstanceContext* instance, SceneryCell* cell) {
  Relist(info, instance, cell);
  return cell->chunk;
}

// Checks that each level's highest index, base + mask + stride * mask, stays below the next
// level's base. Three levels of 256 cells with mask 15 and stride 16 pass: their highest indices
// are 255, 511 and 767, and the bases end at 768. Mask 0 at level 3 removes column and row,
// leaving only that base.
bool CellLevelsKeepInvariants() {
  const CellLevelTable& t = Levels();
  s64 base = 0;
  for (s32 level = 0; level < 3; ++level) {
    if (t.cell_count[level] < 0 || t.mask[level] < 0 || t.row_stride[level] < 0) return false;
    const s64 end = base + t.cell_count[level];
    if (base + t.mask[level] + s64{t.row_stride[level]} * t.mask[level] >= end) return false;
    base = end;
  }
  return base == kOversizeCell && t.mask[3] == 0;
}

void InitCellBases(u32 flag, u32 priority) {
  if (flag == 0 || priority != 0xFFFF) return;
  const CellLevelTable& t = Levels();
  s32* bases = Bases();
  bases[0] = 0;
  for (s32 level = 0; level < 3; ++level) bases[level + 1] = bases[level] + t.cell_count[level];
  // The bases stay written even when the check fails; GridIndex and CellsOfVolume apply their own
  // limits.
  if (!CellLevelsKeepInvariants()) {
    Say("[quillrun] world: the placement grid's level table breaks its invariants; its cells are "
        "kept inside the grid\n");
  }
}

void CellsStaticInit() { InitCellBases(1, 0xFFFF); }

QR_RETAIL_PORT(0x001E93A0, CellLevel);
QR_RETAIL_PORT(0x001E9418, InstanceCell);
QR_RETAIL_PORT(0x001E94E0, CellsOfVolume);
QR_RETAIL_PORT(0x001EB7B0, SortIntoCells);
QR_RETAIL_PORT(0x001EB250, UpdateCollisionCell);
QR_RETAIL_PORT(0x001F0BA8, MoveToCell);
QR_RETAIL_PORT(0x001F03D0, CellListRemove);
QR_RETAIL_PORT(0x001F03A0, CellListAdd);
QR_RETAIL_PORT(0x0019A0C8, ListRemove);
QR_RETAIL_PORT(0x0019A140, InstanceListPushFront);
QR_RETAIL_PORT(0x001EF018, InitCellBases);
QR_RETAIL_PORT(0x001F4540, CellsStaticInit);
