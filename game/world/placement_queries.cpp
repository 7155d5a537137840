// The placement-grid walks: the volume's cell list, each cell's chain from its newest member, the
// query's skips and filter, then the question's own test.
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"

namespace {

// Null for a null chunk, so the entry points have one pointer to test before they walk and answer
// 0 without touching the query.
PlacementGrid* GridOf(const ChunkData* chunk) {
  return chunk != nullptr ? GuestPointer<PlacementGrid>(chunk->placement_grid) : nullptr;
}

// The query holds guest addresses, so the instance is turned into one before comparing. A slot of
// 0 skips nothing.
bool Skipped(const PlacementQuery* q, const InstanceContext* instance) {
  const u32 a = GuestAddress(instance);
  return a == q->skipped[0] || a == q->skipped[1];
}

const BoundingBox* BoxOf(InstanceContext* instance) { return WorldBox(&instance->collision); }

// The position of an instance, brought up to date from its matrix when stale.
const Vector4& PositionOf(InstanceContext* instance) {
  return FUN_0019ab68(instance->place)->position;
}

// The chain's instances past the skips and the filter that `test` takes, appended.
template <typename Test>
u32 WalkChain(PlacementQuery* q, InstanceContext* first, u32 kinds, Test test) {
  // The count moves only when an instance is stored, so the difference is the matches kept.
  // Matches dropped by a full array show in the overflow bit alone.
  const u16 before = q->count;
  for (InstanceContext* i = first; i != nullptr; i = i->second_next) {
    // The geometry test comes last because it may have to bring the instance's box or position up
    // to date; skipped and filtered instances never cost that.
    if (Skipped(q, i) || !QueryTakes(q, i, kinds) || !test(i)) continue;
    QueryAdd(q, i);
  }
  return static_cast<u16>(q->count - before);
}

// Each cell of the volume's list in walk order.
template <typename Visit>
void EachCell(PlacementGrid* grid, const BoxVolume* volume, Visit visit) {
  // Room for every cell of the grid, the most a volume can cover. An empty cell hands `visit` a
  // null head, which the chain walks take as no instances.
  s32 cells[kGridCells];
  const s32 n = CellsOfVolume(cells, volume);
  for (s32 k = 0; k < n; ++k) visit(grid->heads[cells[k]]);
}

// The callers pass a bare stack volume, so its class table is set by hand here. SetBox then fills
// in the corners and what is derived from them.
void VolumeOf(BoxVolume* volume, const Vector4& min, const Vector4& max) {
  volume->base.table = qr::guest::kBoxVolumeMethods;
  SetBox(volume, &min, &max);
}

// The sphere (10, 2, 5) of radius 3 gives the corners (7, -1, 2) and (13, 5, 8).
void SphereCube(const f32* s, Vector4* min, Vector4* max) {
  *min = Vector4{s[0] - s[3], s[1] - s[3], s[2] - s[3], 1.0f};
  *max = Vector4{s[0] + s[3], s[1] + s[3], s[2] + s[3], 1.0f};
}

bool InSphere(InstanceContext* i, const f32* s, u32 mode) {
  // This mode compares with the sphere's cube and not the sphere: around the origin with radius 1,
  // a box starting at (0.9, 0.9, 0.9) passes though its nearest corner is about 1.56 away. Faces
  // that just touch pass too.
  if (mode != 0) {
    const BoundingBox* b = BoxOf(i);
    return !(s[0] + s[3] < b->min.x || b->max.x < s[0] - s[3] || s[1] + s[3] < b->min.y ||
             b->max.y < s[1] - s[3] || s[2] + s[3] < b->min.z || b->max.z < s[2] - s[3]);
  }
  const Vector4& p = PositionOf(i);
  const f32 dx = p.x - s[0], dy = p.y - s[1], dz = p.z - s[2];
  // Squared lengths spare the square root. The comparison is strict, so a position exactly on the
  // surface is left out and radius 0 takes nothing.
  return s[3] * s[3] > dx * dx + dy * dy + dz * dz;
}

bool InCylinder(InstanceContext* i, const f32* c, f32 height) {
  const BoundingBox* b = BoxOf(i);
  const f32 half = height * 0.5f;
  // `c[1]` is the middle of the span, not its foot: at 10 with height 4 it runs from 8 to 12, and
  // a box whose minimum is 12 is out.
  if (!(c[1] - half < b->max.y && c[1] + half > b->min.y)) return false;
  const Vector4& p = PositionOf(i);
  // Only x and z count here; the position's own height is not compared, as the box has already
  // answered for y.
  const f32 dx = c[0] - p.x, dz = c[2] - p.z;
  return c[3] * c[3] > dx * dx + dz * dz;
}

}  // namespace

bool QueryTakes(const PlacementQuery* q, const InstanceContext* instance, u32 kinds) {
  const u32 flags = instance->flags;
  if ((q->words_12[kQueryRejected] & flags) != 0) return false;
  if ((kinds & instance->nodes.classes) == 0) return false;
  const u32 r = q->words_12[kQueryRequired];
  // With 6 required, an instance with flags 2 fails when all are asked for and passes when any
  // will do. With nothing required, the first form takes every instance that got this far and the
  // second takes none.
  if ((q->words_12[kQueryFlags] & kQueryRequireAll) != 0) return (flags & r) == r;
  return (flags & r) != 0;
}

s32 QueryAdd(PlacementQuery* q, InstanceContext* instance) {
  // With room for 40, the 40th match goes to index 39 and the 41st leaves the count at 40. The
  // overflow bit is added to the settings word, so require-all survives, and nothing here clears
  // it again.
  if (q->count < q->capacity) {
    GuestPointer<u32>(q->results)[q->count] = GuestAddress(instance);
    q->count += 1;
    return 1;
  }
  q->words_12[kQueryFlags] |= kQueryOverflowed;
  return 0;
}

