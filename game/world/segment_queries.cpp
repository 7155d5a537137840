// The segment and hull questions on the placement grid: the walk of the grid queries with a line's
// box or a hull's bounds as the volume.
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/stream.h"
#include "game/platform/math_imports.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/hull_intersection.h"
#include "game/world/hull_ray_cast.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"

namespace {

constexpr u32 kHitDetailBytes = 52;  // the three points and the two u16 behind them

PlacementGrid* GridOf(const ChunkData* chunk) {
  return chunk != nullptr ? GuestPointer<PlacementGrid>(chunk->placement_grid) : nullptr;
}

// The query can name two instances to leave out. They are compared by guest address before the
// kinds are looked at.
bool Passes(const PlacementQuery* q, const InstanceContext* i, u32 kinds) {
  const u32 a = GuestAddress(i);
  return a != q->skipped[0] && a != q->skipped[1] && QueryTakes(q, i, kinds);
}

BoundingBox LineBox(const Vector4* line) {
  BoundingBox box;
  CreateDefaultBBox(&box);
  GrowBoxByPoint(&box, &line[0]);
  GrowBoxByPoint(&box, &line[1]);
  return box;
}

// Sets the table word by hand before the box, since a volume's operations are reached through its
// class table.
void VolumeOf(BoxVolume* volume, const BoundingBox& box) {
  volume->base.table = qr::guest::kBoxVolumeMethods;
  SetBox(volume, &box.min, &box.max);
}

const Vector4* TranslationOf(const Matrix4x4* m) {
  return reinterpret_cast<const Vector4*>(&m->m[12]);
}

// Places each of the instance's hulls in turn and stops at the first that touches. Hull numbers
// that yield no hull are passed over.
bool HullsOfTouch(InstanceContext* instance, const CollisionHull* hull, const Matrix4x4* matrix) {
  CollisionInformation* info = &instance->collision;
  const s32 count = GetHullCount(info);
  for (s32 k = 0; k < count; ++k) {
    CollisionHull* own = nullptr;
    Matrix4x4 placed;
    GetInstanceHull(info, k, &own, &placed);
    if (own != nullptr && HullsTouch(hull, matrix, own, &placed) != 0) return true;
  }
  return false;
}

}  // namespace

// Casts against every hull of one instance and returns the nearest fraction, or 1e30 for none. The
// box test comes first, so an instance away from the line costs no hull work.
f32 InstanceRayCast(PlacementQuery* q, const BoundingBox* line_box, const Vector4* line,
                    InstanceContext* instance, CollisionTriangle* hit) {
  CollisionInformation* info = &instance->collision;
  const f32 none = gm::kLargeFloat;
  if (!BoxesOverlap(WorldBox(info), line_box)) return none;
  const s32 count = GetHullCount(info);
  if (count <= 0) return none;
  f32 best = none;
  for (s32 k = 0; k < count; ++k) {
    CollisionHull* hull = nullptr;
    Matrix4x4 placed;
    GetInstanceHull(info, k, &hull, &placed);
    if (hull == nullptr) continue;
    f32 fraction = none;
    CollisionTriangle detail;
    const s32 r = HullRayCast(hull, &placed, &line[0], &line[1], &fraction,
                              hit != nullptr ? &detail : nullptr);
    // Both 1 and 2 count as hits. The detail is copied only for a nearer hull, so hit always
    // belongs to best.
    if ((r == 1 || r == 2) && fraction < best) {
      best = fraction;
      if (hit != nullptr) memcpy(hit, &detail, kHitDetailBytes);
    }
  }
  if (!(best < none)) return none;
  // Adds the instance once, however many of its hulls were hit, and also when another instance in
  // the query is nearer.
  QueryAdd(q, instance);
  return best;
}

// Casts against one cell's list and keeps the running best in q, so what it returns is the nearest
// over all lists walked with this query so far.
f32 CellListRayCast(PlacementQuery* q, InstanceContext* first, const Vector4* line, u32 kinds,
                    CollisionTriangle* hit) {
  const BoundingBox box = LineBox(line);
  for (InstanceContext* i = first; i != nullptr; i = i->second_next) {
    if (!Passes(q, i, kinds)) continue;
    // Receives the detail first so that a farther instance cannot spoil the caller's: after a hit
    // at 0.4, one at 0.7 fills only scratch.
    CollisionTriangle scratch;
    const f32 t = InstanceRayCast(q, &box, line, i, hit != nullptr ? &scratch : nullptr);
    if (t < q->distance) {
      q->distance = t;
      q->hit = i;
      if (hit != nullptr) memcpy(hit, &scratch, kHitDetailBytes);
    }
  }
  return q->distance;
}

// Walks the cells met by the line's bounding box, which for a slanted line can include cells the
// line itself never enters. The result gathers in q, so the return value of each list is not
// needed.
f32 InstanceCellsRayCast(PlacementGrid* grid, const Vector4* line, u32 kinds, PlacementQuery* q,
                         CollisionTriangle* hit) {
  BoxVolume volume;
  VolumeOf(&volume, LineBox(line));
  s32 cells[kGridCells];
  const s32 n = CellsOfVolume(cells, &volume);
  for (s32 k = 0; k < n; ++k) CellListRayCast(q, grid->heads[cells[k]], line, kinds, hit);
  return q->distance;
}

f32 ChunkInstancesRayCast(ChunkData* chunk, const Vector4* line, u32 kinds, PlacementQuery* q,
                          CollisionTriangle* hit) {
  PlacementGrid* grid = GridOf(chunk);
  // No grid answers no hit and leaves the query untouched.
  if (grid == nullptr) return gm::kLargeFloat;
  return InstanceCellsRayCast(grid, line, kinds, q, hit);
}

// Collects the instances of one cell in one of two ways. A nonzero mode asks whether the
// instance's origin lies inside the hull; mode 0 asks whether its box meets the volume and then,
// given a hull, whether any of its hulls touches it.
u32 CellListInHull(PlacementQuery* q, InstanceContext* first, const BoxVolume* volume,
                   const CollisionHull* hull, const Matrix4x4* matrix, u32 kinds, u32 mode) {
  const u16 before = q->count;
  Matrix4x4 inverse;
  bool inverted = false;
  for (InstanceContext* i = first; i != nullptr; i = i->second_next) {
    if (!Passes(q, i, kinds)) continue;
    bool take = false;
    if (mode != 0) {
      if (hull == nullptr) continue;  // no hull holds a point
      // The inverse is made at the first instance that needs it and reused for the rest of the
      // list. The inversion is for rigid matrices, so the hull's matrix must carry no scale.
      if (!inverted) {
        inverse = *matrix;
        orve_vu0_invert_rigid_in_place(GuestAddress(&inverse));
        inverted = true;
      }
      take = IsPointInsideHullAt(hull, TranslationOf(UpdateObjectMatrix(i)), &inverse) != 0;
    } else {
      // The box test comes first because it spares most of the hull tests, which have to place
      // each hull.
      take = VolumeTouchesBox(volume, WorldBox(&i->collision)) &&
             (hull == nullptr || HullsOfTouch(i, hull, matrix));
    }
    if (take) QueryAdd(q, i);
  }
  // The subtraction is done in int, and the cast brings it back to the 16 bits of the counter.
  return static_cast<u16>(q->count - before);
}

u32 ChunkInstancesInHull(ChunkData* chunk, const CollisionHull* hull, const Matrix4x4* matrix,
                         u32 kinds, PlacementQuery* q, u32 mode) {
  PlacementGrid* grid = GridOf(chunk);
  if (grid == nullptr || hull == nullptr) return 0;  // a missing hull has no bounds to walk
  BoxVolume volume;
  volume.base.table = qr::guest::kBoxVolumeMethods;
  GetHullBounds(hull, matrix, &volume);
  s32 cells[kGridCells];
  const s32 n = CellsOfVolume(cells, &volume);
  // Taken before the walk, so the answer covers only what this call added to a query that may
  // already hold instances.
  const u16 before = q->count;
  for (s32 k = 0; k < n; ++k)
    CellListInHull(q, grid->heads[cells[k]], &volume, hull, matrix, kinds, mode);
  return static_cast<u16>(q->count - before);
}

// Reads the start and then the end, 16 bytes each, so the stream moves on by 32 bytes.
s32 ReadLine(Vector4* line, BinaryReader* reader) {
  StreamReadBytes(AsStream(reader), &line[0], 16, 1);
  return StreamReadBytes(AsStream(reader), &line[1], 16, 1);
}

QR_RETAIL_PORT(0x001F1ED0, ChunkInstancesRayCast);
QR_RETAIL_PORT(0x001E98F8, InstanceCellsRayCast);
QR_RETAIL_PORT(0x001F04C8, CellListRayCast);
QR_RETAIL_PORT(0x001EB0B0, InstanceRayCast);
QR_RETAIL_PORT(0x001F1F58, ChunkInstancesInHull);
QR_RETAIL_PORT(0x001EAE50, CellListInHull);
QR_RETAIL_PORT(0x0018D268, ReadLine);