void SkipInQuery(PlacementQuery* q, InstanceContext* source) {
  // Both slots are overwritten on each call, so a query skips just the last source and its partner
  // as it stood at that moment. A null source clears the partner slot.
  q->skipped[0] = GuestAddress(source);
  q->skipped[1] = source != nullptr ? source->collision.skip_partner : 0;
}

u32 QueryChunkInstances(ChunkData* chunk, const BoundingBox* box, u32 kinds, PlacementQuery* q) {
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr) return 0;
  BoxVolume volume;
  VolumeOf(&volume, box->min, box->max);
  const u16 before = q->count;
  // The volume only picks the cells to walk; each instance in them is still tested against the
  // same volume with its own box.
  EachCell(grid, &volume, [&](InstanceContext* first) {
    WalkChain(q, first, kinds,
              [&](InstanceContext* i) { return VolumeTouchesBox(&volume, BoxOf(i)); });
  });
  // Earlier results stay in place: a query entered with 5 that gains 3 holds 8, and this answers
  // 3.
  return static_cast<u16>(q->count - before);
}

u32 QueryCellList(PlacementQuery* q, InstanceContext* first, u32 kinds) {
  const u16 before = q->count;
  for (InstanceContext* i = first; i != nullptr; i = i->second_next) {
    if (QueryTakes(q, i, kinds)) QueryAdd(q, i);
  }
  return static_cast<u16>(q->count - before);
}

u32 QueryChunkInstancesOfKinds(ChunkData* chunk, u32 kinds, PlacementQuery* q) {
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr) return 0;
  const u16 before = q->count;
  // Every cell is walked by index with no volume built, so no instance's box or position is looked
  // at.
  for (u32 cell = 0; cell < kGridCells; ++cell) QueryCellList(q, grid->heads[cell], kinds);
  return static_cast<u16>(q->count - before);
}

u32 CellListInSphere(PlacementQuery* q, InstanceContext* first, const f32* sphere, u32 kinds,
                     u32 mode) {
  return WalkChain(q, first, kinds, [&](InstanceContext* i) { return InSphere(i, sphere, mode); });
}

void InstanceCellsInSphere(PlacementGrid* grid, const f32* sphere, u32 kinds, PlacementQuery* q,
                           u32 mode) {
  Vector4 min, max;
  // The cells come from the sphere's cube in both modes; `mode` matters only in the test of each
  // instance.
  SphereCube(sphere, &min, &max);
  BoxVolume volume;
  VolumeOf(&volume, min, max);
  EachCell(grid, &volume,
           [&](InstanceContext* first) { CellListInSphere(q, first, sphere, kinds, mode); });
}

u32 ChunkInstancesInSphere(ChunkData* chunk, const f32* sphere, u32 kinds, PlacementQuery* q,
                           u32 mode) {
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr) return 0;
  const u16 before = q->count;
  // The cell walk answers nothing, so the number appended is taken from the query's count around
  // it.
  InstanceCellsInSphere(grid, sphere, kinds, q, mode);
  return static_cast<u16>(q->count - before);
}

u32 CellListInCylinder(PlacementQuery* q, InstanceContext* first, const f32* circle, u32 kinds,
                       f32 height) {
  if (first == nullptr) return 0;
  return WalkChain(q, first, kinds,
                   [&](InstanceContext* i) { return InCylinder(i, circle, height); });
}

void InstanceCellsInCylinder(PlacementGrid* grid, const f32* c, u32 kinds, PlacementQuery* q,
                             f32 height) {
  // This span has to agree with the one InCylinder computes, or cells holding matches would go
  // unvisited. A circle at (0, 10, 0) with radius 2 and height 6 gives the box (-2, 7, -2) to (2,
  // 13, 2).
  const f32 half = height * 0.5f;
  BoxVolume volume;
  VolumeOf(&volume, Vector4{c[0] - c[3], c[1] - half, c[2] - c[3], 1.0f},
           Vector4{c[0] + c[3], c[1] + half, c[2] + c[3], 1.0f});
  EachCell(grid, &volume,
           [&](InstanceContext* first) { CellListInCylinder(q, first, c, kinds, height); });
}

u32 ChunkInstancesInCylinder(ChunkData* chunk, const f32* circle, u32 kinds, PlacementQuery* q,
                             f32 height) {
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr) return 0;
  const u16 before = q->count;
  InstanceCellsInCylinder(grid, circle, kinds, q, height);
  return static_cast<u16>(q->count - before);
}

QR_RETAIL_PORT(0x001ED750, QueryChunkInstances);
QR_RETAIL_PORT(0x001F1E40, QueryChunkInstancesOfKinds);
QR_RETAIL_PORT(0x001F1F08, ChunkInstancesInSphere);
QR_RETAIL_PORT(0x001E9678, InstanceCellsInSphere);
QR_RETAIL_PORT(0x001EA9D0, CellListInSphere);
QR_RETAIL_PORT(0x001F2080, ChunkInstancesInCylinder);
QR_RETAIL_PORT(0x001E97A8, InstanceCellsInCylinder);
QR_RETAIL_PORT(0x001EAC90, CellListInCylinder);
QR_RETAIL_PORT(0x001F05B8, QueryCellList);
QR_RETAIL_PORT(0x001F0458, SkipInQuery);
QR_RETAIL_PORT(0x001EA978, QueryTakes);
QR_RETAIL_PORT(0x001F0478, QueryAdd);
